// The college data file of one delivery of 2,000, 20,000 and 200,000
// lines: written by the window (report query, line layout, Windows-1252,
// temporary file renamed into place, the empty validation file and its
// transaction), side by side with the same work done as a raw SQLite select
// and a formatted write. pico_MB is the peak of memory above the start.
// Run: nrv_disco_bench [benchmark flags].
#include "app/DiscoQel.h"
#include "bench/BenchDatos.h"
#include "common/Clave.h"

#include <QDir>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The deliveries measured: 2,000, 20,000 and 200,000 lines.
void Tamanos(benchmark::internal::Benchmark* b)
{
    b->Arg(2000)->Arg(20000)->Arg(200000);
}

struct Entorno : benchdatos::Carpeta {
    TFDiscoQel* disco = nullptr;
    int lineas = 0;

    Entorno()
    {
        config->NumeroFarmacia = 123;
        config->Mes = 200205;
        config->FormatoDisco = 0;
        config->EtiquetaDisco = false;
        config->Seguridad = false;
        config->cDisco = dir + QStringLiteral("colegio");
        QDir().mkpath(config->cDisco);
        // Every question is answered Aceptar: the folder keeps its files.
        creaTablas();
        abreDatos();
        FClave = new TFClave(nullptr); // no users: every zone is granted
        disco = new TFDiscoQel(nullptr);
        disco->AfterConstruction();
        FDiscoQel = disco;
    }

    // n lines of delivery 1 in Recetas (not timed): five types of up to 200
    // bundles of 25, random codes, units, prices and keys.
    void llenaRecetas(int n)
    {
        if (n == lineas)
            return;
        datos->CierraFicheros();
        sqlite3* h = nullptr;
        sqlite3_open((dir + QStringLiteral("recetas.DB")).toUtf8().constData(), &h);
        const std::string sql =
            "BEGIN; DELETE FROM recetas; WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < "
            + std::to_string(n - 1)
            + ") INSERT INTO recetas (TipoReceta, Paquete, Orden, Codigo, Envases, PVP, TSI, NumReceta, Entrega) "
              "SELECT 10 + i / 5000, 1 + (i % 5000) / 25, 1 + i % 25, 1000000 + (i * 7919) % 9000000, 1 + i % 3, "
              "10000 + (i * 104729) % 5000000, CAST(10000 + (i * 31) % 90000 AS TEXT), printf('%012d', i), 1 FROM c; "
              "COMMIT;";
        char* err = nullptr;
        if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", err ? err : "?");
            std::abort();
        }
        sqlite3_close(h);
        datos->AbreFicheros();
        lineas = n;
    }
};

Entorno& entorno()
{
    static Entorno e;
    return e;
}

void BM_DiscoColegio(benchmark::State& state)
{
    Entorno& e = entorno();
    const int lineas = int(state.range(0));
    e.llenaRecetas(lineas);
    const QString nombre = e.disco->NombreFichero(200205, 1);
    for (auto _ : state) {
        benchdatos::PicoMemoria pico(state);
        if (!e.disco->GeneraDiscoColegio(200205, 1))
            state.SkipWithError("the college file was not written");
    }
    QFile f(nombre);
    if (f.size() != qint64(lineas) * 48)
        state.SkipWithError("unexpected file size");
    state.SetItemsProcessed(state.iterations() * lineas);
}
BENCHMARK(BM_DiscoColegio)->Apply(Tamanos)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Writes bytes to a temporary file beside path, synced, renamed into place.
void guardaCrudo(const std::string& path, const std::string& bytes)
{
    const std::string temporal = path + ".tmp";
    std::FILE* f = std::fopen(temporal.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
    ::fsync(fileno(f));
    std::fclose(f);
    std::rename(temporal.c_str(), path.c_str());
}

int cuenta(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
    sqlite3_finalize(st);
    return n;
}

// The same work straight on SQLite and stdio: both counts, the report
// query's statement, the plain layout, the college file and an empty
// validation file, each through a synced temporary file.
void BM_SqliteCrudo(benchmark::State& state)
{
    Entorno& e = entorno();
    const int lineas = int(state.range(0));
    e.llenaRecetas(lineas);
    const std::string tabla = (DirDatos + QStringLiteral("recetas.DB")).toStdString();
    const std::string destino = (Config->cDisco + QStringLiteral("/crudo.001")).toStdString();
    const std::string vali = (Config->cDisco + QStringLiteral("/crudo.Vali")).toStdString();
    for (auto _ : state) {
        benchdatos::PicoMemoria pico(state);
        sqlite3* db = nullptr;
        sqlite3_open_v2(tabla.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        const int entrega = cuenta(db, "SELECT count(*) FROM (SELECT 1 FROM recetas WHERE Entrega= 1 "
                                       "GROUP BY TipoReceta, Paquete, Orden)");
        const int total = cuenta(db, "SELECT count(*) FROM (SELECT 1 FROM recetas GROUP BY TipoReceta, Paquete, Orden)");
        benchmark::DoNotOptimize(total);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT 200205 as Mes, recetas.* FROM recetas ORDER BY TipoReceta, Paquete, Orden, SOrden",
                           -1, &st, nullptr);
        int col[9] = {};
        const char* nombres[9] = {"TipoReceta", "Paquete", "Orden", "Codigo", "Envases", "PVP", "TSI", "NumReceta",
                                  "Entrega"};
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            for (int k = 0; k < 9; ++k)
                if (std::strcmp(sqlite3_column_name(st, c), nombres[k]) == 0)
                    col[k] = c;
        std::string out;
        out.reserve(size_t(entrega) * 48);
        char buf[128];
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (sqlite3_column_int(st, col[8]) != 1)
                continue;
            const char* tsi = reinterpret_cast<const char*>(sqlite3_column_text(st, col[6]));
            const char* num = reinterpret_cast<const char*>(sqlite3_column_text(st, col[7]));
            const size_t lt = tsi ? std::strlen(tsi) : 0;
            const size_t ln = num ? std::strlen(num) : 0;
            const std::string k = lt == 6 ? tsi : lt == 5 ? "X" + std::string(tsi) : lt == 4 ? "XX" + std::string(tsi)
                                                                                          : "000000";
            const int n = std::snprintf(buf, sizeof buf, "%04d%03d%03d%02d%07d%d%06lldE%s%s0\r\n", 123,
                                        sqlite3_column_int(st, col[0]), sqlite3_column_int(st, col[1]),
                                        sqlite3_column_int(st, col[2]), sqlite3_column_int(st, col[3]),
                                        sqlite3_column_int(st, col[4]),
                                        static_cast<long long>(sqlite3_column_int64(st, col[5]) / 100), k.c_str(),
                                        ln == 12 ? num : "000000000000");
            out.append(buf, size_t(n));
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        guardaCrudo(destino, out);
        guardaCrudo(vali, std::string());
        if (out.size() != size_t(lineas) * 48)
            state.SkipWithError("unexpected size");
    }
    state.SetItemsProcessed(state.iterations() * lineas);
}
BENCHMARK(BM_SqliteCrudo)->Apply(Tamanos)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return benchdatos::corre(argc, argv);
}

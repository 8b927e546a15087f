// The college data file of one delivery of 20,000 lines: written by the
// window (report query, line layout, Windows-1252, temporary file renamed
// into place, the empty validation file and its transaction), side by side
// with the same work done as a raw SQLite select and a formatted write.
// Run: nrv_disco_bench [benchmark flags].
#include "app/DiscoQel.h"
#include "bench/BenchDatos.h"
#include "common/Clave.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <random>
#include <string>

namespace {

constexpr int Lineas = 20000;

struct Entorno : benchdatos::Carpeta {
    TFDiscoQel* disco = nullptr;

    Entorno()
    {
        config->NumeroFarmacia = 123;
        config->Mes = 200205;
        config->FormatoDisco = 0;
        config->EtiquetaDisco = false;
        config->Seguridad = false;
        config->cDisco = dir + QStringLiteral("colegio");
        // Every question is answered Aceptar: the folder keeps its files.
        creaTablas();
        abreDatos();
        std::mt19937 rng(3);
        llena(datos->Recetas, Lineas, [&](int i) {
            return benchdatos::Campos{{"TipoReceta", 10 + i / 5000},
                                      {"Paquete", 1 + (i % 5000) / 25},
                                      {"Orden", 1 + i % 25},
                                      {"Codigo", int(1000000 + rng() % 9000000)},
                                      {"Envases", 1 + int(rng() % 3)},
                                      {"PVP", nrv::Currency::fromRaw(10000 + int(rng() % 5000000))},
                                      {"TSI", QString::number(10000 + rng() % 90000)},
                                      {"NumReceta", QStringLiteral("%1").arg(i, 12, 10, QLatin1Char('0'))},
                                      {"Entrega", 1}};
        });
        FClave = new TFClave(nullptr); // no users: every zone is granted
        disco = new TFDiscoQel(nullptr);
        disco->AfterConstruction();
        FDiscoQel = disco;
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
    const QString nombre = e.disco->NombreFichero(200205, 1);
    for (auto _ : state) {
        if (!e.disco->GeneraDiscoColegio(200205, 1))
            state.SkipWithError("the college file was not written");
    }
    QFile f(nombre);
    if (f.size() != qint64(Lineas) * 48)
        state.SkipWithError("unexpected file size");
    state.SetItemsProcessed(state.iterations() * Lineas);
}
BENCHMARK(BM_DiscoColegio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
    (void)e;
    const std::string tabla = (DirDatos + QStringLiteral("recetas.DB")).toStdString();
    const std::string destino = (Config->cDisco + QStringLiteral("/crudo.001")).toStdString();
    const std::string vali = (Config->cDisco + QStringLiteral("/crudo.Vali")).toStdString();
    for (auto _ : state) {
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
        if (out.size() != size_t(Lineas) * 48)
            state.SkipWithError("unexpected size");
    }
    state.SetItemsProcessed(state.iterations() * Lineas);
}
BENCHMARK(BM_SqliteCrudo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return benchdatos::corre(argc, argv);
}

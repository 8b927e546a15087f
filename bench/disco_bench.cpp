// The college data file of one delivery of 2,000, 20,000 and 200,000
// lines: written by the window (report query, line layout, Windows-1252,
// temporary file renamed into place, the empty validation file and its
// transaction), side by side with the same work done as a raw SQLite select
// and a formatted write. pico_MB is the peak of memory above the start.
// Then a file of 20,000 lines read back into an empty month (each line
// looked up in the catalogue and its type, priced and stored, in one
// transaction) and compared with the stored lines, each beside the same
// work as raw SQLite selects and inserts; and files of 220,000 and
// 2,200,000 lines read, for the reader's memory and time.
// Run: nrv_disco_bench [benchmark flags].
#include "app/DiscoQel.h"
#include "bench/BenchDatos.h"
#include "bench/RawSqlite.h"
#include "common/Clave.h"

#include <QDir>
#include <sqlite3.h>

#include <QLineEdit>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <unordered_map>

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
            "BEGIN; DELETE FROM recetas; WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < " +
            std::to_string(n - 1) +
            ") INSERT INTO recetas (TipoReceta, Paquete, Orden, Codigo, Envases, PVP, TSI, NumReceta, Entrega) "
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
    e.activa();
    FDiscoQel = e.disco;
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

// Writes bytes to a temporary file beside path, synced, renamed into place,
// the folder synced for the new name (as the window's files are).
void guardaCrudo(const std::string& path, const std::string& bytes)
{
    const std::string temporal = path + ".tmp";
    std::FILE* f = std::fopen(temporal.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
    ::fsync(fileno(f));
    std::fclose(f);
    std::rename(temporal.c_str(), path.c_str());
    const std::string carpeta = path.substr(0, path.find_last_of('/'));
    const int dir = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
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
// validation file, each through a synced temporary file and a synced
// folder.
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
        const int total =
            cuenta(db, "SELECT count(*) FROM (SELECT 1 FROM recetas GROUP BY TipoReceta, Paquete, Orden)");
        benchmark::DoNotOptimize(total);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT 200205 as Mes, recetas.* FROM recetas ORDER BY TipoReceta, Paquete, Orden, SOrden",
                           -1, &st, nullptr);
        int col[9] = {};
        const char* nombres[9] = {"TipoReceta", "Paquete", "Orden",     "Codigo", "Envases",
                                  "PVP",        "TSI",     "NumReceta", "Entrega"};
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
            const std::string k = lt == 6   ? tsi
                                  : lt == 5 ? "X" + std::string(tsi)
                                  : lt == 4 ? "XX" + std::string(tsi)
                                            : "000000";
            const int n = std::snprintf(
                buf, sizeof buf, "%04d%03d%03d%02d%07d%d%06lldE%s%s0\r\n", 123, sqlite3_column_int(st, col[0]),
                sqlite3_column_int(st, col[1]), sqlite3_column_int(st, col[2]), sqlite3_column_int(st, col[3]),
                sqlite3_column_int(st, col[4]), static_cast<long long>(sqlite3_column_int64(st, col[5]) / 100),
                k.c_str(), ln == 12 ? num : "000000000000");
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

// ---- reading and comparing ----

constexpr int Lineas = 20000;
constexpr int Articulos = 2000;

int codigoArticulo(int i)
{
    return 1000000 + 13 * (i % Articulos);
}

// A month with a catalogue, Tipos types from 10 on and a hundred
// health-card keys, no lines, and the window on it.
struct MesVacio : benchdatos::Carpeta {
    TFDiscoQel* disco = nullptr;

    explicit MesVacio(int Tipos)
    {
        config->NumeroFarmacia = 123;
        config->Mes = 200205;
        config->Seguridad = false;
        config->cDisco = dir + QStringLiteral("colegio");
        creaTablas();
        abreDatos();
        llena(datos->Nomenclator, Articulos, [](int i) {
            return benchdatos::Campos{{"Codigo", codigoArticulo(i)},
                                      {"Nombre", QStringLiteral("ARTICULO %1").arg(i)},
                                      {"Familia", 1},
                                      {"Situación", QStringLiteral("AB")},
                                      {"PVP", nrv::Currency::fromRaw(10000 + 97 * i)}};
        });
        llena(datos->TipoRec, Tipos, [](int i) {
            return benchdatos::Campos{{"TipoReceta", 10 + i},
                                      {"Nombre", QStringLiteral("TIPO %1").arg(10 + i)},
                                      {"Aport", 40},
                                      {"CodigosDispensables", QStringLiteral("0123456789")}};
        });
        llena(datos->Tsi, 100, [](int i) {
            return benchdatos::Campos{{"Codigo", QString::number(10000 + i)}, {"Aporta", 10.0}};
        });
        QDir().mkpath(config->cDisco);
        FClave = new TFClave(nullptr);
        disco = new TFDiscoQel(nullptr);
        disco->AfterConstruction();
        disco->EEntrega->setText(QStringLiteral("1"));
    }
};

// Four types and the plain college file of 20,000 lines.
struct Lectura : MesVacio {
    QString fichero;

    Lectura() : MesVacio(4)
    {
        fichero = config->cDisco + QStringLiteral("/CD050123.001");
        std::string bytes;
        char buf[64];
        for (int i = 0; i < Lineas; ++i) {
            const std::string clave = i % 2 ? "X" + std::to_string(10000 + i % 100) : "000000";
            std::snprintf(buf, sizeof buf, "%04d%03d%03d%02d%07d%d%06dE%s%012d0\r\n", 123, 10 + i / 5000,
                          1 + (i % 5000) / 25, 1 + i % 25, codigoArticulo(i), 1 + i % 3, 100 + i % 9000, clave.c_str(),
                          i);
            bytes += buf;
        }
        std::ofstream(fichero.toStdString(), std::ios::binary) << bytes;
    }
    void vacia() { datos->Recetas.emptyTable(); }
    // The file's lines stored, as a read leaves them.
    void leida()
    {
        if (datos->NumeroRegistros() == Lineas)
            return;
        vacia();
        disco->LeeDisco(fichero);
    }
};

Lectura& lectura()
{
    static Lectura l;
    l.activa();
    FDiscoQel = l.disco;
    return l;
}

void BM_LeeDisco(benchmark::State& state)
{
    Lectura& l = lectura();
    for (auto _ : state) {
        state.PauseTiming();
        l.vacia();
        state.ResumeTiming();
        l.disco->LeeDisco(l.fichero);
    }
    if (l.datos->NumeroRegistros() != Lineas)
        state.SkipWithError("not every line was stored");
    state.SetItemsProcessed(state.iterations() * Lineas);
}
BENCHMARK(BM_LeeDisco)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ComparaDisco(benchmark::State& state)
{
    Lectura& l = lectura();
    l.leida();
    for (auto _ : state) {
        if (!l.disco->ComparaDisco(l.fichero))
            state.SkipWithError("the file differs from its lines");
    }
    state.SetItemsProcessed(state.iterations() * Lineas);
}
BENCHMARK(BM_ComparaDisco)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A file of n plain lines read into an empty month, once per size: 23
// types of 999 bundles of 99 orders give every line a prescription of its
// own. Memory must stay flat in the line count and time linear (run with
// --benchmark_filter=BM_LeeDiscoGrande under /usr/bin/time -v).
struct LecturaGrande : MesVacio {
    LecturaGrande() : MesVacio(23) {}

    // The file of n lines, written a block at a time.
    QString fichero(int n)
    {
        const QString f = config->cDisco + QStringLiteral("/CD050123.%1").arg(n);
        if (QFile::exists(f))
            return f;
        std::ofstream out(f.toStdString(), std::ios::binary);
        std::string bloque;
        char buf[64];
        for (int i = 0; i < n; ++i) {
            const int resto = i % 98901;
            const std::string clave = i % 2 ? "X" + std::to_string(10000 + i % 100) : "000000";
            std::snprintf(buf, sizeof buf, "%04d%03d%03d%02d%07d%d%06dE%s%012d0\r\n", 123, 10 + i / 98901,
                          1 + resto / 99, 1 + resto % 99, codigoArticulo(i), 1 + i % 3, 100 + i % 9000, clave.c_str(),
                          i);
            bloque += buf;
            if (bloque.size() > (1 << 20)) {
                out << bloque;
                bloque.clear();
            }
        }
        out << bloque;
        return f;
    }
};

void BM_LeeDiscoGrande(benchmark::State& state)
{
    static LecturaGrande l;
    l.activa();
    FDiscoQel = l.disco;
    const int n = int(state.range(0));
    const QString f = l.fichero(n);
    for (auto _ : state) {
        state.PauseTiming();
        l.datos->Recetas.emptyTable();
        state.ResumeTiming();
        benchdatos::PicoMemoria pico(state);
        l.disco->LeeDisco(f);
    }
    if (l.datos->NumeroRegistros() != n)
        state.SkipWithError("not every line was stored");
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LeeDiscoGrande)->Arg(220000)->Arg(2200000)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string leeFichero(const QString& fichero)
{
    std::ifstream in(fichero.toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The whole number of the columns desde to hasta (from 1) of a line.
int campo(const char* l, int desde, int hasta)
{
    int v = 0;
    for (int i = desde - 1; i < hasta; ++i)
        v = v * 10 + (l[i] - '0');
    return v;
}

// The same read on sqlite3: the stored prescriptions, then per line the
// catalogue row, the type's row and the key's share, and the insert, in one
// transaction; then the delivery's and the month's prescriptions counted.
void BM_SqliteLeeCrudo(benchmark::State& state)
{
    Lectura& l = lectura();
    benchdatos::Raw r(l.dir, {"tiporec.db", "Tsi.db"});
    for (auto _ : state) {
        state.PauseTiming();
        r.exec("DELETE FROM recetas.recetas");
        state.ResumeTiming();
        const std::string bytes = leeFichero(l.fichero);
        r.exec("BEGIN");
        sqlite3_stmt* hay = r.prepare("SELECT DISTINCT TipoReceta, Paquete, Orden FROM recetas.recetas");
        while (sqlite3_step(hay) == SQLITE_ROW) {
        }
        sqlite3_finalize(hay);
        sqlite3_stmt* art = r.prepare("SELECT Nombre, Familia, Cicero, \"Situación\" FROM nomenclator.nomenclator "
                                      "WHERE Codigo = ?1");
        sqlite3_stmt* tipo = r.prepare("SELECT Aport FROM tiporec.tiporec WHERE TipoReceta = ?1");
        sqlite3_stmt* tsi = r.prepare("SELECT Aporta FROM tsi.tsi WHERE Codigo = ?1");
        sqlite3_stmt* mete = r.prepare(
            "INSERT INTO recetas.recetas (TipoReceta, Paquete, Orden, Codigo, Nombre, Familia, PVP, PVPRef, Cicero, "
            "Envases, Situacion, Entrega, Aport, AportC, Moneda, TSI, PB, NumReceta) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8, ?9, ?10, 1, ?11, 0, 'E', ?12, 0, ?13)");
        for (size_t p = 0; p + 46 <= bytes.size(); p += 48) {
            const char* x = bytes.data() + p;
            const int t = campo(x, 5, 7);
            const qint64 pvp = qint64(campo(x, 21, 26)) * 100;
            const int envases = campo(x, 20, 20);
            std::string clave(x + 27, 6);
            if (clave[0] == 'X')
                clave = clave.substr(1);
            sqlite3_bind_int(tipo, 1, t);
            int aport = 0;
            if (sqlite3_step(tipo) == SQLITE_ROW)
                aport = sqlite3_column_int(tipo, 0);
            sqlite3_reset(tipo);
            qint64 aportado = pvp * aport / 100;
            if (clave != "000000") {
                sqlite3_bind_text(tsi, 1, clave.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(tsi) == SQLITE_ROW)
                    aportado = qint64(double(pvp) * sqlite3_column_double(tsi, 0) / 100);
                sqlite3_reset(tsi);
            }
            sqlite3_bind_int(art, 1, campo(x, 13, 19));
            const bool hayArticulo = sqlite3_step(art) == SQLITE_ROW;
            sqlite3_bind_int(mete, 1, t);
            sqlite3_bind_int(mete, 2, campo(x, 8, 10));
            sqlite3_bind_int(mete, 3, campo(x, 11, 12));
            sqlite3_bind_int(mete, 4, campo(x, 13, 19));
            if (hayArticulo) {
                sqlite3_bind_value(mete, 5, sqlite3_column_value(art, 0));
                sqlite3_bind_value(mete, 6, sqlite3_column_value(art, 1));
                sqlite3_bind_value(mete, 8, sqlite3_column_value(art, 2));
                sqlite3_bind_value(mete, 10, sqlite3_column_value(art, 3));
            }
            sqlite3_bind_int64(mete, 7, pvp);
            sqlite3_bind_int(mete, 9, envases);
            sqlite3_bind_int64(mete, 11, aportado * envases);
            sqlite3_bind_text(mete, 12, clave.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(mete, 13, x + 33, 12, SQLITE_TRANSIENT);
            sqlite3_step(mete);
            sqlite3_reset(mete);
            sqlite3_clear_bindings(mete);
            sqlite3_reset(art);
        }
        for (sqlite3_stmt* st : {art, tipo, tsi, mete})
            sqlite3_finalize(st);
        r.exec("COMMIT");
        // The delivery's and the month's prescriptions, as the window counts them after the read.
        benchmark::DoNotOptimize(cuenta(r.h, "SELECT count(*) FROM (SELECT 1 FROM recetas.recetas WHERE Entrega = 1 "
                                             "GROUP BY TipoReceta, Paquete, Orden)"));
        benchmark::DoNotOptimize(
            cuenta(r.h, "SELECT count(*) FROM (SELECT 1 FROM recetas.recetas GROUP BY TipoReceta, Paquete, Orden)"));
    }
    if (r.scalar("SELECT count(*) FROM recetas.recetas") != Lineas)
        state.SkipWithError("not every line was stored");
    state.SetItemsProcessed(state.iterations() * Lineas);
}
BENCHMARK(BM_SqliteLeeCrudo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same comparison on sqlite3: the stored lines into a hash, each file
// line looked up and its price compared, the delivery's lines counted.
void BM_SqliteComparaCrudo(benchmark::State& state)
{
    Lectura& l = lectura();
    l.leida();
    benchdatos::Raw r(l.dir);
    struct Guardada {
        qint64 pvp;
        std::string tair, nreceta;
    };
    for (auto _ : state) {
        std::unordered_map<qint64, Guardada> guardadas;
        sqlite3_stmt* st = r.prepare("SELECT TipoReceta, Paquete, Orden, Codigo, PVP, TAIR, NReceta FROM "
                                     "recetas.recetas ORDER BY TipoReceta, Paquete, Orden, SOrden");
        while (sqlite3_step(st) == SQLITE_ROW) {
            const qint64 k = (sqlite3_column_int64(st, 0) << 48) | (sqlite3_column_int64(st, 1) << 36) |
                             (sqlite3_column_int64(st, 2) << 24) | sqlite3_column_int64(st, 3);
            auto texto = [&](int c) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                return std::string(t ? t : "");
            };
            guardadas.try_emplace(k, Guardada{sqlite3_column_int64(st, 4), texto(5), texto(6)});
        }
        sqlite3_finalize(st);
        const std::string bytes = leeFichero(l.fichero);
        int diferencias = 0, leidas = 0;
        for (size_t p = 0; p + 46 <= bytes.size(); p += 48, ++leidas) {
            const char* x = bytes.data() + p;
            const qint64 k = (qint64(campo(x, 5, 7)) << 48) | (qint64(campo(x, 8, 10)) << 36) |
                             (qint64(campo(x, 11, 12)) << 24) | campo(x, 13, 19);
            const auto it = guardadas.find(k);
            if (it == guardadas.end() || it->second.pvp / 100 != campo(x, 21, 26))
                ++diferencias;
        }
        if (r.scalar("SELECT count(*) FROM recetas.recetas WHERE Entrega = 1") != leidas || diferencias != 0)
            state.SkipWithError("the file differs from its lines");
    }
    state.SetItemsProcessed(state.iterations() * Lineas);
}
BENCHMARK(BM_SqliteComparaCrudo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return benchdatos::corre(argc, argv);
}

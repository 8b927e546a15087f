// Engine against raw SQLite on a 40,000-row prescription-lines table:
// keyed find, locate on a non-key field, a 25-row range walk and 20,000
// appends in one transaction. The range walk has two raw sides: reading
// every column as text (as earlier runs did), and reading each column in its
// stored type over a connection without SQLite's per-call mutex (as the
// engine's connections are opened). Run: nrv_engine_bench [benchmark flags].
#include "engine/Database.h"
#include "engine/Session.h"
#include "engine/Table.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>
#include <sqlite3.h>

using namespace eng;

namespace {

// Eight fields, with a primary index on TipoReceta, Paquete, Orden and SOrden; SOrden is AutoInc,
// so rows that share the first three fields still get distinct keys.
TableDesc linesDesc()
{
    TableDesc d;
    d.fields = {{"TipoReceta", FieldType::SmallInt}, {"Paquete", FieldType::SmallInt}, {"Orden", FieldType::SmallInt},
                {"SOrden", FieldType::AutoInc},      {"Codigo", FieldType::Integer},   {"Nombre", FieldType::Text, 40},
                {"PVP", FieldType::Currency},        {"Envases", FieldType::SmallInt}};
    IndexDef pk;
    pk.primary = true;
    pk.fields = QStringList{"TipoReceta", "Paquete", "Orden", "SOrden"};
    d.indexes = {pk};
    return d;
}

// One shared table of 16 × 100 × 25 = 40,000 rows, plus two raw connections on the same file: raw
// uses SQLite's default threading mode, and rawTyped is opened with SQLITE_OPEN_NOMUTEX.
struct Fixture {
    QTemporaryDir dir;
    Session session{"Bench"};
    std::unique_ptr<Database> db;
    std::unique_ptr<Table> table;
    sqlite3* raw = nullptr;
    sqlite3* rawTyped = nullptr;
    QString path;

    Fixture()
    {
        db = std::make_unique<Database>(session, "Bench");
        db->setParams({"PATH=" + dir.path()});
        db->open();
        Table::create(*db, "lineas.db", linesDesc());
        table = std::make_unique<Table>(*db, "lineas");
        table->open();
        Transaction tx(*db);
        // Each row takes code as Codigo and is then named and priced with the incremented value.
        // The braced list is evaluated left to right, so the first row is Codigo 1000000,
        // "Articulo 1000001", raw price 1000001. The last row's name is "Articulo 1040000".
        int code = 1000000;
        // Every (TipoReceta, Paquete, Orden) triple from (1,1,1) to (16,100,25) occurs exactly
        // once, which the find and range benchmarks rely on.
        for (int t = 1; t <= 16; ++t)
            for (int p = 1; p <= 100; ++p)
                for (int o = 1; o <= 25; ++o)
                    table->insertRow(
                        {t, p, o, Value(), code++, QString("Articulo %1").arg(code), nrv::Currency::fromRaw(code), 1});
        // The fill is committed before the raw connections are opened, so they read all 40,000
        // rows.
        tx.commit();
        path = table->path();
        sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_open_v2(path.toUtf8().constData(), &rawTyped, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    ~Fixture()
    {
        sqlite3_close(raw);
        sqlite3_close(rawTyped);
    }
};

// Built on the first call and kept until exit, so the fill runs once, before the first timed loop.
// The append benchmarks use the database but write to files of their own, so lineas keeps its
// 40,000 rows.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Aborts on any prepare failure, so a bad statement stops the run instead of being stepped as
// null.
sqlite3_stmt* prepare(sqlite3* h, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK)
        std::abort();
    return st;
}

// Asks for every column as text, so integer columns are converted on each call; state is unused.
void readRow(sqlite3_stmt* st, benchmark::State& state)
{
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* t = sqlite3_column_text(st, i);
        benchmark::DoNotOptimize(t);
    }
    (void)state;
}

// Each column in its stored type, texts with their length.
void readRowTyped(sqlite3_stmt* st)
{
    // NULL and BLOB columns fall to the default branch and are not read.
    for (int i = 0; i < sqlite3_column_count(st); ++i)
        switch (sqlite3_column_type(st, i)) {
        case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(st, i)); break;
        case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(st, i)); break;
        case SQLITE_TEXT:
            benchmark::DoNotOptimize(sqlite3_column_text(st, i));
            benchmark::DoNotOptimize(sqlite3_column_bytes(st, i));
            break;
        default: break;
        }
}

void BM_FindKey_Engine(benchmark::State& state)
{
    Fixture& f = fixture();
    // Seed 1 is shared with the raw side, so both look up the same sequence of keys.
    std::mt19937 rng(1);
    for (auto _ : state) {
        // The ranges match the fill, so every key exists; a miss means the lookup failed.
        const int t = 1 + int(rng() % 16), p = 1 + int(rng() % 100), o = 1 + int(rng() % 25);
        // Only the first three key fields are given; the raw side takes the row with the lowest
        // SOrden through ORDER BY … LIMIT 1.
        if (!f.table->findKey({t, p, o}))
            state.SkipWithError("not found");
        benchmark::DoNotOptimize(f.table->field("Codigo").asInt());
    }
}

void BM_FindKey_Raw(benchmark::State& state)
{
    Fixture& f = fixture();
    sqlite3_stmt* st = prepare(f.raw, "SELECT rowid, * FROM lineas WHERE TipoReceta = ? AND Paquete = ? AND Orden = ? "
                                      "ORDER BY TipoReceta, Paquete, Orden, SOrden LIMIT 1");
    std::mt19937 rng(1);
    for (auto _ : state) {
        sqlite3_bind_int(st, 1, 1 + int(rng() % 16));
        sqlite3_bind_int(st, 2, 1 + int(rng() % 100));
        sqlite3_bind_int(st, 3, 1 + int(rng() % 25));
        if (sqlite3_step(st) != SQLITE_ROW)
            state.SkipWithError("not found");
        readRow(st, state);
        // Resetting before the next bind is required; binding to a stepped, unreset statement
        // returns SQLITE_MISUSE.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

void BM_Locate_Engine(benchmark::State& state)
{
    Fixture& f = fixture();
    std::mt19937 rng(2);
    for (auto _ : state) {
        // 1000001 to 1040000 is exactly the set of names written by the fill, so every locate
        // should hit.
        const int code = 1000001 + int(rng() % 40000);
        if (!f.table->locate("Nombre", {QString("Articulo %1").arg(code)}))
            state.SkipWithError("not found");
    }
}

void BM_Locate_Raw(benchmark::State& state)
{
    Fixture& f = fixture();
    sqlite3_stmt* st = prepare(
        f.raw, "SELECT rowid, * FROM lineas WHERE Nombre = ? ORDER BY TipoReceta, Paquete, Orden, SOrden LIMIT 1");
    std::mt19937 rng(2);
    for (auto _ : state) {
        const QByteArray name = QString("Articulo %1").arg(1000001 + int(rng() % 40000)).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the name before the QByteArray goes out of scope.
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_ROW)
            state.SkipWithError("not found");
        readRow(st, state);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

void BM_RangeWalk25_Engine(benchmark::State& state)
{
    Fixture& f = fixture();
    std::mt19937 rng(3);
    for (auto _ : state) {
        const int t = 1 + int(rng() % 16), p = 1 + int(rng() % 100);
        // The same (t, p) for both bounds selects the 25 orders of one bundle.
        f.table->setRange({t, p}, {t, p});
        int n = 0;
        for (; !f.table->eof(); f.table->next())
            n += int(f.table->field("Orden").asInt() > 0);
        if (n != 25)
            state.SkipWithError("range size");
    }
    // Clears the range after the loop so it does not restrict later benchmarks on the shared
    // table.
    f.table->cancelRange();
}

// The 25-row range walk on a raw connection, each row read by read.
template <typename Read>
void rangeWalkRaw(benchmark::State& state, sqlite3* h, Read read)
{
    // Seed 3 matches the engine walk, so both sides visit the same bundles; read decides how each
    // row's columns are fetched.
    sqlite3_stmt* st = prepare(h, "SELECT rowid, * FROM lineas WHERE TipoReceta = ? AND Paquete = ? "
                                  "ORDER BY TipoReceta, Paquete, Orden, SOrden");
    std::mt19937 rng(3);
    for (auto _ : state) {
        sqlite3_bind_int(st, 1, 1 + int(rng() % 16));
        sqlite3_bind_int(st, 2, 1 + int(rng() % 100));
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            read(st);
            ++n;
        }
        // The reset comes before the size check so the statement can be bound again in the next
        // iteration.
        sqlite3_reset(st);
        if (n != 25)
            state.SkipWithError("range size");
    }
    sqlite3_finalize(st);
}

void BM_RangeWalk25_Raw(benchmark::State& state)
{
    // Wraps readRow to fit the single-argument read call.
    rangeWalkRaw(state, fixture().raw, [&state](sqlite3_stmt* st) { readRow(st, state); });
}

void BM_RangeWalk25_RawTyped(benchmark::State& state)
{
    rangeWalkRaw(state, fixture().rawTyped, readRowTyped);
}

void BM_Append20k_Engine(benchmark::State& state)
{
    Fixture& f = fixture();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh table per round (alta0.db, alta1.db, …), created while timing is paused, so each
        // round appends into an empty table.
        const QString name = QString("alta%1.db").arg(round++);
        Table::create(*f.db, name, linesDesc());
        Table t(*f.db, name);
        t.open();
        state.ResumeTiming();
        // All 20,000 posts and the commit are inside the timed region, in a single transaction.
        Transaction tx(*f.db);
        for (int i = 0; i < 20000; ++i) {
            t.append();
            // TipoReceta runs from 1 to 8. For example, i = 2524 gives TipoReceta 2, Paquete 1 +
            // (100 % 100) = 1 and Orden 1 + 24 = 25, so no key repeats.
            t.field("TipoReceta").set(1 + i / 2500);
            t.field("Paquete").set(1 + (i / 25) % 100);
            t.field("Orden").set(1 + i % 25);
            t.field("Codigo").set(2000000 + i);
            t.field("Nombre").set(QStringLiteral("Alta"));
            t.field("PVP").set(nrv::Currency::fromRaw(i));
            t.field("Envases").set(1);
            t.post();
        }
        tx.commit();
    }
}

void BM_Append20k_Raw(benchmark::State& state)
{
    Fixture& f = fixture();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = f.dir.path() + QString("/raw%1.db").arg(round++);
        sqlite3* h = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // Schema creation and prepare run while paused. With journal_mode=DELETE and
        // synchronous=FULL, the timed COMMIT includes the full sync to disk.
        sqlite3_exec(h,
                     "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"
                     "CREATE TABLE lineas(TipoReceta SMALLINT, Paquete SMALLINT, Orden SMALLINT, "
                     "SOrden INTEGER PRIMARY KEY AUTOINCREMENT, Codigo INTEGER, Nombre VARCHAR(40), PVP CURRENCY, "
                     "Envases SMALLINT);"
                     "CREATE UNIQUE INDEX pk ON lineas(TipoReceta, Paquete, Orden, SOrden);",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* st =
            prepare(h, "INSERT INTO lineas(TipoReceta, Paquete, Orden, SOrden, Codigo, Nombre, PVP, Envases) "
                       "VALUES(?, ?, ?, NULL, ?, ?, ?, ?)");
        state.ResumeTiming();
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < 20000; ++i) {
            sqlite3_bind_int(st, 1, 1 + i / 2500);
            sqlite3_bind_int(st, 2, 1 + (i / 25) % 100);
            sqlite3_bind_int(st, 3, 1 + i % 25);
            sqlite3_bind_int(st, 4, 2000000 + i);
            // SQLITE_STATIC is enough because the literal outlives the statement.
            sqlite3_bind_text(st, 5, "Alta", 4, SQLITE_STATIC);
            // The raw integer i is stored as the price, the same value the engine gets from
            // Currency::fromRaw(i).
            sqlite3_bind_int64(st, 6, i);
            sqlite3_bind_int(st, 7, 1);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        // Finalize and close are kept out of the timing, as the setup is.
        state.PauseTiming();
        sqlite3_finalize(st);
        sqlite3_close(h);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_FindKey_Engine);
BENCHMARK(BM_FindKey_Raw);
BENCHMARK(BM_Locate_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Locate_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RangeWalk25_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RangeWalk25_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RangeWalk25_RawTyped)->Unit(benchmark::kMicrosecond);
// A fixed three iterations bounds how many new database files the append benchmarks create.
BENCHMARK(BM_Append20k_Engine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Append20k_Raw)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // The QCoreApplication exists before any benchmark creates Qt objects, such as the fixture's
    // QTemporaryDir.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The line road of one prescription line through the data module: read the
// typed code, find the article in a 40,000-article catalogue, price it,
// test whether it may be billed, and store it (one post, one commit); the
// store in each journal mode of the rollback journal, beside the same insert
// by raw SQLite. Then the same line on a month of 20,000 lines, without a
// grid and with the entry window's grid shown over the whole table,
// following the new line (the grid's repaint is counted apart).
// Run: nrv_data_bench [benchmark flags].
#include "bench/BenchDatos.h"
#include "data/Rejilla.h"

#include <ctime>
#include <random>
#include <sqlite3.h>
#include <string>

namespace {

constexpr int Articulos = 40000;

struct Entorno : benchdatos::Carpeta {
    std::vector<QString> codigos;

    Entorno()
    {
        creaTablas();
        abreDatos();
        std::mt19937 rng(7);
        llena(datos->Nomenclator, Articulos, [&](int i) {
            const int codigo = datos->CalculaCodigoNacional(600000 + i * 9);
            codigos.push_back(QString::number(codigo));
            return benchdatos::Campos{{"Codigo", codigo},
                                      {"Nombre", QStringLiteral("ARTICULO %1").arg(i)},
                                      {"Familia", 1 + int(rng() % 2)},
                                      {"Cicero", rng() % 4 == 0},
                                      {"PVP", nrv::Currency::fromRaw(10000 + int(rng() % 500000))},
                                      {"Envases", 4},
                                      {"Situación", QStringLiteral("AB")},
                                      {"Facturable", true}};
        });
        llena(datos->TipoRec, 1, [](int) {
            return benchdatos::Campos{{"TipoReceta", 10},
                                      {"Aport", 40},
                                      {"AportCicero", 10},
                                      {"AportCiceroMax", nrv::Currency::parseDecimal(QStringLiteral("2.64"))},
                                      {"CodigosDispensables", QStringLiteral("0123456789")}};
        });
        datos->TipoRec.findKey({10});
    }
};

Entorno& entorno()
{
    static Entorno e;
    return e;
}

// Read, find, price and test one line of a random code.
void Prepara(benchmark::State& state, Entorno& e, std::mt19937& rng, TReceta& r)
{
    TDatos& d = *e.datos;
    const QString& texto = e.codigos[rng() % e.codigos.size()];
    if (TDatos::LecturaCodigo(texto, r) != rlCodigo)
        state.SkipWithError("code not read");
    r.Envases = 1;
    if (!d.Nomenclator.findKey({r.Codigo}))
        state.SkipWithError("article not found");
    d.RellenaReceta(r, true);
    if (!d.EsFacturable(r))
        state.SkipWithError("line refused");
}

// The road without the store.
void BM_LineaSinGuardar(benchmark::State& state)
{
    Entorno& e = entorno();
    std::mt19937 rng(5);
    for (auto _ : state) {
        TReceta r;
        Prepara(state, e, rng, r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineaSinGuardar)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keys the line after the orden-th of the bundles from primero on: read,
// found, priced, tested and stored.
void Guarda(benchmark::State& state, Entorno& e, std::mt19937& rng, int primero, int& orden)
{
    TReceta r;
    r.clear();
    Prepara(state, e, rng, r);
    r.Paquete = primero + orden / 25;
    r.Orden = 1 + orden % 25;
    ++orden;
    e.datos->InsertaReceta(r, true);
}

void BM_LineaDeReceta(benchmark::State& state)
{
    Entorno& e = entorno();
    std::mt19937 rng(11);
    int orden = 0;
    for (auto _ : state)
        Guarda(state, e, rng, 1, orden);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineaDeReceta)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The rollback journal's modes: DELETE (the engine's), PERSIST, TRUNCATE.
const char* const Diarios[] = {"DELETE", "PERSIST", "TRUNCATE"};

void ponDiario(sqlite3* h, int modo)
{
    const std::string sql = std::string("PRAGMA journal_mode=") + Diarios[modo];
    sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr);
}

// The line road with the store in each journal mode (the mode set on the
// engine's connection for every table file).
void BM_LineaDeRecetaDiario(benchmark::State& state)
{
    Entorno& e = entorno();
    TDatos& d = *e.datos;
    const int modo = int(state.range(0));
    state.SetLabel(Diarios[modo]);
    ponDiario(d.BaseDeDatos.handle(), modo);
    std::mt19937 rng(13);
    int orden = 0;
    for (auto _ : state)
        Guarda(state, e, rng, 1000 * (modo + 1), orden);
    ponDiario(d.BaseDeDatos.handle(), 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineaDeRecetaDiario)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor: one line inserted by raw SQLite, one statement and its commit,
// in each journal mode.
void BM_LineaCrudaDiario(benchmark::State& state)
{
    Entorno& e = entorno();
    const int modo = int(state.range(0));
    state.SetLabel(Diarios[modo]);
    sqlite3* h = nullptr;
    sqlite3_open((e.dir + QStringLiteral("recetas.DB")).toUtf8().constData(), &h);
    sqlite3_exec(h, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    ponDiario(h, modo);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO recetas (TipoReceta, Paquete, Orden, Codigo, Nombre, PVP, Envases, Situacion) "
                       "VALUES (?1, ?2, ?3, 1234568, 'ARTICULO', 123400, 1, 'AB')",
                       -1, &st, nullptr);
    int orden = 0;
    for (auto _ : state) {
        sqlite3_bind_int(st, 1, 21 + modo);
        sqlite3_bind_int(st, 2, 1 + orden / 25);
        sqlite3_bind_int(st, 3, 1 + orden % 25);
        ++orden;
        if (sqlite3_step(st) != SQLITE_DONE)
            state.SkipWithError("insert");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ponDiario(h, 0);
    sqlite3_close(h);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineaCrudaDiario)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

constexpr int LineasMes = 20000;

// Fills the month up to 20,000 lines (bundles below those the line
// benchmarks key).
void llenaMes(Entorno& e)
{
    eng::Table& t = e.datos->Recetas;
    const int hay = int(t.recordCount());
    if (hay >= LineasMes)
        return;
    std::mt19937 rng(13);
    e.llena(t, LineasMes - hay, [&](int i) {
        return benchdatos::Campos{{"TipoReceta", 1},
                                  {"Paquete", 1 + i / 25},
                                  {"Orden", 1 + i % 25},
                                  {"Codigo", e.datos->CalculaCodigoNacional(600000 + int(rng() % Articulos) * 9)},
                                  {"Nombre", QStringLiteral("ARTICULO %1").arg(i)},
                                  {"Envases", 1},
                                  {"PVP", nrv::Currency::fromRaw(10000 + int(rng() % 500000))}};
    });
}

// CPU time of this thread, in milliseconds.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Adds the thread's CPU time between two observers of a dataset's changes:
// one registered before the grid's model, one after it.
struct Cronometro : eng::DataSetObserver {
    double* total = nullptr;
    double signo = 1;
    void dataSetEvent(eng::DataSet&, eng::DataSetEvent ev) override
    {
        if (ev == eng::DataSetEvent::DataChanged)
            *total += signo * cpuMs();
    }
};

// One line keyed on the month; with a grid, the grid is shown and follows
// the line as in the entry window. The grid's share of the post (its model
// and the view's handling of the model's signals) is given as
// "rejilla_ms"; the events the line leaves (the grid's repaint) are handled
// outside the timing and given as "repintado_ms".
void lineaEnMes(benchmark::State& state, bool conRejilla)
{
    Entorno& e = entorno();
    TDatos& d = *e.datos;
    llenaMes(e);
    double enRejilla = 0;
    Cronometro antesDeRejilla, trasRejilla;
    antesDeRejilla.total = trasRejilla.total = &enRejilla;
    antesDeRejilla.signo = -1;
    d.Recetas.addObserver(&antesDeRejilla);
    std::unique_ptr<TRejilla> rejilla;
    if (conRejilla) {
        rejilla = std::make_unique<TRejilla>();
        rejilla->Asigna(
            &d.Recetas,
            {QStringLiteral("Orden"), QStringLiteral("Codigo"), QStringLiteral("Nombre"), QStringLiteral("PVP")},
            {QStringLiteral("Or"), QStringLiteral("Código"), QStringLiteral("Nombre"), QStringLiteral("PVP")});
        rejilla->resize(640, 480);
        rejilla->show();
        d.Recetas.last();
        rejilla->SigueCursor();
        QApplication::processEvents();
    }
    d.Recetas.addObserver(&trasRejilla);
    std::mt19937 rng(17);
    static int orden = 0;
    double repintado = 0;
    for (auto _ : state) {
        Guarda(state, e, rng, 5000, orden);
        if (rejilla)
            rejilla->SigueCursor();
        state.PauseTiming();
        const double antes = cpuMs();
        QApplication::processEvents();
        repintado += cpuMs() - antes;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["filas"] = double(d.Recetas.recordCount());
    const double lineas = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["rejilla_ms"] = enRejilla / lineas;
    state.counters["repintado_ms"] = repintado / lineas;
    d.Recetas.removeObserver(&antesDeRejilla);
    d.Recetas.removeObserver(&trasRejilla);
}

void BM_LineaEnMes(benchmark::State& state)
{
    lineaEnMes(state, false);
}
BENCHMARK(BM_LineaEnMes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LineaEnMesConRejilla(benchmark::State& state)
{
    lineaEnMes(state, true);
}
BENCHMARK(BM_LineaEnMesConRejilla)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return benchdatos::corre(argc, argv);
}

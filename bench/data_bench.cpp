// The line road of one prescription line through the data module: read the
// typed code, find the article in a 40,000-article catalogue, price it,
// test whether it may be billed, and store it (one post, one commit); the
// store in each journal mode of the rollback journal, beside the same insert
// by raw SQLite. Run: nrv_data_bench [benchmark flags].
#include "bench/BenchDatos.h"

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

void BM_LineaDeReceta(benchmark::State& state)
{
    Entorno& e = entorno();
    TDatos& d = *e.datos;
    std::mt19937 rng(11);
    int orden = 0;
    for (auto _ : state) {
        TReceta r;
        r.clear();
        Prepara(state, e, rng, r);
        r.Paquete = 1 + orden / 25;
        r.Orden = 1 + orden % 25;
        ++orden;
        d.InsertaReceta(r, true);
    }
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
    for (auto _ : state) {
        TReceta r;
        r.clear();
        Prepara(state, e, rng, r);
        r.TipoReceta = 11 + modo;
        r.Paquete = 1 + orden / 25;
        r.Orden = 1 + orden % 25;
        ++orden;
        d.InsertaReceta(r, true);
    }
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
    sqlite3_prepare_v2(h, "INSERT INTO recetas (TipoReceta, Paquete, Orden, Codigo, Nombre, PVP, Envases, Situacion) "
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

} // namespace

int main(int argc, char** argv)
{
    return benchdatos::corre(argc, argv);
}

// The catalogue window opened on 40,000 articles, as the menu opens it (made,
// shown, its first events handled), beside the floor of its grid: the first
// page of rows read straight from the catalogue file with raw SQLite.
// Run: nrv_articulos_bench [benchmark flags].
#include "app/Articulos.h"
#include "bench/BenchDatos.h"
#include "data/Rejilla.h"
#include "engine/DataSetModel.h"

#include <sqlite3.h>

#include <random>

namespace {

constexpr int Articulos = 40000;

// Makes the data folder with an nrvdatos.ini that lists one situation, code AB (the code every
// article row uses), then all tables, the data module, and 40,000 catalogue rows.
struct Entorno : benchdatos::Carpeta {
    Entorno()
    {
        QFile ini(dir + QStringLiteral("nrvdatos.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[Situacion]\r\nN1=Alta\r\nC1=AB\r\n");
        ini.close();
        creaTablas();
        abreDatos();
        // Fixed seed, so each run gets the same families and prices.
        std::mt19937 rng(7);
        llena(datos->Nomenclator, Articulos, [&](int i) {
            // Each code comes from CalculaCodigoNacional of a base 9 apart, e.g. row 2 from
            // 600018, so every row gets a different base.
            return benchdatos::Campos{{"Codigo", datos->CalculaCodigoNacional(600000 + i * 9)},
                                      {"Nombre", QStringLiteral("ARTICULO %1").arg(i)},
                                      {"Familia", 1 + int(rng() % 2)},
                                      {"PVP", nrv::Currency::fromRaw(10000 + int(rng() % 500000))},
                                      {"Envases", 4},
                                      {"Situación", QStringLiteral("AB")},
                                      {"Facturable", true}};
        });
        datos->Nomenclator.close();
    }
};

Entorno& entorno()
{
    // Built on first use by either benchmark and shared by both; the folder lives until the
    // process ends.
    static Entorno e;
    return e;
}

void BM_AbreArticulos(benchmark::State& state)
{
    Entorno& e = entorno();
    int filas = 0;
    // Only the making, AfterConstruction, show and the first event pass are timed; the check and
    // the teardown run paused.
    for (auto _ : state) {
        auto* f = new TFArticulos(nullptr);
        f->AfterConstruction();
        f->show();
        QApplication::processEvents();
        state.PauseTiming();
        filas = f->DBGrid->model()->rowCount();
        // An empty grid or a catalogue that no longer holds 40,000 rows skips the run.
        if (filas == 0 || e.datos->Nomenclator.recordCount() != Articulos)
            state.SkipWithError("the catalogue is not shown");
        f->hide();
        delete f;
        // Handles the events the deleted window leaves, so they do not land in the next timed
        // pass.
        QApplication::processEvents();
        state.ResumeTiming();
    }
    // Reports the grid's row count from the last pass.
    state.counters["filas"] = filas;
}
BENCHMARK(BM_AbreArticulos)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The rows of the grid's first page, in key order, straight from the file.
void BM_PrimeraPaginaSqlite(benchmark::State& state)
{
    Entorno& e = entorno();
    const std::string fichero = (e.dir + QStringLiteral("nomenclator.DB")).toStdString();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        // Opened read-only inside the loop, so the open and close are counted as well.
        sqlite3_open_v2(fichero.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM nomenclator ORDER BY Codigo LIMIT ?", -1, &st, nullptr);
        // The limit is the grid model's page size, and the order is by Codigo.
        sqlite3_bind_int(st, 1, eng::DataSetModel::kPage);
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Asking each column as text makes SQLite convert every value of the row.
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            ++n;
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        // Anything other than exactly one full page of rows skips the run.
        if (n != eng::DataSetModel::kPage)
            state.SkipWithError("unexpected row count");
    }
}
BENCHMARK(BM_PrimeraPaginaSqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    return benchdatos::corre(argc, argv);
}

// The bundle review opened on the current month of 20,000 lines and moved to
// one month (20,000 lines) of a history of 1,000,000, totals included, and
// the billed summary of the month by type; beside each, the same aggregate
// queries and the grid's first page run on raw SQLite.
// Run: nrv_revisar_bench [benchmark flags].
#include "app/Revisar.h"
#include "app/RevisarTR.h"
#include "bench/BenchDatos.h"
#include "bench/RawSqlite.h"
#include "data/EligeMes.h"
#include "data/Rejilla.h"
#include "engine/DataSetModel.h"
#include "platform/Application.h"

#include <QLineEdit>
#include <stdexcept>
#include <string>

namespace {

using benchdatos::historia;
using benchdatos::Raw;
using benchdatos::serie;

// The number of lines in the current month and in each month of the history; the checks compare
// counts with it.
constexpr int LineasMes = 20000;
constexpr int LineasHistoria = 1000000;
// Months are yyyymm: March 2002 for the current month, and June 1992 for the month the review
// moves to.
constexpr int MesActual = 200203;
constexpr int MesHistoria = 199206; // in the middle of the history

// Built once by entorno() before any timed loop. It holds the history, the current month, four
// types, and a modal responder that steers the month choice.
struct Entorno : benchdatos::Carpeta {
    Entorno()
    {
        new nrv::TApplication();
        // The current month is set before the tables are made and the data is opened.
        config->Mes = MesActual;
        creaTablas();
        // The raw connection also attaches tiporec.db, which is filled with the types below.
        Raw r(dir, {"tiporec.db"});
        r.exec("BEGIN");
        // 50 months of 20,000 lines from 1990-01.
        r.exec(historia(LineasHistoria));
        // Types 10..12 and the mutual type 150, four lines a prescription.
        r.exec(serie(LineasMes) +
               "INSERT INTO recetas.recetas (TipoReceta, Paquete, Orden, Codigo, Nombre, Familia, PVP, PVPRef, Cicero, "
               "Envases, Situacion, Entrega, Aport, AportC, Moneda, PB) "
               "SELECT CASE WHEN i < 15000 THEN 10 + i / 5000 ELSE 150 END, 1 + (i % 5000) / 100, "
               "CASE WHEN i < 15000 THEN 1 + i % 25 ELSE 1 + (i % 100) / 4 END, 6000000 + i % 40000, "
               "'ARTICULO ' || i, 1, 123400, 0, 0, 1 + i % 3, 'AB', i % 3, 40000, 100, 'E', 0 FROM c");
        // The types carry only a number and a name; the summary joins them by TipoReceta.
        for (int t : {10, 11, 12, 150})
            r.exec("INSERT INTO tiporec.tiporec (TipoReceta, Nombre) VALUES (" + std::to_string(t) + ", 'TIPO " +
                   std::to_string(t) + "')");
        r.exec("COMMIT");
        // The month the review moves to must hold exactly one month's lines, or setup stops.
        if (r.scalar("SELECT count(*) FROM recetash.recetash WHERE Mes = 199206") != LineasMes)
            throw std::runtime_error("history");
        abreDatos();
        datos->CierraFicheros();
        // Every modal dialog is answered OK. When it is a form and FEligeMes exists, its month is
        // set to MesHistoria first, so the month change lands on 199206.
        nrv::ModalScript::SetResponder([](const nrv::ModalRequest& q) {
            if (q.kind == nrv::ModalKind::Form && FEligeMes)
                FEligeMes->Mes = MesHistoria;
            return nrv::ModalAnswer{nrv::mrOk, {}};
        });
    }
};

Entorno& entorno()
{
    static Entorno e;
    return e;
}

void comprueba(benchmark::State& state, const QString& total)
{
    // The total is the displayed text, 20,000 with a dot as the thousands separator. An empty grid
    // also fails the check.
    if (total != QStringLiteral("20.000") || FRevisar->DBGrid->model()->rowCount() == 0)
        state.SkipWithError("the lines are not shown");
}

// Opens the review window and, for the history, moves it to MesHistoria;
// only the step named is timed.
void revisa(benchmark::State& state, bool historico)
{
    entorno();
    for (auto _ : state) {
        // For the history the opening is untimed and only the month change counts; for the current
        // month the opening itself is timed.
        if (historico)
            state.PauseTiming();
        nrv::Application->CreateForm(FRevisar);
        FRevisar->Show();
        // Pending events are run before the window is changed or checked.
        QApplication::processEvents();
        if (historico) {
            state.ResumeTiming();
            FRevisar->MCambiaClick();
            QApplication::processEvents();
        }
        state.PauseTiming();
        comprueba(state, FRevisar->ETotalRecetas->text());
        FRevisar->hide();
        // The form is destroyed on every run, so the next CreateForm builds it anew.
        delete FRevisar.data();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_RevisarMes(benchmark::State& state)
{
    revisa(state, false);
}
BENCHMARK(BM_RevisarMes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RevisarHistorico(benchmark::State& state)
{
    revisa(state, true);
}
BENCHMARK(BM_RevisarHistorico)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Facturado(benchmark::State& state)
{
    entorno();
    for (auto _ : state) {
        nrv::Application->CreateForm(FRevisarTR);
        FRevisarTR->Muestra();
        state.PauseTiming();
        // One row per type, four here.
        if (FRevisarTR->MTable.recordCount() != 4)
            state.SkipWithError("the types are not shown");
        delete FRevisarTR.data();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Facturado)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The totals and the grid's first page of one table under a condition.
void revision(benchmark::State& state, const char* tabla, const char* donde)
{
    Entorno& e = entorno();
    // The count is the first column of the totals and is compared with a month's lines. The page
    // is ordered by the first four columns and holds kPage rows.
    const std::string total =
        std::string("SELECT count(*), sum(PVP* Envases), sum(Aport), sum(AportC) FROM ") + tabla + "." + tabla + donde;
    const std::string pagina = std::string("SELECT * FROM ") + tabla + "." + tabla + donde +
                               " ORDER BY 1, 2, 3, 4 LIMIT " + std::to_string(eng::DataSetModel::kPage);
    for (auto _ : state) {
        Raw r(e.dir);
        if (r.scalar(total.c_str()) != LineasMes)
            state.SkipWithError("count");
        sqlite3_stmt* st = r.prepare(pagina.c_str());
        while (sqlite3_step(st) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_text(st, 5));
        sqlite3_finalize(st);
    }
}

void BM_RevisarMesSqlite(benchmark::State& state)
{
    revision(state, "recetas", "");
}
BENCHMARK(BM_RevisarMesSqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_RevisarHistoricoSqlite(benchmark::State& state)
{
    // The history, filtered to MesHistoria's value, 199206.
    revision(state, "recetash", " WHERE Mes = 199206");
}
BENCHMARK(BM_RevisarHistoricoSqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_FacturadoSqlite(benchmark::State& state)
{
    Entorno& e = entorno();
    for (auto _ : state) {
        Raw r(e.dir, {"tiporec.db"});
        r.scalar("SELECT count(*), sum(PVP* Envases), sum(Aport), sum(AportC), sum(PVP* Envases- Aport) "
                 "FROM recetas.recetas");
        // Per-type totals with names from tiporec; n must reach 4, one row per type.
        sqlite3_stmt* st = r.prepare("SELECT recetas.TipoReceta, tiporec.Nombre, count(*), sum(recetas.PVP* "
                                     "recetas.Envases), sum(recetas.Aport), "
                                     "sum(recetas.AportC), sum(recetas.PVP* recetas.Envases- recetas.Aport) FROM "
                                     "recetas.recetas, tiporec.tiporec "
                                     "WHERE recetas.TipoReceta = tiporec.TipoReceta GROUP BY 1, 2 ORDER BY 1");
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            ++n;
        sqlite3_finalize(st);
        // Counts lines per prescription (type, group, order) for types from 110, which here is
        // only 150. Its 5,000 lines form 50 groups of 25 orders with four lines each, giving 1,250
        // prescriptions and 3,750 extra lines.
        st = r.prepare("SELECT TipoReceta, count(*), sum(s - 1) FROM (SELECT TipoReceta, count(Orden) AS s FROM "
                       "recetas.recetas WHERE TipoReceta >= 110 GROUP BY TipoReceta, Paquete, Orden) GROUP BY 1");
        while (sqlite3_step(st) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_int(st, 1));
        sqlite3_finalize(st);
        if (n != 4)
            state.SkipWithError("types");
    }
}
BENCHMARK(BM_FacturadoSqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    return benchdatos::corre(argc, argv);
}

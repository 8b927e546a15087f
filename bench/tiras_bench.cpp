// The strips of 20,000 prescription lines ("Tiras Normales") written as PDF
// by the report engine, beside the floor: the same prepared pages drawn
// straight on QPdfWriter (rt::drawStraight), each text at its place and
// nothing else. Both give the file's size as a counter.
// Run: nrv_tiras_bench [benchmark flags].
#include "bench/BenchDatos.h"
#include "listings/Impresora.h"
#include "listings/Listados.h"
#include "listings/templates/Impresos.h"
#include "report/Report.h"
#include "tests/report/ReportTestUtil.h"

#include <QFileInfo>

#include <memory>
#include <random>

namespace {

using namespace nrv::report;

constexpr int Lineas = 20000;

// Builds the whole input once: the data folder, the rows, the report with its template and
// callbacks, and the prepared pages. Only the writing is left to time.
struct Entorno : benchdatos::Carpeta {
    std::unique_ptr<TFListados> listados;
    // The column order must match the order of the values in each append below.
    MemoryTable tabla{QStringList{"TipoReceta", "Paquete", "Orden", "Codigo", "Nombre", "Cicero", "Envases", "PVP",
                                  "Aport", "Entrega", "NumReceta"}};
    Report informe;

    Entorno()
    {
        config->NumeroFarmacia = 123;
        creaTablas();
        abreDatos();
        listados = std::make_unique<TFListados>(nullptr);
        std::mt19937 rng(5);
        // Worked row: i = 12345 gives TipoReceta 11, Paquete 1 + 2345/25 = 94, Orden 1 + 12345 %
        // 25 = 21. The fixed seed 5 makes every run build the same codes, prices and flags.
        for (int i = 0; i < Lineas; ++i)
            tabla.append({10 + i / 10000, 1 + (i % 10000) / 25, 1 + i % 25, int(600000 + rng() % 400000),
                          QStringLiteral("ARTICULO %1").arg(i), rng() % 4 == 0, 1 + int(rng() % 3),
                          nrv::Currency::fromRaw(10000 + int(rng() % 500000)), nrv::Currency::fromRaw(0), 0,
                          QStringLiteral("R%1").arg(i)});
        // Keeps the template named "Tiras Normales". If several share that name, the last one
        // wins; if none does, no template is set.
        for (auto& [nombre, plantilla] : ImpresosPorDefecto())
            if (nombre == QLatin1String("Tiras Normales"))
                informe.setTemplate(plantilla);
        // informe keeps only the raw pointer, so fuente must stay alive while informe reads rows.
        fuente = std::make_unique<MemoryRowSource>(tabla);
        informe.setDataSource(QStringLiteral("frDBDRecetas"), fuente.get());
        informe.setOnGetValue([](const QString& n, Value& v) { VariablesInforme(n, v); });
        informe.setOnUserFunction([this](const QString& n, const QStringList& args, Value& res) {
            listados->frReportUserFunction(informe, n, args, res);
        });
        informe.setOnEnterRect(
            [this](QStringList& lineas, const ReportObject&) { listados->frReportTirasEnterRect(lineas); });
        // Preparing happens here, outside both timed loops, so the two benchmarks time only the
        // output of the same PreparedReport.
        informe.prepare();
    }
    std::unique_ptr<MemoryRowSource> fuente;
};

Entorno& entorno()
{
    // A function-local static: it is built by the first benchmark to run and shared by both.
    static Entorno e;
    return e;
}

void escribe(benchmark::State& state, bool directo)
{
    Entorno& e = entorno();
    const PreparedReport& p = e.informe.prepared();
    const QString ruta = e.dir + (directo ? QStringLiteral("directo.pdf") : QStringLiteral("tiras.pdf"));
    // Each iteration overwrites the same file.
    for (auto _ : state) {
        if (directo)
            rt::drawStraight(p, ruta);
        else
            p.writePdf(ruta);
    }
    // Read after the loop, so the counters describe the file written by the last iteration.
    state.counters["paginas"] = p.pageCount();
    state.counters["bytes"] = double(QFileInfo(ruta).size());
    state.SetItemsProcessed(state.iterations() * Lineas);
}

void BM_TirasPdf(benchmark::State& state)
{
    escribe(state, false);
}
BENCHMARK(BM_TirasPdf)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_TirasPdfDirecto(benchmark::State& state)
{
    escribe(state, true);
}
BENCHMARK(BM_TirasPdfDirecto)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    return benchdatos::corre(argc, argv);
}

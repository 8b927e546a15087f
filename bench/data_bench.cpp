// The line road of one prescription line through the data module: read the
// typed code, find the article in a 40,000-article catalogue, price it,
// test whether it may be billed, and store it (one post, one commit).
// Run: nrv_data_bench [benchmark flags].
#include "common/Config.h"
#include "data/Datos.h"
#include "data/Estructuras.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>

namespace {

constexpr int Articulos = 40000;

struct Entorno {
    QTemporaryDir dir;
    TConfig* config = nullptr;
    TDatos* datos = nullptr;
    std::vector<QString> codigos;

    Entorno()
    {
        DirDatos = dir.path() + QStringLiteral("/");
        DirExe = dir.path();
        config = new TConfig(nullptr);
        config->Moneda = QLatin1Char('E');
        config->MonedaFormato = QStringLiteral(",0.##");
        Config = config;
        nrv::ModalScript::SetResponder([](const nrv::ModalRequest&) { return nrv::ModalAnswer{1, {}}; });
        QFile f(DirDatos + QStringLiteral("codigos.dat"));
        f.open(QIODevice::WriteOnly);
        f.close();
        {
            eng::Session s(QStringLiteral("Crea"));
            s.setNetDir(DirDatos + QStringLiteral("Net/"));
            eng::Database db(s, QStringLiteral("Crea"));
            db.setParams({QStringLiteral("PATH=") + DirDatos});
            db.open();
            CreaTablas(db);
        }
        datos = new TDatos(nullptr);
        Datos = datos;
        datos->AfterConstruction();
        datos->AbreFicheros();
        eng::Transaction tx(datos->BaseDeDatos);
        std::mt19937 rng(7);
        for (int i = 0; i < Articulos; ++i) {
            const int codigo = datos->CalculaCodigoNacional(600000 + i * 9);
            eng::Table& n = datos->Nomenclator;
            n.append();
            n.field(QStringLiteral("Codigo")).set(codigo);
            n.field(QStringLiteral("Nombre")).set(QStringLiteral("ARTICULO %1").arg(i));
            n.field(QStringLiteral("Familia")).set(1 + int(rng() % 2));
            n.field(QStringLiteral("Cicero")).set(rng() % 4 == 0);
            n.field(QStringLiteral("PVP")).set(nrv::Currency::fromRaw(10000 + int(rng() % 500000)));
            n.field(QStringLiteral("Envases")).set(4);
            n.field(QStringLiteral("Situación")).set(QStringLiteral("AB"));
            n.field(QStringLiteral("Facturable")).set(true);
            n.post();
            codigos.push_back(QString::number(codigo));
        }
        eng::Table& t = datos->TipoRec;
        t.append();
        t.field(QStringLiteral("TipoReceta")).set(10);
        t.field(QStringLiteral("Aport")).set(40);
        t.field(QStringLiteral("AportCicero")).set(10);
        t.field(QStringLiteral("AportCiceroMax")).set(nrv::Currency::parseDecimal(QStringLiteral("2.64")));
        t.field(QStringLiteral("CodigosDispensables")).set(QStringLiteral("0123456789"));
        t.post();
        tx.commit();
        t.findKey({10});
    }
};

Entorno& entorno()
{
    static Entorno e;
    return e;
}

// The road without the store: read, find, price and test.
void BM_LineaSinGuardar(benchmark::State& state)
{
    Entorno& e = entorno();
    TDatos& d = *e.datos;
    std::mt19937 rng(5);
    for (auto _ : state) {
        TReceta r;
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
        const QString& texto = e.codigos[rng() % e.codigos.size()];
        if (TDatos::LecturaCodigo(texto, r) != rlCodigo)
            state.SkipWithError("code not read");
        r.Envases = 1;
        if (!d.Nomenclator.findKey({r.Codigo}))
            state.SkipWithError("article not found");
        d.RellenaReceta(r, true);
        if (!d.EsFacturable(r))
            state.SkipWithError("line refused");
        r.Paquete = 1 + orden / 25;
        r.Orden = 1 + orden % 25;
        ++orden;
        d.InsertaReceta(r, true);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineaDeReceta)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

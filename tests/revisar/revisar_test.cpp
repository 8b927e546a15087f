// The bundle review and the billed summary driven offscreen with scripted
// dialogs, on a month of several types, bundles and deliveries, a mutual
// type and two months of history: the totals of each view and filter, every
// correction and what it leaves in the lines and the log, the refusals, an
// engine failure in the middle of a correction, the history refusing
// corrections, the billed rows for every line and for one delivery, the
// delivery input and the clipboard text.
#include "app/Revisar.h"
#include "app/RevisarTR.h"
#include "data/EligeMes.h"
#include "data/Filtrar.h"
#include "data/Rejilla.h"
#include "engine/FaultInjection.h"
#include "engine/Query.h"
#include "listings/ImpMutuas.h"
#include "listings/templates/Impresos.h"
#include "platform/Application.h"

#include "tests/data/DatosFixture.h"
#include "tests/support/Guion.h"
#include "tests/support/ImpresionPdf.h"
#include "tests/support/Puesto.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

#include <tuple>
#include <vector>

namespace {

// The month is in yyyymm form; March 2002 here, and the view shows a month such as 200111 as
// "11/2001".
constexpr int kMes = 200203;
using Linea = std::tuple<int, int, int>; // (type, bundle, order)

// DatosTest supplies the data module d and its database; Guion supplies the recorded dialogs
// (vistos), scripted answers (respuestas), errors (errores) and the default responder (responde).
class RevisarTest : public datostest::DatosTest, public nrvtest::Guion {
protected:
    void SetUp() override
    {
        DatosTest::SetUp();
        // The application object is created for each test and deleted after DatosTest's own
        // teardown, then set back to null.
        new nrv::TApplication();
        Config->Mes = kMes;
        // A fixed clock makes every log line start with the same kLog prefix.
        TDatos::Reloj = [] { return QDateTime(QDate(2002, 3, 9), QTime(10, 20, 30)); };
        // Forms go to formulario when one is set and are cancelled otherwise. Input boxes get
        // entrada, with a null string meaning Cancel. Every other dialog goes to responde with Yes
        // as default, so confirmations are accepted unless respuestas says otherwise.
        nrv::ModalScript::SetResponder([this](const nrv::ModalRequest& r) {
            if (r.kind == nrv::ModalKind::Form) {
                if (formulario)
                    return formulario(r);
                return nrv::ModalAnswer{nrv::mrCancel, {}};
            }
            if (r.kind == nrv::ModalKind::InputBox)
                return nrv::ModalAnswer{entrada.isNull() ? nrv::mrCancel : nrv::mrOk, entrada};
            return nrv::ModalAnswer{responde(r, nrv::mrYes), {}};
        });
    }
    void TearDown() override
    {
        // failIoAfter(0) turns injected I/O faults off, so a test that stopped mid-fault does not
        // leave them on.
        eng::faults::failIoAfter(0);
        TDatos::Reloj = [] { return QDateTime::currentDateTime(); };
        // The forms are deleted before DatosTest::TearDown runs.
        delete FRevisar.data();
        delete FRevisarTR.data();
        delete FImprimeMutuas.data();
        DatosTest::TearDown();
        delete nrv::Application;
        nrv::Application = nullptr;
    }

    // Appends one line of the current month. Codigo is 700000 + orden, money values are parsed
    // from strings by C, and entrega 0 marks it as undelivered.
    void receta(eng::Table& t, int tipoR, int paquete, int orden, const char* pvp, int envases, const char* aport,
                const char* aportC = "0", int entrega = 0)
    {
        t.append();
        pon(t, {{"TipoReceta", tipoR},
                {"Paquete", paquete},
                {"Orden", orden},
                {"Codigo", 700000 + orden},
                {"Nombre", QStringLiteral("ART %1").arg(orden)},
                {"Envases", envases},
                {"PVP", C(pvp)},
                {"Aport", C(aport)},
                {"AportC", C(aportC)},
                {"Entrega", entrega}});
        t.post();
    }
    // Type 5: bundles 1..5 of two lines, undelivered. Type 10: one bundle
    // of delivery 1. Type 150 (mutual): prescription (1,1) of three lines
    // and (1,2) of one, delivery 2.
    void mes()
    {
        tipo(5);
        tipo(10);
        tipo(150);
        for (int p = 1; p <= 5; ++p)
            for (int o = 1; o <= 2; ++o)
                receta(d->Recetas, 5, p, o, "10", 1, "4");
        receta(d->Recetas, 10, 1, 1, "10", 1, "4", "0", 1);
        receta(d->Recetas, 10, 1, 2, "10", 1, "4", "0", 1);
        // Orders 1, 1, 1 and 2 give prescription (1,1) three lines and (1,2) one. Each line has 2
        // containers at PVP 5, which adds 40 to the month's PVP total.
        for (int i = 0; i < 4; ++i) {
            d->Recetas.append();
            pon(d->Recetas, {{"TipoReceta", 150},
                             {"Paquete", 1},
                             {"Orden", i < 3 ? 1 : 2},
                             {"Codigo", 800000 + i},
                             {"Envases", 2},
                             {"PVP", C("5")},
                             {"Aport", C("1")},
                             {"AportC", C("0.5")},
                             {"Entrega", 2}});
            d->Recetas.post();
        }
    }
    // Writes two history months of type 5, bundle 1, all delivered at PVP 3. November 2001 has
    // three lines (totals 3, 9, 3, 0) and December 2001 has two (2, 6, 2, 0).
    void historia()
    {
        d->RecetasH.open();
        for (int m : {200111, 200112})
            for (int o = 1; o <= (m == 200111 ? 3 : 2); ++o) {
                d->RecetasH.append();
                pon(d->RecetasH, {{"Mes", m},
                                  {"TipoReceta", 5},
                                  {"Paquete", 1},
                                  {"Orden", o},
                                  {"Codigo", 700000 + o},
                                  {"Envases", 1},
                                  {"PVP", C("3")},
                                  {"Aport", C("1")},
                                  {"AportC", C("0")},
                                  {"Entrega", 1}});
                d->RecetasH.post();
            }
        d->RecetasH.close();
    }
    void abre()
    {
        // vistos is cleared after the review opens, so each test sees only the dialogs its own
        // actions raise.
        nrv::Application->CreateForm(FRevisar);
        FRevisar->Show();
        vistos.clear();
    }
    // The review's current line.
    void situa(int t, int p, int o) { ASSERT_TRUE(d->Recetas.findKey({t, p, o})); }
    // Reads the committed lines straight from the database, bypassing the review's dataset, in
    // Paquete, Orden, SOrden order.
    std::vector<Linea> lineas(int tipoR)
    {
        std::vector<Linea> out;
        eng::Query q(d->BaseDeDatos);
        q.setSql(QStringLiteral("SELECT TipoReceta, Paquete, Orden FROM Recetas WHERE TipoReceta= :t "
                                "ORDER BY Paquete, Orden, SOrden"));
        q.setParam(QStringLiteral("t"), tipoR);
        q.open();
        for (q.first(); !q.eof(); q.next())
            out.emplace_back(q.field(QStringLiteral("TipoReceta")).asInteger(),
                             q.field(QStringLiteral("Paquete")).asInteger(),
                             q.field(QStringLiteral("Orden")).asInteger());
        return out;
    }
    QStringList log()
    {
        // nrv.log beside the executable is read with CRLF line ends; a missing file gives an empty
        // list and blank lines are dropped.
        QFile f(DirExe + QStringLiteral("/nrv.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
        out.removeAll(QString());
        return out;
    }
    QStringList totales()
    {
        // The order is line count, PVP, contribution, then the second contribution.
        return {FRevisar->ETotalRecetas->text(), FRevisar->ETotalPVP->text(), FRevisar->ETotalAportacion->text(),
                FRevisar->ETotalAportacionC->text()};
    }
    // TFFiltrar answers with these edits filled.
    void filtro(const QString& tr, const QString& paquete, const QString& entrega = QStringLiteral("0"))
    {
        // The same filler serves both the filter and the search menu items. It fills type, bundle
        // and delivery, zeroes Codigo, empties the prescription number and runs BBuscarClick
        // before answering OK. Any other form is cancelled.
        formulario = [=](const nrv::ModalRequest& r) {
            if (r.text != QLatin1String("FFiltrar"))
                return nrv::ModalAnswer{nrv::mrCancel, {}};
            FFiltrar->ETR->setText(tr);
            FFiltrar->EPaquete->setText(paquete);
            FFiltrar->EEntrega->setText(entrega);
            FFiltrar->ECodigo->setText(QStringLiteral("0"));
            FFiltrar->ENumReceta->clear();
            FFiltrar->BBuscarClick();
            return nrv::ModalAnswer{nrv::mrOk, {}};
        };
    }
    void otroMes(int m)
    {
        // Answers the month chooser with m and applies it; 0 returns to the current month, as the
        // later steps show.
        formulario = [m](const nrv::ModalRequest&) {
            FEligeMes->Mes = m;
            return nrv::ModalAnswer{nrv::mrOk, {}};
        };
        FRevisar->MCambia->trigger();
    }

    std::function<nrv::ModalAnswer(const nrv::ModalRequest&)> formulario;
    QString entrada;
};

// The fixed clock as each log line's prefix.
const QString kLog = QStringLiteral("2002-03-09 10:20:30 -> ");

TEST_F(RevisarTest, TotalsFollowTheViewTheFilterAndTheHistoryMonth)
{
    mes();
    historia();
    abre();
    EXPECT_EQ(FRevisar->windowTitle(), QStringLiteral("Revisión de Paquetes"));
    // 10 + 2 lines of 10 (Aport 4) and 4 lines of 5 x 2 (Aport 1, AportC 0.5).
    EXPECT_EQ(totales(), (QStringList{"16", "160", "52", "2"}));

    filtro(QStringLiteral("5"), QStringLiteral("2"));
    FRevisar->MFiltrarRecetas->trigger();
    // Type 5, bundle 2 is two lines at 10 with contribution 4 each.
    EXPECT_EQ(totales(), (QStringList{"2", "20", "8", "0"}));
    EXPECT_EQ(FRevisar->windowTitle(), QStringLiteral("Revisión de Paquetes:  - Filtrado -"));
    EXPECT_EQ(FRevisar->Vista().field(QStringLiteral("Paquete")).asInteger(), 2);
    filtro(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("2"));
    FRevisar->MFiltrarRecetas->trigger(); // joined with the view's filter: nothing left
    EXPECT_EQ(totales(), (QStringList{"0", "0", "0", "0"}));
    FRevisar->MMostrarTodas->trigger();
    EXPECT_EQ(totales(), (QStringList{"16", "160", "52", "2"}));
    EXPECT_EQ(FRevisar->windowTitle(), QStringLiteral("Revisión de Paquetes"));

    // Searching moves without filtering; a search that finds nothing stays.
    situa(5, 1, 1);
    // The search fills type 150 and moves to its first line without setting a filter.
    filtro(QStringLiteral("150"), QStringLiteral("0"));
    FRevisar->MBuscarRecetas->trigger();
    EXPECT_EQ(d->Recetas.field(QStringLiteral("TipoReceta")).asInteger(), 150);
    EXPECT_FALSE(d->Recetas.filtered());
    filtro(QStringLiteral("77"), QStringLiteral("0"));
    FRevisar->MBuscarRecetas->trigger();
    // A search for type 77 finds nothing, so the current line stays on type 150.
    EXPECT_EQ(d->Recetas.field(QStringLiteral("TipoReceta")).asInteger(), 150);

    otroMes(200111);
    // Choosing a history month shows only its three lines, filtered by month.
    EXPECT_EQ(totales(), (QStringList{"3", "9", "3", "0"}));
    EXPECT_EQ(FRevisar->windowTitle(), QStringLiteral("Revisión de Paquetes:  - Filtrado -"));
    EXPECT_EQ(FRevisar->LMes->text(), QStringLiteral("11/2001"));
    // Corrections of a single line are disabled in history. Type deletion, renumbering, search,
    // filter and printing stay enabled.
    for (QAction* a : {FRevisar->MTAIR, FRevisar->MSustituirReceta, FRevisar->MBorrar, FRevisar->MTiras,
                       FRevisar->MRecetas, FRevisar->MMutuas})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    for (QAction* a : {FRevisar->MBorrarTipo, FRevisar->MRenumera, FRevisar->MBuscarRecetas, FRevisar->MFiltrarRecetas,
                       FRevisar->MImprimirVista})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    // A line's corrections do nothing on the history; the type deletion asks
    // (answered No here) and Ctrl+R refuses the delivered history line.
    FRevisar->MBorrarClick();
    respuestas = {nrv::mrNo};
    FRevisar->MBorrarTipo->trigger();
    FRevisar->MRenumera->trigger();
    EXPECT_EQ(lineas(5).size(), 10u);
    EXPECT_EQ(vistos, (std::vector<nrvtest::Visto>{
                          nrvtest::pregunta("¿Esta seguro de querer eliminar el tipo de receta 5?\n\r(sólo recetas NO "
                                            "entregadas)",
                                            "Eliminación de recetas"),
                          nrvtest::pare("El paquete 1 del T. R. 5 ya ha sido entregado", "Renumeración de paquetes")}));
    vistos.clear();
    FRevisar->MMostrarTodas->trigger();
    // Showing all again in a history month keeps the month filter and its totals.
    EXPECT_EQ(totales(), (QStringList{"3", "9", "3", "0"}));

    otroMes(0);
    // Back in the current month, all 16 lines count again and the line actions are enabled.
    EXPECT_EQ(totales(), (QStringList{"16", "160", "52", "2"}));
    EXPECT_TRUE(FRevisar->MBorrar->isEnabled());
    EXPECT_TRUE(errores.empty()) << errores.join('\n').toStdString();
}

// Deleting the type while a history month is shown removes the current month's ten undelivered
// type 5 lines and leaves type 10 alone.
TEST_F(RevisarTest, TypeDeletionFromAHistoryMonthActsOnTheCurrentMonth)
{
    mes();
    historia();
    abre();
    otroMes(200111);
    FRevisar->MBorrarTipo->trigger();
    EXPECT_TRUE(lineas(5).empty());
    EXPECT_EQ(lineas(10).size(), 2u);
    // The history month keeps its lines and stays in view.
    EXPECT_EQ(totales(), (QStringList{"3", "9", "3", "0"}));
    EXPECT_EQ(FRevisar->Vista().field(QStringLiteral("Mes")).asInteger(), 200111);
    EXPECT_TRUE(errores.empty()) << errores.join('\n').toStdString();
}

TEST_F(RevisarTest, EachMonthChosenShowsOnlyItsLinesWhateverMonthWasShown)
{
    mes();
    historia();
    abre();
    struct Paso {
        int mes;
        int filas;
        QStringList totales;
        bool filtrada;
    };
    // From the current month to the history, from one history month to
    // another and back.
    const Paso pasos[] = {{200111, 3, {"3", "9", "3", "0"}, true},
                          {200112, 2, {"2", "6", "2", "0"}, true},
                          {200111, 3, {"3", "9", "3", "0"}, true},
                          {0, 16, {"16", "160", "52", "2"}, false}};
    for (const Paso& p : pasos) {
        SCOPED_TRACE(p.mes);
        otroMes(p.mes);
        EXPECT_EQ(FRevisar->DBGrid->model()->rowCount(), p.filas);
        EXPECT_EQ(totales(), p.totales);
        EXPECT_EQ(FRevisar->Vista().filtered(), p.filtrada);
        if (p.mes != 0) {
            // A history month is shown through the filter "Mes= <month>"; the current month has no
            // filter.
            EXPECT_EQ(FRevisar->Vista().filter(), QStringLiteral("Mes= %1").arg(p.mes));
            EXPECT_EQ(FRevisar->Vista().field(QStringLiteral("Mes")).asInteger(), p.mes);
        }
    }
    EXPECT_TRUE(errores.empty()) << errores.join('\n').toStdString();
}

TEST_F(RevisarTest, DeletingABundleRenumbersTheLaterOnesAndLogsBoth)
{
    mes();
    abre();
    situa(5, 3, 1);
    FRevisar->MBorrar->trigger();
    // A single question names the current line's bundle and type.
    EXPECT_EQ(vistos, (std::vector<nrvtest::Visto>{nrvtest::pregunta("¿Esta seguro de querer eliminar el paquete 3 del "
                                                                     "T. R. 5?",
                                                                     "Eliminación de recetas")}));
    // Bundle 3's two lines go, and bundles 4 and 5 are renumbered to 3 and 4; the log records the
    // deletion and the renumbering from bundle 3.
    EXPECT_EQ(lineas(5), (std::vector<Linea>{
                             {5, 1, 1}, {5, 1, 2}, {5, 2, 1}, {5, 2, 2}, {5, 3, 1}, {5, 3, 2}, {5, 4, 1}, {5, 4, 2}}));
    EXPECT_EQ(log(), (QStringList{kLog + "Borrando paquete: 5 3", kLog + "Renumera paquete: 5 3"}));
    // The current line lands on the new bundle 3, formerly 4, and the count drops from 16 to 14.
    EXPECT_EQ(d->Recetas.field(QStringLiteral("Paquete")).asInteger(), 3);
    EXPECT_EQ(totales().first(), QStringLiteral("14"));

    // No leaves everything.
    respuestas = {nrv::mrNo};
    // The No answer refuses deleting the renumbered bundle 3, so all 8 lines stay.
    FRevisar->MBorrar->trigger();
    EXPECT_EQ(lineas(5).size(), 8u);
    expectSound(QStringLiteral("recetas.DB"));
}

TEST_F(RevisarTest, DeliveredBundlesAreRefused)
{
    struct Caso {
        const char* nombre;
        Linea donde;
        int entregar; // the line of type 5 to mark delivered: (bundle, order)
        int entregarOrden;
        const char* mensaje;
    };
    // A delivered line anywhere in the bundle, or in a later bundle that renumbering would shift,
    // refuses the deletion and names that bundle.
    const Caso casos[] = {
        {"CurrentLine", {5, 3, 1}, 3, 1, "El paquete 3 del T. R. 5 ya ha sido entregado"},
        {"OtherLineOfTheBundle", {5, 3, 1}, 3, 2, "El paquete 3 del T. R. 5 ya ha sido entregado"},
        {"LaterBundleWouldShift", {5, 3, 1}, 5, 1, "El paquete 5 del T. R. 5 ya ha sido entregado"},
    };
    mes();
    abre();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ASSERT_TRUE(d->Recetas.findKey({5, c.entregar, c.entregarOrden}));
        // Each case marks one line delivered and resets it afterwards, so every case starts from
        // ten undelivered lines.
        d->Recetas.edit();
        d->Recetas.field(QStringLiteral("Entrega")).set(1);
        d->Recetas.post();
        situa(std::get<0>(c.donde), std::get<1>(c.donde), std::get<2>(c.donde));
        vistos.clear();
        FRevisar->MBorrar->trigger();
        EXPECT_EQ(vistos, (std::vector<nrvtest::Visto>{nrvtest::pare(c.mensaje, "Eliminación de recetas")}));
        EXPECT_EQ(lineas(5).size(), 10u);
        // The line is changed through d->Recetas after the review has acted, so the dataset is
        // refreshed before it is looked up again.
        d->Recetas.refresh();
        ASSERT_TRUE(d->Recetas.findKey({5, c.entregar, c.entregarOrden}));
        d->Recetas.edit();
        d->Recetas.field(QStringLiteral("Entrega")).set(0);
        d->Recetas.post();
    }
    // Substituting a delivered line.
    situa(10, 1, 1);
    vistos.clear();
    FRevisar->MSustituirReceta->trigger();
    EXPECT_EQ(vistos, (std::vector<nrvtest::Visto>{
                          {QStringLiteral("Imposible sustituir. La receta ya ha sido entregada."),
                           QStringLiteral("Sustituir"), TTDialogos{tdAceptar, tdExclamacion}.Bits()}}));
    // None of the refusals writes to the log.
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(RevisarTest, DeletingATypeKeepsItsDeliveredLines)
{
    mes();
    // An undelivered line in bundle 2 of type 10; the type deletion must remove only it and keep
    // delivered bundle 1.
    receta(d->Recetas, 10, 2, 1, "1", 1, "0");
    abre();
    situa(10, 1, 1);
    FRevisar->MBorrarTipo->trigger();
    ASSERT_EQ(vistos.size(), 1u);
    EXPECT_EQ(vistos[0].texto,
              QStringLiteral("¿Esta seguro de querer eliminar el tipo de receta 10?\n\r(sólo recetas NO entregadas)"));
    EXPECT_EQ(lineas(10), (std::vector<Linea>{{10, 1, 1}, {10, 1, 2}}));
    EXPECT_EQ(log(), QStringList{kLog + "Borrando tipo receta: 10"});
    EXPECT_EQ(lineas(5).size(), 10u);
}

TEST_F(RevisarTest, RenumberingClosesAGapInTheBundles)
{
    mes();
    abre();
    // The key lookup is done before the deletion, so the review's dataset still holds bundle 2
    // when the rows vanish.
    ASSERT_TRUE(d->Recetas.findKey({5, 2, 1}));
    // Bundle 2 vanishes behind the review's back: 1, 3, 4, 5 remain.
    eng::Query q(d->BaseDeDatos);
    q.setSql(QStringLiteral("DELETE FROM Recetas WHERE TipoReceta= 5 AND Paquete= 2"));
    q.execSql();
    d->Recetas.refresh();
    situa(5, 1, 1);
    FRevisar->MRenumera->trigger();
    // Bundles 3, 4 and 5 become 2, 3 and 4 without any dialog, and the log's first line names the
    // renumbering from bundle 1.
    EXPECT_EQ(lineas(5), (std::vector<Linea>{
                             {5, 1, 1}, {5, 1, 2}, {5, 2, 1}, {5, 2, 2}, {5, 3, 1}, {5, 3, 2}, {5, 4, 1}, {5, 4, 2}}));
    EXPECT_TRUE(vistos.empty());
    EXPECT_EQ(log().value(0), kLog + "Renumera paquete: 5 1");
}

TEST_F(RevisarTest, AFailureHalfwayLeavesTheMonthAsItWas)
{
    mes();
    abre();
    std::vector<Linea> antes = lineas(5);
    // Each point of the deletion and the renumbering fails once.
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        situa(5, 3, 1);
        errores.clear();
        eng::faults::failIoAfter(n);
        FRevisar->MBorrar->trigger();
        eng::faults::failIoAfter(0);
        if (errores.empty()) {
            EXPECT_EQ(lineas(5).size(), 8u);
            break;
        }
        EXPECT_EQ(lineas(5), antes);
        expectSound(QStringLiteral("recetas.DB"));
    }
}

TEST_F(RevisarTest, MutualListingOpensOnTheMutualTypes)
{
    mes();
    abre();
    QString desde, hasta;
    // The form's range edits are read while its request is being answered, so they show what the
    // menu item filled in before showing it.
    formulario = [&](const nrv::ModalRequest& r) {
        if (r.text == QLatin1String("FImprimeMutuas")) {
            desde = FImprimeMutuas->ERecIni->text();
            hasta = FImprimeMutuas->ERecFin->text();
        }
        return nrv::ModalAnswer{nrv::mrCancel, {}};
    };
    FRevisar->MMutuas->trigger();
    EXPECT_EQ(desde, QStringLiteral("110"));
    EXPECT_EQ(hasta, QStringLiteral("196"));
}

TEST_F(RevisarTest, AFilterTheEngineRefusesSaysSo)
{
    mes();
    abre();
    formulario = [](const nrv::ModalRequest&) {
        // A filter on a field the table lacks: the engine refuses it, a message quotes the filter,
        // the dataset stays unfiltered and the totals stay at 16.
        FFiltrar->Filtro = QStringLiteral("(Nada = 1 )");
        FFiltrar->Condiciones = {{QStringLiteral("Nada"), 1}};
        return nrv::ModalAnswer{nrv::mrOk, {}};
    };
    FRevisar->MFiltrarRecetas->trigger();
    ASSERT_EQ(vistos.size(), 1u);
    EXPECT_TRUE(vistos[0].texto.startsWith(QStringLiteral("No se puede aplicar el filtro \"(Nada = 1 )\": ")))
        << vistos[0].texto.toStdString();
    EXPECT_EQ(vistos[0].titulo, QStringLiteral("Filtrar Recetas"));
    EXPECT_FALSE(d->Recetas.filtered());
    EXPECT_EQ(totales().first(), QStringLiteral("16"));
    EXPECT_TRUE(errores.empty());
}

TEST_F(RevisarTest, TairReadingStoresTheLabelAndTheNumber)
{
    mes();
    abre();
    situa(5, 1, 1);
    FRevisar->MTAIR->trigger();
    EXPECT_EQ(FRevisar->Notebook->currentWidget()->objectName(), QStringLiteral("TAIR"));
    auto lee = [](const char* texto) {
        FRevisar->ETAIR->setText(QString::fromLatin1(texto));
        QTest::keyClick(FRevisar->ETAIR, Qt::Key_Return);
    };
    // Ten digits leave the prompt unchanged. Eight characters are stored as TAIR and the prompt
    // asks for the prescription number. Twelve digits are stored as NReceta and return to the main
    // page.
    lee("0123456789");
    EXPECT_EQ(FRevisar->LEstado->text(), QStringLiteral("T.A.I.R. ó Nº Receta:"));
    lee("ABC12345");
    EXPECT_EQ(FRevisar->LEstado->text(), QStringLiteral("Nº de Receta:"));
    lee("123456789012");
    EXPECT_EQ(FRevisar->Notebook->currentWidget()->objectName(), QStringLiteral("Principal"));
    d->Recetas.refresh();
    situa(5, 1, 1);
    // The stored values are checked after a refresh, so they come from the table rather than from
    // the edit.
    EXPECT_EQ(d->Recetas.field(QStringLiteral("TAIR")).asString(), QStringLiteral("ABC12345"));
    EXPECT_EQ(d->Recetas.field(QStringLiteral("NReceta")).asString(), QStringLiteral("123456789012"));
}

// ---- billed summary ----

class FacturadoTest : public RevisarTest {
protected:
    void abreTR()
    {
        nrv::Application->CreateForm(FRevisarTR);
        FRevisarTR->Show();
        vistos.clear();
    }
    // Moves n rows forward from the first and returns the type, count, PVP, contribution and net
    // columns as displayed.
    QStringList fila(int n)
    {
        eng::MemTable& t = FRevisarTR->MTable;
        t.first();
        for (int i = 0; i < n; ++i)
            t.next();
        QStringList out;
        for (const char* c : {"TipoReceta", "Recetas", "TotalPVP", "TotalAportacion", "Liquido"})
            out << t.field(QString::fromLatin1(c)).displayText();
        return out;
    }
    QStringList cifras()
    {
        return {FRevisarTR->CERecetas->text(), FRevisarTR->CEPVP->text(), FRevisarTR->CEAportacion->text(),
                FRevisarTR->CELiquido->text()};
    }
    // Sets the input box answer, then triggers the delivery choice that asks for it.
    void elige(const char* texto)
    {
        entrada = QString::fromLatin1(texto);
        FRevisarTR->MElegirEntrega->trigger();
    }
};

// Type 5 has 10 lines, PVP 100, contribution 40 and net 60 = 100 - 40. The net column is PVP less
// the contribution, and the totals add up the rows: 10 + 2 + 2 = 14 prescriptions and 60 + 12 + 36
// = 108 net.
TEST_F(FacturadoTest, RowsAndTotalsForEveryLineAndForOneDelivery)
{
    mes();
    abreTR();
    ASSERT_EQ(FRevisarTR->MTable.recordCount(), 3);
    EXPECT_EQ(fila(0), (QStringList{"5", "10", "100", "40", "60"}));
    EXPECT_EQ(fila(1), (QStringList{"10", "2", "20", "8", "12"}));
    // Two prescriptions of four lines.
    EXPECT_EQ(fila(2), (QStringList{"150", "2", "40", "4", "36"}));
    EXPECT_EQ(cifras(), (QStringList{"14", "160", "52", "108"}));
    // The label is visible while every delivery is shown and hidden once one delivery is chosen.
    EXPECT_TRUE(FRevisarTR->LEntrega->isVisibleTo(FRevisarTR));

    elige("2");
    ASSERT_EQ(FRevisarTR->MTable.recordCount(), 1);
    EXPECT_EQ(fila(0), (QStringList{"150", "2", "40", "4", "36"}));
    EXPECT_EQ(cifras(), (QStringList{"2", "40", "4", "36"}));
    EXPECT_EQ(FRevisarTR->EEntrega->text(), QStringLiteral("2"));
    EXPECT_FALSE(FRevisarTR->LEntrega->isVisibleTo(FRevisarTR));

    // Delivery 3 is past the highest delivery, 2, so it is refused and the earlier choice of 2 and
    // its one row stay.
    elige("3");
    EXPECT_EQ(vistos, (std::vector<nrvtest::Visto>{
                          nrvtest::pare("La entrega debe estar comprendida entre 0 y 2", "Error entrega")}));
    EXPECT_EQ(FRevisarTR->EntregaElegida, 2);
    EXPECT_EQ(FRevisarTR->MTable.recordCount(), 1);

    // Not a number: back to every line, and the rows follow.
    elige("x");
    EXPECT_EQ(FRevisarTR->EntregaElegida, 0);
    EXPECT_EQ(FRevisarTR->MTable.recordCount(), 3);
    elige("1");
    EXPECT_EQ(cifras(), (QStringList{"2", "20", "8", "12"}));
    // Delivery 0 shows every line again, with the label and the 14 prescriptions.
    elige("0");
    EXPECT_TRUE(FRevisarTR->LEntrega->isVisibleTo(FRevisarTR));
    EXPECT_EQ(cifras().first(), QStringLiteral("14"));
    EXPECT_TRUE(errores.empty()) << errores.join('\n').toStdString();
}

TEST_F(FacturadoTest, ClipboardTextIsTabSeparatedWithCrLf)
{
    // With named types but no lines, the copied text is just the header.
    tipo(10, {{"Nombre", QStringLiteral("ORDINARIA")}});
    tipo(20, {{"Nombre", QStringLiteral("PENSIONISTA")}});
    abreTR();
    FRevisarTR->MCopiar->trigger();
    const QString cabecera = QStringLiteral("TR\tNombre\tRecetas\tPvp\tAportación\tAportación C.\tLiquido\r\n");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), cabecera);
    // The window is closed before lines are added, so reopening it builds the rows from the new
    // lines.
    FRevisarTR->close();

    receta(d->Recetas, 10, 1, 1, "10", 1, "4.25", "0.5");
    receta(d->Recetas, 10, 1, 2, "10", 1, "4.25", "0");
    receta(d->Recetas, 20, 1, 1, "7.5", 1, "9.5", "2.5");
    abreTR();
    FRevisarTR->MCopiar->trigger();
    // The net column is PVP less the contribution: 20 - 8.5 gives 11,5 and 7.5 - 9.5 gives -2,
    // written with a decimal comma.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              cabecera + QStringLiteral("10\tORDINARIA\t2\t20\t8\t0\t11,5\r\n20\tPENSIONISTA\t1\t7,5\t10\t2\t-2\r\n"));
}

} // namespace

// ---- prints ----

// The review's view and the billed summary printed to PDF through the print
// dialog: the rows of what the window shows, and its month or delivery.
TEST_F(FacturadoTest, TheViewAndTheBilledSummaryPrintWhatTheyShow)
{
    if (!nrvtest::ImpresionPdf::hayPdftotext())
        GTEST_SKIP() << "pdftotext missing";
    // The default print layouts file is written first, because printing reads it.
    EscribeImpresosPorDefecto(env.path(QStringLiteral("Impresos.dat")));
    // Collects each PDF printed into the "impresas" folder and gives its text.
    nrvtest::ImpresionPdf pdf(env.dataDir() + QStringLiteral("impresas"));
    mes();
    historia();
    struct Caso {
        const char* nombre;
        std::function<void()> prepara; // the view to print
        bool vista;                    // the review's view, else the billed summary
        QStringList muestra, oculta;
    };
    // The cases share state and run in order. The second case uses the review the first one
    // opened. The third closes the review and opens the billed summary. The fourth uses that
    // summary.
    const Caso casos[] = {
        {"review, filtered view",
         [this] {
             abre();
             filtro(QStringLiteral("5"), QStringLiteral("2"));
             FRevisar->MFiltrarRecetas->trigger();
         },
         true,
         {"Revisión de Paquetes", "Mes 3/2002", "700001", "700002", "Líneas: 2"},
         {"800000", "Líneas: 16"}},
        {"review, history month",
         [this] { otroMes(200111); },
         true,
         {"Mes 11/2001", "700003", "Líneas: 3"},
         {"800000", "Líneas: 2"}},
        {"billed summary of delivery 2",
         [this] {
             FRevisar->Close();
             abreTR();
             elige("2");
         },
         false,
         {"Facturado por Tipo de Receta", "Entrega 2", "150"},
         {"Entrega todas"}},
        {"billed summary of every delivery", [this] { elige("0"); }, false, {"Entrega todas", "150", "16"}, {}},
    };
    int impresos = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        c.prepara();
        // formulario is set only around the print, so the print dialog is answered by pdf, and
        // forms opened while preparing are cancelled.
        formulario = [&pdf](const nrv::ModalRequest& r) {
            return pdf.responde(r).value_or(nrv::ModalAnswer{nrv::mrCancel, {}});
        };
        (c.vista ? FRevisar->MImprimirVista : FRevisarTR->MImprimir)->trigger();
        formulario = nullptr;
        // Each case must add exactly one printed PDF.
        EXPECT_EQ(pdf.impresos().size(), std::size_t(++impresos)) << errores.join('\n').toStdString();

        const QString texto = pdf.ultimo();
        for (const QString& t : c.muestra)
            EXPECT_TRUE(texto.contains(t)) << t.toStdString() << "\n" << texto.toStdString();
        for (const QString& t : c.oculta)
            EXPECT_FALSE(texto.contains(t)) << t.toStdString() << "\n" << texto.toStdString();
    }
    EXPECT_TRUE(errores.empty()) << errores.join('\n').toStdString();
}

// ---- another workstation ----

// A type that another workstation keys is not deleted, from the current
// month or from a history month; once it lets go, the deletion goes on.
TEST_F(RevisarTest, ATypeAnotherWorkstationHoldsIsNotDeleted)
{
    mes();
    historia();
    // Run once from the current month and once from a history month; the second run needs the
    // type's lines back, which the loop's end puts in.
    for (const int mesVisto : {kMes, 200111}) {
        SCOPED_TRACE(mesVisto);
        // A second workstation on the same data folder locks type 5's record in tiporec.db.
        nrvtest::Puesto otro(env.dataDir(), QStringLiteral("Otro"));
        eng::Table tipos(*otro.db, QStringLiteral("tiporec.db"));
        tipos.open();
        ASSERT_TRUE(tipos.findKey({5}) && tipos.lockRecord());
        abre();
        if (mesVisto != kMes)
            otroMes(mesVisto);
        else
            situa(5, 2, 1);
        vistos.clear();
        FRevisar->MBorrarTipo->trigger();
        EXPECT_EQ(vistos, (std::vector<nrvtest::Visto>{nrvtest::pare(
                              "Este tipo de receta esta siendo utilizado por otro puesto", "Eliminación de recetas")}));
        EXPECT_EQ(lineas(5).size(), 10u);

        // Once the lock is released, the same menu item deletes all ten lines.
        tipos.unlockRecord();
        FRevisar->MBorrarTipo->trigger();
        EXPECT_TRUE(lineas(5).empty());
        // The review is closed so the next run's abre creates it afresh.
        FRevisar->Close();
        // The type's lines again for the next case.
        d->Recetas.open();
        for (int p = 1; p <= 5; ++p)
            for (int o = 1; o <= 2; ++o)
                receta(d->Recetas, 5, p, o, "10", 1, "4");
    }
}

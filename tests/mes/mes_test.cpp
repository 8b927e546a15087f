// The month control window driven through its buttons with scripted
// dialogs: the month list counts, closing the month (refusals, questions,
// the move, the month and delivery in the settings), reopening, deleting a
// history month, setting the month, adding without a month change, the
// pages, and an engine failure at any point of a close.
#include "app/Mes.h"

#include "app/DiscoQel.h"
#include "app/Fondo.h"
#include "common/Clave.h"
#include "common/Dialogo.h"
#include "common/Funciones.h"
#include "common/Mensaje.h"
#include "data/EMes.h"
#include "data/EligeEntrega.h"
#include "data/Rejilla.h"
#include "engine/FaultInjection.h"
#include "engine/LockFile.h"
#include "platform/Application.h"
#include "platform/IniFile.h"
#include "platform/Text1252.h"

#include "tests/data/DatosFixture.h"
#include "tests/support/CasoHijo.h"
#include "tests/support/DiscoFalso.h"
#include "tests/support/Guion.h"
#include "tests/support/Puesto.h"
#include "tests/support/Zonas.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTest>

#include <csignal>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using Linea = std::tuple<int, int, int, int>;  // (type, bundle, order, delivery)
using LineaH = std::tuple<int, int, int, int>; // (month, type, bundle, order)
using Fila = std::pair<QString, int>;          // list row: (month text, prescriptions)

using nrvtest::pare;
using nrvtest::pregunta;
using nrvtest::Visto;

const char* const kPreguntaCierre =
    "Este proceso transfiere las recetas al historico para empezar un nuevo mes\n\r¿Desea continuar?";

// Lets the window's timer build the list; false when it never ends.
bool esperaLista()
{
    // Polls the status label until the window's timer has finished building the list and shows its
    // closing text; the result lets callers assert that the build really ended.
    return nrvtest::esperaTexto(FMes->LEstado, QStringLiteral("Meses ya entregados."));
}

// Every dialog the window opens goes through responde below, so a test steers the window only
// through the fields it sets before a click and reads back what was shown from vistos, errores,
// formas and entradas.
class MesTest : public datostest::DatosTest, public nrvtest::Guion {
protected:
    // The data fixture sets up first and the application is created after it; the settings month
    // and delivery set next are the baseline (12/2026, delivery 2) that every refusal expects to
    // find unchanged and every close expects to move on to 202701 and 0.
    void SetUp() override
    {
        DatosTest::SetUp();
        new nrv::TApplication();
        Config->Mes = 202612;
        Config->Entrega = 2;
        usuarios();
        // Registering the responder last means no dialog can be raised before the fixture's
        // recorders exist.
        nrv::ModalScript::SetResponder([this](const nrv::ModalRequest& r) { return responde(r); });
    }
    void TearDown() override
    {
        // This is the same call the failure test makes after each click, so a fault counter left
        // armed by one test cannot break the storage calls of the next.
        eng::faults::failIoAfter(0);
        // Drops any transfer hook a test installed, so a throwing step does not outlive its test.
        TDatos::PuntoDeTraspaso = nullptr;
        // The application is deleted and its pointer cleared before the data fixture tears down,
        // so the next SetUp starts from a new one.
        delete nrv::Application;
        nrv::Application = nullptr;
        DatosTest::TearDown();
    }

    // A sealed users file with every zone the window asks at level 0.
    void usuarios() const
    {
        env.writeFile(
            QStringLiteral("nrvusu.ini"),
            nrvtest::usuariosConZonas({QStringLiteral("Opciones Avanzadas"), QStringLiteral("Genera Disco Colegio"),
                                       QStringLiteral("Estadillo Castrela"), QStringLiteral("Resumen Económico"),
                                       QStringLiteral("Resumen Facturación")}));
    }

    // Forms are recorded by name and answered here; input boxes are recorded and cancelled; every
    // other kind goes to Guion, which answers from the scripted respuestas and otherwise with
    // mrYes, which is why an empty respuestas lets a close through.
    nrv::ModalAnswer responde(const nrv::ModalRequest& r)
    {
        if (r.kind == nrv::ModalKind::Form) {
            formas << r.text;
            // The typed month is put into the form's own field and its own button pressed, so the
            // result returned is the one the form itself set.
            if (r.text == QLatin1String("FEstableceMes")) {
                FEstableceMes->MEMes->setText(mesTecleado);
                FEstableceMes->SBEstablece->click();
                return {FEstableceMes->ModalResult(), {}};
            }
            // An entregaPedida of 0 means the delivery form is cancelled; the delivery-cancelled
            // disk case relies on this to check that the writer is never called.
            if (r.text == QLatin1String("FPideEntrega") && entregaPedida > 0) {
                FPideEntrega->Entrega = entregaPedida;
                return {nrv::mrOk, {}};
            }
            return {nrv::mrCancel, {}}; // the login is cancelled
        }
        if (r.kind == nrv::ModalKind::InputBox) {
            // Kept as "caption|text|value", e.g. "Estadillo|Entrega|1", which is the exact string
            // the statement test expects.
            entradas << r.caption + QLatin1Char('|') + r.text + QLatin1Char('|') + r.value;
            return {nrv::mrCancel, {}};
        }
        // The hook runs after the answer is chosen and is skipped for error boxes, so a hook
        // matching the close question fires when that question is shown and not on a later error
        // message.
        const int respuesta = Guion::responde(r, nrv::mrYes);
        if (alResponder && r.kind != nrv::ModalKind::ErrorBox)
            alResponder(r);
        return {respuesta, {}};
    }

    // Appends history lines with delivery 1 and code 1000000 plus the order, e.g. {202611, 10, 1,
    // 2} becomes "202611/10/1/2/1000002/1" in lineas; the table is opened and closed around the
    // appends so it is left closed for the window.
    void historico(const std::vector<LineaH>& lineas)
    {
        d->RecetasH.open();
        for (const auto& [mes, t, p, o] : lineas) {
            d->RecetasH.append();
            // SOrden comes from sorden_, which is not reset between calls, so two calls in one
            // test still give distinct values.
            pon(d->RecetasH, {{"Mes", mes},
                              {"TipoReceta", t},
                              {"Paquete", p},
                              {"Orden", o},
                              {"SOrden", ++sorden_},
                              {"Codigo", 1000000 + o},
                              {"Entrega", 1}});
            d->RecetasH.post();
        }
        d->RecetasH.close();
    }
    // Current-month lines get the same code rule as history lines; a delivery of 0 in the tuple
    // marks the line as undelivered, which a close refuses.
    void recetas(const std::vector<Linea>& lineas)
    {
        for (const auto& [t, p, o, e] : lineas)
            linea(t, p, o, 1000000 + o, e);
    }

    // vistos is cleared only after the list is built, so any dialog raised while showing the
    // window is left out of what each test compares.
    void muestra()
    {
        nrv::Application->CreateForm(FMes);
        FMes->Show();
        espera();
        vistos.clear();
    }
    void espera() { ASSERT_TRUE(esperaLista()); }
    // Finds the month's row and makes the grid follow it; the actions on "the chosen month" then
    // use this row, as the delete question naming 10/2026 shows.
    void elige(int mes)
    {
        ASSERT_TRUE(FMes->MTable.locate(QStringLiteral("Mes"), {mes}));
        FMes->DBGrid->SigueCursor();
    }

    // Reads each visible row of the month list as its first cell (month text such as "3/2002") and
    // its second cell as a number (prescriptions).
    std::vector<Fila> lista()
    {
        std::vector<Fila> out;
        for (const eng::Row& r : FMes->MTable.visibleRows()) {
            const QStringList t = FMes->MTable.rowTexts(r);
            out.push_back({t.value(0), t.value(1).toInt()});
        }
        return out;
    }
    // "type/bundle/order/code/delivery" of every line of the table, in key order
    // (history lines start with their month).
    QStringList lineas(const QString& tabla)
    {
        // For the history the month becomes the first column and the first sort key, so a moved
        // line reads "202612/10/1/1/1000001/1" and lines of earlier months come first.
        const bool h = tabla == QLatin1String("RecetasH");
        eng::Query q(d->BaseDeDatos);
        q.setSql(QStringLiteral("SELECT %1TipoReceta, Paquete, Orden, Codigo, Entrega FROM %2 ORDER BY %1TipoReceta, "
                                "Paquete, Orden, Codigo")
                     .arg(h ? QStringLiteral("Mes, ") : QString(), tabla));
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next()) {
            QStringList c;
            for (int i = 0; i < q.fieldCount(); ++i)
                c << q.fieldAt(i).asString();
            out << c.join(QLatin1Char('/'));
        }
        return out;
    }
    // Reads the value stored in nrv.ini rather than in memory; -1 stands for a key that was never
    // written.
    int escrito(const char* clave) const
    {
        return nrv::TIniFile(env.path(QStringLiteral("nrv.ini")))
            .ReadInteger(QStringLiteral("Configuracion"), QString::fromLatin1(clave), -1);
    }
    // The notebook's current page; PaginaTest compares it by object name.
    QWidget* pagina() const { return FMes->Notebook->currentWidget(); }

    // Names of the forms opened, in order; the print tests check it stays empty when No ends the
    // action.
    QStringList formas;
    // What the FEstableceMes form receives as the typed month, e.g. "5/2027".
    QString mesTecleado;
    // Delivery handed to FPideEntrega; 0 cancels that form.
    int entregaPedida = 0;
    QStringList entradas;
    // Optional hook called after each non-error answer, used to arm a storage failure once the
    // close question appears.
    std::function<void(const nrv::ModalRequest&)> alResponder;
    // Number handed to failIoAfter when the close question shows; the failure test raises it by
    // one on each try.
    int fallo = 0;

private:
    int sorden_ = 0;
};

// ---- the month list ----

struct CasoLista {
    const char* nombre;
    std::vector<LineaH> historico;
    std::vector<Fila> esperado;
};

// Lets gtest print a case by its name alone.
void PrintTo(const CasoLista& c, std::ostream* os)
{
    *os << c.nombre;
}

class ListaTest : public MesTest, public ::testing::WithParamInterface<CasoLista> {};

// The history lines are written before the window is shown because each showing rebuilds the list
// from the history.
TEST_P(ListaTest, CountsLinesAndMutualGroups)
{
    historico(GetParam().historico);
    muestra();
    EXPECT_EQ(lista(), GetParam().esperado);
    // With no rows nothing can be chosen, so 0 is expected; otherwise the last listed month is the
    // one chosen after the build.
    const int ultimo = GetParam().esperado.empty() ? 0 : StrAMes(GetParam().esperado.back().first);
    EXPECT_EQ(FMes->MesElegido(), ultimo);
    // The month label shows the settings month, 12/2026, whatever months the history holds.
    EXPECT_EQ(FMes->LMes->text(), QStringLiteral("12/2026"));
}

// Types 10 and 5 count one per line, while lines of types 120, 130 and 150 count one per group
// split by type and bundle: 11/2001 gives 1 + 2 + 1 = 4; 12/2001 has only type 150 and is not
// listed; 1/2002 gives 2.
INSTANTIATE_TEST_SUITE_P(Casos, ListaTest,
                         ::testing::Values(CasoLista{"EmptyHistory", {}, {}},
                                           // 3 lines of type 10; type 150 with 2 prescriptions of 3 lines each.
                                           CasoLista{"LinesPlusMutualGroups",
                                                     {{200203, 10, 1, 1},
                                                      {200203, 10, 1, 2},
                                                      {200203, 10, 1, 2},
                                                      {200203, 150, 1, 1},
                                                      {200203, 150, 1, 1},
                                                      {200203, 150, 1, 1},
                                                      {200203, 150, 1, 2},
                                                      {200203, 150, 1, 2},
                                                      {200203, 150, 1, 2}},
                                                     {{"3/2002", 5}}},
                                           // Groups split by type and by bundle; a month of mutual lines only is
                                           // left out and gives its groups to no other month.
                                           CasoLista{"MutualOnlyMonthLeftOut",
                                                     {{200111, 5, 1, 1},
                                                      {200111, 120, 1, 1},
                                                      {200111, 120, 2, 1},
                                                      {200111, 130, 1, 1},
                                                      {200112, 150, 1, 1},
                                                      {200112, 150, 1, 2},
                                                      {200201, 10, 1, 1},
                                                      {200201, 10, 2, 1}},
                                                     {{"11/2001", 4}, {"1/2002", 2}}}),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

// ---- closing the month ----

struct CasoCierre {
    const char* nombre;
    std::vector<Linea> recetas;
    std::vector<LineaH> historico;
    std::vector<int> respuestas;
    std::vector<Visto> esperado;
    bool cierra;
};

void PrintTo(const CasoCierre& c, std::ostream* os)
{
    *os << c.nombre;
}

class CierreTest : public MesTest, public ::testing::WithParamInterface<CasoCierre> {};

TEST_P(CierreTest, ClosesOnlyWhenEverythingIsDelivered)
{
    // The tables are read after the window is shown and before the click, so each comparison
    // covers only what the close changed.
    const CasoCierre& c = GetParam();
    recetas(c.recetas);
    historico(c.historico);
    muestra();
    const QStringList antes = lineas(QStringLiteral("Recetas"));
    const QStringList antesH = lineas(QStringLiteral("RecetasH"));
    respuestas.assign(c.respuestas.begin(), c.respuestas.end());

    FMes->SBCerrarMes->click();

    EXPECT_EQ(vistos, c.esperado);
    EXPECT_TRUE(errores.isEmpty()) << errores.join(QLatin1Char('\n')).toStdString();
    // On a refusal nrv.ini must not exist at all, since only a completed close writes the settings
    // in these tests.
    if (!c.cierra) {
        EXPECT_EQ(lineas(QStringLiteral("Recetas")), antes);
        EXPECT_EQ(lineas(QStringLiteral("RecetasH")), antesH);
        EXPECT_EQ(Config->Mes, 202612);
        EXPECT_EQ(Config->Entrega, 2);
        EXPECT_FALSE(env.exists(QStringLiteral("nrv.ini")));
        return;
    }
    // Appending works because every history line of these cases belongs to a month before 202612,
    // so in key order the moved lines come last, in their own key order.
    QStringList movidas = antesH;
    for (const QString& l : antes)
        movidas << QStringLiteral("202612/") + l;
    EXPECT_EQ(lineas(QStringLiteral("RecetasH")), movidas);
    EXPECT_TRUE(lineas(QStringLiteral("Recetas")).isEmpty());
    EXPECT_EQ(Config->Mes, 202701);
    EXPECT_EQ(Config->Entrega, 0);
    EXPECT_EQ(escrito("Mes"), 202701);
    EXPECT_EQ(escrito("Entrega"), 0);
    EXPECT_EQ(FMes->LEstado->text(), QStringLiteral("Mes cerrado."));
    EXPECT_EQ(FMes->LMes->text(), QStringLiteral("1/2027"));
    EXPECT_EQ(FMes->LRecetas->text(), QStringLiteral("0"));
    // The closed month is listed with 3: two type-10 lines plus one type-150 group in the
    // EverythingDelivered case.
    EXPECT_EQ(lista().back(), (Fila{"12/2026", 3}));
    EXPECT_EQ(FMes->MesElegido(), 202612);
}

// The order of the refusals shows in these cases: nothing delivered and a month already in the
// history stop before the question, while an undelivered line left is reported only after the
// question is answered yes.
INSTANTIATE_TEST_SUITE_P(
    Casos, CierreTest,
    ::testing::Values(
        CasoCierre{
            "NothingDelivered", {{10, 1, 1, 0}}, {}, {}, {pare("No existen recetas entregadas", "Cerrar Mes")}, false},
        // The month is in the history with mutual lines only (not listed).
        CasoCierre{"HistoryHoldsTheMonth",
                   {{10, 1, 1, 1}},
                   {{202612, 150, 1, 1}},
                   {},
                   {pare("Ya existen datos historicos del mes actual", "Cerrar Mes")},
                   false},
        CasoCierre{
            "QuestionAnsweredNo", {{10, 1, 1, 1}}, {}, {nrv::mrNo}, {pregunta(kPreguntaCierre, "Cerrar Mes")}, false},
        CasoCierre{"QuestionClosedUnanswered",
                   {{10, 1, 1, 1}},
                   {},
                   {nrv::mrCancel},
                   {pregunta(kPreguntaCierre, "Cerrar Mes")},
                   false},
        CasoCierre{"UndeliveredLineLeft",
                   {{10, 1, 1, 1}, {10, 1, 2, 2}, {10, 1, 3, 0}},
                   {},
                   {},
                   {pregunta(kPreguntaCierre, "Cerrar Mes"),
                    pare("¡Todavia quedan recetas sin asignar entrega!", "Cerrar Mes")},
                   false},
        CasoCierre{"EverythingDelivered",
                   {{10, 1, 1, 1}, {10, 1, 2, 2}, {150, 1, 1, 2}},
                   {{202611, 10, 1, 1}},
                   {},
                   {pregunta(kPreguntaCierre, "Cerrar Mes")},
                   true}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// A storage failure at any call of a close leaves the month either open and
// whole (settings untouched) or closed and whole (settings moved on).
TEST_F(MesTest, AFailureAtAnyPointLeavesTheMonthWholeOpenOrClosed)
{
    // Two type-10 lines and two type-120 lines of one bundle, so the close has several lines to
    // move and several storage calls to fail.
    recetas({{10, 1, 1, 1}, {10, 1, 2, 2}, {120, 3, 1, 1}, {120, 3, 1, 2}});
    muestra();
    const QStringList antes = lineas(QStringLiteral("Recetas"));
    QStringList cerradas;
    for (const QString& l : antes)
        cerradas << QStringLiteral("202612/") + l;
    // Arming the fault counter when the question is shown makes the count cover only the close's
    // own storage calls that follow, not those of building the list.
    alResponder = [this](const nrv::ModalRequest& r) {
        if (r.text == QString::fromUtf8(kPreguntaCierre))
            eng::faults::failIoAfter(fallo);
    };
    bool cerrado = false;
    // Tries failure counts 1, 2, 3 and so on until one is large enough for the close to finish;
    // 200 only bounds the loop.
    for (fallo = 1; fallo < 200 && !cerrado; ++fallo) {
        SCOPED_TRACE(fallo);
        vistos.clear();
        errores.clear();
        FMes->SBCerrarMes->click();
        // Disarmed straight after the click so the checks below can read the tables.
        eng::faults::failIoAfter(0);
        // The month in memory tells which way the attempt ended.
        cerrado = Config->Mes != 202612;
        if (cerrado) {
            EXPECT_EQ(lineas(QStringLiteral("RecetasH")), cerradas);
            EXPECT_TRUE(lineas(QStringLiteral("Recetas")).isEmpty());
            EXPECT_EQ(escrito("Mes"), 202701);
        } else {
            EXPECT_EQ(lineas(QStringLiteral("Recetas")), antes);
            EXPECT_TRUE(lineas(QStringLiteral("RecetasH")).isEmpty());
            EXPECT_FALSE(env.exists(QStringLiteral("nrv.ini")));
            // The failure was told, never the success.
            EXPECT_NE(FMes->LEstado->text(), QStringLiteral("Mes cerrado."));
            // A failed attempt must show more than the question, or record an error.
            EXPECT_TRUE(vistos.size() > 1 || !errores.isEmpty());
            // Refreshes the window's labels before the next try.
            FMes->ActualizaIndicadores();
        }
    }
    EXPECT_TRUE(cerrado);
    // fallo ends one past the count that let the close through, so a value above 3 means counts 1
    // and 2 both failed it.
    EXPECT_GT(fallo, 3);
}

// A line another workstation is editing is neither moved nor deleted: the
// operation says so with the lock's message and changes nothing; once that
// workstation has posted, the close goes through with its change.
struct CasoBloqueo {
    const char* nombre;
    const char* tabla; // the other workstation edits its first line
    // Pointer to the window's button to press, so one test body serves the three operations.
    QPushButton* TFMes::*boton;
    std::vector<Visto> esperado;
    const char* estado;
};

void PrintTo(const CasoBloqueo& c, std::ostream* os)
{
    *os << c.nombre;
}

class BloqueoTest : public MesTest, public ::testing::WithParamInterface<CasoBloqueo> {};

TEST_P(BloqueoTest, TheLineAnotherWorkstationEditsStaysWhereItIs)
{
    // The other workstation locks the first line of the named table; for the history delete, month
    // 202611 is chosen, and its only line is that table's first line.
    const CasoBloqueo& c = GetParam();
    recetas({{10, 1, 1, 1}, {10, 1, 2, 2}});
    historico({{202611, 10, 1, 1}});
    muestra();
    elige(202611);
    // A second workstation on the same data directory starts an edit without posting, so the line
    // stays locked while the button is pressed.
    nrvtest::Puesto otro(env.dataDir());
    eng::Table t(*otro.db, QString::fromLatin1(c.tabla));
    t.open();
    t.first();
    t.edit();
    t.field(QStringLiteral("Nombre")).set(QStringLiteral("PUESTO 1"));
    const QStringList antes = lineas(QStringLiteral("Recetas"));
    const QStringList antesH = lineas(QStringLiteral("RecetasH"));

    (FMes->*c.boton)->click();
    EXPECT_EQ(vistos, c.esperado);
    EXPECT_EQ(FMes->LEstado->text(), QString::fromUtf8(c.estado));
    EXPECT_EQ(lineas(QStringLiteral("Recetas")), antes);
    EXPECT_EQ(lineas(QStringLiteral("RecetasH")), antesH);
    EXPECT_EQ(Config->Mes, 202612);
    EXPECT_EQ(Config->Entrega, 2);
    EXPECT_FALSE(env.exists(QStringLiteral("nrv.ini")));
    // No close mark may be left behind by a close refused on a lock.
    EXPECT_FALSE(env.exists(QStringLiteral("cierre.mes")));
    // The other workstation can still post after the refusal.
    EXPECT_NO_THROW(t.post());
    if (c.boton != &TFMes::SBCerrarMes)
        return;
    vistos.clear();
    FMes->SBCerrarMes->click();
    // Once the lock is gone the same close asks only its question and goes through.
    EXPECT_EQ(vistos, std::vector<Visto>{pregunta(kPreguntaCierre, "Cerrar Mes")});
    EXPECT_EQ(Config->Mes, 202701);
    eng::Query q(d->BaseDeDatos);
    // The line of order 1 is the one the other workstation edited; finding its posted name in the
    // history shows the close moved the line as posted.
    q.setSql(QStringLiteral("SELECT Nombre FROM RecetasH WHERE Mes = 202612 AND Orden = 1"));
    q.open();
    EXPECT_EQ(q.fieldAt(0).asString(), QStringLiteral("PUESTO 1"));
}

// In every case the question comes first and the lock message second, under the title of the
// operation, and the status line reports that nothing was done.
INSTANTIATE_TEST_SUITE_P(
    Casos, BloqueoTest,
    ::testing::Values(
        CasoBloqueo{"Close",
                    "recetas.DB",
                    &TFMes::SBCerrarMes,
                    {pregunta(kPreguntaCierre, "Cerrar Mes"),
                     pare("Registro bloqueado por otro puesto de trabajo.\nTabla: recetas.DB", "Cerrar Mes")},
                    "Error: el mes no se ha cerrado."},
        CasoBloqueo{"ClearTheMonth",
                    "recetas.DB",
                    &TFMes::SBLimpiar,
                    {pregunta("¿Esta seguro de querer eliminar las recetas del Mes actual?\n\rEsta operación no es "
                              "reversible.",
                              "Limpiar Recetas"),
                     pare("Registro bloqueado por otro puesto de trabajo.\nTabla: recetas.DB", "Limpiar Recetas")},
                    "Error: las recetas no se han borrado."},
        CasoBloqueo{"DeleteAHistoryMonth",
                    "recetash.db",
                    &TFMes::SBBorrarMes,
                    {pregunta("¿Esta seguro de querer eliminar los datos del Mes 11/2026?\n\rEsta operación no es "
                              "reversible.",
                              "Borrar Mes"),
                     pare("Registro bloqueado por otro puesto de trabajo.\nTabla: recetash.db", "Borrar Mes")},
                    "Error: los datos no se han borrado."}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// While another workstation closes a month (it holds "Net/cierre.lck"),
// a close here is refused and the start leaves that close's mark alone.
TEST_F(MesTest, OneCloseAtATime)
{
    recetas({{10, 1, 1, 1}, {10, 1, 2, 2}});
    muestra();
    // The lock file lives under Net in the data directory, so that directory must exist before
    // locking.
    QDir().mkpath(env.path(QStringLiteral("Net")));
    // Holds the whole file as another workstation closing a month would; a negative result means
    // no descriptor was obtained.
    const int otro = eng::tryLockWholeFile(env.path(QStringLiteral("Net/cierre.lck")), true);
    ASSERT_GE(otro, 0);
    // Closing the descriptor at scope end releases the lock even if an assertion ends the test
    // early.
    const auto suelta = qScopeGuard([otro] { ::close(otro); });
    FMes->SBCerrarMes->click();
    EXPECT_EQ(vistos, (std::vector<Visto>{pregunta(kPreguntaCierre, "Cerrar Mes"),
                                          pare("Otro puesto de trabajo está cerrando el mes.", "Cerrar Mes")}));
    EXPECT_EQ(lineas(QStringLiteral("Recetas")).size(), 2);
    EXPECT_EQ(Config->Mes, 202612);
    EXPECT_FALSE(env.exists(QStringLiteral("cierre.mes")));

    // A mark written as another workstation's close in progress; while the lock is held the start
    // must neither report nor remove it.
    env.writeFile(QStringLiteral("cierre.mes"), "202612\r\n");
    vistos.clear();
    TerminaCierrePendiente();
    EXPECT_TRUE(vistos.empty());
    EXPECT_TRUE(env.exists(QStringLiteral("cierre.mes")));
}

// ---- reopening ----

TEST_F(MesTest, ReopeningBringsBackTheLinesAndTheMonth)
{
    // Three type-10 lines and one type-150 group of two lines, so the reopened month counts 3 + 1
    // = 4 prescriptions.
    recetas({{10, 1, 1, 1}, {10, 1, 2, 2}, {10, 2, 1, 1}, {150, 1, 1, 2}, {150, 1, 1, 2}});
    historico({{202611, 10, 1, 1}});
    muestra();
    const QStringList antes = lineas(QStringLiteral("Recetas"));
    FMes->SBCerrarMes->click();
    ASSERT_EQ(Config->Mes, 202701);

    // Refused while the current table holds a line; the question closed
    // unanswered changes nothing.
    linea(10, 1, 1, 1000001, 0);
    vistos.clear();
    FMes->SBAbrirMes->click();
    EXPECT_EQ(vistos, (std::vector<Visto>{pare("Es necesario que no existan recetas en el mes actual", "Abrir Mes")}));
    d->Recetas.first();
    d->Recetas.remove();
    // The month to reopen is the one chosen in the list, so 12/2026 is chosen after the line is
    // removed.
    elige(202612);
    vistos.clear();
    // Cancelling the question leaves both tables and the stored month at 202701.
    respuestas = {nrv::mrCancel};
    FMes->SBAbrirMes->click();
    EXPECT_TRUE(lineas(QStringLiteral("Recetas")).isEmpty());
    EXPECT_EQ(Config->Mes, 202701);
    EXPECT_EQ(escrito("Mes"), 202701);

    vistos.clear();
    FMes->SBAbrirMes->click();
    const Visto q =
        pregunta("Este proceso transfiere las recetas desde el historico\n\r¿Desea continuar?", "Abrir Mes", tdStop);
    EXPECT_EQ(vistos, (std::vector<Visto>{q}));
    EXPECT_EQ(lineas(QStringLiteral("Recetas")), antes);
    // The reopen copies the lines back and leaves the history as it was: one 202611 line plus the
    // five moved lines make 6.
    EXPECT_EQ(lineas(QStringLiteral("RecetasH")).size(), 6);
    EXPECT_EQ(Config->Mes, 202612);
    EXPECT_EQ(Config->Entrega, 2);
    EXPECT_EQ(escrito("Mes"), 202612);
    EXPECT_EQ(escrito("Entrega"), 2);
    EXPECT_EQ(FMes->LEstado->text(), QStringLiteral("Mes abierto."));
    EXPECT_EQ(FMes->LMes->text(), QStringLiteral("12/2026"));
    EXPECT_EQ(FMes->LRecetas->text(), QStringLiteral("4"));

    // The month is in the history still: closing it again is refused.
    vistos.clear();
    FMes->SBCerrarMes->click();
    EXPECT_EQ(vistos, (std::vector<Visto>{pare("Ya existen datos historicos del mes actual", "Cerrar Mes")}));
    EXPECT_TRUE(errores.isEmpty());
}

// A copy that fails leaves the current table empty and the settings as they were.
TEST_F(MesTest, AFailedReopeningChangesNothing)
{
    // Two lines of 10/2026; with no choice made, the list's last and only month, 10/2026, is the
    // one reopened.
    historico({{202610, 10, 1, 1}, {202610, 10, 1, 2}});
    muestra();
    // The hook throws an engine I/O error at the copy step, so the failure hits after the month
    // has been named but before any line arrives.
    TDatos::PuntoDeTraspaso = [](const char* paso) {
        if (QByteArray(paso) == "copia")
            throw eng::EDatabaseError(eng::ErrKind::Io, QStringLiteral("disco lleno"));
    };
    FMes->SBAbrirMes->click();
    EXPECT_TRUE(lineas(QStringLiteral("Recetas")).isEmpty());
    EXPECT_EQ(Config->Mes, 202612);
    EXPECT_EQ(Config->Entrega, 2);
    // The reopen writes the month before copying (the killed reopen leaves 202610 in the
    // settings), so reading 202612 here shows the failure put the settings back.
    EXPECT_EQ(escrito("Mes"), 202612);
    // The question and then the failure message.
    ASSERT_EQ(vistos.size(), 2u);
    EXPECT_EQ(vistos[1], pare("No se ha podido transpasar todas las recetas.", "Abrir Mes"));
    EXPECT_NE(FMes->LEstado->text(), QStringLiteral("Mes abierto."));
}

// ---- deleting a history month ----

struct CasoBorrado {
    const char* nombre;
    int respuesta;
    bool borra;
};

void PrintTo(const CasoBorrado& c, std::ostream* os)
{
    *os << c.nombre;
}

class BorradoTest : public MesTest, public ::testing::WithParamInterface<CasoBorrado> {};

TEST_P(BorradoTest, DeletesOnlyTheChosenMonth)
{
    // Month 10/2026 lists 2 (one type-10 line and one type-150 group), as does 11/2026; deleting
    // 10/2026 must leave the other month's lines exactly.
    historico({{202610, 10, 1, 1}, {202610, 150, 1, 1}, {202611, 10, 1, 1}, {202611, 10, 1, 2}});
    muestra();
    elige(202610);
    // Only mrYes deletes; No and a question closed unanswered both keep the four lines.
    respuestas = {GetParam().respuesta};
    FMes->SBBorrarMes->click();
    EXPECT_EQ(vistos,
              (std::vector<Visto>{pregunta(
                  "¿Esta seguro de querer eliminar los datos del Mes 10/2026?\n\rEsta operación no es reversible.",
                  "Borrar Mes")}));
    if (GetParam().borra) {
        EXPECT_EQ(lineas(QStringLiteral("RecetasH")),
                  (QStringList{QStringLiteral("202611/10/1/1/1000001/1"), QStringLiteral("202611/10/1/2/1000002/1")}));
        EXPECT_EQ(lista(), (std::vector<Fila>{{"11/2026", 2}}));
        EXPECT_EQ(FMes->LEstado->text(), QStringLiteral("Datos borrandos."));
    } else {
        EXPECT_EQ(lineas(QStringLiteral("RecetasH")).size(), 4);
        EXPECT_EQ(lista().size(), 2u);
    }
}

// The cases cover each way the question can be answered.
INSTANTIATE_TEST_SUITE_P(Casos, BorradoTest,
                         ::testing::Values(CasoBorrado{"Yes", nrv::mrYes, true}, CasoBorrado{"No", nrv::mrNo, false},
                                           CasoBorrado{"Unanswered", nrv::mrCancel, false}),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

// ---- prints and the college file of the chosen month ----

struct CasoImpresion {
    const char* nombre;
    QPushButton* TFMes::*boton;
    const char* pregunta;
    const char* titulo;
};

void PrintTo(const CasoImpresion& c, std::ostream* os)
{
    *os << c.nombre;
}

class ImpresionTest : public MesTest, public ::testing::WithParamInterface<CasoImpresion> {};

// Each asks about the month chosen in the list; No ends there.
TEST_P(ImpresionTest, AsksAboutTheChosenMonth)
{
    historico({{202610, 10, 1, 1}, {202611, 10, 1, 1}});
    muestra();
    elige(202610);
    respuestas = {nrv::mrNo};
    (FMes->*GetParam().boton)->click();
    EXPECT_EQ(vistos, (std::vector<Visto>{pregunta(GetParam().pregunta, GetParam().titulo)}));
    EXPECT_TRUE(formas.isEmpty());
    EXPECT_TRUE(entradas.isEmpty());
    // Answering No stops before any form, input box or progress bar.
    EXPECT_FALSE(FMes->ProgressBar->isVisible());
}

// The four actions share the "Mes 10/2026" wording and differ in text and title only.
INSTANTIATE_TEST_SUITE_P(
    Casos, ImpresionTest,
    ::testing::Values(CasoImpresion{"Statement", &TFMes::BEstadillo,
                                    "¿Esta seguro de querer imprimir el estadillo del Mes 10/2026?",
                                    "Imprimir Estadillo"},
                      CasoImpresion{"EconomicSummary", &TFMes::BResEcon,
                                    "¿Esta seguro de querer imprimir el Resumen Económico del Mes 10/2026?",
                                    "Resumen Económico"},
                      CasoImpresion{"BillingSummary", &TFMes::BResFac,
                                    "¿Esta seguro de querer imprimir el Resumen de Facturación del Mes 10/2026?",
                                    "Resumen Facturación"},
                      CasoImpresion{"CollegeFile", &TFMes::BDisco,
                                    "Esta seguro de querer generar el disco del Mes 10/2026?", "Generar Disco"}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(MesTest, EstadilloAsksForTheDelivery)
{
    // No history is written; the question is answered yes by default, the delivery is asked in an
    // input box offered with 1, the fixture cancels it, and the status set before asking is what
    // remains.
    muestra();
    FMes->BEstadillo->click();
    EXPECT_EQ(entradas, QStringList{QStringLiteral("Estadillo|Entrega|1")});
    EXPECT_EQ(FMes->LEstado->text(), QStringLiteral("Preparando Estadillo..."));
}

using nrvtest::DiscoFalso;

struct CasoDisco {
    const char* nombre;
    int entrega;    // typed in the delivery dialog; 0 cancels it
    bool resultado; // of the college file
    const char* estado;
    bool falla = false;   // the writer raises an error
    bool fallido = false; // the writer fails after its own message
};

void PrintTo(const CasoDisco& c, std::ostream* os)
{
    *os << c.nombre;
}

class DiscoTest : public MesTest, public ::testing::WithParamInterface<CasoDisco> {};

TEST_P(DiscoTest, WritesTheDiskOfTheChosenMonth)
{
    const CasoDisco& c = GetParam();
    recetas({{10, 1, 1, 1}, {10, 1, 2, 2}, {10, 1, 3, 2}});
    historico({{202610, 10, 1, 1}, {202611, 10, 1, 1}});
    muestra();
    auto* disco = new DiscoFalso(nrv::Application);
    disco->AfterConstruction();
    FDiscoQel = disco;
    disco->resultado = c.resultado;
    disco->falla = c.falla;
    disco->fallido = c.fallido;
    elige(202610);
    // The delivery form returns this value, or is cancelled when it is 0.
    entregaPedida = c.entrega;
    // The window's size before the click; the bar must show without resizing it.
    const QSize tam = FMes->size();
    FMes->BDisco->click();
    EXPECT_EQ(FMes->size(), tam) << "the bar shows in its own place";
    EXPECT_EQ(formas, QStringList{QStringLiteral("FPideEntrega")});
    // A cancelled delivery form ends the action before the writer is called.
    if (c.entrega == 0) {
        EXPECT_TRUE(disco->llamadas.empty());
        return;
    }
    // One call for the chosen month with the typed delivery, e.g. (202610, 2).
    EXPECT_EQ(disco->llamadas, (std::vector<std::pair<int, int>>{{202610, c.entrega}}));
    EXPECT_EQ(disco->barra, FMes->ProgressBar);
    EXPECT_TRUE(disco->barraVisible);
    EXPECT_EQ(disco->ventana, tam);
    EXPECT_EQ(disco->maximo, 3);
    // The writer's progress pointer is cleared once it returns, and the bar is hidden again.
    EXPECT_EQ(disco->Progreso, nullptr);
    EXPECT_FALSE(FMes->ProgressBar->isVisible());
    EXPECT_EQ(FMes->LEstado->text(), QString::fromUtf8(c.estado));
    // Only the raising writer leaves an error, "disco lleno."; a writer that fails after showing
    // its own message leaves none here.
    EXPECT_EQ(errores, c.falla ? QStringList{QStringLiteral("disco lleno.")} : QStringList{});
}

// DeliveryCancelled has no status text because its test returns before the status is compared.
INSTANTIATE_TEST_SUITE_P(Casos, DiscoTest,
                         ::testing::Values(CasoDisco{"Written", 2, true, "Disco completado."},
                                           CasoDisco{"NoLines", 1, false, "No hay recetas."},
                                           CasoDisco{"DeliveryCancelled", 0, true, nullptr},
                                           CasoDisco{"WriterFails", 2, true, "Generando disco...", true},
                                           CasoDisco{"WriteFailed", 2, false, "No se ha generado el disco.", false,
                                                     true}),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

// ---- clearing, setting the month, adding ----

TEST_F(MesTest, LimpiarDeletesThePrescriptionsAndTheDelivery)
{
    // One delivered and one undelivered line; clearing removes both regardless of delivery.
    recetas({{10, 1, 1, 1}, {10, 1, 2, 0}});
    muestra();
    // Answering No leaves the lines, the delivery and no log file.
    respuestas = {nrv::mrNo};
    FMes->SBLimpiar->click();
    EXPECT_EQ(lineas(QStringLiteral("Recetas")).size(), 2);
    EXPECT_EQ(Config->Entrega, 2);
    const QString log = DirExe + QStringLiteral("/nrv.log");
    EXPECT_FALSE(QFileInfo::exists(log));

    vistos.clear();
    FMes->SBLimpiar->click();
    EXPECT_EQ(vistos,
              (std::vector<Visto>{pregunta("¿Esta seguro de querer eliminar las recetas del Mes actual?\n\rEsta "
                                           "operación no es reversible.",
                                           "Limpiar Recetas")}));
    EXPECT_TRUE(lineas(QStringLiteral("Recetas")).isEmpty());
    // The delivery is reset in memory only: nrv.ini is not written by clearing.
    EXPECT_EQ(Config->Entrega, 0);
    EXPECT_FALSE(env.exists(QStringLiteral("nrv.ini")));
    EXPECT_EQ(FMes->LRecetas->text(), QStringLiteral("0"));
    EXPECT_EQ(FMes->LEstado->text(), QStringLiteral("Recetas borradas."));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The log gets one entry ending " -> Limpia recetas" with a CRLF line end.
    EXPECT_TRUE(f.readAll().endsWith(" -> Limpia recetas\r\n"));
}

TEST_F(MesTest, EstablecerMesStoresTheTypedMonth)
{
    muestra();
    // "5/2027" is stored as 202705 in memory and in nrv.ini, and shown back as "5/2027".
    mesTecleado = QStringLiteral("5/2027");
    FMes->SBEstablecerMes->click();
    EXPECT_EQ(formas, QStringList{QStringLiteral("FEstableceMes")});
    EXPECT_EQ(Config->Mes, 202705);
    EXPECT_EQ(escrito("Mes"), 202705);
    EXPECT_EQ(FMes->LMes->text(), QStringLiteral("5/2027"));
    EXPECT_EQ(FMes->LEstado->text(), QStringLiteral("Establecer mes."));
}

// The delivered lines go under the current month even when the history
// already holds it; the settings do not change.
TEST_F(MesTest, AnadirMovesTheDeliveredLinesWithoutChangingTheMonth)
{
    // Delivered lines are (10,1,1) and (150,2,1); (10,1,2) has delivery 0 and must stay in the
    // current table.
    recetas({{10, 1, 1, 1}, {10, 1, 2, 0}, {150, 2, 1, 2}});
    historico({{202612, 10, 5, 1}});
    muestra();
    // A right click with Ctrl and Alt on the exit button is what opens the hidden page holding
    // BAnadir.
    QTest::mouseClick(FMes->SBSalir, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(pagina(), FMes->Otro);
    FMes->BAnadir->click();
    // Adding asks nothing, not even when the history already holds 202612.
    EXPECT_TRUE(vistos.empty());
    EXPECT_EQ(lineas(QStringLiteral("RecetasH")),
              (QStringList{QStringLiteral("202612/10/1/1/1000001/1"), QStringLiteral("202612/10/5/1/1000001/1"),
                           QStringLiteral("202612/150/2/1/1000001/2")}));
    EXPECT_EQ(lineas(QStringLiteral("Recetas")), QStringList{QStringLiteral("10/1/2/1000002/0")});
    EXPECT_EQ(Config->Mes, 202612);
    EXPECT_EQ(Config->Entrega, 2);
    EXPECT_FALSE(env.exists(QStringLiteral("nrv.ini")));
    // 12/2026 lists 3: the two type-10 lines (bundles 1 and 5) and one type-150 group.
    EXPECT_EQ(lista(), (std::vector<Fila>{{"12/2026", 3}}));
    EXPECT_EQ(FMes->LEstado->text(), QStringLiteral("Mes añadido."));

    vistos.clear();
    FMes->BAnadir->click();
    // With no delivered line left, the second add is refused with the close's own message and
    // title.
    EXPECT_EQ(vistos, (std::vector<Visto>{pare("No existen recetas entregadas", "Cerrar Mes")}));
}

// ---- pages ----

struct CasoPagina {
    const char* nombre;
    // With security on the fixture cancels the login form, so any zone asked for is refused.
    bool seguridad; // on: the login is cancelled, every zone refused
    std::function<void(TFMes*)> accion;
    const char* pagina;
};

void PrintTo(const CasoPagina& c, std::ostream* os)
{
    *os << c.nombre;
}

class PaginaTest : public MesTest, public ::testing::WithParamInterface<CasoPagina> {};

TEST_P(PaginaTest, ReachesTheRightPage)
{
    // Set before the window is shown, so the page buttons see it from the start.
    Config->Seguridad = GetParam().seguridad;
    muestra();
    GetParam().accion(FMes);
    EXPECT_EQ(pagina()->objectName(), QString::fromLatin1(GetParam().pagina));
}

// The hidden page opens only on a right click with both Ctrl and Alt, even with security on; the
// advanced page needs its zone, and both Volver and a click on that page lead back to Principal.
INSTANTIATE_TEST_SUITE_P(
    Casos, PaginaTest,
    ::testing::Values(
        CasoPagina{"AdvancedWithZone", false, [](TFMes* f) { f->BMas->click(); }, "Secreto"},
        CasoPagina{"AdvancedRefused", true, [](TFMes* f) { f->BMas->click(); }, "Principal"},
        CasoPagina{"BackFromAdvanced", false,
                   [](TFMes* f) {
                       f->BMas->click();
                       f->SBVolver->click();
                   },
                   "Principal"},
        CasoPagina{"ClickOnThePage", false,
                   [](TFMes* f) {
                       f->BMas->click();
                       QTest::mouseClick(f->Secreto, Qt::LeftButton, {}, QPoint(1, 1));
                   },
                   "Principal"},
        CasoPagina{
            "RightClickCtrlAlt", true,
            [](TFMes* f) { QTest::mouseClick(f->SBSalir, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier); },
            "Otro"},
        CasoPagina{"RightClickCtrlOnly", false,
                   [](TFMes* f) { QTest::mouseClick(f->SBSalir, Qt::RightButton, Qt::ControlModifier); }, "Principal"},
        CasoPagina{
            "LeftClickCtrlAlt", false,
            [](TFMes* f) { QTest::mousePress(f->SBSalir, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier); },
            "Principal"}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// Each showing rebuilds the list; Esc closes the window.
TEST_F(MesTest, EachShowingRebuildsTheListAndEscCloses)
{
    historico({{202611, 10, 1, 1}});
    muestra();
    EXPECT_EQ(lista(), (std::vector<Fila>{{"11/2026", 1}}));
    // Esc on the grid hides the window and closes its list table, so the next showing reads the
    // history again.
    QTest::keyClick(FMes->DBGrid, Qt::Key_Escape);
    EXPECT_FALSE(FMes->isVisible());
    EXPECT_FALSE(FMes->MTable.active());
    // A line of a new month is added while the window is hidden.
    historico({{202612, 10, 1, 1}});
    FMes->Show();
    // Right after Show the status reports the list is being rebuilt; the timer finishes it later.
    EXPECT_EQ(FMes->LEstado->text(), QStringLiteral("Calculando histórico..."));
    espera();
    EXPECT_EQ(lista(), (std::vector<Fila>{{"11/2026", 1}, {"12/2026", 1}}));
    // After the rebuild the newest month listed is the one chosen.
    EXPECT_EQ(FMes->MesElegido(), 202612);
}

TEST_F(MesTest, TheMenuFindsItByItsName)
{
    // Handing in nullptr returns the creator registered under "FMes"; the next call puts it back
    // so later lookups still find it.
    const TFondo::Creador crea = TFondo::AsignaCarga(QStringLiteral("FMes"), nullptr);
    TFondo::AsignaCarga(QStringLiteral("FMes"), crea);
    ASSERT_NE(crea, nullptr);
    // No form exists until the creator is called.
    ASSERT_FALSE(FMes);
    crea();
    ASSERT_TRUE(FMes);
    EXPECT_EQ(FMes->Name(), QStringLiteral("FMes"));
    EXPECT_EQ(FMes->Caption(), QStringLiteral("Control de Meses Facturados"));
}

// ---- killed half-way ----

// Run only as the child of MuerteTest: the window of a second process on the
// parent's data directory, killed when the transfer reaches the named step.
TEST(MesHijo, DISABLED_DiesAtAPoint)
{
    // The parent passes "operation:step", e.g. "cierre:copia"; anything but two parts ends the
    // child at once.
    const QStringList orden = qEnvironmentVariable("NRV_MES_HIJO").split(QLatin1Char(':'));
    ASSERT_EQ(orden.size(), 2);
    new nrv::TApplication();
    // Settings and data are built as a start would build them, reading the settings the parent
    // wrote to the shared data directory.
    Config = new TConfig(nrv::Application);
    Config->Lee();
    DirExe = DirDatos + QStringLiteral("exe");
    Datos = new TDatos(nullptr);
    Datos->AfterConstruction();
    Datos->AbreFicheros();
    // Every dialog is answered yes, so the operation runs straight to its transfer steps.
    nrv::ModalScript::SetResponder([](const nrv::ModalRequest&) { return nrv::ModalAnswer{nrv::mrYes, {}}; });
    const QByteArray punto = orden[1].toLatin1();
    // When the transfer reports the named step the process kills itself with SIGKILL, so nothing
    // after that step runs: no rollback, no handler, no destructor.
    TDatos::PuntoDeTraspaso = [punto](const char* paso) {
        if (punto == paso)
            ::kill(::getpid(), SIGKILL);
    };
    nrv::Application->CreateForm(FMes);
    FMes->Show();
    ASSERT_TRUE(esperaLista());
    (orden[0] == QLatin1String("cierre") ? FMes->SBCerrarMes : FMes->SBAbrirMes)->click();
    // Reached only if the step was never reported; the parent then sees a normal exit and fails on
    // the exit status.
    FAIL() << "the transfer never reached " << punto.constData();
}

struct CasoMuerte {
    const char* nombre;
    const char* orden; // what the child does and where it dies
    int mesAntes;      // settings month before (delivery 2, or 0 before a reopen)
    std::vector<Linea> recetas;
    std::vector<LineaH> historico;
    // Right after the kill: lines of each table, month in the settings file,
    // the close's mark.
    int recetasTras, historicoTras, mesTras;
    bool marca;
    // The next start: the month it leaves in the settings (it finishes a
    // close killed after its commit, with its message).
    int mesArranque;
    const char* aviso;
    // Then this process does the same again: its message (none when it goes
    // through) and the lines and month afterwards.
    const char* mensaje;
    int recetasFin, historicoFin, mesFin;
};

void PrintTo(const CasoMuerte& c, std::ostream* os)
{
    *os << c.nombre;
}

class MuerteTest : public MesTest, public ::testing::WithParamInterface<CasoMuerte> {};

// The child process stands for a workstation killed in the middle; this process then checks what
// is left, starts over as the next start would, and repeats the same operation.
TEST_P(MuerteTest, NothingIsLostOrDuplicated)
{
    const CasoMuerte& c = GetParam();
    // Orders starting "cierre" close; the others reopen, and a reopen starts from delivery 0.
    const bool cierre = QByteArray(c.orden).startsWith("cierre");
    Config->Mes = c.mesAntes;
    Config->Entrega = cierre ? 2 : 0;
    // Written so the child, reading the settings file, starts from the same month and delivery.
    Config->Escribe();
    recetas(c.recetas);
    historico(c.historico);

    QProcess hijo;
    nrvtest::lanzaCaso(hijo, QStringLiteral("MesHijo.DISABLED_DiesAtAPoint"),
                       {{QStringLiteral("NRV_MES_HIJO"), QString::fromLatin1(c.orden)}});
    // Waits up to 60 s; a crash exit means the kill happened, and the child's output is printed
    // when it did not.
    ASSERT_TRUE(hijo.waitForFinished(60000));
    ASSERT_EQ(hijo.exitStatus(), QProcess::CrashExit) << hijo.readAllStandardOutput().toStdString();

    EXPECT_EQ(lineas(QStringLiteral("Recetas")).size(), c.recetasTras);
    EXPECT_EQ(lineas(QStringLiteral("RecetasH")).size(), c.historicoTras);
    EXPECT_EQ(escrito("Mes"), c.mesTras);
    EXPECT_EQ(env.exists(QStringLiteral("cierre.mes")), c.marca);

    // The next start reads the settings as the child left them and finishes
    // what needs finishing before the tables are opened.
    Config->Lee();
    vistos.clear();
    // The start must remove the mark in every case, whether it finishes the close or drops it.
    TerminaCierrePendiente();
    std::vector<Visto> aviso;
    if (c.aviso)
        aviso.push_back({QString::fromUtf8(c.aviso), QStringLiteral("Cerrar Mes"), TTDialogos{tdAceptar}.Bits()});
    EXPECT_EQ(vistos, aviso);
    EXPECT_EQ(Config->Mes, c.mesArranque);
    EXPECT_EQ(escrito("Mes"), c.mesArranque);
    EXPECT_FALSE(env.exists(QStringLiteral("cierre.mes")));
    muestra();
    (cierre ? FMes->SBCerrarMes : FMes->SBAbrirMes)->click();
    std::vector<Visto> esperado;
    if (cierre)
        esperado.push_back(pregunta(kPreguntaCierre, "Cerrar Mes"));
    else
        esperado.push_back(pregunta("Este proceso transfiere las recetas desde el historico\n\r¿Desea continuar?",
                                    "Abrir Mes", tdStop));
    // When a message is set the operation is refused before its question, so the expected list
    // holds that message alone.
    if (c.mensaje)
        esperado = {pare(c.mensaje, cierre ? "Cerrar Mes" : "Abrir Mes")};
    EXPECT_EQ(vistos, esperado);
    EXPECT_TRUE(errores.isEmpty()) << errores.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lineas(QStringLiteral("Recetas")).size(), c.recetasFin);
    EXPECT_EQ(lineas(QStringLiteral("RecetasH")).size(), c.historicoFin);
    EXPECT_EQ(Config->Mes, c.mesFin);
    EXPECT_EQ(escrito("Mes"), c.mesFin);
}

// CloseAfterDelete is killed at the delete step, still before the commit, and ends like
// CloseBeforeCommit: 2 current lines, empty history, 202612 until this process closes again, which
// leaves 0 and 2 and 202701; in ReopenBeforeCommit the history keeps its 2 lines and the repeat
// copies them back, giving 2 and 2.
INSTANTIATE_TEST_SUITE_P(
    Casos, MuerteTest,
    ::testing::Values(
        // Killed before the commit: the month is open and whole, the start
        // drops the mark, and closing it again goes through.
        CasoMuerte{"CloseBeforeCommit",
                   "cierre:copia",
                   202612,
                   {{10, 1, 1, 1}, {10, 1, 2, 2}},
                   {},
                   2,
                   0,
                   202612,
                   true,
                   202612,
                   nullptr,
                   nullptr,
                   0,
                   2,
                   202701},
        CasoMuerte{"CloseAfterDelete",
                   "cierre:borrado",
                   202612,
                   {{10, 1, 1, 1}, {10, 1, 2, 2}},
                   {},
                   2,
                   0,
                   202612,
                   true,
                   202612,
                   nullptr,
                   nullptr,
                   0,
                   2,
                   202701},
        // Killed after the commit, before the settings: the lines are in the
        // history once; the start moves the settings on and says so, and the
        // new month has nothing to close yet.
        CasoMuerte{"CloseAfterCommit",
                   "cierre:hecho",
                   202612,
                   {{10, 1, 1, 1}, {10, 1, 2, 2}},
                   {},
                   0,
                   2,
                   202612,
                   true,
                   202701,
                   "El cierre del mes 12/2026 no llegó a terminar: sus recetas ya estaban en el histórico.\n\r"
                   "Se ha terminado el cierre. Mes actual: 1/2027.",
                   "No existen recetas entregadas",
                   0,
                   2,
                   202701},
        // Killed once the settings were written: only the mark is left.
        CasoMuerte{"CloseAfterSettings",
                   "cierre:ajustes",
                   202612,
                   {{10, 1, 1, 1}, {10, 1, 2, 2}},
                   {},
                   0,
                   2,
                   202701,
                   true,
                   202701,
                   nullptr,
                   "No existen recetas entregadas",
                   0,
                   2,
                   202701},
        // The reopen names the month first: killed before its commit the
        // current table is empty under a month of the history, as after a
        // killed close, but no close marked it: the start leaves it, and the
        // reopen can be done again.
        CasoMuerte{"ReopenBeforeCommit",
                   "reapertura:copia",
                   202612,
                   {},
                   {{202610, 10, 1, 1}, {202610, 10, 1, 2}},
                   0,
                   2,
                   202610,
                   false,
                   202610,
                   nullptr,
                   nullptr,
                   2,
                   2,
                   202610},
        // Killed after it: the month is open and whole, and not closed twice.
        CasoMuerte{"ReopenAfterCommit",
                   "reapertura:hecho",
                   202612,
                   {},
                   {{202610, 10, 1, 1}, {202610, 10, 1, 2}},
                   2,
                   2,
                   202610,
                   false,
                   202610,
                   nullptr,
                   "Es necesario que no existan recetas en el mes actual",
                   2,
                   2,
                   202610}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

} // namespace

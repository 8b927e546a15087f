// The deliveries window driven through its buttons with scripted dialogs:
// which lines each delivery stamps (type rules, complete and incomplete
// bundles, one delivery after the other), the refusals and questions with
// their captions and flags, reopening, the settings written, the college
// file call, an engine failure at any point of the stamping, Esc and the
// window's registration for the main menu.
#include "app/DiscoQel.h"
#include "app/Entregas.h"
#include "app/Fondo.h"
#include "common/Dialogo.h"
#include "common/Mensaje.h"
#include "engine/FaultInjection.h"
#include "platform/Application.h"
#include "platform/IniFile.h"

#include "tests/data/DatosFixture.h"
#include "tests/support/DiscoFalso.h"
#include "tests/support/Guion.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <tuple>
#include <vector>

namespace {

using Paquete = std::pair<int, int>;     // (type, bundle)
using Linea = std::tuple<int, int, int>; // (type, bundle, order)

// This is the month the window works on. The opening test shows it as 3/2002.
constexpr int kMes = 200203;

using nrvtest::pare;
using nrvtest::pregunta;
using nrvtest::Visto;

// The user tries to leave while the college file is being written.
class DiscoFalso : public nrvtest::DiscoFalso {
public:
    using nrvtest::DiscoFalso::DiscoFalso;
    // Wraps the fake writer so the test tries to leave while it runs. It notes whether Salir was
    // enabled, calls Close, then notes whether the window stayed visible with Recetas still open.
    bool GeneraDiscoColegio(std::int32_t Mes, std::int32_t Entrega) override
    {
        const bool hecho = nrvtest::DiscoFalso::GeneraDiscoColegio(Mes, Entrega);
        // With no window present, nothing is tried and only the base writer's result is returned.
        if (FEntregas) {
            salirActivo = FEntregas->SBSalir->isEnabled();
            FEntregas->Close();
            siguioAbierta = FEntregas->isVisible() && Datos->Recetas.active();
        }
        return hecho;
    }
    // Both flags start at the opposite of what the disk test expects, so a pass shows the check
    // really ran inside the window.
    bool salirActivo = true;
    bool siguioAbierta = false;
};

enum class Boton { Asignar, Reabrir, Estadillo, Disco };

class EntregasTest : public datostest::DatosTest, public nrvtest::Guion {
protected:
    void SetUp() override
    {
        DatosTest::SetUp();
        // Each test gets its own application object. TearDown deletes it through nrv::Application
        // and nulls the pointer.
        new nrv::TApplication();
        Config->Mes = kMes;
        Config->Entrega = 0;
        // No dialog is ever shown. Each modal request is answered by the script's responde, called
        // with mrNo.
        nrv::ModalScript::SetResponder([this](const nrv::ModalRequest& r) {
            return nrv::ModalAnswer{responde(r, nrv::mrNo), {}};
        });
    }
    void TearDown() override
    {
        // Fault injection is switched off before anything else, so no pending failure reaches the
        // teardown's own storage calls.
        eng::faults::failIoAfter(0);
        // The forms are deleted before the data teardown, and the application last.
        delete FEntregas.data();
        delete FDiscoQel.data();
        DatosTest::TearDown();
        delete nrv::Application;
        nrv::Application = nullptr;
    }

    // Types: 10 any delivery; 20 from delivery 2; 30 complete bundles in 1,
    // all in 2; 40 complete bundles only (incomplete from 3); 50 from 2,
    // complete only; 60 with empty rules. Type 99 has no record.
    void tipos()
    {
        tipo(10, {{"Entrega", 1}, {"Incompleto", 1}});
        tipo(20, {{"Entrega", 2}, {"Incompleto", 2}});
        tipo(30, {{"Entrega", 1}, {"Incompleto", 2}});
        tipo(40, {{"Entrega", 1}, {"Incompleto", 3}});
        tipo(50, {{"Entrega", 2}, {"Incompleto", 3}});
        // Both rules are null. The stamping cases put type 60 into delivery 1, as they do type 10.
        tipo(60, {{"Entrega", eng::Value()}, {"Incompleto", eng::Value()}});
    }
    void paquete(int t, int p, int desde, int hasta, int entrega = 0)
    {
        // Adds lines desde to hasta of one bundle. Each gets its own 1000000 + order number and
        // the given delivery, with 0 meaning none.
        for (int o = desde; o <= hasta; ++o)
            linea(t, p, o, 1000000 + o, entrega);
    }
    // Every bundle undelivered but for bundle 40/1, complete through its
    // order-25 line already in delivery 1.
    void recetas()
    {
        // Makes seventy-two lines in all: 3 + 2 + 25 + 4 + 4 + 3 + 25 + 2 + 2 + 2. Only 40/1/25 is
        // delivered, which gives the 72 and the 1 that the opening test checks.
        paquete(10, 1, 1, 3);
        paquete(20, 1, 1, 2);
        paquete(30, 1, 1, 25);
        paquete(30, 2, 1, 4);
        paquete(40, 1, 1, 3);
        // Bundle 40/1 thus has orders 1 to 3 undelivered and 25 delivered. Orders 4 to 24 do not
        // exist.
        paquete(40, 1, 25, 25, 1);
        paquete(40, 2, 1, 3);
        paquete(50, 1, 1, 25);
        paquete(50, 2, 1, 2);
        paquete(60, 1, 1, 2);
        paquete(99, 1, 1, 2);
    }
    void muestra()
    {
        nrv::Application->CreateForm(FEntregas);
        FEntregas->Show();
        nrvtest::esperaTexto(FEntregas->LEstado, QStringLiteral("Gestión de entregas"));
        ASSERT_EQ(FEntregas->LEstado->text(), QStringLiteral("Gestión de entregas"));
        vistos.clear();
    }
    void pulsa(Boton b, const QString& texto, const std::vector<int>& resp = {})
    {
        // The answers are loaded and the number typed before the click, so every dialog the click
        // opens finds its answer.
        respuestas.assign(resp.begin(), resp.end());
        FEntregas->EEntrega->setText(texto);
        // Salir has no entry here and is clicked directly where a test needs it.
        QPushButton* boton = b == Boton::Asignar     ? FEntregas->SBCerrar
                             : b == Boton::Reabrir   ? FEntregas->SBAbrir
                             : b == Boton::Estadillo ? FEntregas->SBEstadillo
                                                     : FEntregas->SBDisco;
        boton->click();
    }
    // Keys are type, bundle and order, which recetas keeps distinct, so each line appears once.
    std::map<Linea, int> entregas()
    {
        std::map<Linea, int> out;
        eng::Query q(d->BaseDeDatos);
        q.setSql(QStringLiteral("SELECT TipoReceta, Paquete, Orden, Entrega FROM Recetas"));
        q.open();
        for (q.first(); !q.eof(); q.next())
            out[{q.field(QStringLiteral("TipoReceta")).asInteger(), q.field(QStringLiteral("Paquete")).asInteger(),
                 q.field(QStringLiteral("Orden")).asInteger()}] = q.field(QStringLiteral("Entrega")).asInteger();
        return out;
    }
    // The "Entrega" key of the settings file; -1 when it is not there.
    int entregaEscrita() const
    {
        // Reads the file itself rather than Config, so the tests see what was actually written to
        // disk.
        return nrv::TIniFile(env.path(QStringLiteral("nrv.ini")))
            .ReadInteger(QStringLiteral("Configuracion"), QStringLiteral("Entrega"), -1);
    }
};

// ---- stamping ----

struct CasoSello {
    const char* nombre;
    std::vector<int> entregas;       // assigned in this order, each confirmed
    std::map<Paquete, int> esperado; // delivery of each bundle's undelivered lines
    // The delivery number left in Config and in the settings file after the last assignment.
    int configFinal;
};

class EntregasSelloTest : public EntregasTest, public ::testing::WithParamInterface<CasoSello> {};

TEST_P(EntregasSelloTest, StampsTheLinesDue)
{
    const CasoSello& c = GetParam();
    tipos();
    recetas();
    // Taken before the window opens, so lines delivered beforehand can be told from lines stamped
    // now.
    const std::map<Linea, int> antes = entregas();
    muestra();
    for (int n : c.entregas) {
        // Each assignment's question is answered with mrYes.
        pulsa(Boton::Asignar, QString::number(n), {nrv::mrYes});
        EXPECT_EQ(FEntregas->LEstado->text(), QStringLiteral("Entrega cerrada.")) << n;
        EXPECT_EQ(FEntregas->LEntrega->text(), QString::number(n));
    }
    const std::map<Linea, int> despues = entregas();
    ASSERT_EQ(despues.size(), antes.size());
    int entregadas = 0;
    for (const auto& [l, e] : despues) {
        const auto& [t, p, o] = l;
        const int previa = antes.at(l);
        // A line already delivered keeps its delivery, and any other takes its bundle's expected
        // value. In Primera, 33 lines are stamped and 40/1/25 keeps its 1, so entregadas ends at
        // 34.
        const int quiere = previa != 0 ? previa : c.esperado.at({t, p});
        EXPECT_EQ(e, quiere) << "line " << t << "/" << p << "/" << o;
        entregadas += quiere != 0;
    }
    EXPECT_EQ(Config->Entrega, c.configFinal);
    EXPECT_EQ(entregaEscrita(), c.configFinal);
    // The window counts every delivered line, old or new, against the 72 in total.
    EXPECT_EQ(FEntregas->LRecetas->text(), QString::number(entregadas));
    EXPECT_EQ(FEntregas->LTRecetas->text(), QString::number(int(despues.size())));
    // After stamping, the bar is hidden and no override cursor is left set.
    EXPECT_FALSE(FEntregas->ProgressBar->isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(errores.isEmpty()) << errores.join(QLatin1Char('\n')).toStdString();
}

// Primera takes types 10 and 60 plus the complete bundles 30/1 and 40/1. SegundaSinPrimera takes
// everything except the incomplete 40/2 and 50/2 and type 99. PrimeraYSegunda leaves delivery 1's
// lines alone and adds 20/1, 30/2 and 50/1 as delivery 2.
INSTANTIATE_TEST_SUITE_P(Casos, EntregasSelloTest,
                         ::testing::Values(CasoSello{"Primera",
                                                     {1},
                                                     {{{10, 1}, 1},
                                                      {{20, 1}, 0},
                                                      {{30, 1}, 1},
                                                      {{30, 2}, 0},
                                                      {{40, 1}, 1},
                                                      {{40, 2}, 0},
                                                      {{50, 1}, 0},
                                                      {{50, 2}, 0},
                                                      {{60, 1}, 1},
                                                      {{99, 1}, 0}},
                                                     1},
                                           CasoSello{"SegundaSinPrimera",
                                                     {2},
                                                     {{{10, 1}, 2},
                                                      {{20, 1}, 2},
                                                      {{30, 1}, 2},
                                                      {{30, 2}, 2},
                                                      {{40, 1}, 2},
                                                      {{40, 2}, 0},
                                                      {{50, 1}, 2},
                                                      {{50, 2}, 0},
                                                      {{60, 1}, 2},
                                                      {{99, 1}, 0}},
                                                     2},
                                           CasoSello{"PrimeraYSegunda",
                                                     {1, 2},
                                                     {{{10, 1}, 1},
                                                      {{20, 1}, 2},
                                                      {{30, 1}, 1},
                                                      {{30, 2}, 2},
                                                      {{40, 1}, 1},
                                                      {{40, 2}, 0},
                                                      {{50, 1}, 2},
                                                      {{50, 2}, 0},
                                                      {{60, 1}, 1},
                                                      {{99, 1}, 0}},
                                                     2}),
                         [](const ::testing::TestParamInfo<CasoSello>& i) { return std::string(i.param.nombre); });

// ---- refusals, questions and their answers ----

struct CasoAviso {
    const char* nombre;
    int configEntrega;
    bool soloTipo20; // only lines that no delivery 1 takes
    Boton boton;
    const char* texto;
    std::vector<int> respuestas;
    std::vector<Visto> esperado;
    const char* estado; // nullptr: unchanged
};

class EntregasAvisoTest : public EntregasTest, public ::testing::WithParamInterface<CasoAviso> {};

TEST_P(EntregasAvisoTest, ShowsWhatIsDueAndChangesNothing)
{
    const CasoAviso& c = GetParam();
    tipos();
    // With only type 20 lines, delivery 1 has nothing to take.
    if (c.soloTipo20)
        paquete(20, 1, 1, 2);
    else
        recetas();
    Config->Entrega = c.configEntrega;
    // Owned by the application object and installed as the global writer, so any call to it would
    // be recorded.
    auto* disco = new DiscoFalso(nrv::Application);
    FDiscoQel = disco;
    const std::map<Linea, int> antes = entregas();
    muestra();
    const QString estado = FEntregas->LEstado->text();
    pulsa(c.boton, QString::fromUtf8(c.texto), c.respuestas);

    EXPECT_EQ(vistos, c.esperado);
    // A refused or declined action must not touch any line, Config, the settings file or the
    // writer.
    EXPECT_EQ(entregas(), antes);
    EXPECT_EQ(Config->Entrega, c.configEntrega);
    EXPECT_EQ(entregaEscrita(), -1);
    EXPECT_TRUE(disco->llamadas.empty());
    EXPECT_EQ(FEntregas->LEstado->text(), c.estado ? QString::fromUtf8(c.estado) : estado);
    EXPECT_TRUE(errores.isEmpty()) << errores.join(QLatin1Char('\n')).toStdString();
    // Every button is enabled again after the click, whatever the outcome.
    for (QPushButton* b : {FEntregas->SBCerrar, FEntregas->SBAbrir, FEntregas->SBEstadillo, FEntregas->SBDisco})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

// Delivery numbers run from 1 to 2. On every button, 3 gives the maximum message, and 0 or an
// empty box gives the minimum one.
const Visto kMaximo = pare("El valor máximo de la entrega debe ser 2", "Error");
const Visto kMinimo = pare("El valor mínimo de la entrega debe ser 1", "Error");

// Beyond the range checks, an assignment is refused once that delivery or a later one is closed. A
// No or a closed dialog (mrCancel) abandons it. Only the last closed delivery may be reopened, and
// a statement needs lines in its delivery.
INSTANTIATE_TEST_SUITE_P(
    Casos, EntregasAvisoTest,
    ::testing::Values(
        CasoAviso{"AsignarTres", 0, false, Boton::Asignar, "3", {}, {kMaximo}, nullptr},
        CasoAviso{"ReabrirTres", 2, false, Boton::Reabrir, "3", {}, {kMaximo}, nullptr},
        CasoAviso{"EstadilloTres", 0, false, Boton::Estadillo, "3", {}, {kMaximo}, nullptr},
        CasoAviso{"DiscoTres", 0, false, Boton::Disco, "3", {}, {kMaximo}, nullptr},
        CasoAviso{"AsignarCero", 0, false, Boton::Asignar, "0", {}, {kMinimo}, nullptr},
        CasoAviso{"ReabrirCero", 0, false, Boton::Reabrir, "0", {}, {kMinimo}, nullptr},
        CasoAviso{"EstadilloCero", 0, false, Boton::Estadillo, "0", {}, {kMinimo}, nullptr},
        CasoAviso{"DiscoVacio", 0, false, Boton::Disco, "", {}, {kMinimo}, nullptr},
        CasoAviso{"UnoYaHecha",
                  1,
                  false,
                  Boton::Asignar,
                  "1",
                  {},
                  {pare("La entrega 1 ya se ha realizado", "Error Entrega")},
                  nullptr},
        CasoAviso{"UnoTrasDos",
                  2,
                  false,
                  Boton::Asignar,
                  "1",
                  {},
                  {pare("La entrega 1 ya se ha realizado", "Error Entrega")},
                  nullptr},
        CasoAviso{"DosYaHecha",
                  2,
                  false,
                  Boton::Asignar,
                  "2",
                  {},
                  {pare("La entrega 2 ya se ha realizado", "Error Entrega")},
                  nullptr},
        CasoAviso{"AsignarNo",
                  0,
                  false,
                  Boton::Asignar,
                  "1",
                  {nrv::mrNo},
                  {pregunta("¿Desea asignar la entrega 1?", "Asignar entrega", tdExclamacion)},
                  nullptr},
        CasoAviso{"AsignarCerrado",
                  0,
                  false,
                  Boton::Asignar,
                  "1",
                  {nrv::mrCancel},
                  {pregunta("¿Desea asignar la entrega 1?", "Asignar entrega", tdExclamacion)},
                  nullptr},
        CasoAviso{"NadaQueEntregar",
                  0,
                  true,
                  Boton::Asignar,
                  "1",
                  {nrv::mrYes},
                  {pregunta("¿Desea asignar la entrega 1?", "Asignar entrega", tdExclamacion),
                   pare("No hay recetas para entregar", "Entrega")},
                  "No hay recetas entregadas."},
        CasoAviso{"ReabrirNoUltima",
                  2,
                  false,
                  Boton::Reabrir,
                  "1",
                  {},
                  {pare("Imposible abrir la entrega 1\n\rSolo se puede reabrir la última cerrada", "Error entrega")},
                  nullptr},
        CasoAviso{"ReabrirSinCerrar",
                  0,
                  false,
                  Boton::Reabrir,
                  "1",
                  {},
                  {pare("Imposible abrir la entrega 1\n\rSolo se puede reabrir la última cerrada", "Error entrega")},
                  nullptr},
        CasoAviso{"ReabrirNo",
                  2,
                  false,
                  Boton::Reabrir,
                  "2",
                  {nrv::mrNo},
                  {pregunta("¿Desea reabrir la entrega 2?", "Asignar entrega", tdInterrogacion)},
                  nullptr},
        CasoAviso{"EstadilloVacio",
                  0,
                  false,
                  Boton::Estadillo,
                  "2",
                  {},
                  {pare("No hay recetas de la entrega 2", "Error")},
                  nullptr},
        CasoAviso{"EstadilloPregunta",
                  1,
                  false,
                  Boton::Estadillo,
                  "1",
                  {nrv::mrNo},
                  {pregunta("¿Desea imprimir estadillo de la entrega 1?", "Estadillo", tdExclamacion)},
                  nullptr},
        CasoAviso{"DiscoNo",
                  0,
                  false,
                  Boton::Disco,
                  "1",
                  {nrv::mrNo},
                  {pregunta("¿Desea generar el fichero de recetas de la entrega 1?", "Disco colegio", tdInterrogacion)},
                  nullptr}),
    [](const ::testing::TestParamInfo<CasoAviso>& i) { return std::string(i.param.nombre); });

// ---- opening the window ----

struct CasoApertura {
    int configEntrega;
    // The text the delivery box must hold on opening.
    const char* propuesta;
};

class EntregasAperturaTest : public EntregasTest, public ::testing::WithParamInterface<CasoApertura> {};

TEST_P(EntregasAperturaTest, ProposesTheNextAndCounts)
{
    tipos();
    recetas();
    Config->Entrega = GetParam().configEntrega;
    nrv::Application->CreateForm(FEntregas);
    FEntregas->Show();
    // Right after Show the status still reads as counting. The counts are filled in later, which
    // muestra waits for.
    EXPECT_EQ(FEntregas->LEstado->text(), QStringLiteral("Calculando recetas..."));
    // The proposal is the closed delivery plus one, capped at 2. So 0 gives 1, and both 1 and 2
    // give 2.
    EXPECT_EQ(FEntregas->EEntrega->text(), QString::fromLatin1(GetParam().propuesta));
    EXPECT_EQ(FEntregas->LEntrega->text(), QString::number(GetParam().configEntrega));
    EXPECT_EQ(FEntregas->LMes->text(), QStringLiteral("3/2002"));
    muestra();
    // In recetas, only 40/1/25 of the 72 lines is delivered.
    EXPECT_EQ(FEntregas->LRecetas->text(), QStringLiteral("1"));
    EXPECT_EQ(FEntregas->LTRecetas->text(), QStringLiteral("72"));
    EXPECT_EQ(FEntregas->TotalRecetas, 72);
    EXPECT_EQ(FEntregas->windowTitle(), QStringLiteral("Entregas"));
}

INSTANTIATE_TEST_SUITE_P(Casos, EntregasAperturaTest,
                         ::testing::Values(CasoApertura{0, "1"}, CasoApertura{1, "2"}, CasoApertura{2, "2"}),
                         [](const ::testing::TestParamInfo<CasoApertura>& i) {
                             return "Cerrada" + std::to_string(i.param.configEntrega);
                         });

// ---- reopening ----

TEST_F(EntregasTest, ReopensTheLastThenTheOneBefore)
{
    tipos();
    recetas();
    muestra();
    pulsa(Boton::Asignar, QStringLiteral("1"), {nrv::mrYes});
    const std::map<Linea, int> tras1 = entregas();
    pulsa(Boton::Asignar, QStringLiteral("2"), {nrv::mrYes});
    ASSERT_EQ(Config->Entrega, 2);
    vistos.clear();

    // Reopening 2 puts back exactly the lines as delivery 1 left them, and Config and the settings
    // file return to 1.
    pulsa(Boton::Reabrir, QStringLiteral("2"), {nrv::mrYes});
    EXPECT_EQ(vistos, std::vector<Visto>{pregunta("¿Desea reabrir la entrega 2?", "Asignar entrega", tdInterrogacion)});
    EXPECT_EQ(entregas(), tras1);
    EXPECT_EQ(Config->Entrega, 1);
    EXPECT_EQ(entregaEscrita(), 1);
    EXPECT_EQ(FEntregas->LEntrega->text(), QStringLiteral("1"));
    EXPECT_EQ(FEntregas->LEstado->text(), QStringLiteral("Entrega abierta."));
    // 34 is the 33 lines stamped by delivery 1 plus 40/1/25.
    EXPECT_EQ(FEntregas->LRecetas->text(), QStringLiteral("34"));

    // Reopening 1 clears every line, including 40/1/25, which was already in delivery 1 before the
    // window opened.
    pulsa(Boton::Reabrir, QStringLiteral("1"), {nrv::mrYes});
    for (const auto& [l, e] : entregas())
        EXPECT_EQ(e, 0) << std::get<0>(l) << "/" << std::get<1>(l) << "/" << std::get<2>(l);
    EXPECT_EQ(Config->Entrega, 0);
    EXPECT_EQ(entregaEscrita(), 0);
    EXPECT_EQ(FEntregas->LRecetas->text(), QStringLiteral("0"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// ---- an engine failure while stamping ----

TEST_F(EntregasTest, AFailureAtAnyPointLeavesNothingStamped)
{
    tipos();
    recetas();
    muestra();
    const std::map<Linea, int> antes = entregas();
    // Counts the lines now in delivery 1. A finished stamping makes it 34.
    auto unos = [this] {
        int n = 0;
        for (const auto& [l, e] : entregas())
            n += e == 1;
        return n;
    };
    // The engine fails its k-th storage call from the start of the
    // stamping; some calls absorb their failure, so every k is tried.
    int fallos = 0, hechos = 0;
    // Each k fails a different storage call. Some k let the stamping finish, as hechos > 0
    // requires, and every other k must fail the whole stamping.
    for (int k = 1; k <= 150; ++k) {
        eng::faults::failIoAfter(k);
        bool hecho = false;
        try {
            // Called directly, without the confirmation dialog. Failure can arrive as an exception
            // or as a false result.
            hecho = FEntregas->AsignaEntrega(1);
        } catch (const eng::EDatabaseError&) {
            ++fallos;
        }
        eng::faults::failIoAfter(0);
        ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr) << k;
        ASSERT_FALSE(FEntregas->ProgressBar->isVisible()) << k;
        // A failed stamping must leave the lines, Config and the settings file as they were.
        if (!hecho) {
            ASSERT_EQ(entregas(), antes) << "fault at call " << k;
            ASSERT_EQ(Config->Entrega, 0) << k;
            ASSERT_EQ(entregaEscrita(), -1) << k;
            continue;
        }
        ++hechos;
        // A stamping that finished must be complete, never partial.
        ASSERT_EQ(unos(), 34) << k;
        ASSERT_EQ(Config->Entrega, 1) << k;
        ASSERT_EQ(entregaEscrita(), 1) << k;
        // Back to the start for the next k.
        eng::Query q(d->BaseDeDatos);
        // Undoes the stamping but keeps 40/1/25, which was in delivery 1 from the start.
        q.setSql(
            QStringLiteral("UPDATE Recetas SET Entrega= 0 WHERE NOT (TipoReceta= 40 AND Paquete= 1 AND Orden= 25)"));
        q.execSql();
        Config->Entrega = 0;
        // Removing the settings file brings entregaEscrita back to -1 for the next k.
        ASSERT_TRUE(QFile::remove(env.path(QStringLiteral("nrv.ini"))));
        ASSERT_EQ(entregas(), antes);
    }
    // More than 30 of the 150 points must have failed the stamping.
    EXPECT_GT(fallos, 30);
    EXPECT_GT(hechos, 0);
}

// ---- the college file ----

struct CasoDisco {
    // The value the fake writer returns.
    bool resultado;
    const char* texto;
    bool fallido = false; // the writer failed after its own message
};

class EntregasDiscoTest : public EntregasTest, public ::testing::WithParamInterface<CasoDisco> {};

TEST_P(EntregasDiscoTest, LendsTheBarAndSaysHowItWent)
{
    tipos();
    recetas();
    Config->Entrega = 1;
    auto* disco = new DiscoFalso(nrv::Application);
    disco->resultado = GetParam().resultado;
    disco->fallido = GetParam().fallido;
    FDiscoQel = disco;
    muestra();
    // The size before the click is compared with the size the writer saw while running and the
    // size after.
    const QSize tam = FEntregas->size();
    pulsa(Boton::Disco, QStringLiteral("2"), {nrv::mrYes});
    // The bar shows in its own place: the window neither grows nor shrinks.
    EXPECT_EQ(disco->ventana, tam);
    EXPECT_EQ(FEntregas->size(), tam);
    const QString texto = QString::fromUtf8(GetParam().texto);
    // The writer is called once, with the month and the delivery typed (2), not the one closed
    // (1).
    EXPECT_EQ(disco->llamadas, (std::vector<std::pair<int, int>>{{kMes, 2}}));
    EXPECT_EQ(disco->barra, FEntregas->ProgressBar);
    EXPECT_TRUE(disco->barraVisible);
    // The writer receives the window's own bar, shown, with a maximum of all 72 lines.
    EXPECT_EQ(disco->maximo, 72);
    EXPECT_FALSE(disco->salirActivo);
    EXPECT_TRUE(disco->siguioAbierta);
    EXPECT_TRUE(FEntregas->SBSalir->isEnabled());
    // Afterwards the writer's Progreso is cleared and the bar is hidden again.
    EXPECT_EQ(disco->Progreso, nullptr);
    EXPECT_FALSE(FEntregas->ProgressBar->isVisible());
    // First comes the question, then the outcome in a dialog captioned Entregas with the Aceptar
    // and Stop flags. The same outcome text also goes to the status label.
    EXPECT_EQ(vistos, (std::vector<Visto>{pregunta("¿Desea generar el fichero de recetas de la entrega 2?",
                                                   "Disco colegio", tdInterrogacion),
                                          {texto, QStringLiteral("Entregas"), TTDialogos{tdAceptar, tdStop}.Bits()}}));
    EXPECT_EQ(FEntregas->LEstado->text(), texto);
    // Writing the file closes no delivery.
    EXPECT_EQ(Config->Entrega, 1);
}

INSTANTIATE_TEST_SUITE_P(Casos, EntregasDiscoTest,
                         ::testing::Values(CasoDisco{true, "Disco generado."}, CasoDisco{false, "No hay recetas."},
                                           CasoDisco{false, "No se ha generado el disco.", true}),
                         [](const ::testing::TestParamInfo<CasoDisco>& i) {
                             return std::string(i.param.resultado ? "Generado"
                                                : i.param.fallido ? "EscrituraFallida"
                                                                  : "SinRecetas");
                         });

// A writer that fails leaves the window as it was before the click.
TEST_F(EntregasTest, AFailingDiskGivesBackTheBarAndTheButtons)
{
    tipos();
    recetas();
    auto* disco = new DiscoFalso(nrv::Application);
    // With falla set, the only error recorded is "disco lleno.".
    disco->falla = true;
    FDiscoQel = disco;
    muestra();
    pulsa(Boton::Disco, QStringLiteral("2"), {nrv::mrYes});
    EXPECT_EQ(disco->llamadas.size(), 1u);
    EXPECT_EQ(errores, QStringList{QStringLiteral("disco lleno.")});
    EXPECT_EQ(disco->Progreso, nullptr);
    EXPECT_FALSE(FEntregas->ProgressBar->isVisible());
    // Salir is included: nothing the click disabled may stay disabled.
    for (QPushButton* b :
         {FEntregas->SBCerrar, FEntregas->SBAbrir, FEntregas->SBEstadillo, FEntregas->SBDisco, FEntregas->SBSalir})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

// ---- closing and the main menu ----

TEST_F(EntregasTest, EscClosesTheWindowAndTheFiles)
{
    tipos();
    recetas();
    muestra();
    // Counts Hidden signals, to show that closing emits it exactly once.
    QSignalSpy oculta(FEntregas.data(), &nrv::TForm::Hidden);
    ASSERT_TRUE(d->Recetas.active());
    // Esc in the delivery box hides the window, closes Recetas and opens no dialog.
    QTest::keyClick(FEntregas->EEntrega, Qt::Key_Escape);
    EXPECT_FALSE(FEntregas->isVisible());
    EXPECT_EQ(oculta.count(), 1);
    EXPECT_FALSE(d->Recetas.active());
    EXPECT_TRUE(vistos.empty());
}

TEST_F(EntregasTest, SalirCloses)
{
    // Works even without types or lines.
    muestra();
    QSignalSpy oculta(FEntregas.data(), &nrv::TForm::Hidden);
    FEntregas->SBSalir->click();
    EXPECT_FALSE(FEntregas->isVisible());
    EXPECT_EQ(oculta.count(), 1);
    // Leaving closes the types table too.
    EXPECT_FALSE(d->TipoRec.active());
}

TEST_F(EntregasTest, TheMenuCreatesItByItsName)
{
    // The creator registered under the form's name is read by passing nullptr, then handed
    // straight back under the same name.
    const TFondo::Creador crea = TFondo::AsignaCarga(QStringLiteral("FEntregas"), nullptr);
    TFondo::AsignaCarga(QStringLiteral("FEntregas"), crea);
    ASSERT_NE(crea, nullptr);
    ASSERT_TRUE(FEntregas.isNull());
    // The form pointer stays null until the creator runs, which creates the form under the name
    // FEntregas.
    crea();
    ASSERT_FALSE(FEntregas.isNull());
    EXPECT_EQ(FEntregas->Name(), QStringLiteral("FEntregas"));
}

} // namespace

// The start-up in process: TAplicacion created through the class registry,
// as the host does, against a temporary data directory and registry.
#include "app/Aplicacion.h"
#include "app/Fondo.h"
#include "data/Datos.h"

#include "common/Config.h"
#include "common/Funciones.h"

#include "platform/Application.h"
#include "platform/ClassRegistry.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"

#include "tests/support/AplicacionTest.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using namespace nrv;

// Lets googletest print a QString in a failed expectation as quoted text rather than as the
// object's bytes.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The start-up run as the host runs it, and what it made or showed.
class ConAplicacion : public nrvtest::AplicacionTest {
protected:
    // Looks up the factory registered under the class name and calls it with no owner, the same
    // way the host starts the program; each test writes its files before this call because the
    // start-up reads them.
    void arranca() { FindClass(QStringLiteral("TAplicacion"))(nullptr); }
    // Searches the components the application owns by name; the pointer converts to bool, so this
    // is true only when a component with that name exists.
    bool existe(const char* nombre) const { return Application->FindComponent(QLatin1String(nombre)); }
};

using Arranque = ConAplicacion;

// A clean first start: the background form becomes the hidden main form, the settings are owned by
// the application, and the data module is made.
TEST_F(Arranque, FirstStartSealsTheSettingsAndStaysUpWithTheHiddenBackgroundForm)
{
    // An empty actualiza.ini is written here; the expectation further down shows that the start-up
    // removes it.
    env.writeFile(QStringLiteral("actualiza.ini"), QByteArray());
    // Every installation holds a sealed users file (without one the start-up
    // ends) and the tables the data module opens.
    ASSERT_TRUE(env.seedReadyData());
    arranca();

    EXPECT_FALSE(Application->Terminated());
    ASSERT_TRUE(Fondo);
    // Fondo is a guarded pointer, so data() is compared with the main form to check that it is the
    // same object.
    EXPECT_EQ(Application->MainForm(), Fondo.data());
    EXPECT_FALSE(Fondo->isVisible());
    // The caption is built from VersionAsString, so this check follows the program's version
    // without being edited.
    EXPECT_EQ(Fondo->Caption(), QStringLiteral("Norvela v") + VersionAsString() +
                                    QStringLiteral(" - Colegio Oficial de Farmacéuticos de la Región de Velmora"));
    ASSERT_NE(Config, nullptr);
    EXPECT_EQ(Config->Owner(), Application);
    // The data directory comes from the temporary registry the fixture prepared, not from any
    // fixed location.
    EXPECT_EQ(DirDatos, env.dataDir());
    EXPECT_FALSE(env.exists(QStringLiteral("actualiza.ini")));
    TIniFile ini(env.path(QStringLiteral("nrv.ini")));
    // The settings record that the ready users file is sealed, under their seal.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Configuracion"), QStringLiteral("Usuarios Sellados"), QString()),
              QStringLiteral("1"));
    // The hash entry is the Sha of the seal word followed by the setting's name, so changing
    // either the value's key or the seal breaks the match.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Hash"), QStringLiteral("Seguridad"), QString()),
              Sha(PalabraSello() + QStringLiteral("Usuarios Sellados")));
    // No box is shown on a clean start, and no form has been remembered as active yet.
    EXPECT_TRUE(ModalScript::Shown().empty());
    EXPECT_EQ(Activo, nullptr);
    ASSERT_TRUE(Datos);
}

// Settings that cannot be trusted end the start-up right after the
// background form: nothing else is made, and nothing crashes.
struct CasoFin {
    // Names the case for printing and for the test's name.
    const char* nombre;
    // When this is empty, no nrv.ini is written at all.
    QByteArray nrvIni; // "" none
    // Appended to the data directory: an empty string gives the directory itself, and "falta/"
    // gives a subfolder that is never created.
    const char* datos; // registry "Datos" relative to the data directory
    QString mensaje;
};
// Prints only the case's name, so the parameter shows up readably in googletest's output.
void PrintTo(const CasoFin& c, std::ostream* os)
{
    *os << c.nombre;
}

class FinArranque : public ConAplicacion, public ::testing::WithParamInterface<CasoFin> {};

TEST_P(FinArranque, EndsTheStartUpBeforeAnythingElseIsMade)
{
    // Every case writes the registry entry and may write nrv.ini before the start-up, because both
    // are read during it.
    const CasoFin& c = GetParam();
    // The @SELLO@ token is replaced by the hash of the seal word alone, so the file carries a
    // well-formed hash that was computed without any setting's name.
    if (!c.nrvIni.isEmpty())
        env.writeFile(QStringLiteral("nrv.ini"),
                      QByteArray(c.nrvIni).replace("@SELLO@", Sha(PalabraSello()).toLatin1()));
    // The registry entry is always written, so in the second case the start-up is pointed at a
    // folder that does not exist.
    TRegistry().WriteString(QStringLiteral("Datos"), env.dataDir() + QLatin1String(c.datos));
    arranca();

    EXPECT_TRUE(Application->Terminated());
    // Several boxes may be shown; the test only requires that the expected text appears at least
    // once among them.
    bool visto = false;
    for (const ModalRequest& m : ModalScript::Shown())
        visto = visto || m.text == c.mensaje;
    EXPECT_TRUE(visto);
    // None of the objects that come after the background form exists by name, which shows the
    // start-up stopped right after that form.
    for (const char* n : {"Dialogo", "Datos", "FMenu", "FIntro", "FPaquetes"})
        EXPECT_FALSE(existe(n)) << n;
}

// Both cases end with the same message, so only the way the start-up ends is compared, not the
// cause.
INSTANTIATE_TEST_SUITE_P(
    Arranque, FinArranque,
    ::testing::Values(CasoFin{"BrokenSeal", "[Configuracion]\r\nSeguridad=1\r\n[Hash]\r\nSeguridad=@SELLO@\r\n", "",
                              QStringLiteral("Error: Se ha modificado la seguridad (nrv.ini)")},
                      CasoFin{"MissingDataDirectory", "", "falta/",
                              QStringLiteral("Error: Se ha modificado la seguridad (nrv.ini)")}));

TEST_F(Arranque, OwnedObjectsAreFreedNewestFirst)
{
    env.writeFile(QStringLiteral("actualiza.ini"), QByteArray());
    arranca();
    // A free notification is registered on each owned component before anything is destroyed; each
    // lambda appends the component's name to orden, which it captures by reference.
    QStringList orden;
    for (int i = 0; i < Application->ComponentCount(); ++i)
        Application->Components(i)->AddFreeNotification([&](TComponent* c) { orden << c->Name(); });
    // Snapshot of the components in the application's index order, which is their creation order.
    const QStringList creados = [] {
        QStringList n;
        for (int i = 0; i < Application->ComponentCount(); ++i)
            n << Application->Components(i)->Name();
        return n;
    }();
    Application->DestroyComponents();

    // The expected freeing order is the creation order reversed. Because the settings are freed
    // before the background form, they never outlive it.
    QStringList esperado = creados;
    std::reverse(esperado.begin(), esperado.end());
    EXPECT_EQ(orden, esperado);
    EXPECT_LT(orden.indexOf(QStringLiteral("Config")), orden.indexOf(QStringLiteral("Fondo")));
    // Both the guarded Fondo and the global Config are cleared once their objects have been freed.
    EXPECT_FALSE(Fondo);
    EXPECT_EQ(Config, nullptr);
}

// The message to come forward (1134): a minimised application is restored
// and the remembered form gets back its normal state.
TEST_F(Arranque, ComeForwardRestoresAMinimisedApplication)
{
    env.writeFile(QStringLiteral("actualiza.ini"), QByteArray());
    arranca();
    // A form owned by the application is shown, minimised and remembered in Activo, which is the
    // state the come-forward path acts on.
    auto* menu = new TForm(Application);
    menu->show();
    menu->setWindowState(Qt::WindowMinimized);
    Activo = menu;
    Application->Minimize();
    ASSERT_TRUE(Application->Minimized());

    // The handler is called directly, the same way the message would reach it. It restores the
    // application, clears Activo and takes the remembered form out of its minimised state.
    Fondo->UMActiva();
    EXPECT_FALSE(Application->Minimized());
    EXPECT_EQ(Activo, nullptr);
    EXPECT_FALSE(menu->windowState() & Qt::WindowMinimized);
    // The background form is never seen: hidden, or shown with no size at
    // the top-left corner.
    if (Fondo->isVisible()) {
        // When the background form is visible, its frame must be the empty rectangle at the
        // origin.
        EXPECT_EQ(Fondo->frameGeometry(), QRect(0, 0, 0, 0));
    }
}

// Another program asks the running application to come forward through its
// local socket.
TEST_F(Arranque, ComeForwardLineOnTheLocalSocket)
{
    // The socket's folder, private to this test.
    struct Tmpdir {
        // The destructor body runs before this member is destroyed, so the cleanup below still has
        // the folder in place.
        QTemporaryDir dir;
        // Member initialisers run before the constructor body, so the earlier value of TMPDIR is
        // captured before it is overwritten.
        bool habia = qEnvironmentVariableIsSet("TMPDIR");
        QByteArray antes = qgetenv("TMPDIR");
        Tmpdir() { qputenv("TMPDIR", dir.path().toLocal8Bit()); }
        ~Tmpdir()
        {
            // The application's components are freed while the temporary folder still exists;
            // after that, TMPDIR is put back as it was, or removed if it was unset before.
            Application->DestroyComponents();
            if (habia)
                qputenv("TMPDIR", antes);
            else
                qunsetenv("TMPDIR");
        }
    } tmp;
    // tmp is declared before the start-up, so the socket the application listens on is created
    // under the private folder.
    env.writeFile(QStringLiteral("actualiza.ini"), QByteArray());
    arranca();
    Application->Minimize();

    QLocalSocket s;
    // The server's name is "nrvshell-" followed by the user id, so each user reaches only their
    // own running instance.
    s.connectToServer(QStringLiteral("nrvshell-%1").arg(::getuid()));
    ASSERT_TRUE(s.waitForConnected(2000));
    // A line other than the come-forward one must leave the application minimised; qWait gives the
    // event loop time to read the line.
    s.write("hola\n");
    s.flush();
    QTest::qWait(100);
    EXPECT_TRUE(Application->Minimized());
    // The come-forward line restores the application; qWaitFor polls until the application is no
    // longer minimised, for up to five seconds.
    s.write("1134\n");
    s.flush();
    EXPECT_TRUE(QTest::qWaitFor([] { return !Application->Minimized(); }, 5000));
}

// The settings object cannot be made or read: the box, the standard error
// message, no settings and the application ends.
struct CasoFallo {
    const char* nombre;
    // Installed as the creator of the settings, so each case chooses how creating or reading the
    // settings fails.
    std::function<void()> crea;
    QString mensaje;
};
void PrintTo(const CasoFallo& c, std::ostream* os)
{
    *os << c.nombre;
}

class FalloConfig : public ConAplicacion, public ::testing::WithParamInterface<CasoFallo> {};

TEST_P(FalloConfig, ShowsTheBoxAndTerminates)
{
    // The failing creator is installed before the start-up runs, because the background form uses
    // it while it is being made.
    TFondo::SetCreadorConfig(GetParam().crea);
    arranca();

    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(Config, nullptr);
    const auto& shown = ModalScript::Shown();
    // Exactly two modals are shown, in this order: a fixed message box with an error icon, then an
    // error box with the exception's message followed by a period. For example, "Sin memoria" is
    // shown as "Sin memoria.".
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, ModalKind::MessageBox);
    EXPECT_EQ(shown[0].text, QStringLiteral("Error asignado memoria para la Configuración"));
    EXPECT_EQ(shown[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(shown[0].icon, ModalIcon::Error);
    EXPECT_EQ(shown[1].kind, ModalKind::ErrorBox);
    EXPECT_EQ(shown[1].text, GetParam().mensaje);
}

INSTANTIATE_TEST_SUITE_P(Arranque, FalloConfig,
                         ::testing::Values(CasoFallo{"CreationThrows",
                                                     [] { throw Exception(QStringLiteral("Sin memoria")); },
                                                     QStringLiteral("Sin memoria.")},
                                           CasoFallo{"ReadingThrows",
                                                     [] {
                                                         // The settings object is assigned before the
                                                         // exception is thrown, yet Config must end up null,
                                                         // so the failure path clears the settings even after
                                                         // they were made.
                                                         Config = new TConfig(Application);
                                                         throw EInOutError(QStringLiteral("No se puede leer nrv.ini"));
                                                     },
                                                     QStringLiteral("No se puede leer nrv.ini.")}),
                         [](const ::testing::TestParamInfo<CasoFallo>& i) { return std::string(i.param.nombre); });

// Carga with a form class standing in for one of its names.
class TFPrueba : public TForm {
public:
    explicit TFPrueba(TComponent* owner) : TForm(owner) {}
};
// A guarded pointer that nulls itself when the form is freed, so the test can check both whether
// the form exists and whether it is the same form.
QPointer<TFPrueba> FPrueba;

struct CasoCarga {
    const char* nombre;
    // Names passed to Carga in order; creada says whether FPrueba must exist at the end.
    QStringList llamadas;
    bool creada;
};
void PrintTo(const CasoCarga& c, std::ostream* os)
{
    *os << c.nombre;
}

class Carga : public ConAplicacion, public ::testing::WithParamInterface<CasoCarga> {
protected:
    void SetUp() override
    {
        ConAplicacion::SetUp();
        env.writeFile(QStringLiteral("actualiza.ini"), QByteArray());
        arranca();
        ASSERT_TRUE(Fondo);
        // AsignaCarga returns the previous creator, which is kept so TearDown can put it back.
        // "FMes" now makes a TFPrueba held in FPrueba.
        antes_ = TFondo::AsignaCarga(QStringLiteral("FMes"), &TFondo::CargaForm<&FPrueba>);
        // A name of the table whose creator is gone.
        antesSinCreador_ = TFondo::AsignaCarga(QStringLiteral("FTipoRec"), nullptr);
    }
    void TearDown() override
    {
        // The table is reached through the class, not an instance, so it outlives each test and
        // must be restored before the base teardown for later tests.
        TFondo::AsignaCarga(QStringLiteral("FMes"), antes_);
        TFondo::AsignaCarga(QStringLiteral("FTipoRec"), antesSinCreador_);
        ConAplicacion::TearDown();
    }
    TFondo::Creador antes_ = nullptr;
    TFondo::Creador antesSinCreador_ = nullptr;
};

TEST_P(Carga, CreatesTheNamedFormOnceHiddenAndOwnedByTheApplication)
{
    // The count before the calls lets the test check that at most one component was added.
    const int antes = Application->ComponentCount();
    TFPrueba* primera = nullptr;
    for (const QString& n : GetParam().llamadas) {
        // primera keeps the form made by the first call that created it, so a second call that
        // built another form fails the identity check.
        Fondo->Carga(n);
        if (!primera)
            primera = FPrueba;
    }
    if (GetParam().creada) {
        ASSERT_TRUE(FPrueba);
        EXPECT_EQ(FPrueba.data(), primera);
        EXPECT_EQ(FPrueba->Owner(), Application);
        EXPECT_FALSE(FPrueba->isVisible());
        EXPECT_EQ(Application->ComponentCount(), antes + 1);
    } else {
        EXPECT_FALSE(FPrueba);
        EXPECT_EQ(Application->ComponentCount(), antes);
    }
}

// Lookup is by exact, case-sensitive name; an empty name, a name outside the table, or a table
// name with a null creator makes nothing.
INSTANTIATE_TEST_SUITE_P(Fondo, Carga,
                         ::testing::Values(CasoCarga{"ExactName", {"FMes"}, true},
                                           CasoCarga{"SecondCallKeepsTheForm", {"FMes", "FMes"}, true},
                                           CasoCarga{"CaseCounts", {"fmes", "FMES"}, false},
                                           CasoCarga{"EmptyName", {""}, false},
                                           CasoCarga{"NameOutsideTheTable", {"FPrueba", "FMenu"}, false},
                                           CasoCarga{"TableNameWithoutACreator", {"FTipoRec"}, false}),
                         [](const ::testing::TestParamInfo<CasoCarga>& i) { return std::string(i.param.nombre); });

// Runs without an application: AsignaCarga refuses a name outside the table by returning null, and
// the name is not added to NombresCarga.
TEST(CargaTabla, OnlyTheTableNamesTakeACreator)
{
    EXPECT_EQ(TFondo::AsignaCarga(QStringLiteral("FPrueba"), &TFondo::CargaForm<&FPrueba>), nullptr);
    EXPECT_FALSE(TFondo::NombresCarga().contains(QStringLiteral("FPrueba")));
}

} // namespace

// The main menu: component names, every item with caption, shortcut and
// zone, how each target opens, the menu coming back after a modeless
// window hides, security items, exit, placement and the special page.
#include "app/Menu.h"

#include "app/Fondo.h"
#include "common/Clave.h"
#include "common/Config.h"
#include "common/ControlUsu.h"
#include "common/Dialogo.h"
#include "common/Funciones.h"
#include "common/Usuario.h"
#include "data/Avisos.h"
#include "data/Configura.h"
#include "data/Splash.h"
#include "listings/ImpTiras.h"
#include "platform/Application.h"
#include "platform/ClassRegistry.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/Sound.h"
#include "platform/Text1252.h"

#include "tests/support/TestEnv.h"
#include "tests/utilidades/Arranque.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <vector>

using namespace nrv;

namespace {

// Zone names written into the users file by usuarios(). Their order matters, because the seal
// joins each name and its level in this order. The zone strings in CasoItem and the refusal
// messages must match them exactly.
const QStringList kZonas = {QStringLiteral("Entrada"),
                            QStringLiteral("Introducción"),
                            QStringLiteral("Entrega de Recetas"),
                            QStringLiteral("Control Meses"),
                            QStringLiteral("Configuración"),
                            QStringLiteral("Resumen Económico"),
                            QStringLiteral("Resumen Facturación"),
                            QStringLiteral("Estadillo Castrela"),
                            QStringLiteral("Tiras de Grupos"),
                            QStringLiteral("Informe de Rotación"),
                            QStringLiteral("Informe Por Tramos"),
                            QStringLiteral("Mantenimiento Nomenclator"),
                            QStringLiteral("Revisión"),
                            QStringLiteral("Genera Disco Colegio"),
                            QStringLiteral("Facturado"),
                            QStringLiteral("Copia de Seguridad"),
                            QStringLiteral("Control de Usuarios"),
                            QStringLiteral("Revisa PVP"),
                            QStringLiteral("Opciones Avanzadas")};

// One scripted answer to the FClave login form. resultado defaults to mrOk, so an entry needs only
// a user and a password; mrCancel makes the form's caller see a cancelled login.
struct Login {
    QString usuario, clave;
    int resultado = mrOk;
};

// Each test gets a new TApplication, a temporary data directory, a sealed users file and a
// TConfig. Every modal request is answered by responde() from the fixture's fields, which also
// records logins and whether the menu was visible.
class MenuTest : public ::testing::Test {
protected:
    // The responder is installed before Dialogo and FClave are created, so any modal they raise is
    // already scripted.
    void SetUp() override
    {
        // Removes any application a previous test or start-up left behind, so each test starts
        // from a new one.
        delete Application;
        Application = nullptr;
        // The result is not stored; the lines below reach the new object through the global
        // Application.
        new TApplication();
        DirDatos = env.dataDir();
        // Entrada at level 9 lets ana (level 5) log in. MenuArranque rewrites the file with 3 to
        // see her refused.
        usuarios(9);
        Config = new TConfig(Application);
        // Captures this. TearDown resets it first, so no later modal can call back into a
        // destroyed fixture.
        ModalScript::SetResponder([this](const ModalRequest& r) { return responde(r); });
        Application->CreateForm(Dialogo);
        // FClave must exist before responde() can type the scripted user and password into its
        // edits.
        Application->CreateForm(FClave);
    }
    void TearDown() override
    {
        // The responder and the tone sink are cleared before any form is deleted, so a modal or
        // tone raised during destruction reaches neither the fixture nor a test's lambda.
        ModalScript::Reset();
        SetToneSink({});
        // Forms made by falsa() are deleted before the application they were created under is
        // deleted.
        for (TForm* f : falsas_)
            delete f;
        // FMenu and Splash are cleared through data(), so a test that never made them deletes
        // null, which does nothing.
        delete FMenu.data();
        delete Splash.data();
        // Clears the external entries that ExternalMenuEntriesGoOnTopLastReadFirst installs, so
        // later menus are built without them.
        MenuUtil.clear();
        delete Application;
        Application = nullptr;
        Config = nullptr;
        DirDatos.clear();
    }

    // Every zone at level 0 but "Entrada": ana (5) enters only there, and
    // only while "Entrada" is at her level or above.
    void usuarios(int nivelEntrada) const
    {
        // Builds the INI in memory: [Zonas] with one line per zone, then [Usuarios] and [Hash].
        QStringList lines{QStringLiteral("[Zonas]")};
        // The seal concatenates each name with its level in kZonas order, e.g.
        // "Entrada9Introducción0..." for nivelEntrada 9. Its Sha is stored as Zonas= so the level
        // table matches its hash.
        QString sello;
        for (const QString& z : kZonas) {
            const int nivel = z == QLatin1String("Entrada") ? nivelEntrada : 0;
            lines << z + QLatin1Char('=') + QString::number(nivel);
            sello += z + QString::number(nivel);
        }
        // ana's record is her level 5, the Sha of password "1234" and the display name Ana, joined
        // by commas.
        lines << QStringLiteral("[Usuarios]")
              << QStringLiteral("ana=5,") + Sha(QStringLiteral("1234")) + QStringLiteral(",Ana")
              << QStringLiteral("[Hash]") << QStringLiteral("Zonas=") + Sha(sello);
        // Written with CRLF line ends and encoded in Windows-1252 by toCp1252.
        env.writeFile(QStringLiteral("nrvusu.ini"), toCp1252(lines.join(QStringLiteral("\r\n"))));
    }

    // The single answer point for every scripted modal, chosen by request kind and, for forms, by
    // name.
    ModalAnswer responde(const ModalRequest& r)
    {
        // Each login prompt counts once and consumes the front scripted Login. When none is left
        // it answers mrCancel, so an unscripted prompt behaves like a cancelled login.
        if (r.kind == ModalKind::Form && r.text == QLatin1String("FClave")) {
            ++logins;
            if (tecleos.empty())
                return {mrCancel, QString()};
            Login l = tecleos.front();
            tecleos.pop_front();
            // The scripted text is put into FClave's edits before answering, so the code that
            // showed the form reads it as if typed.
            FClave->EUsuario->setText(l.usuario);
            FClave->EClave->setText(l.clave);
            return {l.resultado, QString()};
        }
        // Any other form is accepted. The menu's visibility at that moment is stored under the
        // form's name, which lets tests see whether a target hid the menu.
        if (r.kind == ModalKind::Form) {
            menuDurante[r.text] = FMenu && FMenu->isVisible();
            return {mrOk, QString()};
        }
        // Input boxes return the text the test put in entrada.
        if (r.kind == ModalKind::InputBox)
            return {mrOk, entrada};
        // Custom dialogs (confirmations and error boxes) return respuestaDialogo, mrOk unless a
        // test changes it.
        if (r.kind == ModalKind::Custom)
            return {respuestaDialogo, QString()};
        // Message boxes and any other kind are acknowledged with mrOk.
        return {mrOk, QString()};
    }

    // Only creates the menu. creaYMuestra() also shows it, and that is where the tests with
    // Seguridad on see their login counted.
    void crea() { Application->CreateForm(FMenu); }
    void creaYMuestra()
    {
        crea();
        FMenu->Show();
    }
    // A stand-in for a window of another unit, found by its global's name.
    TForm* falsa(const QString& global)
    {
        // An empty TForm under Application whose name is the global's name. Any target looked up
        // by that name finds this form, and its isVisible() shows whether the menu opened it.
        auto* f = new TForm(Application);
        f->SetName(global);
        falsas_.push_back(f);
        return f;
    }
    QStringList textos(ModalKind kind) const
    {
        // The texts of every recorded modal of one kind, in the order they were shown since the
        // last ClearShown().
        QStringList r;
        for (const ModalRequest& m : ModalScript::Shown())
            if (m.kind == kind)
                r << m.text;
        return r;
    }
    void dispara(const QString& nombre)
    {
        // Menu actions are looked up first; names that are not actions, such as SpeedItem6, are
        // taken as tool buttons.
        if (QAction* a = FMenu->Item(nombre)) {
            a->trigger();
        } else {
            auto* b = FMenu->findChild<QToolButton*>(nombre);
            // ASSERT inside a void helper returns only from the helper, so the calling test goes
            // on after a missing button.
            ASSERT_NE(b, nullptr) << nombre.toStdString();
            b->click();
        }
    }

    nrvtest::TempEnv env;
    // Scripted logins, consumed from the front, one per FClave prompt.
    std::deque<Login> tecleos;
    // Form name mapped to whether FMenu was visible while that form was modal.
    std::map<QString, bool> menuDurante;
    // Text returned by every input box.
    QString entrada;
    // Answer given to every custom dialog.
    int respuestaDialogo = mrOk;
    // Number of FClave prompts answered.
    int logins = 0;
    // Forms made by falsa(), deleted in TearDown.
    std::vector<TForm*> falsas_;
};

// ---- Names plug-ins and modules look up ----

TEST_F(MenuTest, ComponentNamesAndTopMenus)
{
    crea();
    EXPECT_EQ(FMenu->Name(), QStringLiteral("FMenu"));
    EXPECT_EQ(FMenu->objectName(), QStringLiteral("FMenu"));
    // Other modules can reach the menu through Application->FindComponent by this name.
    EXPECT_EQ(Application->FindComponent(QStringLiteral("FMenu")), FMenu.data());
    auto* bar = FMenu->findChild<QMenuBar*>(QStringLiteral("MainMenu"));
    ASSERT_EQ(bar, FMenu->MainMenu);
    const std::vector<std::pair<QString, QString>> tops = {{"MRecetas", "&Recetas"},
                                                           {"MInformes", "In&formes"},
                                                           {"MMantenimientos", "&Mantenimientos"},
                                                           {"MUtilidades", "&Utilidades"},
                                                           {"MAyuda", "&Ayuda"}};
    const QList<QAction*> acts = bar->actions();
    // Exactly five top-level entries, and in this order.
    ASSERT_EQ(acts.size(), int(tops.size()));
    for (std::size_t i = 0; i < tops.size(); ++i) {
        EXPECT_EQ(acts[int(i)]->objectName(), tops[i].first);
        EXPECT_EQ(acts[int(i)]->text(), tops[i].second);
        // Each top action's submenu carries the same object name as its action, so both lookups
        // find it.
        EXPECT_EQ(acts[int(i)]->menu()->objectName(), tops[i].first);
    }
    EXPECT_EQ(FMenu->findChild<QMenu*>(QStringLiteral("MUtilidades")), FMenu->MUtilidades);
    // The caption ends with the running version string.
    EXPECT_EQ(FMenu->Caption(), QStringLiteral("Menu Principal - Norvela v") + VersionAsString());
    // The menu starts on the "Principal" page of Notebook.
    EXPECT_EQ(FMenu->Notebook->currentWidget()->objectName(), QStringLiteral("Principal"));
}

// ---- Every item: caption, shortcut, zone, visibility ----

struct CasoItem {
    // Object name of the action. As const char*, it also becomes the instance's test name.
    const char* nombre;
    QString caption;
    QString atajo;
    QString zona;         // "" when it asks for none
    bool visible;         // with security on
    bool disparar = true; // false: not triggered here (a window that hides the menu: alcance_test.cpp)
};

class MenuItems : public MenuTest, public ::testing::WithParamInterface<CasoItem> {};

TEST_P(MenuItems, CaptionShortcutZone)
{
    const CasoItem& c = GetParam();
    // Security on and ana logged in, so every guarded item is judged against a user whose only
    // zone is Entrada.
    Config->Seguridad = true;
    tecleos = {{QStringLiteral("ana"), QStringLiteral("1234")}};
    creaYMuestra();
    // Without a successful login, the visibility and refusal checks below would test the wrong
    // state.
    ASSERT_TRUE(FClave->Abierta);

    QAction* a = FMenu->Item(QLatin1String(c.nombre));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), c.caption);
    // An empty atajo gives an empty QKeySequence, i.e. the action must have no shortcut.
    EXPECT_EQ(a->shortcut(), QKeySequence(c.atajo));
    EXPECT_EQ(a->isVisible(), c.visible);
    if (!c.disparar)
        return;
    // Earlier modals, such as the login, are discarded so only those raised by this trigger are
    // examined.
    ModalScript::ClearShown();
    a->trigger();
    // ana may enter "Entrada" only: a guarded item shows the zone it asks
    // for; one not built yet says so and asks nothing.
    const QStringList msgs = textos(ModalKind::MessageBox);
    // Items without a zone, and items that show TextoNoDisponible(), raise no message box. Any
    // other item gives exactly one refusal naming its zone, e.g. MRevision yields "No tiene nivel
    // suficiente para esta zona: Revisión".
    if (c.zona.isEmpty() || textos(ModalKind::Custom).contains(TextoNoDisponible()))
        EXPECT_TRUE(msgs.isEmpty()) << msgs.join(QLatin1Char('|')).toStdString();
    else
        EXPECT_EQ(msgs, QStringList{QStringLiteral("No tiene nivel suficiente para esta zona: ") + c.zona});
    // Neither a refusal nor an opened target may end the application or hide the menu.
    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(FMenu->isVisible());
}

// Five items expect isVisible() false with security on: MCompara, MPaquetes and the three Pack
// entries. The name lambda uses nombre, so each must be a valid test name.
INSTANTIATE_TEST_SUITE_P(
    Items, MenuItems,
    ::testing::Values(CasoItem{"MIntroduccin", "Introducción", "Ctrl+I", "Introducción", true},
                      CasoItem{"MEntrega", "Entregas", "Ctrl+E", "Entrega de Recetas", true},
                      CasoItem{"Validacin1", "Validación", "", "", true, false},
                      CasoItem{"MTiras", "&Tiras de Grupo", "Ctrl+T", "Tiras de Grupos", true},
                      CasoItem{"MListarGrupos", "&Listar grupos", "", "Tiras de Grupos", true},
                      CasoItem{"MMutuas", "Tiras de &Mutuas", "", "Tiras de Grupos", true},
                      CasoItem{"MDisco", "&Disco del Colegio", "Ctrl+D", "Genera Disco Colegio", true},
                      CasoItem{"MControlMeses", "Control Meses", "Ctrl+M", "Control Meses", true},
                      CasoItem{"MEconomico", "Resumen &Económico", "", "Resumen Económico", true},
                      CasoItem{"MResumen", "&Resumen de Facturación", "", "Resumen Facturación", true},
                      CasoItem{"ValidacionesdeRecetas1", "V&alidaciones de Recetas. Consulta", "", "", true, false},
                      CasoItem{"MRotacion", "&Rotación", "", "Informe de Rotación", true},
                      CasoItem{"MTramos", "Por &Tramos", "", "Informe Por Tramos", true},
                      CasoItem{"MFacturado", "&Facturado", "", "Facturado", true},
                      CasoItem{"MRevision", "Re&visión", "Ctrl+R", "Revisión", true},
                      CasoItem{"MArticulos", "&Nomenclator", "", "Mantenimiento Nomenclator", true},
                      CasoItem{"MBajas", "&Bajas", "", "", true},
                      CasoItem{"MRevisaPVP", "Revisa &PVP", "", "Revisa PVP", true},
                      CasoItem{"MTiposdeRecetas", "Tipos de &Recetas", "", "", true, false},
                      CasoItem{"MCodigosEspeciales", "Codigos &Especiales", "", "", true},
                      CasoItem{"MCompara", "Compara &Facturación", "", "", false},
                      CasoItem{"MLeeHistorico", "&Lee Histórico Norvela 3.0", "", "", true},
                      CasoItem{"MControldeUsuarios", "Control de &Usuarios", "Ctrl+Alt+U", "Control de Usuarios", true},
                      CasoItem{"MCierraSesion", "Cierra Sesión", "", "", true, false},
                      CasoItem{"MCambiarClave", "Cambiar Clave", "", "", true, false},
                      CasoItem{"MPaquetes", "&Paquetes", "Ctrl+Alt+P", "", false},
                      CasoItem{"MConfiguracion", "&Configuración", "", "Configuración", true},
                      CasoItem{"MSeguridad", "Copias de &Seguridad", "", "Copia de Seguridad", true},
                      CasoItem{"MReconstruccin", "Reconstrucción", "", "", true},
                      CasoItem{"MPackRecetas", "Pack Recetas", "Ctrl+Alt+R", "", false},
                      CasoItem{"MPackRecetasH", "Pack Histórico", "Ctrl+Alt+H", "", false},
                      CasoItem{"MPackNomen", "Pack Nomen", "Ctrl+Alt+M", "", false},
                      CasoItem{"MContenido", "&Contenido", "", "", true},
                      CasoItem{"MAcerca", "&Acerca. del Programa", "", "", true},
                      CasoItem{"ActBirra", "Birra", "Ctrl+Alt+B", "", true},
                      CasoItem{"ActEstCastrela", "Informe &Castrela", "", "Estadillo Castrela", true}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(MenuTest, UtilidadesOrderWithSeparators)
{
    // Only creates the menu; with MenuUtil empty, MCompara is the first entry.
    crea();
    QStringList nombres;
    for (QAction* a : FMenu->MUtilidades->actions())
        nombres << a->objectName();
    // Ms2 and Ms3 are the separators' object names, so their positions are checked along with the
    // items.
    EXPECT_EQ(nombres, (QStringList{"MCompara", "MLeeHistorico", "Ms2", "MControldeUsuarios", "MCierraSesion",
                                    "MCambiarClave", "Ms3", "MPaquetes", "MConfiguracion", "MSeguridad",
                                    "MReconstruccin", "MPackRecetas", "MPackRecetasH", "MPackNomen"}));
}

// ---- How targets open: the real windows in alcance_test.cpp ----

TEST_F(MenuTest, ValidationGetsItsHiddenControlSetToOne)
{
    creaYMuestra();
    // A form named FValida holding a QLineEdit called "control"; triggering Validacin1 must write
    // "1" into that edit.
    TForm* f = falsa(QStringLiteral("FValida"));
    auto* control = new QLineEdit(f);
    control->setObjectName(QStringLiteral("control"));
    dispara(QStringLiteral("Validacin1"));
    EXPECT_EQ(control->text(), QStringLiteral("1"));
}

TEST_F(MenuTest, MissingTargetsDoNothing)
{
    // No form exists for any of these targets. Triggering each must neither hide the menu nor open
    // any form (menuDurante stays empty).
    creaYMuestra();
    for (const char* n : {"MIntroduccin", "MDisco", "MTramos", "MRevision", "MAcerca", "MPaquetes"})
        dispara(QLatin1String(n));
    EXPECT_TRUE(FMenu->isVisible());
    EXPECT_TRUE(menuDurante.empty());
}

TEST_F(MenuTest, RefusedZoneOpensNothing)
{
    Config->Seguridad = true;
    tecleos = {{QStringLiteral("ana"), QStringLiteral("1234")}};
    creaYMuestra();
    // FRevisar exists but stays hidden: ana is refused the "Revisión" zone.
    TForm* f = falsa(QStringLiteral("FRevisar"));
    dispara(QStringLiteral("MRevision"));
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(FMenu->isVisible());
    // The single login is the one made on showing; the refusal does not prompt again.
    EXPECT_EQ(logins, 1);
}

struct CasoEntrega {
    // Value placed in Config->Entrega.
    int entrega;
    // Whether the "all deliveries done" error is expected instead of opening FIntro.
    bool mensaje;
};

class MenuEntrega : public MenuTest, public ::testing::WithParamInterface<CasoEntrega> {};

TEST_P(MenuEntrega, EntryAfterBothDeliveriesShowsTheMessage)
{
    // Entrega 0 and 1 open FIntro and hide the menu; 2 and 3 show the error and leave the menu up.
    Config->Entrega = GetParam().entrega;
    creaYMuestra();
    TForm* f = falsa(QStringLiteral("FIntro"));
    dispara(QStringLiteral("MIntroduccin"));
    const bool hubo = !textos(ModalKind::Custom).isEmpty();
    EXPECT_EQ(hubo, GetParam().mensaje);
    // Exactly one outcome happens: either the target opens and the menu hides, or the error shows
    // and the menu stays.
    EXPECT_EQ(f->isVisible(), !GetParam().mensaje);
    EXPECT_EQ(FMenu->isVisible(), GetParam().mensaje);
    if (hubo) {
        const ModalRequest& r = ModalScript::Shown().back();
        EXPECT_EQ(r.text, QStringLiteral("Ya se han realizada todas las entregas"));
        EXPECT_EQ(r.caption, QStringLiteral("Introducción de Recetas"));
        EXPECT_EQ(r.icon, ModalIcon::Error);
        EXPECT_EQ(r.buttons, QStringList{QStringLiteral("&Aceptar")});
    }
}

INSTANTIATE_TEST_SUITE_P(Entregas, MenuEntrega,
                         ::testing::Values(CasoEntrega{0, false}, CasoEntrega{1, false}, CasoEntrega{2, true},
                                           CasoEntrega{3, true}));

// ---- Security ----

class MenuSeguridad : public MenuTest, public ::testing::WithParamInterface<bool> {};

// The session items show only with logins on; user administration always,
// so that users can be added before logins are turned on.
TEST_P(MenuSeguridad, SessionItemsShowExactlyWithSecurity)
{
    // Runs once with logins off and once with them on.
    Config->Seguridad = GetParam();
    tecleos = {{QStringLiteral("ana"), QStringLiteral("1234")}};
    creaYMuestra();
    // The login prompt appears only when Seguridad is on.
    EXPECT_EQ(logins, GetParam() ? 1 : 0);
    for (const char* n : {"MCierraSesion", "MCambiarClave", "ActCierraSesion", "ActCambiarClave"})
        EXPECT_EQ(FMenu->Item(QLatin1String(n))->isVisible(), GetParam()) << n;
    // The user-administration items and both separators are expected visible in both runs.
    for (const char* n : {"MControldeUsuarios", "ActControlUsuarios", "Ms2", "Ms3"})
        EXPECT_TRUE(FMenu->Item(QLatin1String(n))->isVisible()) << n;
    EXPECT_FALSE(Application->Terminated());
}

INSTANTIATE_TEST_SUITE_P(Seguridad, MenuSeguridad, ::testing::Bool());

TEST_F(MenuTest, RefusedEntradaOnShowingTerminates)
{
    Config->Seguridad = true;
    // A wrong password, then the right one answered with mrCancel: the application must end.
    tecleos = {{QStringLiteral("ana"), QStringLiteral("mal")},
               {QStringLiteral("ana"), QStringLiteral("1234"), mrCancel}};
    creaYMuestra();
    EXPECT_TRUE(Application->Terminated());
}

struct CasoSesion {
    const char* nombre;
    // Replaces the script once the first login has succeeded.
    std::vector<Login> tecleos; // after "Cierra Sesión"
    // Whether the application ends after closing the session.
    bool termina;
    // Login prompts expected after closing the session.
    int logins;
};

class MenuCierraSesion : public MenuTest, public ::testing::WithParamInterface<CasoSesion> {};

TEST_P(MenuCierraSesion, ClosingTheSessionAsksEntradaAgain)
{
    Config->Seguridad = true;
    tecleos = {{QStringLiteral("ana"), QStringLiteral("1234")}};
    creaYMuestra();
    // The first login already used the fixture's script; this installs the case's answers for the
    // prompts that follow Cierra Sesión.
    tecleos.assign(GetParam().tecleos.begin(), GetParam().tecleos.end());
    // Reset so only prompts after closing the session are counted.
    logins = 0;
    dispara(QStringLiteral("MCierraSesion"));
    EXPECT_EQ(Application->Terminated(), GetParam().termina);
    EXPECT_EQ(logins, GetParam().logins);
    // The session is reopened exactly when the application keeps running. One cancel is followed
    // by another prompt; a second cancel ends it.
    EXPECT_EQ(FClave->Abierta, !GetParam().termina);
}

INSTANTIATE_TEST_SUITE_P(Sesion, MenuCierraSesion,
                         ::testing::Values(CasoSesion{"EntraDeNuevo", {{"ana", "1234"}}, false, 1},
                                           CasoSesion{"CancelaYEntra", {{"", "", mrCancel}, {"ana", "1234"}}, false, 2},
                                           CasoSesion{
                                               "CancelaDosVeces", {{"", "", mrCancel}, {"", "", mrCancel}}, true, 2}),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(MenuTest, PasswordChangeHidesAndShowsTheMenu)
{
    Config->Seguridad = true;
    tecleos = {{QStringLiteral("ana"), QStringLiteral("1234")}};
    creaYMuestra();
    bool visibleDurante = true;
    // Replaces the fixture's responder for the rest of the test; it notes the menu's visibility
    // when FClave appears and cancels every modal.
    ModalScript::SetResponder([&](const ModalRequest& r) {
        if (r.kind == ModalKind::Form && r.text == QLatin1String("FClave"))
            visibleDurante = FMenu->isVisible();
        return ModalAnswer{mrCancel, QString()};
    });
    dispara(QStringLiteral("MCambiarClave"));
    // The menu is hidden while the password form is up and shown again afterwards, even after a
    // cancel.
    EXPECT_FALSE(visibleDurante);
    EXPECT_TRUE(FMenu->isVisible());
    EXPECT_FALSE(Application->Terminated());
}

// ---- Exit ----

struct CasoSalida {
    const char* nombre;
    const char* como; // "SISalida" or "close"
    // Answer given to the exit confirmation.
    int respuesta;
    // Whether the application ends and nrv.ini is written.
    bool sale;
};

class MenuSalida : public MenuTest, public ::testing::WithParamInterface<CasoSalida> {};

TEST_P(MenuSalida, ExitAsksAndWritesTheSettingsOnYes)
{
    const CasoSalida& c = GetParam();
    creaYMuestra();
    // Set after showing, so only the exit confirmation gets this answer.
    respuestaDialogo = c.respuesta;
    // close() goes through the window's close path, not the SISalida button.
    if (QLatin1String(c.como) == QLatin1String("close"))
        FMenu->close();
    else
        dispara(QLatin1String(c.como));
    // Exactly one custom dialog: the exit confirmation.
    ASSERT_EQ(textos(ModalKind::Custom), QStringList{QStringLiteral("¿Esta seguro de querer salir de la aplicación?")});
    const ModalRequest& r = ModalScript::Shown().back();
    EXPECT_EQ(r.caption, QStringLiteral("Salir"));
    EXPECT_EQ(r.icon, ModalIcon::Question);
    EXPECT_EQ(r.buttons, (QStringList{QStringLiteral("&Si"), QStringLiteral("&No")}));
    EXPECT_EQ(Application->Terminated(), c.sale);
    // The settings file appears only when the user confirms.
    EXPECT_EQ(env.exists(QStringLiteral("nrv.ini")), c.sale);
    // The menu stays visible in every case; only Terminated() tells whether the application ends.
    // A dialog closed without a button (mrCancel) counts as no.
    EXPECT_TRUE(FMenu->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Salida, MenuSalida,
                         ::testing::Values(CasoSalida{"BotonNo", "SISalida", mrNo, false},
                                           CasoSalida{"BotonSi", "SISalida", mrYes, true},
                                           CasoSalida{"CierreNo", "close", mrNo, false},
                                           CasoSalida{"CierreCerrado", "close", mrCancel, false},
                                           CasoSalida{"CierreSi", "close", mrYes, true}),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

// ---- Placement ----

TEST_F(MenuTest, PlacedAtAThirdOfTheScreenAndPutBackWhenMoved)
{
    creaYMuestra();
    // Events are processed so the requested geometry is applied before it is read.
    FMenu->Posiciona();
    QCoreApplication::processEvents();
    const QRect pantalla = FMenu->screen()->geometry();
    // Expected frame top-left is (screen width/3 - frame width/2, screen height/3 - frame height).
    // E.g. a 1920×1080 screen and an 800×100 frame give (640-400, 360-100) = (240, 260).
    auto esperado = [&] {
        const QRect m = FMenu->frameGeometry();
        return QPoint(pantalla.width() / 3 - m.width() / 2, pantalla.height() / 3 - m.height());
    };
    EXPECT_EQ(FMenu->frameGeometry().topLeft(), esperado());
    // The window is as tall as the menu bar plus BarraMenu plus one pixel.
    EXPECT_EQ(FMenu->height() - FMenu->MainMenu->height(), FMenu->BarraMenu->height() + 1);
    // After moving the window, it must return to the computed place within one second; qWaitFor
    // polls until then.
    FMenu->move(5, 7);
    EXPECT_TRUE(QTest::qWaitFor([&] { return FMenu->frameGeometry().topLeft() == esperado(); }, 1000));
}

// ---- Special page and shortcuts ----

struct CasoPalabra {
    const char* nombre;
    QString texto;
    QString pagina;
    // Expected number of tones with a positive frequency.
    int tonos;
};

class MenuPalabras : public MenuTest, public ::testing::WithParamInterface<CasoPalabra> {};

TEST_P(MenuPalabras, AccessWordsAreExact)
{
    int tonos = 0;
    // Adds one for each tone whose frequency is above zero; the bool converts to 0 or 1.
    SetToneSink([&](const ToneRecord& t) { tonos += t.frequency > 0; });
    creaYMuestra();
    entrada = GetParam().texto;
    // Birra opens an input box titled "Texto" with no prompt. Only the exact word "vostem" turns
    // to page Birra; a capital letter or a trailing blank does not, and "tulk" plays three tones
    // instead.
    dispara(QStringLiteral("ActBirra"));
    const ModalRequest& r = ModalScript::Shown().back();
    EXPECT_EQ(r.kind, ModalKind::InputBox);
    EXPECT_EQ(r.caption, QStringLiteral("Texto"));
    EXPECT_EQ(r.text, QString());
    EXPECT_EQ(FMenu->Notebook->currentWidget()->objectName(), GetParam().pagina);
    EXPECT_EQ(tonos, GetParam().tonos);
    // SpeedItem7 always brings back Principal.
    dispara(QStringLiteral("SpeedItem7"));
    EXPECT_EQ(FMenu->Notebook->currentWidget()->objectName(), QStringLiteral("Principal"));
}

INSTANTIATE_TEST_SUITE_P(Palabras, MenuPalabras,
                         ::testing::Values(CasoPalabra{"Vostem", "vostem", "Birra", 0},
                                           CasoPalabra{"Mayuscula", "Vostem", "Principal", 0},
                                           CasoPalabra{"Blancos", "vostem ", "Principal", 0},
                                           CasoPalabra{"Vacia", "", "Principal", 0},
                                           CasoPalabra{"Tulk", "tulk", "Principal", 3}),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(MenuTest, CastrelaAsksTheDeliveryBehindItsZone)
{
    Config->Seguridad = true;
    tecleos = {{QStringLiteral("ana"), QStringLiteral("1234")}};
    creaYMuestra();
    // ana is refused the Castrela zone, so no input box may appear.
    dispara(QStringLiteral("SpeedItem6"));
    EXPECT_TRUE(textos(ModalKind::InputBox).isEmpty()) << "refused zone: no input box";

    // Security is switched off in Config directly, without a new login.
    Config->Seguridad = false;
    entrada = QStringLiteral("x");
    dispara(QStringLiteral("SpeedItem6"));
    // No ClearShown() was called, so this also confirms the refused attempt above raised no input
    // box.
    ASSERT_EQ(textos(ModalKind::InputBox), QStringList{QStringLiteral("Entrega")});
    // The statement then runs (here without a data module: its error follows).
    for (const ModalRequest& r : ModalScript::Shown()) {
        if (r.kind == ModalKind::InputBox) {
            EXPECT_EQ(r.caption, QStringLiteral("Estadillo"));
            // The delivery prompt is titled "Estadillo" and proposes "1".
            EXPECT_EQ(r.value, QStringLiteral("1"));
        }
    }
}

TEST_F(MenuTest, StripItemsOpenTheStripDialogOverEveryTypeAndBundle)
{
    creaYMuestra();
    // The two strip items and the TipoTiras value each must set.
    const std::pair<const char*, TTIpoTiras> casos[] = {{"MTiras", ttNormal}, {"MListarGrupos", ttNombre}};
    for (const auto& [item, tipo] : casos) {
        QStringList vistos;
        // Intercepts the strip dialog to read its four range edits and its type, then cancels it.
        // Every other modal goes on to responde().
        ModalScript::SetResponder([&](const ModalRequest& r) {
            if (auto* f = qobject_cast<TFImprimeTiras*>(r.widget)) {
                vistos << f->ERecIni->text() << f->ERecFin->text() << f->EGrupIni->text() << f->EGrupFin->text()
                       << QString::number(f->TipoTiras);
                return ModalAnswer{mrCancel, QString()};
            }
            return responde(r);
        });
        dispara(QLatin1String(item));
        // Every range starts at "0", and the type matches the item.
        EXPECT_EQ(vistos, (QStringList{"0", "0", "0", "0", QString::number(tipo)})) << item;
    }
}

struct CasoAtajo {
    const char* nombre;
    Qt::Key tecla;
    Qt::KeyboardModifiers mods;
    // Name of the form the shortcut must open.
    QString global;
    // Whether the menu stays visible once that form opens.
    bool menuVisible;
};

class MenuAtajos : public MenuTest, public ::testing::WithParamInterface<CasoAtajo> {};

TEST_P(MenuAtajos, ShortcutsWorkWhileTheMenuIsActive)
{
    creaYMuestra();
    TForm* f = falsa(GetParam().global);
    // The menu is activated and awaited first, since the key click is sent to this window.
    FMenu->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FMenu.data()));
    // Ctrl+Alt+P opens FPaquetes even though its menu item is not visible with security on; it
    // keeps the menu up, while the other three hide it.
    QTest::keyClick(FMenu.data(), GetParam().tecla, GetParam().mods);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(FMenu->isVisible(), GetParam().menuVisible);
}

INSTANTIATE_TEST_SUITE_P(Atajos, MenuAtajos,
                         ::testing::Values(CasoAtajo{"PaquetesOculto", Qt::Key_P, Qt::ControlModifier | Qt::AltModifier,
                                                     "FPaquetes", true},
                                           CasoAtajo{"ControlMeses", Qt::Key_M, Qt::ControlModifier, "FMes", false},
                                           CasoAtajo{"Entregas", Qt::Key_E, Qt::ControlModifier, "FEntregas", false},
                                           CasoAtajo{"Revision", Qt::Key_R, Qt::ControlModifier, "FRevisar", false}),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(MenuTest, BirraShortcutOpensTheAccessPrompt)
{
    creaYMuestra();
    FMenu->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FMenu.data()));
    // Ctrl+Alt+B must raise the same "Texto" prompt as ActBirra.
    QTest::keyClick(FMenu.data(), Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_FALSE(ModalScript::Shown().empty());
    EXPECT_EQ(ModalScript::Shown().back().caption, QStringLiteral("Texto"));
}

// ---- Creation: splash and external menu entries ----

TEST_F(MenuTest, ExternalMenuEntriesGoOnTopLastReadFirst)
{
    // Each pair is a caption and a command line, read when the menu is created.
    MenuUtil = {{QStringLiteral("Alfa"), QStringLiteral("/bin/true a")},
                {QStringLiteral("Beta"), QStringLiteral("/bin/true b")}};
    crea();
    const QList<QAction*> acts = FMenu->MUtilidades->actions();
    ASSERT_GE(acts.size(), 3);
    // Each entry is inserted at the top, so the last one read comes first. data() holds its index
    // in MenuUtil: Beta 1, Alfa 0.
    EXPECT_EQ(acts[0]->text(), QStringLiteral("Beta"));
    EXPECT_EQ(acts[0]->data().toInt(), 1);
    EXPECT_EQ(acts[1]->text(), QStringLiteral("Alfa"));
    EXPECT_EQ(acts[1]->data().toInt(), 0);
    // The external entries sit directly above the built-in items.
    EXPECT_EQ(acts[2]->objectName(), QStringLiteral("MCompara"));
}

struct CasoSplash {
    const char* nombre;
    bool click;
    // Bounds, in milliseconds, on how long crea() may take.
    int minimo, maximo; // ms the menu's creation takes
};

class MenuSplash : public MenuTest, public ::testing::WithParamInterface<CasoSplash> {};

TEST_P(MenuSplash, CreationWaitsUntilTheSplashMayClose)
{
    Application->CreateForm(Splash);
    // A 2000 ms timer. Without a click, creation waits for it (at least 1900 ms); a click lets the
    // splash close early (under 1500 ms).
    Splash->Timer->setInterval(2000);
    Splash->Show();
    if (GetParam().click)
        QTest::mouseClick(Splash.data(), Qt::LeftButton);
    QElapsedTimer t;
    t.start();
    crea();
    const qint64 ms = t.elapsed();
    EXPECT_GE(ms, GetParam().minimo);
    EXPECT_LE(ms, GetParam().maximo);
    // In both cases, the splash is hidden once the menu exists.
    EXPECT_FALSE(Splash->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Splash, MenuSplash,
                         ::testing::Values(CasoSplash{"SinClick", false, 1900, 10000},
                                           CasoSplash{"Click", true, 0, 1500}),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

// ---- The start-up up to the menu ----

struct CasoArranque {
    const char* nombre;
    int usuarios; // level of "Entrada" in the sealed users file, -1 no file
    bool seguridad;
    std::vector<Login> tecleos;
    bool menu;       // the menu is made and shown
    QString mensaje; // a message shown, "" none
};

class MenuArranque : public MenuTest, public ::testing::WithParamInterface<CasoArranque> {};

TEST_P(MenuArranque, LoginDecidesWhetherTheMenuIsMade)
{
    const CasoArranque& c = GetParam();
    // The fixture's own forms are not the start-up's.
    delete FClave.data();
    delete Dialogo.data();
    // Deleted so the start-up reads the nrv.ini written below into its own configuration.
    delete Config;
    Config = nullptr;
    if (c.usuarios < 0)
        QFile::remove(env.path(QStringLiteral("nrvusu.ini")));
    else
        usuarios(c.usuarios);
    // Points the start-up at the temporary data directory through the registry value "Datos".
    TRegistry().WriteString(QStringLiteral("Datos"), env.dataDir());
    // The Seguridad seal is the Sha of PalabraSello(), with "Seguridad" appended only when logins
    // are on, so the flag and its hash agree.
    const QString sello = Sha(PalabraSello() + (c.seguridad ? QStringLiteral("Seguridad") : QString()));
    env.writeFile(QStringLiteral("nrv.ini"),
                  toCp1252(QStringLiteral("[Configuracion]\r\nSeguridad=%1\r\n[Hash]\r\nSeguridad=%2\r\n")
                               .arg(c.seguridad ? 1 : 0)
                               .arg(sello)));
    tecleos.assign(c.tecleos.begin(), c.tecleos.end());

    // Runs the start-up class registered as TAplicacion with a null argument; it returns once the
    // start-up has finished.
    FindClass(QStringLiteral("TAplicacion"))(nullptr);

    EXPECT_EQ(Application->Terminated(), !c.menu);
    EXPECT_EQ(bool(FMenu), c.menu);
    // Dialogo is made only when the menu is made.
    EXPECT_EQ(bool(Dialogo), c.menu);
    if (c.menu) {
        EXPECT_TRUE(FMenu->isVisible());
        ASSERT_TRUE(Splash);
        EXPECT_FALSE(Splash->isVisible());
    }
    const QStringList msgs = textos(ModalKind::MessageBox);
    // Without a users file the zones are reported as modified and no menu is made, even with
    // security off. Entrada at level 3 refuses ana, who is level 5.
    EXPECT_EQ(msgs, c.mensaje.isEmpty() ? QStringList() : QStringList{c.mensaje});
}

INSTANTIATE_TEST_SUITE_P(
    Arranque, MenuArranque,
    ::testing::Values(CasoArranque{"SinSeguridad", 9, false, {}, true, ""},
                      CasoArranque{"LoginCancelado", 9, true, {{"ana", "1234", mrCancel}}, false, ""},
                      CasoArranque{"SinFicheroDeUsuarios", -1, false, {}, false, "Error: Las zonas se han modificado"},
                      CasoArranque{"NivelInsuficiente",
                                   3,
                                   true,
                                   {{"ana", "1234"}},
                                   false,
                                   "No tiene nivel suficiente para esta zona: Entrada"}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// ---- From a fresh install to logins on, through the windows alone ----

// "Control de Usuarios" opens while logins are off; "Usar Claves" is refused
// until some user may enter it; then it is stored, and the next start asks
// for the login, which the new administrator passes.
class ClavesDesdeCero : public utiltest::Arranque {
protected:
    // The settings dialog as the clerk uses it: tick "Usar Claves", "Aceptar".
    int usarClaves()
    {
        // Shows FConfig on the Programa tab, ticks chkSeguro and presses BEscribe. The form's
        // ModalResult becomes the answer to the FConfig modal.
        FConfig->Show();
        FConfig->PageControl->setCurrentWidget(FConfig->tabPrograma);
        FConfig->chkSeguro->click();
        FConfig->BEscribe->click();
        FConfig->Hide();
        return FConfig->ModalResult();
    }
    bool claves() const
    {
        // Reads the stored Seguridad flag from nrv.ini; false when the key is absent.
        return TIniFile(env.path(QStringLiteral("nrv.ini")))
            .ReadBool(QStringLiteral("Configuracion"), QStringLiteral("Seguridad"), false);
    }
    QStringList textos() const
    {
        // Texts of every modal recorded in vistos, in order.
        QStringList t;
        for (const ModalRequest& r : vistos)
            t << r.text;
        return t;
    }
};

TEST_F(ClavesDesdeCero, AnAdministratorThenUsarClavesThenTheLogin)
{
    const QString negativa = QStringLiteral("No se pueden usar claves:\n"
                                            "ningún usuario tiene nivel para Control de Usuarios.\n"
                                            "Añada uno en Utilidades > Control de Usuarios.");
    // alMostrar answers a modal form by name through the given function.
    alMostrar[QStringLiteral("FConfig")] = [this] { return usarClaves(); };
    alMostrar[QStringLiteral("FControlUsu")] = [] {
        FControlUsu->Show();
        // The Añadir action opens FDatUsuario, which the next entry fills in.
        FControlUsu->MAnadir->trigger();
        FControlUsu->Hide();
        return int(mrOk);
    };
    alMostrar[QStringLiteral("FDatUsuario")] = [] {
        FDatUsuario->EUsuario->setText(QStringLiteral("admin"));
        FDatUsuario->ENombre->setText(QStringLiteral("Administradora"));
        FDatUsuario->EClave->setText(QStringLiteral("s3creta"));
        FDatUsuario->EClave1->setText(QStringLiteral("s3creta"));
        // Level 0 for the new user, the level the users file stores below as admin=0.
        FDatUsuario->ENivel->setText(QStringLiteral("0"));
        return int(mrOk);
    };

    // No user yet: refused, nothing stored.
    menu("MConfiguracion");
    EXPECT_EQ(textos(), QStringList{negativa});
    EXPECT_FALSE(claves());
    EXPECT_FALSE(Config->Seguridad);

    // The administrator, through the menu while logins are off.
    ASSERT_TRUE(FMenu->Item(QStringLiteral("MControldeUsuarios"))->isVisible());
    menu("MControldeUsuarios");
    // Exactly one user after adding the administrator.
    ASSERT_EQ(FClave->Usuarios.size(), 1u);

    vistos.clear();
    menu("MConfiguracion");
    EXPECT_TRUE(textos().isEmpty()) << textos().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(claves());
    // The users file must already hold admin at level 0 with the Sha of the password when
    // Seguridad is saved.
    EXPECT_TRUE(
        env.readFile(QStringLiteral("nrvusu.ini")).contains("admin=0," + Sha(QStringLiteral("s3creta")).toLatin1()))
        << "written before the switch is stored";

    // The next start asks for the login.
    Application->DestroyComponents();
    nrvtest::NuevaAplicacion();
    int logins = 0;
    alMostrar[QStringLiteral("FClave")] = [&logins] {
        ++logins;
        FClave->EUsuario->setText(QStringLiteral("admin"));
        FClave->EClave->setText(QStringLiteral("s3creta"));
        return int(mrOk);
    };
    vistos.clear();
    formas.clear();
    // Lets the splash close as soon as the event loop runs, rather than waiting for its timer.
    QTimer::singleShot(0, [] {
        if (Splash)
            Splash->PuedeCerrar = true;
    });
    // Starts the program again; this time it must ask once for the login and pass it.
    FindClass(QStringLiteral("TAplicacion"))(nullptr);
    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(textos().isEmpty()) << textos().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(logins, 1);
    ASSERT_TRUE(FMenu);
    EXPECT_TRUE(FMenu->isVisible());
    EXPECT_TRUE(FClave->Abierta);
    // The logged-in user's display name comes from the record FDatUsuario created.
    EXPECT_EQ(FClave->UsuarioActual.Nombre, QStringLiteral("Administradora"));

    // Now behind its zone, which the administrator's level enters.
    alMostrar[QStringLiteral("FControlUsu")] = [] { return int(mrOk); };
    formas.clear();
    menu("MControldeUsuarios");
    // Only FControlUsu was shown, so the zone check let the administrator through.
    EXPECT_EQ(formas, QStringList{"FControlUsu"});
    EXPECT_TRUE(textos().isEmpty()) << textos().join(QLatin1Char('|')).toStdString();
}

} // namespace

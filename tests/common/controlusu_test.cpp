// The user administration window and the user data dialog, driven through
// their menu items with scripted dialogs: adding (the entry tests in order,
// refused logins), removing, editing (the password kept when left empty),
// zone levels, the access log, and the changes that would leave nobody able
// to administer users. The file written at the end is read back.
#include "common/ControlUsu.h"

#include "common/Clave.h"
#include "common/Config.h"
#include "common/Funciones.h"
#include "common/Usuario.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/Text1252.h"

#include "tests/support/TestEnv.h"

#include <QAction>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

using namespace nrv;

namespace {

// What is typed into the user data dialog at one showing, and the button.
struct Tecleo {
    // Texts typed into the login, name, first password, repeated password and level edits; the
    // level is text so that non-numeric and out-of-range entries can be tried.
    QString usuario, nombre, clave, clave1, nivel;
    // The modal result the scripted dialog returns after typing; mrCancel makes the showing end as
    // cancelled.
    int resultado = mrOk;
    bool soloClaves = false; // leave login, name and level as the dialog shows them
};

// What the dialog showed.
struct Vista {
    // Read from the dialog before anything is typed, so these hold what the dialog opened with,
    // not the scripted entry.
    QString caption, usuario, nombre, nivel;
    // Whether each edit was enabled at the showing; these have no defaults but responde always
    // fills all four.
    bool usuarioActivo, nombreActivo, claveActiva, nivelActivo;
};

// An extra users-file line for carl at level 0; the admin cases add it after ana and bea, so carl
// sits in grid row 2.
const QString kCarl = QStringLiteral("carl=0,") + Sha(QStringLiteral("c")) + QStringLiteral(",Carlos");

// Fixture for the user administration window: each test gets a fresh TApplication, a temporary
// data directory and a Config with both security flags on, and every modal request raised by the
// code goes through responde.
class ControlUsuTest : public ::testing::Test {
protected:
    // The application is made first because TConfig is built on Application; the flags are set
    // before any form is created so the forms see them.
    void SetUp() override
    {
        app_ = std::make_unique<TApplication>();
        DirDatos = env.dataDir();
        Config = new TConfig(Application);
        Config->Seguridad = true;
        Config->RegistraUsuarios = true;
        // Captures this, so the scripted queues below are read at the time each dialog opens.
        ModalScript::SetResponder([this](const ModalRequest& r) { return responde(r); });
    }
    void TearDown() override
    {
        // The forms go before Config and before the application they were created in; DirDatos and
        // ModalScript are reset so the next test starts with nothing left over.
        delete FControlUsu.data();
        delete FDatUsuario.data();
        delete FClave.data();
        delete Config;
        Config = nullptr;
        DirDatos.clear();
        ModalScript::Reset();
        app_.reset();
    }

    // A sealed users file: the zones given, ana (5), bea (2) and the extra lines.
    void fichero(const QStringList& zonas, const QStringList& mas = {}) const
    {
        // The seal is every zone line with its '=' removed, concatenated and hashed; for the
        // default zones "Entrada=9" and "Revisión=2" it hashes "Entrada9Revisión2" and is stored
        // as Zonas under [Hash].
        QStringList l{QStringLiteral("[Zonas]")};
        QString sello;
        for (const QString& z : zonas) {
            l << z;
            // QString::remove changes the string in place, so a copy is taken to keep z unchanged
            // for the line already added.
            sello += QString(z).remove(QLatin1Char('='));
        }
        // The extra lines come after ana and bea, so they take grid rows 2 onward in the order
        // given.
        l << QStringLiteral("[Usuarios]")
          << QStringLiteral("ana=5,") + Sha(QStringLiteral("1234")) + QStringLiteral(",Ana")
          << QStringLiteral("bea=2,") + Sha(QStringLiteral("abc")) + QStringLiteral(",Beatriz") << mas
          << QStringLiteral("[Hash]") << QStringLiteral("Zonas=") + Sha(sello);
        // Lines end in CRLF, including the last, and the text is encoded as CP1252, which keeps
        // the accented zone name in one byte.
        env.writeFile(QStringLiteral("nrvusu.ini"), toCp1252(l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }
    // Writes the file, then creates FClave, which loads it, and only then the window, which shows
    // FClave's users and zones.
    void abre(const QStringList& zonas = {QStringLiteral("Entrada=9"), QStringLiteral("Revisión=2")},
              const QStringList& mas = {})
    {
        fichero(zonas, mas);
        Application->CreateForm(FClave);
        // Stops the test if loading the file ended the application, since the window would then
        // have nothing to show.
        ASSERT_FALSE(Application->Terminated());
        Application->CreateForm(FControlUsu);
        FControlUsu->Show();
        // Clears the record of showings so that Shown() only lists the requests raised by the
        // action under test.
        ModalScript::ClearShown();
    }

    // The user data dialog is filled from tecleos; any other form is cancelled; message and input
    // boxes are recorded in mensajes and answered from entrada or respuestas.
    ModalAnswer responde(const ModalRequest& r)
    {
        if (r.kind == ModalKind::Form && r.text == QLatin1String("FDatUsuario")) {
            TFDatUsuario& d = *FDatUsuario;
            // Recorded at every showing of the dialog, refused ones included, which is how the
            // tests count showings.
            vistas.push_back({d.Caption(), d.EUsuario->text(), d.ENombre->text(), d.ENivel->text(),
                              d.EUsuario->isEnabled(), d.ENombre->isEnabled(), d.EClave->isEnabled(),
                              d.ENivel->isEnabled()});
            // With nothing scripted the dialog is cancelled, which stops a refused entry from
            // reopening the dialog again and again.
            if (tecleos.empty())
                return {mrCancel, {}};
            const Tecleo t = tecleos.front();
            tecleos.pop_front();
            if (!t.soloClaves) {
                d.EUsuario->setText(t.usuario);
                d.ENombre->setText(t.nombre);
                d.ENivel->setText(t.nivel);
            }
            d.EClave->setText(t.clave);
            d.EClave1->setText(t.clave1);
            return {t.resultado, {}};
        }
        if (r.kind == ModalKind::Form)
            return {mrCancel, {}};
        // The text of input boxes is recorded too, so a zone level change leaves its prompt as the
        // first message.
        mensajes << r.text;
        if (r.kind == ModalKind::InputBox)
            return {mrOk, entrada};
        // Answers are used in order; once they run out every box gets mrOk.
        if (!respuestas.empty()) {
            const int x = respuestas.front();
            respuestas.pop_front();
            return {x, {}};
        }
        return {mrOk, {}};
    }

    // One grid row as texts, with an empty string for a cell that has no item.
    QStringList fila(QTableWidget* g, int row) const
    {
        QStringList r;
        for (int c = 0; c < g->columnCount(); ++c)
            r << (g->item(row, c) ? g->item(row, c)->text() : QString());
        return r;
    }
    // The users file once the application has ended.
    QString alSalir()
    {
        // Deleting the window and FClave is what gets the users file written, so after this call
        // both forms are gone.
        delete FControlUsu.data();
        delete FClave.data();
        return fromCp1252(env.readFile(QStringLiteral("nrvusu.ini")));
    }

    // Temporary data directory that the users file and the log are written to and read from.
    nrvtest::TempEnv env;
    std::unique_ptr<TApplication> app_;
    // Entries for successive showings of the user data dialog, used front first.
    std::deque<Tecleo> tecleos;
    // One entry per showing of the user data dialog.
    std::vector<Vista> vistas;
    // Answers for message boxes, used front first.
    std::deque<int> respuestas;
    // The text every input box returns.
    QString entrada;
    QStringList mensajes;
};

TEST_F(ControlUsuTest, TheGridsMirrorTheLists)
{
    abre();
    EXPECT_EQ(FControlUsu->Caption(), QStringLiteral("Control de Usuarios"));
    EXPECT_EQ(FControlUsu->PageControl->currentWidget(), FControlUsu->tabUsuarios);
    // The row count holds only the users, so row 1 is bea; the column titles are header items, not
    // a row.
    ASSERT_EQ(FControlUsu->StringGrid->rowCount(), 2);
    EXPECT_EQ(FControlUsu->StringGrid->horizontalHeaderItem(0)->text(), QStringLiteral("Usuario"));
    EXPECT_EQ(fila(FControlUsu->StringGrid, 1), (QStringList{"bea", "2", "Beatriz"}));
    ASSERT_EQ(FControlUsu->sgZonas->rowCount(), 2);
    EXPECT_EQ(fila(FControlUsu->sgZonas, 1), (QStringList{"Revisión", "2"}));
    EXPECT_EQ(FControlUsu->PageControl->tabText(2), QStringLiteral("Bitacora"));
    // The level change item is enabled only while the zones page is current.
    EXPECT_FALSE(FControlUsu->MCambiarNivel->isEnabled());
    FControlUsu->PageControl->setCurrentWidget(FControlUsu->tabZonas);
    EXPECT_TRUE(FControlUsu->MCambiarNivel->isEnabled());
}

// ---- Adding ----

struct CasoAlta {
    const char* nombre;
    std::vector<Tecleo> tecleos;
    QStringList mensajes;
};

class Alta : public ControlUsuTest, public ::testing::WithParamInterface<CasoAlta> {};

TEST_P(Alta, RefusedEntriesShowTheirMessageAndAddNothing)
{
    // One trigger runs the whole add loop: each refused entry shows its message and reopens the
    // dialog, so the showings match the scripted entries one to one.
    abre();
    tecleos.assign(GetParam().tecleos.begin(), GetParam().tecleos.end());
    FControlUsu->MAnadir->trigger();
    EXPECT_TRUE(tecleos.empty());
    EXPECT_EQ(mensajes, GetParam().mensajes);
    EXPECT_EQ(int(vistas.size()), int(GetParam().tecleos.size()));
    EXPECT_EQ(vistas.front().caption, QStringLiteral("Nuevo Usuario"));
    // A new user's dialog starts at level 9.
    EXPECT_EQ(vistas.front().nivel, QStringLiteral("9"));
    EXPECT_EQ(FControlUsu->StringGrid->rowCount(), 2);
    // No user was added, so nothing is marked as changed.
    EXPECT_FALSE(FClave->HayCambios);
}

// Passwords equal, level valid and a new login, so its checks pass with no message and the cancel
// alone ends the dialog without adding.
const Tecleo kCancela{"dora", "", "", "", "3", mrCancel};

// TresPruebasEnOrden passes each check in turn, so the messages come in order: equal passwords, a
// numeric level, then a level from 0 to 9. A login of spaces counts as empty, ANA clashes with ana
// whatever the case, '=' or a bracketed login is refused, and so is a name with a character that
// CP1252 cannot hold.
INSTANTIATE_TEST_SUITE_P(
    Usuarios, Alta,
    ::testing::Values(
        CasoAlta{"TresPruebasEnOrden",
                 {{"dora", "Dora", "a", "b", "3"},
                  {"dora", "Dora", "a", "a", "x"},
                  {"dora", "Dora", "a", "a", "10"},
                  kCancela},
                 {"Las dos claves deben ser iguales", "El nivel ha de ser un numero",
                  "El nivel debe estar comprendido entre 0 y 9"}},
        // The test also runs after a cancel: its message shows, then the dialog ends.
        CasoAlta{
            "CancelaConClavesDistintas", {{"dora", "", "a", "b", "3", mrCancel}}, {"Las dos claves deben ser iguales"}},
        CasoAlta{"UsuarioEnBlanco", {{"  ", "", "", "", "3"}, kCancela}, {"Debe indicar el usuario"}},
        CasoAlta{"UsuarioRepetido", {{"ANA", "", "", "", "3"}, kCancela}, {"El usuario ya existe"}},
        CasoAlta{
            "UsuarioConIgual", {{"a=b", "", "", "", "3"}, kCancela}, {"El usuario contiene caracteres no válidos"}},
        CasoAlta{
            "UsuarioComoSeccion", {{"[x]", "", "", "", "3"}, kCancela}, {"El usuario contiene caracteres no válidos"}},
        CasoAlta{"NombreQueNoCabe",
                 {{"dora", "Dora \u4e2d", "", "", "3"}, kCancela},
                 {"El nombre contiene caracteres no válidos"}}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(ControlUsuTest, ANewUserShowsAtOnceLogsInAndIsWrittenAtTheEnd)
{
    abre();
    // The spaces around the login are trimmed: the grid shows "dora".
    tecleos = {{" dora ", "Dora Gil", "abc", "abc", "3"}};
    FControlUsu->MAnadir->trigger();
    EXPECT_TRUE(mensajes.isEmpty());
    ASSERT_EQ(FControlUsu->StringGrid->rowCount(), 3);
    EXPECT_EQ(fila(FControlUsu->StringGrid, 2), (QStringList{"dora", "3", "Dora Gil"}));
    EXPECT_TRUE(FClave->HayCambios);

    // The session is closed and the login form is filled with the new user, so pide must find dora
    // in the list with her password.
    FClave->CierraSesion();
    ModalScript::SetResponder([](const ModalRequest& r) {
        if (r.kind == ModalKind::Form) {
            FClave->EUsuario->setText(QStringLiteral("dora"));
            FClave->EClave->setText(QStringLiteral("abc"));
        }
        return ModalAnswer{mrOk, {}};
    });
    EXPECT_TRUE(FClave->pide(QStringLiteral("Entrada")));
    EXPECT_EQ(FClave->UsuarioActual.Nivel, 3);
    // The written line holds the login, the level, the password's hash and the name in quotes.
    EXPECT_TRUE(
        alSalir().contains(QStringLiteral("\r\ndora=3,A9993E364706816ABA3E25717850C26C9CD0D89D,\"Dora Gil\"\r\n")));
}

// ---- Removing ----

TEST_F(ControlUsuTest, RemovingAsksFirstAndTheUserLeavesTheFile)
{
    abre();
    // Row 0 is ana.
    FControlUsu->StringGrid->setCurrentCell(0, 0);
    // The confirmation is declined, so the user stays and exactly one question with two buttons
    // was shown.
    respuestas = {mrCancel};
    FControlUsu->MEliminar->trigger();
    EXPECT_EQ(FControlUsu->StringGrid->rowCount(), 2);
    ASSERT_EQ(ModalScript::Shown().size(), 1u);
    const ModalRequest& r = ModalScript::Shown().front();
    EXPECT_EQ(r.text, QStringLiteral("Está a punto de eliminar el usuario 'ana'\n\r¿Continuar?"));
    EXPECT_EQ(r.icon, ModalIcon::Question);
    EXPECT_EQ(r.buttons.size(), 2);

    // Confirmed this time, so ana goes and bea moves up to row 0.
    respuestas = {mrOk};
    FControlUsu->MEliminar->trigger();
    ASSERT_EQ(FControlUsu->StringGrid->rowCount(), 1);
    EXPECT_EQ(fila(FControlUsu->StringGrid, 0).first(), QStringLiteral("bea"));
    const QString f = alSalir();
    EXPECT_FALSE(f.contains(QStringLiteral("ana=")));
    EXPECT_TRUE(f.contains(QStringLiteral("\r\nbea=2,")));
}

// ---- Editing ----

struct CasoEdicion {
    const char* nombre;
    Tecleo tecleo;
    QString clave; // the password that logs bea in afterwards
    QStringList fila;
};

class Edicion : public ControlUsuTest, public ::testing::WithParamInterface<CasoEdicion> {};

TEST_P(Edicion, ChangesNameAndLevelAndThePasswordOnlyWhenTyped)
{
    abre();
    // Row 1 is bea, which is also Usuarios[1], since the grid follows the order of FClave's list.
    FControlUsu->StringGrid->setCurrentCell(1, 0);
    tecleos = {GetParam().tecleo};
    FControlUsu->MEditar->trigger();
    ASSERT_EQ(vistas.size(), 1u);
    EXPECT_EQ(vistas[0].caption, QStringLiteral("Usuario"));
    EXPECT_EQ(vistas[0].usuario, QStringLiteral("bea"));
    EXPECT_EQ(vistas[0].nombre, QStringLiteral("Beatriz"));
    EXPECT_EQ(vistas[0].nivel, QStringLiteral("2"));
    // The login cannot be edited, so the "bea" in the scripted entry goes into a disabled edit.
    EXPECT_FALSE(vistas[0].usuarioActivo);
    EXPECT_TRUE(vistas[0].nombreActivo && vistas[0].claveActiva && vistas[0].nivelActivo);
    EXPECT_EQ(fila(FControlUsu->StringGrid, 1), GetParam().fila);
    EXPECT_TRUE(FClave->Usuarios[1]->CompruebaClave(GetParam().clave));
}

// SoloElNivel leaves both password edits empty and bea still logs in with "abc"; ClaveNueva
// changes the name and the password; Cancelada types everything and then cancels, so nothing
// changes.
INSTANTIATE_TEST_SUITE_P(
    Usuarios, Edicion,
    ::testing::Values(
        // Both password edits empty: the password stays (not the empty one).
        CasoEdicion{"SoloElNivel", {"bea", "Beatriz", "", "", "4"}, "abc", {"bea", "4", "Beatriz"}},
        CasoEdicion{"ClaveNueva", {"bea", "Bea Ruiz", "zz", "zz", "2"}, "zz", {"bea", "2", "Bea Ruiz"}},
        CasoEdicion{"Cancelada", {"bea", "Otra", "zz", "zz", "0", mrCancel}, "abc", {"bea", "2", "Beatriz"}}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(ControlUsuTest, ThePasswordChangeOfTheLoginUsesTheUserDialog)
{
    abre();
    // The login form is filled as bea; the user data dialog and any boxes still go through
    // responde.
    ModalScript::SetResponder([this](const ModalRequest& r) {
        if (r.kind == ModalKind::Form && r.text == QLatin1String("FClave")) {
            FClave->EUsuario->setText(QStringLiteral("bea"));
            FClave->EClave->setText(QStringLiteral("abc"));
            return ModalAnswer{mrOk, {}};
        }
        return responde(r);
    });
    ASSERT_TRUE(FClave->pide(QStringLiteral("Entrada")));
    // soloClaves leaves the login, name and level as shown and types only the two passwords.
    tecleos = {{"", "", "nueva", "nueva", "", mrOk, true}};
    FClave->CambiaClave();
    ASSERT_EQ(vistas.size(), 1u);
    EXPECT_EQ(vistas[0].caption, QStringLiteral("Nueva Clave"));
    EXPECT_EQ(vistas[0].usuario, QStringLiteral("bea"));
    // Only the password edits are enabled, and the level stays 2 after the change.
    EXPECT_FALSE(vistas[0].usuarioActivo || vistas[0].nombreActivo || vistas[0].nivelActivo);
    EXPECT_TRUE(vistas[0].claveActiva);
    EXPECT_TRUE(FClave->Usuarios[1]->CompruebaClave(QStringLiteral("nueva")));
    EXPECT_EQ(FClave->Usuarios[1]->Nivel, 2);
}

// ---- Zone levels ----

struct CasoNivel {
    const char* nombre;
    QString texto;
    QStringList mensajes;
    QString nivel;
};

class NivelZona : public ControlUsuTest, public ::testing::WithParamInterface<CasoNivel> {};

TEST_P(NivelZona, TheZoneTakesAValidLevel)
{
    abre();
    FControlUsu->PageControl->setCurrentWidget(FControlUsu->tabZonas);
    // Row 1 of the zones grid is Revisión, at level 2.
    FControlUsu->sgZonas->setCurrentCell(1, 0);
    entrada = GetParam().texto;
    FControlUsu->MCambiarNivel->trigger();
    ASSERT_GE(ModalScript::Shown().size(), 1u);
    const ModalRequest& r = ModalScript::Shown().front();
    EXPECT_EQ(r.kind, ModalKind::InputBox);
    EXPECT_EQ(r.caption, QStringLiteral("Zona: Revisión"));
    EXPECT_EQ(r.text, QStringLiteral("Nuevo nivel"));
    // The input box opens with the zone's current level.
    EXPECT_EQ(r.value, QStringLiteral("2"));
    // The first message is the input box's own prompt, so only the later ones are compared.
    EXPECT_EQ(mensajes.mid(1), GetParam().mensajes);
    EXPECT_EQ(fila(FControlUsu->sgZonas, 1).last(), GetParam().nivel);
}

// Text that is not a number or lies outside 0 to 9 shows its message and leaves the level at 2;
// the wording differs from the user dialog's ("numérico" against "numero").
INSTANTIATE_TEST_SUITE_P(
    Zonas, NivelZona,
    ::testing::Values(CasoNivel{"Tres", "3", {}, "3"},
                      CasoNivel{"NoNumerico", "x", {"El nivel ha de ser numérico"}, "2"},
                      CasoNivel{"FueraDeRango", "10", {"El nivel debe estar comprendido entre 0 y 9"}, "2"}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(ControlUsuTest, ANewZoneLevelIsSealedIntoTheFileAtTheEnd)
{
    abre();
    FControlUsu->PageControl->setCurrentWidget(FControlUsu->tabZonas);
    FControlUsu->sgZonas->setCurrentCell(1, 0);
    entrada = QStringLiteral("3");
    FControlUsu->MCambiarNivel->trigger();
    const QString f = alSalir();
    // The zone line is rewritten, and so is the seal, computed from the new zone lines as fichero
    // does.
    EXPECT_TRUE(f.contains(QStringLiteral("\r\nRevisión=3\r\n")));
    EXPECT_TRUE(f.contains(QStringLiteral("\r\nZonas=4860E7B88A3DFBD0B4B9A5AC0D735E5A345ABFF3\r\n")));
    // A new FClave reads the written file; the application still running and the new level loaded
    // show the new seal matches the zones.
    Application->CreateForm(FClave);
    EXPECT_FALSE(Application->Terminated());
    EXPECT_EQ(FClave->Zonas[1]->Nivel, 3);
}

// ---- Nobody left to administer ----

struct CasoAdmin {
    const char* nombre;
    QStringList zonas;
    QStringList mas; // users besides ana (5) and bea (2)
    // The change under test, run on the fixture, which is always an Administrador here, hence the
    // static_cast in each case.
    std::function<void(ControlUsuTest&)> cambio;
    // Whether the change must be refused.
    bool rechazado;
};

class Administrador : public ControlUsuTest, public ::testing::WithParamInterface<CasoAdmin> {
public:
    // Selects the row and confirms the removal question.
    void elimina(int fila)
    {
        FControlUsu->StringGrid->setCurrentCell(fila, 0);
        respuestas = {mrOk};
        FControlUsu->MEliminar->trigger();
    }
    // Edits the row with a new level; the password edits stay empty, so the password is kept.
    void nivelUsuario(int fila, const char* nivel)
    {
        FControlUsu->StringGrid->setCurrentCell(fila, 0);
        tecleos = {{"", "x", "", "", QString::fromLatin1(nivel)}};
        FControlUsu->MEditar->trigger();
    }
    // Sets the level of a zone through the input box.
    void nivelZona(int fila, const char* nivel)
    {
        FControlUsu->PageControl->setCurrentWidget(FControlUsu->tabZonas);
        FControlUsu->sgZonas->setCurrentCell(fila, 0);
        entrada = QString::fromLatin1(nivel);
        FControlUsu->MCambiarNivel->trigger();
    }
};

TEST_P(Administrador, AChangeThatShutsEveryoneOutOfUserControlIsRefused)
{
    const CasoAdmin& c = GetParam();
    abre(c.zonas, c.mas);
    // Every user and zone with its level, taken before the change to compare afterwards.
    const auto antes = [] {
        std::vector<std::pair<QString, int>> r;
        for (const auto& u : FClave->Usuarios)
            r.emplace_back(u->Usuario, u->Nivel);
        for (const auto& z : FClave->Zonas)
            r.emplace_back(z->Nombre, z->Nivel);
        return r;
    }();
    // Clears the messages from opening so only those of the change are looked at.
    mensajes.clear();
    c.cambio(*this);
    const QString refusal = QStringLiteral("Debe quedar algún usuario con nivel para Control de Usuarios");
    EXPECT_EQ(mensajes.contains(refusal), c.rechazado);
    std::vector<std::pair<QString, int>> despues;
    for (const auto& u : FClave->Usuarios)
        despues.emplace_back(u->Usuario, u->Nivel);
    for (const auto& z : FClave->Zonas)
        despues.emplace_back(z->Nombre, z->Nivel);
    // A refused change leaves every level and the list of users as they were and marks nothing as
    // changed; an accepted one does both.
    EXPECT_EQ(despues == antes, c.rechazado);
    EXPECT_EQ(FClave->HayCambios, !c.rechazado);
}

// "Control de Usuarios" at level 0: of ana (5), bea (2) and carl (0) only carl can reach it.
const QStringList kZonasAdmin{QStringLiteral("Entrada=9"), QStringLiteral("Control de Usuarios=0")};

// A user can administer when its level is no higher than the zone's. Removing carl (row 2) or
// raising him to 1 is refused, but not when dan (0) remains or when ana (row 0) goes. With the
// zone at 2, bea administers and lowering the zone to 1 is refused. With the zone at 1 nobody
// could before, and removing bea (row 1) is accepted.
INSTANTIATE_TEST_SUITE_P(
    Usuarios, Administrador,
    ::testing::Values(CasoAdmin{"EliminarElUltimo",
                                kZonasAdmin,
                                {kCarl},
                                [](ControlUsuTest& fx) { static_cast<Administrador&>(fx).elimina(2); },
                                true},
                      CasoAdmin{"BajarElNivelDelUltimo",
                                kZonasAdmin,
                                {kCarl},
                                [](ControlUsuTest& fx) { static_cast<Administrador&>(fx).nivelUsuario(2, "1"); },
                                true},
                      CasoAdmin{"EliminarUnoDeDos",
                                kZonasAdmin,
                                {kCarl, QStringLiteral("dan=0,X,Dan")},
                                [](ControlUsuTest& fx) { static_cast<Administrador&>(fx).elimina(2); },
                                false},
                      CasoAdmin{"EliminarOtro",
                                kZonasAdmin,
                                {kCarl},
                                [](ControlUsuTest& fx) { static_cast<Administrador&>(fx).elimina(0); },
                                false},
                      CasoAdmin{"SubirLaZonaPorEncimaDeTodos",
                                {QStringLiteral("Entrada=9"), QStringLiteral("Control de Usuarios=2")},
                                {},
                                [](ControlUsuTest& fx) { static_cast<Administrador&>(fx).nivelZona(1, "1"); },
                                true},
                      CasoAdmin{"SinNadieQueAdministreAntes",
                                {QStringLiteral("Entrada=9"), QStringLiteral("Control de Usuarios=1")},
                                {},
                                [](ControlUsuTest& fx) { static_cast<Administrador&>(fx).elimina(1); },
                                false}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// ---- The access log ----

TEST_F(ControlUsuTest, TheLogShowsOnItsPageAndEmptiesOnlyOnYes)
{
    // A line longer than the page's limit, to see it shortened to 100 characters.
    const QString larga(130, QLatin1Char('x'));
    env.writeFile(QStringLiteral("usu.log"),
                  toCp1252(QStringLiteral("01/03/2026 10:00:00 PC: Entrada: ana(5): Autorizado\r\n") + larga +
                           QStringLiteral("\r\n")));
    abre();
    // The log is not read until its page is shown.
    EXPECT_FALSE(FControlUsu->LogAbierto());
    FControlUsu->PageControl->setCurrentWidget(FControlUsu->tabLog);
    ASSERT_EQ(FControlUsu->mtLog->rowCount(), 2);
    EXPECT_EQ(FControlUsu->mtLog->item(0)->text(),
              QStringLiteral("01/03/2026 10:00:00 PC: Entrada: ana(5): Autorizado"));
    EXPECT_EQ(FControlUsu->mtLog->item(1)->text(), larga.left(100));
    EXPECT_EQ(FControlUsu->mtLog->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Linea"));

    // Answered No: the rows stay and the file keeps its contents.
    respuestas = {mrNo};
    FControlUsu->MBorraBitacora->trigger();
    EXPECT_EQ(mensajes, QStringList{QStringLiteral("¿Esta seguro?")});
    EXPECT_EQ(FControlUsu->mtLog->rowCount(), 2);
    EXPECT_GT(env.readFile(QStringLiteral("usu.log")).size(), 0);

    // Answered Yes: the file is emptied but still exists, and the log stays open.
    respuestas = {mrYes};
    FControlUsu->MBorraBitacora->trigger();
    EXPECT_TRUE(env.exists(QStringLiteral("usu.log")));
    EXPECT_EQ(env.readFile(QStringLiteral("usu.log")).size(), 0);
    EXPECT_EQ(FControlUsu->mtLog->rowCount(), 0);
    EXPECT_TRUE(FControlUsu->LogAbierto());

    // Hiding closes the log; the next showing starts on the users' page.
    FControlUsu->Hide();
    EXPECT_FALSE(FControlUsu->LogAbierto());
    FControlUsu->Show();
    EXPECT_EQ(FControlUsu->PageControl->currentWidget(), FControlUsu->tabUsuarios);
}

} // namespace

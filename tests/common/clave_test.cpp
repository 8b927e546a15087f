// Users, zones and login: "nrvusu.ini" with its seal, pide by level and
// zone, the attempts, "usu.log", the password change and the write-back.
#include "common/Clave.h"

#include "common/Config.h"
#include "common/Funciones.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/Text1252.h"

#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

using namespace nrv;

namespace {

const QString kSello = QStringLiteral("01C08A4FFE7066364199D1E276FF43BED89033A3"); // Sha("Entrada9Revisión2")

// One answer to a showing of a form: what is typed and the button.
struct Tecleo {
    QString uno, dos; // login and password, or the two new-password entries
    int resultado = mrOk;
};

// Fixture for the login tests. Each test gets a temporary data directory, a fresh application and
// a config with security and user logging switched on. Every modal form is answered from the
// tecleos queue, front first.
class ClaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_ = std::make_unique<TApplication>(); // a fresh one: a terminated one stays so
        // Points the data directory at the temporary one, so nrvusu.ini and usu.log are read and
        // written there and never in a real installation.
        DirDatos = env.dataDir();
        Config = new TConfig(Application);
        // Security and user logging start on; a test that wants them off changes them before
        // crea(), because the form reads them when it is built.
        Config->Seguridad = true;
        Config->RegistraUsuarios = true;
        // Every modal request goes through responde; tests that must look inside the widgets while
        // the form is shown replace this responder with their own.
        ModalScript::SetResponder([this](const ModalRequest& r) { return responde(r); });
    }
    void TearDown() override
    {
        // The login form is destroyed first, while Config and the application still exist, because
        // destroying it writes back pending changes; several tests delete it themselves, so the
        // pointer may already be cleared here.
        delete FClave.data();
        delete Config;
        Config = nullptr;
        DirDatos.clear();
        // Clears the responder and the record of shown modals so the next test starts with
        // neither.
        ModalScript::Reset();
        app_.reset();
    }

    // Message boxes are simply accepted. Each form showing is counted by its name, then the front
    // answer is typed in. An empty queue answers mrCancel, so any loop that keeps asking ends. The
    // login form is filled through its own members; any other form, such as the new-password one,
    // is filled by finding its line edits named EClave and EClave1.
    ModalAnswer responde(const ModalRequest& r)
    {
        if (r.kind != ModalKind::Form)
            return {mrOk, QString()};
        ++formas[r.text];
        if (tecleos.empty())
            return {mrCancel, QString()};
        Tecleo t = tecleos.front();
        tecleos.pop_front();
        if (r.text == QLatin1String("FClave")) {
            FClave->EUsuario->setText(t.uno);
            FClave->EClave->setText(t.dos);
        } else {
            r.widget->findChild<QLineEdit*>(QStringLiteral("EClave"))->setText(t.uno);
            r.widget->findChild<QLineEdit*>(QStringLiteral("EClave1"))->setText(t.dos);
        }
        return {t.resultado, QString()};
    }

    // Builds the file bytes as the program reads them: lines joined with CR LF, a final CR LF, and
    // code page 1252, so "Revisión" takes one byte per letter.
    static QByteArray ini(const QStringList& lines)
    {
        return toCp1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }
    void escribeUsuarios(const QStringList& lines) const { env.writeFile(QStringLiteral("nrvusu.ini"), ini(lines)); }
    // The standard users file. Zone Entrada has level 9 and Revisión level 2. ana has level 5 and
    // password 1234, bea has level 2 and abc, carl has level 0 and an empty password. Only the
    // zones are sealed; there is no users' seal, as in a file of an older build.
    void fichero()
    {
        escribeUsuarios({
            QStringLiteral("[Zonas]"),
            QStringLiteral("Entrada=9"),
            QStringLiteral("Revisión=2"),
            QStringLiteral("[Usuarios]"),
            QStringLiteral("ana=5,") + Sha(QStringLiteral("1234")) + QStringLiteral(",\"Ana Ruiz\""),
            QStringLiteral("bea=2,") + Sha(QStringLiteral("abc")) + QStringLiteral(",Beatriz"),
            QStringLiteral("carl=0,") + Sha(QString()) + QStringLiteral(",Carlos"),
            QStringLiteral("[Hash]"),
            QStringLiteral("Zonas=") + kSello,
        });
    }
    // Building the form is what reads nrvusu.ini and checks its seals; a bad file terminates the
    // application during this call.
    void crea() { Application->CreateForm(FClave); }

    // Texts of the message boxes shown so far, in order; form showings are left out.
    QStringList errores() const
    {
        QStringList r;
        for (const ModalRequest& m : ModalScript::Shown())
            if (m.kind == ModalKind::MessageBox)
                r << m.text;
        return r;
    }
    // Splitting on CR LF leaves an empty last piece after the final line break, which is dropped.
    // An empty file thus gives an empty list, not one blank line.
    QStringList log() const
    {
        const QString t = fromCp1252(env.readFile(QStringLiteral("usu.log")));
        QStringList lines = t.split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // A log line: "dd/mm/yyyy hh:nn:ss <computer>: " followed by rest.
    static bool lineaLog(const QString& line, const QString& rest)
    {
        // The prefix is exactly 20 characters: 10 for the date, one space, 8 for the time and one
        // more space. So mid(20) starts at the computer name.
        static const QRegularExpression fecha(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d "));
        const QString pc = GetCurrentComputerName() + QStringLiteral(": ");
        return fecha.match(line).hasMatch() && line.mid(20) == pc + rest;
    }

    nrvtest::TempEnv env;
    std::unique_ptr<TApplication> app_;
    // Answers waiting to be typed, used front first; what is left after a call shows how many
    // showings it took.
    std::deque<Tecleo> tecleos;
    // How many times each form, by name, was shown.
    std::map<QString, int> formas;
};

// ---- Login outcomes by level and zone ----

struct CasoAcceso {
    const char* nombre;
    QString usuario, clave, zona;
    // What pide must return for this case.
    bool respuesta;
    QString error;  // message shown, "" for none
    QString finLog; // the log line after "<computer>: ", "" for none
};

class Acceso : public ClaveTest, public ::testing::WithParamInterface<CasoAcceso> {};

TEST_P(Acceso, LevelAndZoneDecide)
{
    const CasoAcceso& c = GetParam();
    fichero();
    crea();
    // A single answer is queued; a second showing would get mrCancel, and the count check below
    // would fail.
    tecleos = {{c.usuario, c.clave}};

    EXPECT_EQ(FClave->pide(c.zona), c.respuesta);

    EXPECT_EQ(formas[QStringLiteral("FClave")], 1);
    // Abierta stays set even when the zone is refused; only cancelling or four refusals leave it
    // clear.
    EXPECT_TRUE(FClave->Abierta) << "a found user opens the login whatever the zone";
    EXPECT_EQ(errores(), c.error.isEmpty() ? QStringList() : QStringList{c.error});
    const QStringList l = log();
    if (c.finLog.isEmpty()) {
        EXPECT_TRUE(l.isEmpty()) << l.join(QLatin1Char('|')).toStdString();
    } else {
        ASSERT_EQ(l.size(), 1);
        EXPECT_TRUE(lineaLog(l.first(), c.finLog)) << l.first().toStdString();
    }
}

// Logins and zones match without regard to case, and blanks around the login are ignored. A user
// gets into a zone only when the user's level is not above the zone's: ana (5) gets into Entrada
// (9) but not Revisión (2). A refusal logs the login as typed; an approval logs the stored login
// and level. An unknown zone shows its message and writes no log line.
INSTANTIATE_TEST_SUITE_P(
    Niveles, Acceso,
    ::testing::Values(
        CasoAcceso{"Nivel5EnZona9", "ana", "1234", "Entrada", true, "", "Entrada: ana(5): Autorizado"},
        CasoAcceso{"Nivel5EnZona2", "ANA", "1234", "revisión", false,
                   "No tiene nivel suficiente para esta zona: revisión", "revisión: ANA: DENEGADO"},
        CasoAcceso{"Nivel2EnZona2", "bea", "abc", "Revisión", true, "", "Revisión: bea(2): Autorizado"},
        CasoAcceso{"Nivel0ClaveVacia", "carl", "", "REVISIÓN", true, "", "REVISIÓN: carl(0): Autorizado"},
        CasoAcceso{"LoginConBlancos", "  bea ", "abc", "Entrada", true, "", "Entrada: bea(2): Autorizado"},
        CasoAcceso{"ZonaNoDefinida", "bea", "abc", "Facturado", false, "Zona no definida: Facturado", ""}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// Once ana is logged in, further calls answer from her level without showing the form, so it is
// still shown only once. Each answer still writes a log line: three calls, three lines.
TEST_F(ClaveTest, AnOpenLoginAnswersByLevelWithoutTheWindow)
{
    fichero();
    crea();
    tecleos = {{QStringLiteral("ana"), QStringLiteral("1234")}};
    ASSERT_TRUE(FClave->pide(QStringLiteral("Entrada")));
    EXPECT_FALSE(FClave->pide(QStringLiteral("Revisión")));
    EXPECT_TRUE(FClave->pide(QStringLiteral("entrada")));
    EXPECT_EQ(formas[QStringLiteral("FClave")], 1);
    EXPECT_EQ(log().size(), 3);

    // Closing the session makes the next pide show the form again, this time for bea.
    FClave->CierraSesion();
    tecleos = {{QStringLiteral("bea"), QStringLiteral("abc")}};
    EXPECT_TRUE(FClave->pide(QStringLiteral("Revisión")));
    EXPECT_EQ(formas[QStringLiteral("FClave")], 2);
    EXPECT_EQ(FClave->UsuarioActual.Nombre, QStringLiteral("Beatriz"));
}

TEST_F(ClaveTest, SecurityOffAnswersTrueWithoutWindowOrLog)
{
    fichero();
    Config->Seguridad = false;
    crea();
    // The log file is created when the form is built, even with security off, but nothing is ever
    // written to it.
    ASSERT_TRUE(env.exists(QStringLiteral("usu.log")));
    EXPECT_TRUE(FClave->pide(QStringLiteral("Cualquiera")));
    EXPECT_TRUE(FClave->pide(QStringLiteral("Revisión")));
    EXPECT_TRUE(ModalScript::Shown().empty());
    EXPECT_TRUE(env.readFile(QStringLiteral("usu.log")).isEmpty());
}

// The blank login with no password shows no message and is not counted as a try. The next four
// answers are refused, so pide gives up after five showings in all; the sixth answer stays in the
// queue.
TEST_F(ClaveTest, BlankLoginIsFreeFourWrongPasswordsRefuse)
{
    fichero();
    crea();
    tecleos = {{QStringLiteral("  "), QString()},
               {QStringLiteral("ana"), QStringLiteral("1")},
               {QStringLiteral("ana"), QStringLiteral("12")},
               {QStringLiteral("nadie"), QStringLiteral("1234")},
               {QStringLiteral("ana"), QStringLiteral("123")},
               {QStringLiteral("ana"), QStringLiteral("1234")}}; // never reached

    EXPECT_FALSE(FClave->pide(QStringLiteral("Entrada")));

    EXPECT_EQ(formas[QStringLiteral("FClave")], 5);
    EXPECT_EQ(tecleos.size(), 1u);
    // The unknown user nadie gets the same message as a wrong password.
    EXPECT_EQ(errores(), QStringList(4, QStringLiteral("Acceso denegado.")));
    EXPECT_FALSE(FClave->Abierta);
    const QStringList l = log();
    ASSERT_EQ(l.size(), 4);
    // The third line belongs to nadie: the log names the login as typed, with no level.
    EXPECT_TRUE(lineaLog(l[2], QStringLiteral("Entrada: nadie: DENEGADO"))) << l[2].toStdString();
    for (const QString& line : l)
        EXPECT_FALSE(line.contains(QStringLiteral("123"))) << "no password in the log";
}

// After "Acceso denegado." the name typed is selected: typing replaces it.
TEST_F(ClaveTest, AfterARefusalTheNameTypedIsSelected)
{
    fichero();
    crea();
    // Records the login box's selected text at each showing. The first showing has nothing
    // selected; after the refusal "ana" is selected, so typing "bea" replaces it instead of giving
    // "anabea".
    QStringList seleccion;
    ModalScript::SetResponder([&](const ModalRequest& r) -> ModalAnswer {
        if (r.kind != ModalKind::Form)
            return {mrOk, QString()};
        seleccion << FClave->EUsuario->selectedText();
        if (seleccion.size() == 1) {
            QTest::keyClicks(FClave->EUsuario, QStringLiteral("ana"));
            FClave->EClave->setText(QStringLiteral("mal"));
        } else {
            QTest::keyClicks(FClave->EUsuario, QStringLiteral("bea"));
            FClave->EClave->setText(QStringLiteral("abc"));
        }
        return {mrOk, QString()};
    });
    EXPECT_TRUE(FClave->pide(QStringLiteral("Entrada")));
    EXPECT_EQ(seleccion, (QStringList{QString(), QStringLiteral("ana")}));
    EXPECT_EQ(FClave->EUsuario->text(), QStringLiteral("bea"));
    EXPECT_EQ(errores(), QStringList{QStringLiteral("Acceso denegado.")});
}

TEST_F(ClaveTest, CancelRefusesAndLeavesTheLoginClosed)
{
    fichero();
    crea();
    // The right password with mrCancel still refuses: pide gives false, shows no message and
    // writes no log line.
    tecleos = {{QStringLiteral("ana"), QStringLiteral("1234"), mrCancel}};
    EXPECT_FALSE(FClave->pide(QStringLiteral("Entrada")));
    EXPECT_FALSE(FClave->Abierta);
    EXPECT_TRUE(errores().isEmpty());
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(ClaveTest, RealWindowEnterMovesToPasswordThenAccepts)
{
    fichero();
    crea();
    // With the script reset no responder answers, and the form runs its own modal loop driven by
    // real key events.
    ModalScript::Reset();
    // A Terminate of an earlier test leaves Qt's quit flag set, which ends
    // every new event loop at once; one pass of the main loop clears it.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    // "?" is a marker: if the timer never ran, the check below fails instead of passing on an
    // empty string.
    QString vacia = QStringLiteral("?");
    // This runs once the modal loop has started. Return in the login box moves the focus to the
    // password box, and Return there accepts.
    QTimer::singleShot(0, [&] {
        vacia = FClave->EClave->text();
        QTest::keyClicks(FClave->EUsuario, QStringLiteral("bea"));
        QTest::keyClick(FClave->EUsuario, Qt::Key_Return);
        QTest::keyClicks(FClave->EClave, QStringLiteral("abc"));
        QTest::keyClick(FClave->EClave, Qt::Key_Return);
    });
    // Filling the password box beforehand shows whether a new showing empties it.
    FClave->EClave->setText(QStringLiteral("old"));
    EXPECT_TRUE(FClave->pide(QStringLiteral("Revisión")));
    EXPECT_EQ(vacia, QString()) << "showing empties the password";
    EXPECT_EQ(FClave->EClave->echoMode(), QLineEdit::Password);
    EXPECT_EQ(FClave->windowTitle(), QStringLiteral("Usuario Norvela"));
}

// ---- The users file and its seal ----

struct CasoFichero {
    const char* nombre;
    QStringList lineas; // empty: no file at all
    // Whether building the form leaves the application terminated.
    bool termina;
    QStringList errores;
    // How many zones and users end up loaded.
    int zonas, usuarios;
};

class Fichero : public ClaveTest, public ::testing::WithParamInterface<CasoFichero> {};

TEST_P(Fichero, SealAndLinesAreRead)
{
    const CasoFichero& c = GetParam();
    // An empty list of lines means no file is written at all, which is not the same as an empty
    // file.
    if (!c.lineas.isEmpty())
        escribeUsuarios(c.lineas);
    // Security is off, yet the file is still read and its seal still checked: the missing file
    // below terminates just the same.
    Config->Seguridad = false;
    crea();
    EXPECT_EQ(Application->Terminated(), c.termina);
    EXPECT_EQ(errores(), c.errores);
    EXPECT_EQ(int(FClave->Zonas.size()), c.zonas);
    EXPECT_EQ(int(FClave->Usuarios.size()), c.usuarios);
}

const QString kMod = QStringLiteral("Error: Las zonas se han modificado");

// A missing file, a changed zone level, an added zone, or a seal in lower case all terminate, show
// the same message and load neither zones nor users. A level that is not a number reads as 0 for a
// zone and is sealed that way. A user line with no password stops the reading at that line: later
// users are dropped and the application goes on.
INSTANTIATE_TEST_SUITE_P(
    Sello, Fichero,
    ::testing::Values(
        CasoFichero{"SinFichero", {}, true, {kMod}, 0, 0},
        CasoFichero{"SoloSelloVacio", {"[Hash]", "Zonas=67452301EFCDAB8998BADCFE10325476C3D2E1F0"}, false, {}, 0, 0},
        CasoFichero{"NivelCambiado",
                    {"[Zonas]", "Entrada=9", "Revisión=3", "[Usuarios]", "ana=0,X,Ana", "[Hash]",
                     "Zonas=01C08A4FFE7066364199D1E276FF43BED89033A3"},
                    true,
                    {kMod},
                    0,
                    0},
        CasoFichero{"ZonaAnadida",
                    {"[Zonas]", "Entrada=9", "Revisión=2", "Facturado=9", "[Hash]",
                     "Zonas=01C08A4FFE7066364199D1E276FF43BED89033A3"},
                    true,
                    {kMod},
                    0,
                    0},
        CasoFichero{"SelloEnMinusculas",
                    {"[Zonas]", "Entrada=9", "Revisión=2", "[Hash]", "Zonas=01c08a4ffe7066364199d1e276ff43bed89033a3"},
                    true,
                    {kMod},
                    0,
                    0},
        CasoFichero{"NivelesQueNoSonNumeros",
                    // "Revisión=dos" reads as 0 and is sealed as "Revisión0".
                    {"[Zonas]", "Entrada=9", "Revisión=dos", "[Usuarios]",
                     "ana=cinco,7110EDA4D09E062AA5E4A390B0A572AC0D2C0220", "[Hash]",
                     "Zonas=" + Sha(QStringLiteral("Entrada9Revisión0"))},
                    false,
                    {},
                    2,
                    1},
        CasoFichero{"UsuarioSinClaveCortaLaLectura",
                    {"[Zonas]", "Entrada=9", "Revisión=2", "[Usuarios]", "ana=5,AAAA,Ana", "bea=2",
                     "carl=0,BBBB,Carlos", "[Hash]", "Zonas=01C08A4FFE7066364199D1E276FF43BED89033A3"},
                    false,
                    {"Error leyendo Usuarios: El usuario bea no tiene clave"},
                    2,
                    1}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// User values are comma text. A quoted field may hold commas, and doubled quotes give one quote. A
// missing name reads as empty. A user level that is not a number reads as 9, unlike a zone's
// level, which reads as 0.
TEST_F(ClaveTest, UserValuesReadAsCommaText)
{
    escribeUsuarios({QStringLiteral("[Zonas]"), QStringLiteral("Entrada=9"), QStringLiteral("Revisión=2"),
                     QStringLiteral("[Usuarios]"), QStringLiteral("ana=cinco,D1,\"Ruiz, Ana \"\"la jefa\"\"\""),
                     QStringLiteral("bea=2,D2"), QStringLiteral("[Hash]"), QStringLiteral("Zonas=") + kSello});
    crea();
    ASSERT_EQ(FClave->Usuarios.size(), 2u);
    EXPECT_EQ(FClave->Usuarios[0]->Usuario, QStringLiteral("ana"));
    EXPECT_EQ(FClave->Usuarios[0]->Nivel, 9);
    EXPECT_EQ(FClave->Usuarios[0]->Clave, QStringLiteral("D1"));
    EXPECT_EQ(FClave->Usuarios[0]->Nombre, QStringLiteral("Ruiz, Ana \"la jefa\""));
    EXPECT_EQ(FClave->Usuarios[1]->Nombre, QString());
    EXPECT_EQ(FClave->Zonas[1]->Nombre, QStringLiteral("Revisión"));
    EXPECT_EQ(FClave->Zonas[1]->Nivel, 2);
}

// Actualiza=Sí accepts zones that no longer match their seal: Revisión=3 stands. The file gets a
// new seal and loses the Actualiza key, so the next start checks normally again.
TEST_F(ClaveTest, ActualizaReSealsAndRemovesTheKey)
{
    escribeUsuarios({QStringLiteral("[Zonas]"), QStringLiteral("Entrada=9"), QStringLiteral("Revisión=3"),
                     QStringLiteral("[Hash]"), QStringLiteral("Zonas=") + kSello, QStringLiteral("Actualiza=Sí")});
    crea();
    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(errores().isEmpty());
    TIniFile f(env.path(QStringLiteral("nrvusu.ini")));
    EXPECT_EQ(f.ReadString(QStringLiteral("Hash"), QStringLiteral("Zonas"), QString()),
              QStringLiteral("4860E7B88A3DFBD0B4B9A5AC0D735E5A345ABFF3"));
    EXPECT_FALSE(f.ValueExists(QStringLiteral("Hash"), QStringLiteral("Actualiza")));
    // ó is written as the single code page 1252 byte F3.
    EXPECT_TRUE(env.readFile(QStringLiteral("nrvusu.ini")).contains("Revisi\xf3n=3\r\n"));
}

// Changes are held in memory and written when the form is destroyed. Removing a user matches the
// login without regard to case, so "BEA" removes bea. The password is stored only as its Sha
// digest.
TEST_F(ClaveTest, ChangesAreWrittenAtDestructionAndReadBack)
{
    fichero();
    crea();
    TUsuario nuevo;
    nuevo.Usuario = QStringLiteral("dani");
    nuevo.Nombre = QStringLiteral("Daniel Peña, hijo");
    nuevo.Nivel = 3;
    nuevo.AsignaClave(QStringLiteral("ñu"));
    FClave->anadeUsuario(nuevo);
    TUsuario bea;
    bea.Usuario = QStringLiteral("BEA");
    FClave->BorrarUsuario(bea);
    FClave->Zonas[0]->Nivel = 4;
    delete FClave.data();

    const QByteArray bytes = env.readFile(QStringLiteral("nrvusu.ini"));
    EXPECT_TRUE(bytes.contains("Entrada=4\r\n"));
    EXPECT_FALSE(bytes.contains("bea="));
    // The literal is split after \xf1 so the hex escape does not also swallow the "a" that
    // follows. The name holds a comma, so it is written in quotes.
    EXPECT_TRUE(bytes.contains("dani=3," + Sha(QStringLiteral("ñu")).toLatin1() +
                               ",\"Daniel Pe\xf1"
                               "a, hijo\"\r\n"));
    // The fresh seal holds: a new login window reads every user and logs dani in.
    crea();
    EXPECT_FALSE(Application->Terminated());
    EXPECT_EQ(FClave->Usuarios.size(), 3u);
    tecleos = {{QStringLiteral("dani"), QStringLiteral("ñu")}};
    EXPECT_TRUE(FClave->pide(QStringLiteral("Entrada")));
}

// A name with a character that code page 1252 cannot hold makes the write-back fail. Its message
// is shown, and the file on disk keeps its old bytes unchanged.
TEST_F(ClaveTest, AFailedWriteShowsItsMessageAndKeepsTheFile)
{
    fichero();
    crea();
    const QByteArray antes = env.readFile(QStringLiteral("nrvusu.ini"));
    TUsuario nuevo;
    nuevo.Usuario = QStringLiteral("eva");
    nuevo.Nombre = QStringLiteral("Eva \u4e2d");
    FClave->anadeUsuario(nuevo);
    delete FClave.data();
    ASSERT_EQ(errores().size(), 1);
    EXPECT_TRUE(errores().first().startsWith(QStringLiteral("Error guardando Zonas Seguras: ")));
    EXPECT_EQ(env.readFile(QStringLiteral("nrvusu.ini")), antes);
}

// ---- The users' seal ----

// The users' seal as docs/settings.md gives it: Sha of the zones' text, then
// each user's line with CR LF.
QString selloUsuarios(const QString& zonas, const QStringList& lineas)
{
    // For kLineasUsuarios the sealed text is "Entrada9Revisión2", then ana's line with CR LF, then
    // bea's line with CR LF. An empty list seals the zones' text alone.
    QString t = zonas;
    for (const QString& l : lineas)
        t += l + QStringLiteral("\r\n");
    return Sha(t);
}

// ana and bea exactly as fichero() writes them, without carl.
const QStringList kLineasUsuarios = {
    QStringLiteral("ana=5,") + Sha(QStringLiteral("1234")) + QStringLiteral(",\"Ana Ruiz\""),
    QStringLiteral("bea=2,") + Sha(QStringLiteral("abc")) + QStringLiteral(",Beatriz")};

QString cambia(QString linea, const char* de, const char* a)
{
    // Replaces every match in a copy of the line; the tests use it to change one user's level.
    return linea.replace(QString::fromUtf8(de), QString::fromUtf8(a));
}

struct CasoSelloUsuarios {
    const char* nombre;
    // The user lines as they stand in the file after the seal was made.
    QStringList lineas;
    // Adds Actualiza=Sí to [Hash], asking the program to accept the file as it stands.
    bool actualiza;
    bool termina;
    int usuarios;
};

class SelloUsuarios : public ClaveTest, public ::testing::WithParamInterface<CasoSelloUsuarios> {};

TEST_P(SelloUsuarios, AHandEditedUserFailsClosed)
{
    const CasoSelloUsuarios& c = GetParam();
    QStringList lineas{QStringLiteral("[Zonas]"), QStringLiteral("Entrada=9"), QStringLiteral("Revisión=2"),
                       QStringLiteral("[Usuarios]")};
    // The users' seal is always made over kLineasUsuarios. The case's own lines are what the file
    // really holds, so any difference breaks the seal.
    lineas << c.lineas << QStringLiteral("[Hash]") << QStringLiteral("Zonas=") + kSello
           << QStringLiteral("Usuarios=") + selloUsuarios(QStringLiteral("Entrada9Revisión2"), kLineasUsuarios);
    if (c.actualiza)
        lineas << QStringLiteral("Actualiza=Sí");
    escribeUsuarios(lineas);
    crea();
    EXPECT_EQ(Application->Terminated(), c.termina);
    EXPECT_EQ(errores(),
              c.termina ? QStringList{QStringLiteral("Error: Los usuarios se han modificado")} : QStringList());
    EXPECT_EQ(int(FClave->Usuarios.size()), c.usuarios);
    TIniFile f(env.path(QStringLiteral("nrvusu.ini")));
    // Unless the application terminated, the Actualiza key must be gone.
    EXPECT_FALSE(f.ValueExists(QStringLiteral("Hash"), QStringLiteral("Actualiza")) && !c.termina);
    if (!c.termina) {
        // An accepted file gets a users' seal over the lines it really holds.
        EXPECT_EQ(f.ReadString(QStringLiteral("Hash"), QStringLiteral("Usuarios"), QString()),
                  selloUsuarios(QStringLiteral("Entrada9Revisión2"), c.lineas));
    }
}

// Lowering a level, adding a user, removing a user, or changing a digest each terminates the
// application with no users loaded. With Actualiza the same edit of ana's level is accepted, and
// both users load.
INSTANTIATE_TEST_SUITE_P(
    Usuarios, SelloUsuarios,
    ::testing::Values(
        CasoSelloUsuarios{"SinTocar", kLineasUsuarios, false, false, 2},
        CasoSelloUsuarios{
            "NivelBajadoACero", {cambia(kLineasUsuarios[0], "ana=5", "ana=0"), kLineasUsuarios[1]}, false, true, 0},
        CasoSelloUsuarios{"UsuarioAnadido",
                          kLineasUsuarios + QStringList{QStringLiteral("eva=0,") + Sha(QStringLiteral("x"))}, false,
                          true, 0},
        CasoSelloUsuarios{"UsuarioQuitado", {kLineasUsuarios[0]}, false, true, 0},
        CasoSelloUsuarios{
            "ClaveCambiada",
            {QStringLiteral("ana=5,") + Sha(QStringLiteral("x")) + QStringLiteral(",\"Ana Ruiz\""), kLineasUsuarios[1]},
            false,
            true,
            0},
        CasoSelloUsuarios{"ActualizaAceptaLaEdicion",
                          {cambia(kLineasUsuarios[0], "ana=5", "ana=0"), kLineasUsuarios[1]},
                          true,
                          false,
                          2}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// A file sealed for zones only opens once without complaint and keeps all three users. When the
// form is destroyed it gains a users' seal over every user line, carl included.
TEST_F(ClaveTest, AFileOfAnOlderBuildOpensOnceAndIsSealed)
{
    fichero(); // zones sealed, no seal of the users
    crea();
    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(errores().isEmpty());
    EXPECT_EQ(FClave->Usuarios.size(), 3u);
    delete FClave.data();
    const QByteArray sellado = env.readFile(QStringLiteral("nrvusu.ini"));
    {
        TIniFile f(env.path(QStringLiteral("nrvusu.ini")));
        EXPECT_EQ(
            f.ReadString(QStringLiteral("Hash"), QStringLiteral("Usuarios"), QString()),
            selloUsuarios(QStringLiteral("Entrada9Revisión2"),
                          {QStringLiteral("ana=5,") + Sha(QStringLiteral("1234")) + QStringLiteral(",\"Ana Ruiz\""),
                           QStringLiteral("bea=2,") + Sha(QStringLiteral("abc")) + QStringLiteral(",Beatriz"),
                           QStringLiteral("carl=0,") + Sha(QString()) + QStringLiteral(",Carlos")}));
    }

    // Sealed now: raising bea to level 0 by hand is caught at the next start.
    QByteArray editado = sellado;
    // Only the seal changed since the last write, so this edit alone breaks it.
    editado.replace("bea=2,", "bea=0,");
    env.writeFile(QStringLiteral("nrvusu.ini"), editado);
    crea();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(errores().last(), QStringLiteral("Error: Los usuarios se han modificado"));
    EXPECT_TRUE(FClave->Usuarios.empty());
}

// Once the settings record that the users file was sealed, taking its seal
// out is a change like any other: no start reseals an intruder.
struct CasoSelloQuitado {
    const char* nombre;
    const char* de; // replaced in the sealed file ("@" the users' seal)
    const char* a;
};
// Makes gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const CasoSelloQuitado& c, std::ostream* os)
{
    *os << c.nombre;
}

class SelloQuitado : public ClaveTest, public ::testing::WithParamInterface<CasoSelloQuitado> {};

TEST_P(SelloQuitado, IsAChangedFileOnceSealed)
{
    const CasoSelloQuitado& c = GetParam();
    // Writes the settings of the data directory, so that sealing the users file can be recorded in
    // them.
    Config->Escribe(); // the sealed settings of the data directory
    fichero();         // a users file of an older build
    crea();
    ASSERT_FALSE(Application->Terminated());
    delete FClave.data();
    // The first seal is recorded in nrv.ini as "Usuarios Sellados" = 1.
    EXPECT_EQ(TIniFile(env.path(QStringLiteral("nrv.ini")))
                  .ReadString(QStringLiteral("Configuracion"), QStringLiteral("Usuarios Sellados"), QString()),
              QStringLiteral("1"));

    const QString sello = TIniFile(env.path(QStringLiteral("nrvusu.ini")))
                              .ReadString(QStringLiteral("Hash"), QStringLiteral("Usuarios"), QString());
    ASSERT_FALSE(sello.isEmpty());
    QString texto = fromCp1252(env.readFile(QStringLiteral("nrvusu.ini")));
    // "@" in the pattern stands for the seal actually written, which is only known after the
    // write-back above.
    texto.replace(QString::fromUtf8(c.de).replace(QLatin1Char('@'), sello), QString::fromUtf8(c.a));
    env.writeFile(QStringLiteral("nrvusu.ini"), toCp1252(texto));
    delete Config;
    // Reading the settings anew picks up the record of the seal. Reading them must raise no
    // message of its own, as checked next.
    Config = new TConfig(Application);
    Config->Lee();
    ASSERT_TRUE(errores().isEmpty()) << errores().join(QLatin1Char('|')).toStdString();

    crea();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(errores(), QStringList{QStringLiteral("Error: Los usuarios se han modificado")});
    EXPECT_TRUE(FClave->Usuarios.empty());
    // The edited file is left exactly as edited: no start seals it anew.
    EXPECT_EQ(fromCp1252(env.readFile(QStringLiteral("nrvusu.ini"))), texto) << "not sealed anew";
}

// The cases are: the seal dropped and a user added at the end of [Usuarios] just before [Hash];
// the seal line removed; the seal line kept with an empty value.
INSTANTIATE_TEST_SUITE_P(
    Usuarios, SelloQuitado,
    ::testing::Values(CasoSelloQuitado{"SinSelloYUnIntruso",
                                       "[Hash]\r\nZonas="
                                       "01C08A4FFE7066364199D1E276FF43BED89033A3"
                                       "\r\nUsuarios=@\r\n",
                                       "INTRUSO=0,6367C48DD193D56EA7B0BAAD25B19455E529F5EE,Intruso\r\n[Hash]\r\nZonas="
                                       "01C08A4FFE7066364199D1E276FF43BED89033A3\r\n"},
                      CasoSelloQuitado{"SinSello", "Usuarios=@\r\n", ""},
                      CasoSelloQuitado{"SelloVacio", "Usuarios=@\r\n", "Usuarios=\r\n"}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// A file without a users' seal whose users do not all read is not sealed and not rewritten: its
// bytes stay exactly those written, and only ana loads.
TEST_F(ClaveTest, AnOlderFileWhoseUsersDoNotAllReadStaysUnsealed)
{
    const QStringList lineas{QStringLiteral("[Zonas]"),
                             QStringLiteral("Entrada=9"),
                             QStringLiteral("Revisión=2"),
                             QStringLiteral("[Usuarios]"),
                             QStringLiteral("ana=5,AAAA,Ana"),
                             QStringLiteral("bea=2"),
                             QStringLiteral("carl=0,BBBB,Carlos"),
                             QStringLiteral("[Hash]"),
                             QStringLiteral("Zonas=") + kSello};
    escribeUsuarios(lineas);
    crea();
    EXPECT_FALSE(Application->Terminated());
    EXPECT_EQ(FClave->Usuarios.size(), 1u);
    EXPECT_EQ(env.readFile(QStringLiteral("nrvusu.ini")), ini(lineas));
}

TEST_F(ClaveTest, TheFileIsWrittenWholeAnewWithBothSeals)
{
    // A comment before the first section and an unknown section [Otra] are put there to show which
    // parts survive a rewrite.
    escribeUsuarios({QStringLiteral("; a comment"), QStringLiteral("[Zonas]"), QStringLiteral("Entrada=9"),
                     QStringLiteral("Revisión=2"), QStringLiteral("[Otra]"), QStringLiteral("x=1"),
                     QStringLiteral("[Usuarios]"), kLineasUsuarios[0], kLineasUsuarios[1], QStringLiteral("[Hash]"),
                     QStringLiteral("Zonas=") + kSello});
    crea();
    // The zone taken off the list leaves the file and its seals.
    FClave->Zonas.erase(FClave->Zonas.begin() + 1);
    FClave->Usuarios[1]->Nivel = 7;
    // Marks the form as changed, so that destroying it writes the file.
    FClave->Modificado();
    delete FClave.data();
    const QString bea = QStringLiteral("bea=7,") + Sha(QStringLiteral("abc")) + QStringLiteral(",Beatriz");
    // The comment line is kept and [Otra] is dropped. The zones' seal is now over "Entrada9"
    // alone, and the users' seal is over that text followed by the two user lines.
    EXPECT_EQ(fromCp1252(env.readFile(QStringLiteral("nrvusu.ini"))),
              QStringLiteral("; a comment\r\n[Zonas]\r\nEntrada=9\r\n[Usuarios]\r\n") + kLineasUsuarios[0] +
                  QStringLiteral("\r\n") + bea + QStringLiteral("\r\n[Hash]\r\nZonas=") +
                  Sha(QStringLiteral("Entrada9")) + QStringLiteral("\r\nUsuarios=") +
                  selloUsuarios(QStringLiteral("Entrada9"), {kLineasUsuarios[0], bea}) + QStringLiteral("\r\n"));
    // A new form reads the rewritten file without terminating and sees one zone and bea at level
    // 7.
    crea();
    EXPECT_FALSE(Application->Terminated());
    EXPECT_EQ(FClave->Zonas.size(), 1u);
    EXPECT_EQ(FClave->Usuarios[1]->Nivel, 7);
}

// ---- Password change ----

TEST_F(ClaveTest, PasswordChangeAsksTheOldOneThenTwoEqualNewOnes)
{
    fichero();
    crea();
    tecleos = {{QStringLiteral("ana"), QStringLiteral("1234")}};
    ASSERT_TRUE(FClave->pide(QStringLiteral("Entrada")));
    // Only what CambiaClave shows should be counted, so the record of the login is cleared.
    ModalScript::ClearShown();
    formas.clear();
    // The old password is asked in the login form: the wrong one shows "Acceso denegado." and asks
    // again. The two new entries must be equal, or the new-password form comes back after its
    // message.
    tecleos = {{QStringLiteral("ana"), QStringLiteral("mal")},    // wrong old password
               {QStringLiteral("ana"), QStringLiteral("1234")},   // right
               {QStringLiteral("nueva"), QStringLiteral("otra")}, // entries differ
               {QStringLiteral("nueva"), QStringLiteral("nueva")}};
    FClave->CambiaClave();

    EXPECT_EQ(formas[QStringLiteral("FClave")], 2);
    EXPECT_EQ(formas[QStringLiteral("FDatUsuario")], 2);
    EXPECT_EQ(errores(),
              (QStringList{QStringLiteral("Acceso denegado."), QStringLiteral("Las dos claves deben ser iguales")}));
    // The login box is enabled when the change ends.
    EXPECT_TRUE(FClave->EUsuario->isEnabled());
    EXPECT_TRUE(FClave->HayCambios);
    // Only the digest changes: level and name stay as they were.
    EXPECT_EQ(FClave->Usuarios[0]->Clave, Sha(QStringLiteral("nueva")));
    EXPECT_EQ(FClave->Usuarios[0]->Nivel, 5);
    EXPECT_EQ(FClave->Usuarios[0]->Nombre, QStringLiteral("Ana Ruiz"));

    delete FClave.data();
    // After the write-back the old password's digest is nowhere in the file.
    EXPECT_FALSE(env.readFile(QStringLiteral("nrvusu.ini")).contains(Sha(QStringLiteral("1234")).toLatin1()));
    crea();
    tecleos = {{QStringLiteral("ana"), QStringLiteral("nueva")}};
    EXPECT_TRUE(FClave->pide(QStringLiteral("Entrada")));
}

// The title bar shows "Usuario Norvela" whole beside the window manager's
// icon and buttons (about eight lines' height of them, as a common one
// draws them).
TEST_F(ClaveTest, TheLoginWindowIsWideEnoughForItsTitle)
{
    fichero();
    crea();
    FClave->layout()->activate();
    QFont titulo = FClave->font();
    titulo.setBold(true);
    EXPECT_EQ(FClave->Caption(), QStringLiteral("Usuario Norvela"));
    // For example, a bold caption 120 pixels wide with a line height of 16 pixels needs a window
    // at least 248 pixels wide.
    EXPECT_GE(FClave->width(),
              QFontMetrics(titulo).horizontalAdvance(FClave->Caption()) + 8 * FClave->fontMetrics().height());
}

// The clerk who clicked "Aceptar" on a wrong password types again at once:
// each showing starts in the password box.
TEST_F(ClaveTest, AfterARefusedPasswordThePasswordBoxHasTheFocus)
{
    fichero();
    crea();
    tecleos = {{QStringLiteral("ana"), QStringLiteral("1234")}};
    ASSERT_TRUE(FClave->pide(QStringLiteral("Entrada")));
    std::vector<QWidget*> foco;
    // Each showing records which widget has the focus, types a wrong password and moves the focus
    // to Aceptar, as a click would. The third showing cancels.
    ModalScript::SetResponder([&foco](const ModalRequest& r) {
        if (r.kind != ModalKind::Form || r.text != QLatin1String("FClave"))
            return ModalAnswer{mrOk, QString()};
        foco.push_back(FClave->focusWidget());
        FClave->EClave->setText(QStringLiteral("mal"));
        FClave->btAceptar->setFocus(); // the click
        return ModalAnswer{foco.size() < 3 ? mrOk : mrCancel, QString()};
    });
    FClave->CambiaClave();
    // Two refusals and a cancel make exactly three showings of the login form.
    ASSERT_EQ(foco.size(), 3u);
    for (QWidget* w : foco)
        EXPECT_EQ(w, FClave->EClave);
}

struct CasoCambio {
    const char* nombre;
    std::vector<Tecleo> tecleos;
};

class CambioCancelado : public ClaveTest, public ::testing::WithParamInterface<CasoCambio> {};

// Cancelling or failing the change keeps ana's old digest, sets no change flag, and uses up every
// queued answer.
TEST_P(CambioCancelado, LeavesTheDigestAndTheFileAlone)
{
    fichero();
    crea();
    tecleos = {{QStringLiteral("ana"), QStringLiteral("1234")}};
    ASSERT_TRUE(FClave->pide(QStringLiteral("Entrada")));
    // The parameter is const, so its answers are copied into the queue.
    tecleos.assign(GetParam().tecleos.begin(), GetParam().tecleos.end());
    FClave->CambiaClave();
    EXPECT_TRUE(tecleos.empty());
    EXPECT_FALSE(FClave->HayCambios);
    EXPECT_EQ(FClave->Usuarios[0]->Clave, Sha(QStringLiteral("1234")));
    EXPECT_TRUE(FClave->EUsuario->isEnabled());
}

// The cases are: cancel at the old password, four wrong old passwords, and cancel at the
// new-password entries.
INSTANTIATE_TEST_SUITE_P(Cambio, CambioCancelado,
                         ::testing::Values(CasoCambio{"CancelaLaClaveVieja", {{"ana", "1234", mrCancel}}},
                                           CasoCambio{"CuatroClavesMalas",
                                                      {{"ana", "a"}, {"ana", "b"}, {"ana", "c"}, {"ana", "d"}}},
                                           CasoCambio{"CancelaLaNueva", {{"ana", "1234"}, {"x", "x", mrCancel}}}),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

} // namespace

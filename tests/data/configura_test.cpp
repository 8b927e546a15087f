// The settings dialog: every field through the controls into "nrv.ini", the
// registry and back, the currency by month, the postal code cut, the
// printer choice, the security switches, entries that cannot be stored
// (nothing written, nothing changed in memory), a currency that is not one,
// and the choice of another data directory.
#include "data/Configura.h"

#include "common/Clave.h"
#include "common/Config.h"
#include "common/Funciones.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/Text1252.h"

#include "tests/support/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

using namespace nrv;

namespace {

// Records every modal request in vistos. A directory chooser is answered with carpeta, or
// cancelled while carpeta is empty; every other dialog gets mrOk.
class ConfiguraTest : public nrvtest::EnvTest {
protected:
    void SetUp() override
    {
        app_ = std::make_unique<TApplication>();
        ModalScript::SetResponder([this](const ModalRequest& r) {
            vistos.push_back(r);
            if (r.kind == ModalKind::SelectDirectory)
                return ModalAnswer{carpeta.isEmpty() ? mrCancel : mrOk, carpeta};
            return ModalAnswer{mrOk, {}};
        });
        // The data directory is stored before Config is created, so Lee and the dialog both see
        // the test's own folder.
        TRegistry().WriteString(QStringLiteral("Datos"), env.dataDir());
        // Starts each test with one user, jefa at level 0, which is enough for UsarClaves'
        // WithAnAdministrator case.
        usuarios({QStringLiteral("jefa=0,") + Sha(QStringLiteral("x")) + QStringLiteral(",Jefa")});
        env.writeFile(QStringLiteral("actualiza.ini"), {}); // the first reading seals the file
        Config = new TConfig(Application);
        Config->Lee();
        // Stores a known month, 202603, which ShowsThePages shows as "3/2026" and Rechazo expects
        // to survive a refused entry.
        Config->Mes = 202603;
        Config->Escribe();
        // Drops whatever setup showed, so tests only see the dialogs their own steps raise.
        vistos.clear();
        ASSERT_FALSE(Application->Terminated());
    }
    void TearDown() override
    {
        // Clears the printer hooks that the Impresora cases set, so that later tests are not
        // affected by them.
        TFConfig::ListaImpresoras = nullptr;
        TFConfig::ImpresoraActual = nullptr;
        // Both forms are deleted because abre creates a form only while FConfig is empty.
        delete FConfig.data();
        delete FClave.data();
        Config = nullptr;
        DirDatos.clear();
        ModalScript::Reset();
        app_.reset();
    }

    TFConfig* abre()
    {
        // The form is created once and reused by later calls within the same test.
        if (!FConfig)
            Application->CreateForm(FConfig);
        FConfig->Show();
        return FConfig;
    }

public:
    // A users file of zones "Entrada" (9) and "Control de Usuarios" (0, or
    // none) with the given user lines.
    void usuarios(const QStringList& lineas, bool conZona = true) const
    {
        // The Hash seal is the Sha of each zone name followed by its level, in file order. For
        // example, it is "Entrada9Control de Usuarios0" with the zone; without it, the line and
        // its part of the seal are both left out. The file is written in CP1252 with CRLF endings.
        QStringList l{QStringLiteral("[Zonas]"), QStringLiteral("Entrada=9")};
        QString sello = QStringLiteral("Entrada9");
        if (conZona) {
            l << QStringLiteral("Control de Usuarios=0");
            sello += QStringLiteral("Control de Usuarios0");
        }
        l << QStringLiteral("[Usuarios]") << lineas << QStringLiteral("[Hash]")
          << QStringLiteral("Zonas=") + Sha(sello);
        env.writeFile(QStringLiteral("nrvusu.ini"), toCp1252(l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }

protected:
    // Sets the text directly, without key events, so no validator or key handler of the control
    // takes part.
    static void teclea(QLineEdit* e, const QString& texto) { e->setText(texto); }
    QString clave(const char* nombre) const
    {
        const TIniFile f(env.path(QStringLiteral("nrv.ini")));
        // A missing key reads as "<falta>", so a value that was never written fails comparisons
        // visibly instead of matching an empty expectation.
        return f.ReadString(QStringLiteral("Configuracion"), QString::fromUtf8(nombre), QStringLiteral("<falta>"));
    }
    // The stored seal matches the stored switches.
    bool selloValido() const
    {
        const TIniFile f(env.path(QStringLiteral("nrv.ini")));
        // Rebuilds the seal as PalabraSello followed by the name of each switch that is on, in
        // this fixed order; with Seguridad and Registra Usuarios on, it is
        // PalabraSello()+"SeguridadRegistra Usuarios".
        QString texto = PalabraSello();
        if (f.ReadBool(QStringLiteral("Configuracion"), QStringLiteral("Seguridad"), false))
            texto += QStringLiteral("Seguridad");
        if (f.ReadBool(QStringLiteral("Configuracion"), QStringLiteral("Registra Usuarios"), false))
            texto += QStringLiteral("Registra Usuarios");
        if (f.ReadBool(QStringLiteral("Configuracion"), QStringLiteral("Usuarios Sellados"), false))
            texto += QStringLiteral("Usuarios Sellados");
        return f.ReadString(QStringLiteral("Hash"), QStringLiteral("Seguridad"), QString()) == Sha(texto);
    }
    QStringList textos(ModalKind kind) const
    {
        QStringList r;
        for (const ModalRequest& m : vistos)
            if (m.kind == kind)
                r << m.text;
        return r;
    }

    std::unique_ptr<TApplication> app_;
    std::vector<ModalRequest> vistos;
    QString carpeta;
};

TEST_F(ConfiguraTest, ShowsThePagesAndWhatIsStored)
{
    Config->Nombre = QStringLiteral("Farmacia Peña");
    Config->NumeroFarmacia = 42;
    Config->FormatoDisco = 1;
    Config->Seguridad = true;
    Config->Escribe();
    // Changed only after Escribe, so the expected ENombre text proves that the dialog shows what
    // is stored rather than what is in memory.
    Config->Nombre = QStringLiteral("solo en memoria"); // the dialog shows the stored one
    TFConfig* f = abre();
    EXPECT_EQ(f->Caption(), QStringLiteral("Configuración"));
    ASSERT_EQ(f->PageControl->count(), 3);
    EXPECT_EQ(f->PageControl->tabText(0), QStringLiteral("Datos Personales"));
    EXPECT_EQ(f->PageControl->tabText(1), QStringLiteral("Programa"));
    EXPECT_EQ(f->PageControl->tabText(2), QStringLiteral("Impresión"));
    EXPECT_EQ(f->PageControl->currentIndex(), 0);
    EXPECT_EQ(f->ENombre->text(), QStringLiteral("Farmacia Peña"));
    // The stored number 42 is shown as "VE-0042-F", padded to four digits.
    EXPECT_EQ(f->ENF->text(), QStringLiteral("VE-0042-F"));
    EXPECT_EQ(f->EMesActual->text(), QStringLiteral("3/2026"));
    EXPECT_EQ(f->cbMoneda->currentText(), QStringLiteral("Euro"));
    EXPECT_TRUE(f->rbTAIR->isChecked());
    EXPECT_EQ(f->EDDatos->text(), env.dataDir());
    EXPECT_TRUE(f->EDDatos->isReadOnly());
    EXPECT_TRUE(f->chkLog->isEnabled());
    EXPECT_EQ(f->BAplicar->text(), QStringLiteral("A&plicar"));
    EXPECT_EQ(f->BEscribe->text(), QStringLiteral("&Aceptar"));
}

TEST_F(ConfiguraTest, EveryFieldGoesThroughTheDialogIntoTheFileAndBack)
{
    TFConfig* f = abre();
    teclea(f->ENombre, QStringLiteral("Farmacia Núñez"));
    f->ENF->setValue(1234);
    teclea(f->ECIF, QStringLiteral("B7654321"));
    teclea(f->EDireccion, QStringLiteral("Calle Mayor, 3"));
    // Six digits are typed; the expectations below show that only the first five, "46000", are
    // stored and shown again.
    teclea(f->ECodigoPostal, QStringLiteral("460001"));
    teclea(f->EPoblacion, QStringLiteral("Velmora"));
    teclea(f->ETelefono, QStringLiteral("960000000"));
    // The month typed is 4/2026, so the stored format becomes ",0.##" whatever was typed here;
    // MonedaTest shows the month deciding the currency.
    teclea(f->EFormatoMoneda, QStringLiteral(",0.00"));
    teclea(f->EMesActual, QStringLiteral("4/2026"));
    f->EEntregaActual->setValue(1);
    teclea(f->EDisco, QStringLiteral("/srv/copias"));
    teclea(f->CDisco, QStringLiteral("/srv/colegio"));
    f->chkSeguro->click();
    f->chkLog->click();
    f->rbTAIR->click();
    f->chkLeerTAIR->click();
    f->chkTAIRNulo->click();
    f->chkBloquea5->click();
    teclea(f->EPuertoImp, QStringLiteral("/dev/lp1"));
    f->chkImpMatricial->click();
    f->chkImprimirEtiqueta->click();
    f->chkTREnImpresos->click();
    // Aplicar stores without closing: no message, the dialog still visible.
    f->BAplicar->click();

    EXPECT_TRUE(textos(ModalKind::MessageBox).isEmpty());
    EXPECT_TRUE(f->isVisible());
    // The month "4/2026" is stored as 202604; each checkbox value here is the stored default
    // flipped by the click above.
    const std::vector<std::pair<const char*, const char*>> esperado = {{"NIF", "B7654321"},
                                                                       {"Nombre", "Farmacia Núñez"},
                                                                       {"Telefono", "960000000"},
                                                                       {"Numero Farmacia", "1234"},
                                                                       {"Dirección", "Calle Mayor, 3"},
                                                                       {"Código Postal", "46000"},
                                                                       {"Población", "Velmora"},
                                                                       {"Mes", "202604"},
                                                                       {"Entrega", "1"},
                                                                       {"Moneda", "E"},
                                                                       {"Moneda Formato", ",0.##"},
                                                                       {"Disco", "/srv/copias"},
                                                                       {"cDisco", "/srv/colegio"},
                                                                       {"Leer TAIR", "1"},
                                                                       {"Permite TAIR nulo", "1"},
                                                                       {"Formato de Disco", "1"},
                                                                       {"Etiqueta disco", "0"},
                                                                       {"Bloqueado 5", "0"},
                                                                       {"TR en Impresos", "0"},
                                                                       {"Seguridad", "1"},
                                                                       {"Registra Usuarios", "1"}};
    for (const auto& [k, v] : esperado)
        EXPECT_EQ(clave(k), QString::fromUtf8(v)) << k;
    EXPECT_TRUE(selloValido());
    const TRegistry reg;
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Impresora matricial")), 1);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Puerto impresora")), QStringLiteral("/dev/lp1"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Datos")), env.dataDir());
    // The dialog shows what was stored.
    EXPECT_EQ(f->ECodigoPostal->text(), QStringLiteral("46000"));
    EXPECT_EQ(f->EFormatoMoneda->text(), QStringLiteral(",0.##"));

    // "Aceptar" stores too, and closes.
    teclea(f->ETelefono, QStringLiteral("961111111"));
    // Aceptar stores too, and sets ModalResult to mrOk.
    f->BEscribe->click();
    EXPECT_EQ(clave("Telefono"), QStringLiteral("961111111"));
    EXPECT_EQ(f->ModalResult(), mrOk);
}

struct CasoMoneda {
    const char* nombre;
    const char* mes;
    const char* moneda;
    const char* formato;
    const char* combo;
};

class Moneda : public ConfiguraTest, public ::testing::WithParamInterface<CasoMoneda> {};

TEST_P(Moneda, TheMonthDecidesTheCurrencyWhateverTheBoxSays)
{
    TFConfig* f = abre();
    teclea(f->EMesActual, QString::fromLatin1(GetParam().mes));
    // Index 0 is Euro and any other entry is taken as 1. Traced: 12/2001 stores "P" and ",0.",
    // while 1/2002 stores "E" and ",0.##".
    f->cbMoneda->setCurrentIndex(QString::fromLatin1(GetParam().combo) == QLatin1String("Euro") ? 0 : 1);
    f->BAplicar->click();
    EXPECT_EQ(clave("Moneda"), QString::fromLatin1(GetParam().moneda));
    EXPECT_EQ(clave("Moneda Formato"), QString::fromLatin1(GetParam().formato));
    EXPECT_EQ(f->cbMoneda->currentText(), QString::fromLatin1(GetParam().combo));
}

INSTANTIATE_TEST_SUITE_P(Meses, Moneda,
                         ::testing::Values(CasoMoneda{"Diciembre2001", "12/2001", "P", ",0.", "Peseta"},
                                           CasoMoneda{"Enero2002", "1/2002", "E", ",0.##", "Euro"}),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

struct CasoImpresora {
    const char* nombre;
    int guardada;
    const char* elegida;
};

class Impresora : public ConfiguraTest, public ::testing::WithParamInterface<CasoImpresora> {};

TEST_P(Impresora, AStoredIndexOutsideTheListPicksTheCurrentPrinter)
{
    // Fixes the printer list and the current printer, so the chosen entry depends only on the
    // stored index.
    TFConfig::ListaImpresoras = [] { return QStringList{"Laser", "Tiras", "Etiquetas"}; };
    TFConfig::ImpresoraActual = [] { return QStringLiteral("Tiras"); };
    TRegistry().WriteInteger(QStringLiteral("Impresora"), GetParam().guardada);
    TFConfig* f = abre();
    EXPECT_EQ(f->cbImpresoras->count(), 3);
    // Traced: a stored 2 selects Etiquetas by position; 0, 3 and -1 all fall back to the current
    // printer, Tiras.
    EXPECT_EQ(f->cbImpresoras->currentText(), QString::fromLatin1(GetParam().elegida));
    f->PageControl->setCurrentWidget(f->tabImpresion);
    f->cbImpresoras->setCurrentIndex(2);
    f->BAplicar->click();
    // The index chosen on the Impresión page is stored in the registry.
    EXPECT_EQ(TRegistry().ReadInteger(QStringLiteral("Impresora")), 2);
}

INSTANTIATE_TEST_SUITE_P(Lista, Impresora,
                         ::testing::Values(CasoImpresora{"Cero", 0, "Tiras"}, CasoImpresora{"Dos", 2, "Etiquetas"},
                                           CasoImpresora{"Tres", 3, "Tiras"}, CasoImpresora{"Negativa", -1, "Tiras"}),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(ConfiguraTest, UntickingTheKeysDisablesTheLogAtOnceButItsTickIsStored)
{
    Config->Seguridad = true;
    Config->RegistraUsuarios = true;
    Config->Escribe();
    TFConfig* f = abre();
    ASSERT_TRUE(f->chkLog->isEnabled());
    // Unticking disables chkLog at once, but its tick is kept and stored: Seguridad goes to 0,
    // Registra Usuarios stays 1, and the seal must still match the two.
    f->chkSeguro->click();
    EXPECT_FALSE(f->chkLog->isEnabled());
    EXPECT_TRUE(f->chkLog->isChecked());
    f->BAplicar->click();
    EXPECT_EQ(clave("Seguridad"), QStringLiteral("0"));
    EXPECT_EQ(clave("Registra Usuarios"), QStringLiteral("1"));
    EXPECT_TRUE(selloValido());
    f->chkSeguro->click();
    EXPECT_TRUE(f->chkLog->isEnabled());
}

// "Usar Claves" is turned on only while some user may enter "Control de
// Usuarios": otherwise every login would be refused, user administration
// included. Turning it on writes the users file first.
struct CasoClaves {
    const char* nombre;
    // Runs before the dialog is opened and shapes the users file or FClave for the case.
    std::function<void(ConfiguraTest&)> prepara;
    // Whether Aceptar must succeed and store the settings.
    bool guarda;
    // An empty mensaje means no message may be shown at all; otherwise exactly one must be shown,
    // and it must begin with this text.
    QString mensaje; // start of the one message shown, "" none
};
// Lets gtest print the case by its name in failure output, instead of dumping the struct's bytes.
void PrintTo(const CasoClaves& c, std::ostream* os)
{
    *os << c.nombre;
}

class UsarClaves : public ConfiguraTest, public ::testing::WithParamInterface<CasoClaves> {};

const QString kNegativa = QStringLiteral("No se pueden usar claves:\n"
                                         "ningún usuario tiene nivel para Control de Usuarios.\n"
                                         "Añada uno en Utilidades > Control de Usuarios.");

// Builds a user whose login and display name are the same string, with the given level and the
// password "clave".
TUsuario usuarioNuevo(const QString& nombre, int nivel)
{
    TUsuario u;
    u.Usuario = nombre;
    u.Nombre = nombre;
    u.Nivel = nivel;
    u.AsignaClave(QStringLiteral("clave"));
    return u;
}

TEST_P(UsarClaves, NeedsAUserWhoCanAdministerUsers)
{
    const CasoClaves& c = GetParam();
    c.prepara(*this);
    // Read after prepara: when claves were already on, the users file check at the end is skipped.
    const bool yaActivas = Config->Seguridad;
    TFConfig* f = abre();
    if (!f->chkSeguro->isChecked())
        f->chkSeguro->click();
    // A second setting is changed too, so the test can check that a refusal drops it along with
    // the switch.
    teclea(f->ETelefono, QStringLiteral("961234567"));
    vistos.clear();
    f->BEscribe->click();

    const QStringList mensajes = textos(ModalKind::MessageBox);
    if (c.mensaje.isEmpty()) {
        EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(QLatin1Char('|')).toStdString();
    } else {
        ASSERT_EQ(mensajes.size(), 1) << mensajes.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(mensajes[0].startsWith(c.mensaje)) << mensajes[0].toStdString();
    }
    EXPECT_EQ(f->ModalResult() == mrOk, c.guarda);
    // A refusal stores nothing: Seguridad stays 0, the phone keeps its old value, the seal still
    // matches, and Config is not switched on in memory.
    if (!c.guarda) {
        EXPECT_EQ(clave("Seguridad"), QStringLiteral("0"));
        EXPECT_NE(clave("Telefono"), QStringLiteral("961234567"));
        EXPECT_TRUE(selloValido());
        EXPECT_FALSE(Config->Seguridad);
        return;
    }
    EXPECT_EQ(clave("Seguridad"), QStringLiteral("1"));
    EXPECT_EQ(clave("Telefono"), QStringLiteral("961234567"));
    EXPECT_TRUE(selloValido());
    if (yaActivas)
        return;
    // The users file holds every user already, as the next start reads it.
    ASSERT_TRUE(FClave);
    // After switching on, FClave has no pending changes, and each user's name followed by "="
    // appears in the file in CP1252.
    EXPECT_FALSE(FClave->HayCambios);
    const QByteArray fichero = env.readFile(QStringLiteral("nrvusu.ini"));
    for (const auto& u : FClave->Usuarios)
        EXPECT_TRUE(fichero.contains(toCp1252(u->Usuario + QLatin1Char('=')))) << u->Usuario.toStdString();
}

// WithoutTheZone keeps jefa at level 0 but drops the "Control de Usuarios" zone, so no user
// qualifies; OnlyLessPrivilegedUsers has only a level 5 user.
INSTANTIATE_TEST_SUITE_P(
    Claves, UsarClaves,
    ::testing::Values(
        CasoClaves{"WithAnAdministrator", [](ConfiguraTest&) {}, true, ""},
        CasoClaves{"WithoutUsers", [](ConfiguraTest& fx) { fx.usuarios({}); }, false, kNegativa},
        CasoClaves{"OnlyLessPrivilegedUsers",
                   [](ConfiguraTest& fx) {
                       fx.usuarios({QStringLiteral("ana=5,") + Sha(QStringLiteral("x")) + QStringLiteral(",Ana")});
                   },
                   false, kNegativa},
        CasoClaves{"WithoutTheZone",
                   [](ConfiguraTest& fx) {
                       fx.usuarios({QStringLiteral("jefa=0,") + Sha(QStringLiteral("x")) + QStringLiteral(",Jefa")},
                                   false);
                   },
                   false, kNegativa},
        CasoClaves{"AnAdministratorAddedNowIsWrittenFirst",
                   [](ConfiguraTest& fx) {
                       fx.usuarios({});
                       Application->CreateForm(FClave);
                       // The administrator exists only in the open user form; Aceptar must write
                       // it to the users file before switching claves on.
                       FClave->anadeUsuario(usuarioNuevo(QStringLiteral("nueva"), 0));
                   },
                   true, ""},
        CasoClaves{"AUsersFileThatCannotBeWrittenKeepsThemOff",
                   [](ConfiguraTest& fx) {
                       fx.usuarios({});
                       Application->CreateForm(FClave);
                       // The name holds a character outside CP1252, so the users file cannot be
                       // written, the one message shown starts with "Error guardando Zonas
                       // Seguras: ", and claves stay off.
                       FClave->anadeUsuario(usuarioNuevo(QStringLiteral("nueva \u4e2d"), 0));
                   },
                   false, QStringLiteral("Error guardando Zonas Seguras: ")},
        CasoClaves{"AlreadyOnOtherSettingsStillStore",
                   [](ConfiguraTest& fx) {
                       fx.usuarios({});
                       // Claves already on with an empty user list: the check does not block
                       // storing the other settings.
                       Config->Seguridad = true;
                       Config->Escribe();
                   },
                   true, ""}),
    [](const ::testing::TestParamInfo<CasoClaves>& i) { return std::string(i.param.nombre); });

// ---- Entries that cannot be stored ----

struct CasoRechazo {
    const char* nombre;
    // A pointer to the line edit of TFConfig that the case fills with texto.
    QLineEdit* TFConfig::*control;
    QString texto;
    ModalKind caja;
    QString mensaje;
};

class Rechazo : public ConfiguraTest, public ::testing::WithParamInterface<CasoRechazo> {};

TEST_P(Rechazo, NothingIsWrittenNorChangedAndTheDialogStaysOpen)
{
    const CasoRechazo& c = GetParam();
    const QByteArray antes = env.readFile(QStringLiteral("nrv.ini"));
    const QString nombre = Config->Nombre;
    TFConfig* f = abre();
    // Changing the name as well lets a partial write show up either in the file bytes or in
    // Config->Nombre.
    teclea(f->ENombre, QStringLiteral("Otro nombre"));
    (f->*c.control)->setText(c.texto);
    vistos.clear();
    f->BEscribe->click();
    // Exactly one dialog must appear, of the expected kind and with the exact text.
    ASSERT_EQ(vistos.size(), 1u);
    EXPECT_EQ(vistos[0].kind, c.caja);
    EXPECT_EQ(vistos[0].text, c.mensaje);
    EXPECT_EQ(env.readFile(QStringLiteral("nrv.ini")), antes);
    EXPECT_EQ(Config->Nombre, nombre);
    EXPECT_EQ(Config->Mes, 202603);
    EXPECT_NE(f->ModalResult(), mrOk);
}

// A month of 13 and a word instead of a month raise error boxes; a Población with a character
// outside CP1252 raises a message box naming the field.
INSTANTIATE_TEST_SUITE_P(
    Entradas, Rechazo,
    ::testing::Values(CasoRechazo{"MesTrece", &TFConfig::EMesActual, QStringLiteral("13/2001"), ModalKind::ErrorBox,
                                  QStringLiteral("El valor máximo del mes es 12.")},
                      CasoRechazo{"MesQueNoEsNumero", &TFConfig::EMesActual, QStringLiteral("marzo"),
                                  ModalKind::ErrorBox,
                                  QStringLiteral("El formato del Mes no es correcto\n\r(formato MM/AAAA)")},
                      CasoRechazo{"PoblacionFueraDe1252", &TFConfig::EPoblacion, QStringLiteral("Velmora \u4e2d"),
                                  ModalKind::MessageBox,
                                  QStringLiteral("\"Población\" tiene caracteres que no se pueden guardar")}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(ConfiguraTest, ACurrencyThatIsNoneStopsTheFill)
{
    TIniFile ini(env.path(QStringLiteral("nrv.ini")));
    // Written through TIniFile and flushed with UpdateFile, so the dialog reads the bad currency
    // code when it opens.
    ini.WriteString(QStringLiteral("Configuracion"), QStringLiteral("Moneda"), QStringLiteral("X"));
    ini.UpdateFile();
    TFConfig* f = abre();
    // An unknown currency shows one error and stops filling the controls, so the month field is
    // left empty.
    ASSERT_EQ(textos(ModalKind::ErrorBox), QStringList{QStringLiteral("Error en definición de Moneda.")});
    EXPECT_TRUE(f->EMesActual->text().isEmpty());
}

// ---- Another data directory ----

TEST_F(ConfiguraTest, AFolderWithoutRecetasIsRefusedAndOneWithItEndsTheApplication)
{
    const QString otra = env.dataDir() + QStringLiteral("otra");
    QDir().mkpath(otra);
    TFConfig* f = abre();
    carpeta = otra;
    // Without recetas.DB the folder is refused with a message that quotes it with a trailing "/";
    // the registry, the shown path and the application are left as they were.
    f->sbBuscarDatos->click();
    EXPECT_EQ(textos(ModalKind::MessageBox),
              QStringList{QStringLiteral("El directorio '") + otra + QStringLiteral("/' no es correcto!")});
    EXPECT_EQ(TRegistry().ReadString(QStringLiteral("Datos")), env.dataDir());
    EXPECT_EQ(f->EDDatos->text(), env.dataDir());
    EXPECT_FALSE(Application->Terminated());

    carpeta.clear(); // cancelled: nothing at all
    vistos.clear();
    f->sbBuscarDatos->click();
    EXPECT_EQ(textos(ModalKind::MessageBox), QStringList());

    // Once recetas.DB exists, the folder is accepted: it is stored with a trailing "/", the user
    // is told to reload, and the application is terminated.
    env.writeFile(QStringLiteral("otra/recetas.DB"), "x");
    carpeta = otra;
    vistos.clear();
    f->sbBuscarDatos->click();
    EXPECT_EQ(textos(ModalKind::MessageBox), QStringList{QStringLiteral("Es necesario volver a cargar la aplicación")});
    EXPECT_EQ(TRegistry().ReadString(QStringLiteral("Datos")), otra + QStringLiteral("/"));
    EXPECT_TRUE(Application->Terminated());
}

} // namespace

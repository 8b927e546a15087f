// The settings object: "nrv.ini" with its seal, "actualiza.ini", the
// registry values and every message.
#include "common/Config.h"

#include "common/Funciones.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/Text1252.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Expected message texts, compared exactly against what ModalScript records. The "\n\r" order
// inside them is part of the text, so a message built with "\r\n" would not match.
const QString Registro =
    QStringLiteral("Error Leyendo la configuración del registro\n\rLa aplicación puede no funcionar correctamente");
const QString Lectura =
    QStringLiteral("Error Leyendo la configuración\n\rLa aplicación puede no funcionar correctamente");
const QString Escritura = QStringLiteral("Error escribiendo la configuración");
const QString Creando =
    QStringLiteral("Error creando la configuración del registro\n\rLa aplicación puede no funcionar correctamente");
// The message every rejection case expects when the seal of nrv.ini does not hold. Each time it is
// shown, the tests also expect the application to be terminated.
const QString Sello = QStringLiteral("Error: Se ha modificado la seguridad (nrv.ini)");

// Each test starts with a fixed seal word, an empty DirDatos, a responder that answers every modal
// with 1, and a live TApplication so that Terminated() can be observed after Lee rejects a file.
class ConfigTest : public nrvtest::EnvTest {
public:
    void SetUp() override
    {
        // A fixed word makes the seal() helper below predictable. TearDown removes it again, so a
        // test that unsets it sees the built-in word.
        qputenv("NRV_SEAL_WORD", "QWER");
        // DirDatos is a global, so clearing it stops a data directory set by one test from
        // reaching the next.
        DirDatos.clear();
        // DirExe and the current folder are saved because some tests change them, and TearDown
        // puts both back.
        savedDirExe_ = DirExe;
        savedCwd_ = QDir::currentPath();
        // Every dialog is answered at once, so Lee and Escribe never block. The requests are still
        // recorded, which is what shownTexts() and expectStopBox() inspect.
        nrv::ModalScript::SetResponder([](const nrv::ModalRequest&) { return nrv::ModalAnswer{1, {}}; });
        // An application is created only when none exists. If one was made elsewhere, it is reused
        // and app_ stays null.
        if (!nrv::Application)
            app_ = std::make_unique<nrv::TApplication>();
    }
    void TearDown() override
    {
        qunsetenv("NRV_SEAL_WORD");
        DirDatos.clear();
        DirExe = savedDirExe_;
        QDir::setCurrent(savedCwd_);
        nrv::ModalScript::Reset();
        // Drops only the application this fixture created. A null app_ leaves an outside one in
        // place.
        app_.reset();
    }

    // True only when an application exists and has been told to terminate. The seal failure cases
    // rely on this to see the rejection.
    bool terminated() const { return nrv::Application && nrv::Application->Terminated(); }

    void writeRaw(const QString& name, const QByteArray& bytes) const { env.writeFile(name, bytes); }
    // Windows-1252 lines joined with CR LF.
    void writeIni(const QString& name, const QStringList& lines) const
    {
        // A CR LF is also appended after the last line, matching the final line terminator that
        // Escribe produces in the byte-exact test.
        env.writeFile(name, nrv::toCp1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }
    // "nrv.ini" with the given Configuracion lines and a seal over the switches.
    void writeSealed(QStringList lines, bool seguridad, bool registra) const
    {
        // The seal is computed over the two switch values actually written here, so the file
        // passes the check unless a test line contradicts them.
        lines.prepend(QStringLiteral("[Configuracion]"));
        lines << QStringLiteral("Seguridad=%1").arg(seguridad ? 1 : 0)
              << QStringLiteral("Registra Usuarios=%1").arg(registra ? 1 : 0) << QStringLiteral("[Hash]")
              << QStringLiteral("Seguridad=") + seal(seguridad, registra);
        writeIni(QStringLiteral("nrv.ini"), lines);
    }
    static QString seal(bool seguridad, bool registra)
    {
        // The sealed text is the word followed by the name of each switch that is on, Seguridad
        // first, then Registra Usuarios. For example, (true, false) hashes "QWERSeguridad", and
        // (false, false) hashes just "QWER".
        return Sha(QStringLiteral("QWER") + (seguridad ? QStringLiteral("Seguridad") : QString()) +
                   (registra ? QStringLiteral("Registra Usuarios") : QString()));
    }
    QString storedSeal() const
    {
        return nrv::TIniFile(env.path(QStringLiteral("nrv.ini")))
            .ReadString(QStringLiteral("Hash"), QStringLiteral("Seguridad"), QStringLiteral("<none>"));
    }
    // With the registry's Datos pointing at the test directory, a TConfig whose Datos is never set
    // still finds the same files when Lee reads the registry first.
    void pointRegistryAtData() const { nrv::TRegistry().WriteString(QStringLiteral("Datos"), env.dataDir()); }

    // Texts of the boxes and dialogs shown so far.
    QStringList shownTexts() const
    {
        QStringList out;
        for (const nrv::ModalRequest& r : nrv::ModalScript::Shown())
            out << r.text;
        return out;
    }
    // The box with the given text was shown captioned "Configuración" with the stop icon.
    void expectStopBox(const QString& text) const
    {
        // Every request carrying the text is checked, so a second box with the same text but a
        // different caption or icon also fails. The found flag only reports that none was shown.
        bool found = false;
        for (const nrv::ModalRequest& r : nrv::ModalScript::Shown()) {
            if (r.text == text) {
                found = true;
                EXPECT_EQ(r.caption, QStringLiteral("Configuración"));
                EXPECT_EQ(r.icon, nrv::ModalIcon::Error);
            }
        }
        EXPECT_TRUE(found) << text.toStdString();
    }

    std::unique_ptr<nrv::TApplication> app_;
    QString savedDirExe_;
    QString savedCwd_;
};

TEST_F(ConfigTest, FreshObjectHasItsNameAndDefaults)
{
    // Set before construction because the constructor is expected to copy the global DirDatos into
    // Datos.
    DirDatos = QStringLiteral("/srv/nrv/Datos/");
    TConfig cfg(nullptr);
    EXPECT_EQ(cfg.Name(), QStringLiteral("Config"));
    EXPECT_EQ(cfg.Datos, QStringLiteral("/srv/nrv/Datos/"));
    // Mes defaults to year * 100 + month of today; March 2002 would give 200203.
    EXPECT_EQ(cfg.Mes, QDate::currentDate().year() * 100 + QDate::currentDate().month());
    // The postal code field starts at exactly five characters.
    EXPECT_EQ(cfg.CodigoPostal.size(), 5);
}

TEST_F(ConfigTest, EscribeWritesEveryKeyInOrderAsWindows1252WithCrLf)
{
    TConfig cfg(nullptr);
    cfg.Datos = env.dataDir();
    // 200305 is after 200201, so Escribe is expected to write Moneda=E and the format ",0.##",
    // although the test never sets Moneda.
    cfg.Mes = 200305;
    cfg.Telefono = QStringLiteral("987");
    cfg.Direccion = QStringLiteral("Calle Ñandú, 3");
    cfg.CodigoPostal = QStringLiteral("24001");
    cfg.NumeroFarmacia = 123;
    cfg.Entrega = 1;
    cfg.Imprimir = false;
    cfg.PermiteTAIRNulo = true;
    cfg.FormatoDisco = 1;
    cfg.Seguridad = true;
    cfg.Impresora = 2;
    cfg.ImpresoraMatricial = true;
    cfg.Escribe();
    // No box was shown, so the write completed without any error message.
    EXPECT_TRUE(nrv::ModalScript::Shown().empty()) << shownTexts().join(u'|').toStdString();

    // The whole file is compared byte for byte: key order, Windows-1252 encoding, CR LF separators
    // and a final terminator. Seguridad=1 with Registra Usuarios=0 makes the seal hash
    // "QWERSeguridad".
    const QByteArray expected = nrv::toCp1252(QStringList{
                                                  QStringLiteral("[Configuracion]"),
                                                  QStringLiteral("NIF=X1234567X"),
                                                  QStringLiteral("Nombre=Colegio Oficial de Farmacéuticos de Velmora"),
                                                  QStringLiteral("Telefono=987"),
                                                  QStringLiteral("Numero Farmacia=123"),
                                                  QStringLiteral("Dirección=Calle Ñandú, 3"),
                                                  QStringLiteral("Código Postal=24001"),
                                                  QStringLiteral("Población=Velmora"),
                                                  QStringLiteral("Mes=200305"),
                                                  QStringLiteral("Entrega=1"),
                                                  QStringLiteral("Moneda=E"),
                                                  QStringLiteral("Moneda Formato=,0.##"),
                                                  QStringLiteral("Disco=c:\\tmp\\backup"),
                                                  QStringLiteral("cDisco=c:\\tmp\\backup"),
                                                  QStringLiteral("Imprimir=0"),
                                                  QStringLiteral("Leer TAIR=0"),
                                                  QStringLiteral("Permite TAIR nulo=1"),
                                                  QStringLiteral("Formato de Disco=1"),
                                                  QStringLiteral("Etiqueta disco=1"),
                                                  QStringLiteral("Bloqueado 5=1"),
                                                  QStringLiteral("TR en Impresos=1"),
                                                  QStringLiteral("Seguridad=1"),
                                                  QStringLiteral("Registra Usuarios=0"),
                                                  QStringLiteral("[Hash]"),
                                                  QStringLiteral("Seguridad=") + Sha(QStringLiteral("QWERSeguridad")),
                                              }
                                                  .join(QStringLiteral("\r\n")) +
                                              QStringLiteral("\r\n"));
    const QByteArray bytes = env.readFile(QStringLiteral("nrv.ini"));
    EXPECT_EQ(bytes, expected);
    // A direct byte check that the accented letters are single Windows-1252 bytes, not multi-byte
    // UTF-8 sequences.
    EXPECT_TRUE(bytes.contains("Direcci\xF3n=Calle \xD1"
                               "and\xFA"));

    // Escribe also writes the registry: Datos, the printer number, the matrix flag stored as 1,
    // and the default port LPT1: that the test never set.
    const nrv::TRegistry reg;
    EXPECT_EQ(reg.ReadString(QStringLiteral("Datos")), env.dataDir());
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Impresora")), 2);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Impresora matricial")), 1);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Puerto impresora")), QStringLiteral("LPT1:"));
}

TEST_F(ConfigTest, EscribeUpdatesInPlaceAndKeepsWhatIsNotItsOwn)
{
    // An existing file with a foreign section before Configuracion, a foreign key Otra, and the
    // object's own keys in a non-standard order with a stale NIF.
    writeIni(QStringLiteral("nrv.ini"), {
                                            QStringLiteral("[Datos]"),
                                            QStringLiteral("Tramos=1,2,3"),
                                            QStringLiteral("[Configuracion]"),
                                            QStringLiteral("Mes=200101"),
                                            QStringLiteral("Otra=x"),
                                            QStringLiteral("NIF=viejo"),
                                        });
    TConfig cfg(nullptr);
    cfg.Datos = env.dataDir();
    cfg.Mes = 200402;
    // Seven characters are set. Only the first five, "12345", are expected in the file.
    cfg.CodigoPostal = QStringLiteral("1234567"); // the field holds 5 characters
    cfg.Escribe();
    const nrv::TIniFile ini(env.path(QStringLiteral("nrv.ini")));
    // The foreign Datos section keeps its place ahead of Configuracion, and Hash is added after
    // both.
    EXPECT_EQ(ini.ReadSections(),
              (QStringList{QStringLiteral("Datos"), QStringLiteral("Configuracion"), QStringLiteral("Hash")}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Datos"), QStringLiteral("Tramos"), QString()), QStringLiteral("1,2,3"));
    const QStringList keys = ini.ReadSection(QStringLiteral("Configuracion"));
    ASSERT_GE(keys.size(), 4);
    // Keys already present keep their positions, and the new ones follow. Nombre is the first key
    // added after the existing Mes, Otra and NIF.
    EXPECT_EQ(keys.mid(0, 4), (QStringList{QStringLiteral("Mes"), QStringLiteral("Otra"), QStringLiteral("NIF"),
                                           QStringLiteral("Nombre")}));
    // 23 is the 22 keys of the object's own, as listed in the byte-exact test, plus the foreign
    // Otra, which is kept.
    EXPECT_EQ(keys.size(), 23);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Configuracion"), QStringLiteral("Mes"), QString()),
              QStringLiteral("200402"));
    // The stale NIF in the file is replaced by the object's value.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Configuracion"), QStringLiteral("NIF"), QString()),
              QStringLiteral("X1234567X"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Configuracion"), QStringLiteral("Código Postal"), QString()),
              QStringLiteral("12345"));
}

TEST_F(ConfigTest, SealCoversTheSwitchesInOrderAndReadsBack)
{
    // Each case pairs the two switch values with the plain text their seal must hash, covering all
    // four combinations.
    const struct {
        bool seguridad, registra;
        const char* texto;
    } cases[] = {
        {false, false, "QWER"},
        {true, false, "QWERSeguridad"},
        {false, true, "QWERRegistra Usuarios"},
        {true, true, "QWERSeguridadRegistra Usuarios"},
    };
    // The registry points at the data directory so the second object, whose Datos is never set,
    // reads the file just written.
    pointRegistryAtData();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texto);
        // Cleared on each pass so a box from an earlier case cannot fail this one.
        nrv::ModalScript::ClearShown();
        TConfig cfg(nullptr);
        cfg.Datos = env.dataDir();
        cfg.Seguridad = c.seguridad;
        cfg.RegistraUsuarios = c.registra;
        cfg.Escribe();
        EXPECT_EQ(storedSeal(), Sha(QString::fromLatin1(c.texto)));

        TConfig leido(nullptr);
        // The reader starts with the opposite values, so the assertions prove Lee actually read
        // both switches from the file.
        leido.Seguridad = !c.seguridad;
        leido.RegistraUsuarios = !c.registra;
        leido.Lee();
        EXPECT_EQ(leido.Seguridad, c.seguridad);
        EXPECT_EQ(leido.RegistraUsuarios, c.registra);
        EXPECT_TRUE(nrv::ModalScript::Shown().empty()) << shownTexts().join(u'|').toStdString();
        EXPECT_FALSE(terminated());
    }
}

TEST_F(ConfigTest, SealWordIsBuiltInUnlessTheEnvironmentGivesOne)
{
    qunsetenv("NRV_SEAL_WORD");
    // With no environment value, PalabraSello falls back to a built-in word. The test checks only
    // its form, four capital letters, and that Escribe seals with it.
    const QString builtIn = PalabraSello();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{4}$")).match(builtIn).hasMatch()) << builtIn.toStdString();
    TConfig cfg(nullptr);
    cfg.Datos = env.dataDir();
    cfg.Escribe();
    EXPECT_EQ(storedSeal(), Sha(builtIn));

    // Changing the environment takes effect on the next Escribe of the same object, so the word is
    // looked up at each write rather than kept from construction.
    qputenv("NRV_SEAL_WORD", "ZXCV");
    EXPECT_EQ(PalabraSello(), QStringLiteral("ZXCV"));
    cfg.Escribe();
    EXPECT_EQ(storedSeal(), Sha(QStringLiteral("ZXCV")));
}

TEST_F(ConfigTest, EscribeSetsTheCurrencyFromTheMonth)
{
    // The expected currency depends only on Mes, not on antes. Before 200201 it is P with ",0.";
    // from 200201 on it is E with ",0.##". So 200112 turns E into P, and 199906 turns the invalid
    // X into P.
    const struct {
        std::int32_t mes;
        char antes;
        const char* moneda;
        const char* formato;
    } cases[] = {
        {200112, 'E', "P", ",0."},
        {200201, 'P', "E", ",0.##"},
        {199906, 'X', "P", ",0."},
        {200512, 'E', "E", ",0.##"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mes);
        TConfig cfg(nullptr);
        cfg.Datos = env.dataDir();
        cfg.Mes = c.mes;
        cfg.Moneda = QChar::fromLatin1(c.antes);
        // A placeholder value, so the assertion proves Escribe replaced the format as well as the
        // currency.
        cfg.MonedaFormato = QStringLiteral("?");
        cfg.Escribe();
        EXPECT_EQ(cfg.Moneda, QChar::fromLatin1(c.moneda[0]));
        EXPECT_EQ(cfg.MonedaFormato, QString::fromLatin1(c.formato));
        const nrv::TIniFile ini(env.path(QStringLiteral("nrv.ini")));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Configuracion"), QStringLiteral("Moneda"), QString()),
                  QString::fromLatin1(c.moneda));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Configuracion"), QStringLiteral("Moneda Formato"), QString()),
                  QString::fromLatin1(c.formato));
    }
}

TEST_F(ConfigTest, LeeChecksTheSealAndHonoursActualiza)
{
    using Setup = std::function<void(ConfigTest&)>;
    // Each case gives how the file is prepared, whether the actualiza.ini marker exists, whether
    // Lee must reject, and the seal expected in the file afterwards. A null QString skips the seal
    // check.
    const struct {
        const char* nombre;
        Setup prepara;
        bool marcador;
        bool rechaza;
        QString selloDespues;
    } cases[] = {
        {"unsealed with marker is sealed",
         [](ConfigTest& t) {
             // There is no Hash section, but the marker is present. Lee is expected to accept the
             // file and write the seal for the switches as they stand, (true, false).
             t.writeIni(QStringLiteral("nrv.ini"), {QStringLiteral("[Configuracion]"), QStringLiteral("Seguridad=1"),
                                                    QStringLiteral("Registra Usuarios=0")});
         },
         true, false, seal(true, false)},
        {"Seguridad edited 0 to 1",
         [](ConfigTest& t) {
             // The stored seal is for (false, false) but the file says Seguridad=1. Lee rejects it
             // and leaves the old seal in place.
             t.writeIni(QStringLiteral("nrv.ini"), {QStringLiteral("[Configuracion]"), QStringLiteral("Seguridad=1"),
                                                    QStringLiteral("Registra Usuarios=0"), QStringLiteral("[Hash]"),
                                                    QStringLiteral("Seguridad=") + seal(false, false)});
         },
         false, true, seal(false, false)},
        {"Seguridad edited 1 to 0",
         [](ConfigTest& t) {
             t.writeIni(QStringLiteral("nrv.ini"), {QStringLiteral("[Configuracion]"), QStringLiteral("Seguridad=0"),
                                                    QStringLiteral("Registra Usuarios=0"), QStringLiteral("[Hash]"),
                                                    QStringLiteral("Seguridad=") + seal(true, false)});
         },
         false, true, seal(true, false)},
        {"same edit with marker is re-sealed",
         [](ConfigTest& t) {
             // With the marker present, the stale (true, false) seal is ignored and the file is
             // re-sealed for the values read, (false, true).
             t.writeIni(QStringLiteral("nrv.ini"), {QStringLiteral("[Configuracion]"), QStringLiteral("Seguridad=0"),
                                                    QStringLiteral("Registra Usuarios=1"), QStringLiteral("[Hash]"),
                                                    QStringLiteral("Seguridad=") + seal(true, false)});
         },
         true, false, seal(false, true)},
        {"seal in lower case", // the stored text must match exactly
         [](ConfigTest& t) {
             t.writeIni(QStringLiteral("nrv.ini"), {QStringLiteral("[Configuracion]"), QStringLiteral("[Hash]"),
                                                    QStringLiteral("Seguridad=") + seal(false, false).toLower()});
         },
         false, true, seal(false, false).toLower()},
        {"no file", [](ConfigTest&) {}, false, true, QStringLiteral("<none>")},
        {"malformed file",
         [](ConfigTest& t) {
             // Arbitrary bytes that do not form valid settings text. Lee must reject them; the
             // seal is not checked because a null QString follows.
             t.writeRaw(QStringLiteral("nrv.ini"),
                        QByteArray(1, '\0') +
                            "\xff\x81garbage\r\n[Configuracion\r\n=1\r\nSeguridad\r\n[Hash]]\r\nSeguridad==\n\n");
         },
         false, true, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nombre);
        // Both files are removed before each case so one case's files never carry over to the
        // next.
        QFile::remove(env.path(QStringLiteral("nrv.ini")));
        QFile::remove(env.path(QStringLiteral("actualiza.ini")));
        c.prepara(*this);
        if (c.marcador)
            env.writeFile(QStringLiteral("actualiza.ini"), QByteArray());
        // A fresh application is needed for each case because a rejection in the previous case
        // left the old one terminated.
        app_.reset();
        app_ = std::make_unique<nrv::TApplication>();
        nrv::ModalScript::ClearShown();

        TConfig cfg(nullptr);
        cfg.Datos = env.dataDir();
        cfg.Lee();
        if (c.rechaza) {
            // A rejection shows exactly one box, the seal error with the stop icon, and terminates
            // the application.
            ASSERT_EQ(nrv::ModalScript::Shown().size(), 1u) << shownTexts().join(u'|').toStdString();
            const nrv::ModalRequest& r = nrv::ModalScript::Shown().front();
            EXPECT_EQ(r.text, Sello);
            EXPECT_EQ(r.icon, nrv::ModalIcon::Error);
            EXPECT_TRUE(terminated());
        } else {
            EXPECT_TRUE(nrv::ModalScript::Shown().empty()) << shownTexts().join(u'|').toStdString();
            EXPECT_FALSE(terminated());
            // On acceptance the marker is spent: Lee deletes actualiza.ini.
            EXPECT_FALSE(env.exists(QStringLiteral("actualiza.ini")));
        }
        if (!c.selloDespues.isNull()) {
            EXPECT_EQ(storedSeal(), c.selloDespues);
        }
    }
}

TEST_F(ConfigTest, MarkerIsFoundWhateverItsCase)
{
    writeIni(QStringLiteral("nrv.ini"), {QStringLiteral("[Configuracion]"), QStringLiteral("Seguridad=1")});
    // An upper-case file name still counts as the marker and is deleted after use.
    env.writeFile(QStringLiteral("ACTUALIZA.INI"), QByteArray());
    TConfig cfg(nullptr);
    cfg.Datos = env.dataDir();
    cfg.Lee();
    EXPECT_TRUE(nrv::ModalScript::Shown().empty()) << shownTexts().join(u'|').toStdString();
    EXPECT_FALSE(env.exists(QStringLiteral("ACTUALIZA.INI")));
    // Registra Usuarios is absent from the file and reads as off, so the new seal is for (true,
    // false).
    EXPECT_EQ(storedSeal(), seal(true, false));
}

TEST_F(ConfigTest, UnreadableFileIsReportedAndThenFailsTheSeal)
{
    for (bool marcador : {false, true}) {
        SCOPED_TRACE(marcador ? "with marker" : "without marker");
        app_.reset();
        app_ = std::make_unique<nrv::TApplication>();
        nrv::ModalScript::ClearShown();
        // A folder named nrv.ini cannot be opened as a file. The read error is expected to be
        // followed by the seal error.
        QDir(env.dataDir()).mkpath(QStringLiteral("nrv.ini")); // a folder cannot be read as a file
        if (marcador)
            env.writeFile(QStringLiteral("actualiza.ini"), QByteArray());
        TConfig cfg(nullptr);
        cfg.Datos = env.dataDir();
        cfg.Lee();
        // The order is fixed: the read error first, then the seal failure.
        EXPECT_EQ(shownTexts(), (QStringList{Lectura, Sello}));
        expectStopBox(Lectura);
        EXPECT_TRUE(terminated());
        // The marker is not deleted when reading failed, so a later read that succeeds can still
        // use it.
        EXPECT_EQ(env.exists(QStringLiteral("actualiza.ini")), marcador); // not spent on a failed read
    }
}

TEST_F(ConfigTest, MissingDataDirectoryFailsTheSealWithoutCrashing)
{
    // The registry names a data folder that does not exist.
    nrv::TRegistry().WriteString(QStringLiteral("Datos"), env.dataDir() + QStringLiteral("no/existe"));
    TConfig cfg(nullptr);
    cfg.Lee();
    // The stored directory gains a final slash even though the folder is missing.
    EXPECT_EQ(DirDatos, env.dataDir() + QStringLiteral("no/existe/"));
    // Only the seal error is shown here. A missing folder is not reported as a read error, unlike
    // the folder-named-nrv.ini case.
    EXPECT_EQ(shownTexts(), QStringList{Sello});
    EXPECT_TRUE(terminated());
}

TEST_F(ConfigTest, LeeReadsEachKeyWithItsCutsAndDefaults)
{
    using Get = std::function<QString(const TConfig&)>;
    // The case appends one more character to this path and expects the whole value back, so Disco
    // is not cut at that length.
    const QString disco25 = QStringLiteral("/home/farmacia/copias/ab"); // 24 + 1
    // Cases with their expected results. cDisco is cut to 255 characters (300 in, "/" plus 254 x
    // out). A non-numeric Entrega gives 0. An unparsable Mes keeps the preset 199001. An empty
    // Moneda gives E, and "Pesetas" gives P. A non-numeric Imprimir stays on, and Leer TAIR=5
    // reads as on. A key written in lower case is still found.
    const struct {
        QString linea;
        Get campo;
        QString esperado;
    } cases[] = {
        {QStringLiteral("Código Postal=1234567"), [](const TConfig& c) { return c.CodigoPostal; },
         QStringLiteral("12345")},
        {QStringLiteral("Código Postal=24"), [](const TConfig& c) { return c.CodigoPostal; }, QStringLiteral("24")},
        {QStringLiteral("Disco=") + disco25 + u'c', [](const TConfig& c) { return c.Disco; }, disco25 + u'c'},
        {QStringLiteral("cDisco=/") + QString(299, u'x'), [](const TConfig& c) { return c.cDisco; },
         u'/' + QString(254, u'x')},
        {QStringLiteral("Entrega=abc"), [](const TConfig& c) { return QString::number(c.Entrega); },
         QStringLiteral("0")},
        {QStringLiteral("Entrega=2"), [](const TConfig& c) { return QString::number(c.Entrega); }, QStringLiteral("2")},
        {QStringLiteral("Mes=2002/03"), [](const TConfig& c) { return QString::number(c.Mes); },
         QStringLiteral("199001")},
        {QStringLiteral("Mes=200203"), [](const TConfig& c) { return QString::number(c.Mes); },
         QStringLiteral("200203")},
        {QStringLiteral("Moneda="), [](const TConfig& c) { return QString(c.Moneda); }, QStringLiteral("E")},
        {QStringLiteral("Moneda=Pesetas"), [](const TConfig& c) { return QString(c.Moneda); }, QStringLiteral("P")},
        {QStringLiteral("Imprimir=no"), [](const TConfig& c) { return QString::number(c.Imprimir); },
         QStringLiteral("1")},
        {QStringLiteral("Imprimir=0"), [](const TConfig& c) { return QString::number(c.Imprimir); },
         QStringLiteral("0")},
        {QStringLiteral("Leer TAIR=5"), [](const TConfig& c) { return QString::number(c.LeerTAIR); },
         QStringLiteral("1")},
        {QStringLiteral("numero farmacia=77"), [](const TConfig& c) { return QString::number(c.NumeroFarmacia); },
         QStringLiteral("77")},
        {QStringLiteral("Población=León"), [](const TConfig& c) { return c.Poblacion; }, QStringLiteral("León")},
        {QStringLiteral("Formato de Disco=1"), [](const TConfig& c) { return QString::number(c.FormatoDisco); },
         QStringLiteral("1")},
    };
    // The registry points at the data directory because the objects below never set Datos
    // themselves.
    pointRegistryAtData();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linea.toStdString());
        nrv::ModalScript::ClearShown();
        // Each case writes a sealed file holding only its own line, so every other key takes its
        // default and the seal check passes.
        writeSealed({c.linea}, false, false);
        TConfig cfg(nullptr);
        // The preset makes visible that an unparsable Mes keeps the object's current value.
        cfg.Mes = 199001;
        cfg.Lee();
        EXPECT_EQ(c.campo(cfg), c.esperado);
        EXPECT_TRUE(nrv::ModalScript::Shown().empty()) << shownTexts().join(u'|').toStdString();
    }
}

// Without a registry value the data directory is the current folder at
// start, made absolute there: a later change of the current folder (the
// college file window makes its folder current) never moves the files.
TEST_F(ConfigTest, WithoutRegistryTheDataDirectoryIsTheFolderCurrentAtStart)
{
    writeSealed({QStringLiteral("NIF=B0000001")}, false, false);
    // With nothing in the registry, the folder current when Lee runs becomes the data directory.
    ASSERT_TRUE(QDir::setCurrent(env.dataDir()));
    TConfig cfg(nullptr);
    cfg.Lee();
    // The directory is stored absolute and with a final slash added by withSlash.
    EXPECT_EQ(DirDatos, nrv::withSlash(QDir::currentPath()));
    EXPECT_TRUE(QDir::isAbsolutePath(DirDatos));
    EXPECT_EQ(cfg.Datos, DirDatos);
    EXPECT_EQ(cfg.NIF, QStringLiteral("B0000001"));
    EXPECT_TRUE(nrv::ModalScript::Shown().empty()) << shownTexts().join(u'|').toStdString();
    EXPECT_FALSE(terminated());

    QDir().mkpath(env.dataDir() + QStringLiteral("colegio"));
    // Moving the current folder afterwards must not change where Escribe writes. The file is
    // expected in the original folder only.
    ASSERT_TRUE(QDir::setCurrent(env.dataDir() + QStringLiteral("colegio")));
    cfg.Mes = 200402;
    cfg.Escribe();
    EXPECT_FALSE(env.exists(QStringLiteral("colegio/nrv.ini")));
    EXPECT_EQ(nrv::TIniFile(env.path(QStringLiteral("nrv.ini")))
                  .ReadInteger(QStringLiteral("Configuracion"), QStringLiteral("Mes"), 0),
              200402);
    // Escribe records that same absolute directory in the registry.
    EXPECT_EQ(nrv::TRegistry().ReadString(QStringLiteral("Datos")), DirDatos);
}

TEST_F(ConfigTest, LeeRegistroReadsWhatExists)
{
    using Setup = std::function<void(nrv::TRegistry&)>;
    // An empty or relative folder is taken against the current one.
    const struct {
        // Each case gives the expected DirDatos (relative or empty values are resolved against the
        // current folder at the check below), printer number, matrix flag, port, and the boxes
        // shown.
        const char* nombre;
        Setup prepara;
        QString dirDatos;
        int impresora;
        bool matricial;
        QString puerto;
        QStringList mensajes;
    } cases[] = {
        {"nothing", [](nrv::TRegistry&) {}, QString(), 0, false, QStringLiteral("LPT1:"), {}},
        {"relative folder",
         [](nrv::TRegistry& r) { r.WriteString(QStringLiteral("Datos"), QStringLiteral("datos")); },
         QStringLiteral("datos/"),
         0,
         false,
         QStringLiteral("LPT1:"),
         {}},
        {"folder without final slash",
         [](nrv::TRegistry& r) { r.WriteString(QStringLiteral("Datos"), QStringLiteral("/srv/nrv/Datos")); },
         QStringLiteral("/srv/nrv/Datos/"),
         0,
         false,
         QStringLiteral("LPT1:"),
         {}},
        {"folder with final slash",
         [](nrv::TRegistry& r) { r.WriteString(QStringLiteral("Datos"), QStringLiteral("/srv/nrv/Datos/")); },
         QStringLiteral("/srv/nrv/Datos/"),
         0,
         false,
         QStringLiteral("LPT1:"),
         {}},
        {"printer values",
         [](nrv::TRegistry& r) {
             // Printer values of the right types are all taken as stored.
             r.WriteInteger(QStringLiteral("Impresora"), 3);
             r.WriteInteger(QStringLiteral("Impresora matricial"), 1);
             r.WriteString(QStringLiteral("Puerto impresora"), QStringLiteral("/dev/usb/lp0"));
         },
         QString(),
         3,
         true,
         QStringLiteral("/dev/usb/lp0"),
         {}},
        {"empty folder reads as absent",
         [](nrv::TRegistry& r) {
             // An empty Datos string behaves as if absent, without an error, and Impresora is
             // still read.
             r.WriteString(QStringLiteral("Datos"), QString());
             r.WriteInteger(QStringLiteral("Impresora"), 4);
         },
         QString(),
         4,
         false,
         QStringLiteral("LPT1:"),
         {}},
        {"folder of the wrong type",
         [](nrv::TRegistry& r) {
             // An integer where the folder string is expected shows Registro. Impresora is
             // expected to stay 0 even though 4 was stored.
             r.WriteInteger(QStringLiteral("Datos"), 7);
             r.WriteInteger(QStringLiteral("Impresora"), 4);
         },
         QString(),
         0,
         false,
         QStringLiteral("LPT1:"),
         {Registro}},
        {"printer of the wrong type",
         [](nrv::TRegistry& r) {
             // Datos is taken. A string Impresora shows Registro, and the stored port is not taken
             // either, leaving LPT1:.
             r.WriteString(QStringLiteral("Datos"), QStringLiteral("/srv/d"));
             r.WriteString(QStringLiteral("Impresora"), QStringLiteral("HP"));
             r.WriteString(QStringLiteral("Puerto impresora"), QStringLiteral("/dev/lp1"));
         },
         QStringLiteral("/srv/d/"),
         0,
         false,
         QStringLiteral("LPT1:"),
         {Registro}},
        {"unreadable store",
         [](nrv::TRegistry&) {
             // A directory at the store's path makes the registry unreadable, and a single
             // Registro box is expected.
             QFile::remove(nrv::TRegistry::StoreFile());
             QDir().mkpath(nrv::TRegistry::StoreFile());
         },
         QString(),
         0,
         false,
         QStringLiteral("LPT1:"),
         {Registro}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nombre);
        // The store is reset for each case. The directory left by the unreadable-store case needs
        // a recursive removal instead of QFile::remove.
        QFileInfo store(nrv::TRegistry::StoreFile());
        if (store.isDir())
            QDir(store.filePath()).removeRecursively();
        else
            QFile::remove(store.filePath());
        DirDatos.clear();
        nrv::ModalScript::ClearShown();
        nrv::TRegistry reg;
        c.prepara(reg);
        TConfig cfg(nullptr);
        cfg.LeeRegistro();
        // An absolute expected folder is used as given. Otherwise it is joined to the current
        // folder with a slash, so "datos/" becomes the current path, "/", then "datos/", and the
        // empty case becomes the current folder itself.
        const QString dir = c.dirDatos.startsWith(u'/') ? c.dirDatos : nrv::withSlash(QDir::currentPath()) + c.dirDatos;
        EXPECT_EQ(DirDatos, dir);
        EXPECT_EQ(cfg.Datos, dir);
        EXPECT_EQ(cfg.Impresora, c.impresora);
        EXPECT_EQ(cfg.ImpresoraMatricial, c.matricial);
        EXPECT_EQ(cfg.PuertoImpresora, c.puerto);
        EXPECT_EQ(shownTexts(), c.mensajes);
        if (!c.mensajes.isEmpty())
            expectStopBox(c.mensajes.front());
    }
}

TEST_F(ConfigTest, WriteFailuresAreReportedAndTheRegistryStillWritten)
{
    {
        SCOPED_TRACE("missing data directory");
        TConfig cfg(nullptr);
        // The data folder is missing, so writing nrv.ini fails with Escritura, yet the registry
        // still receives that Datos value.
        cfg.Datos = env.dataDir() + QStringLiteral("no/existe/");
        cfg.Escribe();
        EXPECT_EQ(shownTexts(), QStringList{Escritura});
        expectStopBox(Escritura);
        EXPECT_EQ(nrv::TRegistry().ReadString(QStringLiteral("Datos")), cfg.Datos);
    }
    {
        SCOPED_TRACE("text Windows-1252 cannot hold");
        nrv::ModalScript::ClearShown();
        writeSealed({QStringLiteral("NIF=antes")}, false, false);
        const QByteArray before = env.readFile(QStringLiteral("nrv.ini"));
        TConfig cfg(nullptr);
        cfg.Datos = env.dataDir();
        // U+0109 has no Windows-1252 byte, so encoding fails. The existing file must stay
        // byte-identical, with nothing partially written.
        cfg.Nombre = QStringLiteral("Farmacia \u0109");
        cfg.Escribe();
        EXPECT_EQ(shownTexts(), QStringList{Escritura});
        EXPECT_EQ(env.readFile(QStringLiteral("nrv.ini")), before);
    }
    {
        SCOPED_TRACE("registry store cannot be written");
        nrv::ModalScript::ClearShown();
        // A directory in place of the store makes EscRegistro fail with the Creando message and
        // the stop icon.
        QFile::remove(nrv::TRegistry::StoreFile());
        QDir().mkpath(nrv::TRegistry::StoreFile());
        TConfig cfg(nullptr);
        cfg.Datos = env.dataDir();
        cfg.EscRegistro();
        EXPECT_EQ(shownTexts(), QStringList{Creando});
        expectStopBox(Creando);
    }
}

// Two workstations on one "nrv.ini": each writes only the keys it changed
// since it read the file, so one's exit does not undo the other's month
// close; switches edited by hand in the file are not taken up and sealed.
TEST_F(ConfigTest, EscribeWritesOnlyTheKeysItChanged)
{
    pointRegistryAtData();
    writeSealed({QStringLiteral("Mes=202612"), QStringLiteral("Entrega=2"), QStringLiteral("NIF=B1")}, false, false);
    // Two objects stand for two workstations that read the same file.
    TConfig a(nullptr), b(nullptr);
    a.Lee();
    b.Lee();
    a.Mes = 202701; // a closes the month
    a.Entrega = 0;
    // a writes its changed Mes and Entrega. b still holds the old values for both keys.
    a.Escribe();
    b.NIF = QStringLiteral("B2"); // b changes something else, then leaves
    // b changed only NIF. Its second Escribe, with no new change, must still not write b's stale
    // Mes or Entrega.
    b.Escribe();
    b.Escribe();
    const nrv::TIniFile ini(env.path(QStringLiteral("nrv.ini")));
    const QString s = QStringLiteral("Configuracion");
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Mes"), 0), 202701);
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Entrega"), -1), 0);
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("NIF"), QString()), QStringLiteral("B2"));
    // Writing does not refresh b's fields from the file; only the file reflects a's month close.
    EXPECT_EQ(b.Mes, 202612) << "the other workstation's memory is left alone";
    // A key b changes again is b's: the last writer wins for that key.
    b.Entrega = 1;
    // b has now changed Entrega itself, so its value replaces a's.
    b.Escribe();
    EXPECT_EQ(nrv::TIniFile(env.path(QStringLiteral("nrv.ini"))).ReadInteger(s, QStringLiteral("Entrega"), -1), 1);

    // Switches: a sealed change by another workstation is kept; a hand edit
    // without the seal is put back by the next writer and never sealed.
    TConfig c(nullptr);
    // c reads the file before a turns Seguridad on.
    c.Lee();
    a.Seguridad = true;
    a.Escribe();
    c.NIF = QStringLiteral("B3");
    // c never changed Seguridad, so its save keeps a's sealed value and the seal for (true,
    // false).
    c.Escribe();
    EXPECT_TRUE(nrv::TIniFile(env.path(QStringLiteral("nrv.ini"))).ReadBool(s, QStringLiteral("Seguridad"), false));
    EXPECT_EQ(storedSeal(), seal(true, false));
    nrv::TIniFile editado(env.path(QStringLiteral("nrv.ini")));
    // A hand edit written straight to the file without updating the seal.
    editado.WriteString(s, QStringLiteral("Seguridad"), QStringLiteral("0"));
    editado.UpdateFile();
    a.NIF = QStringLiteral("B4");
    // a still holds Seguridad on, so its save writes the switch back, and the seal stays the one
    // for (true, false).
    a.Escribe();
    EXPECT_TRUE(nrv::TIniFile(env.path(QStringLiteral("nrv.ini"))).ReadBool(s, QStringLiteral("Seguridad"), false))
        << "the edit is not sealed: the writer's own switch goes back";
    EXPECT_EQ(storedSeal(), seal(true, false));
    EXPECT_TRUE(nrv::ModalScript::Shown().empty()) << shownTexts().join(u'|').toStdString();
}

// The record that the users file was sealed: made once under the seal,
// kept by every later save, and not removable by hand without breaking the
// settings' seal.
TEST_F(ConfigTest, TheRecordOfTheSealedUsersFileIsSealedAndKept)
{
    pointRegistryAtData();
    const QString s = QStringLiteral("Configuracion");
    auto registro = [&] {
        return nrv::TIniFile(env.path(QStringLiteral("nrv.ini")))
            .ReadString(s, QStringLiteral("Usuarios Sellados"), QStringLiteral("<none>"));
    };

    // No file: none is made.
    TConfig sinFichero(nullptr);
    sinFichero.Datos = env.dataDir();
    // With no settings file, the call creates none.
    sinFichero.AnotaUsuariosSellados();
    EXPECT_FALSE(env.exists(QStringLiteral("nrv.ini")));

    // A file whose seal does not hold is left as it is.
    writeIni(QStringLiteral("nrv.ini"), {QStringLiteral("[Configuracion]"), QStringLiteral("Seguridad=0"),
                                         QStringLiteral("[Hash]"), QStringLiteral("Seguridad=") + seal(true, false)});
    const QByteArray roto = env.readFile(QStringLiteral("nrv.ini"));
    // The stored seal is for (true, false) but the file says Seguridad=0. The seal does not hold,
    // so the file stays byte-identical and the flag stays false.
    sinFichero.AnotaUsuariosSellados();
    EXPECT_EQ(env.readFile(QStringLiteral("nrv.ini")), roto);
    EXPECT_FALSE(sinFichero.UsuariosSellados);

    writeSealed({QStringLiteral("NIF=B1")}, true, false);
    TConfig a(nullptr), antes(nullptr);
    a.Lee();
    antes.Lee(); // another workstation, started before the record
    EXPECT_FALSE(a.UsuariosSellados);
    // The call sets the flag, writes "Usuarios Sellados=1", and adds that name to the sealed text
    // after the switches, giving "QWERSeguridadUsuarios Sellados".
    a.AnotaUsuariosSellados();
    EXPECT_TRUE(a.UsuariosSellados);
    EXPECT_EQ(registro(), QStringLiteral("1"));
    EXPECT_EQ(storedSeal(), Sha(QStringLiteral("QWERSeguridadUsuarios Sellados")));
    antes.NIF = QStringLiteral("B2");
    // antes read the file before the record existed. Its save must keep both the key and the
    // extended seal.
    antes.Escribe();
    EXPECT_EQ(registro(), QStringLiteral("1")) << "the other workstation's save keeps it";
    EXPECT_EQ(storedSeal(), Sha(QStringLiteral("QWERSeguridadUsuarios Sellados")));
    TConfig b(nullptr);
    b.Lee();
    EXPECT_TRUE(b.UsuariosSellados);
    EXPECT_TRUE(nrv::ModalScript::Shown().empty()) << shownTexts().join(u'|').toStdString();
    EXPECT_FALSE(terminated());

    // Taken out by hand, the seal no longer holds.
    nrv::TIniFile editado(env.path(QStringLiteral("nrv.ini")));
    // Once the key is removed by hand, the seal no longer matches. The next Lee shows Sello and
    // terminates.
    editado.DeleteKey(s, QStringLiteral("Usuarios Sellados"));
    editado.UpdateFile();
    TConfig c(nullptr);
    c.Lee();
    EXPECT_EQ(shownTexts(), QStringList{Sello});
    EXPECT_TRUE(terminated());
}

// A settings file larger than 1 MB is refused as an unreadable one.
TEST_F(ConfigTest, HugeSettingsFileIsRefusedWithTheSettingsError)
{
    pointRegistryAtData();
    // A single value of 1024 * 1024 characters pushes the file past 1 MB. The test expects the
    // read error, then the seal error.
    writeSealed({QStringLiteral("Nota=") + QString(1024 * 1024, u'x')}, false, false);
    TConfig cfg(nullptr);
    cfg.Lee();
    EXPECT_EQ(shownTexts(), (QStringList{Lectura, Sello}));
    EXPECT_TRUE(terminated());
}

TEST_F(ConfigTest, LeeIniImportsTheProgramFolderFileAndDeletesItOnlyWhenRead)
{
    // A program folder inside the test directory. DirExe is restored in TearDown.
    DirExe = env.dataDir() + QStringLiteral("exe");
    QDir().mkpath(DirExe);
    writeIni(QStringLiteral("exe/nrv.ini"), {QStringLiteral("[Configuracion]"), QStringLiteral("NIF=B7"),
                                             QStringLiteral("Código Postal=1234567"), QStringLiteral("Seguridad=1")});
    TConfig cfg(nullptr);
    // LeeIni takes the values from the program folder's nrv.ini, cuts the postal code to five
    // characters, does no seal check, and deletes the file after a successful read.
    cfg.LeeIni();
    EXPECT_EQ(cfg.NIF, QStringLiteral("B7"));
    EXPECT_EQ(cfg.CodigoPostal, QStringLiteral("12345"));
    EXPECT_TRUE(cfg.Seguridad); // no seal test
    EXPECT_TRUE(nrv::ModalScript::Shown().empty()) << shownTexts().join(u'|').toStdString();
    EXPECT_FALSE(terminated());
    EXPECT_FALSE(env.exists(QStringLiteral("exe/nrv.ini")));

    // A folder in the file's place gives the "(*.ini)" form of the read error and is left where it
    // is.
    QDir().mkpath(DirExe + QStringLiteral("/nrv.ini"));
    cfg.LeeIni();
    EXPECT_EQ(shownTexts(),
              QStringList{QStringLiteral(
                  "Error Leyendo la configuración (*.ini)\n\rLa aplicación puede no funcionar correctamente")});
    EXPECT_TRUE(env.exists(QStringLiteral("exe/nrv.ini")));
}

TEST_F(ConfigTest, DeliveryCurrencyAndMonthAccessors)
{
    TConfig cfg(nullptr);
    const struct {
        std::int32_t entrega;
        const char* texto;
        std::int32_t numero;
    } entregas[] = {
        {0, "1", 1},
        {1, "2", 2},
        {2, "2", 2},
        {5, "2", 2},
    };
    // Entrega 0 maps to "1" and 1. Any other value, including 5, maps to "2" and 2.
    for (const auto& c : entregas) {
        SCOPED_TRACE(c.entrega);
        cfg.Entrega = c.entrega;
        EXPECT_EQ(cfg.sEntrega(), QString::fromLatin1(c.texto));
        EXPECT_EQ(cfg.iEntrega(), c.numero);
    }

    const struct {
        QChar moneda;
        int esperado;
    } monedas[] = {
        // -1: throws
        {u'E', 1}, {u'P', 0}, {u'X', -1}, {u'e', -1}, {QChar(), -1},
    };
    for (const auto& c : monedas) {
        SCOPED_TRACE(QString(c.moneda).toStdString());
        cfg.Moneda = c.moneda;
        if (c.esperado < 0) {
            try {
                cfg.iMoneda();
                ADD_FAILURE() << "no exception";
            } catch (const nrv::Exception& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Error en definición de Moneda"));
            }
        } else {
            // iMoneda yields a truth value, compared here against whether the case expects E.
            EXPECT_EQ(cfg.iMoneda(), c.esperado == 1);
        }
    }

    cfg.Mes = 200203;
    // sMes gives the month without a leading zero, a slash, then the year: 200203 becomes
    // "3/2002".
    EXPECT_EQ(cfg.sMes(), QStringLiteral("3/2002"));
}

TEST(ConfigGlobals, DirExeIsTheRunningProgramsFolderFromLoad)
{
    // DirExe is set when the program loads, to the application's folder, with no final slash,
    // unlike DirDatos.
    EXPECT_EQ(DirExe, QCoreApplication::applicationDirPath());
    EXPECT_FALSE(DirExe.endsWith(u'/'));
}

TEST_F(ConfigTest, FreedObjectLeavesTheGlobalEmpty)
{
    // Deleting the object is expected to reset the global Config to null.
    Config = new TConfig(nullptr);
    delete Config;
    EXPECT_EQ(Config, nullptr);
}

} // namespace

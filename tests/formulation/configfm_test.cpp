/*
 * Checks the formulation settings unit: where the data directory comes from in the registry, the
 * life of the global Conf, reading and writing keys of nrvfm.ini, listing a section's values, and
 * StrToFloatSep. Every dialog is answered at once and recorded, so tests compare the exact
 * messages shown. conf() points DirDatos at the temporary data directory before IniciaConfigFM, so
 * the global Conf reads the file that ini() wrote there. Reads go to the file each time: a change
 * written after conf() is seen by the next read.
 */
#include "Imprime.h"
#include "formulation/ConfigFM.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/Text1252.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace fm;

namespace {

class ConfigFMTest : public nrvtest::EnvTest {
protected:
    void SetUp() override
    {
        // Answering every request with button 1 keeps dialogs from blocking; the requests shown
        // are what mensajes() reads back.
        nrv::ModalScript::SetResponder([](const nrv::ModalRequest&) { return nrv::ModalAnswer{1, {}}; });
        // Starts each test with no data directory, so a test that does not call conf() sees the
        // bare file name.
        DirDatos.clear();
    }
    void TearDown() override
    {
        // Releases the global Conf even when a test fails midway, so the next test starts with
        // Conf null.
        FinalizaConfigFM();
        nrv::ModalScript::Reset();
    }
    // Encoded to Windows-1252, the encoding the write test expects to find on disk.
    void ini(const QString& text) { env.writeFile(QStringLiteral("nrvfm.ini"), nrv::toCp1252(text)); }
    // Returns the global Conf by reference; it stays owned by the unit and is freed in TearDown.
    TConfigFM& conf()
    {
        DirDatos = env.dataDir();
        IniciaConfigFM();
        return *Conf;
    }
    static QStringList mensajes()
    {
        QStringList out;
        for (const auto& r : nrv::ModalScript::Shown())
            out << r.text;
        return out;
    }
};

// Expected when the key exists but "Datos" cannot be used; the "\n\r" order is part of the text
// that is compared.
const QString kMsgRegistro =
    QStringLiteral("Error Leyendo la configuración del registro\n\rLa aplicación puede no funcionar correctamente");

// Constructing TConfigFM reads the key: no key leaves DirDatos alone and stays silent, while a
// missing, empty or numeric "Datos" leaves it alone and shows one message; a text value replaces
// DirDatos and gains a trailing "/" when it lacks one.
TEST_F(ConfigFMTest, DataDirectoryFromTheRegistry)
{
    struct Case {
        const char* name;
        bool clave;          // the key exists
        const char* datos;   // nullptr: no value "Datos"
        bool numero;         // "Datos" stored as a number
        QString dirEsperado; // DirDatos afterwards (start value "/antes/")
        bool mensaje;
    };
    const QString d = env.dataDir();
    // If d is "/tmp/x/", sinBarra is "/tmp/x", and the expected result puts the "/" back.
    const QString sinBarra = d.left(d.size() - 1);
    const Case cases[] = {
        {"no key", false, nullptr, false, QStringLiteral("/antes/"), false},
        {"key without Datos", true, nullptr, false, QStringLiteral("/antes/"), true},
        {"empty Datos", true, "", false, QStringLiteral("/antes/"), true},
        {"Datos of another type", true, "7", true, QStringLiteral("/antes/"), true},
        {"Datos without separator", true, "x", false, sinBarra + QStringLiteral("/"), false},
        {"Datos with separator", true, "y", false, d, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Deleting the store file removes the key, so each case starts from the "no key" state.
        QFile::remove(nrv::TRegistry::StoreFile());
        if (c.clave) {
            nrv::TRegistry reg;
            // "Otro" makes the key exist even in the cases that write no "Datos".
            reg.WriteString(QStringLiteral("Otro"), QStringLiteral("1"));
            if (c.numero)
                reg.WriteInteger(QStringLiteral("Datos"), 7);
            else if (c.datos && QByteArray(c.datos) == "x")
                reg.WriteString(QStringLiteral("Datos"), sinBarra);
            else if (c.datos && QByteArray(c.datos) == "y")
                reg.WriteString(QStringLiteral("Datos"), d);
            else if (c.datos)
                reg.WriteString(QStringLiteral("Datos"), QString::fromUtf8(c.datos));
        }
        nrv::ModalScript::ClearShown();
        // A start value that no case writes, so it shows whether the constructor changed DirDatos.
        DirDatos = QStringLiteral("/antes/");
        // Construction alone does the reading; the object is destroyed at the end of each
        // iteration.
        TConfigFM cf;
        EXPECT_EQ(DirDatos, c.dirEsperado);
        EXPECT_EQ(mensajes(), c.mensaje ? QStringList{kMsgRegistro} : QStringList{});
    }
}

// With no key and DirDatos empty, the file name has no directory, and FinalizaConfigFM sets Conf
// back to null.
TEST_F(ConfigFMTest, UnitInitialisationUsesTheCurrentDirectoryWithoutKey)
{
    QFile::remove(nrv::TRegistry::StoreFile());
    IniciaConfigFM();
    ASSERT_NE(Conf, nullptr);
    EXPECT_EQ(Conf->Fichero(), QStringLiteral("nrvfm.ini"));
    EXPECT_EQ(Conf->Seccion(), QStringLiteral("Formulacion"));
    FinalizaConfigFM();
    EXPECT_EQ(Conf, nullptr);
    EXPECT_TRUE(DirDatos.isEmpty());
}

TEST_F(ConfigFMTest, KeysOfFormulacion)
{
    // A lower-case duplicate comes before "FPSeguro", "IVA" has spaces around its value, and
    // another section also holds "IVA".
    ini(QStringLiteral("[Formulacion]\r\nFormatoPrecio=,0.00\r\nfpseguro=1,25\r\nFPParticular=1.5\r\n"
                       "FPSeguro=9\r\nIVA= 4 \r\nFlag=1\r\nNoFlag=0\r\nRaro=x\r\n[Otra]\r\nIVA=16\r\n"));
    TConfigFM& c = conf();
    struct Case {
        const char* key;
        QString texto;
        double real;
        bool flag;
    };
    // AsString trims values, matches keys regardless of case, takes the first matching line and
    // ignores other sections; AsReal gives 0 for text it cannot read; AsBoolean is true for "1"
    // and "4" and false for "0", "x" and a missing key.
    const Case cases[] = {
        {"FormatoPrecio", QStringLiteral(",0.00"), 0, false},
        {"FPSeguro", QStringLiteral("1,25"), 1.25, false}, // first line wins, any case
        {"FPParticular", QStringLiteral("1.5"), 0, false}, // "." is not the system's separator
        {"IVA", QStringLiteral("4"), 4, true},
        {"Flag", QStringLiteral("1"), 1, true},
        {"NoFlag", QStringLiteral("0"), 0, false},
        {"Raro", QStringLiteral("x"), 0, false},
        {"FormatoMoneda", QString(), 0, false}, // missing
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        EXPECT_EQ(c.AsString(QString::fromUtf8(k.key)), k.texto);
        EXPECT_DOUBLE_EQ(c.AsReal(QString::fromUtf8(k.key)), k.real);
        EXPECT_EQ(c.AsBoolean(QString::fromUtf8(k.key)), k.flag);
    }
}

// Real values use a comma ("1,5"); integers are written without decimals ("2"); new keys go at the
// end of their own section, before "[Envase]", which is left untouched.
TEST_F(ConfigFMTest, WritesGoToTheFileAtOnce)
{
    ini(QStringLiteral("[Formulacion]\r\nFPSeguro=1\r\n[Envase]\r\n1=0,10,0.30,0.4,0.5,0.6\r\n"));
    TConfigFM& c = conf();
    c.SetAsReal(QStringLiteral("FPSeguro"), 1.5);
    c.SetAsReal(QStringLiteral("FPParticular"), 2);
    c.SetAsBoolean(QStringLiteral("Marca"), true);
    c.SetAsString(QStringLiteral("Nota"), QStringLiteral("Cápsulas"));
    EXPECT_EQ(env.readFile(QStringLiteral("nrvfm.ini")),
              nrv::toCp1252(QStringLiteral("[Formulacion]\r\nFPSeguro=1,5\r\nFPParticular=2\r\nMarca=1\r\n"
                                           "Nota=Cápsulas\r\n[Envase]\r\n1=0,10,0.30,0.4,0.5,0.6\r\n")));
    // Another workstation's change is seen by the next read.
    ini(QStringLiteral("[Formulacion]\r\nFPSeguro=3\r\n"));
    EXPECT_DOUBLE_EQ(c.AsReal(QStringLiteral("FPSeguro")), 3.0);
}

// A value that cannot be encoded, or one with a line break, throws EConfigError naming the key and
// leaves the file unchanged.
TEST_F(ConfigFMTest, WriteFailuresGiveTheWritingError)
{
    ini(QStringLiteral("[Formulacion]\r\n"));
    TConfigFM& c = conf();
    struct Case {
        const char* name;
        QString key;
        QString value;
    };
    const Case cases[] = {
        {"value Windows-1252 cannot hold", QStringLiteral("Nota"), QStringLiteral("Ωmega")},
        {"line break in the value", QStringLiteral("Nota"), QStringLiteral("a\r\nb")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        try {
            c.SetAsString(k.key, k.value);
            ADD_FAILURE() << "no error";
        } catch (const EConfigError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Error escribiendo la configuración: ") + k.key);
        }
    }
    EXPECT_EQ(env.readFile(QStringLiteral("nrvfm.ini")), QByteArray("[Formulacion]\r\n"));
}

TEST_F(ConfigFMTest, UnreadableFileGivesTheReadingErrors)
{
    // A directory where the file should be makes every read fail; the message names the key or the
    // section.
    QDir().mkpath(env.path(QStringLiteral("nrvfm.ini"))); // a folder where the file should be
    TConfigFM& c = conf();
    try {
        c.AsString(QStringLiteral("IVA"));
        ADD_FAILURE() << "no error";
    } catch (const EConfigError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error leyendo la configuración: IVA"));
    }
    QStringList l;
    try {
        c.LeeValoresSeccion(QStringLiteral("Envase"), l);
        ADD_FAILURE() << "no error";
    } catch (const EConfigError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error leyendo valores de sección: Envase"));
    }
}

TEST_F(ConfigFMTest, SectionValues)
{
    // A blank line and a "; nota" comment give no item, and a line without "=" gives an empty one.
    // A repeated key, and the key " " next to the empty key, give the first of their values.
    // Values are trimmed with their quotes kept, and the second "[Envase]" section is not read.
    ini(QStringLiteral("[Formulacion]\r\nIVA=4\r\n"
                       "[envase]\r\nx=1,2,3\r\n1=0,50,0.3,0.4,0.5,0.6\r\n1=51,100,1,2,3,4\r\n\r\n; nota\r\n"
                       "sin igual\r\nY = \"a, b\" , c \r\n =1,50,0.3\r\n=otra\r\n"
                       "[Grupos]\r\n1=Cápsulas;Bn\r\n"
                       "[Envase]\r\nz=otra sección del mismo nombre\r\n"));
    TConfigFM& c = conf();
    struct Case {
        const char* section;
        QStringList items;
    };
    const Case cases[] = {
        {"Envase",
         {QStringLiteral("1,2,3"), QStringLiteral("0,50,0.3,0.4,0.5,0.6"), QStringLiteral("0,50,0.3,0.4,0.5,0.6"),
          QString(), QStringLiteral("\"a, b\" , c"), QStringLiteral("1,50,0.3"), QStringLiteral("1,50,0.3")}},
        {"GRUPOS", {QStringLiteral("Cápsulas;Bn")}},
        {"Galenicos", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.section);
        // The stale "viejo" entry shows that the list is replaced, even when the section does not
        // exist.
        QStringList l{QStringLiteral("viejo")};
        c.LeeValoresSeccion(QString::fromUtf8(k.section), l);
        EXPECT_EQ(l, k.items);
        // Reading another section does not change the section that key reads use.
        EXPECT_EQ(c.Seccion(), QStringLiteral("Formulacion"));
    }
}

// Surrounding spaces are accepted, and any other character fails: "1,5" with '.' and "1.000,5"
// both throw EConvertError quoting the text.
TEST(StrToFloatSep, SeparatorIsExplicit)
{
    struct Case {
        const char* text;
        char sep;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"0.30", '.', true, 0.3}, {" 2.5 ", '.', true, 2.5}, {"1,5", '.', false, 0}, {"1.000,5", '.', false, 0},
        {"1,5", ',', true, 1.5},  {"1.5", ',', false, 0},    {"abc", '.', false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            EXPECT_DOUBLE_EQ(StrToFloatSep(QString::fromUtf8(c.text), QChar(c.sep)), c.value);
            EXPECT_TRUE(c.ok);
        } catch (const nrv::EConvertError& e) {
            EXPECT_FALSE(c.ok);
            EXPECT_EQ(e.Message(),
                      QStringLiteral("'%1' no es un número decimal válido").arg(QString::fromUtf8(c.text)));
        }
    }
}

} // namespace

/*
 * Tests TIniFile, which loads a whole ini file on construction, keeps its lines in file order and
 * writes back only on UpdateFile, and its static Update, which re-reads and writes a file under
 * the file's lock. Sections and keys match without regard to case and the first match wins. Writes
 * change a line in place or append one, and output always uses CR LF. Text that cannot be encoded
 * or would break the line structure is refused. A missing folder, an unreadable file or a file
 * over MaxSize raises EInOutError. A child-process case checks that Update keeps another process's
 * change, and a last test covers SplitCommaText and JoinCommaText.
 */
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "tests/support/CasoHijo.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>
#include <unistd.h>

using nrv::TIniFile;

namespace {

// Sample holds a second key differing only in case, a key with blanks around '=', a non-numeric
// value, a blank line and a second section whose name differs only in case, so each read and write
// rule meets a duplicate.
const QByteArray Sample = "; cabecera\r\n"
                          "[Configuracion]\r\n"
                          "NIF=X1\r\n"
                          "nif=X2\r\n"
                          "Poblaci\xF3n = Velmora\r\n"
                          "Numero Farmacia=12\r\n"
                          "Imprimir=2\r\n"
                          "Raro=abc\r\n"
                          "\r\n"
                          "[Datos]\r\n"
                          "Tramos=1,2\r\n"
                          "[configuracion]\r\n"
                          "NIF=X3\r\n";

class IniFileTest : public nrvtest::EnvTest {
protected:
    QString file() const { return env.path(QStringLiteral("nrv.ini")); }
};

TEST_F(IniFileTest, ReadsInFileOrderFirstMatchWithoutRegardToCase)
{
    env.writeFile(QStringLiteral("nrv.ini"), Sample);
    // The name given differs in case from the file on disk, and FileName() reports the file
    // actually found.
    TIniFile ini(env.path(QStringLiteral("NRV.INI")));
    EXPECT_EQ(ini.FileName(), file());
    EXPECT_EQ(ini.ReadString(QStringLiteral("CONFIGURACION"), QStringLiteral("nif"), QString()), QStringLiteral("X1"));
    // Blanks around '=' belong to neither the key nor the value.
    EXPECT_EQ(ini.ReadString(QStringLiteral("configuracion"), QStringLiteral("población"), QString()),
              QStringLiteral("Velmora"));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Configuracion")),
              (QStringList{QStringLiteral("NIF"), QStringLiteral("nif"), QStringLiteral("Población"),
                           QStringLiteral("Numero Farmacia"), QStringLiteral("Imprimir"), QStringLiteral("Raro")}));
    // Each section name is listed once, in its first spelling, even though [configuracion] occurs
    // again.
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("Configuracion"), QStringLiteral("Datos")}));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("datos")), QStringList{QStringLiteral("Tramos=1,2")});
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("Datos"), QStringLiteral("TRAMOS")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Datos"), QStringLiteral("Otro")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Hash")));

    struct Case {
        const char* key;
        int def;
        int integer;
        bool boolean;
    };
    // ReadInteger falls back to the default for a non-number or a missing key. ReadBool is true
    // for any nonzero integer and otherwise uses the default, so "Raro" with default 5 and "NIF"
    // with default 1 both read true.
    const Case cases[] = {
        {"Numero Farmacia", 0, 12, true}, {"Imprimir", 0, 2, true}, {"Raro", 5, 5, true},
        {"Falta", 0, 0, false},           {"NIF", 1, 1, true},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("Configuracion"), key, c.def), c.integer) << c.key;
        EXPECT_EQ(ini.ReadBool(QStringLiteral("Configuracion"), key, c.def != 0), c.boolean) << c.key;
    }
}

TEST_F(IniFileTest, WritesInPlaceAndOnlyOnUpdate)
{
    env.writeFile(QStringLiteral("nrv.ini"), Sample);
    TIniFile ini(file());
    // The first NIF line is updated in place and keeps its spelling, and rewriting the Población
    // line drops the blanks around '='. Mes goes after the last key of the first matching section,
    // ahead of its blank line, and a new section goes at the end.
    ini.WriteString(QStringLiteral("CONFIGURACION"), QStringLiteral("nif"), QStringLiteral("Z9"));
    ini.WriteString(QStringLiteral("Configuracion"), QStringLiteral("Población"), QStringLiteral("Velmora"));
    ini.WriteInteger(QStringLiteral("Configuracion"), QStringLiteral("Mes"), 200203);
    ini.WriteBool(QStringLiteral("Datos"), QStringLiteral("Activo"), false);
    ini.WriteString(QStringLiteral("Hash"), QStringLiteral("Seguridad"), QStringLiteral("ABC"));
    EXPECT_EQ(env.readFile(QStringLiteral("nrv.ini")), Sample); // nothing written yet
    ini.UpdateFile();
    const QByteArray expected = "; cabecera\r\n"
                                "[Configuracion]\r\n"
                                "NIF=Z9\r\n"
                                "nif=X2\r\n"
                                "Poblaci\xF3n=Velmora\r\n"
                                "Numero Farmacia=12\r\n"
                                "Imprimir=2\r\n"
                                "Raro=abc\r\n"
                                "Mes=200203\r\n"
                                "\r\n"
                                "[Datos]\r\n"
                                "Tramos=1,2\r\n"
                                "Activo=0\r\n"
                                "[configuracion]\r\n"
                                "NIF=X3\r\n"
                                "[Hash]\r\n"
                                "Seguridad=ABC\r\n";
    EXPECT_EQ(env.readFile(QStringLiteral("nrv.ini")), expected);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(env.dataDir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("nrv.ini")});
    // A fresh load of the written file serializes back to the same bytes.
    EXPECT_EQ(TIniFile(file()).ToBytes(), expected);
}

TEST_F(IniFileTest, AcceptsLineFeedsAndWritesCrLf)
{
    env.writeFile(QStringLiteral("menu.ini"), "[Menu]\nUno=1\n\nDos=2");
    TIniFile ini(env.path(QStringLiteral("menu.ini")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Menu"), QStringLiteral("Dos"), QString()), QStringLiteral("2"));
    // Bare LF line ends are read, and they are written back as CR LF, with a final line end added.
    EXPECT_EQ(ini.ToBytes(), QByteArray("[Menu]\r\nUno=1\r\n\r\nDos=2\r\n"));
}

TEST_F(IniFileTest, MissingFileIsEmptyAndIsCreatedOnUpdate)
{
    TIniFile ini(file());
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("def")), QStringLiteral("def"));
    // Reading alone does not create the file.
    EXPECT_FALSE(env.exists(QStringLiteral("nrv.ini")));
    ini.WriteString(QStringLiteral("Usuarios"), QStringLiteral("Ana"), QStringLiteral("Año €"));
    ini.UpdateFile();
    // Each character of the value is written as a single byte.
    EXPECT_EQ(env.readFile(QStringLiteral("nrv.ini")), QByteArray("[Usuarios]\r\nAna=A\xF1o \x80\r\n"));
}

TEST_F(IniFileTest, EraseAndDelete)
{
    env.writeFile(QStringLiteral("nrv.ini"), Sample);
    TIniFile ini(file());
    // DeleteKey removes only the first match, so the lowercase nif now answers.
    ini.DeleteKey(QStringLiteral("configuracion"), QStringLiteral("NIF"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Configuracion"), QStringLiteral("NIF"), QString()), QStringLiteral("X2"));
    ini.EraseSection(QStringLiteral("CONFIGURACION")); // every section of that name
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Configuracion")));
    EXPECT_EQ(ini.ToBytes(), QByteArray("; cabecera\r\n[Datos]\r\nTramos=1,2\r\n"));
}

TEST_F(IniFileTest, RefusesTextItCannotWriteAndLeavesTheFile)
{
    env.writeFile(QStringLiteral("nrv.ini"), Sample);
    TIniFile ini(file());
    ini.WriteString(QStringLiteral("Configuracion"), QStringLiteral("Nombre"), QStringLiteral("名前"));
    // The encoding check happens at UpdateFile, and its failure leaves the file on disk as it was.
    EXPECT_THROW(ini.UpdateFile(), nrv::EEncodingError);
    EXPECT_EQ(env.readFile(QStringLiteral("nrv.ini")), Sample);
    // A line break would make a key of its own (for example a forged seal).
    EXPECT_THROW(ini.WriteString(QStringLiteral("Configuracion"), QStringLiteral("Nombre"),
                                 QStringLiteral("x\r\n[Hash]\r\nSeguridad=0")),
                 nrv::Exception);
    // A key containing '=' is refused at WriteString.
    EXPECT_THROW(ini.WriteString(QStringLiteral("A"), QStringLiteral("k=v"), QStringLiteral("x")), nrv::Exception);
}

TEST_F(IniFileTest, UnreadableFileOrFolder)
{
    QDir(env.dataDir()).mkpath(QStringLiteral("nrv.ini"));
    // A folder at the file's path fails at construction.
    EXPECT_THROW(TIniFile ini(file()), nrv::EInOutError);
    // Skipped as root, which can read the file whatever its permission bits.
    if (::geteuid() != 0) {
        env.writeFile(QStringLiteral("other.ini"), Sample);
        QFile::setPermissions(env.path(QStringLiteral("other.ini")), QFile::WriteOwner);
        EXPECT_THROW(TIniFile ini(env.path(QStringLiteral("other.ini"))), nrv::EInOutError);
    }
    // Construction with a missing folder succeeds and reads nothing; only the write fails.
    TIniFile ini(env.path(QStringLiteral("nofolder/x.ini")));
    ini.WriteString(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c"));
    EXPECT_THROW(ini.UpdateFile(), nrv::EInOutError);
}

TEST_F(IniFileTest, FileLargerThanOneMegabyteIsRefused)
{
    // The 9 bytes of "[A]\r\nb=" and the closing "\r\n" around the value make the file exactly
    // MaxSize bytes, which still loads.
    const QByteArray cabe = "[A]\r\nb=" + QByteArray(int(TIniFile::MaxSize) - 9, 'x') + "\r\n";
    ASSERT_EQ(cabe.size(), TIniFile::MaxSize);
    env.writeFile(QStringLiteral("nrv.ini"), cabe);
    EXPECT_EQ(TIniFile(file()).ReadString(QStringLiteral("A"), QStringLiteral("b"), QString()).size(),
              TIniFile::MaxSize - 9);
    // One byte over MaxSize is refused on load.
    env.writeFile(QStringLiteral("nrv.ini"), cabe + "c");
    EXPECT_THROW(TIniFile ini(file()), nrv::EInOutError);
}

// Update re-reads under the file's lock: what another process wrote while
// this one waited for the lock is kept.
TEST(IniFileHijo, DISABLED_ChangesAKeySlowly)
{
    // The parent passes the file, the key and the marker path joined by '|' in NRV_INI_HIJO.
    const QStringList orden = qEnvironmentVariable("NRV_INI_HIJO").split(u'|');
    ASSERT_EQ(orden.size(), 3);
    // The marker is created inside Update, once the child's change is made, and the 400 ms sleep
    // keeps the child inside Update while the parent's own Update starts.
    TIniFile::Update(orden[0], [&](TIniFile& ini) {
        ini.WriteString(QStringLiteral("S"), orden[1], QStringLiteral("hijo"));
        QFile marca(orden[2]);
        ASSERT_TRUE(marca.open(QIODevice::WriteOnly));
        marca.close();
        QThread::msleep(400);
    });
}

TEST_F(IniFileTest, UpdateUnderTheLockKeepsAnotherProcesssChange)
{
    env.writeFile(QStringLiteral("nrv.ini"), "[S]\r\na=0\r\nb=0\r\n");
    QProcess hijo;
    const QString marca = env.path(QStringLiteral("dentro"));
    // The DISABLED_ prefix keeps googletest from running the child case on its own; here it is
    // named explicitly for hijo.
    nrvtest::lanzaCaso(hijo, QStringLiteral("IniFileHijo.DISABLED_ChangesAKeySlowly"),
                       {{QStringLiteral("NRV_INI_HIJO"), file() + QStringLiteral("|a|") + marca}});
    // The parent waits up to 20 s for the marker before it starts its own Update.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marca); }, 20000)) << "the child never took the lock";
    // The child holds the lock and has read the file: this update waits for it.
    TIniFile::Update(file(), [](TIniFile& ini) {
        ini.WriteString(QStringLiteral("S"), QStringLiteral("b"), QStringLiteral("padre"));
    });
    ASSERT_TRUE(hijo.waitForFinished(20000));
    EXPECT_EQ(hijo.exitCode(), 0) << hijo.readAllStandardOutput().toStdString();
    // Both changes survive: the child's a, and the parent's b, written after the parent re-read
    // the child's result.
    EXPECT_EQ(env.readFile(QStringLiteral("nrv.ini")), QByteArray("[S]\r\na=hijo\r\nb=padre\r\n"));
    // Only the marker and the ini file remain, so no lock or temporary file is left behind.
    EXPECT_EQ(QDir(env.dataDir()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("dentro"), QStringLiteral("nrv.ini")}));

    // A missing file is made; a change that fails leaves none behind.
    TIniFile::Update(env.path(QStringLiteral("nuevo.ini")), [](TIniFile& ini) {
        ini.WriteString(QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("1"));
    });
    EXPECT_EQ(env.readFile(QStringLiteral("nuevo.ini")), QByteArray("[S]\r\na=1\r\n"));
    // Text that cannot be encoded makes Update throw, and no file is created.
    EXPECT_THROW(TIniFile::Update(env.path(QStringLiteral("otro.ini")),
                                  [](TIniFile& ini) {
                                      ini.WriteString(QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("名"));
                                  }),
                 nrv::EEncodingError);
    EXPECT_FALSE(env.exists(QStringLiteral("otro.ini")));
}

TEST(CommaText, SplitAndJoin)
{
    struct Case {
        QString text;
        QStringList items;
    };
    // Unquoted items are trimmed, and quoted items keep their commas, with each doubled quote read
    // as one. Empty items are kept, a trailing one included. An empty string gives no items, and
    // "\"\"" gives one empty item.
    const Case cases[] = {
        {QStringLiteral("a,b,c"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QStringLiteral(" a , b c ,d"), {QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d")}},
        {QStringLiteral("\"Juan, P\",\"di \"\"x\"\"\",z"),
         {QStringLiteral("Juan, P"), QStringLiteral("di \"x\""), QStringLiteral("z")}},
        {QStringLiteral("a,,b,"), {QStringLiteral("a"), QString(), QStringLiteral("b"), QString()}},
        {QString(), {}},
        {QStringLiteral("\"\""), {QString()}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nrv::SplitCommaText(c.text), c.items) << c.text.toStdString();

    // Join quotes items that contain blanks, commas or quotes and doubles the inner quotes; a
    // trailing empty item leaves a trailing comma.
    EXPECT_EQ(nrv::JoinCommaText({QStringLiteral("Ana"), QStringLiteral("Juan P"), QStringLiteral("a,b"),
                                  QStringLiteral("di \"x\""), QString()}),
              QStringLiteral("Ana,\"Juan P\",\"a,b\",\"di \"\"x\"\"\","));
    // A sole empty item is written as "\"\"" so that it does not read back as an empty list.
    EXPECT_EQ(nrv::JoinCommaText({QString()}), QStringLiteral("\"\""));
    const QStringList round = {QStringLiteral("Revisión"), QStringLiteral(" x "), QStringLiteral("\"")};
    // The round trip keeps the edge blanks and the lone quote.
    EXPECT_EQ(nrv::SplitCommaText(nrv::JoinCommaText(round)), round);
}

} // namespace

/*
 * Checks the platform's text conversions and file-name mapping. Text is converted both ways for
 * Windows-1252 and for two DOS code pages, with errors or "?" for characters a page cannot hold.
 * Paths are resolved without regard to case against files that exist. Windows drive paths and
 * printer ports are mapped onto folders and devices. The drive mapping reads the registry value
 * "Unidades" and HOME, so the tests set both first.
 */
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/Registry.h"
#include "platform/Text1252.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(Text1252, RoundTripOfSpanishText)
{
    // Nine characters give nine bytes; the euro sign is outside Latin-1 but has its own byte in
    // Windows-1252.
    const QString text = QStringLiteral("ñáéíóú€ÑÁ");
    const QByteArray bytes = nrv::toCp1252(text);
    EXPECT_EQ(bytes, QByteArray("\xF1\xE1\xE9\xED\xF3\xFA\x80\xD1\xC1"));
    EXPECT_EQ(nrv::fromCp1252(bytes), text);
    EXPECT_TRUE(nrv::fitsCp1252(text));
}

TEST(Text1252, RefusesWhatItCannotHold)
{
    // "ñ" fits the page; the CJK character and omega do not.
    const QString text = QStringLiteral("año 一 ω");
    EXPECT_FALSE(nrv::fitsCp1252(text));
    try {
        nrv::toCp1252(text);
        FAIL() << "no exception";
    } catch (const nrv::EEncodingError& e) {
        // The first character that does not fit, U+4E00, is expected in the message both as a code
        // point and as itself.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("U+4E00"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("一"))) << e.what();
    }
    // Each character the page lacks becomes one "?", and everything else is kept.
    EXPECT_EQ(nrv::toCp1252Lossy(text), QByteArray("a\xF1o ? ?"));
    // A character outside the basic plane is one "?", not two.
    EXPECT_EQ(nrv::toCp1252Lossy(QStringLiteral("x😀y")), QByteArray("x?y"));
}

TEST(Text1252, DosCodePages)
{
    // The same letters take different bytes in the DOS pages than in Windows-1252.
    EXPECT_EQ(nrv::toCodePage(QStringLiteral("ñÑ"), "IBM850"), QByteArray("\xA4\xA5"));
    EXPECT_EQ(nrv::fromCodePage(QByteArray("\xA4\x82"), "IBM437"), QStringLiteral("ñé"));
    // IBM437 has no euro sign, so the strict conversion throws.
    EXPECT_THROW(nrv::toCodePage(QStringLiteral("€"), "IBM437"), nrv::EEncodingError);
}

// Each page's text reads as the page's own converter reads it: every byte
// alone, then texts of random bytes (bytes a page lacks among them).
TEST(Text1252, TextsReadAsTheConverterReadsThem)
{
    // The seed is fixed, so a failing text repeats with the same bytes on every run.
    std::mt19937 azar(1252);
    for (const char* pagina : {"windows-1252", "IBM850", "IBM437"}) {
        SCOPED_TRACE(pagina);
        const auto convertidor = [pagina](const QByteArray& b) -> QString {
            // A new stateless decoder is made for each call, so nothing carried from an earlier
            // text can affect the next one.
            QStringDecoder d(pagina, QStringConverter::Flag::Stateless);
            return d.decode(b);
        };
        // All 256 single bytes are checked, including any that a page leaves undefined.
        for (int b = 0; b < 256; ++b) {
            const QByteArray uno(1, char(b));
            EXPECT_EQ(nrv::fromCodePage(uno, pagina), convertidor(uno)) << "byte " << b;
        }
        for (int n = 0; n < 500; ++n) {
            // Lengths run from 0 to 39 bytes.
            QByteArray texto(int(azar() % 40), Qt::Uninitialized);
            for (char& c : texto)
                c = char(azar() % 256);
            EXPECT_EQ(nrv::fromCodePage(texto, pagina), convertidor(texto)) << texto.toHex().constData();
        }
        EXPECT_TRUE(nrv::fromCodePage(QByteArray(), pagina).isEmpty());
    }
    // An unknown page name throws rather than giving empty text.
    EXPECT_THROW(nrv::fromCodePage(QByteArray("a"), "no-such-page"), nrv::EEncodingError);
}

class FileNamesTest : public nrvtest::EnvTest {};

TEST_F(FileNamesTest, ResolvesWithoutRegardToCase)
{
    QDir(env.dataDir()).mkpath(QStringLiteral("Sub/Inner"));
    // Names are written in mixed case so that lookups in any other case must be resolved against
    // them.
    env.writeFile(QStringLiteral("RECETAS.DB"), "x");
    env.writeFile(QStringLiteral("Sub/Inner/Nrv.ini"), "x");
    const QString d = env.dataDir();
    struct Case {
        QString in;
        QString out;
    };
    // Where the tail of a path does not exist, it keeps the spelling given and only the existing
    // head is resolved. Backslashes count as separators.
    const Case cases[] = {
        {d + QStringLiteral("recetas.db"), d + QStringLiteral("RECETAS.DB")},
        {d + QStringLiteral("SUB/inner/NRV.INI"), d + QStringLiteral("Sub/Inner/Nrv.ini")},
        // missing tail spelt as given, existing head resolved
        {d + QStringLiteral("sub/Nuevo/recetas.DB"), d + QStringLiteral("Sub/Nuevo/recetas.DB")},
        {d + QStringLiteral("sub\\inner\\nrv.ini"), d + QStringLiteral("Sub/Inner/Nrv.ini")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nrv::resolvePath(c.in), c.out) << c.in.toStdString();
    EXPECT_TRUE(nrv::pathExists(d + QStringLiteral("Recetas.Db")));
    EXPECT_FALSE(nrv::pathExists(d + QStringLiteral("otro.db")));
}

TEST_F(FileNamesTest, ExactSpellingWinsAmongSeveral)
{
    // On Linux, three names that differ only in case can live side by side.
    env.writeFile(QStringLiteral("datos.ZIP"), "a");
    env.writeFile(QStringLiteral("Datos.zip"), "b");
    env.writeFile(QStringLiteral("datos.zip"), "c");
    EXPECT_EQ(nrv::resolvePath(env.path(QStringLiteral("Datos.zip"))), env.path(QStringLiteral("Datos.zip")));
    EXPECT_EQ(nrv::resolvePath(env.path(QStringLiteral("datos.zip"))), env.path(QStringLiteral("datos.zip")));
    // No exact match: the first in name order.
    EXPECT_EQ(nrv::resolvePath(env.path(QStringLiteral("DATOS.ZIP"))), env.path(QStringLiteral("Datos.zip")));
}

// Drives live under a persistent root, never under /tmp, which systems
// empty, nor the current folder: $HOME/Norvela by default, the registry
// value "Unidades" when it names an absolute folder. A bare drive is the
// drive's own folder, made by nobody but its user.
TEST_F(FileNamesTest, WindowsPaths)
{
    qputenv("HOME", "/home/farmacia"); // the environment puts the test's own back
    // The root follows HOME as set at the time of the call.
    EXPECT_EQ(nrv::driveRoot(), QStringLiteral("/home/farmacia/Norvela"));
    const struct {
        const char* name;
        const char* unidades; // the registry value; nullptr: none
        const char* in;
        const char* out;
    } cases[] = {
        {"path on a drive", nullptr, "c:\\tmp\\backup", "/home/farmacia/Norvela/c/tmp/backup"},
        {"upper-case drive letter", nullptr, "D:\\copias", "/home/farmacia/Norvela/d/copias"},
        {"forward slashes", nullptr, "c:/tmp/backup", "/home/farmacia/Norvela/c/tmp/backup"},
        {"bare drive", nullptr, "a:", "/home/farmacia/Norvela/a"},
        {"bare drive, upper case", nullptr, "C:", "/home/farmacia/Norvela/c"},
        {"drive root", nullptr, "C:\\", "/home/farmacia/Norvela/c"},
        {"drive root, forward slash", nullptr, "A:/", "/home/farmacia/Norvela/a"},
        {"file at a drive root", nullptr, "a:\\x", "/home/farmacia/Norvela/a/x"},
        {"drive-relative file", nullptr, "a:x", "/home/farmacia/Norvela/a/x"},
        {"root from the registry", "/srv/unidades/", "c:\\tmp\\backup", "/srv/unidades/c/tmp/backup"},
        {"bare drive under the registry root", "/srv/unidades", "C:\\", "/srv/unidades/c"},
        {"relative registry root ignored", "relativa", "a:", "/home/farmacia/Norvela/a"},
        {"empty registry root ignored", "", "C:", "/home/farmacia/Norvela/c"},
        {"first port", nullptr, "LPT1:", "/dev/lp0"},
        {"port without colon", nullptr, "lpt2", "/dev/lp1"},
        {"relative path", nullptr, "dll\\nrvx.dll", "dll/nrvx.dll"},
        {"Linux path", nullptr, "/srv/datos/", "/srv/datos/"},
    };
    // Each case sets or deletes "Unidades" before mapping, so one case's root cannot carry into
    // the next. Ports count from zero: LPT1 maps to /dev/lp0.
    for (const auto& c : cases) {
        nrv::TRegistry reg;
        if (c.unidades)
            reg.WriteString(QStringLiteral("Unidades"), QString::fromLatin1(c.unidades));
        else
            reg.DeleteValue(QStringLiteral("Unidades"));
        EXPECT_EQ(nrv::fromWindowsPath(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.name;
    }

    // Mapping makes nothing; the session's private folder is made owner-only.
    const QString unidades = env.path(QStringLiteral("unidades"));
    nrv::TRegistry().WriteString(QStringLiteral("Unidades"), unidades);
    EXPECT_FALSE(QFileInfo::exists(nrv::fromWindowsPath(QStringLiteral("C:\\"))));
    // Maps the path the same way and creates the folder; the check below expects no group or other
    // permission bits on it.
    const QString priv = nrv::makePrivateDir(QStringLiteral("C:\\"));
    EXPECT_EQ(priv, unidades + QStringLiteral("/c"));
    EXPECT_TRUE(QFileInfo(priv).isDir());
    EXPECT_EQ(QFileInfo(priv).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    // "c:" maps to the same folder, and the second call finds it rather than failing.
    EXPECT_EQ(nrv::makePrivateDir(QStringLiteral("c:")), priv) << "made once, found after";
    // Only the drive that was asked for is created.
    EXPECT_FALSE(QFileInfo::exists(unidades + QStringLiteral("/a")));

    // withSlash leaves an empty string empty; withoutSlash strips every trailing slash but keeps
    // the root "/".
    EXPECT_EQ(nrv::withSlash(QStringLiteral("/a")), QStringLiteral("/a/"));
    EXPECT_EQ(nrv::withSlash(QString()), QString());
    EXPECT_EQ(nrv::withoutSlash(QStringLiteral("/a//")), QStringLiteral("/a"));
    EXPECT_EQ(nrv::withoutSlash(QStringLiteral("/")), QStringLiteral("/"));
}

TEST_F(FileNamesTest, ProgramAndConfigFolders)
{
    EXPECT_EQ(nrv::runningProgramDir(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(nrv::userConfigDir(), env.configDir());
    // The value is saved and restored so that later tests see the environment's setting. Without
    // XDG_CONFIG_HOME, the folder falls back to ~/.config.
    QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(nrv::userConfigDir(), QDir::homePath() + QStringLiteral("/.config"));
    qputenv("XDG_CONFIG_HOME", old);
}

} // namespace

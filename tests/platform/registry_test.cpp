/*
 * Checks the INI store that stands in for registry keys. Each key path becomes a section of one
 * file in the user config folder. Each value is written with a type prefix, "s:" for strings and
 * "n:" for integers, and reads check that prefix. Only writes create the file. Reading a missing
 * value, a value of the other type or a store that cannot be read throws ERegistryException.
 * ValueExists answers false in all of those cases.
 */
#include "platform/Exceptions.h"
#include "platform/Registry.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using nrv::TRegistry;

namespace {

class RegistryTest : public nrvtest::EnvTest {};

TEST_F(RegistryTest, StoreLivesInTheUserConfigFolder)
{
    EXPECT_EQ(TRegistry::StoreFile(), env.configDir() + QStringLiteral("/Norvela/registry.ini"));
}

TEST_F(RegistryTest, AbsentStoreAndValues)
{
    TRegistry reg;
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Datos")));
    EXPECT_THROW(reg.ReadString(QStringLiteral("Datos")), nrv::ERegistryException);
    EXPECT_THROW(reg.ReadInteger(QStringLiteral("Impresora")), nrv::ERegistryException);
    // The failed reads above must leave no file or folder behind.
    EXPECT_FALSE(QFile::exists(TRegistry::StoreFile())); // reading creates nothing
}

TEST_F(RegistryTest, RoundTripKeepsTypes)
{
    {
        // Written through an instance that is destroyed at the end of the scope, so the reads
        // below come from a new instance that must find the values in the store.
        TRegistry reg;
        reg.WriteString(QStringLiteral("Datos"), QStringLiteral("/srv/farmacia/Datos/"));
        reg.WriteInteger(QStringLiteral("Impresora"), 3);
        reg.WriteInteger(QStringLiteral("Impresora matricial"), 0);
        reg.WriteString(QStringLiteral("Puerto impresora"), QStringLiteral("LPT1:"));
    }
    // The leading backslash of the key path is dropped from the section name, and value names
    // match without regard to case ("datos").
    TRegistry reg(QStringLiteral("\\Software\\Norvela"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("datos")), QStringLiteral("/srv/farmacia/Datos/"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Impresora")), 3);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Impresora matricial")), 0);
    // A value read as the other type fails, as it did on Windows.
    EXPECT_THROW(reg.ReadInteger(QStringLiteral("Datos")), nrv::ERegistryException);
    EXPECT_THROW(reg.ReadString(QStringLiteral("Impresora")), nrv::ERegistryException);
    // Another key path is another section.
    EXPECT_FALSE(TRegistry(QStringLiteral("\\Software\\Otro")).ValueExists(QStringLiteral("Datos")));

    QFile f(TRegistry::StoreFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Values keep the order they were written in, each line ends in CRLF, and every value carries
    // its type prefix.
    EXPECT_EQ(f.readAll(), QByteArray("[Software\\Norvela]\r\n"
                                      "Datos=s:/srv/farmacia/Datos/\r\n"
                                      "Impresora=n:3\r\n"
                                      "Impresora matricial=n:0\r\n"
                                      "Puerto impresora=s:LPT1:\r\n"));
    reg.DeleteValue(QStringLiteral("Impresora"));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Impresora")));
    // Only registry.ini may remain; no temporary or backup file is left in the folder after the
    // rewrite.
    EXPECT_EQ(QDir(QFileInfo(TRegistry::StoreFile()).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("registry.ini")});
}

TEST_F(RegistryTest, UnreadableOrUnwritableStore)
{
    // Makes a folder at the store's own path, so it can be neither read as a file nor written.
    QDir().mkpath(TRegistry::StoreFile()); // a folder where the file should be
    TRegistry reg;
    EXPECT_THROW(reg.ReadString(QStringLiteral("Datos")), nrv::ERegistryException);
    EXPECT_THROW(reg.WriteString(QStringLiteral("Datos"), QStringLiteral("x")), nrv::ERegistryException);
    // Answers false here instead of throwing.
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Datos")));
}

TEST_F(RegistryTest, MalformedNumber)
{
    QDir().mkpath(QFileInfo(TRegistry::StoreFile()).path());
    QFile f(TRegistry::StoreFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // "n:x" has the integer prefix but no number; "Viejo" has no prefix at all, so neither type
    // can read it.
    f.write("[Software\\Norvela]\r\nImpresora=n:x\r\nViejo=texto\r\n");
    f.close();
    TRegistry reg;
    EXPECT_THROW(reg.ReadInteger(QStringLiteral("Impresora")), nrv::ERegistryException);
    EXPECT_THROW(reg.ReadString(QStringLiteral("Viejo")), nrv::ERegistryException);
}

} // namespace

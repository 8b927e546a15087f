/*
 * Checks the class registry and the version reading of the platform library. A class registered by
 * macro is found by any spelling of its name. Its factory builds an instance under the owner it is
 * given. The registry records the canonical path of the module that registered each class, so all
 * of a module's classes can be dropped at once. The version tests find the loaded platform library
 * through the dynamic loader, read its version note, and then read a copy whose four version parts
 * were patched. The registry is shared by every test in the process, so the test that unregisters
 * the program's module registers TPrueba again before it ends.
 */
#include "platform/ClassRegistry.h"
#include "platform/Component.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/Version.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace nrv;

namespace {

// Only TPrueba is registered by macro; TOtro is registered by a lambda inside a test, so both end
// up recorded under the test program's module.
class TPrueba : public TComponent {
public:
    using TComponent::TComponent;
};
class TOtro : public TComponent {
public:
    using TComponent::TComponent;
};

} // namespace

// The macro runs when the program loads, before any test, so the first test expects the name to be
// present already.
NRV_REGISTER_CLASS(TPrueba)

namespace {

TEST(ClassRegistry, FindsByNameWithoutRegardToCase)
{
    ASSERT_TRUE(RegisteredClasses().contains(QStringLiteral("TPrueba")));
    // Looked up in lower case against a name registered in mixed case.
    ComponentFactory f = FindClass(QStringLiteral("tprueba"));
    ASSERT_NE(f, nullptr);
    TComponent owner;
    // The factory gets the owner pointer, and the component it makes is expected to report that
    // owner.
    TComponent* made = f(&owner);
    EXPECT_NE(dynamic_cast<TPrueba*>(made), nullptr);
    EXPECT_EQ(made->Owner(), &owner);
    // GetClass answers an unknown name with null, while FindClass throws the message checked
    // below; FAIL is reached only if FindClass returns.
    EXPECT_EQ(GetClass(QStringLiteral("TNadie")), nullptr);
    try {
        FindClass(QStringLiteral("TNadie"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Class TNadie not found"));
    }
}

TEST(ClassRegistry, RemembersTheModuleAndUnregistersByIt)
{
    // Canonicalised the same way as the recorded module path, so a link in the program's path
    // cannot cause a mismatch.
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    EXPECT_EQ(ClassModule(QStringLiteral("TPRUEBA")), exe);
    // An unknown class gives an empty path, not an exception.
    EXPECT_EQ(ClassModule(QStringLiteral("TNadie")), QString());

    RegisterClass(QStringLiteral("TOtro"), [](TComponent* o) -> TComponent* { return new TOtro(o); });
    // The name differs only in case, so this registration replaces the TOtro one, and the factory
    // now makes a TPrueba, as the cast below checks.
    RegisterClass(QStringLiteral("TOTRO"), [](TComponent* o) -> TComponent* { return new TPrueba(o); });
    EXPECT_EQ(RegisteredClasses().count(QStringLiteral("TOTRO")), 1); // the second replaced the first
    // A null owner is accepted; nothing owns the component, so the test deletes it.
    TComponent* made = FindClass(QStringLiteral("totro"))(nullptr);
    EXPECT_NE(dynamic_cast<TPrueba*>(made), nullptr);
    delete made;

    // No class came from this path, so nothing is removed.
    UnRegisterModuleClasses(QStringLiteral("/nowhere/libnrvx.so"));
    EXPECT_NE(GetClass(QStringLiteral("TOtro")), nullptr);
    // TOtro and TPrueba were both registered from the test executable, so both go.
    UnRegisterModuleClasses(exe);
    EXPECT_EQ(GetClass(QStringLiteral("TOtro")), nullptr);
    EXPECT_EQ(GetClass(QStringLiteral("TPrueba")), nullptr);
    // Put it back for the other tests.
    RegisterClass(QStringLiteral("TPrueba"), [](TComponent* o) -> TComponent* { return new TPrueba(o); });
}

// Asks the dynamic loader which loaded object contains ReadFileVersion; dladdr returns 0 when no
// object does. The path is canonicalised so that the name check sees the real file rather than a
// link to it.
QString platformLibrary()
{
    Dl_info info{};
    EXPECT_NE(::dladdr(reinterpret_cast<const void*>(&nrv::ReadFileVersion), &info), 0);
    return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath();
}

class VersionTest : public nrvtest::EnvTest {};

TEST_F(VersionTest, ReadsTheNoteOfTheLibrary)
{
    const QString lib = platformLibrary();
    ASSERT_TRUE(lib.endsWith(QStringLiteral("libNrvPlatform.so"))) << lib.toStdString();
    const FileVersion v = ReadFileVersion(lib);
    EXPECT_TRUE(v.present);
    EXPECT_EQ(v.description, QStringLiteral("Norvela platform runtime"));
    EXPECT_EQ(v.comments, QString());
    // The build's NRV_VERSION (a.b.c.d), as the build cache holds it.
    QFile cache(nrvtest::buildBin() + QStringLiteral("/../CMakeCache.txt"));
    // Without the cache file, the test only checks that at least one part is nonzero.
    if (cache.open(QIODevice::ReadOnly)) {
        QString expected;
        for (const QByteArray& line : cache.readAll().split('\n'))
            if (line.startsWith("NRV_VERSION:STRING="))
                expected = QString::fromLatin1(line.mid(19)).trimmed();
        EXPECT_EQ(QStringLiteral("%1.%2.%3.%4").arg(v.major).arg(v.minor).arg(v.release).arg(v.build), expected);
    } else {
        EXPECT_GT(v.major + v.minor + v.release + v.build, 0);
    }

    // A copy with other parts written into its note reads them back.
    QFile f(lib);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    // The marker is matched as four bytes including its trailing zero.
    const qsizetype at = bytes.indexOf(QByteArray("NRV\0", 4));
    ASSERT_GT(at, 0);
    const quint16 parts[4] = {2, 10, 0, 65535};
    // Overwrites the eight bytes after the marker with four 16-bit parts in host byte order; 65535
    // is the largest value a part can hold.
    bytes.replace(at + 4, 8, QByteArray(reinterpret_cast<const char*>(parts), 8));
    env.writeFile(QStringLiteral("libCopia.so"), bytes);
    // The name is asked for in upper case but was written in lower case, so the read is expected
    // to find the file without regard to case.
    const FileVersion c = ReadFileVersion(env.path(QStringLiteral("LIBCOPIA.SO")));
    EXPECT_TRUE(c.present);
    EXPECT_EQ(c.major, 2);
    EXPECT_EQ(c.minor, 10);
    EXPECT_EQ(c.release, 0);
    EXPECT_EQ(c.build, 65535);
}

TEST_F(VersionTest, FilesWithoutANote)
{
    // The test program is built without a note.
    EXPECT_FALSE(RunningVersion().present);
    env.writeFile(QStringLiteral("texto.txt"), "no ELF here");
    EXPECT_FALSE(ReadFileVersion(env.path(QStringLiteral("texto.txt"))).present);
    // A missing file gives an absent version, not an exception.
    EXPECT_FALSE(ReadFileVersion(env.path(QStringLiteral("falta.so"))).present);
    // A cut-off library is refused without reading past its end.
    QFile f(platformLibrary());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // 200 bytes of the real library keep its start and cut off everything after it.
    const QByteArray head = f.read(200);
    env.writeFile(QStringLiteral("corta.so"), head);
    EXPECT_FALSE(ReadFileVersion(env.path(QStringLiteral("corta.so"))).present);
}

} // namespace

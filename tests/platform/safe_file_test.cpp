// Files written into folders others may write: a link at the name is
// refused, never followed; a replaced file keeps its mode; nothing is left
// behind on failure; an appended file must be a regular file.
#include "platform/Exceptions.h"
#include "platform/SafeFile.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class SafeFileTest : public nrvtest::EnvTest {
protected:
    // Lists every entry in the data folder, hidden and system ones included, so a leftover
    // temporary file would show up.
    QStringList nombres() const
    {
        return QDir(env.dataDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // Passes only if the write throws EInOutError with the given Spanish text in its message. A
    // write that returns is recorded as a failure, and the test goes on.
    void refused(const std::function<void()>& escribe, const char* texto)
    {
        try {
            escribe();
            ADD_FAILURE() << "written";
        } catch (const nrv::EInOutError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(texto))) << e.Message().toStdString();
        }
    }
};

TEST_F(SafeFileTest, WritesWholeAndReplacesKeepingTheMode)
{
    const QString f = env.path(QStringLiteral("CD050123.001"));
    nrv::WriteFileSafely(f, "uno");
    EXPECT_EQ(env.readFile(QStringLiteral("CD050123.001")), QByteArray("uno"));
    ::chmod(QFile::encodeName(f).constData(), 0640);
    nrv::WriteFileSafely(f, "dos");
    EXPECT_EQ(env.readFile(QStringLiteral("CD050123.001")), QByteArray("dos"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0);
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(nombres(), QStringList{QStringLiteral("CD050123.001")}) << "no temporary file stays";

    // Cancelled or never committed: the old content stays, no temporary file.
    {
        // Destroyed without commit: the old content must stay and the temporary file must be
        // removed.
        nrv::SafeFile s(f);
        s.open();
        s.write("tres");
    }
    EXPECT_EQ(env.readFile(QStringLiteral("CD050123.001")), QByteArray("dos"));
    EXPECT_EQ(nombres(), QStringList{QStringLiteral("CD050123.001")});
}

TEST_F(SafeFileTest, LinksAndFoldersAtTheNameAreRefused)
{
    env.writeFile(QStringLiteral("victima"), "intacto");
    const QString enlace = env.path(QStringLiteral("enlace"));
    ASSERT_TRUE(QFile::link(env.path(QStringLiteral("victima")), enlace));
    // The replacing write and the in-place write refuse the link with the same message, and its
    // target keeps "intacto".
    refused([&] { nrv::WriteFileSafely(enlace, "x"); }, "es un enlace simbólico");
    refused([&] { nrv::WriteInPlace(enlace, "x"); }, "es un enlace simbólico");
    // A dangling link would make the file where it points.
    const QString colgante = env.path(QStringLiteral("colgante"));
    // This link points at "nueva", which does not exist; following it would create that file,
    // which is why "nueva" is checked below.
    ASSERT_TRUE(QFile::link(env.path(QStringLiteral("nueva")), colgante));
    refused([&] { nrv::WriteFileSafely(colgante, "x"); }, "es un enlace simbólico");
    refused([&] { nrv::WriteInPlace(colgante, "x"); }, "es un enlace simbólico");
    EXPECT_EQ(env.readFile(QStringLiteral("victima")), QByteArray("intacto"));
    EXPECT_FALSE(env.exists(QStringLiteral("nueva")));
    // The link itself stays as it was and is not replaced by a regular file.
    EXPECT_TRUE(QFileInfo(enlace).isSymLink());

    // A link planted between open and commit is refused at commit.
    nrv::SafeFile s(env.path(QStringLiteral("tarde")));
    s.open();
    s.write("x");
    // The name was free when the file was opened, so it must be checked again at commit, which
    // finds the link planted here.
    ASSERT_TRUE(QFile::link(env.path(QStringLiteral("victima")), env.path(QStringLiteral("tarde"))));
    refused([&] { s.commit(); }, "es un enlace simbólico");
    EXPECT_EQ(env.readFile(QStringLiteral("victima")), QByteArray("intacto"));

    QDir().mkpath(env.path(QStringLiteral("carpeta")));
    refused([&] { nrv::WriteFileSafely(env.path(QStringLiteral("carpeta")), "x"); }, "es una carpeta");
    refused([&] { nrv::WriteInPlace(env.path(QStringLiteral("carpeta")), "x"); }, "es una carpeta");
    // Sorted by name: "tarde" remains only as the planted link, and no temporary file from the
    // refused commit is left.
    EXPECT_EQ(nombres(), (QStringList{QStringLiteral("carpeta"), QStringLiteral("colgante"), QStringLiteral("enlace"),
                                      QStringLiteral("tarde"), QStringLiteral("victima")}));
}

// A file continued from an earlier medium: written at its own end, and only
// when it is a regular file.
TEST_F(SafeFileTest, AppendsToAnExistingRegularFileOnly)
{
    env.writeFile(QStringLiteral("datos.zip"), "primero");
    {
        nrv::SafeFile s(env.path(QStringLiteral("datos.zip")));
        // Keeps the existing content and writes after it, giving "primero" followed by "+segundo".
        s.openToAppend();
        s.write("+segundo");
        s.commit();
    }
    EXPECT_EQ(env.readFile(QStringLiteral("datos.zip")), QByteArray("primero+segundo"));
    env.writeFile(QStringLiteral("victima"), "intacto");
    ASSERT_TRUE(QFile::link(env.path(QStringLiteral("victima")), env.path(QStringLiteral("enlace"))));
    QDir().mkpath(env.path(QStringLiteral("carpeta")));
    const struct {
        QString path;
        const char* texto;
    } casos[] = {
        {env.path(QStringLiteral("enlace")), "es un enlace simbólico"},
        {env.path(QStringLiteral("falta")), "No se puede abrir"},
        {env.path(QStringLiteral("carpeta")), "es una carpeta"},
        {QStringLiteral("/dev/null"), "no es un fichero normal"},
    };
    // Each case opens in its own scope. A missing file is refused because append never creates
    // one. /dev/null exists but is a device, not a regular file.
    for (const auto& c : casos)
        refused(
            [&] {
                nrv::SafeFile s(c.path);
                s.openToAppend();
            },
            c.texto);
    EXPECT_EQ(env.readFile(QStringLiteral("victima")), QByteArray("intacto"));
    EXPECT_EQ(nombres(), (QStringList{QStringLiteral("carpeta"), QStringLiteral("datos.zip"), QStringLiteral("enlace"),
                                      QStringLiteral("victima")}));
}

TEST_F(SafeFileTest, InPlaceWritesDevicesAndFiles)
{
    // The in-place write accepts a device, which opening for append refuses.
    nrv::WriteInPlace(QStringLiteral("/dev/null"), "x");
    const QString f = env.path(QStringLiteral("puerto"));
    nrv::WriteInPlace(f, "largo largo");
    // The shorter text leaves nothing of the longer one, so the in-place write truncates the file.
    nrv::WriteInPlace(f, "corto");
    EXPECT_EQ(env.readFile(QStringLiteral("puerto")), QByteArray("corto"));
    // The folder "no" does not exist, and the in-place write creates no folders.
    EXPECT_THROW(nrv::WriteInPlace(env.path(QStringLiteral("no/existe")), "x"), nrv::EInOutError);
}

} // namespace

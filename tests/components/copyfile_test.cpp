// The file copy component: the slash routines, nesting with its events and
// progress window, CopyNow (the folder question, cancel, move, times and
// permissions, a link at the target refused), the folder routines (links
// never followed) and the drive test.
#include "components/CopyFile.h"
#include "components/PrgForm.h"

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Form.h"
#include "platform/Registry.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nrv;

namespace {

// Each case holds an input and the expected AppendSlash and RemoveSlash results. Empty stays empty
// in both, and a trailing backslash counts as a slash.
struct CasoBarra {
    const char* entrada;
    const char* append;
    const char* remove;
};

class Barras : public ::testing::TestWithParam<CasoBarra> {};

TEST_P(Barras, AppendAndRemoveSlash)
{
    const QString s = QString::fromUtf8(GetParam().entrada);
    EXPECT_EQ(TCustomCopyFile::AppendSlash(s), QString::fromUtf8(GetParam().append));
    EXPECT_EQ(TCustomCopyFile::RemoveSlash(s), QString::fromUtf8(GetParam().remove));
}

INSTANTIATE_TEST_SUITE_P(Casos, Barras,
                         ::testing::Values(CasoBarra{"", "", ""}, CasoBarra{"a:\\", "a:\\", "a:"},
                                           CasoBarra{"/tmp/x", "/tmp/x/", "/tmp/x"},
                                           CasoBarra{"/tmp/x/", "/tmp/x/", "/tmp/x"}));

class CopyFileTest : public nrvtest::EnvTest {
protected:
    void SetUp() override
    {
        // Every modal request is kept in pedidos and answered with respuesta, which is mrYes
        // unless a test changes it.
        ModalScript::SetResponder([this](const ModalRequest& r) {
            pedidos.push_back(r);
            return ModalAnswer{respuesta, {}};
        });
    }
    void TearDown() override { ModalScript::Reset(); }

    QString dir(const QString& n) const
    {
        // The folder is created under the test environment if missing, then its path is returned.
        QDir().mkpath(env.path(n));
        return env.path(n);
    }
    void fichero(const QString& n, const QByteArray& bytes) const
    {
        // Parent folders are created first, so nested paths such as "t/sub/d.db" can be written in
        // one call.
        QDir().mkpath(QFileInfo(env.path(n)).absolutePath());
        env.writeFile(n, bytes);
    }
    // Records every event of c as a line.
    void registra(TCustomCopyFile& c)
    {
        c.OnStartOperation = [this](TCustomCopyFile&) { eventos << QStringLiteral("start"); };
        c.OnFinishOperation = [this](TCustomCopyFile&) { eventos << QStringLiteral("finish"); };
        c.OnEachFile = [this](TCustomCopyFile&, const QString& n) { eventos << QStringLiteral("file ") + n; };
        // Percentages are collected, and cancel is set from the cancelaEn-th report on. A zero
        // cancelaEn never cancels.
        c.OnOperationProgress = [this](TCustomCopyFile&, int p, bool& cancel) {
            porcentajes << p;
            if (cancelaEn > 0 && porcentajes.size() >= cancelaEn)
                cancel = true;
        };
    }
    static QByteArray bytes(int n)
    {
        QByteArray b(n, '\0');
        // The i/251 term shifts the pattern as it repeats, so a block copied to the wrong place
        // shows up as different bytes.
        for (int i = 0; i < n; ++i)
            b[i] = char(i * 7 + i / 251);
        return b;
    }

    int respuesta = mrYes;
    std::vector<ModalRequest> pedidos;
    QStringList eventos;
    QList<int> porcentajes;
    int cancelaEn = 0;
};

TEST_F(CopyFileTest, OnlyTheOutermostLevelFiresAndHoldsTheWindow)
{
    TCopyFile c;
    c.Caption = QStringLiteral("Copiando");
    registra(c);
    // The first Start opens the progress window. It is then found among the top-level widgets, as
    // the component does not expose it.
    c.Start();
    TProgForm* f = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if ((f = qobject_cast<TProgForm*>(w)))
            break;
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->Caption(), QStringLiteral("Copiando"));
    c.Caption = QStringLiteral("Dentro");
    // The inner Start fires no "start" event but still updates the caption.
    c.Start();
    EXPECT_EQ(f->Caption(), QStringLiteral("Dentro"));
    // OnEachFile fires even with ShowFileNames off; only the window's file label stays empty.
    c.WriteFileName(QStringLiteral("uno.txt"));
    EXPECT_EQ(f->Lfilename->text(), QString()) << "ShowFileNames is off";
    c.ShowFileNames = true;
    c.WriteFileName(QStringLiteral("dos.txt"));
    EXPECT_EQ(f->Lfilename->text(), QStringLiteral("dos.txt"));
    c.SetProgress(40);
    EXPECT_EQ(f->ProgressBar1->value(), 40);
    // One Finish after two Starts leaves the component working, and no "finish" event fires.
    c.Finish();
    EXPECT_TRUE(c.IsWorking());
    EXPECT_EQ(eventos,
              (QStringList{QStringLiteral("start"), QStringLiteral("file uno.txt"), QStringLiteral("file dos.txt")}));
    // "Cancelar" of the window is seen at the next progress report.
    QPointer<TProgForm> vigila(f);
    f->BCancelar->click();
    bool cancel = false;
    // This replaces the recording handler, so only the cancel flag passed in is seen here.
    c.OnOperationProgress = [&cancel](TCustomCopyFile&, int, bool& cancela) { cancel = cancela; };
    c.SetProgress(50);
    EXPECT_TRUE(cancel);
    c.Finish();
    EXPECT_FALSE(c.IsWorking());
    EXPECT_EQ(eventos.last(), QStringLiteral("finish"));
    // The outermost Finish fires "finish" and destroys the window; the QPointer sees that as null.
    EXPECT_TRUE(vigila.isNull()) << "the window goes with the outermost Finish";

    // The next outermost Start clears the flag.
    c.Progress = false;
    c.Start();
    c.SetProgress(1);
    EXPECT_FALSE(cancel);
    c.SendEvents = false;
    c.Finish();
    EXPECT_EQ(eventos.last(), QStringLiteral("start")) << "no finish with SendEvents off";
}

TEST_F(CopyFileTest, CopyNowCopiesWithPercentagesTimeAndPermissions)
{
    const QByteArray datos = bytes(20000);
    fichero(QStringLiteral("o/a.bin"), datos);
    const QString origen = env.path(QStringLiteral("o/a.bin"));
    // Permissions are set to something other than the default, so a copy that ignored them would
    // fail. The 0x0FFF mask keeps Qt's user, group and other bits.
    QFile::setPermissions(origen, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // A fixed past time must appear on the copy, so the time comes from the source and not from
    // when the copy was made.
    const QDateTime antes = QDateTime::fromSecsSinceEpoch(1000000000);
    {
        QFile f(origen);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(antes, QFileDevice::FileModificationTime);
    }
    TCopyFile c;
    c.Progress = false;
    c.ProgressKind = pkFile;
    registra(c);
    c.CopyFrom = origen;
    c.CopyTo = dir(QStringLiteral("d")) + QStringLiteral("/a.bin");
    c.CopyNow();
    EXPECT_EQ(env.readFile(QStringLiteral("d/a.bin")), datos);
    // 20000 bytes give three reports. 41 and 82 match 8192 and 16384 bytes, rounded: 8192 / 20000
    // = 40.96.
    EXPECT_EQ(porcentajes, (QList<int>{41, 82, 100}));
    EXPECT_EQ(c.Processed(), 100);
    const QFileInfo copia(c.CopyTo);
    EXPECT_EQ(copia.lastModified(), antes);
    EXPECT_EQ(copia.permissions() & 0x0FFF, QFileInfo(origen).permissions() & 0x0FFF);
    EXPECT_TRUE(pedidos.empty());
    EXPECT_TRUE(QFileInfo::exists(origen));

    // With Movefile set, the same source is copied and then removed.
    c.Movefile = true;
    c.CopyTo = env.path(QStringLiteral("d/b.bin"));
    c.CopyNow();
    EXPECT_EQ(env.readFile(QStringLiteral("d/b.bin")), datos);
    EXPECT_FALSE(QFileInfo::exists(origen)) << "moved";
}

TEST_F(CopyFileTest, MissingTargetFolderIsAskedFor)
{
    fichero(QStringLiteral("a.txt"), "hola");
    // With No, a warning follows the question and nothing is written. With Yes, both missing
    // levels are created and the copy is made.
    for (int r : {mrNo, mrYes}) {
        SCOPED_TRACE(r);
        pedidos.clear();
        respuesta = r;
        TCopyFile c;
        c.Progress = false;
        c.CopyFrom = env.path(QStringLiteral("a.txt"));
        c.CopyTo = env.path(QStringLiteral("nueva/sub/a.txt"));
        c.CopyNow();
        ASSERT_GE(pedidos.size(), 1u);
        EXPECT_EQ(pedidos[0].text, QStringLiteral("Destination Directory ") + env.path(QStringLiteral("nueva/sub")) +
                                       QStringLiteral(" doesn't exists...\r\rDo you want to create the directory ?"));
        EXPECT_EQ(pedidos[0].icon, ModalIcon::Question);
        EXPECT_EQ(env.exists(QStringLiteral("nueva/sub/a.txt")), r == mrYes);
        if (r == mrNo) {
            ASSERT_EQ(pedidos.size(), 2u);
            EXPECT_EQ(pedidos[1].text, QStringLiteral("Process Aborted"));
            EXPECT_EQ(pedidos[1].icon, ModalIcon::Warning);
        }
    }
}

TEST_F(CopyFileTest, MissingSourceShowsOnNotExistsOnlyWhenSet)
{
    TCopyFile c;
    c.Progress = false;
    c.CopyFrom = env.path(QStringLiteral("no.txt"));
    c.CopyTo = env.path(QStringLiteral("x.txt"));
    // A missing source is silent while OnNotExists is empty; once it is set, its text is shown as
    // a box.
    c.CopyNow();
    EXPECT_TRUE(pedidos.empty());
    c.OnNotExists = QStringLiteral("No existe");
    c.CopyNow();
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].text, QStringLiteral("No existe"));
    EXPECT_FALSE(env.exists(QStringLiteral("x.txt")));
}

TEST_F(CopyFileTest, CancelledCopyLeavesNoTarget)
{
    fichero(QStringLiteral("a.bin"), bytes(40000));
    TCopyFile c;
    c.Progress = false;
    c.Movefile = true;
    registra(c);
    cancelaEn = 2;
    c.CopyFrom = env.path(QStringLiteral("a.bin"));
    c.CopyTo = env.path(QStringLiteral("b.bin"));
    c.CopyNow();
    EXPECT_EQ(porcentajes.size(), 2);
    EXPECT_FALSE(env.exists(QStringLiteral("b.bin")));
    EXPECT_TRUE(env.exists(QStringLiteral("a.bin"))) << "a cancelled move keeps its source";
    // Listing hidden files too shows that no partial or temporary file was left beside the source.
    EXPECT_EQ(QDir(env.dataDir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.bin")});
}

TEST_F(CopyFileTest, FolderScansMeasureCountSearchAndCopy)
{
    fichero(QStringLiteral("t/a.db"), bytes(100));
    fichero(QStringLiteral("t/B.DB"), bytes(50));
    fichero(QStringLiteral("t/c.txt"), bytes(7));
    fichero(QStringLiteral("t/sub/d.db"), bytes(30));
    fichero(QStringLiteral("t/sub/Nota"), bytes(3));
    const QString t = env.path(QStringLiteral("t"));
    // The link points at the filesystem root, so a scan that followed it would walk the whole
    // disk.
    ASSERT_EQ(::symlink("/", (t + QStringLiteral("/raiz")).toLocal8Bit().constData()), 0);
    TCopyFile c;
    c.Progress = false;
    // The sizes add up as 100+50+7+30+3 = 190. The count is 6: five files plus the link.
    EXPECT_EQ(c.GetDirectorySize(t), 190);
    EXPECT_EQ(c.GetDirectoryCount(t), 6) << "the link counts as a file, never followed";
    c.Filter = QStringLiteral("*.db");
    EXPECT_EQ(c.GetDirectorySize(t), 180);
    EXPECT_EQ(c.GetDirectoryCount(t), 3);
    c.Recursive = false;
    EXPECT_EQ(c.GetDirectoryCount(t), 2);
    c.Recursive = true;
    EXPECT_TRUE(c.FindFile(QStringLiteral("Nota"), t));
    EXPECT_FALSE(c.FindFile(QStringLiteral("nota"), t)) << "case counts";
    // A missing folder measures 0 here, where the operations in NoExiste throw.
    EXPECT_EQ(c.GetDirectorySize(env.path(QStringLiteral("no"))), 0);

    c.Filter = QStringLiteral("*.*");
    ASSERT_TRUE(c.CopyDirectory(t, env.path(QStringLiteral("copia"))));
    EXPECT_EQ(env.readFile(QStringLiteral("copia/sub/d.db")), bytes(30));
    EXPECT_EQ(env.readFile(QStringLiteral("copia/B.DB")), bytes(50));
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("copia/raiz")))) << "links are not copied";

    QDir().mkpath(env.path(QStringLiteral("j")));
    // The empty entry in the pattern list is passed in too. Only the .db files of t, not those of
    // sub, end up in j.
    c.CopyFiles({env.path(QStringLiteral("t/*.db")), QString()}, env.path(QStringLiteral("j")));
    EXPECT_EQ(QDir(env.path(QStringLiteral("j"))).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("B.DB"), QStringLiteral("a.db")}));
}

struct CasoNoExiste {
    const char* operacion;
    std::function<void(TCopyFile&, const QString&)> llama;
};

class NoExiste : public CopyFileTest, public ::testing::WithParamInterface<CasoNoExiste> {};

// Each operation throws Exception naming the folder and leaves IsWorking false, so no nesting
// level stays open after the throw.
TEST_P(NoExiste, MissingFolderRaisesItsError)
{
    TCopyFile c;
    c.Progress = false;
    const QString f = env.path(QStringLiteral("falta"));
    try {
        GetParam().llama(c, f);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("El directorio \"%1\" no existe").arg(f));
    }
    EXPECT_FALSE(c.IsWorking());
}

INSTANTIATE_TEST_SUITE_P(
    Operaciones, NoExiste,
    ::testing::Values(
        CasoNoExiste{"IsDirectoryEmpty", [](TCopyFile& c, const QString& f) { c.IsDirectoryEmpty(f); }},
        CasoNoExiste{"IsDirectoryInUse", [](TCopyFile& c, const QString& f) { c.IsDirectoryInUse(f); }},
        CasoNoExiste{"FindFile", [](TCopyFile& c, const QString& f) { c.FindFile(QStringLiteral("x"), f); }},
        CasoNoExiste{"CopyFiles", [](TCopyFile& c, const QString& f) { c.CopyFiles({QStringLiteral("/tmp/*")}, f); }}),
    [](const auto& i) { return std::string(i.param.operacion); });

TEST_F(CopyFileTest, EmptyAndInUseTests)
{
    TCopyFile c;
    c.Progress = false;
    // A folder counts as not empty once it holds only a subfolder.
    EXPECT_TRUE(c.IsDirectoryEmpty(dir(QStringLiteral("vacia"))));
    dir(QStringLiteral("vacia/sub"));
    EXPECT_FALSE(c.IsDirectoryEmpty(env.path(QStringLiteral("vacia")))) << "one subfolder";

    fichero(QStringLiteral("uso/sub/t.db"), "datos");
    EXPECT_FALSE(c.IsDirectoryInUse(env.path(QStringLiteral("uso"))));
    // Another holder's lock on the file (as a workstation's engine holds it).
    const int fd = ::open(env.path(QStringLiteral("uso/sub/t.db")).toLocal8Bit().constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 1 << 30;
    fl.l_len = 1;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
    EXPECT_TRUE(c.IsDirectoryInUse(env.path(QStringLiteral("uso"))));
    ::close(fd);
    EXPECT_FALSE(c.IsDirectoryInUse(env.path(QStringLiteral("uso"))));
}

TEST_F(CopyFileTest, DeleteDirectoryDeletesTheTreeButNeverThroughALink)
{
    fichero(QStringLiteral("fuera/guardado.txt"), "no se toca");
    fichero(QStringLiteral("b/a.txt"), "1");
    fichero(QStringLiteral("b/.oculto"), "2");
    fichero(QStringLiteral("b/sub/c.txt"), "3");
    const QString b = env.path(QStringLiteral("b"));
    // a.txt is made read-only for its owner, and it is still deleted.
    QFile::setPermissions(b + QStringLiteral("/a.txt"), QFile::ReadOwner);
    ASSERT_EQ(::symlink(env.path(QStringLiteral("fuera")).toLocal8Bit().constData(),
                        (b + QStringLiteral("/enlace")).toLocal8Bit().constData()),
              0);
    TCopyFile c;
    c.Progress = false;
    c.Recursive = false;
    registra(c);
    // Without Recursive, every file, the hidden one and the link are removed. The link entry
    // itself goes, not its target. The subfolder stays, so the call returns false.
    EXPECT_FALSE(c.DeleteDirectory(b)) << "without Recursive the subfolder stays";
    EXPECT_EQ(QDir(b).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("sub")});
    EXPECT_EQ(eventos,
              (QStringList{QStringLiteral("start"), QStringLiteral("file .oculto"), QStringLiteral("file a.txt"),
                           QStringLiteral("file enlace"), QStringLiteral("file sub"), QStringLiteral("finish")}))
        << "each entry reported, the measuring before it silent";
    // a.txt is written again because the first call deleted it.
    fichero(QStringLiteral("b/a.txt"), "1");
    c.Recursive = true;
    eventos.clear();
    EXPECT_TRUE(c.DeleteDirectory(b));
    // Only the entries left from the first call are reported. sub is reported before its content,
    // c.txt.
    EXPECT_EQ(eventos, (QStringList{QStringLiteral("start"), QStringLiteral("file a.txt"), QStringLiteral("file sub"),
                                    QStringLiteral("file c.txt"), QStringLiteral("finish")}));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_EQ(env.readFile(QStringLiteral("fuera/guardado.txt")), QByteArray("no se toca"));
    // A missing folder returns false instead of throwing.
    EXPECT_FALSE(c.DeleteDirectory(env.path(QStringLiteral("no"))));
}

TEST_F(CopyFileTest, DiskInDrive)
{
    TCopyFile c;
    // A drive ID that is not a letter throws EConvertError.
    for (const char* mal : {"1", "#", " "}) {
        try {
            c.DiskInDrive(QLatin1Char(*mal));
            ADD_FAILURE() << mal;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Not a valid drive ID"));
        }
    }
    // A drive is its folder under the drive root; no folder, no disk.
    TRegistry().WriteString(QStringLiteral("Unidades"), dir(QStringLiteral("unidades")));
    EXPECT_FALSE(c.DiskInDrive(u'c'));
    dir(QStringLiteral("unidades/c"));
    EXPECT_TRUE(c.DiskInDrive(u'c'));
    EXPECT_TRUE(c.DiskInDrive(u'C'));
    EXPECT_FALSE(c.DiskInDrive(u'a'));
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("unidades/a")))) << "nothing is made";
    EXPECT_TRUE(pedidos.empty()) << "no box of any kind";
}

TEST_F(CopyFileTest, CopyNeverWritesThroughALinkAtTheTarget)
{
    fichero(QStringLiteral("secreto"), "original");
    fichero(QStringLiteral("a.bin"), bytes(20000));
    const QString enlace = env.path(QStringLiteral("datos.zip"));
    // The target is a symbolic link to an existing file, whose contents must survive.
    ASSERT_TRUE(QFile::link(env.path(QStringLiteral("secreto")), enlace));
    TCopyFile c;
    c.Progress = false;
    c.CopyFrom = env.path(QStringLiteral("a.bin"));
    c.CopyTo = enlace;
    try {
        c.CopyNow();
        ADD_FAILURE() << "copied through the link";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("es un enlace simbólico"))) << e.Message().toStdString();
    }
    // The refusal throws EInOutError and still leaves no nesting level open.
    EXPECT_FALSE(c.IsWorking());
    EXPECT_TRUE(QFileInfo(enlace).isSymLink());
    EXPECT_EQ(env.readFile(QStringLiteral("secreto")), QByteArray("original"));
    // Until its last block the copy is under another name.
    c.CopyTo = env.path(QStringLiteral("b.bin"));
    // Before the 100% report, the target name must not exist, so readers never see a partial
    // b.bin.
    c.OnOperationProgress = [this](TCustomCopyFile&, int p, bool&) {
        if (p < 100) {
            EXPECT_FALSE(env.exists(QStringLiteral("b.bin"))) << p;
        }
    };
    c.CopyNow();
    EXPECT_EQ(env.readFile(QStringLiteral("b.bin")), bytes(20000));
    // System is included so special entries are listed too. Only the four expected names remain,
    // with no leftover temporary copy.
    EXPECT_EQ(QDir(env.dataDir()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("datos.zip"),
                           QStringLiteral("secreto")}));
}

} // namespace

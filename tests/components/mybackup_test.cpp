// The backup medium: a set written to a folder and read back with its
// description "infos.txt" byte for byte, a medium that holds files or
// cannot be emptied, the medium and folder checks, the checks of a
// restore's disks, a set split over three simulated diskettes (each disk's
// part whole in place before the next is asked for) and put together
// again, a full medium and a full diskette keeping the set they
// hold, an interruption, and a backup killed at any point, its renames
// included, leaving the old set or the new one.
#include "components/MyBackup.h"

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Form.h"
#include "platform/Text1252.h"
#include "tests/support/CasoHijo.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

using namespace nrv;

namespace {

// Environment variables that tell the child run where to work and at which point to kill itself.
const char* const kDirHijo = "NRV_BACKUP_HIJO_DIR";
const char* const kPuntoHijo = "NRV_BACKUP_HIJO_PUNTO";

// Deterministic bytes: the seed is scaled, then a linear congruential step runs per byte and its
// top 8 bits are kept. Different seeds give different contents, which lets old and new archives be
// told apart.
QByteArray bytes(int n, int semilla = 1)
{
    QByteArray b(n, '\0');
    quint32 x = quint32(semilla) * 2654435761u;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 24);
    }
    return b;
}

// A diskette drive: each disk a folder "disco<n>" of base, the disk in the
// drive the one the component asks for, each of a fixed capacity. Any path
// but the drive's stays a plain folder.
class Disquetera : public TMyBackup {
public:
    // Folder holding one "disco<n>" folder per disk.
    QString base;
    // Bytes each disk holds, measured by DiskFree below.
    qint64 capacidad = 50000;

    QString MediumFolder() const override
    {
        // The prefix check ignores case, so "A:" also maps to disco<n>. Any other drive path keeps
        // the component's own folder.
        if (!DrivePath.startsWith(QLatin1String("a:"), Qt::CaseInsensitive))
            return TMyBackup::MediumFolder();
        return base + QStringLiteral("/disco%1").arg(DiskNumber);
    }
    bool DiskPresent() override
    {
        // Absolute paths use the component's own check. Drive paths such as "a:" count as present
        // only once their disk folder exists, which is how the prompt callbacks "insert" a disk.
        return DrivePath.startsWith(u'/') ? TMyBackup::DiskPresent() : QFileInfo(MediumFolder()).isDir();
    }

protected:
    qint64 DiskFree(const QString& folder) override
    {
        // Only files directly in the folder count, hidden ones included; subfolders do not. The
        // result goes negative if the files exceed the capacity.
        qint64 usado = 0;
        for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
            usado += fi.size();
        return capacidad - usado;
    }
};

class MyBackupTest : public nrvtest::EnvTest {
protected:
    void SetUp() override
    {
        origen = env.path(QStringLiteral("datos"));
        medio = env.path(QStringLiteral("medio"));
        QDir().mkpath(origen);
        QDir().mkpath(medio);
        // Records every dialog. Disk prompts are counted and passed to alPedirDisco: true answers
        // OK with the offered value, false or no callback cancels. Any other dialog takes the next
        // scripted answer, defaulting to Yes.
        ModalScript::SetResponder([this](const ModalRequest& r) {
            pedidos.push_back(r);
            if (r.kind == ModalKind::InputBox) {
                ++discosPedidos;
                if (alPedirDisco && alPedirDisco(r))
                    return ModalAnswer{mrOk, r.value};
                return ModalAnswer{mrCancel, {}};
            }
            return ModalAnswer{respuestas.empty() ? mrYes : respuestas.takeFirst(), {}};
        });
    }
    void TearDown() override { ModalScript::Reset(); }

    void prepara(TMyBackup& b, const QString& drive)
    {
        // Defaults shared by all tests. The user, ID and version match patron, and datos.zip is
        // the only file backed up.
        b.Progress = false;
        b.DrivePath = drive;
        b.FilesPath = origen;
        b.UserName = QStringLiteral("Farmacia Sol");
        b.ID = QStringLiteral("123");
        b.Version = QStringLiteral("1.2.0.15");
        b.FilesToBackup = {QStringLiteral("datos.zip")};
        b.OnEachFile = [this](TCustomCopyFile&, const QString& n) { ficheros << n; };
        // Records every percentage. Once cancelaEn reports have arrived (when it is above 0), the
        // operation is asked to stop.
        b.OnOperationProgress = [this](TCustomCopyFile&, int p, bool& cancel) {
            porcentajes << p;
            if (cancelaEn > 0 && porcentajes.size() >= cancelaEn)
                cancel = true;
        };
    }
    QByteArray leer(const QString& path) const
    {
        QFile f(path);
        // A missing or unreadable file reads as empty, so checks on absent files compare against
        // an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void escribe(const QString& path, const QByteArray& b) const
    {
        // Creates any missing parent folders first. A failed ASSERT here only leaves this helper,
        // not the test.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
    }
    static QStringList entradas(const QString& dir)
    {
        // Includes hidden and system entries, sorted by name, so a leftover temporary file would
        // show up in the comparisons.
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The description expected, its date and time lines matched by pattern.
    static QString patron(int disco, qint64 tam, const char* incompleto = nullptr)
    {
        // The line order is fixed and every line ends in CRLF. Only the date and time are matched
        // by digit pattern.
        QString p = QStringLiteral("User\\.Name=Farmacia Sol\r\nVersion=1\\.2\\.0\\.15\r\nID=123\r\n"
                                   "Date=\\d\\d/\\d\\d/\\d\\d\\d\\d\r\nTime=\\d\\d:\\d\\d:\\d\\d\r\n"
                                   "Disk#=%1\r\nArchiveSize=%2\r\n")
                        .arg(disco)
                        .arg(tam);
        // Expected on a disk whose file continues on the next disk.
        if (incompleto)
            p += QStringLiteral("FileIncompletelySaved=%1\r\n").arg(QString::fromLatin1(incompleto));
        // Anchored at both ends, so an extra or missing line fails the match.
        return QLatin1Char('^') + p + QLatin1Char('$');
    }
    static bool coincide(const QByteArray& texto, const QString& patron)
    {
        return QRegularExpression(patron).match(QString::fromLatin1(texto)).hasMatch();
    }
    // The texts of recorded dialogs of one kind, in the order they were shown.
    QStringList textos(ModalKind kind) const
    {
        QStringList t;
        for (const ModalRequest& r : pedidos)
            if (r.kind == kind)
                t << r.text;
        return t;
    }

    QString origen, medio;
    std::vector<ModalRequest> pedidos;
    // Scripted answers to message boxes, taken from the front; empty means Yes.
    QList<int> respuestas;
    // Run for each disk prompt. It may change the disks before answering; true means a disk went
    // in.
    std::function<bool(const ModalRequest&)> alPedirDisco;
    int discosPedidos = 0;
    QStringList ficheros;
    QList<int> porcentajes;
    // 0 means never cancel.
    int cancelaEn = 0;
};

TEST_F(MyBackupTest, BackupWritesTheSetAndItsDescriptionAndRestoreReadsItBack)
{
    const QByteArray archivo = bytes(100000);
    escribe(origen + QStringLiteral("/datos.zip"), archivo);
    TMyBackup b;
    prepara(b, medio);
    QStringList eventos;
    b.OnStartOperation = [&eventos](TCustomCopyFile&) { eventos << QStringLiteral("start"); };
    b.OnFinishOperation = [&eventos](TCustomCopyFile&) { eventos << QStringLiteral("finish"); };
    b.Backup();
    // An empty medium raises no question and no disk prompt.
    EXPECT_TRUE(pedidos.empty());
    EXPECT_EQ(eventos, (QStringList{QStringLiteral("start"), QStringLiteral("finish")}));
    // An empty name is reported first, then one entry per copied file.
    EXPECT_EQ(ficheros, (QStringList{QString(), QStringLiteral("Copiando datos.zip")}));
    EXPECT_EQ(porcentajes, (QList<int>{33, 66, 98, 100}));
    EXPECT_EQ(entradas(medio), (QStringList{QStringLiteral("datos.zip"), QStringLiteral("infos.txt")}));
    EXPECT_EQ(leer(medio + QStringLiteral("/datos.zip")), archivo);
    const QByteArray infos = leer(medio + QStringLiteral("/infos.txt"));
    EXPECT_TRUE(coincide(infos, patron(1, 100000))) << infos.toStdString();

    // This nested folder does not exist yet; the restore must create both levels.
    const QString vuelta = env.path(QStringLiteral("vuelta/dentro"));
    b.FilesPath = vuelta;
    ficheros.clear();
    b.Restore();
    // FilesRestored lists the medium's paths, the description included.
    EXPECT_EQ(b.FilesRestored,
              (QStringList{medio + QStringLiteral("/datos.zip"), medio + QStringLiteral("/infos.txt")}));
    EXPECT_EQ(leer(vuelta + QStringLiteral("/datos.zip")), archivo);
    EXPECT_EQ(leer(vuelta + QStringLiteral("/infos.txt")), infos) << "the description comes back too";
    EXPECT_TRUE(pedidos.empty());
}

// A restore writes into a folder others may reach: a link planted at the
// name of a member is refused, its target never written.
TEST_F(MyBackupTest, RestoreRefusesALinkAtTheNameOfAMember)
{
    escribe(origen + QStringLiteral("/datos.zip"), "nuevo");
    TMyBackup b;
    prepara(b, medio);
    b.Backup();
    const QString vuelta = env.path(QStringLiteral("vuelta"));
    escribe(env.path(QStringLiteral("ajeno")), "ajeno");
    QDir().mkpath(vuelta);
    // The link's target lies outside the restore folder and must keep its contents.
    ASSERT_TRUE(QFile::link(env.path(QStringLiteral("ajeno")), vuelta + QStringLiteral("/datos.zip")));
    b.FilesPath = vuelta;
    try {
        b.Restore();
        ADD_FAILURE() << "restored through the link";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("es un enlace simbólico"))) << e.Message().toStdString();
    }
    EXPECT_EQ(leer(env.path(QStringLiteral("ajeno"))), QByteArray("ajeno"));
    EXPECT_TRUE(QFileInfo(vuelta + QStringLiteral("/datos.zip")).isSymLink());
    // Only the link remains, so no other file was left behind in the folder.
    EXPECT_EQ(entradas(vuelta), QStringList{QStringLiteral("datos.zip")}) << "no temporary file stays";
    // The component reports idle again after the refused restore.
    EXPECT_FALSE(b.IsWorking());
}

TEST_F(MyBackupTest, DescriptionLeavesEmptyValuesOutAndIsWindows1252)
{
    escribe(origen + QStringLiteral("/datos.zip"), "zip");
    TMyBackup b;
    prepara(b, medio);
    b.UserName = QStringLiteral("Farmacia Ñandú");
    b.UserCompany = QStringLiteral("Cía");
    b.BackupName = QStringLiteral("Semana");
    // An empty Version must leave its line out of the description.
    b.Version.clear();
    b.Backup();
    const QByteArray infos = leer(medio + QStringLiteral("/infos.txt"));
    // Splitting on LF yields 8 lines plus an empty piece after the final CRLF. Date and Time sit
    // at indexes 3 and 4 and are not checked here.
    const QList<QByteArray> lineas = infos.split('\n');
    ASSERT_EQ(lineas.size(), 9) << infos.toStdString();
    EXPECT_EQ(lineas[0], toCp1252(QStringLiteral("User.Name=Farmacia Ñandú\r")));
    EXPECT_EQ(lineas[1], toCp1252(QStringLiteral("User.Company=Cía\r")));
    EXPECT_EQ(lineas[2], QByteArray("ID=123\r"));
    EXPECT_EQ(lineas[5], QByteArray("Backup.Name=Semana\r"));
    EXPECT_EQ(lineas[6], QByteArray("Disk#=1\r"));
    // "zip" is 3 bytes.
    EXPECT_EQ(lineas[7], QByteArray("ArchiveSize=3\r"));
    EXPECT_EQ(lineas[8], QByteArray());
}

TEST_F(MyBackupTest, AMediumThatHoldsFilesIsEmptiedOnlyAfterYes)
{
    escribe(origen + QStringLiteral("/datos.zip"), bytes(5000));
    escribe(env.path(QStringLiteral("fuera/intacto")), "fuera");
    // The old contents are a read-only file, a nested folder and a link to a folder outside the
    // medium. Emptying must remove all of them.
    auto viejo = [this] {
        escribe(medio + QStringLiteral("/datos.zip"), "viejo");
        escribe(medio + QStringLiteral("/sub/mas/otro.txt"), "viejo");
        QFile::setPermissions(medio + QStringLiteral("/datos.zip"), QFile::ReadOwner);
        QFile::link(env.path(QStringLiteral("fuera")), medio + QStringLiteral("/enlace"));
    };
    viejo();
    {
        // No: the disk prompt follows; cancelled, the backup ends silently.
        TMyBackup b;
        prepara(b, medio);
        respuestas = {mrNo};
        // After No, the disk prompt is cancelled (alPedirDisco is unset), which ends the backup
        // with EAbort.
        EXPECT_THROW(b.Backup(), EAbort);
        EXPECT_EQ(textos(ModalKind::MessageBox),
                  QStringList{QStringLiteral("La unidad de copia contiene ficheros. ¿Desea suprimirlos?")});
        ASSERT_EQ(textos(ModalKind::InputBox),
                  QStringList{QStringLiteral("Inserte el disco nº 1 en la unidad %1:").arg(medio)});
        EXPECT_EQ(pedidos.back().caption, QStringLiteral("Mensaje del Systema"));
        // The prompt's caption and its offered value, the medium path, are part of the expected
        // dialog.
        EXPECT_EQ(pedidos.back().value, medio);
        EXPECT_EQ(leer(medio + QStringLiteral("/datos.zip")), QByteArray("viejo"));
    }
    {
        // With no scripted answers the question gets Yes, so the medium is emptied and the backup
        // completes.
        pedidos.clear();
        TMyBackup b;
        prepara(b, medio);
        b.Backup();
        EXPECT_EQ(textos(ModalKind::MessageBox).size(), 1);
        EXPECT_EQ(entradas(medio), (QStringList{QStringLiteral("datos.zip"), QStringLiteral("infos.txt")}));
        EXPECT_EQ(leer(env.path(QStringLiteral("fuera/intacto"))), QByteArray("fuera"))
            << "a link is deleted, not followed";
    }
    {
        viejo();
        pedidos.clear();
        TMyBackup b;
        prepara(b, medio);
        // ConfirmDelete false empties the medium without asking.
        b.ConfirmDelete = false;
        b.Backup();
        EXPECT_TRUE(pedidos.empty());
        EXPECT_EQ(entradas(medio), (QStringList{QStringLiteral("datos.zip"), QStringLiteral("infos.txt")}));
    }
}

struct CasoCamino {
    const char* nombre;
    std::function<QString(const QString& datos)> medio;
};

class CaminoMalo : public MyBackupTest, public ::testing::WithParamInterface<CasoCamino> {};

TEST_P(CaminoMalo, RefusedWithTheMediumError)
{
    escribe(origen + QStringLiteral("/datos.zip"), "zip");
    // An extra file in the data folder. It must survive every refused path, including those that
    // point at the data folder itself.
    escribe(origen + QStringLiteral("/recetas.DB"), "tabla");
    for (bool restaura : {false, true}) {
        SCOPED_TRACE(restaura);
        TMyBackup b;
        // The same bad path is tried for both backup and restore.
        prepara(b, GetParam().medio(origen));
        try {
            restaura ? b.Restore() : b.Backup();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Debe indicar un camino valido para la copia"));
        }
        // Refused before any question or prompt appears.
        EXPECT_TRUE(pedidos.empty());
        EXPECT_EQ(leer(origen + QStringLiteral("/recetas.DB")), QByteArray("tabla"));
    }
}

// gtest parameter names allow only letters, digits and underscores, hence the case names below.
INSTANTIATE_TEST_SUITE_P(
    Casos, CaminoMalo,
    ::testing::Values(CasoCamino{"vacio", [](const QString&) { return QString(); }},
                      CasoCamino{"relativo", [](const QString&) { return QStringLiteral("copia"); }},
                      CasoCamino{"sin_dos_puntos", [](const QString&) { return QStringLiteral("a\\copia"); }},
                      CasoCamino{"la_carpeta_de_datos", [](const QString& d) { return d; }},
                      CasoCamino{"la_carpeta_de_datos_con_barra", [](const QString& d) { return d + u'/'; }},
                      CasoCamino{"una_carpeta_que_la_contiene",
                                 [](const QString& d) { return QFileInfo(d).absolutePath(); }},
                      CasoCamino{"la_raiz", [](const QString&) { return QStringLiteral("/"); }}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST_F(MyBackupTest, MissingFolderToBackUpIsAnError)
{
    TMyBackup b;
    prepara(b, medio);
    b.FilesPath = env.path(QStringLiteral("falta"));
    try {
        b.Backup();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("El camino \"%1\" no existe").arg(b.FilesPath));
    }
    // The component reports idle again after the error.
    EXPECT_FALSE(b.IsWorking());
}

struct CasoPrimero {
    const char* nombre;
    QByteArray infos; // "" = no description on the medium
    // The refusal message expected first, and its icon.
    const char* aviso;
    ModalIcon icono;
};

class PrimerDisco : public MyBackupTest, public ::testing::WithParamInterface<CasoPrimero> {};

TEST_P(PrimerDisco, RefusedThenThePromptForDiskOne)
{
    escribe(medio + QStringLiteral("/datos.zip"), "zip");
    // Without infos the medium holds only an archive, with no description.
    if (!GetParam().infos.isEmpty())
        escribe(medio + QStringLiteral("/infos.txt"), GetParam().infos);
    TMyBackup b;
    prepara(b, medio);
    b.FilesPath = env.path(QStringLiteral("vuelta"));
    EXPECT_THROW(b.Restore(), EAbort);
    EXPECT_TRUE(b.FilesRestored.isEmpty());
    // Exactly two dialogs: the refusal, then the prompt for disk 1, which is cancelled.
    ASSERT_GE(pedidos.size(), 2u);
    EXPECT_EQ(pedidos[0].text, QString::fromUtf8(GetParam().aviso));
    EXPECT_EQ(pedidos[0].icon, GetParam().icono);
    EXPECT_EQ(pedidos[1].text, QStringLiteral("Inserte el disco nº 1 en la unidad %1:").arg(medio));
    EXPECT_EQ(pedidos.size(), 2u);
    // Nothing is copied from a refused disk.
    EXPECT_FALSE(QFileInfo::exists(b.FilesPath + QStringLiteral("/datos.zip")));
}

// "segundo_disco" uses "id" in lower case and is refused only for its disk number, so the ID key
// is matched regardless of case.
INSTANTIATE_TEST_SUITE_P(
    Casos, PrimerDisco,
    ::testing::Values(CasoPrimero{"sin_descripcion", "", "Este disco no contiene ninguna copia", ModalIcon::Warning},
                      CasoPrimero{"de_otra_farmacia", "ID=124\r\nDisk#=1\r\n", "Este disco no pertenece a la copia",
                                  ModalIcon::Error},
                      CasoPrimero{"sin_id", "Disk#=1\r\n", "Este disco no pertenece a la copia", ModalIcon::Error},
                      CasoPrimero{"segundo_disco", "id=123\r\nDisk#=2\r\n", "Este no es el primer disco de la copia",
                                  ModalIcon::Warning},
                      CasoPrimero{"sin_numero", "ID=123\r\n", "Este no es el primer disco de la copia",
                                  ModalIcon::Warning}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST_F(MyBackupTest, FirstDiskFoundAfterThePrompt)
{
    escribe(medio + QStringLiteral("/datos.zip"), "zip");
    TMyBackup b;
    prepara(b, medio);
    b.FilesPath = env.path(QStringLiteral("vuelta"));
    // The description is written while the prompt is open, as if disk 1 had just gone in. "Id" in
    // mixed case is accepted.
    alPedirDisco = [this](const ModalRequest&) {
        escribe(medio + QStringLiteral("/infos.txt"), "Id=123\r\nDisk#=1\r\nArchiveSize=3\r\n");
        return true;
    };
    b.Restore();
    EXPECT_EQ(discosPedidos, 1);
    EXPECT_EQ(leer(b.FilesPath + QStringLiteral("/datos.zip")), QByteArray("zip"));
}

TEST_F(MyBackupTest, SplitOverThreeDiskettesAndPutTogetherAgain)
{
    const QByteArray archivo = bytes(100000);
    escribe(origen + QStringLiteral("/datos.zip"), archivo);
    Disquetera b;
    b.base = env.path(QStringLiteral("disquetes"));
    prepara(b, QStringLiteral("a:"));
    // Disk 1 exists but is empty, so the backup starts without a prompt.
    QDir().mkpath(b.base + QStringLiteral("/disco1"));
    // Disk 2 holds an older set: it stays until the new part replaces it.
    escribe(b.base + QStringLiteral("/disco2/datos.zip"), "viejo");
    // Disk 2 claims to be disk 1 of an older set, which the new part must replace.
    escribe(b.base + QStringLiteral("/disco2/infos.txt"), "ID=123\r\nDisk#=1\r\n");
    QStringList avisos;
    // When disk n + 1 is asked for, avisos holds n texts, so sacado is disk n. Its part is
    // checked, then the next disk's folder is created so the component finds it present.
    alPedirDisco = [&](const ModalRequest& r) {
        avisos << r.text;
        // The disk taken out holds its part whole, in place.
        const QString sacado = b.base + QStringLiteral("/disco%1").arg(avisos.size());
        EXPECT_EQ(entradas(sacado), (QStringList{QStringLiteral("datos.zip"), QStringLiteral("infos.txt")}));
        EXPECT_EQ(leer(sacado + QStringLiteral("/datos.zip")), archivo.mid(32768 * (avisos.size() - 1), 32768));
        QDir().mkpath(b.base + QStringLiteral("/disco%1").arg(avisos.size() + 1));
        return true;
    };
    b.Backup();
    EXPECT_EQ(avisos, (QStringList{QStringLiteral("Inserte el disco nº 2 en la unidad A:"),
                                   QStringLiteral("Inserte el disco nº 3 en la unidad A:")}));
    const QString d = b.base + QStringLiteral("/disco");
    // 50000 bytes a disk, 8192 of them kept free: one block of 32768 each
    // but the last.
    EXPECT_EQ(leer(d + QStringLiteral("1/datos.zip")), archivo.mid(0, 32768));
    EXPECT_EQ(leer(d + QStringLiteral("2/datos.zip")), archivo.mid(32768, 32768));
    // The remaining 100000 - 65536 = 34464 bytes.
    EXPECT_EQ(leer(d + QStringLiteral("3/datos.zip")), archivo.mid(65536));
    // Disks 1 and 2 name the file that continues on the next disk. Each disk gives the whole
    // archive size.
    EXPECT_TRUE(coincide(leer(d + QStringLiteral("1/infos.txt")), patron(1, 100000, "datos.zip")));
    EXPECT_TRUE(coincide(leer(d + QStringLiteral("2/infos.txt")), patron(2, 100000, "datos.zip")));
    EXPECT_TRUE(coincide(leer(d + QStringLiteral("3/infos.txt")), patron(3, 100000)));

    avisos.clear();
    pedidos.clear();
    b.FilesPath = env.path(QStringLiteral("vuelta"));
    b.Restore();
    // The restore prompts for the same two disks. The callback's checks still hold, since the
    // disks keep their parts.
    EXPECT_EQ(avisos, (QStringList{QStringLiteral("Inserte el disco nº 2 en la unidad A:"),
                                   QStringLiteral("Inserte el disco nº 3 en la unidad A:")}));
    EXPECT_EQ(leer(b.FilesPath + QStringLiteral("/datos.zip")), archivo);
    // The restored description is the last disk's.
    EXPECT_EQ(leer(b.FilesPath + QStringLiteral("/infos.txt")), leer(d + QStringLiteral("3/infos.txt")));
    // Two files from each of the three disks.
    EXPECT_EQ(b.FilesRestored.size(), 6);
    EXPECT_TRUE(textos(ModalKind::MessageBox).isEmpty());
    EXPECT_EQ(porcentajes.last(), 100);
}

TEST_F(MyBackupTest, OnlyTheDiskettePathsAsSpeltAreSplit)
{
    const QByteArray archivo = bytes(100000);
    escribe(origen + QStringLiteral("/datos.zip"), archivo);
    Disquetera b;
    b.base = env.path(QStringLiteral("disquetes"));
    QDir().mkpath(b.base + QStringLiteral("/disco1"));
    prepara(b, QStringLiteral("A:"));
    b.Backup();
    EXPECT_EQ(discosPedidos, 0);
    // All 100000 bytes, twice the disk's capacity, go to disco1 with no prompt.
    EXPECT_EQ(leer(b.base + QStringLiteral("/disco1/datos.zip")), archivo);
    EXPECT_TRUE(coincide(leer(b.base + QStringLiteral("/disco1/infos.txt")), patron(1, 100000)));
}

struct CasoOtroDisco {
    const char* nombre;
    // Text replaced in disk 2's description, and what it becomes; mensajes lists the dialogs the
    // swap must cause.
    const char* de; // in the second disk's description
    const char* a;
    std::vector<const char*> mensajes;
};

class OtroDisco : public MyBackupTest, public ::testing::WithParamInterface<CasoOtroDisco> {};

TEST_P(OtroDisco, ALaterDiskThatIsNotTheNextIsRefusedAndAskedForAgain)
{
    // 70000 bytes make a first part of 32768 and a second of 37232, so disco1 and disco2 are all
    // the backup needs.
    escribe(origen + QStringLiteral("/datos.zip"), bytes(70000));
    Disquetera b;
    b.base = env.path(QStringLiteral("disquetes"));
    prepara(b, QStringLiteral("a:"));
    b.BackupName = QStringLiteral("lunes");
    for (int i = 1; i <= 2; ++i)
        QDir().mkpath(b.base + QStringLiteral("/disco%1").arg(i));
    alPedirDisco = [](const ModalRequest&) { return true; };
    b.Backup();
    const QString segundo = b.base + QStringLiteral("/disco2/infos.txt");
    const QByteArray bueno = leer(segundo);
    ASSERT_TRUE(bueno.contains(GetParam().de));
    escribe(segundo, QByteArray(bueno).replace(GetParam().de, GetParam().a));

    pedidos.clear();
    QStringList avisos;
    alPedirDisco = [&](const ModalRequest& r) {
        avisos << r.text;
        // At the second prompt the right description goes back, as if the right disk were now
        // inserted.
        if (avisos.size() == 2)
            escribe(segundo, bueno); // the right disk goes in
        return true;
    };
    b.FilesPath = env.path(QStringLiteral("vuelta"));
    b.Restore();
    // Disk 2 is asked for twice: once normally, then again after the wrong disk is refused.
    EXPECT_EQ(avisos, (QStringList{QStringLiteral("Inserte el disco nº 2 en la unidad A:"),
                                   QStringLiteral("Inserte el disco nº 2 en la unidad A:")}));
    QStringList mensajes;
    for (const char* m : GetParam().mensajes)
        mensajes << QString::fromUtf8(m);
    // A later disk of the same set ("otro_disco_de_la_copia") is asked for again without any
    // message.
    EXPECT_EQ(textos(ModalKind::MessageBox), mensajes);
    for (const ModalRequest& r : pedidos) {
        if (r.kind == ModalKind::MessageBox) {
            EXPECT_EQ(r.icon, ModalIcon::Error);
        }
    }
    EXPECT_EQ(leer(b.FilesPath + QStringLiteral("/datos.zip")), bytes(70000));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, OtroDisco,
    ::testing::Values(CasoOtroDisco{"de_otra_copia",
                                    "Backup.Name=lunes",
                                    "Backup.Name=martes",
                                    {"Este disco contiene una copia de \"martes\" en vez de \"lunes\""}},
                      CasoOtroDisco{"de_otra_farmacia", "ID=123", "ID=124", {"Este disco no pertenece a la copia"}},
                      CasoOtroDisco{"otro_disco_de_la_copia", "Disk#=2", "Disk#=3", {}}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST_F(MyBackupTest, AFullMediumIsAWriteErrorAndKeepsItsSet)
{
    escribe(origen + QStringLiteral("/datos.zip"), bytes(200000));
    const QByteArray viejo = bytes(43000, 2);
    // The old set's description; it must stay untouched after the failed backup.
    const QByteArray infos = "ID=123\r\nDisk#=1\r\nArchiveSize=43000\r\n";
    escribe(medio + QStringLiteral("/datos.zip"), viejo);
    escribe(medio + QStringLiteral("/infos.txt"), infos);
    escribe(medio + QStringLiteral("/nota.txt"), "otra cosa");
    TMyBackup b;
    prepara(b, medio);
    // The medium fills at 100000 bytes (a file size limit stands in for it).
    struct rlimit antes {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &antes), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the test
    // process.
    auto* senal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limite = antes;
    // Files written after this point cannot exceed 100000 bytes, half of the 200000-byte archive.
    limite.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limite), 0);
    QString mensaje;
    try {
        b.Backup();
    } catch (const Exception& e) {
        mensaje = e.Message();
    }
    ::setrlimit(RLIMIT_FSIZE, &antes);
    std::signal(SIGXFSZ, senal);
    EXPECT_EQ(textos(ModalKind::MessageBox),
              QStringList{QStringLiteral("La unidad de copia contiene ficheros. ¿Desea suprimirlos?")});
    EXPECT_TRUE(mensaje.startsWith(QStringLiteral("Es imposible escribir el fichero %1/datos.zip").arg(medio)))
        << mensaje.toStdString();
    // nota.txt was emptied away, but the old archive and description remain, with no partial file
    // beside them.
    EXPECT_EQ(entradas(medio), (QStringList{QStringLiteral("datos.zip"), QStringLiteral("infos.txt")}))
        << "the old set, nothing half-written beside it";
    EXPECT_EQ(leer(medio + QStringLiteral("/datos.zip")), viejo);
    EXPECT_EQ(leer(medio + QStringLiteral("/infos.txt")), infos);
    EXPECT_FALSE(b.IsWorking());
}

TEST_F(MyBackupTest, ADisketteWithoutRoomBesideItsSetKeepsItAndAnotherIsAskedFor)
{
    const QByteArray archivo = bytes(40000);
    escribe(origen + QStringLiteral("/datos.zip"), archivo);
    Disquetera b;
    b.base = env.path(QStringLiteral("disquetes"));
    prepara(b, QStringLiteral("a:"));
    // An older set fills the disk: 50000 bytes, less 8192 kept free, leave
    // no room for a block of 32768 beside it.
    const QString lleno = b.base + QStringLiteral("/disco1");
    // 30000 bytes plus the 17-byte description leave 50000 - 30017 = 19983 bytes free.
    const QByteArray viejo = bytes(30000, 2);
    escribe(lleno + QStringLiteral("/datos.zip"), viejo);
    escribe(lleno + QStringLiteral("/infos.txt"), "ID=123\r\nDisk#=1\r\n");
    const QString otro = env.path(QStringLiteral("otro"));
    QStringList avisos;
    alPedirDisco = [&](const ModalRequest& r) {
        avisos << r.text;
        // When the prompt appears, the full disk still holds its old set unchanged.
        EXPECT_EQ(entradas(lleno), (QStringList{QStringLiteral("datos.zip"), QStringLiteral("infos.txt")}));
        EXPECT_EQ(leer(lleno + QStringLiteral("/datos.zip")), viejo);
        // An empty disk goes in.
        b.base = otro;
        QDir().mkpath(otro + QStringLiteral("/disco1"));
        return true;
    };
    b.Backup();
    EXPECT_EQ(textos(ModalKind::MessageBox),
              (QStringList{QStringLiteral("La unidad de copia contiene ficheros. ¿Desea suprimirlos?"),
                           QStringLiteral("No hay sitio en este disco para la copia nueva junto a lo que ya "
                                          "contiene, que se conserva.")}));
    EXPECT_EQ(avisos, QStringList{QStringLiteral("Inserte el disco nº 1 en la unidad A:")});
    EXPECT_EQ(leer(lleno + QStringLiteral("/datos.zip")), viejo);
    EXPECT_EQ(leer(otro + QStringLiteral("/disco1/datos.zip")), archivo);
    EXPECT_TRUE(coincide(leer(otro + QStringLiteral("/disco1/infos.txt")), patron(1, 40000)));
}

TEST_F(MyBackupTest, AMediumThatCannotBeEmptiedIsRefusedAndKeepsItsSet)
{
    escribe(origen + QStringLiteral("/datos.zip"), bytes(5000));
    escribe(medio + QStringLiteral("/datos.zip"), "viejo");
    escribe(medio + QStringLiteral("/infos.txt"), "ID=123\r\nDisk#=1\r\n");
    const QString sub = medio + QStringLiteral("/sub");
    escribe(sub + QStringLiteral("/fijo"), "no se borra");
    // Permissions do not stop root; an immutable file does.
    const bool root = ::geteuid() == 0;
    // As root, chattr +i makes the file undeletable. Otherwise, removing write permission from sub
    // stops its entry being deleted. The test is skipped when neither works.
    if (root ? QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), sub + QStringLiteral("/fijo")}) != 0
             : !QFile::setPermissions(sub, QFile::ReadOwner | QFile::ExeOwner))
        GTEST_SKIP() << "nothing makes an entry that cannot be deleted here";
    // Undoes the protection so the environment can be removed afterwards.
    auto deshaz = qScopeGuard([&] {
        if (root) {
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), sub + QStringLiteral("/fijo")});
        } else {
            QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    });
    TMyBackup b;
    prepara(b, medio);
    EXPECT_THROW(b.Backup(), EAbort) << "the disk prompt cancelled";
    // The emptying question, the error, then the disk prompt, which is cancelled.
    ASSERT_EQ(pedidos.size(), 3u);
    EXPECT_EQ(pedidos[0].text, QStringLiteral("La unidad de copia contiene ficheros. ¿Desea suprimirlos?"));
    EXPECT_EQ(pedidos[1].text, QStringLiteral("Es imposible borrar todos los fichero"));
    EXPECT_EQ(pedidos[1].icon, ModalIcon::Error);
    EXPECT_EQ(pedidos[2].kind, ModalKind::InputBox);
    EXPECT_EQ(pedidos[2].text, QStringLiteral("Inserte el disco nº 1 en la unidad %1:").arg(medio));
    EXPECT_EQ(leer(medio + QStringLiteral("/datos.zip")), QByteArray("viejo"));
    EXPECT_EQ(leer(medio + QStringLiteral("/infos.txt")), QByteArray("ID=123\r\nDisk#=1\r\n"));
    EXPECT_FALSE(b.IsWorking());
}

TEST_F(MyBackupTest, AnInterruptionEndsSilentlyWithNoSet)
{
    escribe(origen + QStringLiteral("/datos.zip"), bytes(100000));
    TMyBackup b;
    prepara(b, medio);
    // Cancel at the second progress report.
    cancelaEn = 2;
    bool fin = false;
    b.OnFinishOperation = [&fin](TCustomCopyFile&) { fin = true; };
    EXPECT_THROW(b.Backup(), EAbort);
    // The finish event fires even when the backup is interrupted.
    EXPECT_TRUE(fin);
    // No part of the set stays on the medium.
    EXPECT_TRUE(entradas(medio).isEmpty());
}

// Run by a backup killed at every point: a child process backs up into the
// medium and kills itself at the named progress report or step of putting
// the files in place ("0" = tells the parent it starts, and lets the parent
// kill it).
TEST(BackupHijo, CopiesToTheMedium)
{
    // Runs only when launched as a child with its environment set.
    if (qEnvironmentVariableIsEmpty(kDirHijo))
        GTEST_SKIP() << "run by KilledBackupKeepsTheOldSetOrTheNew";
    const QString dir = qEnvironmentVariable(kDirHijo);
    const QString punto = qEnvironmentVariable(kPuntoHijo);
    ModalScript::SetResponder([](const ModalRequest&) { return ModalAnswer{mrYes, {}}; });
    TMyBackup b;
    b.Progress = false;
    // Paths inside the folder the parent prepared.
    b.DrivePath = dir + QStringLiteral("/medio");
    b.FilesPath = dir + QStringLiteral("/datos");
    // ID "1" matches the parent's old description.
    b.ID = QStringLiteral("1");
    b.FilesToBackup = {QStringLiteral("datos.zip")};
    int informes = 0;
    // Counts progress reports. When the count matches the point, the process kills itself with
    // SIGKILL, so no cleanup code runs.
    b.OnOperationProgress = [&informes, punto](TCustomCopyFile&, int, bool&) {
        if (QString::number(++informes) == punto)
            ::kill(::getpid(), SIGKILL);
    };
    // Called by the component with the name of each step; it dies the same way at a matching step.
    TMyBackup::PuntoDeCopia = [punto](const QString& paso) {
        if (paso == punto)
            ::kill(::getpid(), SIGKILL);
    };
    // Tells the parent the backup is about to start. Flushing makes the line visible before any
    // kill.
    if (punto == QLatin1String("0")) {
        std::fputs("listo\n", stdout);
        std::fflush(stdout);
    }
    b.Backup();
    ::_exit(0);
}

TEST_F(MyBackupTest, KilledBackupKeepsTheOldSetOrTheNew)
{
    // Large enough that the backup gives the parent time to kill it mid-copy.
    const QByteArray archivo = bytes(3000000);
    escribe(origen + QStringLiteral("/datos.zip"), archivo);
    const QByteArray infosViejo = "ID=1\r\nDisk#=1\r\nArchiveSize=5\r\n";
    struct Caso {
        const char* punto; // progress report or step the child dies at ("0": killed from outside after espera ms)
        int espera;
    };
    // Numbered points are progress reports and named points are steps. "0" is killed by the parent
    // after the given wait in milliseconds.
    const Caso casos[] = {
        {"1", 0}, {"46", 0}, {"92", 0}, {"pone datos.zip", 0}, {"pone infos.txt", 0}, {"puesto", 0}, {"0", 0}, {"0", 2},
        {"0", 5}, {"0", 10}, {"0", 20}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.punto) + " " + std::to_string(c.espera));
        // An older set on the medium, and something else the child deletes.
        escribe(medio + QStringLiteral("/datos.zip"), "viejo");
        escribe(medio + QStringLiteral("/infos.txt"), infosViejo);
        escribe(medio + QStringLiteral("/otro/nota.txt"), "otro");
        QProcess p;
        // Runs this binary's child test with the working folder and the point set in its
        // environment.
        nrvtest::lanzaCaso(p, QStringLiteral("BackupHijo.CopiesToTheMedium"),
                           {{QString::fromLatin1(kDirHijo), env.dataDir()},
                            {QString::fromLatin1(kPuntoHijo), QString::fromLatin1(c.punto)}});
        ASSERT_TRUE(p.waitForStarted(10000));
        if (QByteArray(c.punto) == "0")
            nrvtest::mataTrasListo(p, c.espera);
        p.waitForFinished(30000);
        // A named point must be reached: the child dies by its own SIGKILL instead of finishing.
        if (QByteArray(c.punto) != "0") {
            EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        }
        // Each file of the old set or of the new, whole; never a medium
        // without a set, and a new description only beside the new archive.
        const QByteArray infos = leer(medio + QStringLiteral("/infos.txt"));
        const QByteArray zip = leer(medio + QStringLiteral("/datos.zip"));
        // The archive is either the old one or the complete new one, never partial.
        EXPECT_TRUE(zip == "viejo" || zip == archivo) << zip.size();
        if (infos != infosViejo) {
            // The child sets no user name or version, so the new description begins with ID and
            // ends with the disk number and size; the date and time lie between.
            EXPECT_TRUE(infos.startsWith("ID=1\r\n") && infos.endsWith("Disk#=1\r\nArchiveSize=3000000\r\n"))
                << infos.toStdString();
            EXPECT_EQ(zip, archivo);
        }
        // Clears the medium so the next round starts from its own old set.
        QDir(medio).removeRecursively();
        QDir().mkpath(medio);
    }
}

} // namespace

/*
 * Backs up the files of a source folder onto a medium (a folder or a drive letter) and restores
 * them, spreading a backup over numbered floppy disks when the drive splits. Backup resets the
 * counters, checks the source and the medium, totals the sizes and has WriteFiles copy each file
 * into a pending SafeFile. It then writes a key=value description file and has putInPlace commit
 * everything, so a failed run leaves the disk's old files. Restore checks through the description
 * that the disk is disk 1 of the same ID, then ReadFiles copies each disk's matching files and
 * appends the piece continued from the previous disk. Mode steers CheckDrive and NextDisk;
 * GetInfos and CheckFirstDisk switch it to Idle while they call CheckDrive, so CheckDrive only
 * checks that a disk is present and does not recurse.
 */
#include "components/MyBackup.h"

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/Form.h"
#include "platform/Format.h"
#include "platform/SafeFile.h"
#include "platform/Text1252.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTime>

#include <memory>
#include <sys/stat.h>

namespace {

// Size of each read from a source file during backup; room on a floppy is checked one block at a
// time, so each piece of a split file is a whole number of blocks.
constexpr qint64 kBloqueEscritura = 32768;
constexpr qint64 kBloqueLectura = 8192;
// Bytes kept free on the medium when room is measured: with 100000 free, sitio starts at 91808.
constexpr qint64 kReserva = 8192;

const QString kCaminoInvalido = QStringLiteral("Debe indicar un camino valido para la copia");
const QString kNoPertenece = QStringLiteral("Este disco no pertenece a la copia");

void error(const QString& texto)
{
    nrv::MessageDlg(texto, nrv::TMsgDlgType::mtError, nrv::mbOK);
}

void aviso(const QString& texto)
{
    nrv::MessageDlg(texto, nrv::TMsgDlgType::mtWarning, nrv::mbOK);
}

// canonicalFilePath is empty for a path that does not exist, so a medium not yet created still
// compares by its cleaned absolute path.
QString canonica(const QString& camino)
{
    const QFileInfo fi(camino);
    const QString c = fi.canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : c;
}

// Whether folder is inside (or is) medio.
bool dentroDe(const QString& folder, const QString& medio)
{
    const QString m = canonica(medio);
    const QString f = canonica(folder);
    // A medium of "/" holds every folder; the added '/' keeps "/media/ab" from counting as inside
    // "/media/a".
    return f == m || m == QLatin1String("/") || f.startsWith(m + u'/');
}

[[noreturn]] void imposibleEscribir(const QString& destino)
{
    throw nrv::Exception(QStringLiteral("Es imposible escribir el fichero %1").arg(destino));
}

// A medium that is full or failing: the component's own message.
void escribe(nrv::SafeFile& f, const char* data, qint64 size)
{
    // Only EInOutError becomes the component's message with the file name; other exceptions pass
    // through unchanged.
    try {
        f.write(data, size);
    } catch (const nrv::EInOutError&) {
        imposibleEscribir(f.fileName());
    }
}

void confirma(nrv::SafeFile& f)
{
    try {
        f.commit();
    } catch (const nrv::EInOutError&) {
        imposibleEscribir(f.fileName());
    }
}

// The same file under two names (a medium whose names ignore case).
bool mismoFichero(const QString& a, const QString& b)
{
    // lstat compares the links themselves, not their targets; if either name cannot be statted the
    // answer is false.
    struct stat sa {
    }, sb{};
    return ::lstat(QFile::encodeName(a).constData(), &sa) == 0 && ::lstat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

// Optional hook: when set, it receives "pone <name>" before each commit and "puesto" once all
// pending files are committed.
std::function<void(const QString&)> TMyBackup::PuntoDeCopia;

TMyBackup::TMyBackup(nrv::TComponent* owner) : TCustomCopyFile(owner)
{
    ShowFileNames = true;
}

TMyBackup::~TMyBackup() = default;

// Converts a Windows-style path, drops any trailing slash and resolves the result.
QString TMyBackup::Folder(const QString& Path)
{
    return nrv::resolvePath(nrv::withoutSlash(nrv::fromWindowsPath(Path)));
}

QString TMyBackup::MediumFolder() const
{
    return Folder(DrivePath);
}

// A path starting with '/' is present when it is a folder that CanMeasure accepts; anything else
// is taken as a drive letter from its first character.
bool TMyBackup::DiskPresent()
{
    if (DrivePath.startsWith(u'/')) {
        const QString m = MediumFolder();
        return QFileInfo(m).isDir() && CanMeasure(m);
    }
    return DiskInDrive(DrivePath.at(0));
}

// Returns the text after the first '=' of the first line whose key matches case-insensitively, so
// "ID=7" answers "Id"; a missing key and an empty value both give an empty string.
QString TMyBackup::value(const QStringList& list, const QString& key)
{
    for (const QString& linea : list) {
        const int igual = int(linea.indexOf(u'='));
        if (igual >= 0 && linea.left(igual).compare(key, Qt::CaseInsensitive) == 0)
            return linea.mid(igual + 1);
    }
    return {};
}

// Only these exact spellings split a backup across disks; the comparison is case-sensitive.
bool TMyBackup::splits() const
{
    return DrivePath == QLatin1String("a:") || DrivePath == QLatin1String("b:") || DrivePath == QLatin1String("a:\\");
}

// The user may edit the path in the dialog and the edited text becomes DrivePath; on cancel
// DrivePath is left unchanged.
bool TMyBackup::askDisk(int n)
{
    QString camino = DrivePath;
    if (!nrv::InputQuery(QStringLiteral("Mensaje del Systema"),
                         QStringLiteral("Inserte el disco nº %1 en la unidad %2:").arg(n).arg(DriveLetter), camino))
        return false;
    DrivePath = camino;
    return true;
}

void TMyBackup::askDiskOrAbort(int n)
{
    if (!askDisk(n))
        throw nrv::EAbort();
}

void TMyBackup::Backup()
{
    DiskNumber = 1;
    Mode = TModo::Backup;
    BytesDone = 0;
    // Bytes of this backup written to the current disk; WriteFile reads 0 as nothing of the new
    // copy being on this disk yet.
    diskBytes_ = 0;
    Start();
    // The guard also runs when an error or EAbort leaves Backup, so Mode and Finish are restored
    // on every exit after Start.
    auto fin = qScopeGuard([this] {
        // What was not put in place goes, the disk keeps its old files.
        pending_.clear();
        Mode = TModo::Idle;
        Finish();
    });
    SetCaption(BackupCaption);
    WriteFileName(QString());
    CheckPath();
    CheckDrive();
    CalBytesToCopy(FilesPath);
    WriteFiles();
}

void TMyBackup::Restore()
{
    DiskNumber = 1;
    Mode = TModo::Restore;
    BytesDone = 0;
    // Zeroed so CheckFirstDisk can set it from ArchiveSize; if it stays 0, ReadFile measures
    // progress per file.
    TotalSize = 0;
    FilesRestored.clear();
    Start();
    auto fin = qScopeGuard([this] {
        Mode = TModo::Idle;
        Finish();
    });
    SetCaption(RestoreCaption);
    WriteFileName(QString());
    CheckPath();
    CheckDrive();
    ReadFiles();
}

void TMyBackup::CheckPath()
{
    const QString f = Folder(FilesPath);
    // A restore creates the destination folder; a backup needs the source folder to exist already.
    if (Mode == TModo::Restore) {
        QDir().mkpath(f);
        return;
    }
    if (!QFileInfo(f).isDir())
        throw nrv::Exception(QStringLiteral("El camino \"%1\" no existe").arg(FilesPath));
}

void TMyBackup::checkPathText()
{
    const QString& p = DrivePath;
    // An ASCII letter and a colon, such as "a:" or "C:\copia", names a drive.
    const bool unidad = p.size() >= 2 && p[0].isLetter() && p[0].unicode() < 128 && p[1] == u':';
    if (!unidad && !p.startsWith(u'/'))
        throw nrv::Exception(kCaminoInvalido);
    // A backup empties its medium: never the folder being backed up or one
    // that holds it.
    if (dentroDe(Folder(FilesPath), MediumFolder()))
        throw nrv::Exception(kCaminoInvalido);
    // "a:" gives "A"; a folder path gives the whole medium folder, which the disk prompt shows
    // instead.
    DriveLetter = unidad ? QString(p[0].toUpper()) : MediumFolder();
}

void TMyBackup::CheckDrive()
{
    // The path is checked again on each pass because askDiskOrAbort may have replaced DrivePath;
    // the loop ends only with a usable disk or with EAbort.
    for (;;) {
        checkPathText();
        if (!DiskPresent()) {
            askDiskOrAbort(DiskNumber);
            continue;
        }
        switch (Mode) {
        case TModo::Backup:
            if (CheckDiskContent())
                return;
            askDiskOrAbort(DiskNumber);
            continue;
        case TModo::Restore: CheckFirstDisk(); return;
        case TModo::Idle: return;
        }
    }
}

// True when the medium is empty or has been cleared; false when the user declines or a deletion
// fails, so the caller asks for another disk. With ConfirmDelete off, entries are deleted without
// asking.
bool TMyBackup::CheckDiskContent()
{
    const QString medio = MediumFolder();
    if (IsDirectoryEmpty(medio))
        return true;
    if (ConfirmDelete && nrv::MessageDlg(QStringLiteral("La unidad de copia contiene ficheros. ¿Desea suprimirlos?"),
                                         nrv::TMsgDlgType::mtConfirmation, nrv::mbYes | nrv::mbNo) != nrv::mrYes)
        return false;
    WriteFileName(QStringLiteral("Borrando fichero de la unidad de copia..."));
    // The deletion measures its own folders: the copy's counters stay.
    const bool eventos = SendEvents;
    const qint64 hechos = BytesDone;
    const qint64 medida = PrecalcSize;
    SendEvents = false;
    bool ok = true;
    {
        auto restaura = qScopeGuard([&] {
            SendEvents = eventos;
            BytesDone = hechos;
            PrecalcSize = medida;
        });
        // The files of the set's names stay until the new ones replace them.
        const QStringList nombres = setNames();
        for (const QFileInfo& fi : Entries(medio)) {
            // The match ignores case, so an old "DATA.DBF" stays when the set names "data.dbf";
            // putInPlace later removes such leftovers.
            if (fi.isFile() && !fi.isSymLink() && nombres.contains(fi.fileName(), Qt::CaseInsensitive))
                continue;
            // Deletion stops at the first failure, and entries already deleted stay gone.
            ok = IsFolder(fi) ? DeleteDirectory(fi.filePath()) : DeleteEntryFile(fi.filePath());
            if (!ok)
                break;
        }
    }
    if (!ok) {
        error(QStringLiteral("Es imposible borrar todos los fichero"));
        return false;
    }
    return true;
}

// Asks first, because the caller has finished with the current disk. A restore takes a disk only
// if it has a description whose name and Id match and whose Disk# equals DiskNumber; otherwise it
// asks again.
void TMyBackup::NextDisk()
{
    for (;;) {
        askDiskOrAbort(DiskNumber);
        checkPathText();
        if (!DiskPresent())
            continue;
        if (Mode == TModo::Backup) {
            if (CheckDiskContent())
                return;
            continue;
        }
        if (Mode != TModo::Restore)
            return;
        QStringList infos;
        int numero = 0;
        if (GetInfos(infos)) {
            // DiskNumber starts at 1 and only grows, so a missing or non-numeric Disk# (read as 0)
            // never matches.
            numero = nrv::StrToIntDef(value(infos, QStringLiteral("Disk#")), 0);
            const QString nombre = value(infos, QStringLiteral("Backup.Name"));
            if (nombre != DiskBackupName) {
                error(QStringLiteral("Este disco contiene una copia de \"%1\" en vez de \"%2\"")
                          .arg(nombre, DiskBackupName));
                numero = 0;
            }
            if (value(infos, QStringLiteral("Id")) != ID) {
                error(kNoPertenece);
                numero = 0;
            }
        }
        if (numero == DiskNumber)
            return;
    }
}

namespace {

// The files a backup of an empty list takes: those of the folder matching
// mask, links and folders left out.
QStringList ficherosDe(const QString& folder, const QString& mask, bool (*coincide)(const QString&, const QString&))
{
    QStringList nombres;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (!fi.isSymLink() && coincide(fi.fileName(), mask))
            nombres << fi.fileName();
    return nombres;
}

} // namespace

void TMyBackup::CalBytesToCopy(const QString& Folder)
{
    const QString f = TMyBackup::Folder(Folder);
    // QFileInfo::size gives 0 for a file that does not exist, so a missing name adds nothing to
    // the total.
    const QStringList lista = FilesToBackup.isEmpty() ? ficherosDe(f, Filter, &MatchesMask) : FilesToBackup;
    TotalSize = 0;
    for (const QString& nombre : lista)
        TotalSize += QFileInfo(nrv::resolvePath(f + u'/' + nombre)).size();
}

QStringList TMyBackup::sourceNames() const
{
    // Listed names may carry subfolders; setNames keeps only their last component, which is the
    // name used on the medium.
    return FilesToBackup.isEmpty() ? ficherosDe(Folder(FilesPath), Filter, &MatchesMask) : FilesToBackup;
}

QStringList TMyBackup::setNames() const
{
    QStringList nombres;
    for (const QString& n : sourceNames())
        nombres << QFileInfo(n).fileName();
    return nombres << InfosFileName;
}

nrv::SafeFile& TMyBackup::pending(const QString& name)
{
    // Each file lives on the heap inside pending_, so a reference kept by WriteFile stays valid
    // when later calls grow the vector.
    auto f = std::make_unique<nrv::SafeFile>(MediumFolder() + u'/' + name);
    f->open();
    pending_.push_back(std::move(f));
    return *pending_.back();
}

void TMyBackup::putInPlace()
{
    // Commits in the order the files were opened, so the description written last is put in place
    // after the pieces it describes.
    for (const auto& f : pending_) {
        if (PuntoDeCopia)
            PuntoDeCopia(QStringLiteral("pone ") + QFileInfo(f->fileName()).fileName());
        confirma(*f);
    }
    pending_.clear();
    if (PuntoDeCopia)
        PuntoDeCopia(QStringLiteral("puesto"));
    const QString medio = MediumFolder();
    const QStringList nombres = setNames();
    for (const QFileInfo& fi : Entries(medio)) {
        if (!fi.isFile() || nombres.contains(fi.fileName()))
            continue;
        for (const QString& n : nombres) {
            // A name that differs from a set name only in case is deleted unless lstat shows it is
            // the same file, as on a medium whose names ignore case.
            if (n.compare(fi.fileName(), Qt::CaseInsensitive) == 0 && !mismoFichero(fi.filePath(), medio + u'/' + n))
                DeleteEntryFile(fi.filePath());
        }
    }
}

void TMyBackup::WriteFiles()
{
    for (const QString& nombre : sourceNames()) {
        CurrentFile = QFileInfo(nombre).fileName();
        WriteFile(nombre);
    }
    // Cleared before the last description, so FileIncompletelySaved is omitted and the restore
    // finds no more disks.
    CurrentFile.clear();
    WriteInfos();
    putInPlace();
}

void TMyBackup::WriteFile(const QString& Name)
{
    // sitio is reduced by each block written. For example, 91808 bytes of room take two 32768-byte
    // blocks and leave 26272, so the third block forces a disk change.
    qint64 sitio = DiskFree(MediumFolder()) - kReserva;
    const QString nombre = QFileInfo(Name).fileName();
    WriteFileName(QStringLiteral("Copiando %1").arg(nombre));
    const QString origen = nrv::resolvePath(Folder(FilesPath) + u'/' + Name);
    QFile entrada(origen);
    if (!entrada.open(QIODevice::ReadOnly))
        throw nrv::EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(origen, entrada.errorString()));
    nrv::SafeFile* destino = &pending(nombre);
    QByteArray bloque(int(kBloqueEscritura), '\0');
    for (;;) {
        if (Cancelled())
            throw nrv::EAbort();
        const qint64 n = entrada.read(bloque.data(), kBloqueEscritura);
        if (n < 0)
            throw nrv::EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(origen, entrada.errorString()));
        if (n > 0) {
            // While splitting is off, a block that does not fit is written anyway, and a full
            // medium surfaces through escribe. While it is on, the loop repeats until the new disk
            // has room for this block.
            while (n > sitio && splits()) {
                QStringList vacios; // files of the disk begun but still empty
                if (diskBytes_ == 0) {
                    // No room beside what the disk holds: it keeps it, and
                    // another disk of the same number is asked for.
                    for (const auto& f : pending_)
                        vacios << QFileInfo(f->fileName()).fileName();
                    // The last pending file is the one being copied; the others were opened but
                    // never written and are recreated on the new disk.
                    vacios.removeLast();
                    pending_.clear();
                    aviso(QStringLiteral("No hay sitio en este disco para la copia nueva junto a lo que ya "
                                         "contiene, que se conserva."));
                } else {
                    // The disk is full: its piece and description in place,
                    // then the next disk.
                    WriteInfos();
                    putInPlace();
                    ++DiskNumber;
                    diskBytes_ = 0;
                }
                NextDisk();
                for (const QString& v : vacios)
                    pending(v);
                // The rest of the file starts as a fresh piece of the same name; the previous
                // disk's description named it in FileIncompletelySaved.
                destino = &pending(nombre);
                sitio = DiskFree(MediumFolder()) - kReserva;
            }
            escribe(*destino, bloque.constData(), n);
            BytesDone += n;
            diskBytes_ += n;
            // Percent over the whole backup: 49152 of 98304 bytes gives 50.
            SetProgress(TotalSize > 0 ? int(qRound64(double(BytesDone) * 100.0 / double(TotalSize))) : 100);
            sitio -= n;
        }
        // A short read marks the end of the file; a file whose size is a multiple of the block
        // size ends with a read of 0.
        if (n < kBloqueEscritura)
            break;
    }
}

void TMyBackup::WriteInfos()
{
    QByteArray texto;
    // Lines are CP1252 text ending in CR LF, and a key whose value is empty is left out.
    auto pon = [&texto](const char* clave, const QString& valor) {
        if (!valor.isEmpty())
            texto += nrv::toCp1252(QLatin1String(clave) + u'=' + valor) + "\r\n";
    };
    pon("User.Name", UserName);
    pon("User.Company", UserCompany);
    pon("Version", Version);
    pon("ID", ID);
    pon("Date", nrv::DateToStr(QDate::currentDate()));
    pon("Time", nrv::TimeToStr(QTime::currentTime()));
    pon("Backup.Name", BackupName);
    pon("Disk#", QString::number(DiskNumber));
    pon("ArchiveSize", QString::number(TotalSize));
    pon("FileIncompletelySaved", CurrentFile);
    escribe(pending(InfosFileName), texto.constData(), texto.size());
}

bool TMyBackup::GetInfos(QStringList& List)
{
    // With Mode at Idle, CheckDrive only waits for a disk to be present and neither clears it nor
    // checks its number.
    const TModo antes = Mode;
    Mode = TModo::Idle;
    auto restaura = qScopeGuard([&] { Mode = antes; });
    CheckDrive();
    const QFileInfo fi(nrv::resolvePath(MediumFolder() + u'/' + InfosFileName));
    QFile f(fi.filePath());
    if (fi.isFile() && !fi.isSymLink() && f.open(QIODevice::ReadOnly)) {
        List = nrv::fromCp1252(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        for (QString& linea : List)
            if (linea.endsWith(u'\r'))
                linea.chop(1);
        // A non-empty value means the named file continues on the next disk.
        incomplete_ = value(List, QStringLiteral("FileIncompletelySaved"));
        MoreDisks = !incomplete_.isEmpty();
        return true;
    }
    aviso(QStringLiteral("Este disco no contiene ninguna copia"));
    return false;
}

bool TMyBackup::CheckFirstDisk()
{
    // The loop ends only by returning true or by the EAbort that askDiskOrAbort throws when the
    // user cancels.
    const TModo antes = Mode;
    Mode = TModo::Idle;
    auto restaura = qScopeGuard([&] { Mode = antes; });
    for (;;) {
        CheckDrive();
        QStringList infos;
        if (GetInfos(infos)) {
            if (value(infos, QStringLiteral("Id")) != ID) {
                error(kNoPertenece);
            } else {
                DiskBackupName = value(infos, QStringLiteral("Backup.Name"));
                const QString disco = value(infos, QStringLiteral("Disk#"));
                if (!disco.isEmpty() && nrv::StrToIntDef(disco, 0) == 1) {
                    bool ok = false;
                    // A missing, unreadable or negative ArchiveSize leaves 0, and ReadFile then
                    // measures progress per file.
                    TotalSize = value(infos, QStringLiteral("ArchiveSize")).toLongLong(&ok);
                    if (!ok || TotalSize < 0)
                        TotalSize = 0;
                    return true;
                }
                aviso(QStringLiteral("Este no es el primer disco de la copia"));
            }
        }
        askDiskOrAbort(1);
    }
}

void TMyBackup::ReadFiles()
{
    if (!CheckFirstDisk())
        return;
    continuedFile_.clear();
    for (;;) {
        const QString medio = MediumFolder();
        for (const QFileInfo& fi : Entries(medio)) {
            // Only regular files that match Filter are restored; links and folders are skipped.
            if (!fi.isFile() || fi.isSymLink() || !MatchesMask(fi.fileName(), Filter))
                continue;
            const QString origen = medio + u'/' + fi.fileName();
            CurrentFile = fi.fileName();
            ReadFile(origen);
            FilesRestored << origen;
        }
        CurrentFile.clear();
        if (!MoreDisks)
            return;
        // Taken before NextDisk, because reading the next disk's description replaces incomplete_.
        continuedFile_ = incomplete_;
        ++DiskNumber;
        NextDisk();
    }
}

void TMyBackup::ReadFile(const QString& Source)
{
    const QFileInfo fi(Source);
    // With no archive size, progress restarts for each file: a 20000-byte file read as 8192, 8192
    // and 3616 bytes shows 41, 82 and 100.
    qint64 medida = TotalSize;
    if (medida == 0) {
        BytesDone = 0;
        medida = fi.size();
    }
    WriteFileName(QStringLiteral("Copiando %1").arg(fi.fileName()));
    QFile entrada(Source);
    if (!entrada.open(QIODevice::ReadOnly))
        throw nrv::EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(Source, entrada.errorString()));
    // Only the piece continued from the previous disk is appended; any
    // other file of that name is replaced.
    nrv::SafeFile destino(Folder(FilesPath) + u'/' + fi.fileName());
    // The comparison is case-sensitive, so only the exact name recorded on the previous disk is
    // appended to.
    if (fi.fileName() == continuedFile_)
        destino.openToAppend();
    else
        destino.open();
    QByteArray bloque(int(kBloqueLectura), '\0');
    for (;;) {
        if (Cancelled())
            throw nrv::EAbort();
        const qint64 n = entrada.read(bloque.data(), kBloqueLectura);
        if (n < 0)
            throw nrv::EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(Source, entrada.errorString()));
        if (n > 0)
            escribe(destino, bloque.constData(), n);
        BytesDone += n;
        SetProgress(medida > 0 ? int(qRound64(double(BytesDone) * 100.0 / double(medida))) : 100);
        if (n < kBloqueLectura)
            break;
    }
    // The restored file is committed only after every block has been copied.
    confirma(destino);
}

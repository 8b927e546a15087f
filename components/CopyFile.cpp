/*
 * Copies, moves, measures, searches, tests and deletes files and folder trees while keeping a
 * nesting level that decides when the progress window is made and freed and when the start and
 * finish events fire. Each public operation wraps its work in Start/Finish (held by scope guards),
 * so operations called from inside others share the outermost window and cancel flag. Scans go
 * through Entries and IsFolder, so links are reported but never followed. Progress is reckoned in
 * bytes: PrecalcDirSize fills PrecalcSize before a folder operation, and CopyNow and deleteTree
 * add to BytesDone and turn it into a percentage for SetProgress.
 */
#include "components/CopyFile.h"

#include "components/PrgForm.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// CopyNow reads the source in pieces of this size; a read that returns fewer bytes than this marks
// the end of the file.
constexpr qint64 kBloque = 8192;

// Size of a file entry; a link counts nothing (it is never followed).
qint64 tamano(const QFileInfo& fi)
{
    return fi.isSymLink() ? 0 : fi.size();
}

} // namespace

// ---- TCustomCopyFile ----

TCustomCopyFile::TCustomCopyFile(nrv::TComponent* owner) : nrv::TComponent(owner)
{
}

// Forcing the level to 1 makes the single Finish below do the outermost teardown (finish event,
// window freed, PrecalcSize cleared) however deep the operation was nested.
TCustomCopyFile::~TCustomCopyFile()
{
    if (level_ > 0) {
        level_ = 1;
        Finish();
    }
}

// Only the step from 0 to 1 clears cancel_, makes the window and fires OnStartOperation; a nested
// Start only gives an existing window the current Caption.
void TCustomCopyFile::Start()
{
    ++level_;
    if (level_ == 1) {
        cancel_ = false;
        // The window is made only when Progress is on and none exists yet, so a nested operation
        // never opens a second one.
        if (Progress && !form_) {
            form_ = new TProgForm(nrv::Application);
            form_->AfterConstruction();
            form_->SetCaption(Caption);
            form_->Show();
        }
        if (SendEvents && OnStartOperation)
            OnStartOperation(*this);
    } else if (form_) {
        form_->SetCaption(Caption);
    }
}

// A Finish with no open level does nothing, so an extra call cannot drive the level below zero.
void TCustomCopyFile::Finish()
{
    if (level_ == 0)
        return;
    if (--level_ > 0)
        return;
    // PrecalcSize is cleared at the outermost level only, so a folder total set for a whole
    // operation outlives the nested Start/Finish pairs of its single copies.
    PrecalcSize = 0;
    if (SendEvents && OnFinishOperation)
        OnFinishOperation(*this);
    if (form_) {
        // form_ is emptied before Free, so anything that runs while the window is being freed
        // finds no window to report to.
        TProgForm* f = form_;
        form_ = nullptr;
        f->Free();
    }
}

void TCustomCopyFile::WriteFileName(const QString& Name)
{
    if (form_) {
        // With ShowFileNames off the label is blanked rather than left showing an older name.
        form_->Lfilename->setText(ShowFileNames ? Name : QString());
        form_->Lfilename->repaint();
        // Pending events run here so the window repaints and its cancel button can be pressed
        // during long, blocking work.
        QCoreApplication::processEvents();
    }
    if (SendEvents && OnEachFile)
        OnEachFile(*this, Name);
}

void TCustomCopyFile::SetProgress(int Percent)
{
    if (form_) {
        form_->ProgressBar1->setValue(qBound(0, Percent, 100));
        form_->ProgressBar1->repaint();
        QCoreApplication::processEvents();
        // processEvents may have destroyed the window, and the QPointer is then null, so it is
        // tested again before ModalResult is read.
        if (form_)
            cancel_ = form_->ModalResult() == nrv::mrCancel;
    }
    // The handler gets cancel_ by reference: it sees what the window answered and may set or clear
    // the flag that the copy loops test next.
    if (SendEvents && OnOperationProgress)
        OnOperationProgress(*this, Percent, cancel_);
}

void TCustomCopyFile::SetCaption(const QString& Text)
{
    if (form_)
        form_->SetCaption(Text);
}

QString TCustomCopyFile::AppendSlash(const QString& S)
{
    // An empty S stays empty instead of becoming "/", and a final "\" also counts as a separator,
    // so nothing is doubled.
    if (S.isEmpty() || S.endsWith(u'/') || S.endsWith(u'\\'))
        return S;
    return S + u'/';
}

QString TCustomCopyFile::RemoveSlash(const QString& S)
{
    // Only one final separator is removed: "a//" becomes "a/".
    if (S.endsWith(u'/') || S.endsWith(u'\\'))
        return S.left(S.size() - 1);
    return S;
}

bool TCustomCopyFile::MatchesMask(const QString& Name, const QString& Mask)
{
    // Read as a wildcard, "*.*" would need a dot in the name; the shortcut makes it match every
    // name, "README" too, as the header's Windows-mask rule says.
    if (Mask.isEmpty() || Mask == QLatin1String("*.*") || Mask == QLatin1String("*"))
        return true;
    // The wildcard expression is anchored to the whole name, so "*.db" matches "a.DB" but not
    // "a.dbx".
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(Mask),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(Name).hasMatch();
}

QFileInfoList TCustomCopyFile::Entries(const QString& Folder)
{
    return QDir(Folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
}

bool TCustomCopyFile::IsFolder(const QFileInfo& Entry)
{
    // A link to a folder does not count as a folder here, so scans do not descend into it and
    // copyTree treats it as a link it skips.
    return Entry.isDir() && !Entry.isSymLink();
}

void TCustomCopyFile::requireFolder(const QString& Folder) const
{
    // The separator is removed first so that "data/" is tested as "data"; the message shows the
    // folder as the caller gave it.
    if (!QFileInfo(RemoveSlash(Folder)).isDir())
        throw nrv::Exception(QStringLiteral("El directorio \"%1\" no existe").arg(Folder));
}

void TCustomCopyFile::hideBar(bool hide)
{
    if (form_)
        form_->ProgressBar1->setVisible(!hide);
}

// Every entry of Folder in name order, each reported; subfolders (never a
// link) descended into after their own entry when Recursive. fn answers
// false to stop the scan.
struct TCustomCopyFile::Scan {
    TCustomCopyFile& c;
    std::function<bool(const QFileInfo&)> fn;

    bool run(const QString& folder)
    {
        // Each entry is reported through WriteFileName before fn sees it, and a subfolder is
        // descended into only after its own entry has been passed to fn.
        for (const QFileInfo& fi : TCustomCopyFile::Entries(folder)) {
            c.WriteFileName(fi.fileName());
            if (!fn(fi))
                return false;
            // A false from any depth goes back up through every recursive run, so stopping inside
            // a subfolder ends the whole scan.
            if (c.Recursive && TCustomCopyFile::IsFolder(fi) && !run(fi.filePath()))
                return false;
        }
        return true;
    }
};

void TCustomCopyFile::scanHidden(const QString& Folder, const std::function<bool(const QFileInfo&)>& fn)
{
    Start();
    // Hiding works only when a window exists, meaning an outer operation with Progress on; the
    // label still shows names while the bar is hidden.
    hideBar(true);
    // The guard also runs when fn or the scan throws, so the bar comes back and this Start always
    // gets its Finish.
    auto fin = qScopeGuard([this] {
        hideBar(false);
        Finish();
    });
    Scan{*this, fn}.run(RemoveSlash(Folder));
}

std::pair<qint64, std::int32_t> TCustomCopyFile::measure(const QString& Folder)
{
    qint64 bytes = 0;
    std::int32_t n = 0;
    scanHidden(Folder, [&](const QFileInfo& fi) {
        // Folders are not counted, but a link whose name matches is: a link and a 100-byte file in
        // a tree give {100, 2}, because tamano counts the link as 0 bytes.
        if (!IsFolder(fi) && MatchesMask(fi.fileName(), Filter)) {
            bytes += tamano(fi);
            ++n;
        }
        return true;
    });
    return {bytes, n};
}

void TCustomCopyFile::PrecalcDirSize(const QString& Folder)
{
    // With pkFile nothing is measured, and CopyNow instead measures each file against its own
    // size.
    if (ProgressKind != pkDirectory)
        return;
    BytesDone = 0;
    const bool progreso = Progress;
    const bool eventos = SendEvents;
    // Both are switched off so that measuring opens no window and fires no event. The guard
    // restores them even if the scan throws.
    Progress = false;
    SendEvents = false;
    auto restaura = qScopeGuard([&] {
        Progress = progreso;
        SendEvents = eventos;
    });
    // Set after the measuring's own Finish, which clears it at the outermost level.
    PrecalcSize = measure(Folder).first;
}

std::int32_t TCustomCopyFile::GetDirectorySize(const QString& Folder)
{
    // Only the low 32 bits are kept: a 5 GiB tree (5368709120 bytes) reports 1073741824.
    return std::int32_t(quint32(measure(Folder).first));
}

std::int32_t TCustomCopyFile::GetDirectoryCount(const QString& Folder)
{
    return measure(Folder).second;
}

bool TCustomCopyFile::IsDirectoryEmpty(const QString& Folder)
{
    requireFolder(Folder);
    // Only the top level is listed, with no recursion and no Filter, so a folder holding only an
    // empty subfolder is not empty.
    return Entries(RemoveSlash(Folder)).isEmpty();
}

bool TCustomCopyFile::IsDirectoryInUse(const QString& Folder)
{
    requireFolder(Folder);
    bool enUso = false;
    scanHidden(Folder, [&](const QFileInfo& fi) {
        // Folders and links are passed over, so only other entries are opened.
        if (IsFolder(fi) || fi.isSymLink())
            return true;
        // Exclusive use: writable, and no lock of any other holder on any
        // byte (OFD and process locks both show in F_OFD_GETLK). The
        // descriptor is ours alone: closing it drops no lock of another
        // holder, but it would drop this process's own process locks on
        // the file, which is why nothing calls this while a table is in use.
        const int fd = ::open(QFile::encodeName(fi.filePath()).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        // An entry that cannot be opened read-write counts as in use, and the scan stops at the
        // first such file.
        if (fd < 0) {
            enUso = true;
            return false;
        }
        // The zeroed record asks about l_start 0 with l_len 0, which covers the whole file.
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        // A failing fcntl also counts as in use; F_UNLCK comes back only when no other holder's
        // lock conflicts with a write lock on the file.
        enUso = ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
        ::close(fd);
        return !enUso;
    });
    return enUso;
}

bool TCustomCopyFile::FindFile(const QString& Name, const QString& Folder)
{
    requireFolder(Folder);
    bool hallado = false;
    scanHidden(Folder, [&](const QFileInfo& fi) {
        // The flag is set again for each entry, but the scan stops at the first match, so it stays
        // true. Folder and link names match as well as file names.
        hallado = fi.fileName() == Name;
        return !hallado;
    });
    return hallado;
}

void TCustomCopyFile::CopyNow()
{
    const QFileInfo origen(CopyFrom);
    const bool existe = origen.isFile();
    // The directory question is asked only when the source file exists and a target is set;
    // otherwise the case falls through to the OnNotExists message below.
    if (existe && !CopyTo.isEmpty()) {
        const QString carpeta = QFileInfo(CopyTo).absolutePath();
        if (!QFileInfo(carpeta).isDir()) {
            const int r =
                nrv::MessageDlg(QStringLiteral("Destination Directory ") + carpeta +
                                    QStringLiteral(" doesn't exists...\r\rDo you want to create the directory ?"),
                                nrv::TMsgDlgType::mtConfirmation, nrv::mbYes | nrv::mbNo);
            if (r != nrv::mrYes) {
                nrv::MessageDlg(QStringLiteral("Process Aborted"), nrv::TMsgDlgType::mtWarning, nrv::mbOK);
                return;
            }
            // mkpath makes every missing level of the target's folder.
            QDir().mkpath(carpeta);
        }
    }
    if (!existe || CopyTo.isEmpty()) {
        if (!OnNotExists.isEmpty())
            nrv::ShowMessage(OnNotExists);
        return;
    }

    qint64 medida;
    // In a folder operation the copy is measured against the whole tree, and BytesDone keeps
    // adding up over every file: with PrecalcSize 20000 and 15000 bytes done, the percentage is
    // 75.
    if (ProgressKind == pkDirectory && PrecalcSize > 0) {
        medida = PrecalcSize;
    } else {
        // Otherwise the counter restarts, so the percentage is for this file alone.
        BytesDone = 0;
        medida = origen.size();
    }
    Start();
    auto fin = qScopeGuard([this] { Finish(); });
    WriteFileName(origen.fileName());

    QFile entrada(CopyFrom);
    if (!entrada.open(QIODevice::ReadOnly))
        throw nrv::EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(CopyFrom, entrada.errorString()));
    nrv::SafeFile salida(CopyTo);
    salida.open();
    // One buffer is allocated for the whole copy.
    QByteArray bloque(int(kBloque), '\0');
    bool completo = false;
    for (;;) {
        const qint64 n = entrada.read(bloque.data(), kBloque);
        if (n < 0)
            throw nrv::EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(CopyFrom, entrada.errorString()));
        if (n > 0)
            salida.write(bloque.constData(), n);
        BytesDone += n;
        // A zero-byte measure gives 0 instead of dividing by zero. Example: 12288 of a 16384-byte
        // file is 75.
        processed_ = medida < 1 ? 0 : std::int32_t(qRound64(double(BytesDone) * 100.0 / double(medida)));
        SetProgress(processed_);
        // Cancel is tested after each piece has been written and reported, so at most one more
        // piece reaches the target after the flag is set.
        if (cancel_)
            break;
        // A full piece cannot show the end: an 8192-byte file takes two reads, 8192 bytes and then
        // 0, and only the empty read sets completo.
        if (n < kBloque) {
            completo = true;
            break;
        }
    }
    // Returning without commit leaves the SafeFile uncommitted and never gives the target its
    // final name; a cancelled move keeps its source.
    if (!completo)
        return; // the partial target goes with its temporary name
    salida.commit();
    const QByteArray destino = QFile::encodeName(CopyTo);
    struct stat st {};
    // The source is checked after the target is committed, so the copy stays in place even if the
    // stat fails; times and mode are then simply not carried over.
    if (::stat(QFile::encodeName(CopyFrom).constData(), &st) == 0) {
        if (TransferTimeDate) {
            // Access and modification times keep their nanoseconds, and AT_SYMLINK_NOFOLLOW sets
            // the times of a link at CopyTo rather than of what it points to.
            const struct timespec tiempos[2] = {st.st_atim, st.st_mtim};
            ::utimensat(AT_FDCWD, destino.constData(), tiempos, AT_SYMLINK_NOFOLLOW);
        }
        if (TransferFileAttributes)
            ::fchmodat(AT_FDCWD, destino.constData(), st.st_mode & 07777, 0);
    }
    // The source is removed only after a complete copy, because every earlier exit returns before
    // this line.
    if (Movefile)
        QFile::remove(CopyFrom);
}

bool TCustomCopyFile::copyTree(const QString& Source, const QString& Target)
{
    QDir().mkpath(Target);
    // A target that mkpath could not make, or that exists as a file, ends the copy with false
    // before any entry is read.
    if (!QFileInfo(Target).isDir())
        return false;
    bool ok = true;
    // An exception from CopyNow ends only this folder's loop, which then returns its ok, so the
    // parent level goes on with its next entry.
    try {
        for (const QFileInfo& fi : Entries(Source)) {
            // Cancel is tested before each entry, so a cancelled copy ends at every level of the
            // tree.
            if (cancel_)
                break;
            WriteFileName(fi.fileName());
            if (IsFolder(fi)) {
                // ok takes only a subfolder's result, so a false from deeper down stops every
                // level above it. Without Recursive, subfolders are passed over.
                if (Recursive)
                    ok = copyTree(fi.filePath(), Target + u'/' + fi.fileName());
            } else if (!fi.isSymLink() && MatchesMask(fi.fileName(), Filter)) {
                // CopyFrom and CopyTo are overwritten, so after the copy they hold the last file
                // copied.
                CopyFrom = fi.filePath();
                CopyTo = Target + u'/' + fi.fileName();
                CopyNow();
            }
            if (!ok)
                break;
        }
    } catch (const nrv::Exception&) {
        // A file that cannot be copied leaves the result as it was.
    }
    return ok;
}

bool TCustomCopyFile::CopyDirectory(const QString& Source, const QString& Target)
{
    // Measuring runs before this Start, so when this is the outermost call the measuring's own
    // Finish clears nothing that this operation still needs.
    PrecalcDirSize(Source);
    Start();
    auto fin = qScopeGuard([this] { Finish(); });
    return copyTree(RemoveSlash(Source), RemoveSlash(Target));
}

bool TCustomCopyFile::DeleteEntryFile(const QString& Path)
{
    const QByteArray p = QFile::encodeName(Path);
    struct stat st {};
    // lstat looks at the link itself, so a link is removed and its target is left alone.
    if (::lstat(p.constData(), &st) != 0)
        return false;
    // Only a regular file without owner write permission gets the bit added before unlink; the
    // mode is not restored if the unlink then fails.
    if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
        ::chmod(p.constData(), (st.st_mode & 07777) | S_IWUSR);
    return ::unlink(p.constData()) == 0;
}

bool TCustomCopyFile::deleteTree(const QString& Folder)
{
    bool ok = true;
    for (const QFileInfo& fi : Entries(Folder)) {
        WriteFileName(fi.fileName());
        // Progress is reported before each entry, from the bytes deleted so far against the total
        // measured beforehand; with no total it is 0.
        SetProgress(PrecalcSize > 0 ? int(qRound64(double(BytesDone) * 100.0 / double(PrecalcSize))) : 0);
        if (IsFolder(fi)) {
            // Without Recursive a subfolder is left in place, so the rmdir below fails on the
            // non-empty folder and the result is false.
            if (Recursive)
                ok = deleteTree(fi.filePath());
        } else {
            ok = DeleteEntryFile(fi.filePath());
            // The file's size is added even when unlink failed; the loop then stops on the
            // failure.
            BytesDone += tamano(fi);
        }
        if (!ok)
            break;
    }
    if (ok)
        ok = ::rmdir(QFile::encodeName(Folder).constData()) == 0;
    return ok;
}

bool TCustomCopyFile::DeleteDirectory(const QString& Folder)
{
    PrecalcDirSize(Folder);
    Start();
    auto fin = qScopeGuard([this] { Finish(); });
    return deleteTree(RemoveSlash(Folder));
}

void TCustomCopyFile::CopyFilesWithJoker(const QString& Mask, const QString& Target)
{
    const QFileInfo m(Mask);
    // A bare mask such as "*.db" gives the path ".", so the current directory is searched.
    const QString carpeta = m.path();
    Start();
    auto fin = qScopeGuard([this] { Finish(); });
    for (const QFileInfo& fi : Entries(carpeta)) {
        // Folders and every link, a link to a file too, are skipped; only the name part of Mask is
        // matched.
        if (fi.isDir() || fi.isSymLink() || !MatchesMask(fi.fileName(), m.fileName()))
            continue;
        WriteFileName(fi.fileName());
        CopyFrom = AppendSlash(carpeta) + fi.fileName();
        CopyTo = AppendSlash(Target) + fi.fileName();
        CopyNow();
    }
}

void TCustomCopyFile::CopyFiles(const QStringList& List, const QString& Target)
{
    // Target is checked once, before any file is copied, so a missing target throws with nothing
    // done.
    requireFolder(Target);
    // This outer level makes every CopyFilesWithJoker and CopyNow below a nested level that shares
    // one window and one cancel flag.
    Start();
    auto fin = qScopeGuard([this] { Finish(); });
    for (const QString& linea : List)
        if (!linea.isEmpty())
            CopyFilesWithJoker(linea, Target);
}

QString TCustomCopyFile::DriveRoot(QChar Letter)
{
    // The letter becomes "<letter>:\" and nrv::fromWindowsPath maps it to a local folder.
    return nrv::fromWindowsPath(QString(Letter) + QStringLiteral(":\\"));
}

bool TCustomCopyFile::CanMeasure(const QString& Folder)
{
    struct statvfs sv {};
    // An empty folder name is refused before statvfs is called.
    return !Folder.isEmpty() && ::statvfs(QFile::encodeName(Folder).constData(), &sv) == 0;
}

bool TCustomCopyFile::DiskInDrive(QChar Letter)
{
    const QChar l = Letter.toUpper();
    // Lower case is accepted through toUpper; anything outside A to Z throws.
    if (l < u'A' || l > u'Z')
        throw nrv::EConvertError(QStringLiteral("Not a valid drive ID"));
    return CanMeasure(DriveRoot(l));
}

qint64 TCustomCopyFile::DiskFree(const QString& Folder)
{
    struct statvfs sv {};
    if (::statvfs(QFile::encodeName(Folder).constData(), &sv) != 0)
        return -1;
    // f_bavail counts the blocks free to unprivileged processes; f_frsize is the size of those
    // blocks.
    return qint64(sv.f_bavail) * qint64(sv.f_frsize);
}

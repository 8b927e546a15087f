/*
 * Writes files without following symbolic links. SafeFile either creates a hidden, randomly named
 * temporary file beside the target, which commit syncs, closes and renames over the target, or
 * opens an existing target to append, which commit only syncs and closes. The calls must come in
 * the order open or openToAppend, then write any number of times, then commit; fd_ and temp_ carry
 * the state between them. cancel, which each open and the destructor also run, closes the
 * descriptor and removes an unfinished temporary file. WriteFileSafely runs that sequence once,
 * and WriteInPlace truncates and rewrites a file or device directly.
 */
#include "platform/SafeFile.h"

#include "platform/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nrv {

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString errorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

[[noreturn]] void refuseLink(const QString& path)
{
    throw EInOutError(QStringLiteral("El fichero \"%1\" es un enlace simbólico: no se escribe en él.").arg(path));
}

// write may store fewer bytes than asked, so it loops. EINTR retries, and a zero return is
// reported as ENOSPC so the loop cannot spin.
void writeAll(int fd, const char* p, qint64 left, const QString& path)
{
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EInOutError(QStringLiteral("No se puede escribir el fichero \"%1\": %2")
                                  .arg(path, errorText(n < 0 ? errno : ENOSPC)));
        p += n;
        left -= n;
    }
}

// Retries fsync when a signal interrupts it, and returns 0 or -1 with errno set.
int syncFd(int fd)
{
    int r;
    do
        r = ::fsync(fd);
    while (r != 0 && errno == EINTR);
    return r;
}

} // namespace

void RefuseLinkAt(const QString& path, bool devices)
{
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0)
        return; // missing (or unreachable: the open reports it)
    // lstat tests the path itself, not a link's target. With devices true, character, block and
    // other non-regular files pass; directories are refused either way.
    if (S_ISLNK(st.st_mode))
        refuseLink(path);
    if (S_ISDIR(st.st_mode))
        throw EInOutError(QStringLiteral("\"%1\" es una carpeta: no se escribe en ella.").arg(path));
    if (!devices && !S_ISREG(st.st_mode))
        throw EInOutError(QStringLiteral("\"%1\" no es un fichero normal: no se escribe en él.").arg(path));
}

SafeFile::SafeFile(QString path) : path_(std::move(path))
{
}

SafeFile::~SafeFile()
{
    cancel();
}

void SafeFile::open()
{
    cancel();
    RefuseLinkAt(path_);
    const QFileInfo info(path_);
    const QString dir = info.path();
    const QString base = info.fileName();
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    int err = 0;
    // Tries up to 100 names. O_EXCL fails with EEXIST on a name already taken, and only that error
    // tries another. For example, /data/nrv.ini may get /data/.nrv.ini.aB3x9Q, six characters
    // drawn from 62.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString suffix;
        for (int i = 0; i < 6; ++i)
            suffix += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))]);
        const QString temp = dir + QStringLiteral("/.") + base + u'.' + suffix;
        // O_NOFOLLOW refuses a link planted at the temporary name; the umask reduces 0666.
        const int fd = ::open(native(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = temp;
            break;
        }
        err = errno;
        if (err != EEXIST)
            break;
    }
    // err keeps the last open error; fd_ is still -1 because cancel reset it.
    if (fd_ < 0)
        throw EInOutError(QStringLiteral("No se puede crear el fichero \"%1\": %2").arg(path_, errorText(err)));
    // A file being replaced keeps its mode and group.
    struct stat st;
    // Copies the permission bits; a uid of -1 makes fchown change only the group.
    if (::lstat(native(path_).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        ::fchmod(fd_, st.st_mode & 07777);
        if (::fchown(fd_, uid_t(-1), st.st_gid) != 0) {
            // Not a member of that group: the folder's default group stays.
        }
    }
}

void SafeFile::openToAppend()
{
    cancel();
    RefuseLinkAt(path_);
    // Without O_CREAT the file must already exist. A link substituted after the check makes open
    // fail with ELOOP, which is reported as a link.
    const int fd = ::open(native(path_).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            refuseLink(path_);
        throw EInOutError(QStringLiteral("No se puede abrir el fichero \"%1\": %2").arg(path_, errorText(errno)));
    }
    struct stat st;
    // fstat checks the file actually opened, not whatever the name points to now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EInOutError(QStringLiteral("\"%1\" no es un fichero normal: no se escribe en él.").arg(path_));
    }
    fd_ = fd;
}

void SafeFile::write(const QByteArray& bytes)
{
    write(bytes.constData(), bytes.size());
}

void SafeFile::write(const char* data, qint64 size)
{
    if (fd_ < 0)
        throw EInOutError(QStringLiteral("No se puede escribir el fichero \"%1\": no está abierto").arg(path_));
    writeAll(fd_, data, size, path_);
}

void SafeFile::commit()
{
    if (fd_ < 0)
        throw EInOutError(QStringLiteral("No se puede escribir el fichero \"%1\": no está abierto").arg(path_));
    // Each errno is saved right after its call, since close may overwrite it. The descriptor is
    // closed and fd_ reset before any error is thrown, so a failed commit leaves nothing open. A
    // sync error is reported before a close error.
    const bool synced = syncFd(fd_) == 0;
    const int syncErr = errno;
    const bool closed = ::close(fd_) == 0;
    const int closeErr = errno;
    fd_ = -1;
    try {
        if (!synced)
            throw EInOutError(
                QStringLiteral("No se puede escribir el fichero \"%1\": %2").arg(path_, errorText(syncErr)));
        if (!closed)
            throw EInOutError(
                QStringLiteral("No se puede escribir el fichero \"%1\": %2").arg(path_, errorText(closeErr)));
        // An empty temp_ means openToAppend was used and there is nothing to rename.
        if (temp_.isEmpty())
            return; // appended in place
        // rename() replaces a link itself, never its target; the check
        // refuses one planted since open() with the message.
        RefuseLinkAt(path_);
        if (::rename(native(temp_).constData(), native(path_).constData()) != 0)
            throw EInOutError(
                QStringLiteral("No se puede escribir el fichero \"%1\": %2").arg(path_, errorText(errno)));
    } catch (...) {
        // On any failure the temporary file is removed so none is left beside the target, and the
        // error passes on.
        if (!temp_.isEmpty())
            ::unlink(native(temp_).constData());
        temp_.clear();
        throw;
    }
    temp_.clear();
    // The new name on disk too (a medium taken out right after).
    const int dir = ::open(native(QFileInfo(path_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        syncFd(dir);
        ::close(dir);
    }
}

void SafeFile::cancel()
{
    // Does nothing when nothing is open. After commit both members are already clear, so the
    // destructor leaves the committed file alone.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.isEmpty()) {
        ::unlink(native(temp_).constData());
        temp_.clear();
    }
}

void WriteFileSafely(const QString& path, const QByteArray& bytes)
{
    // If write or commit throws, the destructor's cancel removes the temporary file.
    SafeFile f(path);
    f.open();
    f.write(bytes);
    f.commit();
}

void WriteInPlace(const QString& path, const QByteArray& bytes)
{
    RefuseLinkAt(path, true);
    // O_CREAT without O_EXCL opens an existing file or device, or creates a new file.
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == ELOOP)
            refuseLink(path);
        throw EInOutError(QStringLiteral("No se puede abrir \"%1\": %2").arg(path, errorText(errno)));
    }
    auto closer = qScopeGuard([fd] { ::close(fd); });
    struct stat st;
    // Only a regular file is truncated, since a device cannot be; a failed fstat skips truncation.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0)
        throw EInOutError(QStringLiteral("No se puede escribir \"%1\": %2").arg(path, errorText(errno)));
    writeAll(fd, bytes.constData(), bytes.size(), path);
    // The guard closes the descriptor only when an error is thrown; on success close is called
    // directly and checked, so an error reported at close still throws.
    closer.dismiss();
    if (::close(fd) != 0)
        throw EInOutError(QStringLiteral("No se puede escribir \"%1\": %2").arg(path, errorText(errno)));
}

} // namespace nrv

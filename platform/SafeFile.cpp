#include "platform/SafeFile.h"

#include "platform/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nrv {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString errorText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

[[noreturn]] void refuseLink(const QString& path)
{
    throw EInOutError(QStringLiteral("El fichero \"%1\" es un enlace simbólico: no se escribe en él.").arg(path));
}

void writeAll(int fd, const QByteArray& bytes, const QString& path)
{
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EInOutError(QStringLiteral("No se puede escribir el fichero \"%1\": %2").arg(path, errorText(errno)));
        }
        p += n;
        left -= n;
    }
}

} // namespace

void RefuseLinkAt(const QString& path, bool devices)
{
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0)
        return; // missing (or unreachable: the open reports it)
    if (S_ISLNK(st.st_mode))
        refuseLink(path);
    if (S_ISDIR(st.st_mode))
        throw EInOutError(QStringLiteral("\"%1\" es una carpeta: no se escribe en ella.").arg(path));
    if (!devices && !S_ISREG(st.st_mode))
        throw EInOutError(QStringLiteral("\"%1\" no es un fichero normal: no se escribe en él.").arg(path));
}

SafeFile::SafeFile(QString path) : path_(std::move(path)) {}

SafeFile::~SafeFile() { cancel(); }

void SafeFile::open()
{
    cancel();
    RefuseLinkAt(path_);
    const QFileInfo info(path_);
    const QString dir = info.path();
    const QString base = info.fileName();
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    int err = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString suffix;
        for (int i = 0; i < 6; ++i)
            suffix += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))]);
        const QString temp = dir + QStringLiteral("/.") + base + u'.' + suffix;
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
    if (fd_ < 0)
        throw EInOutError(QStringLiteral("No se puede crear el fichero \"%1\": %2").arg(path_, errorText(err)));
    // A file being replaced keeps its mode and group.
    struct stat st;
    if (::lstat(native(path_).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        ::fchmod(fd_, st.st_mode & 07777);
        if (::fchown(fd_, uid_t(-1), st.st_gid) != 0) {
            // Not a member of that group: the folder's default group stays.
        }
    }
}

void SafeFile::write(const QByteArray& bytes)
{
    if (fd_ < 0)
        throw EInOutError(QStringLiteral("No se puede escribir el fichero \"%1\": no está abierto").arg(path_));
    writeAll(fd_, bytes, path_);
}

void SafeFile::commit()
{
    if (fd_ < 0)
        throw EInOutError(QStringLiteral("No se puede escribir el fichero \"%1\": no está abierto").arg(path_));
    const bool synced = ::fsync(fd_) == 0;
    const int syncErr = errno;
    const bool closed = ::close(fd_) == 0;
    const int closeErr = errno;
    fd_ = -1;
    try {
        if (!synced)
            throw EInOutError(QStringLiteral("No se puede escribir el fichero \"%1\": %2").arg(path_, errorText(syncErr)));
        if (!closed)
            throw EInOutError(QStringLiteral("No se puede escribir el fichero \"%1\": %2").arg(path_, errorText(closeErr)));
        // rename() replaces a link itself, never its target; the check
        // refuses one planted since open() with the message.
        RefuseLinkAt(path_);
        if (::rename(native(temp_).constData(), native(path_).constData()) != 0)
            throw EInOutError(QStringLiteral("No se puede escribir el fichero \"%1\": %2").arg(path_, errorText(errno)));
    } catch (...) {
        ::unlink(native(temp_).constData());
        temp_.clear();
        throw;
    }
    temp_.clear();
}

void SafeFile::cancel()
{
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
    SafeFile f(path);
    f.open();
    f.write(bytes);
    f.commit();
}

void WriteInPlace(const QString& path, const QByteArray& bytes)
{
    RefuseLinkAt(path, true);
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == ELOOP)
            refuseLink(path);
        throw EInOutError(QStringLiteral("No se puede abrir \"%1\": %2").arg(path, errorText(errno)));
    }
    struct Closer {
        int fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0)
        throw EInOutError(QStringLiteral("No se puede escribir \"%1\": %2").arg(path, errorText(errno)));
    writeAll(fd, bytes, path);
    closer.fd = -1;
    if (::close(fd) != 0)
        throw EInOutError(QStringLiteral("No se puede escribir \"%1\": %2").arg(path, errorText(errno)));
}

} // namespace nrv

// Writing files into folders the system does not own: the college file
// folder, the backup folder, the strip port, the reports left in the
// current folder ("tiras", "dif.log"). Another local user may have planted
// a symbolic link at the name in a world-writable folder, so a link at the
// name is never followed: the write is refused with a message instead.
//
// SafeFile writes a whole file beside its final name (a new file made
// with O_EXCL | O_NOFOLLOW) and renames it over the name on commit, as
// QSaveFile does but without resolving a link at the name, then syncs the
// folder. A file it replaces keeps its mode and group. Nothing is left
// behind on failure. Opened to append, it writes at the end of the
// existing file itself (a file continued from an earlier medium).
//
// Errors are EInOutError with a Spanish text naming the file.
#pragma once

#include "platform/nrv_platform_export.h"

#include <QByteArray>
#include <QString>

namespace nrv {

// Throws EInOutError when path names a symbolic link, or an entry that is
// neither a regular file nor missing (a folder, a device, a pipe) unless
// devices is true (then only the link and a folder are refused).
void RefuseLinkAt(const QString& path, bool devices = false);

class NRV_PLATFORM_EXPORT SafeFile {
public:
    explicit SafeFile(QString path);
    // Cancels an open, uncommitted write.
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    const QString& fileName() const { return path_; }

    // Refuses a link (or anything but a regular file) at the name, then
    // makes the temporary file in the same folder. Throws EInOutError.
    void open();
    // Opens the regular file at the name at its end instead: a link, a
    // missing name or anything but a regular file is refused. Throws
    // EInOutError.
    void openToAppend();
    // Appends bytes to the temporary (or appended) file. Throws EInOutError.
    void write(const QByteArray& bytes);
    void write(const char* data, qint64 size);
    // Flushes the temporary file to disk and renames it over the name
    // (refusing again a link that appeared meanwhile); an appended file is
    // flushed and closed. Throws EInOutError; the temporary file is gone
    // either way.
    void commit();
    // Removes the temporary file; the name keeps what it held (an appended
    // file keeps what was written to it).
    void cancel();
    bool isOpen() const { return fd_ >= 0; }

private:
    QString path_;
    QString temp_;
    int fd_ = -1;
};

// The whole file at once through SafeFile.
NRV_PLATFORM_EXPORT void WriteFileSafely(const QString& path, const QByteArray& bytes);

// Writes bytes to a device or a file in place (a printer port): opened with
// O_NOFOLLOW, a missing name is created as a regular file, a regular file
// is emptied first. Throws EInOutError (a link at the name included).
NRV_PLATFORM_EXPORT void WriteInPlace(const QString& path, const QByteArray& bytes);

} // namespace nrv

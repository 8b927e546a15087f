// OFD lock files: see LockFile.h for the layout and the state machine.
#include "engine/LockFile.h"

#include "engine/DatabaseError.h"
#include "engine/FaultInjection.h"
#include "engine/OfdLock.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace eng {

namespace {

QString errnoText(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

// fcntl reports a lock held by another description as EAGAIN or EACCES depending on the system, so
// both count as a conflict.
bool isConflict(int e)
{
    return e == EAGAIN || e == EACCES;
}

} // namespace

LockFile::LockFile(const QString& path) : path_(path)
{
    faults::checkpoint("lock file open");
    // Each LockFile opens its own open file description, so its OFD locks conflict with those of
    // any other LockFile on the same path, even in this process. O_CLOEXEC keeps the descriptor,
    // and with it the locks, out of programs started by exec.
    fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throw EDatabaseError(ErrKind::Io, QStringLiteral("Cannot open lock file %1").arg(path), errnoText(errno),
                             QStringLiteral("LockFile"));
}

LockFile::~LockFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Sets or clears one byte at start without waiting. It answers false only for a conflict when
// mayConflict is set. Any other failure, or a conflict with mayConflict false, throws Io.
bool LockFile::setLock(short type, qint64 start, bool mayConflict)
{
    faults::checkpoint("lock");
    if (ofdLock(fd_, F_OFD_SETLK, type, start, 1) == 0)
        return true;
    // errno is saved before the exception's strings are built, since those calls may change it.
    const int e = errno;
    if (mayConflict && isConflict(e))
        return false;
    throw EDatabaseError(ErrKind::Io, QStringLiteral("Lock failure on %1").arg(path_), errnoText(e),
                         QStringLiteral("lock"));
}

void LockFile::checkState() const
{
#ifndef QT_NO_DEBUG
    Q_ASSERT(fd_ >= 0);
    Q_ASSERT(opens_ >= 0);
    Q_ASSERT(!exclusive_ || opens_ == 1);
    Q_ASSERT(opens_ > 0 || records_.isEmpty());
    for (const QHash<quint64, int>& holders : records_) {
        Q_ASSERT(!holders.isEmpty());
        for (int n : holders)
            Q_ASSERT(n > 0);
    }
#endif
}

void LockFile::requireOpen(const char* where) const
{
    Q_ASSERT_X(opens_ > 0, where, "record lock on a lock file that is not open");
    if (opens_ <= 0)
        throw EDatabaseError(ErrKind::State,
                             QStringLiteral("Record lock on a table that is not open.\nTable: %1").arg(path_), {},
                             QString::fromLatin1(where));
}

QString LockFile::tableName() const
{
    return QFileInfo(path_).completeBaseName();
}

void LockFile::openShared()
{
    // An exclusive open by this session refuses further opens before the file lock is touched.
    if (exclusive_)
        throw EDatabaseError(ErrKind::TableBusy, QStringLiteral("La tabla está en uso.\nTabla: %1").arg(tableName()),
                             {}, QStringLiteral("open"));
    // Only the session's first open takes the read lock on byte 0; later opens share it. Another
    // session's write lock on byte 0 makes setLock answer false.
    if (opens_ == 0 && !setLock(F_RDLCK, 0, true))
        throw EDatabaseError(
            ErrKind::TableBusy,
            QStringLiteral("Otro puesto de trabajo tiene la tabla abierta en exclusiva.\nTabla: %1").arg(tableName()),
            {}, QStringLiteral("open"));
    ++opens_;
    checkState();
}

void LockFile::openExclusive()
{
    // The write lock on byte 0 fails while any other session holds a read or write lock there.
    if (opens_ > 0 || !setLock(F_WRLCK, 0, true))
        throw EDatabaseError(ErrKind::TableBusy, QStringLiteral("La tabla está en uso.\nTabla: %1").arg(tableName()),
                             {}, QStringLiteral("open exclusive"));
    ++opens_;
    exclusive_ = true;
    checkState();
}

void LockFile::closeOne()
{
    Q_ASSERT(opens_ > 0);
    if (opens_ <= 0)
        return;
    if (--opens_ > 0) {
        checkState();
        return;
    }
    exclusive_ = false;
    records_.clear();
    kept_.clear();
    checkState();
    // A length of 0 reaches to the end of the file, so one call frees byte 0 and every record
    // byte. Its result is not checked.
    short unlock = F_UNLCK;
    ofdLock(fd_, F_OFD_SETLK, unlock, 0, 0); // the whole file
}

bool LockFile::heldBy(qint64 row, quint64 cursor) const
{
    auto it = records_.find(row);
    return it != records_.end() && it->contains(cursor);
}

bool LockFile::lockedElsewhere(qint64 start, qint64 len) const
{
    faults::checkpoint("lock test");
    // F_OFD_GETLK replaces type with F_UNLCK when nothing conflicts. Locks of this description
    // never conflict, so only other sessions count. Testing a write lock catches both their read
    // and write locks.
    short type = F_WRLCK;
    if (ofdLock(fd_, F_OFD_GETLK, type, start, len) != 0)
        throw EDatabaseError(ErrKind::Io, QStringLiteral("Lock failure on %1").arg(path_), errnoText(errno),
                             QStringLiteral("lock test"));
    return type != F_UNLCK;
}

bool LockFile::lockRecord(qint64 row, quint64 cursor)
{
    requireOpen("lockRecord");
    auto it = records_.find(row);
    if (it == records_.end()) {
        // Only the session's first holder of a row takes its byte (row 5 takes byte 6); later
        // cursors only add to the count.
        if (!setLock(F_WRLCK, 1 + row, true))
            return false;
        it = records_.insert(row, {});
    }
    // A second lock by the same cursor raises its count to 2, but unlockRecord removes the cursor
    // whatever its count.
    ++(*it)[cursor];
    checkState();
    return true;
}

void LockFile::unlockRecord(qint64 row, quint64 cursor)
{
    auto it = records_.find(row);
    if (it == records_.end() || !it->contains(cursor))
        return;
    it->remove(cursor);
    if (it->isEmpty()) {
        records_.erase(it);
        // The byte is freed only when the row's last holder in the session is gone; a failure
        // throws.
        setLock(F_UNLCK, 1 + row, false);
    }
    checkState();
}

void LockFile::releaseAll(quint64 cursor)
{
    // heldRows returns a separate list, so unlockRecord can erase entries of records_ during the
    // loop.
    for (qint64 row : heldRows(cursor))
        unlockRecord(row, cursor);
}

void LockFile::handOver(qint64 row, quint64 cursor, quint64 holder)
{
    auto it = records_.find(row);
    if (it == records_.end() || !it->contains(cursor))
        return;
    it->remove(cursor);
    // When holder already holds the row, nothing is added to kept_. With kKeptRows 8, the eighth
    // new row handed to one holder makes kept_ reach 8 and frees all of that holder's rows.
    if (!it->contains(holder)) {
        it->insert(holder, 1);
        // Every lock of the file lengthens each lock call of every
        // workstation: only a few are kept.
        if (++kept_[holder] >= kKeptRows)
            releaseHolder(holder);
    }
    checkState();
}

void LockFile::releaseHolder(quint64 holder)
{
    // A holder with no kept_ entry leaves records_ untouched.
    if (!kept_.remove(holder))
        return;
    qint64 first = -1, last = -1;
    const auto unlockRun = [&] {
        if (first < 0)
            return;
        // As closeOne(): nothing is left to do when an unlock fails.
        short unlock = F_UNLCK;
        ofdLock(fd_, F_OFD_SETLK, unlock, 1 + first, last - first + 1);
        first = -1;
    };
    // records_ is a QMap, so rows come in ascending order. Freed rows with no still-held row
    // between them form one run. Example: rows 3 and 4 freed, row 5 still held, row 7 freed gives
    // an unlock of bytes 4-5, then one of byte 8. Rows absent from the map do not break a run, and
    // unlocking bytes this description does not hold changes nothing.
    for (auto it = records_.begin(); it != records_.end();) {
        if (it->remove(holder) && it->isEmpty()) {
            if (first < 0)
                first = it.key();
            last = it.key();
            it = records_.erase(it);
            continue;
        }
        unlockRun(); // a row still held here ends the run
        ++it;
    }
    unlockRun();
    checkState();
}

QList<qint64> LockFile::heldRows(quint64 cursor) const
{
    QList<qint64> out;
    for (auto it = records_.begin(); it != records_.end(); ++it)
        if (it->contains(cursor))
            out << it.key();
    return out;
}

int tryLockWholeFile(const QString& path, bool create)
{
    // The descriptor is separate from any LockFile and locks only byte 0. The caller owns it, and
    // closing it drops the lock. Any failure, of open or of the lock, answers -1.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (fd < 0)
        return -1;
    short type = F_WRLCK;
    if (ofdLock(fd, F_OFD_SETLK, type, 0, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace eng

// Lock files of the network control directory ("Net/").
//
// One lock file per table file, "<lower-case file name>.lck", one open file
// description per (session, file): OFD locks (F_OFD_SETLK) of two
// descriptions conflict even inside one process, so two sessions play two
// workstations, while the cursors of one session share one description and
// never block each other. A crashed process loses its locks with its
// descriptors, so no lock outlives its workstation.
//
// Byte 0: the open lock (read lock for a shared open, write lock for an
// exclusive one). Byte 1 + row id: a record lock (write lock).
//
//   closed --openShared--> shared(n) --openShared--> shared(n+1)
//   closed --openExclusive--> exclusive (needs no other open in the session
//                             and no open lock of any other session)
//   shared(1)/exclusive --close--> closed (every record lock dropped)
//
// Record locks are counted per cursor (or per transaction, for the last rows
// posted inside one): a byte is unlocked when no holder of the session holds
// that record any more, and exist only while the file is open (lockRecord
// on a closed one is a State error). Debug builds check these states after
// every change.
#pragma once

#include "engine/nrv_engine_export.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

namespace eng {

class NRV_ENGINE_EXPORT LockFile {
public:
    // Opens (creating) the lock file; throws EDatabaseError(Io).
    explicit LockFile(const QString& path);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    const QString& path() const { return path_; }
    int opens() const { return opens_; }
    bool exclusive() const { return exclusive_; }

    // Throws EDatabaseError(TableBusy) when another session holds it
    // exclusively (shared) or has it open at all (exclusive).
    void openShared();
    void openExclusive();
    // Ends one open; the last one drops every lock of the file.
    void closeOne();

    // True when a record lock on row is held by cursor (this session).
    bool heldBy(qint64 row, quint64 cursor) const;
    // True when any cursor of this session holds row.
    bool heldBySession(qint64 row) const { return records_.contains(row); }
    // True when another session holds row (F_OFD_GETLK; acquires nothing).
    bool lockedElsewhere(qint64 row) const { return lockedElsewhere(1 + row, 1); }
    // True when another session holds any record of the file.
    bool anyLockedElsewhere() const { return lockedElsewhere(1, 0); }
    // Takes the record lock for cursor; false on a conflict with another
    // session; other failures throw EDatabaseError(Io).
    bool lockRecord(qint64 row, quint64 cursor);
    // Drops cursor's hold on row / on every row.
    void unlockRecord(qint64 row, quint64 cursor);
    void releaseAll(quint64 cursor);
    // Hands cursor's hold on row over to holder (a transaction, see
    // Database::transactionHolder()), which keeps it until releaseHolder()
    // or until it keeps kKeptRows rows: then they are released together.
    void handOver(qint64 row, quint64 cursor, quint64 holder);
    // Drops holder's hold on every row; the rows nobody else here holds are
    // unlocked a run at a time (one call for rows with no other lock of
    // this file between them).
    void releaseHolder(quint64 holder);
    static constexpr int kKeptRows = 8;
    QList<qint64> heldRows(quint64 cursor) const;

private:
    bool setLock(short type, qint64 start, bool mayConflict);
    // Whether another session holds a lock on len bytes from start (0: to the end).
    bool lockedElsewhere(qint64 start, qint64 len) const;
    // The file name of the table (the lock file's, without ".lck"), for messages.
    QString tableName() const;
    // Asserts the invariants of the states above (debug builds).
    void checkState() const;
    void requireOpen(const char* where) const;
    QString path_;
    int fd_ = -1;
    int opens_ = 0;
    bool exclusive_ = false;
    QMap<qint64, QHash<quint64, int>> records_;
    QHash<quint64, int> kept_; // rows handed over, by holder
};

// Tries to take a write lock on byte 0 of path without waiting; on success
// the returned descriptor holds it (-1 when another holder has it).
NRV_ENGINE_EXPORT int tryLockWholeFile(const QString& path, bool create);

} // namespace eng

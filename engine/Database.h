// Database: one SQLite connection over the table files of a data directory.
//
// The connection's main database is a session file in the network control
// directory ("Net/<host>-<pid>-<n>.ses"), so that a commit over several table
// files is atomic (SQLite keeps the super-journal beside it). Each table file
// is ATTACHed on demand under its lower-case base name; at most ten are
// attached at once, and outside a transaction the least recently used one is
// detached to make room. Journal mode DELETE, synchronous FULL, busy timeout
// 5 s. Prepared statements are cached per attachment and always reset after
// use, so no read lock is held between two calls.
//
//   closed --open()--> open --startTransaction()--> in transaction
//   in transaction --commit()/rollback()--> open --close()--> closed
//
// Invariants: attachments change only outside a transaction (detach inside
// one is a State error); close() closes every dataset of the database first
// and rolls back an open transaction; at most ten files are attached, each
// known to SQLite under its schema. Debug builds check them at every
// transition.
//
// A transaction takes the write lock of each table file it touches before
// it first reads it (a write that changes nothing), so that no read lock of
// it has to become a write lock later. A lock held by another workstation
// is waited for with
// a growing pause up to the busy timeout; one that outlives it raises
// TableBusy with a Spanish message, as does a table that cannot be opened
// for that reason (never a damaged-file error). A workstation that waits
// to write goes first: the others hold back their next write a moment
// (WriteTurn), so that none is kept out by one that writes without pause.
#pragma once

#include "engine/DatabaseError.h"
#include "engine/nrv_engine_export.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

class Session;
class DataSet;
class LockFile;

class NRV_ENGINE_EXPORT Database {
public:
    Database(Session& session, QString name);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Session& session() const { return session_; }
    const QString& name() const { return name_; }
    // Parameter lines "PATH=<folder>", "DEFAULT DRIVER=PARADOX",
    // "ENABLE BCD=FALSE"; only PATH matters. Replaces the previous ones.
    void setParams(const QStringList& params);
    QStringList params() const { return params_; }
    // The data directory with a trailing "/": PATH, else the session's alias
    // of the database's name, else the current directory.
    QString dir() const;

    // Opens the connection (creating the session file and "Net/").
    // Throws EDatabaseError(Io) when the folder cannot be used.
    void open();
    void close();
    bool connected() const { return db_ != nullptr; }

    // Transactions over every table file of the database. start throws State
    // when one is active; commit/rollback throw State when none is.
    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    // Busy wait for other workstations' locks, in milliseconds.
    void setBusyTimeout(int ms);

    // The absolute path of a table by name or path: case-insensitive lookup
    // in dir(), ".db" added to a name without extension when such a file
    // exists or nothing else does.
    QString resolve(const QString& tableName) const;

    // Integrity check of a table file (SQLite's integrity check of the file,
    // and every index against the table): the problems found, empty when
    // the file is sound. Throws Io when it is not a table file.
    QStringList checkIntegrity(const QString& tablePath);

    // --- engine internals (backends, queries) ---
    sqlite3* handle() const;
    // Attaches the SQLite table file at path (absolute) when needed and
    // returns its schema name. Throws Io for a file that is not a database,
    // General when ten are attached and none can be detached.
    QString attach(const QString& path);
    // A cached statement for sql on schema's attachment (prepared on first
    // use); raises Sql when it does not prepare.
    sqlite3_stmt* cachedStatement(const QString& schema, const QString& sql);
    // A statement its user keeps: still prepared while no cached statement
    // has been finalized since it was filled.
    struct StatementSlot {
        sqlite3_stmt* st = nullptr;
        quint64 epoch = 0;
    };
    // cachedStatement(), answered from slot when it still holds.
    sqlite3_stmt* cachedStatement(const QString& schema, const QString& sql, StatementSlot& slot)
    {
        if (slot.st && slot.epoch == statementEpoch_)
            return slot.st;
        slot.st = cachedStatement(schema, sql);
        slot.epoch = statementEpoch_;
        return slot.st;
    }
    // Detaches path when attached (outside a transaction).
    void detach(const QString& path);
    // The paths of the attached table files.
    QStringList attachedPaths() const;
    // Protects schemas from eviction while one statement is being prepared.
    void protect(const QString& schema) { protected_.insert(schema); }
    void unprotectAll() { protected_.clear(); }
    // Counts writes made through this connection (cursors' read-ahead
    // checks it together with the files' data version).
    void noteWrite();
    quint64 writeSerial() const { return writeSerial_; }
    // Counts writes through every database of the process.
    static quint64 processWriteSerial();
    // Datasets register so that close() closes them.
    void registerDataSet(DataSet* ds);
    void unregisterDataSet(DataSet* ds);
    // The connection's main database file in "Net/".
    QString sessionFile() const { return sessionFile_; }
    // Inside a transaction: takes the write locks of the attached files of
    // these schemas that it has not taken yet (attach() does so for its
    // file). Throws TableBusy when another workstation keeps one.
    void claimSchemas(const QStringList& schemas);
    // Inside a transaction that holds the write lock of the attached table
    // file at path (taken by its first touch, above): a number naming that
    // hold, the same until the transaction ends and never used again; else
    // 0. While it stays the same no other connection can write the file, so
    // what this connection read of it since is as stored, unless this
    // process wrote (processWriteSerial()).
    quint64 writeLockToken(const QString& path) const;
    // The serial of the transaction in progress (as in writeLockToken()),
    // 0 outside one.
    quint64 transactionSerial() const { return inTransaction() ? transaction_ : 0; }
    // The record-lock holder of transaction serial t: the last rows a
    // cursor posted inside a transaction stay locked until it ends, as
    // other workstations would edit them as stored before it.
    static constexpr quint64 transactionHolder(quint64 t) { return (quint64(1) << 63) | t; }
    // Runs read (a read at open) again while it fails as busy, waiting as
    // the busy handler does, up to the busy timeout.
    void retryWhileBusy(const std::function<void()>& read);
    // Scope of a write outside a transaction (or of a transaction's first
    // write lock): while another workstation waits for a write lock, it
    // waits first, up to a quarter of a second, so that a workstation
    // writing without pause cannot keep the others out; and while it waits
    // for the lock itself, it says so to the others.
    class WriteTurn {
    public:
        explicit WriteTurn(Database& db);
        ~WriteTurn();
        WriteTurn(const WriteTurn&) = delete;
        WriteTurn& operator=(const WriteTurn&) = delete;

    private:
        Database& db_;
        bool owner_ = false;
    };
    // Runs run (an SQL statement) so that the texts it writes into the text
    // fields of tables of ours are cut to their declared size, as posts cut
    // them; outside a transaction the statement and the cut are one.
    // With checkLocks, a statement that changes or deletes a row another
    // workstation holds locked changes nothing and raises LockConflict;
    // run must then prepare the statement itself (a DELETE of every row
    // prepared before the check would not go row by row).
    void runCuttingTexts(const std::function<void()>& run, bool checkLocks = false);

private:
    // The text fields of an attached table of ours: (column, declared size).
    struct TextColumn {
        int no;
        int size;
        QString name;
    };
    struct TextSizes {
        bool known = false;
        QByteArray table; // UTF-8, as SQLite names it
        QList<TextColumn> columns;
    };
    struct Attachment {
        QString path;
        QString schema;
        QByteArray schemaUtf8;
        QString claimTable;   // named by the write claim
        bool claimed = false; // claimed in this transaction
        bool locked = false;  // write lock taken by the claim
        quint64 lastUse = 0;
        QHash<QString, sqlite3_stmt*> statements;
        TextSizes texts;
    };
    struct LongText {
        QString schema;
        qint64 rowid;
        QList<TextColumn> columns;
    };
    // The record locks of other workstations met by the statement running.
    struct LockCheck {
        bool on = false;
        // By schema: its lock file while another workstation holds a record
        // of the file, else nullptr.
        QHash<QString, LockFile*> files;
        QString locked;           // the first file with a locked row
        std::exception_ptr error; // a lock test that failed
    };
    void claim(Attachment& a);
    void loadTextSizes(Attachment& a);
    void cutLongTexts();
    void checkLock(const Attachment& a, const char* table, qint64 rowid);
    static void preUpdate(void* self, sqlite3* h, int op, const char* schema, const char* table, qint64 oldKey,
                          qint64 newKey);
    void noteLongTexts(const Attachment& a, sqlite3* h, const char* table, qint64 newKey);
    void evictOne();
    void finalizeAll(Attachment& a);
    void cleanStaleSessionFiles(const QString& netDir);
    // SQLite's busy handler: waits and returns 1 to try again, 0 to give up.
    static int busyWait(void* self, int count);
    bool othersWaiting() const;
    void setWaiting(bool on);
    void checkState() const;
    void endTransactionState();

    Session& session_;
    QString name_;
    QStringList params_;
    sqlite3* db_ = nullptr;
    int sesFd_ = -1;
    QString sessionFile_;
    int busyMs_ = 5000;
    qint64 busySince_ = 0;
    int turnFd_ = -1;              // "Net/turno.lck"
    bool writing_ = false;         // inside a WriteTurn
    bool waiting_ = false;         // holding the waiting claim
    int claims_ = 0;               // write locks taken by the transaction
    quint64 transaction_ = 0;      // the process-wide serial of the transaction
    QStringList transactionPaths_; // attached at the transaction's start
    QList<LongText> longTexts_;    // rows whose texts are to be cut
    LockCheck lockCheck_;
    quint64 useClock_ = 0;
    quint64 statementEpoch_ = 1; // counts finalizings of cached statements
    quint64 writeSerial_ = 0;
    QHash<QString, Attachment> attached_; // by absolute path
    QSet<QString> protected_;
    QList<DataSet*> dataSets_;
};

// Scoped transaction: starts one (unless one is active: then it does
// nothing), commit() commits it, the destructor rolls back an uncommitted one.
class NRV_ENGINE_EXPORT Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& db_;
    bool owner_ = false;
};

} // namespace eng

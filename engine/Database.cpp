// Database: connection, session file, attachments and transactions.
// Debian's SQLite has the pre-update hook (texts cut by SQL writes); its
// header declares it only on request.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "engine/Database.h"

#include "engine/DataSet.h"
#include "engine/FaultInjection.h"
#include "engine/LockFile.h"
#include "engine/OfdLock.h"
#include "engine/Session.h"
#include "engine/SqliteTable.h"
#include "engine/SqliteUtil.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <optional>
#include <sqlite3.h>
#include <unistd.h>
#include <utility>

namespace eng {

namespace {
// Cap on attached table files: attach() evicts the least recently used file once this many are
// attached, and checkState() asserts the count never goes above it.
constexpr int kMaxAttached = 10;
// The longest time a WriteTurn holds back for workstations that signal they are waiting to write,
// in milliseconds.
constexpr qint64 kYieldMs = 250;
// One write counter shared by every Database in the process. noteWrite() bumps it together with
// the connection's own writeSerial_.
std::atomic<quint64> processWrites{0};
// Source of transaction serials. Each startTransaction() takes the next value, starting at 1, so 0
// can mean "none" and a serial is never reused within the process.
std::atomic<quint64> processTransactions{0};

// Builds an attachment schema name from the file's base name: lower-cased, with every character
// that is not a letter or digit turned into '_'. For example, "/data/Clientes Old.db" gives
// "clientes_old". Empty names and SQLite's own "main" and "temp" get a "t" prefix ("main" becomes
// "tmain"), so ATTACH never reuses a built-in schema.
QString schemaBase(const QString& path)
{
    QString base = QFileInfo(path).completeBaseName().toLower();
    for (QChar& c : base)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    if (base.isEmpty() || base == QLatin1String("main") || base == QLatin1String("temp"))
        base.prepend(QLatin1Char('t'));
    return base;
}
} // namespace

Database::Database(Session& session, QString name) : session_(session), name_(std::move(name))
{
    session_.attachDatabase(this);
}

Database::~Database()
{
    // close() runs first, so datasets, statements, file locks and the session file are released
    // while the session still lists this database.
    close();
    session_.detachDatabase(this);
}

void Database::setParams(const QStringList& params)
{
    params_ = params;
}

QString Database::dir() const
{
    // The first PATH= line with a non-empty value wins; the key is matched case-insensitively and
    // the value after "PATH=" is trimmed. An empty PATH= falls through to the alias. Every branch
    // ends in '/', so callers such as resolve() can append a file name directly.
    for (const QString& p : params_)
        if (p.startsWith(QLatin1String("PATH="), Qt::CaseInsensitive)) {
            const QString d = nrv::fromWindowsPath(p.mid(5).trimmed());
            if (!d.isEmpty())
                return nrv::withSlash(QDir(nrv::resolvePath(d)).absolutePath());
        }
    const QString alias = session_.aliasPath(name_);
    if (!alias.isEmpty())
        return nrv::withSlash(QDir(nrv::resolvePath(nrv::fromWindowsPath(alias))).absolutePath());
    return nrv::withSlash(QDir::currentPath());
}

QString Database::resolve(const QString& tableName) const
{
    QString n = nrv::fromWindowsPath(tableName.trimmed());
    if (n.isEmpty())
        throw EDatabaseError(ErrKind::NotFound, QStringLiteral("Table name missing"), {}, QStringLiteral("resolve"));
    // A relative name is taken under dir(). Plain concatenation is enough because dir() always
    // ends in '/'.
    if (!QDir::isAbsolutePath(n))
        n = dir() + n;
    n = QDir::cleanPath(n);
    // Only a name without a suffix is probed: ".db" first, then ".dbf", then the bare name if it
    // is a regular file. When none exists, the ".db" path is returned so a new table gets that
    // extension. For example, "clientes" with only "clientes.dbf" present resolves to the .dbf
    // file.
    if (QFileInfo(n).suffix().isEmpty()) {
        const QString withExt = nrv::resolvePath(n + QStringLiteral(".db"));
        if (nrv::pathExists(withExt))
            return withExt;
        // The report tables are dBase files named without extension in SQL.
        const QString dbf = nrv::resolvePath(n + QStringLiteral(".dbf"));
        if (nrv::pathExists(dbf))
            return dbf;
        if (nrv::pathExists(n) && QFileInfo(nrv::resolvePath(n)).isFile())
            return nrv::resolvePath(n);
        return withExt;
    }
    return nrv::resolvePath(n);
}

void Database::cleanStaleSessionFiles(const QString& netDir)
{
    // Matches the "-<pid>-" part that open() puts into this process's session file names.
    const QString own = QStringLiteral("-%1-").arg(::getpid());
    const QStringList files = QDir(netDir).entryList({QStringLiteral("*.ses")}, QDir::Files);
    for (const QString& f : files) {
        if (f.contains(own))
            continue; // this process's files: SQLite may hold POSIX locks on them
        const QString p = netDir + f;
        // A .ses file whose whole-file lock can be taken here is not held by any open connection,
        // so it is removed. The lock is kept until after the removal, so no other process can
        // claim the file in between.
        const int fd = tryLockWholeFile(p, false);
        if (fd < 0)
            continue;
        QFile::remove(p);
        ::close(fd);
    }
}

void Database::open()
{
    // Calling open() on an open connection does nothing.
    if (db_)
        return;
    const QString d = dir();
    if (!QFileInfo(d).isDir())
        throw EDatabaseError(ErrKind::Io, QStringLiteral("Directory is busy or does not exist: %1").arg(d), {},
                             QStringLiteral("Database::open"));
    // The control directory is the session's netDir when one is set, else "Net/" under the data
    // directory.
    QString net = session_.netDir().isEmpty() ? d + QStringLiteral("Net/") : session_.netDir();
    net = nrv::withSlash(nrv::resolvePath(net));
    if (!QDir().mkpath(net))
        throw EDatabaseError(ErrKind::Io, QStringLiteral("Cannot create the network control directory %1").arg(net), {},
                             QStringLiteral("Database::open"));
    // Stale files are cleared before this connection's own session file is created.
    cleanStaleSessionFiles(net);
    // The buffer is zeroed and one byte short is passed, so the name stays terminated even when
    // gethostname truncates it.
    char hostBuf[256] = {};
    ::gethostname(hostBuf, sizeof hostBuf - 1);
    const QString host = hostBuf[0] ? QString::fromLocal8Bit(hostBuf) : QStringLiteral("host");
    // The file name is host, pid and a session serial, so several Database objects in one process
    // get distinct files.
    sessionFile_ = net + QStringLiteral("%1-%2-%3.ses").arg(host).arg(::getpid()).arg(session_.nextSerial());
    // Workstations waiting to write say so with a read lock on byte 0 of
    // "turno.lck"; the others let them go first (see WriteTurn).
    turnFd_ = ::open((net + QStringLiteral("turno.lck")).toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Holding the lock on its own session file keeps cleanStaleSessionFiles() in other processes
    // from deleting it.
    sesFd_ = tryLockWholeFile(sessionFile_, true);
    if (sesFd_ < 0) {
        if (turnFd_ >= 0)
            ::close(turnFd_);
        turnFd_ = -1;
        throw EDatabaseError(ErrKind::Io, QStringLiteral("Cannot create the session file %1").arg(sessionFile_), {},
                             QStringLiteral("Database::open"));
    }
    sqlite3* h = nullptr;
    // The session file is the connection's main database. NOMUTEX means the connection must not be
    // used by two threads at once.
    const int rc = sqlite3_open_v2(sessionFile_.toUtf8().constData(), &h,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Undoes every earlier step in reverse order, leaving db_ null and both descriptors at -1, as
    // a closed database requires.
    if (rc != SQLITE_OK) {
        const QString text = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString();
        sqlite3_close(h);
        ::close(sesFd_);
        sesFd_ = -1;
        if (turnFd_ >= 0)
            ::close(turnFd_);
        turnFd_ = -1;
        QFile::remove(sessionFile_);
        throw EDatabaseError(ErrKind::Io, QStringLiteral("Cannot open the database"), text,
                             QStringLiteral("Database::open"));
    }
    db_ = h;
    sqlite3_extended_result_codes(db_, 1);
    // The busy handler gets this object, so waits follow busyMs_ and take part in the turn
    // protocol.
    sqlite3_busy_handler(db_, &Database::busyWait, this);
    sql::registerCollation(db_);
    sql::exec(db_, QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"),
              QStringLiteral("Database::open"));
    // The session is opened by the first of its databases that opens.
    if (!session_.active())
        session_.open();
    checkState();
}

void Database::close()
{
    if (!db_)
        return;
    // Iterates over a copy, because closing a dataset may unregister it from dataSets_.
    const QList<DataSet*> sets = dataSets_;
    for (DataSet* ds : sets)
        ds->close();
    dataSets_.clear();
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // Releases the record locks held under the current transaction's holder, whether or not it had
    // been committed.
    session_.releaseHeld(transactionHolder(transaction_));
    transactionPaths_.clear();
    for (Attachment& a : attached_)
        finalizeAll(a);
    attached_.clear();
    // Bumping the epoch invalidates every StatementSlot filled earlier.
    ++statementEpoch_;
    sqlite3_stmt* st = nullptr;
    // Any statement still prepared on the connection is finalized, because sqlite3_close refuses
    // to close a connection that has unfinalized statements.
    while ((st = sqlite3_next_stmt(db_, nullptr)) != nullptr)
        sqlite3_finalize(st);
    sqlite3_close(db_);
    db_ = nullptr;
    // The session file is deleted while its lock is still held; the descriptor is closed only
    // afterwards.
    QFile::remove(sessionFile_);
    if (sesFd_ >= 0)
        ::close(sesFd_);
    sesFd_ = -1;
    if (turnFd_ >= 0)
        ::close(turnFd_);
    turnFd_ = -1;
    // Closing turnFd_ drops its OFD lock, so the waiting claim is gone as well.
    waiting_ = false;
    checkState();
}

sqlite3* Database::handle() const
{
    if (!db_)
        throw EDatabaseError(ErrKind::State, QStringLiteral("Database %1 is not open").arg(name_), {},
                             QStringLiteral("Database"));
    return db_;
}

bool Database::inTransaction() const
{
    return db_ && !sqlite3_get_autocommit(db_);
}

void Database::setBusyTimeout(int ms)
{
    busyMs_ = ms;
}

int Database::busyWait(void* self, int count)
{
    auto* db = static_cast<Database*>(self);
    const qint64 now = monotonicMs();
    // SQLite passes count 0 on the first call of each busy episode, which starts the clock for
    // that episode. Once busyMs_ has passed since then, returning 0 makes SQLite give up with a
    // busy error.
    if (count == 0)
        db->busySince_ = now;
    const qint64 waited = now - db->busySince_;
    if (waited >= db->busyMs_)
        return 0;
    // Inside a WriteTurn, this announces once, on the first wait, that this workstation is waiting
    // for a lock.
    if (db->writing_ && !db->waiting_)
        db->setWaiting(true);
    // 1, 2, 4, 8, 16 ms, then 20 ms; jittered, so that workstations waiting
    // for one another do not poll in step.
    const int step = count < 5 ? 1 << count : 20;
    const int ms =
        int(std::min<qint64>(step / 2 + QRandomGenerator::global()->bounded(step / 2 + 1), db->busyMs_ - waited));
    QThread::msleep(ulong(std::max(ms, 1)));
    return 1;
}

bool Database::othersWaiting() const
{
    if (turnFd_ < 0)
        return false;
    short type = F_WRLCK;
    // Asks whether a write lock on byte 0 would conflict. A read lock held there through another
    // open file description counts as a waiting workstation; this connection's own lock does not
    // conflict with itself. A failed query answers false.
    return ofdLock(turnFd_, F_OFD_GETLK, type, 0, 1) == 0 && type != F_UNLCK;
}

void Database::setWaiting(bool on)
{
    if (turnFd_ < 0)
        return;
    short type = on ? F_RDLCK : F_UNLCK;
    // F_OFD_SETLK does not block. waiting_ is true only when the read lock was asked for and
    // actually taken.
    waiting_ = ofdLock(turnFd_, F_OFD_SETLK, type, 0, 1) == 0 && on;
}

Database::WriteTurn::WriteTurn(Database& db) : db_(db)
{
    // Nested turns do nothing. Only the outermost turn owns the flags and resets them.
    if (db_.writing_)
        return;
    owner_ = true;
    // A workstation waits for the lock: let it go first, for a moment
    // (unless this one holds write locks already, which it may be waiting for).
    if (!db_.inTransaction() || db_.claims_ == 0) {
        // Polls every millisecond and proceeds after kYieldMs (250 ms) even if others are still
        // waiting.
        const qint64 start = monotonicMs();
        while (db_.othersWaiting() && monotonicMs() - start < kYieldMs)
            QThread::msleep(1);
    }
    // writing_ is set only after the yield, so busyWait() announces waiting only for this
    // connection's own lock waits.
    db_.writing_ = true;
}

Database::WriteTurn::~WriteTurn()
{
    if (!owner_)
        return;
    db_.writing_ = false;
    // Dropping the waiting claim lets other workstations stop yielding to this one.
    if (db_.waiting_)
        db_.setWaiting(false);
}

void Database::startTransaction()
{
    if (inTransaction())
        throw EDatabaseError(ErrKind::State, QStringLiteral("A transaction is already active"), {},
                             QStringLiteral("startTransaction"));
    // The write lock of each table file is taken when the transaction first
    // touches it (claim()), before it reads it.
    // The rows of a transaction SQLite ended by itself.
    session_.releaseHeld(transactionHolder(transaction_));
    // A plain BEGIN takes no file locks. claim() takes each file's write lock when the transaction
    // first touches that file.
    sql::exec(handle(), QStringLiteral("BEGIN"), QStringLiteral("startTransaction"));
    for (Attachment& a : attached_)
        a.claimed = a.locked = false;
    claims_ = 0;
    // A fresh serial, so writeLockToken() values of different transactions never match.
    transaction_ = ++processTransactions;
    // A sorted snapshot of the attached paths, against which checkState() verifies that no file is
    // attached or detached until the transaction ends.
    transactionPaths_ = attached_.keys();
    transactionPaths_.sort();
    checkState();
}

void Database::claim(Attachment& a)
{
    if (a.claimed || !inTransaction())
        return;
    // A file with no table to name, or one attached read-only, is marked claimed so it is not
    // tried again this transaction. locked stays false, so writeLockToken() returns 0 for it.
    if (a.claimTable.isEmpty() || sqlite3_db_readonly(db_, a.schemaUtf8.constData()) == 1) {
        a.claimed = true;
        return;
    }
    // A write that changes nothing: SQLite takes the file's write lock for
    // it, waiting as the busy handler says. A read lock taken first could not
    // become a write lock later while another workstation writes (SQLite
    // refuses that at once, without the wait).
    const WriteTurn turn(*this);
    // "WHERE 0" matches no row, so nothing changes but the file's write lock is taken. The
    // statement is cached per schema and reused in later transactions.
    sql::Stmt q(db_,
                cachedStatement(a.schema, QStringLiteral("DELETE FROM %1.%2 WHERE 0")
                                              .arg(sql::quoteId(a.schema), sql::quoteId(a.claimTable))),
                false, QStringLiteral("startTransaction"));
    q.run();
    a.claimed = a.locked = true;
    // Once a claim is counted, WriteTurn stops yielding to others for the rest of this
    // transaction.
    ++claims_;
}

quint64 Database::writeLockToken(const QString& path) const
{
    if (!inTransaction())
        return 0;
    const auto it = attached_.constFind(path);
    // Only a file whose write lock the claim actually took gets a token. Files claimed without a
    // lock give 0.
    return it != attached_.constEnd() && it->locked ? transaction_ : 0;
}

void Database::claimSchemas(const QStringList& schemas)
{
    // Schemas that are not attached are ignored.
    for (Attachment& a : attached_)
        if (schemas.contains(a.schema))
            claim(a);
}

void Database::commit()
{
    if (!inTransaction())
        throw EDatabaseError(ErrKind::State, QStringLiteral("No transaction is active"), {}, QStringLiteral("commit"));
    checkState();
    // The write counters advance before COMMIT is attempted, so they change even when COMMIT
    // throws.
    noteWrite();
    sql::exec(db_, QStringLiteral("COMMIT"), QStringLiteral("commit"));
    endTransactionState();
}

void Database::rollback()
{
    if (!inTransaction())
        throw EDatabaseError(ErrKind::State, QStringLiteral("No transaction is active"), {},
                             QStringLiteral("rollback"));
    // Pending reads keep ROLLBACK from finishing; cached statements are reset
    // after every use, so none is pending here.
    checkState();
    noteWrite();
    sql::exec(db_, QStringLiteral("ROLLBACK"), QStringLiteral("rollback"));
    endTransactionState();
}

void Database::endTransactionState()
{
    // Checks the connection itself: transaction state is cleared only once SQLite is back in
    // autocommit mode.
    if (!inTransaction()) {
        transactionPaths_.clear();
        session_.releaseHeld(transactionHolder(transaction_));
    }
    checkState();
}

void Database::finalizeAll(Attachment& a)
{
    // Bumping the epoch makes every StatementSlot that may hold one of these statements fetch it
    // again.
    ++statementEpoch_;
    for (sqlite3_stmt* st : std::as_const(a.statements))
        sqlite3_finalize(st);
    a.statements.clear();
}

void Database::evictOne()
{
    if (inTransaction())
        throw EDatabaseError(ErrKind::General,
                             QStringLiteral("Too many tables in one transaction (at most %1)").arg(kMaxAttached), {},
                             QStringLiteral("attach"));
    // Picks the unprotected attachment with the smallest lastUse. Two errors are possible: inside
    // a transaction nothing may be evicted at all, and outside one every attachment may be
    // protected by the statement being prepared.
    auto victim = attached_.end();
    for (auto it = attached_.begin(); it != attached_.end(); ++it)
        if (!protected_.contains(it->schema) && (victim == attached_.end() || it->lastUse < victim->lastUse))
            victim = it;
    if (victim == attached_.end())
        throw EDatabaseError(ErrKind::General,
                             QStringLiteral("Too many tables in one statement (at most %1)").arg(kMaxAttached), {},
                             QStringLiteral("attach"));
    detach(victim->path);
}

QString Database::attach(const QString& path)
{
    sqlite3* h = handle();
    auto it = attached_.find(path);
    // For a file already attached, the LRU clock is touched, and inside a transaction its write
    // lock is claimed on this first touch.
    if (it != attached_.end()) {
        it->lastUse = ++useClock_;
        claim(*it);
        return it->schema;
    }
    // New attachments are refused inside a transaction, which keeps transactionPaths_ valid.
    if (inTransaction())
        throw EDatabaseError(ErrKind::General,
                             QStringLiteral("Table %1 must be opened before the transaction starts").arg(path), {},
                             QStringLiteral("attach"));
    if (attached_.size() >= kMaxAttached)
        evictOne();
    QString schema = schemaBase(path);
    QSet<QString> used;
    for (const Attachment& a : std::as_const(attached_))
        used.insert(a.schema);
    // Name clashes get a numeric suffix: if "clientes" is taken, the name becomes "clientes_2",
    // then "clientes_3", and so on.
    for (int n = 2; used.contains(schema); ++n)
        schema = schemaBase(path) + QStringLiteral("_%1").arg(n);
    retryWhileBusy([&] {
        sqlite3_stmt* st = nullptr;
        // The path and schema are bound as parameters rather than pasted into the SQL, and the
        // ATTACH is retried while the file is busy.
        const int rc = sqlite3_prepare_v2(h, "ATTACH DATABASE ?1 AS ?2", -1, &st, nullptr);
        if (rc != SQLITE_OK)
            sql::raise(h, rc, QStringLiteral("attach"));
        sql::Stmt guard(h, st, true, QStringLiteral("attach"));
        guard.bind(1, path, false);
        guard.bind(2, schema, false);
        guard.run();
    });
    Attachment a;
    a.path = path;
    a.schema = schema;
    a.schemaUtf8 = schema.toUtf8();
    a.lastUse = ++useClock_;
    // The entry is inserted before the schema read, because cachedStatement() looks up the schema
    // in attached_.
    attached_.insert(path, a);
    // Reading the schema now turns a file that is not a database into an
    // error here instead of at the first statement. A file another
    // workstation is writing is busy, not damaged.
    try {
        retryWhileBusy([&] {
            // The table a transaction's write claim names: "_meta" in a
            // table file of ours, else the first table.
            sql::Stmt q(
                h,
                cachedStatement(schema,
                                QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' AND "
                                               "name NOT LIKE 'sqlite_%' ORDER BY name = '_meta' DESC, rowid LIMIT 1")
                                    .arg(sql::quoteId(schema))),
                false, QStringLiteral("attach"));
            faults::checkpoint("attach");
            // ORDER BY name = '_meta' DESC puts _meta first, then the lowest rowid. A database
            // with no user table leaves claimTable empty, which claim() treats as nothing to lock.
            attached_[path].claimTable = q.step() ? sql::readColumnAny(q.get(), 0).toString() : QString();
        });
    } catch (const EDatabaseError& e) {
        // Any failure detaches the file again, so no half-attached file remains. A busy error
        // propagates as TableBusy; every other error becomes Io.
        detach(path);
        if (e.kind() == ErrKind::TableBusy)
            throw;
        throw EDatabaseError(ErrKind::Io, QStringLiteral("Table %1 is damaged or not a table file").arg(path),
                             e.engineText(), QStringLiteral("attach"));
    }
    checkState();
    return schema;
}

void Database::retryWhileBusy(const std::function<void()>& read)
{
    const qint64 start = monotonicMs();
    for (int count = 0;; ++count) {
        try {
            read();
            return;
        } catch (const EDatabaseError& e) {
            // Only TableBusy is retried, and only outside a transaction and within busyMs_ of the
            // first attempt. Anything else propagates at once.
            if (e.kind() != ErrKind::TableBusy || inTransaction() || monotonicMs() - start >= busyMs_)
                throw;
        }
        // The busy wait ran out or was not offered: wait as it does.
        busySince_ = start;
        if (!busyWait(this, std::max(count, 1)))
            throw EDatabaseError(ErrKind::TableBusy, sql::busyMessage(), {}, QStringLiteral("open"));
    }
}

void Database::detach(const QString& path)
{
    auto it = attached_.find(path);
    if (it == attached_.end())
        return;
    if (inTransaction())
        throw EDatabaseError(ErrKind::State, QStringLiteral("Table %1 cannot be closed inside a transaction").arg(path),
                             {}, QStringLiteral("detach"));
    // The attachment's cached statements are finalized before the DETACH runs.
    finalizeAll(*it);
    const QString schema = it->schema;
    attached_.erase(it);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "DETACH DATABASE ?1", -1, &st, nullptr) == SQLITE_OK) {
        sql::Stmt guard(db_, st, true, QStringLiteral("detach"));
        guard.bind(1, schema, false);
        guard.run();
    }
    checkState();
}

void Database::loadTextSizes(Attachment& a)
{
    // known is set first, so a file that is not one of our tables is not examined again while it
    // stays attached.
    a.texts = TextSizes();
    a.texts.known = true;
    if (!SqliteTable::isSqliteFile(a.path))
        return;
    try {
        const SqliteTable t(*this, a.path, true);
        if (!t.isOwnFormat())
            return;
        a.texts.table = t.tableName().toUtf8();
        const QList<FieldDef> fields = t.fields();
        // Records each text field with a positive declared size by its column position, which is
        // the index the pre-update hook reads.
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].type == FieldType::Text && fields[i].size > 0)
                a.texts.columns << TextColumn{i, fields[i].size, fields[i].name};
    } catch (const EDatabaseError&) {
        // Not a table of ours: nothing to cut.
    }
}

namespace {
qsizetype utf8Chars(const unsigned char* p, int bytes)
{
    qsizetype n = 0;
    for (int i = 0; i < bytes; ++i)
        n += (p[i] & 0xc0) != 0x80;
    return n;
}
} // namespace

void Database::preUpdate(void* self, sqlite3* h, int op, const char* schema, const char* table, qint64 oldKey,
                         qint64 newKey)
{
    auto* db = static_cast<Database*>(self);
    // Finds the attachment by schema name; writes to main or temp match none and are ignored.
    // Updates and deletes test the old row against other workstations' record locks; inserts and
    // updates note the new row's long texts.
    for (const Attachment& a : std::as_const(db->attached_)) {
        if (a.schemaUtf8 != schema)
            continue;
        if (op != SQLITE_INSERT && db->lockCheck_.on)
            db->checkLock(a, table, oldKey);
        if (op != SQLITE_DELETE)
            db->noteLongTexts(a, h, table, newKey);
        return;
    }
}

void Database::checkLock(const Attachment& a, const char* table, qint64 rowid)
{
    LockCheck& c = lockCheck_;
    // Stops after the first locked row or the first error. _meta and SQLite's internal tables are
    // never tested.
    if (!c.locked.isEmpty() || c.error || qstrcmp(table, "_meta") == 0 || qstrncmp(table, "sqlite_", 7) == 0)
        return;
    // Called from inside SQLite: nothing may be thrown through it.
    try {
        auto it = c.files.find(a.schema);
        if (it == c.files.end()) {
            LockFile& f = session_.lockFile(a.path, dir());
            // Caches the lock file for each schema only when some record of that file is held
            // elsewhere. For files with none held, each later row costs one hash lookup.
            it = c.files.insert(a.schema, f.anyLockedElsewhere() ? &f : nullptr);
        }
        if (*it && (*it)->lockedElsewhere(rowid))
            c.locked = a.path;
    } catch (...) {
        // The exception is kept so that runCuttingTexts() can rethrow it after the statement
        // returns.
        c.error = std::current_exception();
    }
}

void Database::noteLongTexts(const Attachment& a, sqlite3* h, const char* table, qint64 newKey)
{
    // Only the own-format table recorded for this file is checked; its name is compared
    // case-insensitively.
    if (a.texts.columns.isEmpty() || qstricmp(a.texts.table.constData(), table) != 0)
        return;
    QList<TextColumn> cut;
    for (const TextColumn& c : a.texts.columns) {
        sqlite3_value* v = nullptr;
        if (sqlite3_preupdate_new(h, c.no, &v) != SQLITE_OK || !v || sqlite3_value_type(v) != SQLITE_TEXT)
            continue;
        const int bytes = sqlite3_value_bytes(v);
        // A character takes at least one byte.
        if (bytes > c.size && utf8Chars(sqlite3_value_text(v), bytes) > c.size)
            cut << c;
    }
    if (!cut.isEmpty())
        longTexts_ << LongText{a.schema, newKey, cut};
}

void Database::cutLongTexts()
{
    // The list is taken and emptied before the UPDATEs run. Rows of schemas no longer attached are
    // skipped.
    const QList<LongText> rows = std::exchange(longTexts_, {});
    for (const LongText& r : rows) {
        auto it =
            std::find_if(attached_.begin(), attached_.end(), [&](const Attachment& a) { return a.schema == r.schema; });
        if (it == attached_.end())
            continue;
        QStringList sets;
        for (const TextColumn& c : r.columns)
            sets << QStringLiteral("%1 = substr(%1, 1, %2)").arg(sql::quoteId(c.name)).arg(c.size);
        const QString text = QStringLiteral("UPDATE %1.%2 SET %3 WHERE rowid = ?1")
                                 .arg(sql::quoteId(r.schema), sql::quoteId(QString::fromUtf8(it->texts.table)),
                                      sets.join(QLatin1String(", ")));
        sql::Stmt q(db_, cachedStatement(r.schema, text), false, QStringLiteral("cut texts"));
        q.bind(1, Value(r.rowid));
        q.run();
    }
}

void Database::runCuttingTexts(const std::function<void()>& run, bool checkLocks)
{
    sqlite3* h = handle();
    // Text sizes are loaded before the statement runs, so the hook only reads values that are
    // already stored.
    for (Attachment& a : attached_)
        if (!a.texts.known)
            loadTextSizes(a);
    // With no caller transaction, the statement gets its own transaction inside a WriteTurn, so
    // the statement and its cuts commit as one.
    const bool own = !inTransaction();
    std::optional<WriteTurn> turn;
    if (own)
        turn.emplace(*this);
    if (own && sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        sql::raise(h, sqlite3_extended_errcode(h), QStringLiteral("execSql"));
    // Inside the caller's transaction a refused statement is undone alone.
    const bool point = checkLocks && !own;
    if (point)
        sql::exec(h, QStringLiteral("SAVEPOINT nrv_sentencia"), QStringLiteral("execSql"));
    longTexts_.clear();
    // Clears whatever a previous statement left behind before the hook starts collecting.
    lockCheck_ = LockCheck();
    lockCheck_.on = checkLocks;
    sqlite3_preupdate_hook(h, &Database::preUpdate, this);
    try {
        run();
        sqlite3_preupdate_hook(h, nullptr, nullptr);
        const LockCheck met = std::exchange(lockCheck_, LockCheck());
        // A failed lock test is rethrown first, then a met lock raises LockConflict. Either way
        // the catch below undoes the statement's changes.
        if (met.error)
            std::rethrow_exception(met.error);
        if (!met.locked.isEmpty())
            throw EDatabaseError(ErrKind::LockConflict, lockedText(QFileInfo(met.locked).fileName()), {},
                                 QStringLiteral("execSql"));
        // The cuts run inside the same savepoint or transaction, before it is released or
        // committed.
        cutLongTexts();
        if (point)
            sql::exec(h, QStringLiteral("RELEASE nrv_sentencia"), QStringLiteral("execSql"));
        if (own && sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            sql::raise(h, sqlite3_extended_errcode(h), QStringLiteral("execSql"));
    } catch (...) {
        sqlite3_preupdate_hook(h, nullptr, nullptr);
        longTexts_.clear();
        lockCheck_ = LockCheck();
        // The savepoint is rolled back and released only while SQLite still has a transaction
        // open. Only the statement is undone, and the caller's transaction continues.
        if (point && !sqlite3_get_autocommit(h)) {
            sqlite3_exec(h, "ROLLBACK TO nrv_sentencia", nullptr, nullptr, nullptr);
            sqlite3_exec(h, "RELEASE nrv_sentencia", nullptr, nullptr, nullptr);
        }
        if (own && !sqlite3_get_autocommit(h))
            sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Database::checkState() const
{
#ifndef QT_NO_DEBUG
    // In debug builds only: a closed connection must have nothing attached, no datasets, no
    // session lock and no transaction snapshot.
    if (!db_) {
        Q_ASSERT(attached_.isEmpty());
        Q_ASSERT(dataSets_.isEmpty());
        Q_ASSERT(sesFd_ < 0);
        Q_ASSERT(transactionPaths_.isEmpty());
        return;
    }
    Q_ASSERT(sesFd_ >= 0);
    Q_ASSERT(attached_.size() <= kMaxAttached);
    for (const Attachment& a : attached_)
        Q_ASSERT_X(sqlite3_db_filename(db_, a.schema.toUtf8().constData()) != nullptr, "Database",
                   "attachment unknown to SQLite");
    if (inTransaction()) {
        QStringList now = attached_.keys();
        now.sort();
        Q_ASSERT_X(now == transactionPaths_, "Database", "attachments changed inside a transaction");
    }
#endif
}

QStringList Database::attachedPaths() const
{
    return attached_.keys();
}

sqlite3_stmt* Database::cachedStatement(const QString& schema, const QString& sqlText)
{
    sqlite3* h = handle();
    for (Attachment& a : attached_) {
        // Scans the attachments for the schema and touches its LRU clock. Each SQL text is
        // prepared once per attachment, and detaching or closing finalizes it.
        if (a.schema != schema)
            continue;
        a.lastUse = ++useClock_;
        auto it = a.statements.find(sqlText);
        if (it != a.statements.end())
            return *it;
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v2(h, sqlText.toUtf8().constData(), -1, &st, nullptr);
        if (rc != SQLITE_OK)
            sql::raise(h, rc, QStringLiteral("prepare"), sqlText);
        a.statements.insert(sqlText, st);
        return st;
    }
    throw EDatabaseError(ErrKind::General, QStringLiteral("Schema %1 is not attached").arg(schema), {},
                         QStringLiteral("prepare"));
}

void Database::noteWrite()
{
    ++writeSerial_;
    ++processWrites;
}

quint64 Database::processWriteSerial()
{
    return processWrites.load();
}

QStringList Database::checkIntegrity(const QString& tablePath)
{
    const QString schema = attach(tablePath);
    QStringList problems;
    sql::Stmt q(handle(),
                cachedStatement(schema, QStringLiteral("PRAGMA %1.integrity_check").arg(sql::quoteId(schema))), false,
                QStringLiteral("checkIntegrity"));
    while (q.step()) {
        const QString line = sql::readColumnAny(q.get(), 0).toString();
        // A file that passes SQLite's check reports the single line "ok"; any other line is
        // collected as a problem.
        if (line != QLatin1String("ok"))
            problems << line;
    }
    return problems;
}

void Database::registerDataSet(DataSet* ds)
{
    // Duplicate registrations are ignored.
    if (!dataSets_.contains(ds))
        dataSets_ << ds;
}

void Database::unregisterDataSet(DataSet* ds)
{
    dataSets_.removeAll(ds);
}

Transaction::Transaction(Database& db) : db_(db)
{
    // Joins an already active transaction without owning it, so neither commit() nor the
    // destructor touches it.
    if (!db_.inTransaction()) {
        db_.startTransaction();
        owner_ = true;
    }
}

Transaction::~Transaction()
{
    // Rolls back only a transaction this object started and that is still open. Errors are
    // swallowed, because a destructor must not throw.
    if (owner_ && db_.inTransaction()) {
        try {
            db_.rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    // If commit() throws, owner_ stays set and the destructor rolls back.
    if (owner_)
        db_.commit();
    owner_ = false;
}

} // namespace eng

// Database: connection, session file, attachments and transactions.
#include "engine/Database.h"

#include "engine/DataSet.h"
#include "engine/FaultInjection.h"
#include "engine/Session.h"
#include "engine/SqliteUtil.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <sqlite3.h>
#include <unistd.h>

namespace eng {

namespace {
constexpr int kMaxAttached = 10;
std::atomic<quint64> processWrites{0};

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
    close();
    session_.detachDatabase(this);
}

void Database::setParams(const QStringList& params)
{
    params_ = params;
}

QString Database::dir() const
{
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
    if (!QDir::isAbsolutePath(n))
        n = dir() + n;
    n = QDir::cleanPath(n);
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
    const QString own = QStringLiteral("-%1-").arg(::getpid());
    const QStringList files = QDir(netDir).entryList({QStringLiteral("*.ses")}, QDir::Files);
    for (const QString& f : files) {
        if (f.contains(own))
            continue; // this process's files: SQLite may hold POSIX locks on them
        const QString p = netDir + f;
        const int fd = tryLockWholeFile(p, false);
        if (fd < 0)
            continue;
        QFile::remove(p);
        ::close(fd);
    }
}

void Database::open()
{
    if (db_)
        return;
    const QString d = dir();
    if (!QFileInfo(d).isDir())
        throw EDatabaseError(ErrKind::Io, QStringLiteral("Directory is busy or does not exist: %1").arg(d), {},
                             QStringLiteral("Database::open"));
    QString net = session_.netDir().isEmpty() ? d + QStringLiteral("Net/") : session_.netDir();
    net = nrv::withSlash(nrv::resolvePath(net));
    if (!QDir().mkpath(net))
        throw EDatabaseError(ErrKind::Io, QStringLiteral("Cannot create the network control directory %1").arg(net), {},
                             QStringLiteral("Database::open"));
    cleanStaleSessionFiles(net);
    char hostBuf[256] = {};
    ::gethostname(hostBuf, sizeof hostBuf - 1);
    const QString host = hostBuf[0] ? QString::fromLocal8Bit(hostBuf) : QStringLiteral("host");
    sessionFile_ = net + QStringLiteral("%1-%2-%3.ses").arg(host).arg(::getpid()).arg(session_.nextSerial());
    sesFd_ = tryLockWholeFile(sessionFile_, true);
    if (sesFd_ < 0)
        throw EDatabaseError(ErrKind::Io, QStringLiteral("Cannot create the session file %1").arg(sessionFile_), {},
                             QStringLiteral("Database::open"));
    sqlite3* h = nullptr;
    const int rc = sqlite3_open_v2(sessionFile_.toUtf8().constData(), &h,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString();
        sqlite3_close(h);
        ::close(sesFd_);
        sesFd_ = -1;
        QFile::remove(sessionFile_);
        throw EDatabaseError(ErrKind::Io, QStringLiteral("Cannot open the database"), text, QStringLiteral("Database::open"));
    }
    db_ = h;
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyMs_);
    sql::registerCollation(db_);
    sql::exec(db_, QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"), QStringLiteral("Database::open"));
    if (!session_.active())
        session_.open();
}

void Database::close()
{
    if (!db_)
        return;
    const QList<DataSet*> sets = dataSets_;
    for (DataSet* ds : sets)
        ds->close();
    dataSets_.clear();
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    for (Attachment& a : attached_)
        finalizeAll(a);
    attached_.clear();
    sqlite3_stmt* st = nullptr;
    while ((st = sqlite3_next_stmt(db_, nullptr)) != nullptr)
        sqlite3_finalize(st);
    sqlite3_close(db_);
    db_ = nullptr;
    QFile::remove(sessionFile_);
    if (sesFd_ >= 0)
        ::close(sesFd_);
    sesFd_ = -1;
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
    if (db_)
        sqlite3_busy_timeout(db_, ms);
}

void Database::startTransaction()
{
    if (inTransaction())
        throw EDatabaseError(ErrKind::State, QStringLiteral("A transaction is already active"), {},
                             QStringLiteral("startTransaction"));
    sql::exec(handle(), QStringLiteral("BEGIN"), QStringLiteral("startTransaction"));
}

void Database::commit()
{
    if (!inTransaction())
        throw EDatabaseError(ErrKind::State, QStringLiteral("No transaction is active"), {}, QStringLiteral("commit"));
    noteWrite();
    sql::exec(db_, QStringLiteral("COMMIT"), QStringLiteral("commit"));
}

void Database::rollback()
{
    if (!inTransaction())
        throw EDatabaseError(ErrKind::State, QStringLiteral("No transaction is active"), {}, QStringLiteral("rollback"));
    // Pending reads keep ROLLBACK from finishing; cached statements are reset
    // after every use, so none is pending here.
    noteWrite();
    sql::exec(db_, QStringLiteral("ROLLBACK"), QStringLiteral("rollback"));
}

void Database::finalizeAll(Attachment& a)
{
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
    auto victim = attached_.end();
    for (auto it = attached_.begin(); it != attached_.end(); ++it)
        if (!protected_.contains(it->schema) && (victim == attached_.end() || it->lastUse < victim->lastUse))
            victim = it;
    if (victim == attached_.end())
        throw EDatabaseError(ErrKind::General, QStringLiteral("Too many tables in one statement (at most %1)").arg(kMaxAttached),
                             {}, QStringLiteral("attach"));
    detach(victim->path);
}

QString Database::attach(const QString& path)
{
    sqlite3* h = handle();
    auto it = attached_.find(path);
    if (it != attached_.end()) {
        it->lastUse = ++useClock_;
        return it->schema;
    }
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
    for (int n = 2; used.contains(schema); ++n)
        schema = schemaBase(path) + QStringLiteral("_%1").arg(n);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(h, "ATTACH DATABASE ?1 AS ?2", -1, &st, nullptr);
    if (rc != SQLITE_OK)
        sql::raise(h, rc, QStringLiteral("attach"));
    {
        sql::Stmt guard(h, st, true, QStringLiteral("attach"));
        guard.bind(1, path, false);
        guard.bind(2, schema, false);
        guard.run();
    }
    Attachment a;
    a.path = path;
    a.schema = schema;
    a.lastUse = ++useClock_;
    attached_.insert(path, a);
    // Reading the schema now turns a file that is not a database into an
    // error here instead of at the first statement.
    try {
        sql::exec(h, QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(sql::quoteId(schema)), QStringLiteral("attach"));
    } catch (const EDatabaseError& e) {
        detach(path);
        throw EDatabaseError(ErrKind::Io, QStringLiteral("Table %1 is damaged or not a table file").arg(path), e.engineText(),
                             QStringLiteral("attach"));
    }
    return schema;
}

void Database::detach(const QString& path)
{
    auto it = attached_.find(path);
    if (it == attached_.end())
        return;
    finalizeAll(*it);
    const QString schema = it->schema;
    attached_.erase(it);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "DETACH DATABASE ?1", -1, &st, nullptr) == SQLITE_OK) {
        sql::Stmt guard(db_, st, true, QStringLiteral("detach"));
        guard.bind(1, schema, false);
        guard.run();
    }
}

QStringList Database::attachedPaths() const
{
    return attached_.keys();
}

sqlite3_stmt* Database::cachedStatement(const QString& schema, const QString& sqlText)
{
    sqlite3* h = handle();
    for (Attachment& a : attached_) {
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
    throw EDatabaseError(ErrKind::General, QStringLiteral("Schema %1 is not attached").arg(schema), {}, QStringLiteral("prepare"));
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
    sql::Stmt q(handle(), cachedStatement(schema, QStringLiteral("PRAGMA %1.integrity_check").arg(sql::quoteId(schema))), false,
                QStringLiteral("checkIntegrity"));
    while (q.step()) {
        const QString line = sql::readColumnAny(q.get(), 0).toString();
        if (line != QLatin1String("ok"))
            problems << line;
    }
    return problems;
}

void Database::registerDataSet(DataSet* ds)
{
    if (!dataSets_.contains(ds))
        dataSets_ << ds;
}

void Database::unregisterDataSet(DataSet* ds)
{
    dataSets_.removeAll(ds);
}

Transaction::Transaction(Database& db) : db_(db)
{
    if (!db_.inTransaction()) {
        db_.startTransaction();
        owner_ = true;
    }
}

Transaction::~Transaction()
{
    if (owner_ && db_.inTransaction()) {
        try {
            db_.rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    if (owner_)
        db_.commit();
    owner_ = false;
}

} // namespace eng

/*
 * Creates tables, registers the progress callback and implements the table-utility calls, whose
 * session handles live in a mutex-guarded set shared across the process. TUInit and TUExit add and
 * remove handles, and each other call checks its handle first. Verification runs problemsOf for
 * the file's kind and can write what it finds to a side table. Rebuild takes the table's exclusive
 * open lock and builds a new SQLite file in a work folder, fed by Salvage, which reads the old
 * file read-only and steps past pages that fail. It sends rejected rows to side tables, copies the
 * original to the backup, then renames the new file over it.
 */
#include "engine/Maintenance.h"

#include "engine/Database.h"
#include "engine/DbfFile.h"
#include "engine/DbfIndex.h"
#include "engine/ForeignTables.h"
#include "engine/LockFile.h"
#include "engine/ParadoxFile.h"
#include "engine/Salvage.h"
#include "engine/SqliteTable.h"
#include "engine/SqliteUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace eng {

namespace {

// Names are cut to 10 characters and upper-cased. Text sizes are bounded to 1-254 (0 gives 1, 300
// gives 254). Kinds with no case here raise General.
DbfField dbfFieldOf(const FieldDef& f)
{
    const QString n = f.name.left(10).toUpper();
    switch (f.type) {
    case FieldType::Text: return {n, 'C', qBound(1, f.size, 254), 0};
    case FieldType::SmallInt: return {n, 'N', 6, 0};
    case FieldType::Integer:
    case FieldType::AutoInc: return {n, 'N', 11, 0};
    case FieldType::Float:
    case FieldType::Currency: return {n, 'N', 20, 4};
    case FieldType::Bool: return {n, 'L', 1, 0};
    case FieldType::Date: return {n, 'D', 8, 0};
    case FieldType::Memo: return {n, 'M', 10, 0};
    default: break;
    }
    raiseForeignError(
        QStringLiteral("Field %1: a dBase table has no field of kind %2").arg(f.name, fieldTypeName(f.type)),
        ErrKind::General);
}

// With the default empty driver only the ".DBF" suffix decides.
bool isDbase(const QString& path, const QString& driver = {})
{
    return driver.compare(QLatin1String("DBASE"), Qt::CaseInsensitive) == 0 ||
           QFileInfo(path).suffix().compare(QLatin1String("DBF"), Qt::CaseInsensitive) == 0;
}

std::mutex sessionsMutex;
QSet<hTUSes> sessions;
// hTUSes is a quint16, so this counter wraps after 65535.
hTUSes nextSession = 0;

bool validSession(hTUSes h)
{
    std::lock_guard<std::mutex> g(sessionsMutex);
    return sessions.contains(h);
}

// A missing file raises NotFound rather than returning a status.
QString existingPath(Database& db, const QString& table)
{
    const QString path = db.resolve(table);
    if (!QFileInfo(path).isFile())
        throw EDatabaseError(ErrKind::NotFound, QStringLiteral("Table does not exist.\nFile: %1").arg(path), {},
                             QStringLiteral("table utility"));
    return path;
}

// Problems found in a table file, empty when it is sound.
QStringList problemsOf(Database& db, const QString& path)
{
    // The first EDatabaseError becomes the last problem and ends the checks. For dBase, reading
    // every record finds unreadable ones, uncountedRecords counts records past the header's count,
    // and building a DbfKey for each tag checks it against the fields.
    QStringList problems;
    try {
        if (isDbase(path)) {
            auto f = DbfFile::open(path, true);
            f->scanRecords([](quint32, bool, const QList<Value>&) {});
            if (const quint32 more = f->uncountedRecords())
                problems << QStringLiteral("The header of %1 counts %2 records, but %3 more follow")
                                .arg(QFileInfo(path).fileName())
                                .arg(f->recordCount())
                                .arg(more);
            for (const DbfTag& t : DbfTags::load(path))
                DbfKey(t, f->fields());
        } else if (SqliteTable::isSqliteFile(path)) {
            problems << db.checkIntegrity(path);
            Table t(db, path);
            (void)t.describe();
        } else if (!openForeignTable(path, false)) {
            problems << QStringLiteral("%1 is not a table file").arg(QFileInfo(path).fileName());
        }
    } catch (const EDatabaseError& e) {
        problems << e.Message();
    }
    // The file is detached after the checks unless a transaction is open.
    if (!db.inTransaction() && SqliteTable::isSqliteFile(path))
        db.detach(path);
    return problems;
}

// The values of a row that do not read as their field's kind made null, so
// that the problem table can hold the row.
QList<Value> readable(const QList<Value>& values, const QList<FieldDef>& fields)
{
    QList<Value> out;
    for (int i = 0; i < values.size(); ++i) {
        try {
            // A value that coerce rejects becomes null. Values past the last field are kept as
            // they are.
            out << (i < fields.size() ? coerce(values[i], fields[i]) : values[i]);
        } catch (const EDatabaseError&) {
            out << Value();
        }
    }
    return out;
}

// A side table (key violations, problems, verify errors) in the table's folder.
class SideTable {
public:
    SideTable(Database& db, QString path, TableDesc desc) : db_(db), path_(std::move(path)), desc_(std::move(desc)) {}
    void add(const QList<Value>& values)
    {
        // The file is made on the first add, so a side table that gets no rows writes no file and
        // leaves any old one in place. Indexes are dropped so that no unique index rejects a row.
        // AutoInc becomes Integer so the rows keep their own values.
        if (!backend_) {
            desc_.indexes.clear();
            for (FieldDef& f : desc_.fields)
                if (f.type == FieldType::AutoInc)
                    f.type = FieldType::Integer;
            if (QFileInfo::exists(path_) && !db_.inTransaction())
                db_.detach(path_);
            QFile::remove(path_);
            SqliteTable::create(db_, path_, desc_);
            backend_ = std::make_unique<SqliteTable>(db_, path_, false);
        }
        backend_->insert(values);
        ++count_;
    }
    int count() const { return count_; }
    void close()
    {
        // The backend is released before the detach; with count_ 0 the file was never created
        // here.
        backend_.reset();
        if (count_ && !db_.inTransaction())
            db_.detach(path_);
    }

private:
    Database& db_;
    QString path_;
    TableDesc desc_;
    std::unique_ptr<SqliteTable> backend_;
    int count_ = 0;
};

void progress(Database& db, int pct, const QString& msg, int phase)
{
    // A false answer from the callback throws Aborted, which unwinds TURebuildTable through its
    // cleanup.
    if (!db.session().progress(pct, msg, progressPhase(phase)))
        throw EDatabaseError(ErrKind::Aborted, QStringLiteral("Operation aborted"), {}, QStringLiteral("rebuild"));
}

} // namespace

// ---- salvage ----

Salvage::Salvage(const QString& path, const QString& table, const QList<FieldDef>& fields) : fields_(fields)
{
    const QByteArray p = QFile::encodeName(path);
    // The file is opened read-only with sqlite3 directly, not through Database. sqlite3_open_v2
    // can return a handle even when it fails, hence the close.
    if (sqlite3_open_v2(p.constData(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // The destructor does not run for a constructor that throws.
        const QString text = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_close(db_);
        db_ = nullptr;
        throw EDatabaseError(ErrKind::Io, text, {}, QStringLiteral("open"));
    }
    // Columns the file has; the others read as null.
    QSet<QString> have;
    sqlite3_stmt* st = nullptr;
    const QByteArray info = QStringLiteral("PRAGMA table_info(%1)").arg(sql::quoteId(table)).toUtf8();
    if (sqlite3_prepare_v2(db_, info.constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW)
            have << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))).toLower();
    }
    sqlite3_finalize(st);
    // Fields the file lacks are selected as NULL, so column i+1 always matches fields_[i], after
    // rowid in column 0. Names are compared lower-cased.
    QStringList cols{QStringLiteral("rowid")};
    for (const FieldDef& f : fields)
        cols << (have.contains(f.name.toLower()) ? sql::quoteId(f.name) : QStringLiteral("NULL"));
    // ?1 is bound to the last rowid read, so the query can restart after a failing page.
    select_ = QStringLiteral("SELECT %1 FROM %2 WHERE rowid > ?1 ORDER BY rowid")
                  .arg(cols.join(u','), sql::quoteId(table))
                  .toUtf8();
    sqlite3_stmt* mx = nullptr;
    const QByteArray maxSql = QStringLiteral("SELECT max(rowid) FROM %1").arg(sql::quoteId(table)).toUtf8();
    // Bounds skip() and gives the progress percentage; an empty table reads as 0.
    if (sqlite3_prepare_v2(db_, maxSql.constData(), -1, &mx, nullptr) == SQLITE_OK && sqlite3_step(mx) == SQLITE_ROW)
        maxRowid_ = sqlite3_column_int64(mx, 0);
    sqlite3_finalize(mx);
}

Salvage::~Salvage()
{
    sqlite3_finalize(st_);
    sqlite3_close(db_);
}

bool Salvage::next(Row& row, bool& problem)
{
    for (;;) {
        // The statement is prepared again from last_ after a failed step, or on the first call.
        if (!st_ && !seek(last_))
            return false;
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_DONE)
            return false;
        if (rc != SQLITE_ROW) {
            // A page that does not read: seek past it by growing strides.
            ++damaged_;
            sqlite3_finalize(st_);
            st_ = nullptr;
            if (!skip())
                return false;
            continue;
        }
        row.id = sqlite3_column_int64(st_, 0);
        last_ = row.id;
        row.values.clear();
        problem = false;
        for (int i = 0; i < fields_.size(); ++i) {
            try {
                // A column that does not read as its field's kind becomes null and marks the row
                // as a problem.
                row.values << sql::readColumn(st_, i + 1, fields_[i].type);
            } catch (const EDatabaseError&) {
                row.values << Value();
                problem = true;
            }
        }
        return true;
    }
}

void Salvage::fail(const QString& where)
{
    throw EDatabaseError(ErrKind::Io, QString::fromUtf8(sqlite3_errmsg(db_)), {}, where);
}

bool Salvage::seek(qint64 after)
{
    sqlite3_finalize(st_);
    st_ = nullptr;
    // A statement that cannot be prepared makes next() answer false, ending the copy.
    if (sqlite3_prepare_v2(db_, select_.constData(), int(select_.size()), &st_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st_);
        st_ = nullptr;
        return false;
    }
    sqlite3_bind_int64(st_, 1, after);
    return true;
}

bool Salvage::skip()
{
    // Tries rows after last_+1, +2, +4 and so on, up to 2^40 and within maxRowid_+1. Steps that
    // fail again go on to the next stride. Rows with rowid up to the accepted from are never read.
    // Example: last_ 100 and the query after 101 returns a row, so last_ becomes 101.
    for (qint64 stride = 1; stride > 0 && stride < (qint64(1) << 40); stride *= 2) {
        const qint64 from = last_ + stride;
        if (maxRowid_ > 0 && from > maxRowid_ + 1)
            return false;
        if (!seek(from))
            return false;
        const int rc = sqlite3_step(st_);
        // The reset keeps the binding, so next() steps this same statement again from its first
        // row after from.
        sqlite3_reset(st_);
        if (rc == SQLITE_ROW) {
            last_ = from; // the statement restarts after this point
            return true;
        }
        if (rc == SQLITE_DONE)
            return false;
    }
    return false;
}

// ---- creation ----

void createTable(Database& db, const QString& name, const TableDesc& desc)
{
    const QString path = db.resolve(name);
    // Paradox-kind unless the driver type, a ".DBF" name or level "4" asks for dBase.
    if (!isDbase(path, desc.type) && desc.level != QLatin1String("4")) {
        Table::create(db, name, desc);
        return;
    }
    QList<DbfField> fields;
    for (const FieldDef& f : desc.fields)
        fields << dbfFieldOf(f);
    // The tag file is removed first, so no old index tags go with the new file.
    QFile::remove(DbfTags::pathFor(path));
    DbfFile::create(path, fields);
    if (desc.indexes.isEmpty())
        return;
    auto b = openForeignTable(path, true);
    for (const IndexDef& i : desc.indexes)
        b->addIndex(i);
}

// ---- progress callback ----

ProgressFn registerCallback(Session& session, int kind, ProgressFn fn)
{
    if (kind != cbGENPROGRESS)
        throw EDatabaseError(ErrKind::General, QStringLiteral("Callback kind %1 is not supported").arg(kind), {},
                             QStringLiteral("registerCallback"));
    return session.setProgress(std::move(fn));
}

// ---- table utility ----

int TUInit(hTUSes* session)
{
    if (!session)
        return kTUBadSession;
    std::lock_guard<std::mutex> g(sessionsMutex);
    // Skips 0 and handles still in use, also after the counter wraps.
    do
        ++nextSession;
    while (nextSession == 0 || sessions.contains(nextSession));
    sessions.insert(nextSession);
    *session = nextSession;
    return kTUOk;
}

int TUExit(hTUSes session)
{
    std::lock_guard<std::mutex> g(sessionsMutex);
    // A handle not in the set, for example one already closed, answers kTUBadSession.
    return sessions.remove(session) ? kTUOk : kTUBadSession;
}

int TUVerifyTable(hTUSes session, Database& db, const QString& table, const QString& driver, const QString& errTable,
                  const QString& password, int options)
{
    Q_UNUSED(driver);
    Q_UNUSED(password);
    Q_UNUSED(options);
    if (!validSession(session))
        return kTUBadSession;
    const QString path = existingPath(db, table);
    const QStringList problems = problemsOf(db, path);
    // As no problems means no rows, a sound table leaves no errTable file. Problem texts are cut
    // to the field's 250 characters.
    if (!errTable.isEmpty()) {
        TableDesc d;
        d.fields = {{QStringLiteral("Tabla"), FieldType::Text, 80}, {QStringLiteral("Problema"), FieldType::Text, 250}};
        SideTable errors(db, QFileInfo(path).path() + QLatin1Char('/') + errTable, d);
        for (const QString& p : problems)
            errors.add({Value(QFileInfo(path).fileName()), Value(p.left(250))});
        errors.close();
    }
    return problems.isEmpty() ? kTUOk : kTUDamaged;
}

int TUFillCRTblDesc(hTUSes session, Database& db, const QString& table, const QString& password, TableDesc* desc)
{
    Q_UNUSED(password);
    if (!validSession(session))
        return kTUBadSession;
    const QString path = existingPath(db, table);
    // existingPath raises outside this try. Any engine error in reading the structure becomes
    // kTUNoDescriptor.
    try {
        Table t(db, path);
        const TableDesc d = t.describe();
        if (desc)
            *desc = d;
        return kTUOk;
    } catch (const EDatabaseError&) {
        return kTUNoDescriptor;
    }
}

int TUGetCRTblDescCount(hTUSes session, Database& db, const QString& table, TUDescCounts* counts)
{
    TableDesc d;
    // A bad handle or an unreadable structure passes through as rc, leaving counts untouched.
    const int rc = TUFillCRTblDesc(session, db, table, {}, &d);
    if (rc == kTUOk && counts) {
        *counts = TUDescCounts{};
        counts->fields = int(d.fields.size());
        counts->indexes = int(d.indexes.size());
        counts->optParams = 1; // the level
        counts->optDataLen = 1;
    }
    return rc;
}

int TUFillCURProps(hTUSes session, Database& db, const QString& table, CursorProps* props)
{
    if (!validSession(session))
        return kTUBadSession;
    const QString path = existingPath(db, table);
    try {
        Table t(db, path);
        const CursorProps p = t.properties();
        if (props)
            *props = p;
        return kTUOk;
    } catch (const EDatabaseError&) {
        return kTUNoDescriptor;
    }
}

int TURebuildTable(hTUSes session, Database& db, const QString& table, const QString& driver,
                   const QString& backupTable, const QString& keyViolTable, const QString& problemTable,
                   const TableDesc& desc)
{
    if (!validSession(session))
        return kTUBadSession;
    const QString path = existingPath(db, table);
    // Only Paradox-kind SQLite files are rebuilt; dBase or unrecognized files answer
    // kTUNotSupported.
    if (isDbase(path, driver) || !SqliteTable::isSqliteFile(path))
        return kTUNotSupported;
    if (desc.fields.isEmpty())
        return kTUNoDescriptor;
    // The copy commits its own Transaction, and the side tables and detaches here need no open
    // transaction.
    if (db.inTransaction())
        throw EDatabaseError(ErrKind::State, QStringLiteral("A table cannot be rebuilt inside a transaction"), {},
                             QStringLiteral("rebuild"));

    // No other workstation may have the table open while its file is replaced.
    LockFile& lock = db.session().lockFile(path, db.dir());
    // Throws TableBusy when another session has the table open. The guard then closes the lock on
    // every exit after it.
    lock.openExclusive();
    const auto unlock = qScopeGuard([&lock] { lock.closeOne(); });
    db.detach(path);

    const QFileInfo fi(path);
    const QString dir = fi.path() + QLatin1Char('/');
    // A hidden folder next to the table, named by process id, so the rename stays within one file
    // system.
    const QString work = dir + QStringLiteral(".rebuild-%1/").arg(::getpid());
    const QString fresh = work + fi.fileName();
    QDir().mkpath(work);
    // After a successful rename fresh is gone, and only the folder is left to remove.
    auto cleanup = [&] {
        if (!db.inTransaction())
            db.detach(fresh);
        QDir(work).removeRecursively();
    };

    try {
        // Phase 0: the new file from the descriptor.
        progress(db, 0, QStringLiteral("Header"), 0);
        SqliteTable::create(db, fresh, desc);
        progress(db, 100, QStringLiteral("Header"), 0);

        // Phase 2: the readable rows. Rejected rows are kept aside and
        // written after the copy (no table is attached inside a transaction).
        std::vector<QList<Value>> keyViolRows, problemRows;
        {
            SqliteTable target(db, fresh, false);
            Salvage from(path, fi.completeBaseName(), desc.fields);
            Transaction tr(db);
            Row row;
            bool problem = false;
            qint64 copied = 0;
            // Rejected rows are kept in memory until the copy ends. Other insert errors propagate,
            // and cleanup leaves the original as it was.
            while (from.next(row, problem)) {
                if (problem) {
                    problemRows.push_back(row.values);
                    continue;
                }
                try {
                    target.insert(row.values);
                    ++copied;
                } catch (const EDatabaseError& e) {
                    if (e.kind() != ErrKind::KeyViolation && e.kind() != ErrKind::Conversion)
                        throw;
                    if (e.kind() == ErrKind::KeyViolation)
                        keyViolRows.push_back(row.values);
                    else
                        problemRows.push_back(readable(row.values, desc.fields));
                }
                // copied does not grow on a failed insert, so while it sits on a multiple of 256,
                // 0 included, each rejection also reports. The percentage comes from the rowid:
                // row 500 of 2000 gives 25, and -1 when the largest rowid is 0.
                if (copied % 256 == 0) {
                    const int pct = from.maxRowid() > 0 ? int(qMin<qint64>(100, row.id * 100 / from.maxRowid())) : -1;
                    progress(db, pct, QStringLiteral("Records copied: %1").arg(copied), 2);
                }
            }
            tr.commit();
            progress(db, 100, QStringLiteral("Records copied: %1").arg(copied), 2);

            // Phase 1: the indexes.
            progress(db, 0, QStringLiteral("Indexes"), 1);
            // The indexes are built after the copy. Leaving the scope closes target and the
            // salvage file before the side tables are written.
            target.regenerateIndexes();
            progress(db, 100, QStringLiteral("Indexes"), 1);
        }
        SideTable keyViol(db, dir + keyViolTable, desc);
        for (const auto& r : keyViolRows)
            keyViol.add(r);
        keyViol.close();
        SideTable problems(db, dir + problemTable, desc);
        for (const auto& r : problemRows)
            problems.add(r);
        problems.close();

        // Phase 8: keep the original as the backup, then put the new file in its place.
        progress(db, 0, QStringLiteral("Rebuild"), 8);
        // The backup is written before the original is touched; a failed copy throws with the
        // original unchanged.
        db.detach(fresh);
        const QString backup = dir + backupTable;
        QFile::remove(backup);
        if (!QFile::copy(path, backup))
            throw EDatabaseError(ErrKind::Io, QStringLiteral("Cannot write the backup %1").arg(backup), {},
                                 QStringLiteral("rebuild"));
        // On failure the original stays and the backup is already written. The final progress
        // answer is ignored since nothing is left to stop.
        if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) != 0) {
            cleanup();
            return kTUIncomplete;
        }
        (void)db.session().progress(100, QStringLiteral("Rebuild"), progressPhase(8));
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
    return kTUOk;
}

} // namespace eng

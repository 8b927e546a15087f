// Table cursor over a backend: key positions, ranges, locks. See Table.h.
#include "engine/Table.h"

#include "engine/Database.h"
#include "engine/DbfFile.h"
#include "engine/ForeignTables.h"
#include "engine/LockFile.h"
#include "engine/OfdLock.h"
#include "engine/Session.h"
#include "engine/SqliteTable.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>

namespace eng {

namespace {

// Each constructed Table takes the next value, so the first cursor id is 1 and none is 0. Record
// locks in the lock file are held per cursor id, so two Tables in one session still lock
// separately. The counter is atomic so tables built on different threads get distinct ids.
std::atomic<quint64> cursorSerial{0};

// The most rows a walk reads in one batch.
constexpr int kMaxBatch = 1024;

// Turns blank text into null so that a blank key field compares like a null one. For example {"",
// 5} becomes {null, 5}. The list is taken by value, so the caller's copy is untouched.
QList<Value> normKey(QList<Value> key)
{
    for (Value& v : key)
        if (v.kind() == Value::Kind::Text && v.toString().isEmpty())
            v = Value();
    return key;
}

// Compares only the leading fields that both lists have and returns the first nonzero result of
// the backend's key comparison. A three-field key against a one-field bound compares just the
// first field, so 0 means the key starts with the bound.
int cmpPrefix(const TableBackend& b, const QList<Value>& key, const QList<Value>& bound, bool nocase)
{
    for (int i = 0; i < bound.size() && i < key.size(); ++i)
        if (const int c = b.compareKeyValues(key[i], bound[i], nocase))
            return c;
    return 0;
}

} // namespace

// Observer on the master data set. Every event except Closed makes the detail re-range on the
// master's current row. The destructor detaches it from the master, so the master never calls into
// a freed link.
struct Table::MasterLink : DataSetObserver {
    Table* detail = nullptr;
    DataSet* master = nullptr;
    QString fields;
    void dataSetEvent(DataSet&, DataSetEvent ev) override
    {
        // A closing master leaves the detail's range as it is.
        if (ev == DataSetEvent::Closed)
            return;
        detail->followMaster();
    }
    ~MasterLink() override
    {
        if (master)
            master->removeObserver(this);
    }
};

Table::Table(Database& db, const QString& nameOrPath) : db_(db), name_(nameOrPath), cursorId_(++cursorSerial)
{
}

// close() may throw, and an exception leaving a destructor would end the program, so it is
// swallowed here.
Table::~Table()
{
    try {
        close();
    } catch (...) {
    }
}

// Used by the setters of name, exclusivity and read-only mode, which decide how the next open goes
// and cannot change an open cursor.
void Table::checkClosed(const char* where) const
{
    if (active())
        throw EDatabaseError(ErrKind::State, QStringLiteral("Cannot perform this operation on an open dataset"), {},
                             QString::fromLatin1(where));
}

void Table::setTableName(const QString& nameOrPath)
{
    checkClosed("setTableName");
    name_ = nameOrPath;
}

void Table::setExclusive(bool on)
{
    checkClosed("setExclusive");
    exclusive_ = on;
}

void Table::setReadOnly(bool on)
{
    checkClosed("setReadOnly");
    readOnly_ = on;
}

QString Table::path() const
{
    // While open, this is the path fixed at open time; while closed, the name is resolved again on
    // each call.
    return active() ? path_ : db_.resolve(name_);
}

bool Table::exists() const
{
    return QFileInfo::exists(db_.resolve(name_));
}

bool Table::canModify() const
{
    // Both this cursor's own flag and the backend's read-only state must allow writes.
    return !readOnly_ && backend_ && !backend_->isReadOnly();
}

// The format goes by suffix and content: a ".dbf" name or a file that is not SQLite goes to
// openForeignTable, and a null result there means no foreign backend took the file, which raises
// Io. The connection is opened first if needed. Foreign backends get exclusive_; SQLite tables get
// readOnly_.
std::unique_ptr<TableBackend> Table::openBackend(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw EDatabaseError(ErrKind::NotFound, QStringLiteral("Table does not exist.\nFile: %1").arg(path), {},
                             QStringLiteral("open"));
    if (!db_.connected())
        db_.open();
    const bool dbf = QFileInfo(path).suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0;
    if (dbf || !SqliteTable::isSqliteFile(path)) {
        std::unique_ptr<TableBackend> b = openForeignTable(path, exclusive_);
        if (b)
            return b;
        throw EDatabaseError(ErrKind::Io, QStringLiteral("Table %1 is damaged or not a table file").arg(path), {},
                             QStringLiteral("open"));
    }
    return std::make_unique<SqliteTable>(db_, path, readOnly_);
}

// With no index name this picks the first primary index; otherwise it picks the index named,
// compared without case. With no primary index and no name, keyNos_ stays empty and nothing is
// thrown. For index fields {"Cliente","Fecha"}, both found among the fields, keyNos_ gets two
// positions and the order is known if the index is ascending. A field name that matches no field
// leaves fewer positions than d.fields, so the order is unknown.
void Table::resolveKey()
{
    keyNos_.clear();
    keyNocase_ = false;
    keyOrderKnown_ = true;
    const QList<FieldDef> fs = backend_->fields();
    for (const IndexDef& d : backend_->indexes()) {
        if (indexName_.isEmpty() ? !d.primary : d.name.compare(indexName_, Qt::CaseInsensitive) != 0)
            continue;
        keyNocase_ = d.caseInsens;
        for (const QString& f : d.fields)
            for (int i = 0; i < fs.size(); ++i)
                if (fs[i].name.compare(f, Qt::CaseInsensitive) == 0)
                    keyNos_ << i;
        // A key expression or a descending index: compareRows cannot tell.
        keyOrderKnown_ = !d.descending && keyNos_.size() == d.fields.size();
        return;
    }
    if (!indexName_.isEmpty())
        throw EDatabaseError(ErrKind::NotFound, QStringLiteral("Index %1 not found in table %2").arg(indexName_, name_),
                             {}, QStringLiteral("setIndexName"));
}

// The order of steps is: path, file check, connection, then the open lock of the lock file (shared
// or exclusive), and only then the backend. If the backend or the key fails, the backend and the
// open lock are undone, so a failed open holds no lock.
QList<FieldDef> Table::doOpen()
{
    path_ = db_.resolve(name_);
    if (!QFileInfo(path_).isFile())
        throw EDatabaseError(ErrKind::NotFound, QStringLiteral("Table does not exist.\nFile: %1").arg(path_), {},
                             QStringLiteral("open"));
    if (!db_.connected())
        db_.open();
    lock_ = &db_.session().lockFile(path_, db_.dir());
    if (exclusive_)
        lock_->openExclusive();
    else
        lock_->openShared();
    try {
        backend_ = openBackend(path_);
        sqlite_ = dynamic_cast<SqliteTable*>(backend_.get());
        resolveKey();
    } catch (...) {
        backend_.reset();
        sqlite_ = nullptr;
        lock_->closeOne();
        lock_ = nullptr;
        throw;
    }
    dropAhead();
    // The default FileStamp has a readMs far in the past, so the first stampAt after an open reads
    // the stamp again. Halving the minimum keeps now - readMs from overflowing.
    stamp_ = FileStamp();
    db_.registerDataSet(this);
    return backend_->fields();
}

// This cursor's record locks are released before its open lock is closed. The field limit is
// dropped, so a reopen reads all fields.
void Table::doClose()
{
    dropAhead();
    if (lock_) {
        lock_->releaseAll(cursorId_);
        lock_->closeOne();
        lock_ = nullptr;
    }
    backend_.reset();
    sqlite_ = nullptr;
    readNames_.clear();
    readCols_ = 0;
    db_.unregisterDataSet(this);
}

// Opens a temporary backend only to read the fields. Any engine error, such as a missing or
// damaged file, gives an empty list instead.
QList<FieldDef> Table::peekFieldDefs()
{
    try {
        std::unique_ptr<TableBackend> b = openBackend(db_.resolve(name_));
        return b->fields();
    } catch (const EDatabaseError&) {
        return {};
    }
}

// When closed, the name is only stored for the next open. When open and the new name fails to
// resolve, the old name and key fields are put back before rethrowing. The range is cleared
// because its bounds were coerced to the old index's fields. The read mask is rebuilt because it
// must include the new key fields.
void Table::setIndexName(const QString& name)
{
    if (!active()) {
        indexName_ = name;
        return;
    }
    checkBrowseMode();
    const QString keep = indexName_;
    indexName_ = name;
    try {
        resolveKey();
    } catch (...) {
        indexName_ = keep;
        resolveKey();
        throw;
    }
    range_ = KeyRange();
    dropAhead();
    if (!readNames_.isEmpty())
        applyReads();
    first();
    notify(DataSetEvent::DataChanged);
}

// An empty list means every field is read. On failure the previous names, or the read-all state,
// are put back before rethrowing.
void Table::setFieldsRead(const QStringList& names)
{
    checkActive("setFieldsRead");
    if (names.isEmpty())
        return readAllFields();
    checkBrowseMode();
    // A filter refuses the limit (setReads), and the names go back.
    const QStringList keep = readNames_;
    readNames_ = names;
    try {
        applyReads();
    } catch (...) {
        readNames_ = keep;
        if (keep.isEmpty())
            readAllFields();
        else
            applyReads();
        throw;
    }
}

void Table::applyReads()
{
    // One flag per field, set for the named fields, the current key fields and the fields of each
    // primary or unique index.
    QList<bool> mask(fieldCount(), false);
    for (const QString& n : std::as_const(readNames_))
        mask[field(n.trimmed()).index()] = true;
    // Positions and ranges need the current index's fields, a post's key
    // checks those of the unique indexes.
    for (int n : std::as_const(keyNos_))
        mask[n] = true;
    for (const IndexDef& d : backend_->indexes())
        if (d.primary || d.unique)
            for (const QString& f : d.fields)
                if (const Field* k = findField(f))
                    mask[k->index()] = true;
    setReads(mask);
    readCols_ = 0;
    // A column bitmask is kept only for an SQLite table of our format with at most 64 stored
    // columns; otherwise readCols_ stays 0 and batches read every column. For example, stored
    // columns 0 and 2 marked give readCols_ = 0b101 = 5. The read-ahead is dropped because its
    // rows were read with the old columns.
    if (sqlite_ && sqlite_->isOwnFormat() && storedCount() <= 64)
        for (int i = 0; i < storedCount(); ++i)
            if (mask[i])
                readCols_ |= quint64(1) << i;
    dropAhead();
}

void Table::readAllFields()
{
    // Nothing to do when no names are set and the DataSet already reads all fields.
    if (readNames_.isEmpty() && readsAll())
        return;
    if (active())
        checkBrowseMode();
    readNames_.clear();
    readCols_ = 0;
    DataSet::readAllFields();
    dropAhead();
    // The current row whole again.
    if (active() && hasRow()) {
        // The current row may hold only some columns, so it is read again by id; if it no longer
        // exists, the cursor goes to the first row.
        if (std::optional<Row> r = fetchId(rowId()))
            setCurrent(*r);
        else
            first();
    }
}

// Takes the first index, in backend order, whose leading fields match the ";"-separated names
// without regard to case. "A;B" matches an index on A,B,C but not one on B,A. An empty string
// matches the first index listed. A primary index is selected by the empty name.
void Table::setIndexFieldNames(const QString& fields)
{
    const QStringList want = fields.split(u';', Qt::SkipEmptyParts);
    for (const IndexDef& d : indexDefs()) {
        bool ok = d.fields.size() >= want.size();
        for (int i = 0; ok && i < want.size(); ++i)
            ok = d.fields[i].compare(want[i].trimmed(), Qt::CaseInsensitive) == 0;
        if (ok) {
            setIndexName(d.primary ? QString() : d.name);
            return;
        }
    }
    throw EDatabaseError(ErrKind::NotFound, QStringLiteral("No index for fields '%1' in table %2").arg(fields, name_),
                         {}, QStringLiteral("setIndexFieldNames"));
}

// Works while closed through a temporary backend, which is destroyed at the end of the statement.
QList<IndexDef> Table::indexDefs()
{
    if (backend_)
        return backend_->indexes();
    return openBackend(db_.resolve(name_))->indexes();
}

QStringList Table::keyFields()
{
    QStringList out;
    for (int n : keyNos_)
        out << fieldAt(n).name();
    return out;
}

// The key values follow keyNos_ order, and the row id breaks ties among equal keys, so a scan can
// resume just after this exact row.
KeyPos Table::posOf(const Row& r) const
{
    KeyPos p;
    for (int n : keyNos_)
        p.key << r.values.value(n);
    p.id = r.id;
    return p;
}

// Keeps at most as many values as the index has fields: three values against a two-field index
// give two. Each value is coerced to its key field's type, and blanks then become null.
QList<Value> Table::coerceKey(const QList<Value>& values) const
{
    const QList<FieldDef> fs = backend_->fields();
    QList<Value> out;
    for (int i = 0; i < values.size() && i < keyNos_.size(); ++i)
        out << coerce(values[i], fs[keyNos_[i]]);
    return normKey(out);
}

// Reads a single row straight from the backend, without the read-ahead. inclusive decides whether
// the row at from itself may be returned.
std::optional<Row> Table::scanOne(std::optional<KeyPos> from, bool inclusive, bool forward)
{
    ScanSpec spec;
    spec.index = indexName_;
    spec.forward = forward;
    spec.from = std::move(from);
    spec.inclusive = inclusive;
    spec.range = range_;
    spec.limit = 1;
    std::vector<Row> rows = backend_->scan(spec);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

// The batch is dropped when it is over 500 ms old or this process has written since it was read.
// Otherwise the file's stamp is checked again when more than 2 ms have passed since the last
// check, unless the write lock held at fetch time still holds. For example, with a fetch at
// t=1000, a move at 1001 skips the check, a move at 1004 reads the stamp, and a move at 1501 drops
// the batch.
bool Table::aheadFresh()
{
    if (!ahead_.valid)
        return false;
    const qint64 now = monotonicMs();
    if (now - ahead_.fetchedMs > 500 || Database::processWriteSerial() != ahead_.writes) {
        dropAhead();
        return false;
    }
    if (now - ahead_.checkedMs > 2 && !lockedSince(ahead_.token)) {
        if (stampAt(now, true) != ahead_.stamp) {
            dropAhead();
            return false;
        }
        ahead_.checkedMs = now;
    }
    return true;
}

// An outer nullopt means "not served, scan instead", and an inner nullopt means there is no row
// beyond r. The lookup tries the row handed out last, then searches the batch. When r is the
// batch's last row and the batch did not reach the end, what follows is unknown. Freshness is
// tested only once r is found, so a miss costs no stamp read.
std::optional<std::optional<Row>> Table::fromAhead(const Row* r, bool forward)
{
    // Rows a caller wants (a grid's) come whole.
    if (!ahead_.valid || ahead_.forward != forward || !r || (ahead_.cols && rowsWanted() > 0))
        return std::nullopt;
    // A walk asks for the row after the one it was given last.
    int i = ahead_.at;
    if (i >= int(ahead_.rows.size()) || ahead_.rows[i].id != r->id) {
        i = 0;
        while (i < int(ahead_.rows.size()) && ahead_.rows[i].id != r->id)
            ++i;
        if (i >= int(ahead_.rows.size()))
            return std::nullopt;
    }
    if (i + 1 >= int(ahead_.rows.size()) && !ahead_.complete)
        return std::nullopt;
    if (!aheadFresh())
        return std::nullopt;
    if (i + 1 >= int(ahead_.rows.size()))
        return std::optional<Row>();
    ahead_.at = i + 1;
    return std::optional<Row>(ahead_.rows[i + 1]);
}

qint64 Table::stampAt(qint64 now, bool fresh)
{
    // A stamp read before a scan can only make a later change look newer,
    // never hide it: one read serves the scans of the next 2 ms.
    if (fresh || now - stamp_.readMs > 2 || stamp_.writes != Database::processWriteSerial()) {
        stamp_.writes = Database::processWriteSerial();
        stamp_.value = backend_->changeStamp();
        stamp_.readMs = now;
    }
    return stamp_.value;
}

std::optional<Row> Table::fillAhead(const Row* r, bool forward)
{
    // A walk that goes on past the batch reads twice as many rows each time.
    constexpr int firstBatch = 32;
    // The rows a caller says it wants come in one batch.
    const bool goingOn = r && ahead_.forward == forward && !ahead_.rows.empty() && ahead_.rows.back().id == r->id;
    const int batch =
        std::max(goingOn ? std::min(ahead_.batch * 2, kMaxBatch) : firstBatch, std::min(rowsWanted(), kMaxBatch));
    const qint64 now = monotonicMs();
    const qint64 stamp = stampAt(now, false);
    ScanSpec spec;
    spec.index = indexName_;
    spec.forward = forward;
    if (r)
        spec.from = posOf(*r);
    spec.range = range_;
    spec.limit = batch;
    // Whole rows are read when a caller wants rows, so that grid rows are never partial.
    spec.columns = rowsWanted() > 0 ? 0 : readCols_;
    std::vector<Row> rows = backend_->scan(spec);
    ahead_.token = lockToken();
    ahead_.cols = spec.columns;
    // A stamp of -1 still returns the batch's first row but leaves the batch unusable for later
    // moves. complete means the backend returned fewer rows than were asked for.
    ahead_.valid = stamp != -1;
    ahead_.batch = batch;
    ahead_.at = 0;
    ahead_.forward = forward;
    ahead_.start = !r;
    ahead_.complete = int(rows.size()) < batch;
    ahead_.stamp = stamp;
    ahead_.fetchedMs = ahead_.checkedMs = now;
    ahead_.writes = Database::processWriteSerial();
    ahead_.rows = std::move(rows);
    if (ahead_.rows.empty())
        return std::nullopt;
    return ahead_.rows.front();
}

std::optional<Row> Table::fetchFirst()
{
    // A batch read from the first row serves the next moves there too,
    // while the write lock held is the one it was read under; a walk that
    // wants more rows than it holds reads them all in one batch instead.
    const bool enough = (ahead_.complete || int(ahead_.rows.size()) >= std::min(rowsWanted(), kMaxBatch)) &&
                        !(ahead_.cols && rowsWanted() > 0);
    if (ahead_.valid && ahead_.start && ahead_.forward && enough && ahead_.token == lockToken() && aheadFresh()) {
        ahead_.at = 0;
        if (ahead_.rows.empty())
            return std::nullopt;
        return ahead_.rows.front();
    }
    return fillAhead(nullptr, true);
}

std::optional<Row> Table::fetchLast()
{
    // Only a forward batch from the first row is reused, so a move to the last row always scans.
    return fillAhead(nullptr, false);
}

std::optional<Row> Table::fetchAfter(const Row& r)
{
    // A hit may be an empty row, meaning the end was reached; it is returned as it is.
    if (auto hit = fromAhead(&r, true))
        return *hit;
    return fillAhead(&r, true);
}

std::optional<Row> Table::fetchBefore(const Row& r)
{
    if (auto hit = fromAhead(&r, false))
        return *hit;
    return fillAhead(&r, false);
}

std::optional<Row> Table::fetchId(RowId id)
{
    // A read by id goes straight to the backend, bypassing the read-ahead.
    return backend_->read(id);
}

quint64 Table::lockToken() const
{
    // Only SQLite tables have a write-lock token; 0 makes lockedSince false for foreign files.
    return sqlite_ ? sqlite_->writeLockToken() : 0;
}

std::optional<Row> Table::fetchForEdit(const Row& current)
{
    // The row handed out last from a batch read under the write lock still
    // held, with no write of this process since: stored as it was read.
    // A row of some columns is written in part (see doUpdate); elsewhere
    // the edit reads the whole row.
    const ReadAhead& a = ahead_;
    // Cleared first, so a row read by id is edited as a whole row.
    editCols_ = 0;
    if (a.valid && a.at < int(a.rows.size()) && a.rows[a.at].id == current.id &&
        a.writes == Database::processWriteSerial() && lockedSince(a.token)) {
        editCols_ = a.cols;
        return a.rows[a.at];
    }
    return fetchId(current.id);
}

std::optional<Row> Table::fetchPosted(RowId id)
{
    // A post marked for patching by doUpdate updates its copy in the read-ahead with the row as
    // stored. When the row cannot be read back, only the mark is cleared.
    std::optional<Row> stored = backend_->readBack(id);
    if (patchId_) {
        if (stored)
            patchAhead(*stored);
        else
            patchId_ = 0;
    }
    return stored;
}

// Returns kOrderUnknown when closed or when the index order cannot be reproduced from field
// values. Otherwise the normalized keys are compared field by field with the backend's comparison
// and the index's case rule, and equal keys are ordered by ascending id.
int Table::compareRows(const Row& a, const Row& b) const
{
    if (!backend_ || !keyOrderKnown_)
        return kOrderUnknown;
    const QList<Value> ka = normKey(posOf(a).key), kb = normKey(posOf(b).key);
    for (int i = 0; i < ka.size(); ++i)
        if (const int c = backend_->compareKeyValues(ka[i], kb.value(i), keyNocase_))
            return c;
    return a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
}

// Each bound is compared on as many leading key fields as it has. With lo = hi = {"B"}, a row
// keyed ("B",3) compares 0 to both and is in range; ("C",1) is above hi and is out.
bool Table::inRange(const Row& r) const
{
    if (range_.isEmpty())
        return true;
    // The row's key fields against a bound, a blank text as null.
    static const Value blank;
    auto against = [&](const QList<Value>& bound) {
        for (int i = 0; i < bound.size() && i < keyNos_.size(); ++i) {
            const Value& v = r.values.at(keyNos_[i]);
            const bool empty = v.kind() == Value::Kind::Text && v.toString().isEmpty();
            if (const int c = backend_->compareKeyValues(empty ? blank : v, bound[i], keyNocase_))
                return c;
        }
        return 0;
    };
    if (!range_.lo.isEmpty() && against(range_.lo) < 0)
        return false;
    if (!range_.hi.isEmpty() && against(range_.hi) > 0)
        return false;
    return true;
}

RowId Table::doInsert(const QList<Value>& values)
{
    return backend_->insert(values);
}

void Table::doUpdate(const Row& old, const QList<Value>& values)
{
    // A row of the read-ahead may be patched after the write only if no one
    // wrote the file since the batch was read.
    patchId_ = 0;
    if (ahead_.valid && ahead_.writes == Database::processWriteSerial() &&
        (lockedSince(ahead_.token) || backend_->changeStamp() == ahead_.stamp))
        patchId_ = old.id;
    // A row read in part: its changed fields only, never the others.
    postedCols_ = editCols_;
    // editCols_ is nonzero only for rows of a batch with a column mask, and applyReads sets such a
    // mask only for an SQLite table, so sqlite_ is set here.
    if (editCols_)
        return sqlite_->updateRead(old.id, values, old.values, editCols_);
    // Under the write lock held since the row was read, with no write of
    // this process since, the row is stored as read: only the changed
    // fields need writing.
    if (sqlite_ && editWrites_ == Database::processWriteSerial() && lockedSince(editToken_))
        sqlite_->updateChanged(old.id, values, old.values);
    else
        backend_->update(old.id, values);
}

// The mark is consumed at once. The batch is dropped when the posted row is missing from it, its
// key changed (its place in the walk or range may differ), or it was posted from other columns
// than the batch holds.
void Table::patchAhead(const Row& stored)
{
    const RowId id = patchId_;
    patchId_ = 0;
    // A row stored from some columns only into a batch of those columns.
    if (!ahead_.valid || id != stored.id || (postedCols_ && postedCols_ != ahead_.cols))
        return dropAhead();
    auto it = std::find_if(ahead_.rows.begin(), ahead_.rows.end(), [id](const Row& r) { return r.id == id; });
    if (it == ahead_.rows.end())
        return dropAhead();
    // Same key, same place in the walk and in the range.
    for (int n : keyNos_)
        if (!(it->values.value(n) == stored.values.value(n)))
            return dropAhead();
    *it = stored;
    // A whole row into a batch of some columns comes as those only.
    if (ahead_.cols && !postedCols_)
        for (int i = 0; i < it->values.size(); ++i)
            if (i >= 64 || !(ahead_.cols & (quint64(1) << i)))
                it->values[i] = Value();
    // The batch takes the write serial of this post, so the post does not invalidate it. Without
    // the write lock, the stamp is read afresh to include this write.
    ahead_.writes = Database::processWriteSerial();
    if (!lockedSince(ahead_.token))
        ahead_.stamp = stampAt(monotonicMs(), true);
}

void Table::doDelete(const Row& r)
{
    backend_->remove(r.id);
}

// A lock already held through lockRecord() is neither taken again nor released at the end of the
// edit. A refused lock raises LockConflict.
void Table::beginRowEdit(const Row& r)
{
    editHeldBefore_ = lock_->heldBy(r.id, cursorId_);
    if (!editHeldBefore_ && !lock_->lockRecord(r.id, cursorId_))
        throw EDatabaseError(ErrKind::LockConflict, lockedText(QFileInfo(path_).fileName()), {},
                             QStringLiteral("edit"));
    // Just after the row's read (edit() reads it, then comes here).
    editToken_ = lockToken();
    editWrites_ = Database::processWriteSerial();
}

void Table::endRowEdit(RowId id, bool posted)
{
    editToken_ = 0;
    editCols_ = 0;
    // After a post inside a transaction, the lock passes to the transaction holder, so the row
    // stays locked until the transaction ends. Otherwise it is released. Locks held before the
    // edit stay.
    if (lock_ && !editHeldBefore_) {
        if (posted && db_.inTransaction())
            lock_->handOver(id, cursorId_, Database::transactionHolder(db_.transactionSerial()));
        else
            lock_->unlockRecord(id, cursorId_);
    }
    editHeldBefore_ = false;
}

// No lock is taken here; the delete is refused only when another session holds the row and this
// session does not.
void Table::beforeDelete(const Row& r)
{
    if (!lock_->heldBySession(r.id) && lock_->lockedElsewhere(r.id))
        throw EDatabaseError(ErrKind::LockConflict, lockedText(QFileInfo(path_).fileName()), {},
                             QStringLiteral("delete"));
}

qint64 Table::countFast()
{
    // Counts through the backend over the current index and range.
    return backend_->count(indexName_, range_);
}

qint64 Table::recordCount()
{
    return DataSet::recordCount();
}

std::optional<QList<Value>> Table::lookupFast(const QList<int>& nos, const QList<Value>& values,
                                              const QList<int>& columns)
{
    // A miss gives an empty list, not nullopt.
    return backend_->locateValues(indexName_, range_, nos, values, Exact, columns).value_or(QList<Value>());
}

std::optional<std::optional<Row>> Table::locateFast(const QList<int>& nos, const QList<Value>& values, int opts)
{
    return backend_->locate(indexName_, range_, nos, values, opts);
}

bool Table::findKey(const QList<Value>& values)
{
    checkBrowseMode();
    const QList<Value> key = coerceKey(values);
    // A key without blanks: the first row with it by an equality seek.
    const bool blank = std::any_of(key.begin(), key.end(), [](const Value& v) { return v.isNull(); });
    std::optional<Row> r = sqlite_ && !key.isEmpty() && !blank ? sqlite_->firstEqual(indexName_, key)
                                                               : scanOne(KeyPos{key, 0}, true, true);
    while (r && cmpPrefix(*backend_, normKey(posOf(*r).key), key, keyNocase_) == 0) {
        if (inRange(*r) && accepts(*r)) {
            setCurrent(*r);
            setBofEof(false, false);
            afterMove();
            return true;
        }
        r = fetchAfter(*r);
    }
    return false;
}

void Table::findNearest(const QList<Value>& values)
{
    checkBrowseMode();
    const QList<Value> key = coerceKey(values);
    // Lands on the first row at or after the key. With none, it lands on the last row with eof;
    // with no rows at all, bof is set too.
    if (settleForward(scanOne(KeyPos{key, 0}, true, true))) {
        setBofEof(false, false);
    } else {
        if (!settleBackward(fetchLast()))
            setEmpty();
        setBofEof(!hasRow(), true);
    }
    afterMove();
}

void Table::setRange(const QList<Value>& lo, const QList<Value>& hi)
{
    checkBrowseMode();
    // Both bounds are coerced to the current key's fields and types.
    range_ = KeyRange{coerceKey(lo), coerceKey(hi)};
    dropAhead();
    first();
    notify(DataSetEvent::DataChanged);
}

void Table::cancelRange()
{
    // With no range, nothing is repositioned or notified.
    if (range_.isEmpty())
        return;
    checkBrowseMode();
    range_ = KeyRange();
    dropAhead();
    first();
    notify(DataSetEvent::DataChanged);
}

void Table::setMasterLink(DataSet* master, const QString& masterFields)
{
    // Resetting the old link removes it from its master. A null master only unlinks, and the
    // current range stays.
    master_.reset();
    if (!master)
        return;
    master_ = std::make_unique<MasterLink>();
    master_->detail = this;
    master_->master = master;
    master_->fields = masterFields;
    master->addObserver(master_.get());
    followMaster();
}

void Table::followMaster()
{
    if (!master_ || !active() || !master_->master->active())
        return;
    QList<Value> vals;
    // The master's current field values, in the order given, become both bounds of the range. A
    // pending edit or insert is cancelled, not posted, before the range changes.
    for (const QString& f : master_->fields.split(u';', Qt::SkipEmptyParts))
        vals << master_->master->field(f.trimmed()).value();
    if (state() == Edit || state() == Insert)
        cancel();
    setRange(vals, vals);
}

bool Table::isRecordLocked()
{
    checkActive("isRecordLocked");
    if (!hasRow())
        return false;
    const RowId id = currentRow().id;
    return lock_->heldBy(id, cursorId_) || lock_->lockedElsewhere(id);
}

bool Table::lockRecord()
{
    checkActive("lockRecord");
    if (!hasRow())
        throw EDatabaseError(ErrKind::State, QStringLiteral("Cannot perform this operation on an empty dataset"), {},
                             QStringLiteral("lockRecord"));
    // Returns false when another holder has the row; it does not throw.
    return lock_->lockRecord(currentRow().id, cursorId_);
}

void Table::unlockRecord()
{
    checkActive("unlockRecord");
    if (hasRow())
        lock_->unlockRecord(currentRow().id, cursorId_);
}

void Table::releaseLocks()
{
    if (lock_)
        lock_->releaseAll(cursorId_);
}

void Table::pack()
{
    checkActive("pack");
    // Only an exclusive open may pack. This cursor's record locks are released before the backend
    // packs.
    if (!exclusive_)
        throw EDatabaseError(ErrKind::TableBusy, QStringLiteral("Table %1 must be opened exclusively").arg(name_), {},
                             QStringLiteral("pack"));
    checkBrowseMode();
    lock_->releaseAll(cursorId_);
    backend_->pack();
    first();
    notify(DataSetEvent::DataChanged);
}

void Table::regenerateIndexes()
{
    checkActive("regenerateIndexes");
    backend_->regenerateIndexes();
    first();
}

void Table::addIndex(const IndexDef& index)
{
    if (backend_) {
        backend_->addIndex(index);
        return;
    }
    openBackend(db_.resolve(name_))->addIndex(index);
}

void Table::deleteIndex(const QString& name)
{
    if (backend_) {
        // Deleting the current index first switches the cursor to the primary key, so the cursor
        // is not left on a dropped index.
        if (name.compare(indexName_, Qt::CaseInsensitive) == 0)
            setIndexName(QString());
        backend_->deleteIndex(name);
        return;
    }
    openBackend(db_.resolve(name_))->deleteIndex(name);
}

TableDesc Table::describe()
{
    std::unique_ptr<TableBackend> temp;
    TableBackend* b = backend_.get();
    if (!b) {
        temp = openBackend(db_.resolve(name_));
        b = temp.get();
    }
    TableDesc d;
    d.type = b->tableType();
    // Level "4" for dBase, "7" for every other type.
    d.level = d.type == QLatin1String("DBASE") ? QStringLiteral("4") : QStringLiteral("7");
    d.fields = b->fields();
    d.indexes = b->indexes();
    return d;
}

CursorProps Table::properties()
{
    const TableDesc d = describe();
    return CursorProps{d.type, int(d.fields.size()), int(d.indexes.size())};
}

void Table::emptyTable()
{
    // A closed table is opened for the job and closed again at the end.
    const bool wasOpen = active();
    if (!wasOpen)
        open();
    checkBrowseMode();
    if (!canModify())
        throw EDatabaseError(ErrKind::State, QStringLiteral("Cannot modify a read-only dataset"), {},
                             QStringLiteral("emptyTable"));
    // The deletes run in one transaction. The range is lifted so rows outside it go too, and it is
    // put back before the commit. Each pass takes the first remaining row until none is left.
    // beforeDelete refuses a row another session holds.
    Transaction t(db_);
    const KeyRange keep = range_;
    range_ = KeyRange();
    dropAhead();
    for (std::optional<Row> r = fetchFirst(); r; r = fetchFirst()) {
        beforeDelete(*r);
        backend_->remove(r->id);
    }
    range_ = keep;
    dropAhead();
    t.commit();
    first();
    notify(DataSetEvent::DataChanged);
    if (!wasOpen)
        close();
}

void Table::create(Database& db, const QString& name, const TableDesc& desc)
{
    const QString path = db.resolve(name);
    // Level "4", type "DBASE" or a ".dbf" name gives a dBase file; anything else gives an SQLite
    // table.
    const bool dbf = desc.level == QLatin1String("4") ||
                     desc.type.compare(QLatin1String("DBASE"), Qt::CaseInsensitive) == 0 ||
                     QFileInfo(path).suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0;
    if (!dbf) {
        SqliteTable::create(db, path, desc);
        return;
    }
    // Each field kind maps to a dBase type with a fixed length. For example, Currency becomes
    // N(20,4) and Float becomes F(20,6). Kinds with no mapping raise General before any file is
    // written.
    QList<DbfField> fields;
    for (const FieldDef& f : desc.fields) {
        DbfField d;
        d.name = f.name;
        switch (f.type) {
        case FieldType::Text:
            d.type = 'C';
            d.length = f.size;
            break;
        case FieldType::SmallInt:
            d.type = 'N';
            d.length = 6;
            break;
        case FieldType::Integer:
        case FieldType::AutoInc:
            d.type = 'N';
            d.length = 9;
            break;
        case FieldType::Float:
            d.type = 'F';
            d.length = 20;
            d.decimals = 6;
            break;
        case FieldType::Currency:
            d.type = 'N';
            d.length = 20;
            d.decimals = 4;
            break;
        case FieldType::Bool:
            d.type = 'L';
            d.length = 1;
            break;
        case FieldType::Date:
            d.type = 'D';
            d.length = 8;
            break;
        case FieldType::Memo:
            d.type = 'M';
            d.length = 10;
            break;
        default:
            throw EDatabaseError(ErrKind::General,
                                 QStringLiteral("Cannot create table %1: field '%2' of kind %3 has no dBase form")
                                     .arg(path, f.name, fieldTypeName(f.type)),
                                 {}, QStringLiteral("create"));
        }
        fields << d;
    }
    DbfFile::create(path, fields);
    // Indexes are added through a foreign backend opened exclusively; a null backend raises Io.
    if (!desc.indexes.isEmpty()) {
        std::unique_ptr<TableBackend> b = openForeignTable(path, true);
        if (!b)
            throw EDatabaseError(ErrKind::Io, QStringLiteral("Cannot create table %1").arg(path), {},
                                 QStringLiteral("create"));
        for (const IndexDef& i : desc.indexes)
            b->addIndex(i);
    }
}

} // namespace eng

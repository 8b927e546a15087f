// Table: a live cursor over one table file, in the order of its current
// index (the primary key unless an index name is set), key-positioned: each
// move runs a short indexed query and keeps nothing open, so other
// workstations' posts show at the next move (dirty read).
//
// The file is found by name in the database's folder without regard to case
// (".db" added to a name without extension) or by full path, and its format
// by content: SQLite files are Paradox-kind tables; ".DBF" and genuine
// Paradox files go to the foreign-format backends.
//
// Opening takes the open lock of the table's lock file (shared, or exclusive
// with setExclusive(true)); a conflict raises TableBusy. edit() takes the
// record lock of the row (LockConflict when another session holds it) and
// drops it at post/cancel unless lockRecord() took it explicitly; explicit
// locks stay until unlockRecord(), releaseLocks() or close().
#pragma once

#include "engine/DataSet.h"
#include "engine/nrv_engine_export.h"

#include <QStringList>
#include <limits>

namespace eng {

class Database;
class LockFile;
class SqliteTable;

struct CursorProps {
    QString tableType; // "PARADOX" | "DBASE"
    int fieldCount = 0;
    int indexCount = 0;
};

class NRV_ENGINE_EXPORT Table : public DataSet {
public:
    explicit Table(Database& db, const QString& nameOrPath = {});
    ~Table() override;

    Database& database() const { return db_; }
    // Settable while closed (throws State when open).
    void setTableName(const QString& nameOrPath);
    const QString& tableName() const { return name_; }
    void setExclusive(bool on);
    bool exclusive() const { return exclusive_; }
    void setReadOnly(bool on);
    bool readOnly() const { return readOnly_; }
    // The resolved file of the table.
    QString path() const;
    bool exists() const;

    // Index by name ("" = primary key). Repositions on the first row when open.
    void setIndexName(const QString& name);
    const QString& indexName() const { return indexName_; }
    // The index whose leading fields are the given ones ("A;B").
    void setIndexFieldNames(const QString& fields);
    QList<IndexDef> indexDefs();
    // Fields of the current index.
    QStringList keyFields();

    // Goes to the first visible row whose leading key fields equal values;
    // false (position kept) when there is none.
    bool findKey(const QList<Value>& values);
    // Goes to the first visible row with key >= values (the last row and
    // eof when there is none).
    void findNearest(const QList<Value>& values);
    // Limits the rows to lo <= key <= hi on the leading fields given;
    // inclusive, blank = lowest. Goes to the first row of the range.
    void setRange(const QList<Value>& lo, const QList<Value>& hi);
    void cancelRange();
    bool hasRange() const { return !range_.isEmpty(); }
    // Detail cursor: range on the current index = the master's fields ("A;B")
    // of its current row, followed on every move of the master.
    void setMasterLink(DataSet* master, const QString& masterFields);

    // The fields a walk reads (names, calculated ones too), "put back" with
    // readAllFields() (close and refresh() do it too). Meanwhile batches
    // read only those columns of a table file of ours and the fields of the
    // current index and of the unique ones (other backends read every
    // column), calculated fields are computed only when one of them is
    // named, and reading or setting any other field throws State. An edit
    // under a transaction's write lock writes the changed fields only; one
    // outside reads the whole row first. Refused (State) while filtered;
    // an edit pending is posted first.
    void setFieldsRead(const QStringList& names);
    void readAllFields() override;
    const QStringList& fieldsRead() const { return readNames_; }

    // Record locks on the current row (see above). isRecordLocked is true when
    // this cursor holds it or another session does; it takes no lock.
    bool isRecordLocked();
    bool lockRecord();
    void unlockRecord();
    void releaseLocks();

    // Maintenance; pack needs an exclusive open.
    void pack();
    void regenerateIndexes();
    void addIndex(const IndexDef& index);
    void deleteIndex(const QString& name);
    TableDesc describe();
    CursorProps properties();
    // Deletes every row (exclusive open not needed).
    void emptyTable();

    // Creates (replacing) the table file name in db from desc: level "7" /
    // type "PARADOX" an SQLite table file, level "4" / type "DBASE" or a
    // ".DBF" name a dBase file (kinds without a dBase form throw General).
    static void create(Database& db, const QString& name, const TableDesc& desc);

    bool canModify() const override;
    QString displayName() const override { return name_; }
    qint64 recordCount() override;
    // The order of the current index, from the backend's key order.
    int compareRows(const Row& a, const Row& b) const override;

protected:
    QList<FieldDef> doOpen() override;
    void doClose() override;
    QList<FieldDef> peekFieldDefs() override;
    std::optional<Row> fetchFirst() override;
    std::optional<Row> fetchLast() override;
    std::optional<Row> fetchAfter(const Row& r) override;
    std::optional<Row> fetchBefore(const Row& r) override;
    std::optional<Row> fetchId(RowId id) override;
    std::optional<Row> fetchPosted(RowId id) override;
    std::optional<Row> fetchForEdit(const Row& current) override;
    bool inRange(const Row& r) const override;
    RowId doInsert(const QList<Value>& values) override;
    void doUpdate(const Row& old, const QList<Value>& values) override;
    void doDelete(const Row& r) override;
    void beginRowEdit(const Row& r) override;
    void endRowEdit(RowId id, bool posted) override;
    void beforeDelete(const Row& r) override;
    qint64 countFast() override;
    std::optional<std::optional<Row>> locateFast(const QList<int>& nos, const QList<Value>& values, int opts) override;
    std::optional<QList<Value>> lookupFast(const QList<int>& nos, const QList<Value>& values,
                                           const QList<int>& columns) override;

private:
    // Puts index, range and filter back, also on a closed table.
    friend class TableState;
    std::unique_ptr<TableBackend> openBackend(const QString& path);
    void resolveKey();
    KeyPos posOf(const Row& r) const;
    QList<Value> coerceKey(const QList<Value>& values) const;
    std::optional<Row> scanOne(std::optional<KeyPos> from, bool inclusive, bool forward);
    // Read-ahead: rows fetched with the last move (32, twice as many each
    // time a walk goes on past them, up to 1024), used while the
    // file's change stamp stays the same and for at most half a second (a
    // share may report a change late). Writes of this process drop it at
    // once; the stamp is checked again when a move comes more than 2 ms
    // after the last check, so a user's next action always sees other
    // writers' changes while a loop of moves runs from memory. A batch read
    // under a transaction's write lock of the file needs no stamp while
    // that lock holds: no one else can write the file meanwhile. A batch
    // read from the first row also serves the moves to the first row, and
    // rows a caller says it wants (DataSet::rowsWanted()) come in one batch.
    std::optional<std::optional<Row>> fromAhead(const Row* r, bool forward);
    // Whether the read-ahead may still be used (dropped when not).
    bool aheadFresh();
    // The file's change stamp at monotonic time now: read again when fresh,
    // when the last read is over 2 ms old or this process wrote since.
    qint64 stampAt(qint64 now, bool fresh);
    struct FileStamp {
        qint64 value = 0;
        qint64 readMs = std::numeric_limits<qint64>::min() / 2;
        quint64 writes = 0;
    };
    FileStamp stamp_;
    // The backend's Database::writeLockToken(), 0 for foreign files.
    quint64 lockToken() const;
    // True when token names the write lock this transaction holds now.
    bool lockedSince(quint64 token) const { return token != 0 && token == lockToken(); }
    std::optional<Row> fillAhead(const Row* r, bool forward);
    // The fields read into the DataSet's mask and the columns of batches.
    void applyReads();
    QStringList readNames_;
    quint64 readCols_ = 0; // the columns batches read (bits), 0 = all
    // The row being edited came from a batch of these columns (0 = whole),
    // and so did the row of the last post.
    quint64 editCols_ = 0;
    quint64 postedCols_ = 0;
    void dropAhead() { ahead_.valid = false; }
    // A post of this table that keeps the row's key updates its copy in the
    // read-ahead instead of dropping it.
    void patchAhead(const Row& stored);
    RowId patchId_ = 0;
    struct ReadAhead {
        bool valid = false;
        bool forward = true;
        bool complete = false; // the batch reached the end
        bool start = false;    // read from the first (forward) or last row
        int batch = 0;         // rows asked for
        int at = 0;            // the row handed out last
        qint64 stamp = 0;
        qint64 fetchedMs = 0; // monotonic time of the fetch
        qint64 checkedMs = 0; // monotonic time of the last stamp check
        quint64 writes = 0;   // the process's write serial at the fetch
        quint64 token = 0;    // the write lock held at the fetch
        quint64 cols = 0;     // the columns read (bits), 0 = every one
        std::vector<Row> rows;
    };
    ReadAhead ahead_;
    // The write lock held and the process's write serial when the row being
    // edited was read: while both stay, it is stored as read.
    quint64 editToken_ = 0;
    quint64 editWrites_ = 0;
    void followMaster();
    void checkClosed(const char* where) const;

    Database& db_;
    QString name_;
    QString path_;
    bool exclusive_ = false;
    bool readOnly_ = false;
    QString indexName_;
    std::unique_ptr<TableBackend> backend_;
    SqliteTable* sqlite_ = nullptr; // backend_ when a table file of ours
    QList<int> keyNos_;
    bool keyNocase_ = false;
    bool keyOrderKnown_ = true; // the index orders by its fields, ascending
    KeyRange range_;
    LockFile* lock_ = nullptr;
    quint64 cursorId_;
    bool editHeldBefore_ = false;
    struct MasterLink;
    std::unique_ptr<MasterLink> master_;
};

} // namespace eng

// DataSet: the cursor interface that tables, queries and memory tables share.
//
// A dataset walks rows one at a time. Moves, edits and posts work on the
// current row; fields are reached by name (without regard to case) and read
// and write as their kind. Filters (a text expression and/or a callback)
// hide rows; calculated fields are filled by onCalcFields after every fetch.
// Derived classes supply the storage through the fetch*/do* hooks and keep
// no position of their own: every move starts from the current row.
//
//   Inactive --open--> Browse --edit--> Edit --post/cancel--> Browse
//                      Browse --append/insert--> Insert --post/cancel--> Browse
//   Moving or closing while in Edit/Insert posts first (close cancels).
//
// After a post the cursor is on the posted row when it is still visible,
// else on the next visible row (the previous one at the end). After remove
// it is on the next row, or on the new last row with eof set.
#pragma once

#include "engine/FieldValue.h"
#include "engine/TableBackend.h"
#include "engine/nrv_engine_export.h"

#include <QList>
#include <QString>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace eng {

class DataSet;
class FilterExpr;

// A value as a field of that type reads it as text (Field::asString()).
NRV_ENGINE_EXPORT QString textOf(const Value& v, FieldType type);

class NRV_ENGINE_EXPORT Field {
public:
    Field(DataSet* ds, int no, FieldDef def, bool calculated);

    const QString& name() const { return def_.name; }
    FieldType type() const { return def_.type; }
    int size() const { return def_.size; }
    const FieldDef& def() const { return def_; }
    bool isCalculated() const { return calc_; }
    int index() const { return no_; }
    DataSet& dataSet() const { return *ds_; }

    // Reads of the current row; a null reads as 0, "", false, an invalid date.
    Value value() const;
    bool isNull() const;
    qint64 asInt() const { return stored().toInt(); }
    int asInteger() const { return int(stored().toInt()); }
    double asFloat() const { return stored().toDouble(); }
    nrv::Currency asCurrency() const { return stored().toCurrency(); }
    bool asBool() const { return stored().toBool(); }
    QString asString() const;
    QDate asDate() const { return stored().toDate(); }
    QDateTime asDateTime() const { return stored().toDateTime(); }

    // Writes need Edit or Insert state (calculated fields: inside
    // onCalcFields); the value is converted to the field's kind (texts cut
    // to size). Throws State / Conversion.
    void set(const Value& v);
    void clear() { set(Value()); }

    // The text for display: onGetText when set, else the display format
    // applied (numbers, currency, dates), else the plain text.
    QString displayText() const;
    void setDisplayFormat(const QString& fmt) { displayFormat_ = fmt; }
    const QString& displayFormat() const { return displayFormat_; }
    void setReadOnly(bool ro) { readOnly_ = ro; }
    bool readOnly() const { return readOnly_; }
    // Text handler (the original's OnGetText): (field, displayText) -> text.
    std::function<QString(const Field&, bool)> onGetText;

private:
    friend class DataSet;
    // The value of the current row in place (value() copies it).
    const Value& stored() const;
    DataSet* ds_;
    int no_;
    FieldDef def_;
    bool calc_;
    bool readOnly_ = false;
    QString displayFormat_;
};

enum class DataSetEvent { Opened, Closed, Scrolled, RecordChanged, DataChanged, StateChanged };

class DataSetObserver {
public:
    virtual ~DataSetObserver() = default;
    virtual void dataSetEvent(DataSet& ds, DataSetEvent ev) = 0;
    // The dataset is being destroyed: forget it (it must not be used).
    virtual void dataSetGone(DataSet&) {}
};

// What a DataChanged event changed: one row posted or removed (by its id),
// nothing stored (a cancelled edit), or anything (refetch every row). A
// posted row comes as stored when it is visible (row is null when not).
struct RowChange {
    enum Kind { Any, Nothing, Inserted, Updated, Deleted };
    Kind kind = Any;
    RowId id = 0;
    const Row* row = nullptr;
};

struct Bookmark {
    RowId id = 0;
    bool valid = false;
};

enum LocateOpt { Exact = 0, CaseInsensitive = 1, Partial = 2 };

class NRV_ENGINE_EXPORT DataSet {
public:
    enum State { Inactive, Browse, Edit, Insert, CalcFields };

    DataSet();
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // Opens on the first row. Throws the engine error of the storage.
    void open();
    // Cancels a pending edit and closes; a closed dataset keeps its fields.
    void close();
    bool active() const { return state_ != Inactive; }
    void setActive(bool on) { on ? open() : close(); }
    State state() const { return state_; }

    void first();
    void last();
    // true when the cursor moved; at the end eof() becomes true instead.
    bool next();
    bool prior();
    // Moves by n rows (negative backwards); returns the rows moved.
    int moveBy(int n);
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool isEmpty() const { return !hasRow_; }
    // Visible rows (range and filter honoured).
    virtual qint64 recordCount();
    // 1-based number of the current row in the visible order, 0 when empty.
    qint64 recNo();

    // Fields by name, without regard to case. field() throws NotFound.
    Field& field(const QString& name);
    Field& fieldByName(const QString& name) { return field(name); }
    Field* findField(const QString& name);
    int fieldCount();
    Field& fieldAt(int i);
    QList<FieldDef> fieldDefs();
    // Declares a calculated field (kept across close and open).
    void addCalcField(const FieldDef& def);
    std::function<void(DataSet&)> onCalcFields;

    // First visible row, from the first, whose fields (names separated by
    // ";") match values; opts LocateOpt bits. Failure keeps the position.
    virtual bool locate(const QString& fields, const QList<Value>& values, int opts = Exact);
    // The values of fields ("A;B") of the first row matching keyFields, or
    // an empty list; does not move.
    QList<Value> lookup(const QString& keyFields, const QList<Value>& keyValues, const QString& resultFields);
    // lookup() by field numbers (Field::index()), for walks that look up
    // on every row.
    QList<Value> lookup(const QList<int>& keyNos, const QList<Value>& keyValues, const QList<int>& resultNos);

    // Text filter in the engine's syntax: comparisons (= <> < > <= >=) of
    // fields (bare or "quoted") with 'texts', numbers, dates 'dd/mm/yyyy',
    // joined by and / or / not and parentheses. Applies while filtered().
    // A filter that does not parse throws General at setFiltered/open.
    void setFilter(const QString& expr);
    const QString& filter() const { return filterText_; }
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }
    // Record filter (the original's OnFilterRecord): applies while filtered().
    void setFilterFn(std::function<bool(DataSet&)> fn);

    Bookmark bookmark() const;
    // Goes to the bookmarked row; throws NotFound when it is gone.
    void gotoBookmark(const Bookmark& b);
    bool bookmarkValid(const Bookmark& b);

    // Edit cycle; edit() and remove() on an empty dataset throw State.
    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    void remove();
    // Stores a row directly (no cursor move, no events): values in stored
    // field order, converted to the fields' kinds. For bulk copies.
    RowId insertRow(const QList<Value>& values);
    // Re-reads the current row (and repositions when it is gone).
    void refresh();
    // Writes cached changes to disk: every post is already durable.
    void flushBuffers() {}
    virtual bool canModify() const { return true; }

    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disabled_ > 0; }
    // Observers are told of every event until removed, and told when the
    // dataset goes.
    void addObserver(DataSetObserver* o);
    void removeObserver(DataSetObserver* o);
    // During a DataChanged event: what changed.
    const RowChange& lastChange() const { return change_; }

    std::function<void(DataSet&)> afterPost;
    std::function<void(DataSet&)> afterScroll;
    std::function<void(DataSet&)> afterOpen;
    std::function<void(DataSet&)> beforePost;

    // The current row id (0 when empty) and its stored values.
    RowId rowId() const { return hasRow_ ? cur_.id : 0; }
    // Every visible row in order, without moving (for grids and copies).
    std::vector<Row> visibleRows();
    // Up to limit visible rows after row from (from the first or the last
    // when null), forward or backward, without moving (for grids that
    // fetch as they scroll).
    std::vector<Row> visibleRows(const Row* from, int limit, bool forward = true);
    // The order of two visible rows in the cursor (<0, 0, >0), or
    // kOrderUnknown when the dataset cannot tell without reading.
    static constexpr int kOrderUnknown = INT_MIN;
    virtual int compareRows(const Row&, const Row&) const { return kOrderUnknown; }
    // The display texts of every field (calculated ones included) for row r,
    // without moving the cursor.
    QStringList rowTexts(const Row& r);
    // The name used in messages.
    virtual QString displayName() const { return QStringLiteral("dataset"); }
    // Whether field no is read (every field unless a walk named those it
    // reads, see Table::setFieldsRead).
    bool reads(int no) const { return reads_.isEmpty() || (no >= 0 && no < reads_.size() && reads_[no]); }
    bool readsAll() const { return reads_.isEmpty(); }

protected:
    // --- storage hooks ---
    // Opens the storage and returns the stored fields.
    virtual QList<FieldDef> doOpen() = 0;
    virtual void doClose() = 0;
    // The stored fields of a closed dataset when they can be known (for
    // fields reached before the first open), else empty.
    virtual QList<FieldDef> peekFieldDefs() { return {}; }
    virtual std::optional<Row> fetchFirst() = 0;
    virtual std::optional<Row> fetchLast() = 0;
    virtual std::optional<Row> fetchAfter(const Row& r) = 0;
    virtual std::optional<Row> fetchBefore(const Row& r) = 0;
    virtual std::optional<Row> fetchId(RowId id) = 0;
    // The row as stored by the post that just wrote id.
    virtual std::optional<Row> fetchPosted(RowId id) { return fetchId(id); }
    // The current row as stored now, read again for an edit.
    virtual std::optional<Row> fetchForEdit(const Row& current) { return fetchId(current.id); }
    // Whether a row lies in the current range (tables).
    virtual bool inRange(const Row&) const { return true; }
    virtual RowId doInsert(const QList<Value>& values) = 0;
    virtual void doUpdate(const Row& old, const QList<Value>& values) = 0;
    virtual void doDelete(const Row& r) = 0;
    // Edit hooks: take / drop the row lock (tables); posted is false for a
    // cancelled edit.
    virtual void beginRowEdit(const Row&) {}
    virtual void endRowEdit(RowId, bool /*posted*/) {}
    virtual void beforeDelete(const Row&) {}
    // Fast count of the range without filter, or -1.
    virtual qint64 countFast() { return -1; }
    // Storage-side locate without filter, or std::nullopt to walk.
    virtual std::optional<std::optional<Row>> locateFast(const QList<int>&, const QList<Value>&, int)
    {
        return std::nullopt;
    }
    // Storage-side lookup without filter: the values of the fields columns
    // of the row locate would find (an empty list when none), or
    // std::nullopt to locate.
    virtual std::optional<QList<Value>> lookupFast(const QList<int>&, const QList<Value>&, const QList<int>&)
    {
        return std::nullopt;
    }

    // --- for derived classes ---
    bool accepts(const Row& r);
    bool filterActive() const;
    void setCurrent(const Row& r);
    void setEmpty();
    void notify(DataSetEvent ev);
    // Notifies DataChanged with lastChange() set to what changed.
    void notifyChange(RowChange::Kind kind, RowId id = 0, const Row* row = nullptr);
    void checkActive(const char* where) const;
    // Posts a pending edit (moves do this first).
    void checkBrowseMode();
    const Row& currentRow() const { return cur_; }
    bool hasRow() const { return hasRow_; }
    int storedCount() const { return storedCount_; }
    // Moves to the first visible row at or after candidate r (forward) and
    // sets the current row; false when there is none.
    bool settleForward(std::optional<Row> r);
    bool settleBackward(std::optional<Row> r);
    void afterMove();
    void setBofEof(bool bof, bool eof)
    {
        bof_ = bof;
        eof_ = eof;
    }
    QList<int> fieldNumbers(const QString& fields);
    // How many rows the fetch that is running will ask for one after the
    // other (visibleRows()), 0 when unknown: a storage may read them at once.
    int rowsWanted() const { return wanted_; }
    // The fields read, by number (empty = all): reading or setting another
    // field throws State, and calculated fields are computed only when one
    // of them is read. Refused (State) while filtered: a filter may look at
    // any field.
    void setReads(QList<bool> mask);
    // Every field read again; a table reads full rows again.
    virtual void readAllFields();
    // Values of a locate converted to the kinds of the fields nos.
    QList<Value> locateKey(const QList<int>& nos, const QList<Value>& values, int opts) const;

private:
    bool locateNos(const QList<int>& nos, const QList<Value>& values, int opts);
    void buildFields(const QList<FieldDef>& stored);
    void calcFields();
    void reposition(const Row& oldPos, bool rowVisible, const std::optional<Row>& stored);
    Value& slot(int no);
    const Value& slotConst(int no) const;
    [[noreturn]] void notRead(int no, const char* where) const;
    friend class Field;

    State state_ = Inactive;
    std::vector<std::unique_ptr<Field>> fields_;
    QList<FieldDef> calcDefs_;
    int storedCount_ = 0;
    Row cur_;
    QList<Value> calc_;
    Row saved_; // row before edit/insert
    bool savedHad_ = false;
    bool hasRow_ = false;
    bool eof_ = true;
    bool bof_ = true;
    QString filterText_;
    bool filtered_ = false;
    std::unique_ptr<FilterExpr> filterExpr_;
    std::function<bool(DataSet&)> filterFn_;
    bool inFilterFn_ = false;
    int disabled_ = 0;
    QList<DataSetObserver*> observers_;
    RowChange change_;
    bool stale_ = false; // a write failed part-way since the last change told
    int wanted_ = 0;
    QList<bool> reads_;    // the fields read, empty = all
    bool calcRead_ = true; // a calculated field is among them
    bool allRead_ = false; // rowTexts(): every field of the row given
};

} // namespace eng

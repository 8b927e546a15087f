// TableBackend: the storage of one table file as the Table cursor needs it.
//
// A backend knows the table's fields and indexes and hands out rows in the
// order of an index, by key position, in small batches: the cursor never
// keeps a statement or a read lock between two calls. Every row has a stable
// row id (SQLite rowid, dBase record number) that bookmarks and record locks
// use. The SQLite backend serves Paradox-kind tables; the foreign-format
// backends (dBase .DBF, read-only Paradox) come from openForeignTable().
//
// Key order: rows are ordered by the index fields, null lowest, then by row
// id. A position is a key (all the index fields, or a leading prefix) and,
// for a full key, a row id. Ranges compare the leading fields of the key with
// bounds of any length, inclusively; a null in a bound is the lowest value.
// Values passed in and out are in field order, already of the field's kind
// (see coerce()); blanks are nulls.
#pragma once

#include "engine/FieldValue.h"
#include "engine/nrv_engine_export.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace eng {

using RowId = qint64;

struct Row {
    RowId id = 0;
    QList<Value> values; // one per field, in field order
};

// Inclusive bounds on the leading key fields; empty list = unbounded.
struct KeyRange {
    QList<Value> lo;
    QList<Value> hi;
    bool isEmpty() const { return lo.isEmpty() && hi.isEmpty(); }
};

struct KeyPos {
    QList<Value> key; // index fields or a leading prefix of them
    RowId id = 0;     // tiebreak, used only when key is complete
};

struct ScanSpec {
    QString index; // index name; "" = primary key, or record order without one
    bool forward = true;
    // Start: none = the first (forward) or last (backward) row of the range;
    // else the rows after (forward) / before (backward) this position, or at
    // it too when inclusive (with a prefix key: every row of that prefix).
    std::optional<KeyPos> from;
    bool inclusive = false;
    KeyRange range;
    int limit = 1; // at most this many rows
    // The fields to read, a bit per field number (0 = all); the others come
    // as nulls. Backends that cannot read some columns read them all.
    quint64 columns = 0;
};

class NRV_ENGINE_EXPORT TableBackend {
public:
    virtual ~TableBackend() = default;

    virtual QString path() const = 0;      // absolute file path
    virtual QString tableName() const = 0; // the name SQL uses
    virtual QString tableType() const = 0; // "PARADOX" | "DBASE"
    virtual bool isReadOnly() const = 0;
    virtual QList<FieldDef> fields() const = 0;
    // The primary key first (flagged primary) when the table has one.
    virtual QList<IndexDef> indexes() const = 0;

    // Rows in key order of spec.index; throws NotFound for an unknown index.
    virtual std::vector<Row> scan(const ScanSpec& spec) = 0;
    // The row with that id, or none when it no longer exists.
    virtual std::optional<Row> read(RowId id) = 0;
    // Number of rows within range in the order of index.
    virtual qint64 count(const QString& index, const KeyRange& range) = 0;

    // Write operations; KeyViolation on a duplicate unique key, State on a
    // read-only table. insert returns the new row id; values of auto-increment
    // fields that are null are assigned. Row ids of other rows never change.
    virtual RowId insert(const QList<Value>& values) = 0;
    virtual void update(RowId id, const QList<Value>& values) = 0;
    virtual void remove(RowId id) = 0;
    // The row written last by insert/update as stored (auto values filled).
    virtual std::optional<Row> readBack(RowId id) { return read(id); }

    // The order of key values in this backend's indexes (null lowest); the
    // cursor's range checks use it. The default is compareValues().
    virtual int compareKeyValues(const Value& a, const Value& b, bool caseInsensitive) const
    {
        return compareValues(a, b, caseInsensitive);
    }

    // A stamp that changes whenever the file's content may have changed (any
    // writer, this process or another); -1 when the backend cannot tell, in
    // which case cursors read no rows ahead.
    virtual qint64 changeStamp() { return -1; }

    virtual void addIndex(const IndexDef& index) = 0;
    virtual void deleteIndex(const QString& name) = 0;
    virtual void regenerateIndexes() = 0;
    // Rewrites the file without deleted records (the caller holds it
    // exclusively). Row ids may change.
    virtual void pack() = 0;

    // The first row at or after (forward) from, in the order of index, within
    // range, whose fields match; opts as DataSet::locate (1 = case-insensitive,
    // 2 = partial). The default walks scan() in batches.
    virtual std::optional<Row> locate(const QString& index, const KeyRange& range, const QList<int>& fieldNos,
                                      const QList<Value>& values, int opts);
    // The values of the fields columns (in that order) of the row locate()
    // finds, or none. The default reads the whole row.
    virtual std::optional<QList<Value>> locateValues(const QString& index, const KeyRange& range,
                                                     const QList<int>& fieldNos, const QList<Value>& values, int opts,
                                                     const QList<int>& columns);
};

// True when the fields fieldNos of r match values as locate() means it
// (opts bit 1 case-insensitive, bit 2 partial: texts by prefix); a blank
// value matches a blank field.
bool rowMatches(const Row& r, const QList<int>& fieldNos, const QList<Value>& values, int opts);

// The foreign-format backends come from engine/ForeignTables.h:
//   std::unique_ptr<TableBackend> openForeignTable(const QString& path, bool exclusive);
// which returns null when the file is not a .DBF or a genuine Paradox table.

} // namespace eng

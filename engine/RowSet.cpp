// RowSet: in-memory rows behind queries and memory tables.
#include "engine/RowSet.h"

#include <algorithm>

namespace eng {

RowSet::RowSet() = default;
RowSet::~RowSet() = default;

// Rebuilds the id-to-position map from scratch. Any change that shifts positions (sort, erase, new
// row list) must call it, or indexOf returns stale positions.
void RowSet::reindex()
{
    where_.clear();
    for (int i = 0; i < int(rows_.size()); ++i)
        where_.insert(rows_[i].id, i);
}

// Every incoming row gets a fresh id from nextId_, so no id used before the call can reappear.
void RowSet::setRows(std::vector<Row> rows)
{
    rows_ = std::move(rows);
    for (Row& r : rows_)
        r.id = nextId_++;
    reindex();
    // Old positions mean nothing in the new list, so the deleted-row anchor used by fetchAfter and
    // fetchBefore is dropped.
    removedAt_ = -1;
}

void RowSet::clearRows()
{
    // nextId_ is kept, so ids keep rising across clears.
    rows_.clear();
    where_.clear();
    removedAt_ = -1;
}

int RowSet::indexOf(RowId id) const
{
    return where_.value(id, -1);
}

void RowSet::sortRows(int fieldNo, bool descending)
{
    // Stable, so rows with equal values keep their current relative order. A field number past a
    // row's values compares as a default Value.
    std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) {
        const int c = compareValues(a.values.value(fieldNo), b.values.value(fieldNo));
        return descending ? c > 0 : c < 0;
    });
    reindex();
}

std::optional<Row> RowSet::fetchFirst()
{
    if (rows_.empty())
        return std::nullopt;
    return rows_.front();
}

std::optional<Row> RowSet::fetchLast()
{
    if (rows_.empty())
        return std::nullopt;
    return rows_.back();
}

std::optional<Row> RowSet::fetchAfter(const Row& r)
{
    int i = indexOf(r.id);
    if (i < 0) {
        // A row that is gone can still be walked from if it was the last one deleted: the row now
        // at removedAt_ took its place. Example: A,B,C, delete B (removedAt_ 1); fetchAfter(B)
        // sets i to 0 and returns C.
        if (r.id != removedId_ || removedAt_ < 0)
            return std::nullopt;
        i = removedAt_ - 1;
    }
    if (i + 1 < int(rows_.size()))
        return rows_[i + 1];
    return std::nullopt;
}

std::optional<Row> RowSet::fetchBefore(const Row& r)
{
    int i = indexOf(r.id);
    if (i < 0) {
        if (r.id != removedId_ || removedAt_ < 0)
            return std::nullopt;
        // The row before the deleted one sits just before removedAt_: after deleting B at 1,
        // fetchBefore(B) gives rows_[0], A. A deletion at 0 yields none.
        i = removedAt_;
    }
    if (i - 1 >= 0 && i - 1 < int(rows_.size()))
        return rows_[i - 1];
    return std::nullopt;
}

std::optional<Row> RowSet::fetchId(RowId id)
{
    const int i = indexOf(id);
    if (i < 0)
        return std::nullopt;
    return rows_[i];
}

RowId RowSet::doInsert(const QList<Value>& values)
{
    Row r;
    // Ids come from the same counter as setRows, so they never collide with any row's id.
    r.id = nextId_++;
    // QList::value gives a default Value past the end, so short input is padded with nulls and
    // extra values are ignored; each value is coerced to its field.
    for (int i = 0; i < defs_.size(); ++i)
        r.values << coerce(values.value(i), defs_[i]);
    rows_.push_back(r);
    where_.insert(r.id, int(rows_.size()) - 1);
    return r.id;
}

void RowSet::doUpdate(const Row& old, const QList<Value>& values)
{
    const int i = indexOf(old.id);
    // The row was deleted meanwhile; the update fails, and position and id stay as they were.
    if (i < 0)
        throw EDatabaseError(ErrKind::NotFound, deletedText(), {}, QStringLiteral("post"));
    QList<Value> v;
    for (int f = 0; f < defs_.size(); ++f)
        v << coerce(values.value(f), defs_[f]);
    rows_[i].values = v;
}

void RowSet::doDelete(const Row& r)
{
    const int i = indexOf(r.id);
    // Deleting an absent row does nothing, and the anchor of the last deletion is kept.
    if (i < 0)
        return;
    rows_.erase(rows_.begin() + i);
    reindex();
    // Only the most recent deletion is remembered.
    removedId_ = r.id;
    removedAt_ = i;
}

} // namespace eng

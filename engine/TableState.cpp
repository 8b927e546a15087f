/*
 * TableState remembers a table cursor's index, key range, filter text, filtered flag and field
 * limit when it takes hold of a table, and writes them back when it lets go: in release, in a new
 * hold, or in its destructor. Its setters act directly on the held table and throw a State error
 * when none is held. put sets a closed table's members so they apply at its next open; on an open
 * table it posts a pending edit first, then restores whole-row reads, index, filter and range,
 * touching only what differs, and restores the field limit last.
 */
#include "engine/TableState.h"

#include "engine/DatabaseError.h"

namespace eng {

TableState::~TableState()
{
    try {
        release();
    } catch (...) {
        // A destructor may run while another error unwinds; the settings
        // were written back before the error was raised.
    }
}

void TableState::hold(Table& t)
{
    // Any table held before gets its settings back before t's are remembered, so a reused guard
    // never leaves an earlier table altered.
    release();
    table_ = &t;
    index_ = t.indexName();
    range_ = t.range_;
    filter_ = t.filter();
    filtered_ = t.filtered();
    reads_ = t.fieldsRead();
}

void TableState::release()
{
    Table* t = table_;
    if (!t)
        return;
    // table_ is cleared before put runs, so when put throws (a refused post) the guard already
    // holds nothing and the destructor does not try again.
    table_ = nullptr;
    put(*t, index_, range_, filter_, filtered_, reads_);
}

void TableState::put(Table& t, const QString& index, const KeyRange& range, const QString& filter, bool filtered,
                     const QStringList& reads)
{
    if (!t.active()) {
        // Kept for the next open, as a closed table keeps its own (it
        // reads every field: close ended any limit).
        t.indexName_ = index;
        t.range_ = range;
        t.setFilter(filter);
        t.setFiltered(filtered);
        return;
    }
    const bool otherReads = t.fieldsRead() != reads;
    // A pending edit is posted before any setting moves the cursor. If the post is refused while
    // the field limit differs, the edit is cancelled and whole rows are read again before the
    // error passes on, so the table is not left reading a subset.
    if (t.state() == DataSet::Edit || t.state() == DataSet::Insert) {
        try {
            t.post();
        } catch (...) {
            // Whole rows again all the same: the edit refused is dropped.
            if (otherReads) {
                t.cancel();
                t.readAllFields();
            }
            throw;
        }
    }
    // Whole rows first: a filter put back needs them.
    if (otherReads)
        t.readAllFields();
    if (t.indexName() != index)
        t.setIndexName(index);
    if (t.filter() != filter || t.filtered() != filtered) {
        t.setFilter(filter);
        t.setFiltered(filtered);
    }
    // An unchanged range is left alone, because setting or cancelling a range moves an open cursor
    // to its first row.
    const bool mismo = t.range_.lo == range.lo && t.range_.hi == range.hi;
    if (!mismo) {
        if (range.isEmpty())
            t.cancelRange();
        else
            t.setRange(range.lo, range.hi);
    }
    // The field limit comes back last, after the filter that needs whole rows; an empty remembered
    // list means all fields, which readAllFields has already given.
    if (otherReads && !reads.isEmpty())
        t.setFieldsRead(reads);
}

Table& TableState::held(const char* where) const
{
    // The error names the calling setter, passed in as where.
    if (!table_)
        throw EDatabaseError(ErrKind::State, QStringLiteral("No table held"), {}, QString::fromLatin1(where));
    return *table_;
}

TableState& TableState::index(const QString& name)
{
    Table& t = held("TableState::index");
    if (t.indexName() != name)
        t.setIndexName(name);
    return *this;
}

TableState& TableState::range(const QList<Value>& lo, const QList<Value>& hi)
{
    held("TableState::range").setRange(lo, hi);
    return *this;
}

TableState& TableState::noRange()
{
    Table& t = held("TableState::noRange");
    // On a closed table the range member is cleared directly, so the empty range takes effect at
    // its next open, as put does.
    if (t.active())
        t.cancelRange();
    else
        t.range_ = KeyRange();
    return *this;
}

TableState& TableState::filter(const QString& text)
{
    // A non-empty text turns filtering on and an empty one turns it off; noFilter relies on this
    // by passing an empty text.
    return filter(text, !text.isEmpty());
}

TableState& TableState::filter(const QString& text, bool on)
{
    Table& t = held("TableState::filter");
    if (t.filter() != text || t.filtered() != on) {
        t.setFilter(text);
        t.setFiltered(on);
    }
    return *this;
}

TableState& TableState::noFilter()
{
    return filter(QString());
}

TableState& TableState::whole()
{
    // An empty index name selects the primary index.
    return noFilter().index(QString()).noRange();
}

TableState& TableState::reads(const QStringList& fields)
{
    held("TableState::reads").setFieldsRead(fields);
    return *this;
}

} // namespace eng

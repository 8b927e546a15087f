// DataSetModel: table model over a dataset's visible rows, fetched a page
// at a time and patched row by row on posts and deletes.
#include "engine/DataSetModel.h"

#include <QScopeGuard>

namespace eng {

namespace {
QVariant toVariant(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Null: return {};
    case Value::Kind::Int: return QVariant::fromValue(v.toInt());
    case Value::Kind::Float: return v.toDouble();
    case Value::Kind::Currency: return v.toDouble();
    case Value::Kind::Bool: return v.toBool();
    case Value::Kind::Date: return v.toDate();
    case Value::Kind::Time: return v.toTime();
    case Value::Kind::DateTime: return v.toDateTime();
    case Value::Kind::Bytes: return v.toBytes();
    default: return v.toString();
    }
}
} // namespace

// Registers as an observer before the first load, so that changes made from then on reach the
// model; a null dataset gives an empty model with no columns.
DataSetModel::DataSetModel(DataSet* ds, QObject* parent) : QAbstractTableModel(parent), ds_(ds)
{
    if (ds_)
        ds_->addObserver(this);
    reload();
}

// ds_ is null here once dataSetGone ran, so a dataset that is already destroyed is never touched.
DataSetModel::~DataSetModel()
{
    if (ds_)
        ds_->removeObserver(this);
}

// Drops every cached row, text and header, then fetches only the first page. atEnd_ stays true for
// a missing or inactive dataset, so canFetchMore refuses and fetch does nothing.
void DataSetModel::reload()
{
    rows_.clear();
    texts_.clear();
    headers_.clear();
    numeric_.clear();
    atEnd_ = true;
    if (!ds_ || !ds_->active())
        return;
    for (int i = 0; i < ds_->fieldCount(); ++i) {
        headers_ << ds_->fieldAt(i).name();
        const FieldType t = ds_->fieldAt(i).def().type;
        // Per column, whether data() aligns it to the right.
        numeric_ << (t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::AutoInc ||
                     t == FieldType::Float || t == FieldType::Currency);
    }
    rows_ = ds_->visibleRows(nullptr, kPage);
    // A page shorter than kPage means the dataset has no more visible rows.
    atEnd_ = int(rows_.size()) < kPage;
}

// Appends up to limit visible rows that follow the last fetched one.
void DataSetModel::fetch(int limit)
{
    if (!ds_ || atEnd_)
        return;
    std::vector<Row> more = ds_->visibleRows(rows_.empty() ? nullptr : &rows_.back(), limit);
    // Set before the empty check, so a fetch that finds nothing also ends the fetching.
    atEnd_ = int(more.size()) < limit;
    if (more.empty())
        return;
    const bool was = following_;
    // Held while rows are inserted, so a view reacting to the insert signals cannot start a nested
    // fetch through canFetchMore; the guard restores the earlier value even when an exception is
    // thrown.
    following_ = true;
    const auto restore = qScopeGuard([&] { following_ = was; });
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(more.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    endInsertRows();
}

// Not while the model signals a change: a view asking for more rows from
// inside that signal asks again when it next scrolls.
bool DataSetModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && ds_ && !atEnd_ && !following_;
}

void DataSetModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        fetch(kPage);
}

// Linear scan from the back over the fetched rows only; -1 when id is not among them.
int DataSetModel::indexOf(RowId id) const
{
    for (int i = int(rows_.size()) - 1; i >= 0; --i)
        if (rows_[size_t(i)].id == id)
            return i;
    return -1;
}

int DataSetModel::rowOf(RowId id)
{
    for (;;) {
        const int i = indexOf(id);
        if (i >= 0 || atEnd_ || !ds_)
            return i;
        // Pages grow with the rows fetched, so that a far row costs few walks.
        fetch(std::max(kPage, int(rows_.size())));
    }
}

// Index among the fetched rows where r belongs, counted as if the row at skip were absent (skip <
// 0 when none); -1 when the place is unknown or lies beyond the fetched rows.
int DataSetModel::placeOf(const Row& r, int skip) const
{
    const int n = int(rows_.size()) - (skip >= 0 ? 1 : 0);
    // Maps a position in the list without skip to a position in rows_: with skip 2, position 2
    // reads rows_[3].
    auto at = [&](int k) -> const Row& { return rows_[size_t(skip >= 0 && k >= skip ? k + 1 : k)]; };
    int pos = 0;
    if (n > 0 && ds_->compareRows(at(0), r) != DataSet::kOrderUnknown) {
        // The dataset knows its order: the first fetched row after r.
        int hi = n;
        while (pos < hi) {
            const int mid = (pos + hi) / 2;
            // Binary search for the first fetched row that does not sort before r.
            if (ds_->compareRows(at(mid), r) < 0)
                pos = mid + 1;
            else
                hi = mid;
        }
    } else {
        // Else right after the visible row before it.
        const std::vector<Row> before = ds_->visibleRows(&r, 1, false);
        if (!before.empty()) {
            const int i = indexOf(before.front().id);
            // The row before r is not fetched yet, so r belongs to a later page.
            if (i < 0)
                return -1;
            // With skip 2 and the row before r at index 5, it is at position 4 once skip is left
            // out, so r goes to 5. With no row before r, r goes first.
            pos = (skip >= 0 && i > skip ? i - 1 : i) + 1;
        }
    }
    // Right after the fetched rows it comes with the next page.
    return pos == n && !atEnd_ ? -1 : pos;
}

// A null c.row means the posted row is no longer visible: it is only removed. A row that keeps its
// place is replaced in place with dataChanged; one that moves is removed and inserted again.
void DataSetModel::rowStored(const RowChange& c)
{
    const int old = indexOf(c.id);
    texts_.remove(c.id);
    const int pos = c.row ? placeOf(*c.row, old) : -1;
    if (old >= 0 && pos == old) {
        rows_[size_t(old)] = *c.row;
        emit dataChanged(index(old, 0), index(old, int(headers_.size()) - 1));
        return;
    }
    if (old >= 0) {
        beginRemoveRows({}, old, old);
        rows_.erase(rows_.begin() + old);
        endRemoveRows();
    }
    if (pos < 0)
        return;
    beginInsertRows({}, pos, pos);
    rows_.insert(rows_.begin() + pos, *c.row);
    endInsertRows();
}

void DataSetModel::rowRemoved(RowId id)
{
    texts_.remove(id);
    const int old = indexOf(id);
    if (old < 0)
        return;
    beginRemoveRows({}, old, old);
    rows_.erase(rows_.begin() + old);
    endRemoveRows();
}

void DataSetModel::dataSetEvent(DataSet& ds, DataSetEvent ev)
{
    const bool was = following_;
    // Held during the whole event so that views do not fetch from inside the model's signals.
    following_ = true;
    const auto restore = qScopeGuard([&] { following_ = was; });
    switch (ev) {
    case DataSetEvent::Scrolled:
    case DataSetEvent::RecordChanged:
    case DataSetEvent::StateChanged: return;
    case DataSetEvent::DataChanged: {
        const RowChange& c = ds.lastChange();
        switch (c.kind) {
        case RowChange::Nothing: return;
        case RowChange::Inserted:
        case RowChange::Updated: rowStored(c); return;
        case RowChange::Deleted: rowRemoved(c.id); return;
        case RowChange::Any: break;
        }
        break;
    }
    default: break;
    }
    // Any change, open and close reset the whole model.
    beginResetModel();
    reload();
    endResetModel();
}

void DataSetModel::dataSetGone(DataSet&)
{
    // ds_ is cleared before reload so the reset leaves the model empty.
    beginResetModel();
    ds_ = nullptr;
    reload();
    endResetModel();
}

RowId DataSetModel::rowIdAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)].id : 0;
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(headers_.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    // Display texts are computed for a whole row at once by rowTexts and kept per row id until
    // that row is stored or removed, or the model reloads.
    if (!index.isValid() || index.row() >= int(rows_.size()) || index.column() >= headers_.size())
        return {};
    const Row& r = rows_[size_t(index.row())];
    if (role == Qt::DisplayRole) {
        auto it = texts_.find(r.id);
        if (it == texts_.end())
            it = texts_.insert(r.id, ds_->rowTexts(r));
        return it->value(index.column());
    }
    if (role == Qt::EditRole) {
        if (index.column() < r.values.size())
            return toVariant(r.values[index.column()]);
        // Columns past the row's stored values take their display text.
        return ds_->rowTexts(r).value(index.column());
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(numeric_.value(index.column()) ? Qt::AlignRight : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
    return {};
}

QVariant DataSetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Horizontal)
        return section >= 0 && section < headers_.size() ? QVariant(headers_[section]) : QVariant();
    // Vertical headers number rows from 1.
    return section + 1;
}

} // namespace eng

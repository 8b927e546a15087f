// DataSetModel: table model over a dataset's visible rows.
#include "engine/DataSetModel.h"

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

DataSetModel::DataSetModel(DataSet* ds, QObject* parent) : QAbstractTableModel(parent), ds_(ds)
{
    ds_->addObserver(this);
    reload();
}

DataSetModel::~DataSetModel()
{
    ds_->removeObserver(this);
}

void DataSetModel::reload()
{
    rows_.clear();
    texts_.clear();
    headers_.clear();
    numeric_.clear();
    if (ds_->active()) {
        for (int i = 0; i < ds_->fieldCount(); ++i) {
            headers_ << ds_->fieldAt(i).name();
            const FieldType t = ds_->fieldAt(i).def().type;
            numeric_ << (t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::AutoInc ||
                         t == FieldType::Float || t == FieldType::Currency);
        }
        rows_ = ds_->visibleRows();
    }
}

void DataSetModel::dataSetEvent(DataSet&, DataSetEvent ev)
{
    if (ev == DataSetEvent::Scrolled || ev == DataSetEvent::RecordChanged || ev == DataSetEvent::StateChanged)
        return;
    beginResetModel();
    reload();
    endResetModel();
}

RowId DataSetModel::rowIdAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? rows_[row].id : 0;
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
    if (!index.isValid() || index.row() >= int(rows_.size()) || index.column() >= headers_.size())
        return {};
    if (role == Qt::DisplayRole) {
        auto it = texts_.find(index.row());
        if (it == texts_.end())
            it = texts_.insert(index.row(), ds_->rowTexts(rows_[index.row()]));
        return it->value(index.column());
    }
    if (role == Qt::EditRole) {
        const Row& r = rows_[index.row()];
        if (index.column() < r.values.size())
            return toVariant(r.values[index.column()]);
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
    return section + 1;
}

} // namespace eng

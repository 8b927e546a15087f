// DataSetModel: a Qt table model over a dataset, for grids. Columns are the
// dataset's fields (calculated ones included), rows its visible rows in
// cursor order; the display role gives each field's display text, the edit
// role its value. The model follows the dataset: opening, closing, posts,
// deletes, filters and ranges reset it. Read only.
#pragma once

#include "engine/DataSet.h"

#include <QAbstractTableModel>

namespace eng {

class DataSetModel : public QAbstractTableModel, private DataSetObserver {
    Q_OBJECT
public:
    explicit DataSetModel(DataSet* ds, QObject* parent = nullptr);
    ~DataSetModel() override;

    DataSet* dataSet() const { return ds_; }
    // The row id shown in a model row (0 when out of range).
    RowId rowIdAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    void dataSetEvent(DataSet& ds, DataSetEvent ev) override;
    void reload();

    DataSet* ds_;
    std::vector<Row> rows_;
    QStringList headers_;
    QList<bool> numeric_;   // the column holds a number: shown right-aligned
    mutable QHash<int, QStringList> texts_;
};

} // namespace eng

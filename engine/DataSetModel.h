// DataSetModel: a Qt table model over a dataset, for grids. Columns are the
// dataset's fields (calculated ones included), rows its visible rows in
// cursor order; the display role gives each field's display text, the edit
// role its value. Read only.
//
// Rows are fetched as the grid needs them: a page on opening, more through
// canFetchMore/fetchMore as the view scrolls, or up to a row asked for by
// rowOf(). The model follows the dataset: a post or a delete of one row
// moves, inserts or removes only that row; opening, closing, filters,
// ranges and refreshes reset it to its first page. When the dataset is
// destroyed the model forgets it and shows nothing.
#pragma once

#include "engine/DataSet.h"
#include "engine/nrv_engine_export.h"

#include <QAbstractTableModel>

namespace eng {

class NRV_ENGINE_EXPORT DataSetModel : public QAbstractTableModel, private DataSetObserver {
    Q_OBJECT
public:
    // Rows fetched at a time.
    static constexpr int kPage = 256;

    explicit DataSetModel(DataSet* ds, QObject* parent = nullptr);
    ~DataSetModel() override;

    // Null once the dataset is gone.
    DataSet* dataSet() const { return ds_; }
    // The row id shown in a model row (0 when out of range).
    RowId rowIdAt(int row) const;
    // The model row of the row with that id, fetching rows up to it; -1
    // when the dataset shows no such row.
    int rowOf(RowId id);
    // True while the model signals a change (rows fetched, or a change of
    // the dataset followed): a view's current row that moves then must not
    // move the dataset, and no more rows are fetched meanwhile.
    bool following() const { return following_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void dataSetEvent(DataSet& ds, DataSetEvent ev) override;
    void dataSetGone(DataSet& ds) override;
    void reload();
    void fetch(int limit);
    int indexOf(RowId id) const;
    // Where a visible row goes among the fetched rows but the one at skip
    // (-1: none): its index in that list, or -1 when it lies beyond them.
    int placeOf(const Row& r, int skip) const;
    void rowStored(const RowChange& c);
    void rowRemoved(RowId id);

    DataSet* ds_;
    std::vector<Row> rows_; // the first visible rows, in order
    bool atEnd_ = true;     // rows_ holds every visible row
    bool following_ = false;
    QStringList headers_;
    QList<bool> numeric_; // the column holds a number: shown right-aligned
    mutable QHash<RowId, QStringList> texts_;
};

} // namespace eng

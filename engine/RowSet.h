// RowSet: a dataset over rows held in memory, in list order, that MemTable
// edits. Row ids are assigned in order of arrival and stay with their row.
#pragma once

#include "engine/DataSet.h"

#include <QHash>

namespace eng {

class RowSet : public DataSet {
public:
    RowSet();
    ~RowSet() override;
    // Every stored row, in order (for copies and tests).
    const std::vector<Row>& rows() const { return rows_; }

protected:
    std::optional<Row> fetchFirst() override;
    std::optional<Row> fetchLast() override;
    std::optional<Row> fetchAfter(const Row& r) override;
    std::optional<Row> fetchBefore(const Row& r) override;
    std::optional<Row> fetchId(RowId id) override;
    RowId doInsert(const QList<Value>& values) override;
    void doUpdate(const Row& old, const QList<Value>& values) override;
    void doDelete(const Row& r) override;
    qint64 countFast() override { return qint64(rows_.size()); }

    void setRows(std::vector<Row> rows);
    void clearRows();
    void sortRows(int fieldNo, bool descending);
    // Position of id in rows_, or -1.
    int indexOf(RowId id) const;

    QList<FieldDef> defs_;

private:
    void reindex();
    std::vector<Row> rows_;
    QHash<RowId, int> where_;
    RowId nextId_ = 1;
    RowId removedId_ = 0;
    int removedAt_ = -1;
};

} // namespace eng

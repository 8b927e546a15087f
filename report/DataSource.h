// Data sources of a report: a forward cursor over rows whose values are
// read by field name. The engine calls first() before the rows of a band,
// then value()/next() until eof(). Field names are compared without regard
// to case. A detail source follows its master: it is asked for first()
// again after each master row and then shows only that row's details.
#pragma once

#include "report/Value.h"
#include "report/nrv_report_export.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace nrv::report {

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;
    virtual bool hasField(const QString& name) const = 0;
    // The field's value in the current row; null past the end or for an
    // unknown field.
    virtual Value value(const QString& name) const = 0;
    // The names of its fields, for the designer's picker; empty when the
    // source cannot tell.
    virtual QStringList fieldNames() const { return {}; }
};

// Rows in memory with named columns; the caller fills it and keeps it alive
// while a source reads it.
class NRV_REPORT_EXPORT MemoryTable {
public:
    MemoryTable() = default;
    explicit MemoryTable(QStringList columns) : columns_(std::move(columns)) {}

    const QStringList& columns() const { return columns_; }
    // Index of a column (case ignored), -1 when missing.
    int column(const QString& name) const;
    // Appends a row; missing trailing values are null, extra ones dropped.
    void append(std::vector<Value> row);
    int rowCount() const { return int(rows_.size()); }
    const Value& at(int row, int col) const { return rows_[std::size_t(row)][std::size_t(col)]; }

private:
    QStringList columns_;
    std::vector<std::vector<Value>> rows_;
};

// A cursor over a MemoryTable, optionally a detail of a master source: then
// only rows whose detailField equals the master's masterField show.
class NRV_REPORT_EXPORT MemoryRowSource : public RowSource {
public:
    explicit MemoryRowSource(const MemoryTable& table) : table_(table) {}
    void setMaster(const RowSource* master, const QString& masterField, const QString& detailField);

    void first() override;
    void next() override;
    bool eof() const override;
    bool hasField(const QString& name) const override;
    Value value(const QString& name) const override;
    QStringList fieldNames() const override { return table_.columns(); }

private:
    void skipToMatch();

    const MemoryTable& table_;
    const RowSource* master_ = nullptr;
    QString masterField_;
    int detailCol_ = -1;
    Value key_;
    int row_ = 0;
};

// A source of a fixed number of rows without fields (a user dataset).
class CountRowSource : public RowSource {
public:
    explicit CountRowSource(int count) : count_(count) {}
    void first() override { row_ = 0; }
    void next() override { ++row_; }
    bool eof() const override { return row_ >= count_; }
    bool hasField(const QString&) const override { return false; }
    Value value(const QString&) const override { return {}; }

private:
    int count_;
    int row_ = 0;
};

} // namespace nrv::report

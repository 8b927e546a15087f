/*
 * An in-memory table, and a row source over it that can serve as a master's detail. first() takes
 * the master's current key, then first() and next() skip to rows whose detail column matches that
 * key.
 */
#include "report/DataSource.h"

namespace nrv::report {

int MemoryTable::column(const QString& name) const
{
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void MemoryTable::append(std::vector<Value> row)
{
    // A short row is padded with nulls and a long one is cut to the column count.
    row.resize(std::size_t(columns_.size()));
    rows_.push_back(std::move(row));
}

void MemoryRowSource::setMaster(const RowSource* master, const QString& masterField, const QString& detailField)
{
    master_ = master;
    masterField_ = masterField;
    // A missing detail column gives -1, and then no row matches.
    detailCol_ = table_.column(detailField);
}

void MemoryRowSource::first()
{
    row_ = 0;
    if (master_)
        key_ = master_->eof() ? Value() : master_->value(masterField_);
    skipToMatch();
}

void MemoryRowSource::next()
{
    if (row_ < table_.rowCount())
        ++row_;
    skipToMatch();
}

void MemoryRowSource::skipToMatch()
{
    if (!master_)
        return;
    while (row_ < table_.rowCount()) {
        const Value& v = detailCol_ < 0 ? Value() : table_.at(row_, detailCol_);
        // A null key or a null detail never matches. Values also match when their toString texts
        // are equal, even if they differ as values.
        if (!key_.isNull() && !v.isNull() && (v == key_ || v.toString() == key_.toString()))
            return;
        ++row_;
    }
}

bool MemoryRowSource::eof() const
{
    return row_ >= table_.rowCount();
}

bool MemoryRowSource::hasField(const QString& name) const
{
    return table_.column(name) >= 0;
}

Value MemoryRowSource::value(const QString& name) const
{
    int c = table_.column(name);
    if (c < 0 || eof())
        return {};
    return table_.at(row_, c);
}

} // namespace nrv::report

// A report data source over an engine dataset (table, query or memory
// table): its rows in the dataset's own order, with its range and filter.
// first() opens a closed dataset (and leaves it open for its owner to
// close); a detail dataset kept in step with its master by the engine shows
// the current master row's details each time the report calls first().
#pragma once

#include "engine/DataSet.h"
#include "report/DataSource.h"
#include "report/nrv_report_export.h"

namespace nrv::report {

class NRV_REPORT_EXPORT DataSetSource : public RowSource {
public:
    explicit DataSetSource(eng::DataSet& ds) : ds_(ds) {}

    void first() override;
    void next() override;
    bool eof() const override;
    bool hasField(const QString& name) const override;
    // The field's value as the engine reads it; a null field is null.
    Value value(const QString& name) const override;
    // The dataset's fields (read from its structure when it is closed).
    QStringList fieldNames() const override;

    // An engine value as a report value (times become "hh:nn:ss" texts,
    // bytes null).
    static Value convert(const eng::Value& v);

private:
    eng::DataSet& ds_;
};

} // namespace nrv::report

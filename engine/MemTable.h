// MemTable: an editable dataset held in memory, made from field descriptors
// (or from another dataset's structure). Rows keep the order they were
// added in until sortBy().
#pragma once

#include "engine/RowSet.h"
#include "engine/nrv_engine_export.h"

namespace eng {

class NRV_ENGINE_EXPORT MemTable : public RowSet {
public:
    MemTable();
    ~MemTable() override;

    // Stored fields; settable while closed (throws State when open).
    void setFieldDefs(const QList<FieldDef>& defs);
    // Opens empty with the field descriptors (an open one is emptied).
    void createTable();
    // Deletes every row.
    void emptyTable();
    // Takes the stored and calculated field descriptors of other.
    void copyStructureFrom(DataSet& other);
    // Sorts the rows by one field (stable), then goes to the first.
    void sortBy(const QString& field, bool descending = false);

    QString tableName;
    QString databaseName;
    QString sessionName;
    QString displayName() const override { return tableName.isEmpty() ? QStringLiteral("MemTable") : tableName; }

protected:
    QList<FieldDef> doOpen() override;
    void doClose() override;
    QList<FieldDef> peekFieldDefs() override { return defs_; }
};

} // namespace eng

// MemTable: in-memory editable dataset.
#include "engine/MemTable.h"

namespace eng {

MemTable::MemTable() = default;
MemTable::~MemTable() = default;

void MemTable::setFieldDefs(const QList<FieldDef>& defs)
{
    // Field definitions are fixed while the table is open; close it first to change them.
    if (active())
        throw EDatabaseError(ErrKind::State, QStringLiteral("Cannot perform this operation on an open dataset"), {},
                             QStringLiteral("setFieldDefs"));
    defs_ = defs;
}

void MemTable::createTable()
{
    // An open table is emptied in place instead of being reopened, so its fields stay as they are.
    if (active()) {
        emptyTable();
        return;
    }
    open();
}

void MemTable::emptyTable()
{
    checkActive("emptyTable");
    // A pending edit is cancelled before the rows go.
    cancel();
    clearRows();
    setEmpty();
    notify(DataSetEvent::DataChanged);
}

void MemTable::copyStructureFrom(DataSet& other)
{
    QList<FieldDef> defs;
    // Calculated fields are skipped, and setFieldDefs throws State when this table is open.
    for (int i = 0; i < other.fieldCount(); ++i)
        if (!other.fieldAt(i).isCalculated())
            defs << other.fieldAt(i).def();
    setFieldDefs(defs);
}

void MemTable::sortBy(const QString& name, bool descending)
{
    checkActive("sortBy");
    checkBrowseMode();
    sortRows(field(name).index(), descending);
    first();
    notify(DataSetEvent::DataChanged);
}

QList<FieldDef> MemTable::doOpen()
{
    // Opening and closing both start from no rows.
    clearRows();
    return defs_;
}

void MemTable::doClose()
{
    clearRows();
}

} // namespace eng

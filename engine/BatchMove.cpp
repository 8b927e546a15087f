// BatchMove: row copy from a dataset into a table or memory table.
#include "engine/BatchMove.h"

#include "engine/Database.h"
#include "engine/MemTable.h"
#include "engine/Table.h"

#include <memory>

namespace eng {

// A missing source or destination is raised as a General error before any counter is reset or any
// dataset is opened.
int BatchMove::execute()
{
    if (!source || !dest)
        throw EDatabaseError(ErrKind::General, QStringLiteral("Batch move needs a source and a destination"), {},
                             QStringLiteral("BatchMove"));
    // Both counters are reset, so they report only this move, even when it fails part-way.
    movedCount = 0;
    keyViolCount = 0;
    if (!source->active())
        source->open();
    // Copy mode behaves differently for a memory table and a table. For a destination that is
    // neither, Copy only appends.
    auto* mem = dynamic_cast<MemTable*>(dest);
    auto* table = dynamic_cast<Table*>(dest);
    if (mode == Copy) {
        if (mem) {
            mem->close();
            mem->copyStructureFrom(*source);
            mem->createTable();
        } else if (table) {
            table->emptyTable();
        }
    }
    if (!dest->active())
        dest->open();

    // Destination field number -> source field number.
    QList<int> destNos, srcNos;
    QList<int> destStored;
    for (int i = 0; i < dest->fieldCount(); ++i)
        if (!dest->fieldAt(i).isCalculated())
            destStored << i;
    // With no mappings, each stored destination field takes the next non-calculated source field
    // in order. For example, dest stored 0,1,2 and source A, calc B, C gives pairs (0,A) and
    // (1,C); dest 2 stays null.
    if (mappings.isEmpty()) {
        int s = 0;
        for (int d : destStored) {
            while (s < source->fieldCount() && source->fieldAt(s).isCalculated())
                ++s;
            if (s >= source->fieldCount())
                break;
            destNos << d;
            srcNos << s++;
        }
    } else {
        for (const QString& m : mappings) {
            // A mapping splits at its first '='. Without one, the same name is used on both sides.
            // An unknown name makes field() throw NotFound.
            const int eq = m.indexOf(u'=');
            const QString dn = (eq < 0 ? m : m.left(eq)).trimmed();
            const QString sn = (eq < 0 ? m : m.mid(eq + 1)).trimmed();
            destNos << dest->field(dn).index();
            srcNos << source->field(sn).index();
        }
    }

    // Only a Table destination gets a transaction on its database; a memory table is written
    // without one.
    std::unique_ptr<Transaction> tx;
    if (table)
        tx = std::make_unique<Transaction>(table->database());
    // Rows come from one pass over the source, honouring its range and filter, before any row is
    // written.
    const std::vector<Row> rows = source->visibleRows();
    const int storedCount = int(destStored.size());
    for (const Row& r : rows) {
        // There is one slot per stored destination field; unmatched slots stay null. value()
        // yields a null Value when the source row is shorter.
        QList<Value> values(storedCount);
        for (int i = 0; i < destNos.size(); ++i)
            if (destNos[i] < storedCount)
                values[destNos[i]] = r.values.value(srcNos[i]);
        try {
            dest->insertRow(values);
            ++movedCount;
        } catch (const EDatabaseError& e) {
            // Any other error, or a key violation with abortOnKeyViol, zeroes movedCount and
            // rethrows before the commit.
            if (e.kind() != ErrKind::KeyViolation || abortOnKeyViol) {
                movedCount = 0;
                throw;
            }
            ++keyViolCount;
        }
    }
    if (tx)
        tx->commit();
    dest->refresh();
    return movedCount;
}

} // namespace eng

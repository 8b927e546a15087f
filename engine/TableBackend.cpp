// Default locate of a backend: walks the rows in key order in batches.
#include "engine/TableBackend.h"

namespace eng {

// Each pair fieldNos[i], values[i] must match for the row to match, and the first mismatch rejects
// it; an empty fieldNos matches every row.
bool rowMatches(const Row& r, const QList<int>& fieldNos, const QList<Value>& values, int opts)
{
    // Bit 1 of opts makes comparisons case-insensitive and bit 2 makes text comparisons
    // prefix-only; for example, opts 3 makes the wanted "ab" match the stored "ABC".
    const bool ci = opts & 1, partial = opts & 2;
    for (int i = 0; i < fieldNos.size(); ++i) {
        const Value& have = r.values.at(fieldNos[i]);
        const Value& want = values.value(i);
        // A wanted value that is null or empty text is blank, and it matches only a blank field
        // (null or empty text).
        if (want.isNull() || (want.kind() == Value::Kind::Text && want.toString().isEmpty())) {
            if (!have.isNull() && !(have.kind() == Value::Kind::Text && have.toString().isEmpty()))
                return false;
            continue;
        }
        // From here the wanted value is not blank, so a null field cannot match it.
        if (have.isNull())
            return false;
        // The kind of the stored field picks the comparison: prefix or whole-text comparison for
        // text, compareValues for any other kind.
        if (have.kind() == Value::Kind::Text) {
            const QString h = have.toString(), w = want.toString();
            const auto cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
            if (partial ? !h.startsWith(w, cs) : QString::compare(h, w, cs) != 0)
                return false;
        } else if (compareValues(have, want, ci) != 0) {
            return false;
        }
    }
    return true;
}

std::optional<Row> TableBackend::locate(const QString& index, const KeyRange& range, const QList<int>& fieldNos,
                                        const QList<Value>& values, int opts)
{
    ScanSpec spec;
    spec.index = index;
    spec.range = range;
    spec.limit = 256;
    // The key fields come from the index whose name matches case-insensitively or, when the name
    // is empty, from the primary index; they are needed to build the resume position after each
    // batch.
    const QList<IndexDef> idx = indexes();
    QStringList keyFields;
    for (const IndexDef& d : idx)
        if ((index.isEmpty() && d.primary) || (!index.isEmpty() && d.name.compare(index, Qt::CaseInsensitive) == 0))
            keyFields = d.fields;
    const QList<FieldDef> fs = fields();
    QList<int> keyNos;
    for (const QString& k : keyFields)
        for (int i = 0; i < fs.size(); ++i)
            if (fs[i].name.compare(k, Qt::CaseInsensitive) == 0)
                keyNos << i;
    // Batches are read until a match is found or a batch comes back short. For 600 rows with no
    // match, batches of 256, 256 and 88 are read, and the short third batch ends the walk.
    for (;;) {
        const std::vector<Row> rows = scan(spec);
        for (const Row& r : rows)
            if (rowMatches(r, fieldNos, values, opts))
                return r;
        if (int(rows.size()) < spec.limit)
            return std::nullopt;
        // The next batch starts just after the last row read: its key values and row id,
        // exclusive, so no row is scanned twice.
        KeyPos pos;
        for (int n : keyNos)
            pos.key << rows.back().values.at(n);
        pos.id = rows.back().id;
        spec.from = pos;
        spec.inclusive = false;
    }
}

std::optional<QList<Value>> TableBackend::locateValues(const QString& index, const KeyRange& range,
                                                       const QList<int>& fieldNos, const QList<Value>& values, int opts,
                                                       const QList<int>& columns)
{
    // The columns are picked out of the found row in the order given; QList::value yields a
    // default Value for a column number outside the row.
    const std::optional<Row> r = locate(index, range, fieldNos, values, opts);
    if (!r)
        return std::nullopt;
    QList<Value> out;
    out.reserve(columns.size());
    for (int n : columns)
        out << r->values.value(n);
    return out;
}

} // namespace eng

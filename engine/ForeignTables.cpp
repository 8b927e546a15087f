// Backends of the foreign table files.
//
// Both keep the table's visible rows in memory in record order and the key
// order of each index as a sorted vector of row positions, built on first
// use; a scan finds its start and its range by binary search, so a cursor
// step costs O(log n). The dBase backend reloads when the file changes under
// it (size or modification time, e.g. another workstation's write) and
// patches rows and orders in place on its own writes. The Paradox backend
// reads the file once: a delivered Paradox table never changes while open.
#include "engine/ForeignTables.h"

#include "engine/DbfFile.h"
#include "engine/DbfIndex.h"
#include "engine/ParadoxFile.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>

namespace eng {

namespace {

using KeyFn = std::function<QList<Value>(const QList<Value>&)>;

struct IndexSpec {
    IndexDef def;
    int n = 0; // key length
    KeyFn key; // null: record order
};

// Compares the first n values of two keys in turn, and the first difference decides. QList::value
// gives a default Value past a list's end, so a short key compares as if padded. Example: ('B',1)
// against ('B',2) with n 2 gives -1 from the second value, and 1 when desc.
int cmpKey(const QList<Value>& a, const QList<Value>& b, int n, bool ci, bool desc)
{
    for (int i = 0; i < n; ++i) {
        const int c = compareValues(a.value(i), b.value(i), ci);
        if (c)
            return desc ? -c : c;
    }
    return 0;
}

// Rows in memory with sorted orders per index.
class SnapshotBackend : public TableBackend {
public:
    // Refreshes, picks the order, and narrows it to the slots [lo, hi) that the key range allows.
    // A start position then cuts that span by binary search, and up to limit rows are copied
    // forward from the start, or backward from the end.
    std::vector<Row> scan(const ScanSpec& spec) override
    {
        ensureFresh();
        Order& o = orderFor(spec.index);
        const auto [lo, hi] = rangeOf(o, spec.range);
        std::vector<Row> out;
        const int n = o.spec.n;
        const bool ci = o.spec.def.caseInsens, desc = o.spec.def.descending;
        // partition_point hands over elements of o.order, which are positions in rows_, so keys
        // are looked up by row position and not by slot.
        auto keyAt = [&](int pos) -> const QList<Value>& { return o.keys[size_t(pos)]; };
        if (spec.forward) {
            size_t start = lo;
            if (spec.from) {
                const KeyPos f = positionKey(o, *spec.from);
                // A full key plus the row id names one exact row, because the order is sorted by
                // (key, id). A shorter key is a prefix, and inclusive then decides whether rows
                // sharing that prefix are kept.
                const bool full = f.key.size() >= n;
                const int m = full ? n : int(f.key.size());
                // True for rows that lie before the first row to return. It holds on a leading run
                // of the sorted order, as partition_point needs. Example: from (K, id 5) inclusive
                // skips key K with id 3 and keeps id 5; exclusive skips id 5 as well.
                auto before = [&](int pos) {
                    const int c = cmpKey(keyAt(pos), f.key, m, ci, desc);
                    if (!full)
                        return spec.inclusive ? c < 0 : c <= 0;
                    const RowId id = rows_[size_t(pos)].id;
                    return c < 0 || (c == 0 && (spec.inclusive ? id < f.id : id <= f.id));
                };
                // max keeps the start inside the range found by rangeOf.
                start = std::max(
                    start, size_t(std::partition_point(o.order.begin(), o.order.end(), before) - o.order.begin()));
            }
            // limit counts the rows returned, so a limit of 0 or below returns none.
            for (size_t i = start; i < hi && int(out.size()) < spec.limit; ++i)
                out.push_back(rows_[size_t(o.order[i])]);
        } else {
            size_t end = hi;
            if (spec.from) {
                const KeyPos f = positionKey(o, *spec.from);
                const bool full = f.key.size() >= n;
                const int m = full ? n : int(f.key.size());
                // True for rows that may still be returned when walking backward. The partition
                // point is one past the last of them, which becomes the end of the walk.
                auto atOrBefore = [&](int pos) {
                    const int c = cmpKey(keyAt(pos), f.key, m, ci, desc);
                    if (!full)
                        return spec.inclusive ? c <= 0 : c < 0;
                    const RowId id = rows_[size_t(pos)].id;
                    return c < 0 || (c == 0 && (spec.inclusive ? id <= f.id : id < f.id));
                };
                // min keeps the end inside the range found by rangeOf.
                end = std::min(
                    end, size_t(std::partition_point(o.order.begin(), o.order.end(), atOrBefore) - o.order.begin()));
            }
            // Indexing with i - 1 lets the loop stop at lo without a size_t going below zero when
            // lo is 0.
            for (size_t i = end; i > lo && int(out.size()) < spec.limit; --i)
                out.push_back(rows_[size_t(o.order[i - 1])]);
        }
        return out;
    }

    // The number of rows in the key range of the index, found by the same binary searches as scan,
    // without copying any rows.
    qint64 count(const QString& index, const KeyRange& range) override
    {
        ensureFresh();
        Order& o = orderFor(index);
        const auto [lo, hi] = rangeOf(o, range);
        return hi > lo ? qint64(hi - lo) : 0;
    }

    QList<IndexDef> indexes() const override
    {
        QList<IndexDef> out;
        for (const IndexSpec& s : specs_)
            out << s.def;
        return out;
    }

protected:
    // One built order. order holds the alive positions sorted by less. keys is indexed by position
    // in rows_, and entries of dead rows stay empty.
    struct Order {
        IndexSpec spec;
        std::vector<int> order;         // positions into rows_, alive rows only
        std::vector<QList<Value>> keys; // key per position of rows_
    };

    // Reloads rows_ (and drops the orders) when the file changed.
    virtual void ensureFresh() {}

    // Built orders refer to the current rows_ and specs_, so this must run whenever either changes
    // wholesale; the next orderFor rebuilds from scratch.
    void resetOrders() { orders_.clear(); }

    // Built orders are cached under the lower-cased name. An empty name picks the primary index,
    // or record order when none is primary. Any other unknown name raises NotFound. When several
    // specs match, the last one wins. The returned reference lives in a std::map node and stays
    // valid until resetOrders.
    Order& orderFor(const QString& index)
    {
        const QString lname = index.toLower();
        auto it = orders_.find(lname);
        if (it != orders_.end())
            return it->second;
        const IndexSpec* found = nullptr;
        // A spec with n 0 and no key function: every key compares equal, so less orders by row id
        // alone, which is record order.
        static const IndexSpec recordOrder;
        for (const IndexSpec& s : specs_)
            if (index.isEmpty() ? s.def.primary : s.def.name.compare(index, Qt::CaseInsensitive) == 0)
                found = &s;
        if (!found && !index.isEmpty())
            raiseForeignError(
                QStringLiteral("Index \"%1\" not found in \"%2\"").arg(index, QFileInfo(path()).fileName()),
                ErrKind::NotFound);
        Order o;
        o.spec = found ? *found : recordOrder;
        o.keys.resize(rows_.size());
        for (size_t i = 0; i < rows_.size(); ++i) {
            if (!alive_[i])
                continue;
            if (o.spec.key)
                o.keys[i] = o.spec.key(rows_[i].values);
            o.order.push_back(int(i));
        }
        // less already breaks ties by row id, so the result is a total order.
        std::stable_sort(o.order.begin(), o.order.end(), [&](int a, int b) { return less(o, a, b); });
        return orders_.emplace(lname, std::move(o)).first->second;
    }

    // A position given by row id alone (an expression key has no field
    // values to give) stands for that row's key.
    KeyPos positionKey(const Order& o, const KeyPos& f) const
    {
        // f is returned unchanged when it already carries a key, when the order has no key values
        // (only ids count), or when the id is not positive. For a row that is gone, f also keeps
        // its empty key.
        if (!f.key.isEmpty() || o.spec.n == 0 || f.id <= 0)
            return f;
        const int p = positionOf(f.id);
        return p < 0 ? f : KeyPos{o.keys[size_t(p)], f.id};
    }

    // Key order first, then row id. This gives each row exactly one place, so lower_bound and
    // partition_point can find a row exactly.
    bool less(const Order& o, int a, int b) const
    {
        const int c =
            cmpKey(o.keys[size_t(a)], o.keys[size_t(b)], o.spec.n, o.spec.def.caseInsens, o.spec.def.descending);
        return c < 0 || (c == 0 && rows_[size_t(a)].id < rows_[size_t(b)].id);
    }

    // lo is the first slot not below r.lo and hi the first slot above r.hi, each compared on at
    // most n leading values, so both bounds are inclusive. Example: keys A, B, B, C with lo B and
    // hi B give slots 1 to 3, which is two rows. An empty bound leaves that side open.
    std::pair<size_t, size_t> rangeOf(const Order& o, const KeyRange& r) const
    {
        const bool ci = o.spec.def.caseInsens, desc = o.spec.def.descending;
        size_t lo = 0, hi = o.order.size();
        if (!r.lo.isEmpty()) {
            const int m = std::min(int(r.lo.size()), o.spec.n);
            // cmpKey already flips its result for a descending index, so lo and hi follow the
            // order's own direction.
            lo = size_t(std::partition_point(o.order.begin(), o.order.end(),
                                             [&](int p) { return cmpKey(o.keys[size_t(p)], r.lo, m, ci, desc) < 0; }) -
                        o.order.begin());
        }
        if (!r.hi.isEmpty()) {
            const int m = std::min(int(r.hi.size()), o.spec.n);
            hi = size_t(std::partition_point(o.order.begin(), o.order.end(),
                                             [&](int p) { return cmpKey(o.keys[size_t(p)], r.hi, m, ci, desc) <= 0; }) -
                        o.order.begin());
        }
        // max turns an inverted range into an empty one.
        return {lo, std::max(lo, hi)};
    }

    // Own writes: keep the built orders in step.
    void orderInsert(int pos)
    {
        for (auto& entry : orders_) {
            Order& o = entry.second;
            if (o.keys.size() < rows_.size())
                o.keys.resize(rows_.size());
            o.keys[size_t(pos)] = o.spec.key ? o.spec.key(rows_[size_t(pos)].values) : QList<Value>();
            auto at =
                std::lower_bound(o.order.begin(), o.order.end(), pos, [&](int a, int b) { return less(o, a, b); });
            o.order.insert(at, pos);
        }
    }
    // A linear search per built order. The key entry stays in keys but is no longer referenced
    // from order.
    void orderErase(int pos)
    {
        for (auto& entry : orders_) {
            Order& o = entry.second;
            auto it = std::find(o.order.begin(), o.order.end(), pos);
            if (it != o.order.end())
                o.order.erase(it);
        }
    }

    // Returns -1 for an id that is unknown or belongs to a removed row.
    int positionOf(RowId id) const
    {
        // rows_ is in ascending id order.
        auto it = std::lower_bound(rows_.begin(), rows_.end(), id, [](const Row& r, RowId v) { return r.id < v; });
        if (it == rows_.end() || it->id != id || !alive_[size_t(it - rows_.begin())])
            return -1;
        return int(it - rows_.begin());
    }

    // rows_ and alive_ run in parallel. A removed row stays in place with alive_ false, so the
    // positions held by orders never shift.
    std::vector<Row> rows_;
    std::vector<bool> alive_;
    // The table's indexes. orders_ holds those built so far, keyed by lower-cased name.
    QList<IndexSpec> specs_;
    std::map<QString, Order> orders_;
};

// ---- Paradox: read only ----

class ParadoxBackend final : public SnapshotBackend {
public:
    // Rows get ids 1, 2, 3, and so on in file order, and all are alive. When the file declares k
    // key fields, the first k fields form the single primary unique index, whose key is the first
    // k values of a row.
    ParadoxBackend(const QString& path, std::unique_ptr<ParadoxFile> file) : path_(path), file_(std::move(file))
    {
        fields_ = file_->fieldDefs();
        RowId id = 0;
        for (const QList<Value>& r : file_->rows())
            rows_.push_back(Row{++id, r});
        alive_.assign(rows_.size(), true);
        const int k = file_->keyFieldCount();
        if (k > 0) {
            IndexSpec s;
            s.def.primary = true;
            s.def.unique = true;
            for (int i = 0; i < k; ++i)
                s.def.fields << fields_[i].name;
            s.n = k;
            s.key = [k](const QList<Value>& v) { return v.mid(0, k); };
            specs_ << s;
        }
    }

    QString path() const override { return path_; }
    QString tableName() const override { return QFileInfo(path_).completeBaseName(); }
    QString tableType() const override { return QStringLiteral("PARADOX"); }
    bool isReadOnly() const override { return true; }
    QList<FieldDef> fields() const override { return fields_; }
    // Read once at open and never written.
    qint64 changeStamp() override { return 0; }
    // Served from the rows read at open; the file is not read again.
    std::optional<Row> read(RowId id) override
    {
        const int p = positionOf(id);
        return p < 0 ? std::nullopt : std::optional<Row>(rows_[size_t(p)]);
    }
    // refuse is [[noreturn]], so these overrides need no return value.
    RowId insert(const QList<Value>&) override { refuse(); }
    void update(RowId, const QList<Value>&) override { refuse(); }
    void remove(RowId) override { refuse(); }
    void addIndex(const IndexDef&) override { refuse(); }
    void deleteIndex(const QString&) override { refuse(); }
    void regenerateIndexes() override { refuse(); }
    void pack() override { refuse(); }

private:
    [[noreturn]] void refuse() const
    {
        raiseForeignError(QStringLiteral("The table \"%1\" is a Paradox table from outside and is read-only")
                              .arg(QFileInfo(path_).fileName()),
                          ErrKind::State);
    }

    QString path_;
    std::unique_ptr<ParadoxFile> file_;
    QList<FieldDef> fields_;
};

// ---- dBase: read and write ----

FieldDef fieldDefOf(const DbfField& f)
{
    // dBase type letters map to engine field types. For 'C' the length becomes the size, and 'N'
    // takes the narrowest integer type the field allows, or Float. An unknown letter leaves the
    // type at its default.
    FieldDef d;
    d.name = f.name;
    switch (f.type) {
    case 'C':
        d.type = FieldType::Text;
        d.size = f.length;
        break;
    case 'N':
        d.type = f.isSmallInteger() ? FieldType::SmallInt : f.isInteger() ? FieldType::Integer : FieldType::Float;
        break;
    case 'F': d.type = FieldType::Float; break;
    case 'L': d.type = FieldType::Bool; break;
    case 'D': d.type = FieldType::Date; break;
    case 'M': d.type = FieldType::Memo; break;
    default: break;
    }
    return d;
}

class DbfBackend final : public SnapshotBackend {
public:
    // Fields are mapped first, because tag keys are built against the file's fields. Then the tags
    // are loaded, and reload reads the rows and sets the stamp.
    explicit DbfBackend(std::unique_ptr<DbfFile> file) : file_(std::move(file))
    {
        for (const DbfField& f : file_->fields())
            fields_ << fieldDefOf(f);
        // A damaged tag file does not keep the table from opening (so that
        // its tags can be recreated); regenerateIndexes() reports it.
        try {
            loadTags();
        } catch (const EDatabaseError&) {
            tags_.clear();
            rebuildSpecs();
        }
        reload();
    }

    QString path() const override { return file_->path(); }
    QString tableName() const override { return QFileInfo(file_->path()).completeBaseName(); }
    QString tableType() const override { return QStringLiteral("DBASE"); }
    bool isReadOnly() const override { return file_->readOnly(); }
    QList<FieldDef> fields() const override { return fields_; }

    // Read straight from the file after a refresh, not from rows_. An id outside 1 to recordCount,
    // or a deleted record, gives nullopt.
    std::optional<Row> read(RowId id) override
    {
        file_->refresh();
        if (id < 1 || id > RowId(file_->recordCount()) || file_->isDeleted(quint32(id)))
            return std::nullopt;
        return Row{id, file_->readRecord(quint32(id))};
    }

    // ensureFresh runs before checkUnique so the check sees current rows. self -1 matches no row.
    // The stored row is read back from the file, so memory holds what the file holds.
    RowId insert(const QList<Value>& values) override
    {
        writable();
        ensureFresh();
        const QList<Value> v = coerced(values);
        checkUnique(v, -1);
        return written([&] {
            const RowId id = file_->appendRecord(v);
            Row stored{id, file_->readRecord(quint32(id))};
            rows_.push_back(std::move(stored));
            alive_.push_back(true);
            orderInsert(int(rows_.size()) - 1);
            return id;
        });
    }

    // Passing the row's own id keeps its current key from counting as a duplicate. The row leaves
    // every order before its values change and goes back in by its new key. p stays valid because
    // rows_ is not resized.
    void update(RowId id, const QList<Value>& values) override
    {
        writable();
        ensureFresh();
        const int p = positionOf(id);
        if (p < 0)
            raiseForeignError(QStringLiteral("Record %1 of \"%2\" no longer exists").arg(id).arg(tableName()),
                              ErrKind::NotFound);
        const QList<Value> v = coerced(values);
        checkUnique(v, id);
        written([&] {
            file_->writeRecord(quint32(id), v);
            QList<Value> stored = file_->readRecord(quint32(id));
            orderErase(p);
            rows_[size_t(p)].values = std::move(stored);
            orderInsert(p);
            return id;
        });
    }

    // The record is only marked deleted, and its row stays in rows_ as dead so no other position
    // moves.
    void remove(RowId id) override
    {
        writable();
        ensureFresh();
        const int p = positionOf(id);
        if (p < 0)
            raiseForeignError(QStringLiteral("Record %1 of \"%2\" no longer exists").arg(id).arg(tableName()),
                              ErrKind::NotFound);
        written([&] {
            file_->setDeleted(quint32(id), true);
            orderErase(p);
            alive_[size_t(p)] = false;
            return id;
        });
    }

    // Names are compared case-insensitively. The full new tag list is checked before it is saved,
    // so a unique tag that existing rows violate is never written. tags_ changes only after the
    // save succeeds.
    void addIndex(const IndexDef& index) override
    {
        writable();
        DbfTag t = tagOf(index);
        for (const DbfTag& have : tags_)
            if (have.name.compare(t.name, Qt::CaseInsensitive) == 0)
                raiseForeignError(QStringLiteral("Index \"%1\" already exists in \"%2\"").arg(t.name, tableName()),
                                  ErrKind::General);
        QList<DbfTag> next = tags_;
        next << t;
        checkTags(next);
        DbfTags::save(*file_, next);
        tags_ = next;
        rebuildSpecs();
    }

    // removeIf drops every tag whose name matches case-insensitively. When none matched, NotFound
    // is raised and nothing is saved.
    void deleteIndex(const QString& name) override
    {
        writable();
        QList<DbfTag> next = tags_;
        const auto n = next.removeIf([&](const DbfTag& t) { return t.name.compare(name, Qt::CaseInsensitive) == 0; });
        if (n == 0)
            raiseForeignError(QStringLiteral("Index \"%1\" not found in \"%2\"").arg(name, tableName()),
                              ErrKind::NotFound);
        DbfTags::save(*file_, next);
        tags_ = next;
        rebuildSpecs();
    }

    // Unlike in the constructor, a damaged tag file raises here. Rows are reread, each unique tag
    // is checked, and the tag file is rewritten. Stamping afterwards keeps this backend's own save
    // from causing a reload.
    void regenerateIndexes() override
    {
        writable();
        loadTags();
        reload();
        checkTags(tags_);
        DbfTags::save(*file_, tags_);
        stamp();
    }

    // The rows and orders are rebuilt by regenerateIndexes, which reloads from the packed file.
    void pack() override
    {
        writable();
        file_->pack();
        regenerateIndexes();
    }

private:
    void writable() const
    {
        if (file_->readOnly())
            raiseForeignError(QStringLiteral("The table \"%1\" is read-only").arg(QFileInfo(file_->path()).fileName()),
                              ErrKind::State);
    }

    // The value count must equal the field count. Each value is coerced to its field, and an empty
    // text is stored as null.
    QList<Value> coerced(const QList<Value>& values) const
    {
        if (values.size() != fields_.size())
            raiseForeignError(QStringLiteral("%1 values for the %2 fields of \"%3\"")
                                  .arg(values.size())
                                  .arg(fields_.size())
                                  .arg(tableName()),
                              ErrKind::General);
        QList<Value> out;
        for (int i = 0; i < fields_.size(); ++i) {
            Value v = coerce(values[i], fields_[i]);
            if (v.kind() == Value::Kind::Text && v.toString().isEmpty())
                v = Value();
            out << v;
        }
        return out;
    }

    // A primary index becomes a unique tag. A single key entry containing "(" or "+" is stored as
    // an upper-cased expression.
    static DbfTag tagOf(const IndexDef& d)
    {
        DbfTag t;
        t.name = d.name;
        if (t.name.isEmpty())
            raiseForeignError(QStringLiteral("A dBase index tag needs a name"), ErrKind::General);
        // A key "field" with "(" or "+" is a key expression: dBase field names hold neither.
        if (d.fields.size() == 1 && (d.fields[0].contains(u'(') || d.fields[0].contains(u'+')))
            t.expression = d.fields[0].toUpper();
        else
            t.fields = d.fields;
        t.unique = d.unique || d.primary;
        t.descending = d.descending;
        t.caseInsens = d.caseInsens;
        return t;
    }

    // For each unique tag, the keys of all alive rows are sorted and neighbours are compared; any
    // equal pair raises KeyViolation. Descending is ignored because only equality matters here.
    void checkTags(const QList<DbfTag>& tags)
    {
        ensureFresh();
        for (const DbfTag& t : tags) {
            DbfKey key(t, file_->fields());
            if (!t.unique)
                continue;
            std::vector<QList<Value>> keys;
            for (size_t i = 0; i < rows_.size(); ++i)
                if (alive_[i])
                    keys.push_back(key.keyOf(rows_[i].values));
            std::sort(keys.begin(), keys.end(), [&](const QList<Value>& a, const QList<Value>& b) {
                return cmpKey(a, b, key.size(), t.caseInsens, false) < 0;
            });
            for (size_t i = 1; i < keys.size(); ++i)
                if (cmpKey(keys[i - 1], keys[i], key.size(), t.caseInsens, false) == 0)
                    raiseForeignError(
                        QStringLiteral("Key violation: duplicate key in the unique index \"%1\" of \"%2\"")
                            .arg(t.name, tableName()),
                        ErrKind::KeyViolation);
        }
    }

    // Equality is tested on the first s.n key values, with the tag's case rule. A match counts as
    // a violation only when it belongs to a row other than self.
    void checkUnique(const QList<Value>& values, RowId self)
    {
        for (const IndexSpec& s : specs_) {
            if (!s.def.unique)
                continue;
            const QList<Value> k = s.key(values);
            Order& o = orderFor(s.def.name);
            // Equal keys sit together in the tag's order: find them by binary search.
            auto first = std::partition_point(o.order.begin(), o.order.end(), [&](int p) {
                return cmpKey(o.keys[size_t(p)], k, s.n, s.def.caseInsens, s.def.descending) < 0;
            });
            for (auto it = first; it != o.order.end(); ++it) {
                if (cmpKey(o.keys[size_t(*it)], k, s.n, s.def.caseInsens, s.def.descending) != 0)
                    break;
                if (rows_[size_t(*it)].id != self)
                    raiseForeignError(
                        QStringLiteral("Key violation in the index \"%1\" of \"%2\"").arg(s.def.name, tableName()),
                        ErrKind::KeyViolation);
            }
        }
    }

    // DbfTags::load may throw, which the constructor catches. Specs are rebuilt from the loaded
    // tags.
    void loadTags()
    {
        tags_ = DbfTags::load(file_->path());
        rebuildSpecs();
    }

    // The DbfKey is held by a shared_ptr captured in the key function, so every copy of the spec
    // keeps it alive. Old orders refer to the old specs, so they are dropped.
    void rebuildSpecs()
    {
        specs_.clear();
        for (const DbfTag& t : tags_) {
            auto key = std::make_shared<DbfKey>(t, file_->fields());
            IndexSpec s;
            s.def.name = t.name;
            s.def.fields = t.expression.isEmpty() ? t.fields : QStringList{t.expression};
            s.def.unique = t.unique;
            s.def.descending = t.descending;
            s.def.caseInsens = t.caseInsens;
            s.n = key->size();
            s.key = [key](const QList<Value>& v) { return key->keyOf(v); };
            specs_ << s;
        }
        resetOrders();
    }

    // The default of -1 for both values differs from any result of a stat that succeeds, so
    // resetting stamp_ to it forces the next ensureFresh to reload.
    struct Stamp {
        qint64 size = -1;
        qint64 mtimeNs = -1;
        bool operator==(const Stamp&) const = default;
    };
    // The stamp is the file size plus the POSIX modification time in nanoseconds. Example: 10 s
    // and 5 ns give 10000000005. A failed stat gives the default stamp.
    Stamp current() const
    {
        struct stat st {};
        if (::stat(QFile::encodeName(file_->path()).constData(), &st) != 0)
            return {};
        return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    void stamp() { stamp_ = current(); }

    // Runs one write of this backend and patches the rows in memory; when it
    // fails part-way the rows are read again from the file on next use.
    template <class F>
    RowId written(F&& write)
    {
        // On success, the stamp covers this backend's own write, so ensureFresh does not reload.
        // On any exception, the stamp is cleared before rethrowing.
        try {
            const RowId id = write();
            stamp();
            return id;
        } catch (...) {
            stamp_ = Stamp{};
            throw;
        }
    }

    // Only a changed stamp triggers the full reread.
    void ensureFresh() override
    {
        if (current() == stamp_)
            return;
        reload();
    }

    // The stamp is read before the scan and stored after it. A change made during the scan leaves
    // current() different from the stored stamp, so the next ensureFresh reads again.
    void reload()
    {
        // Stale until the whole file is read; a write while it is read
        // makes the next use read it again.
        stamp_ = Stamp{};
        const Stamp before = current();
        resetOrders();
        rows_.clear();
        alive_.clear();
        file_->refresh();
        // Only records not marked deleted are kept, each with its record number as row id. After a
        // reload every row in rows_ is alive.
        file_->scanRecords([&](quint32 recno, bool deleted, const QList<Value>& values) {
            if (!deleted) {
                rows_.push_back(Row{RowId(recno), values});
                alive_.push_back(true);
            }
        });
        resetOrders();
        stamp_ = before;
    }

    std::unique_ptr<DbfFile> file_;
    QList<FieldDef> fields_;
    QList<DbfTag> tags_;
    Stamp stamp_;
};

// The SQLite header is 16 bytes including its closing NUL, so the explicit length keeps the NUL in
// the compared bytes.
bool isSqliteFile(const QByteArray& head)
{
    return head.startsWith(QByteArray("SQLite format 3\0", 16));
}

} // namespace

// Up to 2048 bytes are read for sniffing, and a file that cannot be opened gives nullptr. SQLite
// files are rejected first. A ".DBF" suffix alone then selects dBase, opened read-only when the
// file is not writable. Otherwise the Paradox sniff decides.
std::unique_ptr<TableBackend> openForeignTable(const QString& path, bool exclusive)
{
    Q_UNUSED(exclusive);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray head = f.read(2048);
    f.close();
    if (isSqliteFile(head))
        return nullptr;
    if (QFileInfo(path).suffix().compare(QLatin1String("DBF"), Qt::CaseInsensitive) == 0) {
        const bool ro = !QFileInfo(path).isWritable();
        return std::make_unique<DbfBackend>(DbfFile::open(path, ro));
    }
    if (ParadoxFile::sniff(head))
        return std::make_unique<ParadoxBackend>(path, ParadoxFile::open(path));
    return nullptr;
}

} // namespace eng

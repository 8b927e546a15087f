// SqliteTable: Paradox-kind table files in SQLite. See SqliteTable.h.
#include "engine/SqliteTable.h"

#include "engine/Database.h"
#include "engine/SqliteUtil.h"
#include "platform/Format.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QScopeGuard>
#include <QVarLengthArray>
#include <cmath>
#include <sqlite3.h>
#include <sys/stat.h>

namespace eng {

using sql::quoteId;

namespace {

// Guards sniffCache, which any thread may read or update.
QMutex sniffMutex;
QHash<QString, bool> sniffCache; // SQLite files must not be opened by hand while SQLite has them open

// Linear search over the kinds from SmallInt to Blob by their names; an unknown name clears ok and
// returns Text only as a placeholder, which loadMeta treats as damage.
FieldType typeFromName(const QString& n, bool& ok)
{
    ok = true;
    for (int t = int(FieldType::SmallInt); t <= int(FieldType::Blob); ++t)
        if (fieldTypeName(FieldType(t)) == n)
            return FieldType(t);
    ok = false;
    return FieldType::Text;
}

[[noreturn]] void damaged(const QString& path, const QString& why)
{
    throw EDatabaseError(ErrKind::Io, QStringLiteral("Table %1 is damaged or not a table file").arg(path), why,
                         QStringLiteral("open table"));
}

// Empty text becomes null, so a blank key part matches stored blanks, which are stored as null
// (see storedForm).
QList<Value> normKey(QList<Value> key)
{
    for (Value& v : key)
        if (v.kind() == Value::Kind::Text && v.toString().isEmpty())
            v = Value();
    return key;
}

// Case-insensitive text goes through nrv::CompareText; every other pair goes through
// compareValues.
int nameOrder(const Value& a, const Value& b, bool nocase)
{
    if (nocase && a.kind() == Value::Kind::Text && b.kind() == Value::Kind::Text)
        return nrv::CompareText(a.toString(), b.toString());
    return compareValues(a, b, nocase);
}

int cmpKey(const QList<Value>& key, const QList<Value>& bound, bool nocase)
{
    // Only the shared prefix is compared, so a shorter bound matches every key that starts with
    // it: ("Smith","Ann") against ("Smith") gives 0.
    for (int i = 0; i < bound.size() && i < key.size(); ++i)
        if (const int c = nameOrder(key[i], bound[i], nocase))
            return c < 0 ? -1 : 1;
    return 0;
}

} // namespace

bool SqliteTable::isSqliteFile(const QString& path)
{
    QMutexLocker lock(&sniffMutex);
    auto it = sniffCache.find(path);
    if (it != sniffCache.end())
        return *it;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(16);
    f.close();
    // An empty file counts as SQLite, since SQLite treats a zero-length file as an empty database.
    const bool yes = head == QByteArray("SQLite format 3\0", 16) || (head.isEmpty() && QFileInfo(path).size() == 0);
    // Only files with a header are cached. An empty file may be written later, and an unreadable
    // one returns false without being cached.
    if (!head.isEmpty())
        sniffCache.insert(path, yes);
    return yes;
}

SqliteTable::SqliteTable(Database& db, const QString& path, bool readOnly)
    : db_(db), path_(path), readOnly_(readOnly || !QFileInfo(path).isWritable())
{
    loadMeta();
    // rowid is column 0 of every select; readRow depends on this.
    QStringList cols{QStringLiteral("rowid")};
    for (const FieldDef& f : fields_)
        cols << quoteId(f.name);
    selectCols_ = cols.join(QLatin1String(", "));
    // Each primary or unique index adds a key that checkBlankKeys checks on every write.
    for (const IndexDef& d : indexes_)
        if (d.primary || d.unique)
            uniqueKeys_ << keyOf(d.primary ? QString() : d.name);
}

const SqliteTable::Texts& SqliteTable::texts()
{
    const QString s = schema();
    // Statement texts embed the schema name the database gives the attached file, so they are
    // rebuilt whenever that name changes.
    if (texts_.schema == s)
        return texts_;
    const QString t = quoteId(s) + QLatin1Char('.') + quoteId(table_);
    QStringList cols, marks, sets;
    for (const FieldDef& f : fields_) {
        cols << quoteId(f.name);
        marks << QStringLiteral("?");
        sets << quoteId(f.name) + QLatin1String(" = ?");
    }
    texts_.schema = s;
    // These caches hold texts with the old schema name, so they are emptied with it.
    texts_.blankKey.clear();
    texts_.updateSome.clear();
    texts_.insert.text = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(t, cols.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    texts_.update.text = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(t, sets.join(QLatin1String(", ")));
    texts_.remove.text = QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(t);
    texts_.read.text = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(selectCols_, t);
    return texts_;
}

SqliteTable::~SqliteTable() = default;

QString SqliteTable::schema()
{
    // Each call goes through Database::attach, which returns the schema name the file has now.
    return db_.attach(path_);
}

QString SqliteTable::qualified()
{
    return quoteId(schema()) + QLatin1Char('.') + quoteId(table_);
}

void SqliteTable::loadMeta()
{
    const QString s = schema();
    sqlite3* h = db_.handle();
    fields_.clear();
    indexes_.clear();
    QString metaText;
    bool hasMeta = false;
    try {
        sql::Stmt q(h,
                    db_.cachedStatement(
                        s, QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type='table' AND name='_meta'")
                               .arg(quoteId(s))),
                    false, QStringLiteral("open"));
        hasMeta = q.step();
    } catch (const EDatabaseError& e) {
        // A busy file is passed on unchanged, so a locked table is not reported as damaged.
        if (e.kind() == ErrKind::TableBusy)
            throw;
        damaged(path_, e.engineText());
    }
    if (hasMeta) {
        sql::Stmt q(h, db_.cachedStatement(s, QStringLiteral("SELECT v FROM %1._meta WHERE k='desc'").arg(quoteId(s))),
                    false, QStringLiteral("open"));
        if (q.step())
            metaText = sql::readColumnAny(q.get(), 0).toString();
    }
    // A file with no _meta table, or none holding 'desc', is read as a plain SQLite file below,
    // and hasMeta_ stays false.
    if (!metaText.isEmpty()) {
        const QJsonObject o = QJsonDocument::fromJson(metaText.toUtf8()).object();
        table_ = o.value(QLatin1String("table")).toString();
        for (const QJsonValue& fv : o.value(QLatin1String("fields")).toArray()) {
            const QJsonObject fo = fv.toObject();
            FieldDef f;
            f.name = fo.value(QLatin1String("name")).toString();
            bool ok = false;
            f.type = typeFromName(fo.value(QLatin1String("type")).toString(), ok);
            // An unknown kind name or a field with no name makes the file count as damaged.
            if (!ok || f.name.isEmpty())
                damaged(path_, QStringLiteral("bad field descriptor"));
            f.size = fo.value(QLatin1String("size")).toInt();
            f.required = fo.value(QLatin1String("required")).toBool();
            fields_ << f;
        }
        for (const QJsonValue& iv : o.value(QLatin1String("indexes")).toArray()) {
            const QJsonObject io = iv.toObject();
            IndexDef d;
            d.name = io.value(QLatin1String("name")).toString();
            for (const QJsonValue& x : io.value(QLatin1String("fields")).toArray())
                d.fields << x.toString();
            d.primary = io.value(QLatin1String("primary")).toBool();
            d.unique = io.value(QLatin1String("unique")).toBool();
            d.descending = io.value(QLatin1String("descending")).toBool();
            d.caseInsens = io.value(QLatin1String("caseInsens")).toBool();
            indexes_ << d;
        }
        // A descriptor that names no table or no field is damaged too.
        if (table_.isEmpty() || fields_.isEmpty())
            damaged(path_, QStringLiteral("bad table descriptor"));
        hasMeta_ = true;
        return;
    }
    // A plain SQLite file: its first table, kinds from the declared types.
    {
        // The first user table by rowid in sqlite_master; SQLite's own tables are skipped.
        sql::Stmt q(h,
                    db_.cachedStatement(s, QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type='table' AND "
                                                          "name NOT LIKE 'sqlite_%' ORDER BY rowid LIMIT 1")
                                               .arg(quoteId(s))),
                    false, QStringLiteral("open"));
        if (!q.step())
            damaged(path_, QStringLiteral("no table in the file"));
        table_ = sql::readColumnAny(q.get(), 0).toString();
    }
    sql::Stmt q(h, db_.cachedStatement(s, QStringLiteral("PRAGMA %1.table_info(%2)").arg(quoteId(s), quoteId(table_))),
                false, QStringLiteral("open"));
    while (q.step()) {
        FieldDef f;
        f.name = sql::readColumnAny(q.get(), 1).toString();
        int size = 0;
        // Declared types that kindFromDecl does not know, or none at all, read as Text.
        if (!sql::kindFromDecl(sql::readColumnAny(q.get(), 2).toString(), f.type, size))
            f.type = FieldType::Text;
        f.size = size;
        fields_ << f;
    }
}

// Rewrites the whole descriptor from fields_ and indexes_. IF NOT EXISTS lets a plain file gain a
// _meta table, and INSERT OR REPLACE overwrites the earlier 'desc' row.
void SqliteTable::writeMeta()
{
    QJsonObject o;
    o.insert(QLatin1String("table"), table_);
    QJsonArray fa, ia;
    for (const FieldDef& f : fields_)
        fa.append(QJsonObject{{QLatin1String("name"), f.name},
                              {QLatin1String("type"), fieldTypeName(f.type)},
                              {QLatin1String("size"), f.size},
                              {QLatin1String("required"), f.required}});
    for (const IndexDef& d : indexes_)
        ia.append(QJsonObject{{QLatin1String("name"), d.name},
                              {QLatin1String("fields"), QJsonArray::fromStringList(d.fields)},
                              {QLatin1String("primary"), d.primary},
                              {QLatin1String("unique"), d.unique},
                              {QLatin1String("descending"), d.descending},
                              {QLatin1String("caseInsens"), d.caseInsens}});
    o.insert(QLatin1String("fields"), fa);
    o.insert(QLatin1String("indexes"), ia);
    const QString s = schema();
    sql::exec(db_.handle(),
              QStringLiteral("CREATE TABLE IF NOT EXISTS %1._meta(k TEXT PRIMARY KEY, v TEXT)").arg(quoteId(s)),
              QStringLiteral("meta"));
    sql::Stmt q(db_.handle(),
                db_.cachedStatement(
                    s, QStringLiteral("INSERT OR REPLACE INTO %1._meta(k, v) VALUES('desc', ?1)").arg(quoteId(s))),
                false, QStringLiteral("meta"));
    q.bind(1, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)), false);
    q.run();
}

// An empty name means the primary index. The last matching index wins. An unknown name throws
// NotFound. With no primary index, an empty name gives an empty Key, which orders by rowid alone.
SqliteTable::Key SqliteTable::keyOf(const QString& index) const
{
    Key k;
    const IndexDef* found = nullptr;
    for (const IndexDef& d : indexes_)
        if (index.isEmpty() ? d.primary : d.name.compare(index, Qt::CaseInsensitive) == 0)
            found = &d;
    if (!found && !index.isEmpty())
        throw EDatabaseError(ErrKind::NotFound, QStringLiteral("Index %1 not found in table %2").arg(index, table_), {},
                             QStringLiteral("index"));
    if (!found)
        return k;
    // The key is unique when the index found is primary or unique.
    for (const IndexDef& d : indexes_)
        if ((index.isEmpty() ? d.primary : d.name.compare(index, Qt::CaseInsensitive) == 0) && (d.primary || d.unique))
            k.unique = true;
    k.nocase = found->caseInsens;
    for (const QString& fn : found->fields) {
        int no = -1;
        for (int i = 0; i < fields_.size(); ++i)
            if (fields_[i].name.compare(fn, Qt::CaseInsensitive) == 0)
                no = i;
        // A field the index names but the table lacks makes the file count as damaged.
        if (no < 0)
            damaged(path_, QStringLiteral("index field %1 missing").arg(fn));
        k.nos << no;
    }
    return k;
}

// One-entry cache by index name; addIndex and deleteIndex reset it because the definitions change.
const SqliteTable::Key& SqliteTable::keyFor(const QString& index)
{
    if (!lastKey_ || lastKey_->first != index)
        lastKey_.emplace(index, keyOf(index));
    return lastKey_->second;
}

QString SqliteTable::colExpr(int fieldNo, bool nocase) const
{
    QString c = quoteId(fields_[fieldNo].name);
    // The name collation is added only to text and memo columns of a case-insensitive key, so SQL
    // orders them as the index does and other kinds compare as usual.
    if (nocase && (fields_[fieldNo].type == FieldType::Text || fields_[fieldNo].type == FieldType::Memo))
        c += QLatin1String(" COLLATE ") + QLatin1String(sql::kNameCollation);
    return c;
}

Row SqliteTable::readRow(void* stmt, quint64 cols) const
{
    auto* st = static_cast<sqlite3_stmt*>(stmt);
    const int n = int(fields_.size());
    Row r;
    // Column 0 is the rowid; field values start at column 1.
    r.id = sqlite3_column_int64(st, 0);
    r.values.reserve(n);
    if (!cols) {
        for (int i = 0; i < n; ++i)
            sql::appendColumn(r.values, st, i + 1, fields_[i].type);
        return r;
    }
    // Bit i of cols means field i was selected. Unselected fields get a null placeholder so field
    // positions are kept: with cols 0b101 over three fields, the select is rowid, f0, f2 and the
    // values are f0, null, f2.
    for (int i = 0, c = 1; i < n; ++i)
        if (cols & (quint64(1) << i))
            sql::appendColumn(r.values, st, c++, fields_[i].type);
        else
            r.values.emplaceBack();
    return r;
}

const QString& SqliteTable::selectFor(quint64 cols)
{
    // Zero means every column; any other mask reuses the column list of the last mask, or builds
    // it once.
    if (!cols)
        return selectCols_;
    if (cols != someCols_.first) {
        QStringList cs{QStringLiteral("rowid")};
        for (int i = 0; i < fields_.size(); ++i)
            if (cols & (quint64(1) << i))
                cs << quoteId(fields_[i].name);
        someCols_ = {cols, cs.join(QLatin1String(", "))};
    }
    return someCols_.second;
}

// Returns up to spec.limit rows in key order, rowid breaking ties, starting at spec.from or at the
// range's start bound and ending at its stop bound. A forward scan from a position without nulls
// runs one row-value query; every other scan runs one query per key level.
std::vector<Row> SqliteTable::scan(const ScanSpec& spec)
{
    std::vector<Row> out;
    // A zero or negative limit returns nothing without touching the file.
    if (spec.limit <= 0)
        return out;
    const Key& k = keyFor(spec.index);
    const int n = int(k.nos.size());
    const bool fwd = spec.forward;
    KeyRange range{normKey(spec.range.lo), normKey(spec.range.hi)};
    // Some columns only up to 64 fields (one bit each).
    const quint64 readCols = fields_.size() <= 64 ? spec.columns : 0;
    const QString& select = selectFor(readCols);

    // Start position: the given one, or the range bound on the start side;
    // a position outside the range starts at the bound.
    QList<Value> pos;
    RowId posId = 0;
    bool full = false, incl = spec.inclusive, have = false;
    const QList<Value>& startBound = fwd ? range.lo : range.hi;
    if (spec.from) {
        // The position is cut to the key's columns. full means the whole key is given, so the
        // rowid decides among rows with equal keys.
        pos = normKey(spec.from->key.mid(0, n));
        posId = spec.from->id;
        full = pos.size() == n;
        have = true;
        if (!startBound.isEmpty()) {
            const int c = cmpKey(pos, startBound, k.nocase);
            // A position outside the range is moved to the bound: forward with lo ("M") and from
            // ("C") starts at ("M"), inclusive.
            if (fwd ? c < 0 : c > 0) {
                pos = startBound.mid(0, n);
                full = false;
                incl = true;
            }
        }
    } else if (!startBound.isEmpty()) {
        // With no position, the scan starts at the start bound, inclusive, as a prefix without a
        // rowid.
        pos = startBound.mid(0, n);
        full = false;
        incl = true;
        have = true;
    }

    // Each key column and then the rowid, all in the scan's direction; this is the total order
    // that positions refer to.
    auto orderBy = [&] {
        QStringList o;
        for (int no : k.nos)
            o << colExpr(no, k.nocase) + (fwd ? QString() : QStringLiteral(" DESC"));
        o << (fwd ? QStringLiteral("rowid") : QStringLiteral("rowid DESC"));
        return o.join(QLatin1String(", "));
    };
    // Going forward the scan stops at hi; going backward it stops at lo.
    const QList<Value>& stopBound = fwd ? range.hi : range.lo;
    const QString s = schema();
    sqlite3* h = db_.handle();
    auto textOf = [&](const QStringList& where) {
        const QString from = quoteId(s) + QLatin1Char('.') + quoteId(table_);
        return QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT ?")
            .arg(select, from,
                 where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QLatin1String(" AND ")),
                 orderBy());
    };
    // Runs one query of the scan; false when a row past the range ended it
    // (checked here unless the query stops there itself).
    auto run = [&](const Cached& text, const QList<Value>& binds, bool checkStop) {
        sql::Stmt q(h, prepared(s, text), false, QStringLiteral("scan"));
        int b = 1;
        for (const Value& v : binds)
            q.bind(b++, v);
        // The limit bound is the number of rows still wanted, so several level queries together
        // return at most spec.limit.
        q.bind(b, Value(qint64(spec.limit - int(out.size()))));
        while (q.step()) {
            Row r = readRow(q.get(), readCols);
            // Only the stop bound's prefix is compared. Empty text in the row counts as null, as
            // in the normalised bounds, and a row past the bound ends the whole scan.
            if (checkStop && !stopBound.isEmpty()) {
                static const Value blank;
                int c = 0;
                for (int i = 0; c == 0 && i < stopBound.size() && i < n; ++i) {
                    const Value& v = r.values.at(k.nos[i]);
                    const bool empty = v.kind() == Value::Kind::Text && v.toString().isEmpty();
                    c = nameOrder(empty ? blank : v, stopBound[i], k.nocase);
                }
                if (fwd ? c > 0 : c < 0)
                    return false;
            }
            out.push_back(std::move(r));
        }
        return true;
    };

    // Forward from a position without blanks: one query, with the position
    // and the end of the range as row values (after the leading columns
    // they share, as equalities), from which SQLite seeks the index and
    // where it stops. In the key order (null lowest) a row value
    // comparison that meets a blank of the row is not true exactly where the
    // row lies before the position, so it gives the same rows as the levels.
    bool blankPos = false;
    // A null in the position sends the scan to the level queries.
    for (const Value& v : pos)
        blankPos |= v.isNull();
    if (fwd && have && !blankPos) {
        bool blankStop = false;
        for (const Value& v : stopBound)
            blankStop |= v.isNull();
        // A null in the stop bound leaves it out of the SQL (m is 0); run then checks it row by
        // row, since m is below its size.
        const int m = blankStop ? 0 : std::min(int(stopBound.size()), n);
        // Leading columns where the position equals the end of the range:
        // every row of the scan has them equal too, and SQLite seeks and
        // stops cheaper on equal columns than on a row value.
        int e = 0;
        // Example: position ("Smith","Ann"), stop ("Smith") gives e 1, so "name = ?" is an
        // equality and only the following columns go into the row value.
        while (e < m && e < int(pos.size()) && nameOrder(pos[e], stopBound[e], k.nocase) == 0)
            ++e;
        if (e == int(pos.size()) && !full && !incl)
            e = 0; // nothing after a whole prefix: the row value says so
        // Bind order follows the WHERE text: pos[0..e) for the equalities, pos[e..] for the row
        // value, then posId when full, then the stop columns e..m.
        QList<Value> binds = pos;
        if (full)
            binds << Value(posId);
        binds.append(stopBound.mid(e, m - e));
        // The statement text of this shape of scan, made once.
        const ForwardShape shape{spec.index, s, full, incl, int(pos.size()), m, e, readCols};
        auto known =
            std::find_if(forwardTexts_.begin(), forwardTexts_.end(), [&](const auto& f) { return f.first == shape; });
        if (known == forwardTexts_.end()) {
            QStringList cols, marks, where;
            for (int j = 0; j < e; ++j)
                where << colExpr(k.nos[j], k.nocase) + QLatin1String(" = ?");
            for (int j = e; j < pos.size(); ++j) {
                cols << colExpr(k.nos[j], k.nocase);
                marks << QStringLiteral("?");
            }
            if (full) {
                cols << QStringLiteral("rowid");
                marks << QStringLiteral("?");
            }
            if (!cols.isEmpty())
                where << QStringLiteral("(%1) %2 (%3)")
                             .arg(cols.join(QLatin1String(", ")), incl ? QStringLiteral(">=") : QStringLiteral(">"),
                                  marks.join(QLatin1String(", ")));
            if (m > e) {
                QStringList hiCols, hiMarks;
                for (int j = e; j < m; ++j) {
                    hiCols << colExpr(k.nos[j], k.nocase);
                    hiMarks << QStringLiteral("?");
                }
                where << QStringLiteral("(%1) <= (%2)")
                             .arg(hiCols.join(QLatin1String(", ")), hiMarks.join(QLatin1String(", ")));
            }
            forwardTexts_.emplace_back(shape, Cached{textOf(where), {}});
            known = forwardTexts_.end() - 1;
        }
        // Rows are checked in C++ only when part of the stop bound is missing from the SQL.
        run(known->second, binds, m < int(stopBound.size()));
        return out;
    }

    // Otherwise one query per key level (see the header).
    struct Level {
        int eq = 0;   // leading columns equal to pos
        int kind = 0; // 0 none, 1 rowid bound, 2 column bound, 3 column is null
        int col = 0;
    };
    QList<Level> levels;
    // No position: a single level with no condition, which scans the whole table in order.
    if (!have) {
        levels << Level{};
    } else {
        const int m = int(pos.size());
        bool nullInPos = false;
        for (const Value& v : pos)
            nullInPos |= v.isNull();
        // A full position first takes the rows equal in every column with a rowid past posId. That
        // level is skipped for an exclusive position on a unique key without nulls, where no other
        // row can share the key. An inclusive prefix position instead takes every row equal to it.
        if (full && !(k.unique && !nullInPos && !incl))
            levels << Level{m, 1, 0};
        else if (incl)
            levels << Level{m, 0, 0};
        // Then each column, last to first: rows equal on the earlier columns and past this one.
        // Forward past a null means any non-null, since null sorts lowest. Backward, both smaller
        // values and nulls lie before; a null column has nothing before it, so it gets no level.
        // Example forward, ("Smith","Ann") with rowid 7: rowid > 7 on both equal, then first >
        // Ann, then name > Smith.
        for (int j = m; j >= 1; --j) {
            const Value& p = pos[j - 1];
            if (fwd) {
                levels << Level{j - 1, p.isNull() ? 4 : 2, j - 1}; // 4: is not null
            } else if (!p.isNull()) {
                levels << Level{j - 1, 2, j - 1} << Level{j - 1, 3, j - 1};
            }
        }
    }

    // Leading columns where the position already equals the stop bound: a
    // level that moves past one of them starts outside the range, and so do
    // the levels after it (each moves an earlier column).
    int atStop = 0;
    if (have)
        while (atStop < int(pos.size()) && atStop < int(stopBound.size()) &&
               nameOrder(pos[atStop], stopBound[atStop], k.nocase) == 0)
            ++atStop;
    for (const Level& lv : levels) {
        if (lv.kind >= 2 && lv.col < atStop)
            break;
        QStringList where;
        QList<Value> binds;
        for (int i = 0; i < lv.eq; ++i) {
            // SQL's "= ?" never matches null, so a null position column is matched with IS NULL.
            if (pos[i].isNull()) {
                where << quoteId(fields_[k.nos[i]].name) + QLatin1String(" IS NULL");
            } else {
                where << colExpr(k.nos[i], k.nocase) + QLatin1String(" = ?");
                binds << pos[i];
            }
        }
        if (lv.kind == 1) {
            where << (fwd ? (incl ? QStringLiteral("rowid >= ?") : QStringLiteral("rowid > ?"))
                          : (incl ? QStringLiteral("rowid <= ?") : QStringLiteral("rowid < ?")));
            binds << Value(posId);
        } else if (lv.kind == 2) {
            where << colExpr(k.nos[lv.col], k.nocase) + (fwd ? QLatin1String(" > ?") : QLatin1String(" < ?"));
            binds << pos[lv.col];
        } else if (lv.kind == 3) {
            where << quoteId(fields_[k.nos[lv.col]].name) + QLatin1String(" IS NULL");
        } else if (lv.kind == 4) {
            where << quoteId(fields_[k.nos[lv.col]].name) + QLatin1String(" IS NOT NULL");
        }
        // Stops once a row passes the stop bound or the limit is reached; otherwise the next level
        // goes on from where this one ended.
        if (!run(Cached{textOf(where), {}}, binds, true) || int(out.size()) >= spec.limit)
            break;
    }
    return out;
}

std::optional<Row> SqliteTable::firstEqual(const QString& index, const QList<Value>& key)
{
    const Key& k = keyFor(index);
    // The key is cut to the shorter of the given values and the key columns, and compared as the
    // index compares (kAsIndexed), with no range.
    const int m = std::min(int(key.size()), int(k.nos.size()));
    return locateIn(index, {}, k.nos.mid(0, m), key.mid(0, m), kAsIndexed, nullptr);
}

std::optional<Row> SqliteTable::read(RowId id)
{
    // Reads the whole row by rowid; an absent rowid gives none.
    const Texts& x = texts();
    sql::Stmt q(db_.handle(), prepared(x.schema, x.read), false, QStringLiteral("read"));
    q.bind(1, Value(id));
    if (!q.step())
        return std::nullopt;
    return readRow(q.get());
}

// Turns prefix bounds into SQL as an OR of levels, appending binds in placeholder order. Lower
// ("M") gives (name > ?) OR (name = ?); upper ("M") gives ((name < ? OR name IS NULL)) OR (name =
// ?), so both bounds are inclusive and nulls sort lowest.
QString SqliteTable::rangeWhere(const Key& k, const KeyRange& range, QList<Value>& binds) const
{
    QStringList parts;
    auto bound = [&](const QList<Value>& b, bool lower) {
        QStringList ors;
        const int m = std::min(int(b.size()), int(k.nos.size()));
        for (int j = 0; j <= m; ++j) {
            QStringList ands;
            QList<Value> bb;
            for (int i = 0; i < j; ++i) {
                if (b[i].isNull()) {
                    ands << quoteId(fields_[k.nos[i]].name) + QLatin1String(" IS NULL");
                } else {
                    ands << colExpr(k.nos[i], k.nocase) + QLatin1String(" = ?");
                    bb << b[i];
                }
            }
            if (j < m) {
                const Value& v = b[j];
                const QString c = colExpr(k.nos[j], k.nocase);
                if (lower) {
                    // A null lower bound at this column admits every non-null value, since null is
                    // the lowest.
                    if (v.isNull())
                        ands << quoteId(fields_[k.nos[j]].name) + QLatin1String(" IS NOT NULL");
                    else {
                        ands << c + QLatin1String(" > ?");
                        bb << v;
                    }
                } else {
                    // Nothing sorts below null, so a null upper bound here adds no "less than"
                    // term; only the equal term at the end stays.
                    if (v.isNull())
                        continue;
                    ands << QStringLiteral("(%1 < ? OR %2 IS NULL)").arg(c, quoteId(fields_[k.nos[j]].name));
                    bb << v;
                }
            }
            // With no key columns the bound adds no condition.
            ors << (ands.isEmpty() ? QStringLiteral("1")
                                   : QLatin1Char('(') + ands.join(QLatin1String(" AND ")) + QLatin1Char(')'));
            binds << bb;
        }
        parts << QLatin1Char('(') + ors.join(QLatin1String(" OR ")) + QLatin1Char(')');
    };
    if (!range.lo.isEmpty())
        bound(range.lo, true);
    if (!range.hi.isEmpty())
        bound(range.hi, false);
    return parts.join(QLatin1String(" AND "));
}

qint64 SqliteTable::count(const QString& index, const KeyRange& rangeIn)
{
    const Key k = keyOf(index);
    QList<Value> binds;
    const QString where = rangeWhere(k, KeyRange{normKey(rangeIn.lo), normKey(rangeIn.hi)}, binds);
    const QString s = schema();
    sql::Stmt q(db_.handle(),
                db_.cachedStatement(s, QStringLiteral("SELECT count(*) FROM %1.%2%3")
                                           .arg(quoteId(s), quoteId(table_),
                                                where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where)),
                false, QStringLiteral("count"));
    int b = 1;
    for (const Value& v : binds)
        q.bind(b++, v);
    // count(*) always gives exactly one row.
    q.step();
    return sqlite3_column_int64(q.get(), 0);
}

namespace {

// SQLite folds case of ASCII letters only: other texts walk in C++.
bool foldsInSql(const QList<Value>& values, int opts)
{
    // opts bit 1 is the case-insensitive flag; without it no folding is needed, so SQL always
    // serves.
    if (opts & 1)
        for (const Value& v : values)
            for (QChar c : v.toString())
                if (c.unicode() > 127)
                    return false;
    return true;
}

} // namespace

std::optional<Row> SqliteTable::locate(const QString& index, const KeyRange& range, const QList<int>& fieldNos,
                                       const QList<Value>& values, int opts)
{
    // Non-ASCII text compared without case goes to the generic search in the base class.
    if (!foldsInSql(values, opts))
        return TableBackend::locate(index, range, fieldNos, values, opts);
    return locateIn(index, range, fieldNos, values, opts, nullptr);
}

std::optional<QList<Value>> SqliteTable::locateValues(const QString& index, const KeyRange& range,
                                                      const QList<int>& fieldNos, const QList<Value>& values, int opts,
                                                      const QList<int>& columns)
{
    if (!foldsInSql(values, opts))
        return TableBackend::locateValues(index, range, fieldNos, values, opts, columns);
    std::optional<Row> r = locateIn(index, range, fieldNos, values, opts, &columns);
    if (!r)
        return std::nullopt;
    // Only the requested columns, in the order of columns.
    return std::move(r->values);
}

std::optional<Row> SqliteTable::locateIn(const QString& index, const KeyRange& range, const QList<int>& fieldNos,
                                         const QList<Value>& values, int opts, const QList<int>* columns)
{
    // Returns the first row, in key order and then rowid, whose fields pass their tests,
    // optionally within a range. opts bit 1 means without case, bit 2 means prefix match.
    const bool ci = opts & 1, partial = opts & 2;
    // Each field's test: blank, LIKE, prefix, without case, equal, or equal
    // as the index compares.
    enum Test { Blank, Like, Prefix, NoCase, Equal, Indexed };
    // (field, test) pairs; the statement is found by them, and the shape of
    // a new one is made once.
    QVarLengthArray<Value, 8> binds;
    QVarLengthArray<int, 16> tests;
    const QString s = schema();
    for (int i = 0; i < fieldNos.size(); ++i) {
        const FieldDef& f = fields_[fieldNos[i]];
        const Value& v = values.value(i);
        const bool text = f.type == FieldType::Text || f.type == FieldType::Memo;
        Test t = Equal;
        // kAsIndexed overrides every other test: each value is compared through the index's
        // collation.
        if (opts & kAsIndexed) {
            t = Indexed;
            binds.append(v);
        } else if (v.isNull() || (v.kind() == Value::Kind::Text && v.toString().isEmpty())) {
            t = Blank;
        } else if (text && partial && ci) {
            t = Like;
            QString pat = v.toString();
            // Backslash, % and _ are escaped so the text matches literally, and a trailing % makes
            // it a prefix: "50%" becomes "50\%%". SQLite's LIKE ignores the case of ASCII letters
            // only, hence foldsInSql.
            pat.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                .replace(QLatin1Char('%'), QLatin1String("\\%"))
                .replace(QLatin1Char('_'), QLatin1String("\\_"));
            binds.append(Value(pat + QLatin1Char('%')));
        } else if (text && partial) {
            t = Prefix;
            // Bound twice, once for length(?) and once for "= ?": "Sm" matches "Smith" because
            // substr(name, 1, 2) is "Sm".
            binds.append(v);
            binds.append(v);
        } else if (text && ci) {
            t = NoCase;
            binds.append(v);
        } else {
            binds.append(v);
        }
        // tests holds (field number, test) pairs; the statement text depends on these alone, while
        // binds carries the values.
        tests.append(fieldNos[i]);
        tests.append(int(t));
    }
    const Key& k = keyFor(index);
    auto build = [&](const QString& rw) {
        QStringList where;
        if (!rw.isEmpty())
            where << rw;
        for (int i = 0; i + 1 < tests.size(); i += 2) {
            const QString c = quoteId(fields_[tests[i]].name);
            switch (Test(tests[i + 1])) {
            case Blank: where << QStringLiteral("(%1 IS NULL OR %1 = '')").arg(c); break;
            case Like: where << c + QLatin1String(" LIKE ? ESCAPE '\\'"); break;
            case Prefix: where << QStringLiteral("substr(%1, 1, length(?)) = ?").arg(c); break;
            case NoCase: where << c + QLatin1String(" = ? COLLATE NOCASE"); break;
            case Equal: where << c + QLatin1String(" = ?"); break;
            case Indexed: where << colExpr(tests[i], k.nocase) + QLatin1String(" = ?"); break;
            }
        }
        QString cols = selectCols_;
        if (columns) {
            QStringList cs{QStringLiteral("rowid")};
            for (int n : *columns)
                cs << quoteId(fields_[n].name);
            cols = cs.join(QLatin1String(", "));
        }
        QStringList o;
        for (int no : k.nos)
            o << colExpr(no, k.nocase);
        o << QStringLiteral("rowid");
        return QStringLiteral("SELECT %1 FROM %2.%3 WHERE %4 ORDER BY %5 LIMIT 1")
            .arg(cols, quoteId(s), quoteId(table_),
                 where.isEmpty() ? QStringLiteral("1") : where.join(QLatin1String(" AND ")),
                 o.join(QLatin1String(", ")));
    };
    const Cached* cached = nullptr;
    Cached once;
    if (range.isEmpty()) {
        // Without a range the text depends on the shape only.
        const auto same = [&](const LocateShape& e) {
            return e.someColumns == (columns != nullptr) && e.index == index && e.schema == s &&
                   std::equal(e.tests.begin(), e.tests.end(), tests.begin(), tests.end()) &&
                   (!columns || e.columns == *columns);
        };
        auto known =
            std::find_if(locateTexts_.begin(), locateTexts_.end(), [&](const auto& e) { return same(e.first); });
        if (known == locateTexts_.end()) {
            // At most 32 shapes are kept; the oldest is dropped first.
            if (locateTexts_.size() >= 32)
                locateTexts_.erase(locateTexts_.begin());
            LocateShape shape{index, s, QList<int>(tests.begin(), tests.end()), columns ? *columns : QList<int>(),
                              columns != nullptr};
            locateTexts_.emplace_back(std::move(shape), Cached{build(QString()), {}});
            known = locateTexts_.end() - 1;
        }
        cached = &known->second;
    } else {
        QList<Value> rangeBinds;
        // With a range the text is built on every call. The range's binds come first because its
        // condition precedes the tests in the WHERE clause.
        once.text = build(rangeWhere(k, KeyRange{normKey(range.lo), normKey(range.hi)}, rangeBinds));
        QVarLengthArray<Value, 8> all(rangeBinds.begin(), rangeBinds.end());
        all.append(binds.constData(), binds.size());
        binds = std::move(all);
        cached = &once;
    }
    sql::Stmt q(db_.handle(), prepared(s, *cached), false, QStringLiteral("locate"));
    int b = 1;
    for (const Value& v : binds)
        q.bind(b++, v);
    if (!q.step())
        return std::nullopt;
    if (!columns)
        return readRow(q.get());
    // With columns, the row's values are just those columns: value i is field columns[i].
    Row r;
    r.id = sqlite3_column_int64(q.get(), 0);
    r.values.reserve(columns->size());
    for (int i = 0; i < columns->size(); ++i)
        sql::appendColumn(r.values, q.get(), i + 1, fields_[(*columns)[i]].type);
    return r;
}

void SqliteTable::checkWritable() const
{
    if (readOnly_)
        throw EDatabaseError(ErrKind::State, QStringLiteral("Table %1 is read only").arg(table_), {},
                             QStringLiteral("write"));
}

// A unique SQLite index treats nulls as distinct, so keys with a blank part would not conflict
// there. This looks for another row (rowid other than self) whose key has the same values and
// nulls in the same places, and throws KeyViolation. Keys with no blank part are left to the
// index. Insert passes self 0.
void SqliteTable::checkBlankKeys(const QList<Value>& values, RowId self, bool coerced)
{
    const Texts* x = nullptr;
    QList<Value> key;
    for (int n = 0; n < uniqueKeys_.size(); ++n) {
        const Key& k = uniqueKeys_[n];
        // A fresh auto-increment value makes the key unique.
        bool autoValue = false;
        for (int no : k.nos)
            autoValue |= fields_[no].type == FieldType::AutoInc && values.value(no).isNull();
        if (autoValue)
            continue;
        key.clear();
        key.reserve(k.nos.size());
        quint32 nulls = 0;
        for (int i = 0; i < k.nos.size(); ++i) {
            const int no = k.nos[i];
            // coerced is true when the caller has already converted the values (insert), so they
            // are not converted twice.
            Value v = coerced ? values.value(no) : coerce(values.value(no), fields_[no]);
            if (v.kind() == Value::Kind::Text && v.toString().isEmpty())
                v = Value();
            if (v.isNull())
                nulls |= 1u << i;
            key << std::move(v);
        }
        if (!nulls)
            continue;
        if (!x)
            x = &texts(); // for the current schema name
        // Cache key: the unique key's number in the high 32 bits and its null mask in the low
        // bits. Key 1 with only its second column blank gives (1 << 32) | 2; each null pattern
        // needs its own text.
        const quint64 cual = (quint64(n) << 32) | nulls;
        auto sql = texts_.blankKey.constFind(cual);
        if (sql == texts_.blankKey.constEnd()) {
            QStringList where;
            for (int i = 0; i < k.nos.size(); ++i)
                where << (key[i].isNull() ? quoteId(fields_[k.nos[i]].name) + QLatin1String(" IS NULL")
                                          : colExpr(k.nos[i], k.nocase) + QLatin1String(" = ?"));
            sql = texts_.blankKey.insert(
                cual, Cached{QStringLiteral("SELECT rowid FROM %1.%2 WHERE %3 AND rowid <> ? LIMIT 1")
                                 .arg(quoteId(x->schema), quoteId(table_), where.join(QLatin1String(" AND "))),
                             {}});
        }
        sql::Stmt q(db_.handle(), prepared(x->schema, *sql), false, QStringLiteral("key check"));
        int b = 1;
        // Only non-null parts have placeholders; self is bound last.
        for (const Value& v : std::as_const(key))
            if (!v.isNull())
                q.bind(b++, v);
        q.bind(b, Value(self));
        if (q.step())
            throw EDatabaseError(ErrKind::KeyViolation, QStringLiteral("Key violation"),
                                 QStringLiteral("duplicate blank key"), QStringLiteral("post"));
    }
}

// The stored row of a write from the values bound, when reading it would
// give exactly them; else none (the row is read back).
std::optional<Row> SqliteTable::storedForm(RowId id, QList<Value> bound) const
{
    // Only files with a descriptor qualify; for a plain file the caller reads the row back.
    if (!hasMeta_)
        return std::nullopt;
    // The values become the row's in place.
    for (int i = 0; i < fields_.size(); ++i) {
        Value& v = bound[i];
        switch (fields_[i].type) {
        case FieldType::AutoInc:
            // A null AutoInc field is given the row id.
            if (v.isNull())
                v = Value(id);
            continue;
        case FieldType::Text:
        case FieldType::Memo:
            if (v.kind() == Value::Kind::Text) {
                const QString& t = std::get<QString>(v.data());
                // Empty text is stored as null.
                if (t.isEmpty()) {
                    v = Value();
                    continue;
                }
                // Text that is not valid UTF-16, a NaN float, a date outside years 1 to 9999 or
                // any non-null time or date-time may read back differently, so those rows are read
                // back instead.
                if (!QStringView(t).isValidUtf16())
                    return std::nullopt;
            }
            break;
        case FieldType::Float:
            if (v.kind() == Value::Kind::Float && std::isnan(v.toDouble()))
                return std::nullopt;
            break;
        case FieldType::Date:
            if (v.kind() == Value::Kind::Date && (v.toDate().year() < 1 || v.toDate().year() > 9999))
                return std::nullopt;
            break;
        case FieldType::Time:
        case FieldType::DateTime:
            if (!v.isNull())
                return std::nullopt;
            break;
        default: break;
        }
    }
    Row r;
    r.id = id;
    r.values = std::move(bound);
    return r;
}

RowId SqliteTable::insert(const QList<Value>& values)
{
    checkWritable();
    // Cleared first, so a failing insert leaves no row for readBack.
    written_.reset();
    // Values already in their fields' kinds (the usual case) are bound as
    // given; others are converted first, and one that does not read is
    // refused before the key is checked.
    bool asGiven = values.size() == fields_.size();
    for (int i = 0; asGiven && i < fields_.size(); ++i)
        asGiven = coercesToItself(values[i], fields_[i]);
    QList<Value> bound;
    if (asGiven) {
        bound = values;
    } else {
        bound.reserve(fields_.size());
        for (int i = 0; i < fields_.size(); ++i)
            bound.emplaceBack(i < values.size() ? coerce(values[i], fields_[i]) : Value());
    }
    // self 0 excludes no existing row from the duplicate search.
    checkBlankKeys(bound, 0, true);
    const Texts& x = texts();
    sql::Stmt q(db_.handle(), prepared(x.schema, x.insert), false, QStringLiteral("insert"));
    // The statement comes without bindings (Stmt clears them): a null needs none.
    for (int i = 0; i < fields_.size(); ++i)
        if (!bound.at(i).isNull())
            q.bind(i + 1, bound.at(i));
    // Recorded before the write; the write turn covers only the statement run.
    db_.noteWrite();
    {
        const Database::WriteTurn turn(db_);
        q.run();
    }
    // Read right after the run, on the same connection, so it is this insert's rowid.
    const RowId id = sqlite3_last_insert_rowid(db_.handle());
    // The bound values are kept so readBack can return the row without reading it.
    written_ = Row{id, std::move(bound)};
    return id;
}

void SqliteTable::update(RowId id, const QList<Value>& values)
{
    write(id, values, nullptr);
}

void SqliteTable::updateChanged(RowId id, const QList<Value>& values, const QList<Value>& stored)
{
    write(id, values, &stored);
}

void SqliteTable::updateRead(RowId id, const QList<Value>& values, const QList<Value>& read, quint64 cols)
{
    // A row read only in part can be written only when a column mask exists, the table has at most
    // 64 fields and the read row holds every field.
    if (!cols || fields_.size() > 64 || read.size() != fields_.size())
        throw EDatabaseError(ErrKind::State,
                             QStringLiteral("Table %1: a row read in part cannot be written").arg(table_), {},
                             QStringLiteral("post"));
    // A field that was not read must come back null; a value there would overwrite data the caller
    // never saw.
    for (int i = 0; i < fields_.size(); ++i)
        if (!(cols & (quint64(1) << i)) && !values.value(i).isNull())
            throw EDatabaseError(ErrKind::State,
                                 QStringLiteral("Field '%1' was not read and cannot be written").arg(fields_[i].name),
                                 {}, QStringLiteral("post"));
    write(id, values, &read, cols);
}

quint64 SqliteTable::writeLockToken() const
{
    // Once taken, the write lock holds until the transaction ends.
    if (lockToken_ == 0 || db_.transactionSerial() != lockToken_)
        lockToken_ = db_.writeLockToken(path_);
    return lockToken_;
}

// Every value is converted to its field. When the stored row is known, only fields that differ
// from it, and lie in only, are written.
void SqliteTable::write(RowId id, const QList<Value>& values, const QList<Value>* stored, quint64 only)
{
    checkWritable();
    checkBlankKeys(values, id);
    written_.reset();
    const Texts& x = texts();
    QList<Value> bound;
    bound.reserve(fields_.size());
    // The fields to write, by number: all, or (known stored form, at most
    // 64 fields) the changed ones.
    quint64 some = 0;
    const bool partial = stored && fields_.size() <= 64 && stored->size() == fields_.size();
    for (int i = 0; i < fields_.size(); ++i) {
        bound << coerce(values.value(i), fields_[i]);
        // Compared after conversion, so a value that equals the stored one in its field's kind is
        // not rewritten. Example: three fields, only field 1 differs, some is 0b010 and the text
        // is "SET f1 = ?".
        if (partial && (only & (quint64(1) << i)) && !(bound.back() == stored->at(i)))
            some |= quint64(1) << i;
    }
    // A row read in part is never written whole: with nothing changed, its
    // first column read is written as read (the row must still be there).
    if (only != ~quint64(0) && !some)
        some = only & (~only + 1);
    const Cached* text = &x.update;
    if (some) {
        // Texts are cached by mask; texts() empties this cache when the schema name changes.
        auto it = texts_.updateSome.constFind(some);
        if (it == texts_.updateSome.constEnd()) {
            QStringList sets;
            for (int i = 0; i < fields_.size(); ++i)
                if (some & (quint64(1) << i))
                    sets << quoteId(fields_[i].name) + QLatin1String(" = ?");
            it = texts_.updateSome.insert(
                some, Cached{QStringLiteral("UPDATE %1.%2 SET %3 WHERE rowid = ?")
                                 .arg(quoteId(x.schema), quoteId(table_), sets.join(QLatin1String(", "))),
                             {}});
        }
        text = &*it;
    }
    sql::Stmt q(db_.handle(), prepared(x.schema, *text), false, QStringLiteral("update"));
    int b = 1;
    for (int i = 0; i < fields_.size(); ++i)
        if (!some || (some & (quint64(1) << i)))
            q.bind(b++, bound[i]);
    q.bind(b, Value(id));
    db_.noteWrite();
    {
        const Database::WriteTurn turn(db_);
        q.run();
    }
    // No row changed means no row with this id exists any more.
    if (sqlite3_changes(db_.handle()) == 0)
        throw EDatabaseError(ErrKind::NotFound, deletedText(), {}, QStringLiteral("post"));
    written_ = Row{id, std::move(bound)};
}

std::optional<Row> SqliteTable::readBack(RowId id)
{
    std::optional<Row> r;
    // written_ is taken out, so the kept row serves one readBack only.
    r.swap(written_);
    // Used only when it belongs to this id and storedForm accepts it; otherwise the row is read
    // from the file.
    if (r && r->id == id)
        if (std::optional<Row> stored = storedForm(id, std::move(r->values)))
            return stored;
    return read(id);
}

void SqliteTable::remove(RowId id)
{
    checkWritable();
    // A rowid that is no longer there is deleted silently.
    written_.reset();
    const Texts& x = texts();
    sql::Stmt q(db_.handle(), prepared(x.schema, x.remove), false, QStringLiteral("delete"));
    q.bind(1, Value(id));
    db_.noteWrite();
    // The write turn is held until the function returns.
    const Database::WriteTurn turn(db_);
    q.run();
}

static QString indexSqlName(const QString& table, const IndexDef& d)
{
    // Named table$index, and table$pk for the primary index; deleteIndex rebuilds the same name.
    return quoteId(table + QLatin1Char('$') + (d.primary ? QStringLiteral("pk") : d.name));
}

static QString createIndexSql(const QString& schemaPrefix, const QString& table, const IndexDef& d,
                              const QList<FieldDef>& fields)
{
    QStringList cols;
    // Each field's kind is found by case-insensitive name; a name not found is treated as non-text
    // and gets no collation.
    for (const QString& f : d.fields) {
        bool text = false;
        for (const FieldDef& fd : fields)
            if (fd.name.compare(f, Qt::CaseInsensitive) == 0)
                text = fd.type == FieldType::Text || fd.type == FieldType::Memo;
        cols << quoteId(f) + (d.caseInsens && text ? QStringLiteral(" COLLATE ") + QLatin1String(sql::kNameCollation)
                                                   : QString());
    }
    return QStringLiteral("CREATE %1INDEX %2%3 ON %4 (%5)")
        .arg((d.unique || d.primary) ? QStringLiteral("UNIQUE ") : QString(), schemaPrefix, indexSqlName(table, d),
             quoteId(table), cols.join(QLatin1String(", ")));
}

int SqliteTable::compareKeyValues(const Value& a, const Value& b, bool caseInsensitive) const
{
    return nameOrder(a, b, caseInsensitive);
}

qint64 SqliteTable::changeStamp()
{
    // Every commit writes the file: its modification time, size and inode
    // change (stat opens nothing, so SQLite's locks are not disturbed).
    // Writes of this process count at once through the write serial.
    struct stat st;
    if (::stat(path_.toLocal8Bit().constData(), &st) != 0)
        return -1;
    // Unsigned: the mixing wraps around, as it must.
    quint64 h = quint64(st.st_mtim.tv_sec) * 1000000007ULL + quint64(st.st_mtim.tv_nsec);
    h = h * 31 + quint64(st.st_size);
    h = h * 31 + quint64(st.st_ino);
    h = h * 31 + Database::processWriteSerial();
    const auto stamp = qint64(h);
    // -1 means that stat failed, so a hash that happens to equal -1 is returned as 0.
    return stamp == -1 ? 0 : stamp;
}

void SqliteTable::addIndex(const IndexDef& index)
{
    checkWritable();
    for (const QString& f : index.fields) {
        bool ok = false;
        for (const FieldDef& fd : fields_)
            ok |= fd.name.compare(f, Qt::CaseInsensitive) == 0;
        if (!ok)
            throw EDatabaseError(ErrKind::NotFound, QStringLiteral("Field '%1' not found").arg(f), {},
                                 QStringLiteral("addIndex"));
    }
    // Only a name clash with the same primary flag counts as a duplicate.
    for (const IndexDef& d : indexes_)
        if (d.name.compare(index.name, Qt::CaseInsensitive) == 0 && d.primary == index.primary)
            throw EDatabaseError(ErrKind::General, QStringLiteral("Index %1 already exists").arg(index.name), {},
                                 QStringLiteral("addIndex"));
    const QString s = schema();
    // The SQL index is created first. If it fails, for example because existing rows break a
    // unique index, indexes_ and the descriptor stay unchanged.
    sql::exec(db_.handle(), createIndexSql(quoteId(s) + QLatin1Char('.'), table_, index, fields_),
              QStringLiteral("addIndex"));
    indexes_ << index;
    // The cached key may belong to an index of the same name, so it is dropped.
    lastKey_.reset();
    if (index.primary || index.unique)
        uniqueKeys_ << keyOf(index.primary ? QString() : index.name);
    writeMeta();
}

void SqliteTable::deleteIndex(const QString& name)
{
    checkWritable();
    // The primary index is never matched here, so it cannot be deleted by name.
    for (int i = 0; i < indexes_.size(); ++i)
        if (!indexes_[i].primary && indexes_[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            const QString s = schema();
            sql::exec(db_.handle(),
                      QStringLiteral("DROP INDEX %1.%2").arg(quoteId(s), indexSqlName(table_, indexes_[i])),
                      QStringLiteral("deleteIndex"));
            indexes_.removeAt(i);
            lastKey_.reset();
            // Rebuilt from the remaining indexes, so the deleted index is no longer checked.
            uniqueKeys_.clear();
            for (const IndexDef& d : indexes_)
                if (d.primary || d.unique)
                    uniqueKeys_ << keyOf(d.primary ? QString() : d.name);
            writeMeta();
            return;
        }
    throw EDatabaseError(ErrKind::NotFound, QStringLiteral("Index %1 not found in table %2").arg(name, table_), {},
                         QStringLiteral("deleteIndex"));
}

void SqliteTable::regenerateIndexes()
{
    const QString s = schema();
    sql::exec(db_.handle(), QStringLiteral("REINDEX %1.%2").arg(quoteId(s), quoteId(table_)),
              QStringLiteral("regenerateIndexes"));
}

void SqliteTable::pack()
{
    checkWritable();
    const QString s = schema();
    db_.noteWrite();
    // SQLite does not run VACUUM inside an open transaction; there it fails and the error is
    // raised.
    sql::exec(db_.handle(), QStringLiteral("VACUUM %1").arg(quoteId(s)), QStringLiteral("pack"));
}

void SqliteTable::create(Database& db, const QString& path, const TableDesc& desc)
{
    // Every descriptor check below fails the same way, with kind General and the reason.
    auto bad = [&](const QString& why) {
        throw EDatabaseError(ErrKind::General, QStringLiteral("Cannot create table %1: %2").arg(path, why), {},
                             QStringLiteral("create"));
    };
    if (desc.fields.isEmpty())
        bad(QStringLiteral("no fields"));
    int autos = 0;
    QStringList cols;
    QSet<QString> names;
    for (const FieldDef& f : desc.fields) {
        // Names are compared lower-cased, so "Name" and "name" count as repeated; blank names are
        // refused.
        if (f.name.trimmed().isEmpty() || names.contains(f.name.toLower()))
            bad(QStringLiteral("bad or repeated field name '%1'").arg(f.name));
        names.insert(f.name.toLower());
        if (f.type == FieldType::AutoInc)
            ++autos;
        if (f.type == FieldType::Text && f.size <= 0)
            bad(QStringLiteral("text field '%1' without size").arg(f.name));
        cols << quoteId(f.name) + QLatin1Char(' ') + sql::declFor(f);
    }
    if (autos > 1)
        bad(QStringLiteral("more than one auto-increment field"));
    int primaries = 0;
    for (const IndexDef& d : desc.indexes) {
        primaries += d.primary;
        for (const QString& f : d.fields)
            if (!names.contains(f.toLower()))
                bad(QStringLiteral("index field '%1' is not a field").arg(f));
    }
    if (primaries > 1)
        bad(QStringLiteral("more than one primary index"));
    // Detached first, so the database's connection no longer holds the file that is about to be
    // removed.
    db.detach(path);
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw EDatabaseError(ErrKind::Io, QStringLiteral("Cannot replace %1").arg(path), {}, QStringLiteral("create"));
    // A journal left by the replaced file is removed with it.
    QFile::remove(path + QStringLiteral("-journal"));
    // The table takes the file's base name: "cust.db" gives "cust".
    const QString table = QFileInfo(path).completeBaseName();
    sqlite3* h = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString();
        sqlite3_close(h);
        throw EDatabaseError(ErrKind::Io, QStringLiteral("Cannot create table %1").arg(path), text,
                             QStringLiteral("create"));
    }
    const auto closer = qScopeGuard([h] { sqlite3_close(h); });
    // The name collation must be registered on this connection, because case-insensitive indexes
    // created below use it.
    sql::registerCollation(h);
    QStringList stmts;
    // Everything is created inside one transaction. If a step throws, closer closes the connection
    // with the transaction uncommitted, and SQLite rolls it back.
    stmts << QStringLiteral("PRAGMA journal_mode=DELETE") << QStringLiteral("BEGIN")
          << QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteId(table), cols.join(QLatin1String(", ")));
    for (const IndexDef& d : desc.indexes)
        stmts << createIndexSql(QString(), table, d, desc.fields);
    stmts << QStringLiteral("CREATE TABLE _meta(k TEXT PRIMARY KEY, v TEXT)");
    for (const QString& st : stmts)
        sql::exec(h, st, QStringLiteral("create"));
    QJsonObject o;
    o.insert(QLatin1String("table"), table);
    QJsonArray fa, ia;
    for (const FieldDef& f : desc.fields)
        fa.append(QJsonObject{{QLatin1String("name"), f.name},
                              {QLatin1String("type"), fieldTypeName(f.type)},
                              {QLatin1String("size"), f.size},
                              {QLatin1String("required"), f.required}});
    // The primary index first.
    QList<IndexDef> idx;
    for (const IndexDef& d : desc.indexes)
        if (d.primary)
            idx.prepend(d);
        else
            idx << d;
    for (const IndexDef& d : idx)
        ia.append(QJsonObject{{QLatin1String("name"), d.name},
                              {QLatin1String("fields"), QJsonArray::fromStringList(d.fields)},
                              {QLatin1String("primary"), d.primary},
                              {QLatin1String("unique"), d.unique},
                              {QLatin1String("descending"), d.descending},
                              {QLatin1String("caseInsens"), d.caseInsens}});
    o.insert(QLatin1String("fields"), fa);
    o.insert(QLatin1String("indexes"), ia);
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(h, "INSERT INTO _meta(k, v) VALUES('desc', ?1)", -1, &st, nullptr);
    if (rc != SQLITE_OK)
        sql::raise(h, rc, QStringLiteral("create"));
    {
        sql::Stmt q(h, st, true, QStringLiteral("create"));
        q.bind(1, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)), false);
        q.run();
    }
    sql::exec(h, QStringLiteral("COMMIT"), QStringLiteral("create"));
    // The new file is SQLite, so the cache now says so, replacing any earlier entry for the path.
    QMutexLocker lock(&sniffMutex);
    sniffCache.insert(path, true);
}

} // namespace eng

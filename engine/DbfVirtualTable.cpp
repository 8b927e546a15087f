// The SQLite virtual-table module "nrvdbf": local SQL over a foreign table
// file (a ".DBF", or a genuine Paradox table).
//
// CREATE VIRTUAL TABLE temp.x USING nrvdbf('<path>') declares the file's
// fields as columns in the storage forms of the SQLite tables (integers,
// reals, text; currency as ten-thousandths, dates as ISO text, Booleans as
// 0/1), so that joins and comparisons with them work. Each scan opens the
// file, reads its live rows (deleted records left out) in record order and
// closes it, so the table shows the file as it is at that moment and holds
// no descriptor between queries. The module is read-only: the system's SQL
// only reads its dBase tables.
#include "engine/ForeignTables.h"
#include "engine/SqliteUtil.h"

#include <sqlite3.h>

#include <limits>
#include <vector>

namespace eng {

namespace {

struct DbfVtab {
    sqlite3_vtab base{};
    QString path;
    QList<FieldDef> fields;
};

struct DbfCursor {
    sqlite3_vtab_cursor base{};
    std::vector<Row> rows;
    size_t at = 0;
};

std::unique_ptr<TableBackend> openFile(const QString& path)
{
    auto b = openForeignTable(path, false);
    if (!b)
        raiseForeignError(QStringLiteral("\"%1\" is not a dBase or Paradox table").arg(path));
    return b;
}

QString dequote(const char* arg)
{
    QString s = QString::fromUtf8(arg).trimmed();
    if (s.size() >= 2 && (s.front() == u'\'' || s.front() == u'"') && s.back() == s.front()) {
        const QChar q = s.front();
        s = s.mid(1, s.size() - 2);
        s.replace(QString(2, q), QString(q));
    }
    return s;
}

const char* columnType(const FieldDef& f)
{
    switch (f.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::Currency:
    case FieldType::Bool: return "INTEGER";
    case FieldType::Float: return "REAL";
    default: return "TEXT";
    }
}

int connect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** out, char** err)
{
    if (argc < 4) {
        *err = sqlite3_mprintf("nrvdbf needs the path of a .DBF file");
        return SQLITE_ERROR;
    }
    auto* vt = new DbfVtab;
    vt->path = dequote(argv[3]);
    try {
        vt->fields = openFile(vt->path)->fields();
    } catch (const nrv::Exception& e) {
        *err = sqlite3_mprintf("%s", e.what());
        delete vt;
        return SQLITE_ERROR;
    }
    QStringList cols;
    for (const FieldDef& f : vt->fields)
        cols << sql::quoteId(f.name) + u' ' + QLatin1String(columnType(f));
    const QByteArray decl = (QStringLiteral("CREATE TABLE x(") + cols.join(QStringLiteral(", ")) + u')').toUtf8();
    const int rc = sqlite3_declare_vtab(db, decl.constData());
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        delete vt;
        return rc;
    }
    *out = &vt->base;
    return SQLITE_OK;
}

int bestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    info->estimatedCost = 100000;
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab* vt)
{
    delete reinterpret_cast<DbfVtab*>(vt);
    return SQLITE_OK;
}

int openCursor(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    auto* c = new DbfCursor;
    *out = &c->base;
    return SQLITE_OK;
}

int closeCursor(sqlite3_vtab_cursor* c)
{
    delete reinterpret_cast<DbfCursor*>(c);
    return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor* cur, int, const char*, int, sqlite3_value**)
{
    auto* c = reinterpret_cast<DbfCursor*>(cur);
    auto* vt = reinterpret_cast<DbfVtab*>(cur->pVtab);
    c->rows.clear();
    c->at = 0;
    try {
        auto file = openFile(vt->path);
        const QList<FieldDef> now = file->fields();
        bool same = now.size() == vt->fields.size();
        for (int i = 0; same && i < now.size(); ++i)
            same = now[i].name == vt->fields[i].name && now[i].type == vt->fields[i].type;
        if (!same)
            raiseForeignError(QStringLiteral("The structure of \"%1\" changed").arg(vt->path), ErrKind::General);
        ScanSpec all;
        all.limit = std::numeric_limits<int>::max();
        c->rows = file->scan(all);
    } catch (const nrv::Exception& e) {
        sqlite3_free(vt->base.zErrMsg);
        vt->base.zErrMsg = sqlite3_mprintf("%s", e.what());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* cur)
{
    ++reinterpret_cast<DbfCursor*>(cur)->at;
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* cur)
{
    auto* c = reinterpret_cast<DbfCursor*>(cur);
    return c->at >= c->rows.size();
}

int column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i)
{
    auto* c = reinterpret_cast<DbfCursor*>(cur);
    const Value& v = c->rows[c->at].values.at(i);
    switch (v.kind()) {
    case Value::Kind::Null: sqlite3_result_null(ctx); break;
    case Value::Kind::Int: sqlite3_result_int64(ctx, v.toInt()); break;
    case Value::Kind::Float: sqlite3_result_double(ctx, v.toDouble()); break;
    case Value::Kind::Bool: sqlite3_result_int(ctx, v.toBool() ? 1 : 0); break;
    case Value::Kind::Currency: sqlite3_result_int64(ctx, v.toCurrency().raw()); break;
    default: {
        const QByteArray u = v.toString().toUtf8();
        sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out)
{
    auto* c = reinterpret_cast<DbfCursor*>(cur);
    *out = c->rows[c->at].id;
    return SQLITE_OK;
}

const sqlite3_module kModule = {
    0,       // iVersion
    connect, // xCreate
    connect, // xConnect
    bestIndex,
    disconnect, // xDisconnect
    disconnect, // xDestroy
    openCursor, closeCursor, filter,  next,    eof,     column,  rowid,
    nullptr, // xUpdate: read-only
    nullptr,    nullptr,     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

} // namespace

void registerDbfModule(sqlite3* db)
{
    const int rc = sqlite3_create_module_v2(db, "nrvdbf", &kModule, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_MISUSE)
        sql::raise(db, rc, QStringLiteral("registerDbfModule"));
}

void attachDbfTable(sqlite3* db, const QString& name, const QString& path)
{
    registerDbfModule(db);
    detachDbfTable(db, name);
    QString lit = path;
    lit.replace(u'\'', QStringLiteral("''"));
    sql::exec(db, QStringLiteral("CREATE VIRTUAL TABLE temp.%1 USING nrvdbf('%2')").arg(sql::quoteId(name), lit),
              QStringLiteral("attachDbfTable"));
}

void detachDbfTable(sqlite3* db, const QString& name)
{
    sql::exec(db, QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(sql::quoteId(name)),
              QStringLiteral("detachDbfTable"));
}

} // namespace eng

// SQLite statement guard, value binding and error translation.
#include "engine/SqliteUtil.h"

#include "engine/FaultInjection.h"
#include "platform/Format.h"

#include <utility>

namespace eng {

namespace sql {

// Always throws. It maps the result code to an ErrKind by its primary code, rc & 0xff, so an
// extended code such as SQLITE_CONSTRAINT_UNIQUE (2067) falls into the SQLITE_CONSTRAINT (19)
// case. The text is the connection's last error message when db is given, otherwise SQLite's
// generic text for rc.
void raise(sqlite3* db, int rc, const QString& where, const QString& context)
{
    const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    ErrKind kind = ErrKind::General;
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        // Only unique and primary-key failures count as key violations; NOT NULL, CHECK or
        // foreign-key failures stay General.
        kind = (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) ? ErrKind::KeyViolation
                                                                                      : ErrKind::General;
        break;
    // A busy connection throws at once with its own message, ignoring context, while SQLite's text
    // goes along as the detail.
    case SQLITE_BUSY:
        // Another workstation held its write lock longer than the wait.
        throw EDatabaseError(ErrKind::TableBusy, busyMessage(), text, where);
    case SQLITE_LOCKED: kind = ErrKind::TableBusy; break;
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_FULL:
    case SQLITE_READONLY: kind = ErrKind::Io; break;
    case SQLITE_ERROR: kind = ErrKind::Sql; break;
    case SQLITE_MISMATCH:
    case SQLITE_RANGE: kind = ErrKind::Conversion; break;
    default: break;
    }
    QString msg;
    // A key violation replaces SQLite's text with a fixed message; the original text still travels
    // as the error's second text.
    if (kind == ErrKind::KeyViolation)
        msg = QStringLiteral("Key violation");
    else
        msg = text;
    // The context follows after a period and a line break, e.g. "Key violation.\n" followed by the
    // context.
    if (!context.isEmpty())
        msg += QStringLiteral(".\n") + context;
    throw EDatabaseError(kind, msg, text, where);
}

QString busyMessage()
{
    return QStringLiteral(
        "Otro puesto de trabajo está escribiendo en los datos.\nInténtelo de nuevo dentro de un momento.");
}

// Doubles any embedded double quote and wraps the name in quotes, so a"b becomes "a""b" and can be
// used as an identifier in statement text.
QString quoteId(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// Binds v to parameter i, counted from 1 as SQLite does. Currency goes as its raw integer, Bool as
// 1/0, and dates and times as the text of toString(). Empty text binds NULL only when blankIsNull;
// otherwise it binds an empty string. Any failing bind raises with the statement's connection.
void bindValue(sqlite3_stmt* st, int i, const Value& v, bool blankIsNull)
{
    int rc = SQLITE_OK;
    switch (v.kind()) {
    case Value::Kind::Null: rc = sqlite3_bind_null(st, i); break;
    case Value::Kind::Int: rc = sqlite3_bind_int64(st, i, std::get<qint64>(v.data())); break;
    case Value::Kind::Float: rc = sqlite3_bind_double(st, i, std::get<double>(v.data())); break;
    case Value::Kind::Currency: rc = sqlite3_bind_int64(st, i, std::get<nrv::Currency>(v.data()).raw()); break;
    case Value::Kind::Bool: rc = sqlite3_bind_int(st, i, std::get<bool>(v.data()) ? 1 : 0); break;
    case Value::Kind::Text: {
        const QString& s = std::get<QString>(v.data());
        if (s.isEmpty() && blankIsNull) {
            rc = sqlite3_bind_null(st, i);
            break;
        }
        // Short ASCII texts (most) are copied as they are, without a buffer
        // of their own; SQLite copies the bytes.
        char ascii[256];
        qsizetype n = 0;
        // Texts longer than the buffer skip the loop, leaving n at 0 and not equal to their size,
        // so they go the UTF-8 path.
        if (s.size() <= qsizetype(sizeof ascii))
            for (const QChar c : s) {
                // The first non-ASCII character stops the copy with n short of the size, which
                // sends the text to the UTF-8 path.
                if (c.unicode() >= 0x80)
                    break;
                ascii[n++] = char(c.unicode());
            }
        if (n == s.size()) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so the stack buffer
            // and the temporary byte array may go out of scope right after.
            rc = sqlite3_bind_text(st, i, ascii, int(n), SQLITE_TRANSIENT);
        } else {
            const QByteArray u = s.toUtf8();
            rc = sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
        break;
    }
    case Value::Kind::Date:
    case Value::Kind::Time:
    case Value::Kind::DateTime: {
        const QByteArray u = v.toString().toUtf8();
        rc = sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        break;
    }
    case Value::Kind::Bytes: {
        const QByteArray b = v.toBytes();
        rc = sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK)
        raise(sqlite3_db_handle(st), rc, QStringLiteral("bind"));
}

// The byte count is asked after sqlite3_column_text(), so it measures the UTF-8 form just
// produced; the text is not null-terminated.
static QString columnText(sqlite3_stmt* st, int i)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return QString::fromUtf8(p, sqlite3_column_bytes(st, i));
}

// Returns the value by what SQLite stored, whatever the field's kind; any type not listed is read
// as text.
Value readColumnAny(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return qint64(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT: return sqlite3_column_double(st, i);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    default: return columnText(st, i);
    }
}

// Converts by the field's kind, and NULL is always an empty Value. Values stored in another form
// go through Value's conversions; a Currency stored as a float is rounded to the nearest raw unit,
// e.g. 12345.6 becomes 12346.
Value readColumn(sqlite3_stmt* st, int i, FieldType type)
{
    const int ct = sqlite3_column_type(st, i);
    if (ct == SQLITE_NULL)
        return {};
    try {
        switch (type) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::AutoInc:
            if (ct == SQLITE_INTEGER)
                return qint64(sqlite3_column_int64(st, i));
            return readColumnAny(st, i).toInt();
        case FieldType::Float: return sqlite3_column_double(st, i);
        case FieldType::Currency:
            if (ct == SQLITE_INTEGER)
                return nrv::Currency::fromRaw(sqlite3_column_int64(st, i));
            if (ct == SQLITE_FLOAT)
                return nrv::Currency::fromRaw(qint64(std::llround(sqlite3_column_double(st, i))));
            return readColumnAny(st, i).toCurrency();
        case FieldType::Bool: return sqlite3_column_int64(st, i) != 0;
        case FieldType::Text:
        case FieldType::Memo: return columnText(st, i);
        case FieldType::Date: return Value(Value(columnText(st, i)).toDate());
        case FieldType::Time: return Value(Value(columnText(st, i)).toTime());
        case FieldType::DateTime: return Value(Value(columnText(st, i)).toDateTime());
        case FieldType::Blob:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
        }
    } catch (const EDatabaseError&) {
        // A value another program stored in a form of its own: hand it over as it is.
        return readColumnAny(st, i);
    }
    // Reached only for a kind outside the switch.
    return readColumnAny(st, i);
}

namespace {

// The common kinds straight from SQLite's form, handed to put; the rest as
// readColumn(). One call for the column: on the engine's connections
// (opened without a mutex) its value is read like any other.
template <typename Put>
void putColumn(sqlite3_stmt* st, int i, FieldType type, Put&& put)
{
    sqlite3_value* cv = sqlite3_column_value(st, i);
    const int ct = sqlite3_value_type(cv);
    // A NULL is switched as Blob, which is not listed, so it lands in default and yields an empty
    // Value without calling readColumn().
    switch (ct == SQLITE_NULL ? FieldType::Blob : type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::AutoInc:
        if (ct == SQLITE_INTEGER) {
            put(qint64(sqlite3_value_int64(cv)));
            return;
        }
        // An integer field stored as another type is converted by readColumn().
        break;
    case FieldType::Currency:
        if (ct == SQLITE_INTEGER) {
            put(nrv::Currency::fromRaw(sqlite3_value_int64(cv)));
            return;
        }
        break;
    case FieldType::Text:
    case FieldType::Memo: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(cv));
        put(QString::fromUtf8(p, sqlite3_value_bytes(cv)));
        return;
    }
    default:
        if (ct == SQLITE_NULL) {
            put(Value());
            return;
        }
        break;
    }
    put(readColumn(st, i, type));
}

} // namespace

// Builds the value in place at the end of out.
void appendColumn(QList<Value>& out, sqlite3_stmt* st, int i, FieldType type)
{
    putColumn(st, i, type, [&](auto&& v) { out.emplaceBack(std::forward<decltype(v)>(v)); });
}

void readColumnInto(Value& out, sqlite3_stmt* st, int i, FieldType type)
{
    putColumn(st, i, type, [&](auto&& v) { out = Value(std::forward<decltype(v)>(v)); });
}

// Matches the trimmed, upper-cased declaration. VARCHAR takes its size from the parentheses, e.g.
// "varchar(40)" gives Text of size 40, and a bare "VARCHAR" gives size 0. Every other name must
// equal a table entry exactly; otherwise the function returns false with type unchanged and size
// 0.
bool kindFromDecl(const QString& declIn, FieldType& type, int& size)
{
    const QString decl = declIn.trimmed().toUpper();
    size = 0;
    if (decl.startsWith(QLatin1String("VARCHAR"))) {
        type = FieldType::Text;
        const int a = decl.indexOf(QLatin1Char('(')), b = decl.indexOf(QLatin1Char(')'));
        if (a > 0 && b > a)
            size = decl.mid(a + 1, b - a - 1).toInt();
        return true;
    }
    static const struct {
        const char* n;
        FieldType t;
    } map[] = {
        {"SMALLINT", FieldType::SmallInt}, {"INTEGER", FieldType::Integer},   {"AUTOINC", FieldType::AutoInc},
        {"FLOAT", FieldType::Float},       {"CURRENCY", FieldType::Currency}, {"BOOLEAN", FieldType::Bool},
        {"DATE", FieldType::Date},         {"TIME", FieldType::Time},         {"DATETIME", FieldType::DateTime},
        {"MEMOTEXT", FieldType::Memo},     {"BLOB", FieldType::Blob},         {"TEXT", FieldType::Text},
    };
    for (const auto& m : map)
        if (decl == QLatin1String(m.n)) {
            type = m.t;
            return true;
        }
    return false;
}

// Gives the column declaration stored for a field; the kinds' names are the ones kindFromDecl()
// reads back.
QString declFor(const FieldDef& f)
{
    switch (f.type) {
    case FieldType::SmallInt: return QStringLiteral("SMALLINT");
    case FieldType::Integer: return QStringLiteral("INTEGER");
    case FieldType::AutoInc: return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case FieldType::Float: return QStringLiteral("FLOAT");
    case FieldType::Currency: return QStringLiteral("CURRENCY");
    case FieldType::Bool: return QStringLiteral("BOOLEAN");
    case FieldType::Text: return QStringLiteral("VARCHAR(%1)").arg(f.size);
    case FieldType::Date: return QStringLiteral("DATE");
    case FieldType::Time: return QStringLiteral("TIME");
    case FieldType::DateTime: return QStringLiteral("DATETIME");
    case FieldType::Memo: return QStringLiteral("MEMOTEXT");
    case FieldType::Blob: return QStringLiteral("BLOB");
    }
    // Reached only for a kind outside the switch.
    return QStringLiteral("TEXT");
}

// An owned statement is finalized. A cached one is reset and its bindings cleared, so its next
// user starts at the first row with every parameter NULL rather than with stale values.
Stmt::~Stmt()
{
    if (!st_)
        return;
    if (finalize_) {
        sqlite3_finalize(st_);
    } else {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
}

// The fault checkpoint runs before each step. The method returns true for each row and false once
// the statement is done. Other codes raise with the extended code, or with rc when that is zero.
// raise() never returns, so no value follows.
bool Stmt::step()
{
    faults::checkpoint("step");
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const int ext = sqlite3_extended_errcode(db_);
    raise(db_, ext ? ext : rc, where_);
}

// Steps until done, discarding any rows.
void Stmt::run()
{
    while (step()) {
    }
}

// Adapts SQLite's collation callback to CompareTextUtf8 using the given byte lengths, since
// SQLite's buffers are not null-terminated.
static int nameCollation(void*, int la, const void* a, int lb, const void* b)
{
    return nrv::CompareTextUtf8(static_cast<const char*>(a), la, static_cast<const char*>(b), lb);
}

// Must run on each connection before it prepares statements that use kNameCollation; SQLite
// rejects a collation it does not know at prepare time.
void registerCollation(sqlite3* db)
{
    const int rc = sqlite3_create_collation_v2(db, kNameCollation, SQLITE_UTF8, nullptr, nameCollation, nullptr);
    if (rc != SQLITE_OK)
        raise(db, rc, QStringLiteral("collation"));
}

// Runs the text, which may hold several statements. The error buffer is freed unused, because
// raise() reads the connection's message and extended code instead.
void exec(sqlite3* db, const QString& sqlText, const QString& where)
{
    faults::checkpoint("exec");
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sqlText.toUtf8().constData(), nullptr, nullptr, &err);
    if (err)
        sqlite3_free(err);
    if (rc != SQLITE_OK)
        raise(db, sqlite3_extended_errcode(db), where);
}

} // namespace sql
} // namespace eng

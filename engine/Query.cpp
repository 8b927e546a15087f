// Query: SQL with tables attached on demand, bound parameters, key order.
#include "engine/Query.h"

#include "engine/AmountColumns.h"
#include "engine/Database.h"
#include "engine/FaultInjection.h"
#include "engine/ForeignTables.h"
#include "engine/SqliteTable.h"
#include "engine/SqliteUtil.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace eng {

namespace {

// The text with string literals, quoted names and comments blanked out, so
// that keyword searches see only the statement's own words.
QString blanked(const QString& s)
{
    // Blanking keeps the text's length, so an offset matched in the blanked text is the same
    // offset in the original; callers use this to cut names out of the original with positions
    // found in the blanked one.
    QString out = s;
    int i = 0;
    while (i < out.size()) {
        const QChar c = out[i];
        // Inside quotes a doubled quote is an escaped one: 'a''b' becomes 'xxxx'. The quotes stay
        // and only their content turns into x, so a quoted name becomes "xxx"; an unclosed quote
        // blanks to the end.
        if (c == u'\'' || c == u'"') {
            int j = i + 1;
            while (j < out.size()) {
                if (out[j] == c) {
                    if (j + 1 < out.size() && out[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            for (int k = i + 1; k < j && k < out.size(); ++k)
                out[k] = u'x';
            i = j + 1;
        } else if (c == u'-' && i + 1 < out.size() && out[i + 1] == u'-') {
            while (i < out.size() && out[i] != u'\n')
                out[i++] = u' ';
        } else {
            ++i;
        }
    }
    return out;
}

// True when the result columns (blanked) call an aggregate function and the
// statement (blanked) has no window: the select gives one row.
bool aggregates(const QString& columns, const QString& statement)
{
    static const QRegularExpression call(
        QStringLiteral("\\b(count|sum|total|avg|group_concat|string_agg|min|max)\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression window(QStringLiteral("\\bOVER\\b"), QRegularExpression::CaseInsensitiveOption);
    // Any OVER means window functions, which give a row per input row, so the statement is not
    // taken as a single-row aggregate.
    if (window.match(statement).hasMatch())
        return false;
    for (auto it = call.globalMatch(columns); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString f = m.captured(1).toLower();
        // count, sum, total, avg and the concatenations are aggregates whatever their arguments.
        if (f != u"min" && f != u"max")
            return true;
        // min and max of one argument; of more they are plain functions.
        int depth = 1;
        bool more = false;
        // Scans to the call's closing parenthesis for a comma at its own level: max(a) and
        // max(f(a, b)) are aggregates, max(a, b) is not.
        for (int i = int(m.capturedEnd()); i < columns.size() && depth > 0 && !more; ++i) {
            if (columns[i] == u'(')
                ++depth;
            else if (columns[i] == u')')
                --depth;
            else if (columns[i] == u',' && depth == 1)
                more = true;
        }
        if (!more)
            return true;
    }
    // No aggregate call, or only scalar min and max: the select may give many rows.
    return false;
}

} // namespace

Query::Query(Database& db) : db_(db)
{
}

Query::~Query()
{
    // A destructor must not throw, so a failing close is dropped.
    try {
        close();
    } catch (...) {
    }
}

void Query::setSql(const QStringList& lines)
{
    // The text changes only while closed, and a new text drops every parameter value set.
    if (active())
        throw EDatabaseError(ErrKind::State, QStringLiteral("Cannot perform this operation on an open dataset"), {},
                             QStringLiteral("setSql"));
    sql_ = lines;
    params_.clear();
}

void Query::setParam(const QString& name, const Value& v)
{
    // Stored without a leading colon and in lower case, so ":Code" and "code" set the same value;
    // bindParams looks names up the same way.
    QString n = name;
    if (n.startsWith(u':'))
        n.remove(0, 1);
    params_.insert(n.toLower(), v);
}

Value Query::param(const QString& name) const
{
    return params_.value(name.toLower());
}

void Query::setFieldType(const QString& column, FieldType type)
{
    // Keyed by the lower-case column name as SQLite reports it; columnsOf prefers this type over
    // the declared one.
    types_.insert(column.toLower(), type);
}

QString Query::effectiveSql() const
{
    // Trailing semicolons are dropped, so countRows can embed the text in a subquery.
    QString text = sql_.join(QLatin1Char('\n')).trimmed();
    while (text.endsWith(u';'))
        text.chop(1);
    static const QRegularExpression del(QStringLiteral("^\\s*DELETE\\s+(?!FROM\\b)"),
                                        QRegularExpression::CaseInsensitiveOption);
    // A DELETE without FROM gets one: "DELETE t WHERE a = 1" runs as "DELETE FROM t WHERE a = 1".
    // The match runs on blanked text and capturedEnd indexes the original, since blanking keeps
    // offsets.
    const QRegularExpressionMatch m = del.match(blanked(text));
    if (m.hasMatch())
        text = QStringLiteral("DELETE FROM ") + text.mid(m.capturedEnd());
    // An index a user makes goes into the file of its table (SQLite would
    // look for the table in the connection's own database).
    static const QRegularExpression index(
        QStringLiteral(
            "^\\s*CREATE\\s+(?:UNIQUE\\s+)?INDEX\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\"[^\"]*\"|[\\w$]+)\\s+ON\\s+"
            "(\"[^\"]*\"|[\\w$]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // Only statements typed by a user get the index rewrite.
    const QRegularExpressionMatch i = typedByUser_ ? index.match(blanked(text)) : QRegularExpressionMatch();
    if (i.hasMatch()) {
        // The table name is cut from the original text at the blanked match's offsets; a quoted
        // name loses its quotes.
        QString table = text.mid(i.capturedStart(2), i.capturedLength(2));
        if (table.startsWith(u'"'))
            table = table.mid(1, table.size() - 2);
        const QString path = db_.resolve(table);
        // For an SQLite table file the database is opened if needed, the file attached and its
        // schema put before the index name, so "CREATE INDEX ix ON t(a)" becomes "CREATE INDEX
        // "<schema>".ix ON t(a)"; this const method can thus open and attach.
        if (QFileInfo(path).isFile() && SqliteTable::isSqliteFile(path)) {
            if (!db_.connected())
                db_.open();
            text.insert(i.capturedStart(1), sql::quoteId(db_.attach(path)) + QLatin1Char('.'));
        }
    }
    return text;
}

namespace {

// The where() of every refusal; refused() recognises one by it.
const QString kRefused = QStringLiteral("typed statement");

[[noreturn]] void refuse(const QString& why)
{
    throw EDatabaseError(ErrKind::Sql, why, {}, kRefused);
}

// A name in blanked text: a bare word, or a quoted name whose content blanking turned into x.
const QString kName = QStringLiteral("(?:[\\w$]+|\"x*\")");

// A name as written, without its quotes.
QString unquoted(QString n)
{
    // Strips one pair of double quotes and undoes doubled quotes inside: "a""b" gives a"b.
    if (n.size() > 1 && n.front() == u'"' && n.back() == u'"')
        n = n.mid(1, n.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    return n;
}

// Whether a CREATE INDEX (its blanked text) is UNIQUE, or computes on the
// rows it indexes: an expression or a WHERE. Plain columns only else.
bool indexComputes(const QString& b)
{
    static const QRegularExpression unique(QStringLiteral("^\\s*CREATE\\s+UNIQUE\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression on(QStringLiteral("\\bON\\s+%1(?:\\s*\\.\\s*%1)?\\s*\\(").arg(kName),
                                       QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression column(
        QStringLiteral("^\\s*%1(?:\\s+COLLATE\\s+%1)?(?:\\s+(?:ASC|DESC))?\\s*$").arg(kName),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = on.match(b);
    // A UNIQUE index counts as computing, and so does a text whose ON clause does not match, so
    // doubt leads to refusal.
    if (unique.match(b).hasMatch() || !m.hasMatch())
        return true;
    // The column list runs to the first ')'; a '(' inside means an expression, and anything after
    // the ')', such as a WHERE, makes a partial index.
    const qsizetype close = b.indexOf(u')', m.capturedEnd());
    const QString list = b.mid(m.capturedEnd(), close - m.capturedEnd());
    if (close < 0 || list.contains(u'(') || !b.mid(close + 1).trimmed().isEmpty())
        return true;
    // Each entry must be a plain name with optional COLLATE and ASC or DESC: "a COLLATE nocase
    // DESC" passes, "a + 1" does not.
    for (const QString& c : list.split(u','))
        if (!column.match(c).hasMatch())
            return true;
    return false;
}

// PRAGMAs whose setting changes how this workstation or the others work
// with the files, each with the values that change nothing.
bool refusedSetting(const QByteArray& name, QByteArray value)
{
    static const QList<QByteArray> no = {"0", "off", "false", "no"};
    // Each setting maps to the values that leave things unchanged; an empty list refuses every
    // value, and settings not listed pass.
    static const QHash<QByteArray, QList<QByteArray>> settings = {
        {"journal_mode", {"delete"}}, {"locking_mode", {"normal"}}, {"synchronous", {"2", "full", "3", "extra"}},
        {"query_only", no},           {"writable_schema", no},      {"case_sensitive_like", no},
        {"full_column_names", no},    {"busy_timeout", {}},         {"schema_version", {}},
        {"max_page_count", {}},       {"hard_heap_limit", {}},      {"temp_store_directory", {}}};
    const auto it = settings.constFind(name.toLower());
    // Values compare trimmed, lower-cased and unquoted: journal_mode = 'DELETE' passes, while
    // journal_mode = wal and synchronous = 1 are refused.
    value = value.trimmed().toLower();
    if (value.size() > 1 && (value.front() == '\'' || value.front() == '"'))
        value = value.mid(1, value.size() - 2);
    return it != settings.constEnd() && !it->contains(value);
}

// The authorizer of every prepare of a typed statement. SQLite applies
// most PRAGMA settings as it prepares them: a refused one is denied there,
// and its name kept in *out.
int denySettings(void* out, int code, const char* a, const char* b, const char*, const char*)
{
    if (code != SQLITE_PRAGMA || !b || !refusedSetting(a, b))
        return SQLITE_OK;
    *static_cast<QByteArray*>(out) = a;
    return SQLITE_DENY;
}

[[noreturn]] void refuseSetting(const QByteArray& name)
{
    refuse(QStringLiteral("PRAGMA %1 cambiaría cómo trabaja el programa con los ficheros: no se puede cambiar desde "
                          "aquí.")
               .arg(QString::fromUtf8(name)));
}

// One call of SQLite's authorizer: its action code, its two names, the schema.
struct Action {
    int code;
    QByteArray a, b, schema;
};

int noteAction(void* out, int code, const char* a, const char* b, const char* schema, const char*)
{
    // Records every action and allows it; checkTyped judges the list afterwards.
    static_cast<std::vector<Action>*>(out)->push_back({code, a, b, schema});
    return SQLITE_OK;
}

} // namespace

::sqlite3_stmt* Query::prepareStatement(const QString& text)
{
    // Each "no such table" failure attaches that table's file and prepares again, so one statement
    // can bring in up to 15 tables on demand.
    if (!db_.connected())
        db_.open();
    sqlite3* h = db_.handle();
    const QByteArray utf8 = text.toUtf8();
    static const QRegularExpression noTable(QStringLiteral("^no such table: (?:main\\.)?(.+)$"));
    // Every exit path calls unprotectAll, so schemas protected during the attempts are released
    // whether the call returns or throws.
    db_.unprotectAll();
    for (int attempt = 0; attempt < 16; ++attempt) {
        sqlite3_stmt* st = nullptr;
        QByteArray setting;
        // The authorizer is set only around this prepare and removed right after, so other
        // prepares on the shared handle are not checked.
        if (typedByUser_)
            sqlite3_set_authorizer(h, &denySettings, &setting);
        const int rc = sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &st, nullptr);
        if (typedByUser_)
            sqlite3_set_authorizer(h, nullptr, nullptr);
        // A denied setting makes the prepare fail and the refusal names it; finalize accepts the
        // null statement a failed prepare leaves.
        if (!setting.isEmpty()) {
            sqlite3_finalize(st);
            db_.unprotectAll();
            refuseSetting(setting);
        }
        if (rc == SQLITE_OK) {
            db_.unprotectAll();
            // SQLITE_OK without a statement means the text held only blanks or comments.
            if (!st)
                throw EDatabaseError(ErrKind::Sql, QStringLiteral("Empty SQL statement"), {}, QStringLiteral("Query"));
            if (typedByUser_) {
                try {
                    // Typed statements pass checkTyped before they are returned; on refusal the
                    // statement is finalized so it does not leak.
                    checkTyped(text);
                } catch (...) {
                    sqlite3_finalize(st);
                    throw;
                }
            }
            return st;
        }
        const QString msg = QString::fromUtf8(sqlite3_errmsg(h));
        const QRegularExpressionMatch m = noTable.match(msg);
        // Any failure other than a missing table is reported with the statement's text appended.
        if (!m.hasMatch()) {
            db_.unprotectAll();
            throw EDatabaseError(ErrKind::Sql, msg + QStringLiteral(".\n") + text, msg, QStringLiteral("Query"));
        }
        const QString name = m.captured(1).trimmed();
        const QString path = db_.resolve(name);
        // The name is resolved in the data directory; no file there gives NotFound instead of
        // SQLite's message.
        if (!QFileInfo(path).isFile()) {
            db_.unprotectAll();
            throw EDatabaseError(ErrKind::NotFound, QStringLiteral("Table does not exist: %1").arg(name), msg,
                                 QStringLiteral("Query"));
        }
        // DBF files and any file not recognised as SQLite go through attachDbfTable; SQLite files
        // are attached and protected, then the loop prepares again.
        if (QFileInfo(path).suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0 ||
            !SqliteTable::isSqliteFile(path)) {
            attachDbfTable(h, name, path);
        } else {
            const QString schema = db_.attach(path);
            db_.protect(schema);
        }
    }
    db_.unprotectAll();
    // Sixteen prepares without success: more missing tables than the loop attaches.
    throw EDatabaseError(ErrKind::Sql, QStringLiteral("Too many tables in the statement"), {}, QStringLiteral("Query"));
}

bool Query::refused(const EDatabaseError& e)
{
    // Tells a refusal of a typed statement from other SQL errors.
    return e.where() == kRefused;
}

void Query::checkTyped(const QString& text)
{
    // Prepares the text again with noteAction installed to collect every action SQLite authorizes;
    // it runs after a successful prepare, so every table named is already attached.
    sqlite3* h = db_.handle();
    const QByteArray u = text.toUtf8();
    std::vector<Action> actions;
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    sqlite3_set_authorizer(h, &noteAction, &actions);
    const int rc = sqlite3_prepare_v2(h, u.constData(), int(u.size()), &st, &tail);
    sqlite3_set_authorizer(h, nullptr, nullptr);
    sqlite3_finalize(st);
    // A second prepare that fails is not reported here.
    if (rc != SQLITE_OK)
        return;
    // Anything after the statement but blanks and comments is another one.
    if (tail && *tail) {
        sqlite3_stmt* more = nullptr;
        QByteArray setting;
        sqlite3_set_authorizer(h, &denySettings, &setting);
        const int rc2 = sqlite3_prepare_v2(h, tail, -1, &more, nullptr);
        sqlite3_set_authorizer(h, nullptr, nullptr);
        sqlite3_finalize(more);
        if (rc2 != SQLITE_OK || more)
            refuse(QStringLiteral("Solo se puede ejecutar una sentencia cada vez."));
    }
    const QString b = blanked(text);
    static const QRegularExpression vacuumInto(QStringLiteral("^\\s*VACUUM\\b.*\\bINTO\\b"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::DotMatchesEverythingOption);
    // VACUUM INTO writes another file; matching on blanked text keeps a quoted INTO from counting.
    if (vacuumInto.match(b).hasMatch())
        refuse(QStringLiteral("VACUUM INTO escribiría otro fichero: no se puede ejecutar desde aquí."));
    // The table of ours each schema's file holds, by its record "_meta"
    // (empty for a file that is not of ours).
    QHash<QByteArray, QString> ours;
    // Caches per schema the table named in that file's _meta record; main, temp and a file without
    // a readable _meta give an empty name, meaning the file is not one of the program's.
    const auto tableOf = [&](const QByteArray& schema) {
        if (schema.isEmpty() || schema == "main" || schema == "temp")
            return QString();
        auto it = ours.find(schema);
        if (it == ours.end()) {
            const QString q = QStringLiteral("SELECT json_extract(v, '$.table') FROM %1._meta WHERE k = 'desc'")
                                  .arg(sql::quoteId(QString::fromUtf8(schema)));
            sqlite3_stmt* m = nullptr;
            QString table;
            if (sqlite3_prepare_v2(h, q.toUtf8().constData(), -1, &m, nullptr) == SQLITE_OK && m) {
                sql::Stmt guard(h, m, true, QStringLiteral("Query"));
                if (guard.step())
                    table = sql::readColumnAny(m, 0).toString();
            } else {
                sqlite3_finalize(m);
            }
            it = ours.insert(schema, table);
        }
        return *it;
    };
    const auto isProgram = [&](const QByteArray& schema, const QByteArray& table) {
        const QString t = tableOf(schema);
        // The action's table is the program's table of that schema, compared without case.
        return !t.isEmpty() && t.compare(QString::fromUtf8(table), Qt::CaseInsensitive) == 0;
    };
    const auto isMeta = [&](const QByteArray& schema, const QByteArray& table) {
        // _meta counts only in a file that is the program's.
        return table.compare("_meta", Qt::CaseInsensitive) == 0 && !tableOf(schema).isEmpty();
    };
    const QString meta = QStringLiteral("La descripción de la tabla la lleva el programa: no se puede cambiar desde "
                                        "aquí.");
    const QString structure = QStringLiteral("La estructura de la tabla %1 es la del programa: no se puede cambiar "
                                             "desde aquí.");
    // A table or view under the name of a table of the data directory would
    // be read in its place by the program's statements.
    const auto notOurName = [&](const QString& name) {
        // Names with path separators are left alone; a plain name that resolves to an existing
        // file would shadow that table.
        if (!name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && QFileInfo(db_.resolve(name)).isFile())
            refuse(QStringLiteral("%1 es una tabla del programa: otra tabla o vista con ese nombre ocuparía su lugar.")
                       .arg(name));
    };
    // On blanked text: group 1 is the operation, group 2 a RENAME TO target, group 3 the rest,
    // which for ADD holds the column definition.
    static const QRegularExpression alter(
        QStringLiteral("^\\s*ALTER\\s+TABLE\\s+.*?\\s(ADD|RENAME|DROP)\\b(?:\\s+TO\\s+(%1))?(.*)$").arg(kName),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression computed(QStringLiteral("\\b(?:CHECK|REFERENCES|GENERATED)\\b|\\bAS\\s*\\("),
                                             QRegularExpression::CaseInsensitiveOption);
    // refuse never returns, so a case ending in refuse does not fall into the next.
    for (const Action& x : actions) {
        switch (x.code) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
            refuse(QStringLiteral("Las tablas las abre el programa: ATTACH y DETACH no se pueden ejecutar."));
        case SQLITE_FUNCTION:
            if (x.b.compare("load_extension", Qt::CaseInsensitive) == 0)
                refuse(QStringLiteral("No se pueden cargar extensiones."));
            break;
        case SQLITE_TRANSACTION:
        // For these codes SQLite passes the operation in a: BEGIN, COMMIT, ROLLBACK or RELEASE, so
        // both BEGIN and a new SAVEPOINT are refused.
        case SQLITE_SAVEPOINT:
            // Ending one is harmless: none is open while a statement is typed.
            if (x.a.compare("BEGIN", Qt::CaseInsensitive) == 0)
                refuse(QStringLiteral("Una transacción empezada aquí seguiría abierta y bloquearía a los demás "
                                      "puestos: no se puede empezar desde aquí."));
            break;
        case SQLITE_CREATE_TRIGGER:
        case SQLITE_CREATE_TEMP_TRIGGER:
            refuse(QStringLiteral("Un disparador cambiaría lo que escribe el programa: no se puede crear desde aquí."));
        case SQLITE_CREATE_VTABLE:
            refuse(QStringLiteral("Las tablas virtuales leen otros ficheros o hacen fallar al programa al cerrar sus "
                                  "tablas: no se pueden crear desde aquí."));
        case SQLITE_ALTER_TABLE: {
            // Its names: the schema, then the table.
            const QRegularExpressionMatch m = alter.match(b);
            // A rename target is checked against the data directory whatever table is altered.
            if (m.capturedLength(2))
                notOurName(unquoted(text.mid(m.capturedStart(2), m.capturedLength(2))));
            if (isMeta(x.a, x.b))
                refuse(meta);
            // Tables that are not the program's may be altered freely.
            if (!isProgram(x.a, x.b))
                break;
            // On the program's tables only ADD passes; RENAME and DROP are refused.
            if (m.captured(1).compare(QLatin1String("ADD"), Qt::CaseInsensitive) != 0)
                refuse(structure.arg(QString::fromUtf8(x.b)));
            if (computed.match(m.captured(3)).hasMatch())
                refuse(QStringLiteral("Una columna con CHECK, REFERENCES o calculada haría fallar las escrituras del "
                                      "programa en %1: no se puede añadir desde aquí.")
                           .arg(QString::fromUtf8(x.b)));
            break;
        }
        case SQLITE_DROP_TABLE:
            // For DROP TABLE SQLite passes the table in a, with its schema separately.
            if (isMeta(x.schema, x.a))
                refuse(meta);
            if (isProgram(x.schema, x.a))
                refuse(structure.arg(QString::fromUtf8(x.a)));
            break;
        case SQLITE_CREATE_TABLE:
        case SQLITE_CREATE_TEMP_TABLE:
        case SQLITE_CREATE_VIEW:
        case SQLITE_CREATE_TEMP_VIEW: notOurName(QString::fromUtf8(x.a)); break;
        case SQLITE_CREATE_INDEX:
        case SQLITE_CREATE_TEMP_INDEX:
        case SQLITE_DROP_INDEX:
            // For index actions a is the index and b its table.
            if (isMeta(x.schema, x.b))
                refuse(meta);
            if (!isProgram(x.schema, x.b))
                break;
            // The engine names its indexes "<table>$<name>" and lists them in its records.
            if (x.a.toLower().startsWith(x.b.toLower() + '$'))
                refuse(QStringLiteral("Los índices %1 son los del programa: no se pueden crear ni borrar desde aquí.")
                           .arg(QString::fromUtf8(x.b) + QStringLiteral("$...")));
            // Dropping a user-made index is allowed; creating one needs a plain, non-unique column
            // list.
            if (x.code != SQLITE_DROP_INDEX && indexComputes(b))
                refuse(QStringLiteral("Un índice UNIQUE, de una expresión o con WHERE haría fallar las escrituras del "
                                      "programa en %1: no se puede crear desde aquí.")
                           .arg(QString::fromUtf8(x.b)));
            break;
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            // Rows of the program's tables may change; only _meta is kept out.
            if (isMeta(x.schema, x.a))
                refuse(meta);
            break;
        default: break;
        }
    }
}

bool Query::yieldsRows()
{
    const QString text = effectiveSql();
    // Prepared as for opening, so missing tables are attached here too.
    sqlite3_stmt* st = prepareStatement(text);
    const bool rows = sqlite3_column_count(st) > 0 &&
                      (sqlite3_stmt_readonly(st) ||
                       QRegularExpression(QStringLiteral("^\\s*PRAGMA\\b"), QRegularExpression::CaseInsensitiveOption)
                           .match(blanked(text))
                           .hasMatch());
    sqlite3_finalize(st);
    return rows;
}

QStringList Query::schemasOf(const QString& text)
{
    // The program's Transaction instructions name every database it uses.
    sqlite3* h = db_.handle();
    // EXPLAIN lists the statement's program; column 1 is the opcode and column 2 its first
    // operand, the database index for Transaction. A text that does not prepare gives an empty
    // list.
    const QByteArray u = (QStringLiteral("EXPLAIN ") + text).toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, u.constData(), int(u.size()), &st, nullptr) != SQLITE_OK || !st) {
        sqlite3_finalize(st);
        return {};
    }
    sql::Stmt guard(h, st, true, QStringLiteral("Query"));
    QStringList out;
    while (guard.step())
        if (qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "Transaction") == 0)
            if (const char* name = sqlite3_db_name(h, sqlite3_column_int(st, 2)))
                out << QString::fromUtf8(name);
    return out;
}

QString Query::keyOrdered(const QString& text)
{
    const QString b = blanked(text);
    static const QRegularExpression sel(QStringLiteral("^\\s*SELECT\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bad(
        QStringLiteral("\\b(ORDER\\s+BY|UNION|INTERSECT|EXCEPT|JOIN|GROUP\\s+BY|LIMIT)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression selects(QStringLiteral("\\bSELECT\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression from(
        QStringLiteral("\\bFROM\\s+(\"[^\"]+\"|[\\w.]+)(?:\\s+(?:AS\\s+)?(?!WHERE\\b)(\\w+))?\\s*(?:\\bWHERE\\b.*)?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Only a single SELECT from one table qualifies: no ORDER BY, set operation, JOIN, GROUP BY or
    // LIMIT, exactly one SELECT, and nothing after the optional alias but a WHERE; anything else
    // comes back unchanged.
    if (!sel.match(b).hasMatch() || bad.match(b).hasMatch() || b.count(selects) != 1)
        return text;
    const QRegularExpressionMatch m = from.match(b);
    if (!m.hasMatch())
        return text;
    // One row of totals: an order would only make SQLite walk the key.
    const qsizetype columns = sel.match(b).capturedEnd();
    // The result columns lie between SELECT and FROM.
    if (aggregates(b.mid(columns, m.capturedStart() - columns), b))
        return text;
    QString table = text.mid(m.capturedStart(1), m.capturedLength(1));
    if (table.startsWith(u'"'))
        table = table.mid(1, table.size() - 2);
    // Without an alias the table name itself qualifies the key columns.
    const QString alias = m.capturedLength(2) > 0 ? text.mid(m.capturedStart(2), m.capturedLength(2)) : table;
    const QString path = db_.resolve(table);
    if (!QFileInfo(path).isFile() || !SqliteTable::isSqliteFile(path))
        return text;
    try {
        // Opens the table only to read its indexes; any engine error leaves the text unchanged.
        SqliteTable t(db_, path, true);
        QStringList keys;
        for (const IndexDef& d : t.indexes())
            if (d.primary)
                for (const QString& f : d.fields)
                    keys << sql::quoteId(alias) + QLatin1Char('.') + sql::quoteId(f);
        // rowid comes last, so a table without a primary index is ordered by rowid alone; "SELECT
        // * FROM t c WHERE x = 1" with a primary key on k gains ORDER BY "c"."k", "c".rowid on a
        // new line, which a trailing -- comment cannot swallow.
        keys << sql::quoteId(alias) + QStringLiteral(".rowid");
        return text + QStringLiteral("\nORDER BY ") + keys.join(QLatin1String(", "));
    } catch (const EDatabaseError&) {
        return text;
    }
}

QStringList Query::paramNames()
{
    sqlite3_stmt* st = prepareStatement(effectiveSql());
    QStringList out;
    for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
        const char* n = sqlite3_bind_parameter_name(st, i);
        // Names come back without their prefix character; unnamed parameters are left out.
        if (n)
            out << QString::fromUtf8(n + 1);
    }
    sqlite3_finalize(st);
    return out;
}

void Query::bindParams(::sqlite3_stmt* st)
{
    for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
        const char* n = sqlite3_bind_parameter_name(st, i);
        // Every parameter must be named and have a value, looked up in lower case as setParam
        // stores it.
        if (!n)
            throw EDatabaseError(ErrKind::Sql, QStringLiteral("Unnamed parameters are not supported"), {},
                                 QStringLiteral("Query"));
        const QString name = QString::fromUtf8(n + 1).toLower();
        auto it = params_.find(name);
        if (it == params_.end())
            throw EDatabaseError(ErrKind::NotFound,
                                 QStringLiteral("No value for parameter '%1'").arg(QString::fromUtf8(n + 1)), {},
                                 QStringLiteral("Query"));
        sql::bindValue(st, i, *it, false);
    }
}

QList<ResultStore::Column> Query::columnsOf(::sqlite3_stmt* st) const
{
    const int n = sqlite3_column_count(st);
    QList<ResultStore::Column> columns;
    columns.reserve(n);
    QSet<QString> names;
    for (int i = 0; i < n; ++i) {
        FieldDef f;
        const QString name = QString::fromUtf8(sqlite3_column_name(st, i));
        QString unique = name;
        // Duplicates get a numeric suffix, compared without case: a, A, a give a, A_1, a_2.
        for (int k = 1; names.contains(unique.toLower()); ++k)
            unique = name + QStringLiteral("_%1").arg(k);
        names.insert(unique.toLower());
        f.name = unique;
        bool ok = false;
        // The type from setFieldType, looked up by SQLite's name rather than the suffixed one,
        // wins over the declared type; a column with neither stays unknown.
        auto t = types_.find(name.toLower());
        if (t != types_.end()) {
            f.type = *t;
            ok = true;
        } else if (const char* decl = sqlite3_column_decltype(st, i)) {
            int size = 0;
            ok = sql::kindFromDecl(QString::fromUtf8(decl), f.type, size);
            f.size = size;
        }
        columns << ResultStore::Column{f, ok, false};
    }
    // When amount detection is on and some column is unknown, amountColumns judges the statement
    // and marks such columns as Currency.
    if (amountColumns_ && std::any_of(columns.begin(), columns.end(), [](const auto& c) { return !c.known; })) {
        const QList<bool> amounts = amountColumns(db_.handle(), effectiveSql(), n);
        for (int i = 0; i < n; ++i)
            if (!columns[i].known && amounts[i]) {
                columns[i].def.type = FieldType::Currency;
                columns[i].known = true;
            }
    }
    return columns;
}

void Query::forEachRow(const std::function<void(const QList<Value>&)>& eachRow)
{
    forEachRow({}, eachRow);
}

void Query::forEachRow(const std::function<QList<int>(const QList<FieldDef>&)>& start,
                       const std::function<void(const QList<Value>&)>& eachRow)
{
    // Closes the dataset first; rows are streamed from the statement, not kept.
    close();
    sqlite3_stmt* st = prepareStatement(effectiveSql());
    sql::Stmt guard(db_.handle(), st, true, QStringLiteral("Query"));
    bindParams(st);
    const QList<ResultStore::Column> columns = columnsOf(st);
    const int n = int(columns.size());
    std::vector<bool> read(std::size_t(n), true);
    if (start) {
        QList<FieldDef> defs;
        defs.reserve(n);
        // start sees unknown columns as Memo.
        for (const ResultStore::Column& c : columns) {
            defs << c.def;
            if (!c.known)
                defs.back().type = FieldType::Memo;
        }
        const QList<int> wanted = start(defs);
        // All columns are read unless start returns a non-empty list of indices; indices out of
        // range are ignored and unread columns come through as null.
        if (!wanted.isEmpty()) {
            read.assign(std::size_t(n), false);
            for (int i : wanted)
                if (i >= 0 && i < n)
                    read[std::size_t(i)] = true;
        }
    }
    // The list is refilled in place; a callback that keeps it gets its own copy.
    QList<Value> values(n);
    while (guard.step()) {
        Value* v = values.data();
        for (int i = 0; i < n; ++i) {
            const ResultStore::Column& c = columns[i];
            if (!read[std::size_t(i)])
                v[i] = Value();
            else if (c.known)
                sql::readColumnInto(v[i], st, i, c.def.type);
            else
                v[i] = sql::readColumnAny(st, i);
        }
        eachRow(values);
    }
}

qint64 Query::countRows()
{
    close();
    // The closing parenthesis goes on its own line so a trailing -- comment in the text cannot
    // swallow it.
    const QString text = QStringLiteral("SELECT count(*) FROM (") + effectiveSql() + QStringLiteral("\n)");
    sqlite3_stmt* st = prepareStatement(text);
    sql::Stmt guard(db_.handle(), st, true, QStringLiteral("Query"));
    bindParams(st);
    // A statement giving no row reports 0.
    return guard.step() ? sqlite3_column_int64(st, 0) : 0;
}

void Query::prepare()
{
    // Prepares only to check the text and attach its tables, then discards the statement.
    sqlite3_finalize(prepareStatement(effectiveSql()));
}

int Query::execSql()
{
    if (active())
        close();
    const QString text = effectiveSql();
    sqlite3_stmt* st = prepareStatement(text);
    sqlite3* h = db_.handle();
    std::optional<sql::Stmt> guard(std::in_place, h, st, true, QStringLiteral("execSql"));
    // Inside a transaction the statement claims every database its program uses, read by
    // schemasOf.
    if (db_.inTransaction())
        db_.claimSchemas(schemasOf(text));
    bindParams(st);
    db_.noteWrite();
    // VACUUM changes no row, and cannot run inside a transaction.
    static const QRegularExpression vacuum(QStringLiteral("^\\s*VACUUM\\b"), QRegularExpression::CaseInsensitiveOption);
    // Read-only statements and VACUUM run directly, outside runCuttingTexts.
    if (sqlite3_stmt_readonly(st) || vacuum.match(blanked(text)).hasMatch()) {
        guard->run();
        rowsAffected_ = sqlite3_changes(h);
        return rowsAffected_;
    }
    if (!recordLocks_) {
        db_.runCuttingTexts([&] {
            guard->run();
            rowsAffected_ = sqlite3_changes(h);
        });
        return rowsAffected_;
    }
    // Prepared again under the lock check, which a DELETE of every row
    // needs to go row by row; the tables are attached by now.
    guard.reset();
    db_.runCuttingTexts(
        [&] {
            sql::Stmt checked(h, prepareStatement(text), true, QStringLiteral("execSql"));
            bindParams(checked.get());
            checked.run();
            rowsAffected_ = sqlite3_changes(h);
        },
        true);
    return rowsAffected_;
}

QList<FieldDef> Query::doOpen()
{
    QString text = effectiveSql();
    sqlite3_stmt* st = prepareStatement(text);
    sqlite3* h = db_.handle();
    // The original prepare has attached every table, so the key-ordered text can prepare; if it
    // does not, the original statement stays and rows come in SQLite's order.
    const QString ordered = keyOrdered(text);
    if (ordered != text) {
        sqlite3_stmt* st2 = nullptr;
        const QByteArray u = ordered.toUtf8();
        if (sqlite3_prepare_v2(h, u.constData(), int(u.size()), &st2, nullptr) == SQLITE_OK && st2) {
            sqlite3_finalize(st);
            st = st2;
        }
    }
    sql::Stmt guard(h, st, true, QStringLiteral("Query"));
    // schemasOf reads the original text, which names the same tables as the ordered one.
    if (db_.inTransaction())
        db_.claimSchemas(schemasOf(text));
    bindParams(st);
    const int n = sqlite3_column_count(st);
    // A statement without result columns cannot open as a dataset.
    if (n == 0)
        throw EDatabaseError(ErrKind::Sql, QStringLiteral("The statement returns no rows; use execSql"), {},
                             QStringLiteral("Query"));
    QList<ResultStore::Column> columns = columnsOf(st);
    QList<FieldDef> defs;
    for (const ResultStore::Column& c : std::as_const(columns))
        defs << c.def;
    rows_.start(columns);
    try {
        while (guard.step()) {
            // A column of no known kind takes the kind of its first value.
            for (int i = 0; i < n; ++i) {
                // A column null in its first rows that then holds 3 becomes Integer there;
                // rows_.learn is told, and the returned defs carry that kind.
                if (columns[i].known || sqlite3_column_type(st, i) == SQLITE_NULL)
                    continue;
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_INTEGER: defs[i].type = FieldType::Integer; break;
                case SQLITE_FLOAT: defs[i].type = FieldType::Float; break;
                case SQLITE_BLOB: defs[i].type = FieldType::Blob; break;
                default: defs[i].type = FieldType::Memo; break;
                }
                columns[i].known = true;
                rows_.learn(i, defs[i].type);
            }
            rows_.append(st);
        }
    } catch (...) {
        // A failed read leaves no partial rows behind.
        rows_.clear();
        throw;
    }
    rowsAffected_ = 0;
    return defs;
}

void Query::doClose()
{
    rows_.clear();
}

RowId Query::doInsert(const QList<Value>&)
{
    // A query's rows are read-only: insert, post and delete all throw State.
    throw EDatabaseError(ErrKind::State, QStringLiteral("Cannot modify a read-only dataset"), {},
                         QStringLiteral("insert"));
}

void Query::doUpdate(const Row&, const QList<Value>&)
{
    throw EDatabaseError(ErrKind::State, QStringLiteral("Cannot modify a read-only dataset"), {},
                         QStringLiteral("post"));
}

void Query::doDelete(const Row&)
{
    throw EDatabaseError(ErrKind::State, QStringLiteral("Cannot modify a read-only dataset"), {},
                         QStringLiteral("delete"));
}

} // namespace eng

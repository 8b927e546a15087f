// Query: local SQL on a database's connection.
//
// The SQL is SQLite's; the tables it names are found in the data directory
// and attached on demand (a ".DBF" through the dBase virtual table). Named
// parameters (":name") are bound, never spliced into the text. open() runs a
// select and materialises its rows (read only, nothing kept open); execSql()
// runs any statement and counts the rows it changed. A select from one
// table without ORDER BY returns its rows in key order. "DELETE <table>
// WHERE" is read as "DELETE FROM <table> WHERE".
//
// Result fields take the kind of the table column they come from; other
// columns (expressions) take the kind given with setFieldType(), else the
// kind of their stored values. A repeated column name gets "_1", "_2"...
#pragma once

#include "engine/RowSet.h"

#include <QHash>
#include <QStringList>

struct sqlite3_stmt;

namespace eng {

class Database;

class Query : public RowSet {
public:
    explicit Query(Database& db);
    ~Query() override;

    Database& database() const { return db_; }
    // Settable while closed; a new text drops the parameters' values.
    void setSql(const QStringList& lines);
    void setSql(const QString& text) { setSql(QStringList{text}); }
    const QStringList& sql() const { return sql_; }
    // Checks the SQL (attaching its tables); throws Sql with SQLite's text.
    void prepare();
    // Parameter names in order of appearance (without ":").
    QStringList paramNames();
    // Names compare without regard to case. Unknown parameter: NotFound at run.
    void setParam(const QString& name, const Value& v);
    Value param(const QString& name) const;
    // Kind of a result column that is an expression (e.g. a sum of amounts).
    void setFieldType(const QString& column, FieldType type);
    // Runs the statement; returns and keeps the count of changed rows.
    int execSql();
    // The first word of the SQL in upper case ("SELECT", "UPDATE"...), or ""
    // when the text holds no statement or more than one (the engine itself
    // would run only the first). Literals and "--" comments do not count.
    QString statementVerb() const;
    int rowsAffected() const { return rowsAffected_; }
    bool canModify() const override { return false; }
    QString displayName() const override { return QStringLiteral("Query"); }

protected:
    QList<FieldDef> doOpen() override;
    void doClose() override;

private:
    QString effectiveSql() const;
    ::sqlite3_stmt* prepareStatement(const QString& text);
    QString keyOrdered(const QString& text);
    void bindParams(::sqlite3_stmt* st);

    Database& db_;
    QStringList sql_;
    QHash<QString, Value> params_;      // lower-case name
    QHash<QString, FieldType> types_;   // lower-case name
    int rowsAffected_ = 0;
};

} // namespace eng

// Query: local SQL on a database's connection.
//
// The SQL is SQLite's; the tables it names are found in the data directory
// and attached on demand (a ".DBF" through the dBase virtual table). Named
// parameters (":name") are bound, never spliced into the text. open() runs a
// select to its end and keeps its rows in a ResultStore (read only, nothing
// kept open; memory flat however many rows: see ResultStore.h); execSql()
// runs any statement and counts the rows it changed; texts it writes into
// the text fields of tables of ours are cut to their declared size, as posts
// cut them. A select from one table without ORDER BY returns its rows in key
// order (a select of totals, one row, runs as written). "DELETE <table>
// WHERE" is read as "DELETE FROM <table> WHERE".
//
// Result fields take the kind of the table column they come from; other
// columns (expressions) take the kind given with setFieldType(), else (with
// setAmountColumns()) Currency when they compute an amount, else the kind
// of their stored values. A repeated column name gets "_1", "_2"...
#pragma once

#include "engine/DataSet.h"
#include "engine/ResultStore.h"
#include "engine/nrv_engine_export.h"

#include <QHash>
#include <QStringList>
#include <functional>

struct sqlite3_stmt;

namespace eng {

class Database;

class NRV_ENGINE_EXPORT Query : public DataSet {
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

    // How the statement is taken; settable while closed, kept across setSql.
    // With record locks, execSql() of a statement that changes or deletes a
    // row another workstation holds locked changes nothing and throws
    // LockConflict (lockedText()).
    void setRecordLocks(bool on) { recordLocks_ = on; }
    // A statement typed by a user (the SQL console): one statement only,
    // and refused with a Spanish text saying why (see refused()) when it
    // would change which files the engine reaches or what code it runs
    // (ATTACH, DETACH, extensions, VACUUM INTO, triggers, virtual tables),
    // leave a transaction open (BEGIN, SAVEPOINT), set a PRAGMA that changes
    // how the workstations share the files (journal, locks, waits, limits,
    // the schema), or make the program fail on a table of ours: a change of
    // its structure but an added plain column, the engine's indexes, an
    // index that is UNIQUE or computes, its record "_meta", or a table or
    // view under the name of a table of the data directory. CREATE INDEX on
    // a table of ours puts the index into that table's file.
    void setTypedByUser(bool on) { typedByUser_ = on; }
    // Result columns that are expressions computing amounts come as
    // Currency (see AmountColumns.h), unless setFieldType() says otherwise.
    void setAmountColumns(bool on) { amountColumns_ = on; }
    // True for a statement typed by a user that setTypedByUser() refused.
    static bool refused(const EDatabaseError& e);
    // True when the statement gives rows to show (a select, a PRAGMA that
    // reads): open() it; any other, execSql() it. Prepares it.
    bool yieldsRows();
    int rowsAffected() const { return rowsAffected_; }
    // Runs the select and hands its rows to eachRow one at a time, in the
    // statement's own order (no key order is added), values in column order
    // and of the kinds open() gives, without keeping them: for walks over
    // more rows than a result should hold. The query is closed first and
    // no statement outlives the call. Throws what open() and eachRow throw.
    void forEachRow(const std::function<void(const QList<Value>&)>& eachRow);
    // The same, with start handed the result's fields first (named as open()
    // names them; a column of no kind given or declared comes as Memo, its
    // values as stored). start returns the columns to read (by number); the
    // others come as nulls. An empty list reads them all.
    void forEachRow(const std::function<QList<int>(const QList<FieldDef>&)>& start,
                    const std::function<void(const QList<Value>&)>& eachRow);
    // The rows the select returns, counted by SQLite without reading them
    // out. The query is closed first.
    qint64 countRows();
    bool canModify() const override { return false; }
    QString displayName() const override { return QStringLiteral("Query"); }

protected:
    QList<FieldDef> doOpen() override;
    void doClose() override;
    std::optional<Row> fetchFirst() override { return rows_.at(1); }
    std::optional<Row> fetchLast() override { return rows_.at(rows_.size()); }
    std::optional<Row> fetchAfter(const Row& r) override { return rows_.at(r.id + 1); }
    std::optional<Row> fetchBefore(const Row& r) override { return rows_.at(r.id - 1); }
    std::optional<Row> fetchId(RowId id) override { return rows_.at(id); }
    RowId doInsert(const QList<Value>& values) override;
    void doUpdate(const Row& old, const QList<Value>& values) override;
    void doDelete(const Row& r) override;
    qint64 countFast() override { return rows_.size(); }

private:
    QString effectiveSql() const;
    ::sqlite3_stmt* prepareStatement(const QString& text);
    // Throws the refusal of a statement typed by a user (see setTypedByUser()).
    void checkTyped(const QString& text);
    QString keyOrdered(const QString& text);
    // The result's columns of st: unique names, kinds given or declared.
    QList<ResultStore::Column> columnsOf(::sqlite3_stmt* st) const;
    // The schemas (attached table files) the statement text uses.
    QStringList schemasOf(const QString& text);
    void bindParams(::sqlite3_stmt* st);

    Database& db_;
    QStringList sql_;
    QHash<QString, Value> params_;    // lower-case name
    QHash<QString, FieldType> types_; // lower-case name
    int rowsAffected_ = 0;
    bool recordLocks_ = false;
    bool typedByUser_ = false;
    bool amountColumns_ = false;
    ResultStore rows_;
};

} // namespace eng

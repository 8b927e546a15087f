// Internal helpers over the SQLite C API: a statement guard that always
// resets its statement (so no read lock outlives a call), value binding and
// reading by field kind, and error translation to EDatabaseError.
#pragma once

#include "engine/FieldValue.h"
#include "engine/nrv_engine_export.h"

#include <sqlite3.h>

namespace eng::sql {

// Raises the engine error for an SQLite result code, with SQLite's text;
// a lock that outlived the busy wait is TableBusy with busyMessage().
[[noreturn]] void raise(sqlite3* db, int rc, const QString& where, const QString& context = {});
// "Another workstation is writing, try again", in Spanish.
QString busyMessage();
// "\"name\"" with embedded quotes doubled.
QString quoteId(const QString& name);

// Storage form of a value of a field kind (Currency as ten-thousandths,
// dates as ISO text, blanks of Text as null when blankIsNull).
void bindValue(sqlite3_stmt* st, int i, const Value& v, bool blankIsNull = true);
// Reads column i as the given field kind.
Value readColumn(sqlite3_stmt* st, int i, FieldType type);
// Appends readColumn(st, i, type) to out, built in place.
void appendColumn(QList<Value>& out, sqlite3_stmt* st, int i, FieldType type);
// The same into out, in place.
void readColumnInto(Value& out, sqlite3_stmt* st, int i, FieldType type);
// Reads column i by its stored type, for columns of no known kind.
Value readColumnAny(sqlite3_stmt* st, int i);
// The field kind named by a declared column type ("CURRENCY", "VARCHAR(40)"...).
bool kindFromDecl(const QString& decl, FieldType& type, int& size);
// The declared column type for a field kind.
QString declFor(const FieldDef& f);

// Guard over a prepared statement: steps, and resets on destruction.
// finalize = true for statements not kept in a cache.
class Stmt {
public:
    Stmt(sqlite3* db, sqlite3_stmt* st, bool finalize, QString where)
        : db_(db), st_(st), finalize_(finalize), where_(std::move(where))
    {
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt();
    sqlite3_stmt* get() const { return st_; }
    void bind(int i, const Value& v, bool blankIsNull = true) { bindValue(st_, i, v, blankIsNull); }
    // True when a row is ready, false when done; raises on error.
    bool step();
    // Steps to completion (for writes).
    void run();

private:
    sqlite3* db_;
    sqlite3_stmt* st_;
    bool finalize_;
    QString where_;
};

// Registers the collation "NRVES" (Spanish order without regard to case,
// as the program compares names) used by case-insensitive indexes.
NRV_ENGINE_EXPORT void registerCollation(sqlite3* db);
inline constexpr const char* kNameCollation = "NRVES";

// Runs SQL without results; raises on error.
void exec(sqlite3* db, const QString& sql, const QString& where);

} // namespace eng::sql

// Salvage: the readable rows of a possibly damaged Paradox-kind (SQLite)
// table file, used by the rebuild and by the table check program.
#pragma once

#include "engine/TableBackend.h"
#include "engine/nrv_engine_export.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

// Reads the rows of a possibly damaged Paradox-kind (SQLite) table file in
// rowid order on a connection of its own, seeking past pages that do not
// read. Columns the file lacks read as null.
class NRV_ENGINE_EXPORT Salvage {
public:
    Salvage(const QString& path, const QString& table, const QList<FieldDef>& fields);
    ~Salvage();
    Salvage(const Salvage&) = delete;
    Salvage& operator=(const Salvage&) = delete;

    qint64 maxRowid() const { return maxRowid_; }
    // Stretches skipped because a page did not read.
    int damagedStretches() const { return damaged_; }

    // The next readable row (values, or a conversion problem: problem is set
    // and the value that did not read is null); false at the end.
    bool next(Row& row, bool& problem);

private:
    [[noreturn]] void fail(const QString& where);
    bool seek(qint64 after);
    bool skip();

    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
    QList<FieldDef> fields_;
    QByteArray select_;
    qint64 last_ = 0;
    qint64 maxRowid_ = 0;
    int damaged_ = 0;
};

} // namespace eng

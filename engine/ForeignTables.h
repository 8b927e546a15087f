// Foreign table files: genuine dBase (".DBF") files, read and written by the
// engine's own driver, and genuine Paradox table files, read only. This
// header is the engine's way in to them: the backend chosen by a file's
// content and the SQLite virtual-table module that
// lets local SQL name a ".DBF" file.
#pragma once

#include "engine/DatabaseError.h"
#include "engine/TableBackend.h"
#include "engine/nrv_engine_export.h"

#include <QString>
#include <memory>

struct sqlite3;

namespace eng {

// The backend of a foreign table file, chosen by its content: a dBase table
// (read/write unless the file is read-only) or a genuine Paradox table (read
// only: every write raises State). Null when the file is neither (an SQLite
// file, a missing file). exclusive is accepted for symmetry; the caller holds
// the engine's locks. Throws Io on a foreign file that is damaged.
NRV_ENGINE_EXPORT std::unique_ptr<TableBackend> openForeignTable(const QString& path, bool exclusive);

// Registers the virtual-table module "nrvdbf" on a connection (idempotent).
// Throws the engine error when SQLite refuses it.
void registerDbfModule(sqlite3* db);
// Creates (or replaces) the virtual table temp.<name> over the ".DBF" file (or
// genuine Paradox table) at path, read-only, its columns the file's fields;
// deleted records are left out. Registers the module when needed. Throws on
// a bad file.
NRV_ENGINE_EXPORT void attachDbfTable(sqlite3* db, const QString& name, const QString& path);
// Drops temp.<name> when it exists.
NRV_ENGINE_EXPORT void detachDbfTable(sqlite3* db, const QString& name);

} // namespace eng

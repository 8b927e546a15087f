// Table maintenance beyond the cursor: creating a table from a descriptor at
// either level, the general-progress callback (kind 23), and the
// table-utility calls (TUInit ... TUFillCURProps) that verify a table file
// and rebuild a damaged one.
//
// The table-utility calls answer an integer, 0 for success, as the original
// library did; engine failures that are not an answer (a missing file, a
// table another workstation holds) raise EDatabaseError. A damaged table is
// an answer of TUVerifyTable (status kTUDamaged), not a failure.
//
// Rebuild (Paradox-kind SQLite files) runs under the exclusive open lock of
// the table and reports its phases through the session's progress callback
// with the phase in the top byte of the process word: 0 header (the new file
// is made from the descriptor), 2 data (the readable rows are copied, rows
// past a damaged page are searched for), 1 indexes, 8 rebuild (the new file
// replaces the old one). The original is kept as the backup table, rows that
// break a unique index go to the key-violation table and rows whose values
// do not read go to the problem table, all in the table's folder. The
// original stays untouched until the last step; any failure before it
// leaves it as it was.
#pragma once

#include "engine/FieldValue.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "engine/nrv_engine_export.h"

#include <QString>

namespace eng {

class Database;

// ---- creation ----

// Creates (replacing) the table name of db from desc: level "4" (or type
// "DBASE", or a ".DBF" name) a dBase file, else a Paradox-kind file.
// dBase fields: Text -> C(size), SmallInt -> N(6), Integer/AutoInc -> N(11),
// Float -> N(20,4), Currency -> N(20,4), Bool -> L, Date -> D, Memo -> M.
NRV_ENGINE_EXPORT void createTable(Database& db, const QString& name, const TableDesc& desc);

// ---- progress callback ----

constexpr int cbGENPROGRESS = 23;
// The process word of a phase (0 header, 1 indexes, 2 data, 8 rebuild).
constexpr quint32 progressPhase(int phase)
{
    return quint32(phase) << 24;
}
// Registers fn for the callback kind on the session and returns the callback
// registered before (an empty fn unregisters). Only kind 23 exists; another
// kind raises General.
NRV_ENGINE_EXPORT ProgressFn registerCallback(Session& session, int kind, ProgressFn fn);

// ---- table utility ----

using hTUSes = quint16;

constexpr int kTUOk = 0;
constexpr int kTUDamaged = 1;      // verify: the table has problems
constexpr int kTUNoDescriptor = 2; // the table's structure cannot be read
constexpr int kTUNotSupported = 3; // driver or table kind not handled
constexpr int kTUIncomplete = 4;   // rebuild: the new table could not replace the old one
constexpr int kTUBadSession = 5;

struct TUDescCounts {
    int fields = 0;
    int indexes = 0;
    int security = 0;
    int validity = 0;
    int refIntegrity = 0;
    int optParams = 0;
    int optDataLen = 0;
};

// Opens / closes a utility session; 0 on success.
NRV_ENGINE_EXPORT int TUInit(hTUSes* session);
NRV_ENGINE_EXPORT int TUExit(hTUSes session);
// Verifies the table file path (absolute, or a name in db's folder). driver
// "PARADOX" or "DBASE". Returns 0 when sound, kTUDamaged when not; the
// problems are written, one per row, to errTable in the table's folder when
// errTable is not empty. Raises for a missing file.
NRV_ENGINE_EXPORT int TUVerifyTable(hTUSes session, Database& db, const QString& table, const QString& driver,
                                    const QString& errTable, const QString& password, int options);
// The descriptor's counts; kTUNoDescriptor when the structure cannot be read.
NRV_ENGINE_EXPORT int TUGetCRTblDescCount(hTUSes session, Database& db, const QString& table, TUDescCounts* counts);
// Fills desc from the table; kTUNoDescriptor when the structure cannot be read.
NRV_ENGINE_EXPORT int TUFillCRTblDesc(hTUSes session, Database& db, const QString& table, const QString& password,
                                      TableDesc* desc);
// Rebuilds the table from desc as described above. Raises TableBusy when
// another workstation has the table open, Aborted when the progress
// callback asks to stop (the original is then untouched).
NRV_ENGINE_EXPORT int TURebuildTable(hTUSes session, Database& db, const QString& table, const QString& driver,
                                     const QString& backupTable, const QString& keyViolTable,
                                     const QString& problemTable, const TableDesc& desc);
// The cursor properties of the table; kTUNoDescriptor when unreadable.
NRV_ENGINE_EXPORT int TUFillCURProps(hTUSes session, Database& db, const QString& table, CursorProps* props);

} // namespace eng

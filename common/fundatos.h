// Unit fundatos: record locks and packing over an open engine table.
//
// The lock routines work on the table's current record. A lock belongs to
// the workstation (the table's session) until LiberaBloqueos or the table's
// close; another workstation sees it at once. A lock conflict is reported
// through the result; every other engine error is raised (EDatabaseError).
#pragma once

#include "common/brena_export.h"
#include "engine/Table.h"

// True when the current record is locked: by this table's cursor, or by
// another workstation. Takes no lock.
BRENA_EXPORT bool EstaBlockeadoRegistro(eng::Table& t);
// Write-locks the current record for this workstation; false when another
// workstation holds it.
BRENA_EXPORT bool BlockeaRegistro(eng::Table& t);
// Releases every record lock taken through t.
BRENA_EXPORT void LiberaBloqueos(eng::Table& t);
// Rewrites t without its deleted records and opens it again. t must be open
// and exclusive; raises EDatabaseError "La tabla debe estar abierta para
// \"pack\"", "La tabla debe ser exclusiva para \"pack\"" or "La tabla debe
// ser Paradox o dBase para \"pack\"" without touching it, and passes engine
// errors on; t is left closed when the rewrite fails.
BRENA_EXPORT void PackTable(eng::Table& t);

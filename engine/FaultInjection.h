// Test seam: makes the engine's Nth storage call from now fail as an I/O
// error, the way a full disk or a dropped share would. Off by default; only
// tests arm it. Every SQLite step/exec, lock-file call and dBase file read
// or write counts as one call.
#pragma once

#include "engine/nrv_engine_export.h"

namespace eng::faults {

// Arms the seam: the nth call from now (1 = the next one) fails; 0 disarms.
NRV_ENGINE_EXPORT void failIoAfter(int n);
// Called by the engine before each storage call; throws EDatabaseError(Io)
// when the armed count runs out.
void checkpoint(const char* where);
// How many armed faults have fired since the process started: a test that
// arms one compares it before and after to know the fault was reached.
NRV_ENGINE_EXPORT int fired();

} // namespace eng::faults

// The package's entry points, run by the package manager on loading and
// unloading: the settings unit's initialisation and the registration of
// the entry form TFNRVFM; the settings unit's finalisation. (The classes go
// from the registry with the package.)
#include "formulation/ConfigFM.h"
#include "formulation/Principalfm.h"

extern "C" {

__attribute__((visibility("default"))) void Initialize()
{
    fm::IniciaConfigFM();
    fm::RegistraTFNRVFM();
}

__attribute__((visibility("default"))) void Finalize()
{
    fm::FinalizaConfigFM();
}

} // extern "C"

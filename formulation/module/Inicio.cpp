// Load and unload of the package: the settings unit's initialisation and
// finalisation.
#include "formulation/ConfigFM.h"

namespace {

struct Inicio {
    Inicio() { fm::IniciaConfigFM(); }
    ~Inicio() { fm::FinalizaConfigFM(); }
};

const Inicio inicio;

} // namespace

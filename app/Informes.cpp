// The report dialogs of the listings library that the background form's
// Carga creates by the name of their global.
#include "app/Fondo.h"
#include "listings/ImpMutuas.h"
#include "listings/ImpRotacion.h"
#include "listings/ImpTramos.h"

namespace {

[[maybe_unused]] const bool registrados = [] {
    TFondo::AsignaCarga(QStringLiteral("FImpRotacion"), &TFondo::CargaForm<&FImpRotacion>);
    TFondo::AsignaCarga(QStringLiteral("FImpTramos"), &TFondo::CargaForm<&FImpTramos>);
    TFondo::AsignaCarga(QStringLiteral("FImprimeMutuas"), &TFondo::CargaForm<&FImprimeMutuas>);
    return true;
}();

} // namespace

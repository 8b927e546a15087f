// The forms of the libraries below the application that the background
// form's Carga and the main menu create by the name of their global. The
// application's own forms register themselves in their units; a form of
// another library gets its row here once it is built.
#include "app/Fondo.h"
#include "data/CodEsp.h"
#include "listings/ImpMutuas.h"
#include "listings/ImpRotacion.h"
#include "listings/ImpTiras.h"
#include "listings/ImpTramos.h"
#include "listings/Impresora.h"
#include "listings/LImp.h"

namespace {

[[maybe_unused]] const bool registrados = [] {
    // Names of Carga's table.
    TFondo::AsignaCarga(QStringLiteral("FImpresora"), &TFondo::CargaForm<&FImpresora>);
    TFondo::AsignaCarga(QStringLiteral("FImprimeTiras"), &TFondo::CargaForm<&FImprimeTiras>);
    TFondo::AsignaCarga(QStringLiteral("FImpRotacion"), &TFondo::CargaForm<&FImpRotacion>);
    TFondo::AsignaCarga(QStringLiteral("FImpTramos"), &TFondo::CargaForm<&FImpTramos>);
    TFondo::AsignaCarga(QStringLiteral("FImprimeMutuas"), &TFondo::CargaForm<&FImprimeMutuas>);
    // Forms the menu opens that Carga does not know.
    TFondo::AsignaFormulario(QStringLiteral("FCodEsp"), &TFondo::CargaForm<&FCodEsp>);
    TFondo::AsignaFormulario(QStringLiteral("FLImp"), &TFondo::CargaForm<&FLImp>);
    return true;
}();

} // namespace

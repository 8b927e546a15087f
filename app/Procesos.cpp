#include "app/Procesos.h"

#include "app/Fondo.h"
#include "common/Clave.h"
#include "data/DefEnt.h"
#include "data/Espera.h"
#include "listings/EstadilloCastrela.h"
#include "listings/Impreso.h"

namespace {

// The main menu opens the printed forms and their definitions by their
// global names.
[[maybe_unused]] const TFondo::Creador impreso =
    TFondo::AsignaCarga(QStringLiteral("FImpreso"), &TFondo::CargaForm<&FImpreso>);
[[maybe_unused]] const TFondo::Creador defEnt =
    TFondo::AsignaCarga(QStringLiteral("FDefEnt"), &TFondo::CargaForm<&FDefEnt>);

} // namespace

void ImprimeEstadilloCastrela(std::int32_t Mes, std::int32_t Entrega)
{
    TEspera espera;
    if (!PideZona(QStringLiteral("Estadillo Castrela")))
        return;
    CreaFEstCastrela()->Listado(Mes, Entrega);
}

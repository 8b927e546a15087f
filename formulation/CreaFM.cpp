/*
 * Returns DatosFM, created through Crea and connected when needed.
 */
#include "formulation/CreaFM.h"

namespace fm {

TDatosFM* DatosConectados()
{
    TDatosFM* d = Crea(DatosFM);
    if (!d->CompruebaBD())
        d->ConectaBD();
    return d;
}

} // namespace fm

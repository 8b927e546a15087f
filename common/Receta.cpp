/*
 * Resets every field of a prescription line to its empty value, so one record can be reused for
 * the next line without leftovers.
 */
#include "common/Receta.h"

void TReceta::clear()
{
    Clase = '\0';
    Codigo = 0;
    Nombre.clear();
    Familia = 0;
    PVP = {};
    PVPRef = {};
    Cicero = false;
    Envases = 0;
    Situacion.clear();
    Paquete = 0;
    Orden = 0;
    Entrega = 0;
    TipoReceta = 0;
    Aport = {};
    AportC = {};
    TSI.clear();
    PB = false;
    NumReceta.clear();
    Moneda = '\0';
    TAIR.clear();
    NReceta.clear();
    Especial = false;
    IdxEspecial = 0;
}

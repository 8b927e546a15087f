// The default templates of a formula's valuation, "Valoración" (first
// insurer family and private customers) and "ValoraciónSS" (KDV, ISFAS and
// Muface): on one A4 sheet, the record of the preparation (particulars,
// composition, amounts) and below it the container's label, cut along its
// frame.
//
// Data: the composition as data source "frDBMForCom" (fields Nombre,
// Cantidad as typed, ValorN in g or ml, Precio, Importe); variables of the
// print form (DOCTOR, FARMACEUTICO, PACIENTE, LIBROREC, NLOTE, FECHAELAB,
// FECHACAD, VIAADMIN, CONSERVACION, OBSERVACIONES, COSTE, HONORARIOS,
// PRECIOENVASE, IVA, ACOBRAR, FORMULA; the second family also
// PRECIOEXCIPIENTE, FORMAFAR, FMKDV) and the pharmacy's.
#pragma once

#include "report/Template.h"

// segunda: the second family's template (excipient, form, insurer).
nrv::report::ReportTemplate PlantillaValoracion(bool segunda);

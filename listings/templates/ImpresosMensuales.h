// The default templates of the monthly printed forms, laid out as the
// forms a pharmacy hands over: a framed heading with the pharmacy and the
// month, ruled columns, totals per group and a box for the signature.
#pragma once

#include "report/Template.h"

// "Resumen Económico" (portrait), or with the deductions by entity
// "ResEcocondes" (landscape), over frDBDataSet.
nrv::report::ReportTemplate ResumenEconomicoPorDefecto(bool deducciones);
// "Resumen de Facturación" over frDBQPares, bundles in pairs.
nrv::report::ReportTemplate ResumenFacturacionPorDefecto();
// "Estadillo" over frDBRecetas, each group named from Grupo.
nrv::report::ReportTemplate EstadilloPorDefecto();

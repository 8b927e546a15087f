// The default templates of the reports of the menu's "Informes" and of the
// mutual-insurer listing, on A4 portrait: a framed heading with the
// pharmacy and what the report covers, ruled columns, totals, and the page
// count at the foot.
#pragma once

#include "report/Template.h"

// "Rotación" over frDBDataSet: one line per article, most prescribed first.
nrv::report::ReportTemplate RotacionPorDefecto();
// "Tramos" over frDBTramos: one line per price bracket.
nrv::report::ReportTemplate TramosPorDefecto();
// "Mutuas" over frDBRecetas: the lines grouped by prescription type.
nrv::report::ReportTemplate MutuasPorDefecto();

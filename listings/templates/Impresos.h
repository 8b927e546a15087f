// The default report templates that a new data directory's "Impresos.dat"
// holds: one per template name the system prints, built with the report
// engine's API on A4 paper.
#pragma once

#include "listings/quillo_export.h"
#include "report/Template.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// Every template name the system looks up, in the order of its listings.
QUILLO_EXPORT QStringList NombresImpresos();
// The default template of each of those names.
QUILLO_EXPORT std::vector<std::pair<QString, nrv::report::ReportTemplate>> ImpresosPorDefecto();
// Writes a store file (compressed) holding every default template, through a
// temporary file. Throws EInOutError when it cannot be written.
QUILLO_EXPORT void EscribeImpresosPorDefecto(const QString& ruta);

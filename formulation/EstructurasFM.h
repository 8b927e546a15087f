// The structure of the formulation tables of the data directory, declared
// once: the first family's formulas, catalogue and compositions and their
// second-family twins.
#pragma once

#include "data/Estructuras.h"

namespace eng {
class Database;
}

namespace fm {

// The six tables, first family first.
const QList<TEstructura>& EstructurasFM();
// The secondary name index of both catalogues ("IDX Nombre", case-insensitive).
eng::IndexDef IndiceNombre();
// Creates in db's folder every formulation table that is missing; returns
// the files created. Engine errors pass on.
QStringList CreaTablasFM(eng::Database& db);

} // namespace fm

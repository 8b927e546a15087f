// The structure of the formulation tables of the data directory, declared
// once: the first family's formulas, catalogue and compositions and their
// second-family twins.
#pragma once

#include "data/Estructuras.h"

namespace eng {
class Database;
}

// The names of the formulation tables' fields, one namespace per declared
// field list (each serves both families).
namespace campos {
namespace formulas {
inline constexpr eng::FieldName IdFormula{u"IdFormula"}, Nombre{u"Nombre"}, Grupo{u"Grupo"}, Cantidad{u"Cantidad"},
    Unidades{u"Unidades"}, Precio{u"Precio"}, Envase{u"Envase"}, PA{u"PA"}, Seguro{u"Seguro"}, Caducidad{u"Caducidad"},
    KeyAyuda{u"KeyAyuda"};
} // namespace formulas
// Via is the second family's only.
namespace componentes {
inline constexpr eng::FieldName IdComponente{u"IdComponente"}, Nombre{u"Nombre"}, Precio{u"Precio"}, Envase{u"Envase"},
    PA{u"PA"}, Seguro{u"Seguro"}, Caducidad{u"Caducidad"}, KeyAyuda{u"KeyAyuda"}, Via{u"Via"};
} // namespace componentes
namespace forcom {
inline constexpr eng::FieldName IdFormula{u"IdFormula"}, IdTipo{u"IdTipo"}, IdTFormula{u"IdTFormula"},
    IdTComponente{u"IdTComponente"}, Cantidad{u"Cantidad"}, Unidades{u"Unidades"}, CSP{u"CSP"};
} // namespace forcom
} // namespace campos

namespace fm {

// The six tables, first family first.
const QList<TEstructura>& EstructurasFM();
// The secondary name index of both catalogues ("IDX Nombre", case-insensitive).
eng::IndexDef IndiceNombre();
// Creates in db's folder every formulation table that is missing; returns
// the files created. Engine errors pass on.
QStringList CreaTablasFM(eng::Database& db);

} // namespace fm

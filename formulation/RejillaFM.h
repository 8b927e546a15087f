// The grids of the formulation windows: a TRejilla showing chosen fields of
// a dataset in the order given, with titles, widths (in characters) and
// alignment.
#pragma once

#include <QList>
#include <QString>

namespace eng {
class DataSet;
}
class TRejilla;

namespace fm {

struct TColumna {
    QString campo;
    QString titulo;
    int ancho = 10;       // characters
    bool derecha = false; // right-aligned text
};

// Binds g to ds with the columns (kept in their order over every reset).
void AsignaColumnas(TRejilla* g, eng::DataSet* ds, const QList<TColumna>& columnas);
// Hides or shows the column of campo.
void OcultaColumna(TRejilla* g, const QString& campo, bool oculta);

} // namespace fm

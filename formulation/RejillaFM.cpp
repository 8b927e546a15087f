/*
 * Lays out a TRejilla's columns by dataset field name. AsignaColumnas binds the grid, then moves,
 * sizes and aligns each listed field. It repeats that on every model reset. OcultaColumna finds
 * its column the same way. Names match without regard to case, and a field the open dataset lacks
 * is skipped.
 */
#include "formulation/RejillaFM.h"

#include "data/Rejilla.h"
#include "engine/DataSet.h"

#include <QHeaderView>

namespace fm {

namespace {

// The grid column of a field (the grid's columns are its dataset's fields
// while it is open), -1 when none.
int columnaDe(const TRejilla* g, const QString& campo)
{
    eng::DataSet* ds = g->DataSet();
    if (!ds || !ds->active() || !g->model())
        return -1;
    // The scan stops at the smaller of the field count and the model's column count, so a field
    // past the model's columns reads as absent.
    for (int c = 0; c < ds->fieldCount() && c < g->model()->columnCount(); ++c)
        if (ds->fieldAt(c).name().compare(campo, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

} // namespace

void AsignaColumnas(TRejilla* g, eng::DataSet* ds, const QList<TColumna>& columnas)
{
    QStringList campos, titulos;
    for (const TColumna& c : columnas) {
        campos << c.campo;
        titulos << c.titulo;
    }
    g->Asigna(ds, campos, titulos);
    g->setWordWrap(false);
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
    // columnas is captured by value so the lambda can rerun on each modelReset, when column
    // indexes may have changed.
    auto coloca = [g, columnas] {
        QHeaderView* h = g->horizontalHeader();
        const int ch = g->fontMetrics().averageCharWidth();
        for (int i = 0; i < columnas.size(); ++i) {
            const int c = columnaDe(g, columnas[i].campo);
            if (c < 0)
                continue;
            // Each field found is moved to visual position i, its place in the list.
            h->moveSection(h->visualIndex(c), i);
            // Example: ancho 10 with a 7-pixel average character gives 10*7+12 = 82 pixels.
            g->setColumnWidth(c, columnas[i].ancho * ch + 12);
            // A column that is not right-aligned gets a null delegate.
            g->setItemDelegateForColumn(c, columnas[i].derecha ? new TADerecha(g) : nullptr);
        }
    };
    coloca();
    QObject::connect(g->model(), &QAbstractItemModel::modelReset, g, coloca);
}

void OcultaColumna(TRejilla* g, const QString& campo, bool oculta)
{
    const int c = columnaDe(g, campo);
    if (c >= 0)
        g->setColumnHidden(c, oculta);
}

} // namespace fm

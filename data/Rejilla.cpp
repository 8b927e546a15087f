/*
 * Shows a dataset read-only through a DataSetModel wrapped in a proxy that replaces the column
 * titles. Asigna hides every column not named, titles the named ones and moves them into the
 * requested order, and does this again after each model reset. The current row follows the dataset
 * both ways: a row picked by the user moves the dataset through a bookmark, and SigueCursor moves
 * the grid to the dataset's row. siguiendo_ stops that move from echoing back. Anchos and Filas
 * size the grid from fonts and titles rather than from data.
 */
#include "data/Rejilla.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

// Keyed by column. It replaces only horizontal display titles and passes everything else through.
class TRejilla::Titulos : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QHash<int, QString> titulos;
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && titulos.contains(section))
            return titulos.value(section);
        return QIdentityProxyModel::headerData(section, o, role);
    }
};

TRejilla::TRejilla(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
}

void TRejilla::Asigna(eng::DataSet* ds, const QStringList& campos, const QStringList& titulos)
{
    // Each call builds a new model and proxy, both owned by the grid.
    modelo_ = new eng::DataSetModel(ds, this);
    proxy_ = new Titulos(this);
    proxy_->setSourceModel(modelo_);
    setModel(proxy_);
    campos_ = campos;
    titulos_ = titulos;
    auto colocar = [this, campos, titulos] {
        // A reset of the model shows every column again in model order.
        proxy_->titulos.clear();
        for (int c = 0; c < proxy_->columnCount(); ++c) {
            const QString nombre = modelo_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            int i = -1;
            // If campos names a field twice, the last match wins.
            for (int k = 0; k < campos.size(); ++k)
                if (campos[k].compare(nombre, Qt::CaseInsensitive) == 0)
                    i = k;
            setColumnHidden(c, i < 0);
            if (i >= 0)
                proxy_->titulos.insert(c, titulos.value(i));
        }
        QHeaderView* h = horizontalHeader();
        int visual = 0;
        // Moves each shown field into the next visual slot. Fields not shown are skipped, so no
        // gaps are left. For example, fields {"B", "A"} over model columns A, B put B first.
        for (const QString& campo : campos)
            if (const int c = Columna(campo); c >= 0)
                h->moveSection(h->visualIndex(c), visual++);
        emit Colocadas();
    };
    colocar();
    connect(modelo_, &QAbstractItemModel::modelReset, this, colocar);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& actual) {
        eng::DataSet* tabla = DataSet();
        // Ignores changes made by SigueCursor or while the model follows the dataset. A row id of
        // 0, or the row that is already current, does not move the dataset.
        if (!siguiendo_ && !modelo_->following() && actual.isValid() && tabla && tabla->active()) {
            const eng::RowId id = modelo_->rowIdAt(actual.row());
            if (id != 0 && id != tabla->rowId()) {
                eng::Bookmark b;
                b.id = id;
                b.valid = true;
                tabla->gotoBookmark(b);
            }
        }
        emit FilaCambiada();
    });
}

int TRejilla::Columna(const QString& campo) const
{
    if (!modelo_)
        return -1;
    // Compares the model's field names, not the proxy's titles, and treats hidden columns as
    // absent.
    for (int c = 0; c < modelo_->columnCount(); ++c)
        if (!isColumnHidden(c) &&
            modelo_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().compare(campo, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void TRejilla::Anchos(const QStringList& muestras)
{
    // Widths from the titles and samples, not from the model: a closed
    // dataset has no columns, and the grid keeps its size when it opens.
    const QFontMetrics fm = fontMetrics();
    const QFontMetrics fmTitulo = horizontalHeader()->fontMetrics();
    int total = 0;
    for (int k = 0; k < campos_.size(); ++k) {
        // For example, a 60 px sample and a 40 px title give max(72, 64) = 72.
        const int ancho =
            std::max(fm.horizontalAdvance(muestras.value(k)) + 12, fmTitulo.horizontalAdvance(titulos_.value(k)) + 24);
        if (const int c = Columna(campos_[k]); c >= 0)
            setColumnWidth(c, ancho);
        // A field that is not shown still adds to the total.
        total += ancho;
    }
    const int barra = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    setMinimumWidth(total + barra + 2 * frameWidth() + 2);
}

void TRejilla::Filas(int n)
{
    const int fila = fontMetrics().height() + 6;
    verticalHeader()->setDefaultSectionSize(fila);
    // The title row as the header draws it, also while it has no section.
    QHeaderView* h = horizontalHeader();
    QStyleOptionHeader opt;
    opt.initFrom(h);
    opt.orientation = Qt::Horizontal;
    // Measures with the first title, or with "X" when there are no titles.
    opt.text = titulos_.value(0, QStringLiteral("X"));
    QFont negrita = h->font();
    negrita.setBold(true);
    int titulo = 0;
    // The style may draw titles in bold, so the taller of the two fonts is used.
    for (const QFont& f : {h->font(), negrita}) {
        opt.fontMetrics = QFontMetrics(f);
        titulo = std::max(titulo, h->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), h).height());
    }
    // For example, a 24 px title row, 5 rows of 20 px and a 1 px frame give 24 + 100 + 2 = 126.
    setMinimumHeight(std::max(titulo, h->sizeHint().height()) + n * fila + 2 * frameWidth());
}

void TRejilla::SigueCursor()
{
    eng::DataSet* ds = DataSet();
    if (!ds || !ds->active() || ds->isEmpty())
        return;
    const int r = modelo_->rowOf(ds->rowId());
    // A dataset row that is not in the model leaves the grid as it is.
    if (r < 0)
        return;
    // Keeps the currentRowChanged handler from sending this move back to the dataset.
    siguiendo_ = true;
    // The first column on screen; the view moves to the row only, not
    // sideways.
    const QHeaderView* h = horizontalHeader();
    // Takes the first visible column in screen order, or 0 when none is visible.
    int col = 0;
    for (int v = 0; v < h->count(); ++v)
        if (!isColumnHidden(h->logicalIndex(v))) {
            col = h->logicalIndex(v);
            break;
        }
    // The horizontal scroll is saved and restored, so that selecting and scrolling move the view
    // only vertically.
    const int lado = horizontalScrollBar()->value();
    setCurrentIndex(proxy_->index(r, col));
    // A hidden view does not scroll on its own to the current row.
    scrollTo(proxy_->index(r, col));
    horizontalScrollBar()->setValue(lado);
    siguiendo_ = false;
    emit FilaCambiada();
}

void TADerecha::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Applied after the base setup, so it overrides any alignment the model supplies.
    option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
}

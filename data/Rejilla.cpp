#include "data/Rejilla.h"

#include <QHeaderView>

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
    modelo_ = new eng::DataSetModel(ds, this);
    proxy_ = new Titulos(this);
    proxy_->setSourceModel(modelo_);
    setModel(proxy_);
    auto colocar = [this, campos, titulos] {
        for (int c = 0; c < proxy_->columnCount(); ++c) {
            const QString nombre = modelo_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            int i = -1;
            for (int k = 0; k < campos.size(); ++k)
                if (campos[k].compare(nombre, Qt::CaseInsensitive) == 0)
                    i = k;
            setColumnHidden(c, i < 0);
            if (i >= 0)
                proxy_->titulos.insert(c, titulos.value(i));
        }
    };
    colocar();
    connect(modelo_, &QAbstractItemModel::modelReset, this, colocar);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& actual) {
        eng::DataSet* ds = DataSet();
        if (!siguiendo_ && !modelo_->following() && actual.isValid() && ds && ds->active()) {
            const eng::RowId id = modelo_->rowIdAt(actual.row());
            if (id != 0 && id != ds->rowId()) {
                eng::Bookmark b;
                b.id = id;
                b.valid = true;
                ds->gotoBookmark(b);
            }
        }
        emit FilaCambiada();
    });
}

void TRejilla::SigueCursor()
{
    eng::DataSet* ds = DataSet();
    if (!ds || !ds->active() || ds->isEmpty())
        return;
    const int r = modelo_->rowOf(ds->rowId());
    if (r < 0)
        return;
    siguiendo_ = true;
    int col = 0;
    while (col < proxy_->columnCount() && isColumnHidden(col))
        ++col;
    setCurrentIndex(proxy_->index(r, col));
    // A hidden view does not scroll on its own to the current row.
    scrollTo(proxy_->index(r, col));
    siguiendo_ = false;
    emit FilaCambiada();
}

void TADerecha::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
}

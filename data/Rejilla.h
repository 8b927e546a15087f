// A grid over a dataset as the choosers show it: chosen columns with their
// titles, whole-row selection, and the grid's current row kept on the
// dataset's current row both ways.
#pragma once

#include "data/dravon_export.h"
#include "engine/DataSetModel.h"

#include <QIdentityProxyModel>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>

class DRAVON_EXPORT TRejilla : public QTableView {
    Q_OBJECT
public:
    explicit TRejilla(QWidget* parent = nullptr);

    // Shows ds with only the fields named, in that order, under their
    // titles; again after every reset of the model (Colocadas follows).
    void Asigna(eng::DataSet* ds, const QStringList& campos, const QStringList& titulos);
    // The dataset shown; null when none, or once it is gone.
    eng::DataSet* DataSet() const { return modelo_ ? modelo_->dataSet() : nullptr; }
    // The model column of a field (name case ignored); -1 when not shown.
    int Columna(const QString& campo) const;
    // Each column as wide as its title and a sample of its widest value
    // (samples in the order of the fields); the grid's minimum width then
    // shows them all beside a vertical scroll bar, the same whether the
    // dataset is open or not.
    void Anchos(const QStringList& muestras);
    // Rows as high as the font; the grid's minimum height shows the titles
    // and n rows, whether the dataset is open or not.
    void Filas(int n);
    // Selects the grid row of the dataset's current row.
    void SigueCursor();

signals:
    // The grid's current row moved (by the user or by SigueCursor).
    void FilaCambiada();
    // The columns were hidden, ordered and titled (after Asigna and after
    // every reset of the model): set widths here.
    void Colocadas();

private:
    class Titulos;
    eng::DataSetModel* modelo_ = nullptr;
    Titulos* proxy_ = nullptr;
    QStringList campos_;
    QStringList titulos_;
    bool siguiendo_ = false;
};

// An item delegate that shows its cells right-aligned (for columns of
// numbers held as text).
class DRAVON_EXPORT TADerecha : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

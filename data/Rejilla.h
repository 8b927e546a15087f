// A grid over a dataset as the choosers show it: chosen columns with their
// titles, whole-row selection, and the grid's current row kept on the
// dataset's current row both ways.
#pragma once

#include "engine/DataSetModel.h"

#include <QIdentityProxyModel>
#include <QStyledItemDelegate>
#include <QStringList>
#include <QTableView>

class TRejilla : public QTableView {
    Q_OBJECT
public:
    explicit TRejilla(QWidget* parent = nullptr);

    // Shows ds with only the fields named (in that order of titles).
    void Asigna(eng::DataSet* ds, const QStringList& campos, const QStringList& titulos);
    // The dataset shown; null when none, or once it is gone.
    eng::DataSet* DataSet() const { return modelo_ ? modelo_->dataSet() : nullptr; }
    // Selects the grid row of the dataset's current row.
    void SigueCursor();

signals:
    // The grid's current row moved (by the user or by SigueCursor).
    void FilaCambiada();

private:
    class Titulos;
    eng::DataSetModel* modelo_ = nullptr;
    Titulos* proxy_ = nullptr;
    bool siguiendo_ = false;
};

// An item delegate that shows its cells right-aligned (for columns of
// numbers held as text).
class TADerecha : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

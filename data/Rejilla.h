// A grid over a dataset as the choosers show it: chosen columns with their
// titles, whole-row selection, and the grid's current row kept on the
// dataset's current row both ways.
#pragma once

#include "engine/DataSetModel.h"

#include <QIdentityProxyModel>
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

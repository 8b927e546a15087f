// An editable grid over a dataset, and its navigator: chosen fields as
// columns under their titles, a cell edit writes the field of that row
// (edit on the first change, post with the navigator or on moving to
// another row), Insert appends a row shown at the end until it is posted,
// Delete removes the current row. The grid's current row and the dataset's
// follow each other.
#pragma once

#include "data/dravon_export.h"
#include "engine/DataSet.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>
#include <functional>
#include <vector>

class QToolButton;

class DRAVON_EXPORT TRejillaEdita : public QTableView {
    Q_OBJECT
public:
    explicit TRejillaEdita(QWidget* parent = nullptr);
    ~TRejillaEdita() override;

    // Shows ds with the fields named, under titulos; a column may offer a
    // list of values to pick (listas: field name -> values).
    void Asigna(eng::DataSet* ds, const QStringList& campos, const QStringList& titulos,
                const QMap<QString, QStringList>& listas = {});
    eng::DataSet* DataSet() const { return ds_; }
    // Appends a row to the dataset (AlInsertar fills it) and shows it.
    void Inserta();
    // Selects the grid row of the dataset's current row.
    void SigueCursor();
    // Read only: no cell is edited and Insert appends nothing (editable by
    // default).
    void SoloLectura(bool si);
    bool EsSoloLectura() const { return soloLectura_; }
    // Called on each appended row before the user fills it.
    std::function<void(eng::DataSet&)> AlInsertar;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Modelo;
    eng::DataSet* ds_ = nullptr;
    Modelo* modelo_ = nullptr;
    bool siguiendo_ = false;
    bool soloLectura_ = false;
};

// The navigator's buttons, by the names of the original's: first, prior,
// next, last, insert, delete, edit, post, cancel, refresh.
enum class TBotonNav { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

class DRAVON_EXPORT TNavegador : public QWidget {
    Q_OBJECT
public:
    // The buttons shown, in that order, acting on the grid's dataset.
    TNavegador(TRejillaEdita* rejilla, const std::vector<TBotonNav>& botones, QWidget* parent = nullptr);
    // The button of b, or nullptr when not shown.
    QToolButton* Boton(TBotonNav b) const;
    void Pulsa(TBotonNav b);

private:
    TRejillaEdita* rejilla_;
    std::vector<std::pair<TBotonNav, QToolButton*>> botones_;
};

// TNavegador: the record navigator of the formulation windows, four buttons
// (first, prior, next, last) over a dataset; after each move the grid that
// shows it follows the cursor.
#pragma once

#include <QWidget>

namespace eng {
class DataSet;
}
class TRejilla;

class TNavegador : public QWidget {
    Q_OBJECT
public:
    explicit TNavegador(QWidget* parent = nullptr);
    void Asigna(eng::DataSet* ds, TRejilla* rejilla);

private:
    eng::DataSet* ds_ = nullptr;
    TRejilla* rejilla_ = nullptr;
};

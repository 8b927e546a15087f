// TNavegador: the record navigator of the formulation windows, four buttons
// (first, prior, next, last) over a dataset; after each move the grid that
// shows it follows the cursor.
#pragma once

#include <QWidget>

namespace eng {
class DataSet;
}
namespace nrv {
class TForm;
}
class QHBoxLayout;
class QPushButton;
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

// The bottom row of the list windows: the navigator, then "Acepta" (the
// default button; answers mrYes) and "Cancela" (answers mrCancel), made
// with those object names on the form.
QHBoxLayout* PieDeLista(nrv::TForm* form, TNavegador*& navegador, QPushButton*& acepta, QPushButton*& cancela);

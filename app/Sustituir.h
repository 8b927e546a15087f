// Unit sustituir: the substitution dialog ("Sustitución de recetas"). It
// replaces the article of the current line of Datos->Recetas in place: the
// line keeps its type, bundle, order, delivery and T.A.I.R. code and takes
// the new article's code, name, prices, units, health-card key, number and
// contributions (Factura of unit procesos). Shown modally by its callers on
// their current line; the result is mrOk once the line was stored, and
// every refusal keeps the dialog open with the line as it was.
#pragma once

#include "app/orbane_export.h"
#include "common/Receta.h"
#include "platform/Form.h"

#include <QPointer>
#include <memory>

class QLineEdit;
class QPushButton;

namespace eng {
class Table;
}
namespace nrv {
class TFoco;
}

class ORBANE_EXPORT TFSustituir : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFSustituir(nrv::TComponent* owner);
    ~TFSustituir() override;

    QLineEdit* ECodigo = nullptr;
    QLineEdit* EEnvases = nullptr; // read-only, ",0."
    QLineEdit* EPVP = nullptr;     // asked only for a special code without price
    QLineEdit* ETsi = nullptr;
    QLineEdit* EReceta = nullptr;
    QPushButton* BAceptar = nullptr;
    QPushButton* SBCancelar = nullptr;

    // The health-card keys ("Tsi.DB" on the data module's database), open
    // while the dialog shows.
    eng::Table& Tsi();

protected:
    void FormShow() override;
    void FormHide() override;
    // With result OK runs the close steps and keeps the dialog open (caNone)
    // while they say so.
    void FormClose(nrv::TCloseAction& Action) override;
    void FormKeyPress(QKeyEvent* event, bool& handled) override;

private:
    void ETsiExit();
    void EPVPEnter();
    // The close steps of OK: reads the code when not read yet, then bills
    // it. False keeps the dialog open.
    bool Acepta();

    // The line being built.
    TReceta Receta;
    // The health-card key of the line being replaced.
    QString tsiLinea_;
    nrv::TFoco* foco_ = nullptr;
    std::unique_ptr<eng::Table> tsi_;
};

// Made on first use.
extern QPointer<TFSustituir> FSustituir;

// Unit valireccons: the validation lookup window "Consulta validación de
// recetas". It finds a stored prescription check by the prescription's
// identifier, in the history of checks handed over (validarecH, with
// "Historico" checked) or among the pending ones (validarec), and shows its
// date, codes and verdict. Opened modeless from the main menu; closing it
// shows the menu.
#pragma once

#include "app/FormActiva.h"
#include "app/orbane_export.h"

#include <QPointer>

class QCheckBox;
class QLineEdit;

namespace nrv {
class TFoco;
}

class ORBANE_EXPORT TFValreccons : public TFormActiva {
    Q_OBJECT
public:
    explicit TFValreccons(nrv::TComponent* owner);

    // Looks the identifier in receta up (the first check stored under it)
    // and fills the fields, or empties them and says where else to look.
    void Busca();

    QLineEdit* receta = nullptr;
    QLineEdit* fecha = nullptr;
    QLineEdit* presc = nullptr;
    QLineEdit* medica = nullptr;
    QLineEdit* resul = nullptr;
    QCheckBox* historico = nullptr;

protected:
    void FormActivate() override;
    void FormClose(nrv::TCloseAction& Action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resulEnter();

    nrv::TFoco* foco_ = nullptr;
};

// Made on first use by the main menu (through the class registry), kept to
// the end.
extern ORBANE_EXPORT QPointer<TFValreccons> FValreccons;

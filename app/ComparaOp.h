// Unit Comparaop: the comparison options dialog "Comprueba recetas". The
// application offers it as a class ("TFComparaOp", in the class registry)
// with its global; nothing in the application opens it.
#pragma once

#include "app/orbane_export.h"
#include "platform/Form.h"

#include <QPointer>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

class ORBANE_EXPORT TFComparaOp : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFComparaOp(nrv::TComponent* owner);

    QCheckBox* chkPrecinto = nullptr;
    QCheckBox* chkPVP = nullptr;
    QCheckBox* chkAport = nullptr;
    QCheckBox* chkEnvases = nullptr;
    QCheckBox* chkSinCorrespR = nullptr;
    QCheckBox* chkNofacturadoR = nullptr;
    QCheckBox* chkDistNum = nullptr;
    QCheckBox* chkSinCorrespP = nullptr;
    QCheckBox* chkNoFacturadoP = nullptr;
    QCheckBox* chkMismoTR = nullptr;
    // "Porcentaje desviación", shown with ",0.##".
    QLineEdit* EError = nullptr;
    QPushButton* BAcepta = nullptr;
    QPushButton* BCancela = nullptr;

    // The percentage typed in EError (0 when it does not read).
    double Error() const;
    void SetError(double value);

private:
    QGroupBox* construyeOpciones();
};

extern QPointer<TFComparaOp> FComparaOp;

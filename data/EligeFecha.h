// Unit eligefecha: a date range ("Elige Fechas"). The caller reads deFechaI
// (today when made) and deFechaF after the dialog closes.
#pragma once

#include "data/dravon_export.h"
#include "platform/Form.h"

#include <QPointer>

class QDateEdit;
class QPushButton;

class DRAVON_EXPORT TFEligeFecha : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFEligeFecha(nrv::TComponent* owner);

    QDateEdit* deFechaI = nullptr;
    QDateEdit* deFechaF = nullptr;
    QPushButton* SBAceptar = nullptr;
    QPushButton* SBCancelar = nullptr;
};

extern DRAVON_EXPORT QPointer<TFEligeFecha> FEligeFecha;

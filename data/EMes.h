// Unit emes: setting the current month ("Mes Actual"). Enter in MEMes or
// SBEstablece stores StrAMes(MEMes) in the settings, writes them and closes;
// a malformed month shows its error and the dialog stays open.
#pragma once

#include "data/dravon_export.h"
#include "platform/Form.h"

#include <QPointer>

class QLineEdit;
class QPushButton;

class DRAVON_EXPORT TFEstableceMes : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFEstableceMes(nrv::TComponent* owner);

    QLineEdit* MEMes = nullptr;
    QPushButton* SBEstablece = nullptr;
    QPushButton* SBCancelar = nullptr;

    // Config->Mes := StrAMes(MEMes), then Config->Escribe(). Throws EFormatoMes.
    void AsignarMes();

protected:
    void FormShow() override;

private:
    void Establece();
};

extern DRAVON_EXPORT QPointer<TFEstableceMes> FEstableceMes;

// Unit factorp: the Factor P dialog ("Factor P"), which edits the settings
// "FPSeguro" and "FPParticular" of "nrvfm.ini". "Aceptar" writes both and
// answers mrOk; "Cancelar" writes nothing.
#pragma once

#include "platform/Form.h"

#include <QPointer>

class QPushButton;
class TNumEdit;

namespace fm {

class TFFactorP : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFFactorP(nrv::TComponent* owner);

    TNumEdit* ESeguro = nullptr;
    TNumEdit* EParticular = nullptr;
    QPushButton* Button1 = nullptr; // "Aceptar"
    QPushButton* Button2 = nullptr; // "Cancelar"

    void Button1Click();

protected:
    void FormCreate() override;
    void FormShow() override;
};

extern QPointer<TFFactorP> FFactorP;

} // namespace fm

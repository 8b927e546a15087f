// TEuroCalcForm: the keypad calculator of amounts in pesetas or euros. The
// main display holds the amount in the chosen currency ("Ptas" or "€" in
// RadioGroup1); the second line shows the same amount in the other one.
#pragma once

#include "components/kestro_export.h"
#include "platform/Currency.h"
#include "platform/Form.h"

#include <memory>

namespace nrv {
class TComponent;
}

class KESTRO_EXPORT TEuroCalcForm : public nrv::TForm {
    Q_OBJECT
public:
    explicit TEuroCalcForm(nrv::TComponent* owner);
    ~TEuroCalcForm() override;

    // The engine's text becomes Texto (the sign is kept apart) and the
    // display shows it. Throws nrv::EConvertError when Texto is not a
    // number; the text is set all the same, the display is left as it was.
    void SetNumber(const QString& Texto);
    // The display in euros (pesetas × 0.00601), rounded to four decimals.
    nrv::Currency Euro() const;
    // The display in pesetas (euros × 166.386), rounded to four decimals.
    nrv::Currency Pta() const;

protected:
    void FormKeyPress(QKeyEvent* event, bool& handled) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// TCalculator: the keypad calculator on a text display, with a key that
// converts the display between pesetas and euros at the caller's rate and a
// key that hands the display back to the caller (CalcExec).
#pragma once

#include "components/kestro_export.h"
#include "platform/Form.h"

#include <QString>
#include <memory>

class QLabel;
class TCalcMotor;

// The text of an empty number.
inline const QString ZeroStr = QStringLiteral("0");

class KESTRO_EXPORT TCalculator : public nrv::TForm {
    Q_OBJECT
public:
    explicit TCalculator(nrv::TComponent* owner);
    ~TCalculator() override;

    // As TEuroCalcForm::SetNumber, on the text panel; throws
    // nrv::EConvertError when Texto is not a number.
    void SetNumber(const QString& Texto);

    // Pesetas per euro, used by EuroSB.
    double Rate() const { return rate_; }
    void SetRate(double rate) { rate_ = rate; }
    // Whether the panel shows the converted (euro) amount; EuroLbl shows it.
    bool EuroShown() const { return euro_; }
    void SetEuroShown(bool on);
    // The amount CopiaSB handed back (0 after ExitSB).
    double Result() const { return result_; }

protected:
    void FormKeyPress(QKeyEvent* event, bool& handled) override;

private:
    void euroClick();
    void copiaClick();
    void exitClick();

    std::unique_ptr<TCalcMotor> motor_;
    QLabel* display_ = nullptr;
    QLabel* euroLbl_ = nullptr;
    double result_ = 0;
    double rate_ = 0;
    bool euro_ = false;
};

// Shows a calculator modally with the given rate (pesetas per euro) and
// returns the amount copied back with OK, else 0.
KESTRO_EXPORT double CalcExec(double Tasa);

// TNumEdit: the number box of the formulation windows. It holds a number
// (a double, or an exact amount) and shows it with its display format while
// it does not have the focus; with the focus it shows the plain number for
// typing. Typed "." becomes the decimal separator ","; only digits, the
// separator and a sign can be typed. A typed text that does not read is 0.
#pragma once

#include "platform/Currency.h"

#include <QLineEdit>

class TNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumEdit(QWidget* parent = nullptr);

    // Picture of FormatFloat / FormatCurr; empty: ",0." and the decimals.
    void SetDisplayFormat(const QString& formato);
    const QString& DisplayFormat() const { return formato_; }
    void SetDecimales(int decimales);
    int Decimales() const { return decimales_; }

    // The number (what the user typed once read).
    double Valor() const;
    void SetValor(double v);
    // The number as an exact amount (an amount set stays exact).
    nrv::Currency Importe() const;
    void SetImporte(nrv::Currency c);

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void lee() const;
    void muestra();
    QString formato() const;

    QString formato_;
    int decimales_ = 2;
    mutable bool esImporte_ = false;
    mutable double valor_ = 0;
    mutable nrv::Currency importe_;
    mutable bool tecleado_ = false;
};

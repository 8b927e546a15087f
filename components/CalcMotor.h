// TCalcMotor: the four-operation keypad engine shared by the calculator and
// the euro calculator. It keeps the number being typed as text (without its
// sign, at most 15 characters while typing) and the running result; the form
// that owns it shows the number whenever OnChange is called.
//
// States: csFirst (the next digit starts a new number) -> digit or separator
// -> csValid (a number is being typed) -> operator -> csFirst. Division by
// zero or a result too long for the display -> csError, where every key but
// Clear is ignored; Clear -> csFirst.
#pragma once

#include <QChar>
#include <QString>
#include <functional>

class QAbstractButton;
class QGridLayout;
class QKeyEvent;
class QToolButton;
class QWidget;

enum TCalcState { csFirst, csValid, csError };

class TCalcMotor {
public:
    // Longest number text while typing.
    static constexpr int MaxLength = 15;

    TCalcMotor();

    // Called after every change of the number shown.
    std::function<void()> OnChange;

    TCalcState State() const { return state_; }
    const QString& Text() const { return text_; }
    bool Negative() const { return negative_; }
    double Accumulator() const { return accumulator_; }
    QChar Pending() const { return pending_; }

    // The number as shown: the text with a leading '-' when negative.
    QString Shown() const;
    // The text as a number, negated when negative; throws nrv::EConvertError
    // when the text is not a number.
    double Value() const;

    // text := texto, then the display shows it; throws nrv::EConvertError
    // (text already set, display untouched) when texto is not a number.
    void SetNumber(const QString& texto);
    void Digit(int digit);
    void Point();
    // '+', '-', '*', '/', '%' or '='.
    void Operator(QChar key);
    void Sign();
    void Back();
    void Clear();

    // Makes the keypad keys (Button0..Button9, PointButton, PercentButton,
    // EqualButton, PlusButton, MinusButton, MultiplyButton, DivideButton,
    // ClearButton, BackButton, NegativeButton) as children of parent, wired
    // to this engine, and lays them out in a grid.
    QGridLayout* MakeKeypad(QWidget* parent);
    // Wires a further key (a second operator key) to Operator(key).
    void ConnectOperator(QAbstractButton* button, QChar key);

    // Key preview of a form: presses the form's key for the key typed
    // (upper-cased; Enter is '=', Backspace is '<-', the decimal separator
    // and, when takesDot, '.' are the point). True when a key was pressed.
    static bool PressKey(QWidget* form, const QKeyEvent* event, bool takesDot);

private:
    void changed();

    TCalcState state_ = csFirst;
    QChar pending_ = u'=';
    double accumulator_ = 0;
    bool negative_ = false;
    QString text_;
};

// Runs action, guarded, on every click of button.
void OnClickGuarded(QAbstractButton* button, std::function<void()> action);
// A flat key added beside the keypad, filling its cell like the keys around it.
QToolButton* SpeedKey(QWidget* parent, const QString& name, const QString& caption);

// Format("%f", x): fixed with two decimals and the Spanish separator ("220,00").
QString FormatFixed(double x);

/*
 * Keeps the typed number as unsigned text with a separate sign, along with the running result and
 * the pending operator, and calls OnChange after each change so the owning form can redraw.
 * MakeKeypad makes the keys with fixed object names and wires them through OnClickGuarded;
 * PressKey finds those same names to press keys from the keyboard, so a name changed in one must
 * change in the other. FormatFixed gives both the text of each result and the length test in
 * tooLong.
 */
#include "components/CalcMotor.h"

#include "components/Calc.h"
#include "platform/Component.h"
#include "platform/Format.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <cmath>

namespace {

// A result whose whole part needs more digits than a typed number may hold
// cannot be shown (very large values would format with an exponent).
bool tooLong(double x)
{
    if (!std::isfinite(x))
        return true;
    // The separator's position counts the digits of the whole part: 999999999999999 (15 digits)
    // passes, while 1000000000000000 puts the separator at 16 and is refused.
    const QString s = FormatFixed(std::fabs(x));
    return s.contains(u'E') || s.indexOf(nrv::DecimalSeparator) > TCalcMotor::MaxLength;
}

QPushButton* key(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setMinimumSize(36, 28);
    return b;
}

} // namespace

void OnClickGuarded(QAbstractButton* button, std::function<void()> action)
{
    // The connection uses button as its context, so it ends when the button is destroyed.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [action = std::move(action)] { nrv::RunGuarded(action); });
}

QToolButton* SpeedKey(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setMinimumSize(36, 28);
    // Expanding lets the Euro key, which spans two columns, fill both.
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return b;
}

QString FormatFixed(double x)
{
    return nrv::FormatFloat(QStringLiteral("0.00"), x);
}

TCalcMotor::TCalcMotor() : text_(ZeroStr)
{
}

QString TCalcMotor::Shown() const
{
    return negative_ ? QStringLiteral("-") + text_ : text_;
}

double TCalcMotor::Value() const
{
    const double x = nrv::StrToFloat(text_);
    return negative_ ? -x : x;
}

void TCalcMotor::changed()
{
    if (OnChange)
        OnChange();
}

void TCalcMotor::SetNumber(const QString& texto)
{
    text_ = texto;
    (void)Value(); // a text that does not read throws here
    changed();
}

void TCalcMotor::Digit(int digit)
{
    if (state_ == csError)
        return;
    const QChar c = QChar(u'0' + digit);
    // After an operator or Clear, a digit starts a new positive number; while typing, digits stop
    // at MaxLength and a lone "0" is replaced, so no leading zero builds up.
    if (state_ == csFirst) {
        state_ = csValid;
        negative_ = false;
        text_ = c;
    } else if (text_.size() < MaxLength) {
        if (text_ == ZeroStr)
            text_ = c;
        else
            text_ += c;
    }
    changed();
}

void TCalcMotor::Point()
{
    if (state_ == csError)
        return;
    // A point typed as a number starts gives "0" plus the separator; a second separator is
    // ignored.
    if (state_ == csFirst) {
        state_ = csValid;
        negative_ = false;
        text_ = ZeroStr;
    }
    if (!text_.contains(nrv::DecimalSeparator) && text_.size() < MaxLength)
        text_ += nrv::DecimalSeparator;
    changed();
}

void TCalcMotor::Operator(QChar key)
{
    if (state_ == csError)
        return;
    // Value reads the text shown, so in csFirst a second operator key just takes the shown result,
    // with any sign change since, as the accumulator and replaces the pending operator.
    double x = Value();
    if (state_ == csValid) {
        state_ = csFirst;
        // Percent makes the typed number a share before the pending operator applies: 200 + 10 %
        // gives 200 * 10 / 100 = 20, then 220; 200 * 10 % gives 0.1, then 20. After '=' or '%' it
        // changes nothing.
        if (key == u'%') {
            if (pending_ == u'*' || pending_ == u'/')
                x = x / 100;
            else if (pending_ == u'+' || pending_ == u'-')
                x = accumulator_ * x / 100;
        }
        switch (pending_.unicode()) {
        case u'+': x = accumulator_ + x; break;
        case u'-': x = accumulator_ - x; break;
        case u'*': x = accumulator_ * x; break;
        case u'/':
            // Division by zero stops here, leaving the accumulator, the pending operator and the
            // display as they were.
            if (x == 0) {
                state_ = csError;
                return;
            }
            x = accumulator_ / x;
            break;
        default: break;
        }
    }
    // These are stored before the length test, so a result too long to show still replaces them.
    accumulator_ = x;
    pending_ = key;
    negative_ = x < 0;
    x = std::fabs(x);
    if (tooLong(x)) {
        state_ = csError;
        return;
    }
    SetNumber(FormatFixed(x));
}

void TCalcMotor::Sign()
{
    if (state_ == csError)
        return;
    negative_ = !negative_;
    changed();
}

void TCalcMotor::Back()
{
    if (state_ == csError)
        return;
    // Only a number being typed loses its last character; after an operator the result stays, and
    // removing the last character leaves "0".
    if (state_ == csValid) {
        text_.chop(1);
        if (text_.isEmpty())
            text_ = ZeroStr;
    }
    changed();
}

void TCalcMotor::Clear()
{
    state_ = csFirst;
    accumulator_ = 0;
    pending_ = u'=';
    negative_ = false;
    text_ = ZeroStr;
    changed();
}

void TCalcMotor::ConnectOperator(QAbstractButton* button, QChar op)
{
    OnClickGuarded(button, [this, op] { Operator(op); });
}

QGridLayout* TCalcMotor::MakeKeypad(QWidget* parent)
{
    auto* grid = new QGridLayout;
    grid->setSpacing(3);
    // 7 8 9 / C
    // 4 5 6 * <-
    // 1 2 3 - %
    // 0 +/- . + =
    static const int place[10][2] = {{3, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 0}, {1, 1}, {1, 2}, {0, 0}, {0, 1}, {0, 2}};
    // place[d] holds the row and column of digit d: 0 at the bottom left and 7 at the top left, as
    // drawn above.
    for (int d = 0; d <= 9; ++d) {
        auto* b = key(parent, QStringLiteral("Button%1").arg(d), QString::number(d));
        OnClickGuarded(b, [this, d] { Digit(d); });
        grid->addWidget(b, place[d][0], place[d][1]);
    }
    struct Op {
        const char* name;
        const char* caption;
        char16_t op;
        int row, col;
    };
    // The operator and action keys fill columns 3 and 4 and the bottom row; row 4 is left for keys
    // the form adds.
    static const Op ops[] = {
        {"DivideButton", "/", u'/', 0, 3}, {"MultiplyButton", "*", u'*', 1, 3}, {"MinusButton", "-", u'-', 2, 3},
        {"PlusButton", "+", u'+', 3, 3},   {"PercentButton", "%", u'%', 2, 4},  {"EqualButton", "=", u'=', 3, 4},
    };
    for (const Op& o : ops) {
        auto* b = key(parent, QLatin1String(o.name), QLatin1String(o.caption));
        ConnectOperator(b, QChar(o.op));
        grid->addWidget(b, o.row, o.col);
    }
    struct Action {
        const char* name;
        const char* caption;
        void (TCalcMotor::*act)();
        int row, col;
    };
    static const Action actions[] = {
        {"ClearButton", "C", &TCalcMotor::Clear, 0, 4},
        {"BackButton", "<-", &TCalcMotor::Back, 1, 4},
        {"NegativeButton", "+/-", &TCalcMotor::Sign, 3, 1},
        {"PointButton", ".", &TCalcMotor::Point, 3, 2},
    };
    for (const Action& a : actions) {
        auto* b = key(parent, QLatin1String(a.name), QLatin1String(a.caption));
        OnClickGuarded(b, [this, act = a.act] { (this->*act)(); });
        grid->addWidget(b, a.row, a.col);
    }
    return grid;
}

bool TCalcMotor::PressKey(QWidget* form, const QKeyEvent* event, bool takesDot)
{
    QString name;
    // Backspace, Return and Enter go by key code; every other key goes by its text upper-cased, so
    // 'c' clears and '_' toggles the sign.
    switch (event->key()) {
    case Qt::Key_Backspace: name = QStringLiteral("BackButton"); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: name = QStringLiteral("EqualButton"); break;
    default: {
        const QString t = event->text().toUpper();
        if (t.size() != 1)
            return false;
        const QChar c = t[0];
        if (c.unicode() >= u'0' && c.unicode() <= u'9')
            name = QStringLiteral("Button") + c;
        else if (c == nrv::DecimalSeparator || (takesDot && c == u'.'))
            name = QStringLiteral("PointButton");
        else {
            switch (c.unicode()) {
            case u'%': name = QStringLiteral("PercentButton"); break;
            case u'*': name = QStringLiteral("MultiplyButton"); break;
            case u'+': name = QStringLiteral("PlusButton"); break;
            case u'-': name = QStringLiteral("MinusButton"); break;
            case u'/': name = QStringLiteral("DivideButton"); break;
            case u'=': name = QStringLiteral("EqualButton"); break;
            case u'C': name = QStringLiteral("ClearButton"); break;
            case u'_': name = QStringLiteral("NegativeButton"); break;
            default: return false;
            }
        }
    }
    }
    // findChild searches all descendants by object name; when no key has that name the event stays
    // unhandled. click() runs the key's handler as a mouse click would.
    auto* button = form->findChild<QAbstractButton*>(name);
    if (!button)
        return false;
    button->click();
    return true;
}

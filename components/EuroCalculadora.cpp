/*
 * Joins a keypad calculating engine to two read-only amount lines, the main one in the chosen
 * currency and the second in the other, with a two-button group that switches currency. Every
 * change of the engine goes through Impl::mainChanged, which shows the engine's value and its
 * converted amount. A currency click goes through Impl::exchange, which swaps the two shown
 * amounts and their formats. Euro() and Pta() convert the main amount with exact fractions through
 * convert, which refuses amounts whose result would leave the 64-bit range.
 */
#include "components/EuroCalculadora.h"

#include "components/CalcMotor.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

namespace {

// Pesetas to euros as the entry window has always converted (× 0.00601),
// and euros to pesetas (× 166.386), as exact fractions.
struct Rate {
    // The rate is held as a fraction so that convert can scale exactly; factor() gives the
    // approximate double used only for the second line.
    std::int64_t num, den;
    double factor() const { return double(num) / double(den); }
};
// 601/100000 is 0.00601 euros per peseta, and 166386/1000 is 166.386 pesetas per euro.
constexpr Rate PtaToEuro{601, 100000};
constexpr Rate EuroToPta{166386, 1000};
constexpr Rate Same{1, 1};

// These picture formats have a positive and a negative section split by ";"; the euro form shows
// two decimals and the peseta form none.
const QString EuroFormat = QStringLiteral(",0.00 €;-0.00 €");
const QString PtaFormat = QStringLiteral(",0. Ptas;-0. Ptas");

// A read-only amount shown with a picture format.
class TCurrencyEdit : public QLineEdit {
public:
    // The field is read-only and takes no focus, so keys reach the form and its engine instead of
    // the line edit.
    TCurrencyEdit(QWidget* parent, const QString& name, const QString& format) : QLineEdit(parent), format_(format)
    {
        setObjectName(name);
        setReadOnly(true);
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setFocusPolicy(Qt::NoFocus);
        show_();
    }
    double Value() const { return value_; }
    void SetValue(double v)
    {
        value_ = v;
        show_();
    }
    void SetDisplayFormat(const QString& format)
    {
        format_ = format;
        show_();
    }

private:
    // Each change of value or format rebuilds the text, so the shown string always matches value_
    // under format_.
    void show_() { setText(nrv::FormatFloat(format_, value_)); }
    double value_ = 0;
    QString format_;
};

// value × num / den as an amount, rounded half-even to four decimals.
nrv::Currency convert(double value, Rate rate)
{
    const std::int64_t num = rate.num, den = rate.den;
    const nrv::Currency c = nrv::Currency::fromDouble(value);
    // The bound is the largest raw value whose result still fits in 64 bits; for PtaToEuro (num <
    // den) it is above every 64-bit value, so that rate never throws.
    const __int128 limit = __int128(std::numeric_limits<std::int64_t>::max()) * den / num;
    // Both signs are tested against the same bound; the negation is done in 128 bits, so the most
    // negative value cannot overflow.
    if (c.raw() > limit || -__int128(c.raw()) > limit)
        throw nrv::Exception(QStringLiteral("Currency value out of range"));
    // Rounding is left to nrv::Currency::mulDiv; the header gives the result as rounded to four
    // decimals.
    return c.mulDiv(num, den);
}

} // namespace

struct TEuroCalcForm::Impl {
    TCalcMotor motor;
    TCurrencyEdit* display = nullptr;
    TCurrencyEdit* other = nullptr;
    QButtonGroup* currency = nullptr;
    // Kept in step with the checked radio button by exchange, which the button group's idClicked
    // signal calls.
    int itemIndex = 0; // 0 "Ptas", 1 "€"

    bool euros() const { return itemIndex == 1; }
    void mainChanged()
    {
        display->SetValue(motor.Value());
        // The second line follows the main one: a main 1000 Ptas shows 6.01 € below it, and a main
        // 10 € shows 1663.86 Ptas.
        other->SetValue(display->Value() * (euros() ? EuroToPta : PtaToEuro).factor());
    }
    void exchange(int index)
    {
        // Clicking the button already chosen changes nothing, so the amounts are not swapped back.
        if (index == itemIndex)
            return;
        itemIndex = index;
        // The shown amounts are swapped, not recomputed: 1000 Ptas over 6.01 € becomes 6.01 € over
        // 1000 Ptas. The engine is not told, and its next change refills the main line from its
        // own value.
        const double former = display->Value();
        display->SetValue(other->Value());
        other->SetValue(former);
        display->SetDisplayFormat(euros() ? EuroFormat : PtaFormat);
        other->SetDisplayFormat(euros() ? PtaFormat : EuroFormat);
    }
};

TEuroCalcForm::TEuroCalcForm(nrv::TComponent* owner) : nrv::TForm(owner), d_(std::make_unique<Impl>())
{
    SetName(QStringLiteral("EuroCalcForm"));
    SetCaption(QStringLiteral("EuroCalculadora"));

    // The main line starts in pesetas because button 0 ("Ptas") is checked below and itemIndex
    // starts at 0.
    d_->display = new TCurrencyEdit(this, QStringLiteral("DisplayPanel"), QStringLiteral(",0. Ptas;-,0. Ptas"));
    QFont big = d_->display->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    d_->display->setFont(big);
    d_->other = new TCurrencyEdit(this, QStringLiteral("CurrencyEdit1"), QStringLiteral(",0.## €;-,0.## €"));

    auto* group = new QGroupBox(QStringLiteral(" Moneda "), this);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    auto* columns = new QGridLayout(group);
    d_->currency = new QButtonGroup(group);
    const QString items[] = {QStringLiteral("Ptas"), QStringLiteral("€")};
    for (int i = 0; i < 2; ++i) {
        auto* item = new QRadioButton(items[i], group);
        item->setFocusPolicy(Qt::NoFocus);
        d_->currency->addButton(item, i);
        columns->addWidget(item, 0, i);
    }
    // setChecked emits no idClicked, so exchange does not run for the starting choice.
    d_->currency->button(0)->setChecked(true);
    // The click handler runs exchange through nrv::RunGuarded.
    QObject::connect(d_->currency, &QButtonGroup::idClicked, this,
                     [this](int id) { nrv::RunGuarded([&] { d_->exchange(id); }); });

    // The engine builds the keypad grid, and the exit key is placed in row 4, column 4 of it.
    QGridLayout* keys = d_->motor.MakeKeypad(this);
    auto* exitSB = SpeedKey(this, QStringLiteral("ExitSB"), QStringLiteral("Salir"));
    exitSB->setToolTip(QStringLiteral("Salir"));
    OnClickGuarded(exitSB, [this] { Close(); });
    keys->addWidget(exitSB, 4, 4);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(d_->display);
    layout->addWidget(d_->other);
    layout->addWidget(group);
    layout->addLayout(keys);
    // SetFixedSize sizes the form to its contents and stops the user from resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The engine's change callback is hooked before the first mainChanged, which fills both lines
    // from the engine's starting value.
    d_->motor.OnChange = [this] { d_->mainChanged(); };
    d_->mainChanged();
    // Key preview gives the form's keys to FormKeyPress before any child widget.
    SetKeyPreview(true);
}

TEuroCalcForm::~TEuroCalcForm() = default;

void TEuroCalcForm::SetNumber(const QString& Texto)
{
    d_->motor.SetNumber(Texto);
}

nrv::Currency TEuroCalcForm::Euro() const
{
    const double v = d_->display->Value();
    // When the main line is already in euros, Same only passes it through convert's range check
    // and rounding.
    return convert(v, d_->euros() ? Same : PtaToEuro);
}

nrv::Currency TEuroCalcForm::Pta() const
{
    const double v = d_->display->Value();
    // When the main line is already in pesetas, Same only passes it through convert's range check
    // and rounding.
    return convert(v, d_->euros() ? EuroToPta : Same);
}

void TEuroCalcForm::FormKeyPress(QKeyEvent* event, bool& handled)
{
    // Escape is taken by the form and closes it; every other key goes to the engine, which reports
    // whether it used it.
    if (event->key() == Qt::Key_Escape) {
        handled = true;
        Close();
        return;
    }
    handled = TCalcMotor::PressKey(this, event, true);
}

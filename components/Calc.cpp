/*
 * Builds the calculator dialog: the keypad of a TCalcMotor with a row of four keys below it (a
 * second '/', Euro, Copia, Salir), and a display redrawn from the engine on each OnChange. Euro
 * converts the text on the display without telling the engine, and Copia hands that text back as a
 * number. CalcExec makes one, shows it modally and frees it on every way out.
 */
#include "components/Calc.h"

#include "components/CalcMotor.h"
#include "platform/Application.h"
#include "platform/Format.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

TCalculator::TCalculator(nrv::TComponent* owner) : nrv::TForm(owner), motor_(std::make_unique<TCalcMotor>())
{
    SetName(QStringLiteral("Calculator"));
    SetCaption(QStringLiteral("Calc & Euro"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    display_ = new QLabel(this);
    display_->setObjectName(QStringLiteral("DisplayPanel"));
    display_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    display_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    display_->setMinimumHeight(28);
    euroLbl_ = new QLabel(QStringLiteral("Euro"), this);
    euroLbl_->setObjectName(QStringLiteral("EuroLbl"));

    auto* top = new QHBoxLayout;
    top->addWidget(euroLbl_);
    top->addWidget(display_, 1);

    QGridLayout* keys = motor_->MakeKeypad(this);
    auto* slash = SpeedKey(this, QStringLiteral("SpeedButton1"), QStringLiteral("/"));
    motor_->ConnectOperator(slash, u'/');
    auto* euroSB = SpeedKey(this, QStringLiteral("EuroSB"), QStringLiteral("Euro"));
    OnClickGuarded(euroSB, [this] { euroClick(); });
    auto* copiaSB = SpeedKey(this, QStringLiteral("CopiaSB"), QStringLiteral("Copia"));
    OnClickGuarded(copiaSB, [this] { copiaClick(); });
    auto* exitSB = SpeedKey(this, QStringLiteral("ExitSB"), QStringLiteral("Salir"));
    OnClickGuarded(exitSB, [this] { exitClick(); });
    keys->addWidget(slash, 4, 0);
    keys->addWidget(euroSB, 4, 1, 1, 2);
    keys->addWidget(copiaSB, 4, 3);
    keys->addWidget(exitSB, 4, 4);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(keys);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    motor_->OnChange = [this] { display_->setText(motor_->Shown()); };
    display_->setText(motor_->Shown());
    SetKeyPreview(true);
}

TCalculator::~TCalculator() = default;

void TCalculator::SetNumber(const QString& Texto)
{
    motor_->SetNumber(Texto);
}

void TCalculator::SetEuroShown(bool on)
{
    euro_ = on;
    euroLbl_->setVisible(on);
}

void TCalculator::euroClick()
{
    double x = nrv::StrToFloat(display_->text());
    // Divides pesetas into euros while the display is not yet in euros, and multiplies back when
    // it is: at rate 200, 1000 becomes 5,00 and then 5,00 becomes 1000,00. The engine keeps its
    // own text, so the next key redraws the display from it.
    x = euro_ ? x * rate_ : x / rate_;
    display_->setText(FormatFixed(x));
    SetEuroShown(!euro_);
}

void TCalculator::copiaClick()
{
    result_ = nrv::StrToFloat(display_->text());
    SetModalResult(nrv::mrOk);
}

void TCalculator::exitClick()
{
    result_ = 0;
    SetModalResult(nrv::mrCancel);
}

void TCalculator::FormKeyPress(QKeyEvent* event, bool& handled)
{
    // With takesDot false, a '.' counts as the point only when it is the decimal separator.
    handled = TCalcMotor::PressKey(this, event, false);
}

double CalcExec(double Tasa)
{
    auto* calc = new TCalculator(nrv::Application);
    // Frees the form on every exit, a throw from ShowModal included; the result is read before the
    // guard runs.
    const auto freer = qScopeGuard([calc] { calc->Free(); });
    calc->AfterConstruction();
    calc->SetEuroShown(false);
    calc->SetRate(Tasa);
    return calc->ShowModal() == nrv::mrOk ? calc->Result() : 0;
}

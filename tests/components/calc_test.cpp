// Keypad calculators: the engine through the keys, the euro calculator's two
// currency lines and its amounts, the calculator's conversion and CalcExec.
#include "components/Calc.h"
#include "components/CalcMotor.h"
#include "components/EuroCalculadora.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "tests/support/TestEnv.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace nrv;

namespace {

// Types keys into a form; '\b' is Backspace, '\r' Enter, '\x1b' Esc.
void type(QWidget* form, const char* keys)
{
    // Any other character goes through QTest's character overload, which clicks the key for that
    // character with its text.
    for (const char* k = keys; *k; ++k) {
        switch (*k) {
        case '\b': QTest::keyClick(form, Qt::Key_Backspace); break;
        case '\r': QTest::keyClick(form, Qt::Key_Return); break;
        case '\x1b': QTest::keyClick(form, Qt::Key_Escape); break;
        default: QTest::keyClick(form, *k); break;
        }
    }
}

// The text of a display (a label or an edit) as UTF-8.
std::string shown(QWidget* form, const char* name)
{
    // The display is looked up by object name. The euro form's panel is a QLineEdit while the
    // calculator's is a QLabel, hence both casts. An unknown name records a failure and returns
    // "".
    auto* w = form->findChild<QWidget*>(QLatin1String(name));
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text().toStdString();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text().toStdString();
    ADD_FAILURE() << "no display " << name;
    return {};
}

void click(QWidget* form, const char* name)
{
    auto* b = form->findChild<QAbstractButton*>(QLatin1String(name));
    // A failed ASSERT in a void helper returns only from the helper; the calling test continues.
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

// Every modal request answered OK and recorded.
class ScriptedTest : public nrvtest::EnvTest {
protected:
    void SetUp() override
    {
        // Every modal request is answered OK and recorded. errorBoxes counts the recorded error
        // boxes among them.
        ModalScript::SetResponder([](const ModalRequest&) { return ModalAnswer{mrOk, {}}; });
    }
    int errorBoxes() const
    {
        int n = 0;
        for (const auto& r : ModalScript::Shown())
            n += r.kind == ModalKind::ErrorBox;
        return n;
    }
};

// ---- The engine, through the calculator's keys and text panel ----

struct KeyCase {
    const char* name;
    const char* keys;
    const char* panel;
};

// Results show two decimals, while typed numbers show as typed. Operators apply left to right with
// no precedence: 2+3=5, ×4=20, −6=14, /2=7. A division by zero or a too-wide result locks the
// engine and keeps the last operand shown, until c or C clears it.
const KeyCase keyCases[] = {
    {"PercentOfSum", "200+10%", "220,00"},
    {"PercentOfDifference", "200-10%", "180,00"},
    {"PercentAsFactor", "200*10%", "20,00"},
    {"PercentAsDivisor", "200/10%", "2000,00"},
    {"PercentWithoutOperator", "50%", "50,00"},
    {"DivisionByZeroLocks", "8/0=5+1=", "0"},
    {"ClearUnlocks", "8/0=c5", "5"},
    {"UpperCaseClearUnlocks", "8/0=C7", "7"},
    {"SixteenDigitsKeepFifteen", "1234567890123456", "123456789012345"},
    {"LeadingZeroReplaced", "007", "7"},
    {"DecimalSeparator", "12,5+1=", "13,50"},
    {"OneSeparatorOnly", "1,2,3", "1,23"},
    {"SeparatorStartsNumber", ",5", "0,5"},
    {"DotIsNoSeparatorHere", "12.5", "125"},
    {"SeparatorCountsInLength", "12345678901234,5", "12345678901234,"},
    {"Back", "123\b", "12"},
    {"BackToZero", "1\b\b", "0"},
    {"BackIgnoredAfterResult", "2+3=\b", "5,00"},
    {"Sign", "5_", "-5"},
    {"SignTwice", "5__", "5"},
    {"SignEntersCalculation", "5_+3=", "-2,00"},
    {"NegativeResult", "3-5=", "-2,00"},
    {"SignOfResult", "2+3=_", "-5,00"},
    {"NegativeResultNegated", "3-5=_+1=", "3,00"},
    {"EnterIsEqual", "2+3\r", "5,00"},
    {"OperatorAppliesPending", "2+3*", "5,00"},
    {"OperatorReplacesOperator", "2+*3=", "6,00"},
    {"DigitAfterResultStartsNew", "2+3=7", "7"},
    {"Chain", "2+3*4-6/2=", "7,00"},
    {"RepeatingDivisionShows", "10/3=", "3,33"},
    {"ChainKeepsFraction", "10/3*3=", "10,00"},
    {"OperatorAfterResultTakesDisplay", "10/3=*3=", "9,99"},
    {"FloatNoiseShows", "0,1+0,2=", "0,30"},
    {"WideResultShows", "99999999999999*10=", "999999999999990,00"},
    {"TooWideLocks", "999999999999999*10=1", "10"},
    {"HugeLocks", "99999999999999*99999999999999=1", "99999999999999"},
    {"TooWideNeedsClear", "999999999999999*10=c4", "4"},
    {"LetterIgnored", "1x2", "12"},
};

class CalcKeys : public ScriptedTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(CalcKeys, PanelShows)
{
    TCalculator calc(nullptr);
    // AfterConstruction runs before show, and the keys go to the form itself, not to a child
    // widget.
    calc.AfterConstruction();
    calc.show();
    type(&calc, GetParam().keys);
    EXPECT_EQ(shown(&calc, "DisplayPanel"), std::string(GetParam().panel));
    // None of these sequences raises an error box, including the locked ones.
    EXPECT_EQ(errorBoxes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CalcKeys, ::testing::ValuesIn(keyCases),
                         [](const auto& caso) { return std::string(caso.param.name); });

TEST_F(ScriptedTest, ButtonsActAsKeys)
{
    TCalculator calc(nullptr);
    calc.AfterConstruction();
    for (const char* b : {"Button8", "SpeedButton1", "Button2", "EqualButton", "NegativeButton", "MultiplyButton",
                          "Button1", "PointButton", "Button5", "PercentButton"})
        click(&calc, b);
    // -4 * 1,5 % = -0,06
    EXPECT_EQ(shown(&calc, "DisplayPanel"), "-0,06");
    // Clear, then 9, then back leaves "0", not an empty panel.
    click(&calc, "ClearButton");
    click(&calc, "Button9");
    click(&calc, "BackButton");
    EXPECT_EQ(shown(&calc, "DisplayPanel"), "0");
}

TEST_F(ScriptedTest, CalculatorSetNumber)
{
    TCalculator calc(nullptr);
    calc.SetNumber("1,5");
    auto* panel = calc.findChild<QLabel*>("DisplayPanel");
    EXPECT_EQ(panel->text(), "1,5");
    // An empty string throws EConvertError and leaves the panel as it was.
    EXPECT_THROW(calc.SetNumber(""), EConvertError);
    EXPECT_EQ(panel->text(), "1,5");
}

// ---- The euro calculator ----

struct EuroCase {
    const char* name;
    bool eurosFirst; // "€" chosen before typing
    const char* keys;
    bool exchangeAfter; // "€" chosen after typing
    const char* display;
    const char* second;
    std::int64_t euroRaw; // ten-thousandths
    std::int64_t ptaRaw;
};

// Raw amounts are in ten-thousandths, and the tests below imply a rate of 166,386: 10 € is
// 16638600 raw, or 1663,86 Ptas, shown as "1.664 Ptas". In ExchangeToEuros, 1000 Ptas becomes 6,01
// €. The pesetas are then recomputed from it: 6,01 × 166,386 = 999,97986, which is 9999799 raw.
const EuroCase euroCases[] = {
    {"Pesetas", false, "1000", false, "1.000 Ptas", "6,01 €", 60100, 10000000},
    {"SmallPesetas", false, "10", false, "10 Ptas", "0,06 €", 601, 100000},
    {"DotIsSeparator", false, "1.5", false, "2 Ptas", "0,01 €", 90, 15000},
    {"NegativePesetas", false, "5_", false, "-5 Ptas", "-0,03 €", -300, -50000},
    {"Euros", true, "10", false, "10,00 €", "1.664 Ptas", 100000, 16638600},
    {"NegativeEuros", true, "2000_", false, "-2000,00 €", "-332772 Ptas", -20000000, -3327720000},
    {"ExchangeToEuros", false, "1000", true, "6,01 €", "1.000 Ptas", 60100, 9999799},
    {"CalculatedPesetas", false, "200+10%", false, "220 Ptas", "1,32 €", 13222, 2200000},
};

class EuroKeys : public ScriptedTest, public ::testing::WithParamInterface<EuroCase> {};

TEST_P(EuroKeys, LinesAndAmounts)
{
    const EuroCase& c = GetParam();
    TEuroCalcForm form(nullptr);
    form.AfterConstruction();
    form.show();
    auto radios = form.findChild<QWidget*>("RadioGroup1")->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    if (c.eurosFirst)
        radios[1]->click();
    type(&form, c.keys);
    if (c.exchangeAfter)
        radios[1]->click();
    EXPECT_EQ(shown(&form, "DisplayPanel"), std::string(c.display));
    EXPECT_EQ(shown(&form, "CurrencyEdit1"), std::string(c.second));
    EXPECT_EQ(form.Euro().raw(), c.euroRaw);
    EXPECT_EQ(form.Pta().raw(), c.ptaRaw);
}

INSTANTIATE_TEST_SUITE_P(Cases, EuroKeys, ::testing::ValuesIn(euroCases),
                         [](const auto& caso) { return std::string(caso.param.name); });

TEST_F(ScriptedTest, EuroExchangeBackKeepsEngineText)
{
    TEuroCalcForm form(nullptr);
    // No AfterConstruction here; show alone is enough for typing and the currency switch.
    form.show();
    auto radios = form.findChild<QWidget*>("RadioGroup1")->findChildren<QRadioButton*>();
    EXPECT_EQ(radios[0]->text(), "Ptas");
    EXPECT_TRUE(radios[0]->isChecked());
    type(&form, "1000");
    radios[1]->click();
    radios[1]->click(); // the chosen item again changes nothing
    EXPECT_EQ(shown(&form, "DisplayPanel"), std::string("6,01 €"));
    radios[0]->click();
    EXPECT_EQ(shown(&form, "DisplayPanel"), "1.000 Ptas");
    EXPECT_EQ(shown(&form, "CurrencyEdit1"), std::string("6,01 €"));
    // The engine kept its text: one more digit reads 10000 pesetas.
    type(&form, "0");
    EXPECT_EQ(form.Euro(), Currency::fromRaw(601000));
}

TEST_F(ScriptedTest, EuroSetNumber)
{
    TEuroCalcForm form(nullptr);
    form.show();
    // "220,00" is read as pesetas and shown without decimals. 220 / 166,386 gives 1,3222 €, which
    // is 13222 raw.
    form.SetNumber("220,00");
    auto* display = form.findChild<QLineEdit*>("DisplayPanel");
    EXPECT_EQ(display->text(), "220 Ptas");
    EXPECT_EQ(form.Euro(), Currency::fromRaw(13222));
    EXPECT_THROW(form.SetNumber("12a"), EConvertError);
    EXPECT_EQ(display->text(), "220 Ptas");
    // The text was set all the same: an operator cannot read it.
    type(&form, "+");
    EXPECT_EQ(errorBoxes(), 1);
    type(&form, "5+");
    // After "5+", the panel shows 5 Ptas, so a valid number typed after the failed read works
    // again.
    EXPECT_EQ(display->text(), "5 Ptas");
}

TEST_F(ScriptedTest, EuroEscAndExitClose)
{
    TEuroCalcForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), "EuroCalculadora");
    // The form is shown again on each pass, so both the Esc key and the ExitSB button are tested
    // for hiding it.
    for (const char* how : {"esc", "ExitSB"}) {
        form.show();
        ASSERT_TRUE(form.isVisible());
        if (QString(how) == "esc")
            type(&form, "\x1b");
        else
            click(&form, how);
        EXPECT_FALSE(form.isVisible()) << how;
    }
}

// ---- The calculator's conversion and CalcExec ----

struct ConvCase {
    const char* name;
    const char* keys;
    int euroClicks;
    const char* panel;
    bool labelShown;
    const char* plusOne; // the engine's number + 1
};

// EuroSB converts only the panel. Two clicks go back to pesetas through the rounded 6,01: 6,01 ×
// 166,386 = 999,98. The engine still holds 1000, so "+1=" gives 1001,00.
const ConvCase convCases[] = {
    {"ToEuros", "1000", 1, "6,01", true, "1001,00"},
    {"AndBack", "1000", 2, "999,98", false, "1001,00"},
    {"Negative", "1000_", 1, "-6,01", true, "-999,00"},
};

class CalcEuro : public ScriptedTest, public ::testing::WithParamInterface<ConvCase> {};

TEST_P(CalcEuro, ConvertsPanelOnly)
{
    const ConvCase& c = GetParam();
    TCalculator calc(nullptr);
    // The rate is set directly instead of coming from CalcExec. The label counts as shown when it
    // is not hidden and the panel is in euros.
    calc.SetRate(166.386);
    calc.SetEuroShown(false);
    type(&calc, c.keys);
    for (int i = 0; i < c.euroClicks; ++i)
        click(&calc, "EuroSB");
    EXPECT_EQ(shown(&calc, "DisplayPanel"), c.panel);
    EXPECT_EQ(!calc.findChild<QLabel*>("EuroLbl")->isHidden(), c.labelShown);
    type(&calc, "+1=");
    EXPECT_EQ(shown(&calc, "DisplayPanel"), c.plusOne) << "the engine's number is not converted";
}

INSTANTIATE_TEST_SUITE_P(Cases, CalcEuro, ::testing::ValuesIn(convCases),
                         [](const auto& caso) { return std::string(caso.param.name); });

struct ExecCase {
    const char* name;
    const char* keys;
    bool toEuros;
    const char* button;
    int answer;
    double result;
};

// CalcExec returns the panel amount only when CopiaSB was pressed and the scripted answer is OK. A
// converted copy returns euros (6,01), and every other case returns 0.
const ExecCase execCases[] = {
    {"Copy", "42", false, "CopiaSB", mrOk, 42},
    {"CopyConverted", "1000", true, "CopiaSB", mrOk, 6.01},
    {"Exit", "42", false, "ExitSB", mrCancel, 0},
    {"CopyButCancelled", "42", false, "CopiaSB", mrCancel, 0},
};

class CalcExecCases : public ScriptedTest, public ::testing::WithParamInterface<ExecCase> {
protected:
    void SetUp() override
    {
        ScriptedTest::SetUp();
        // An application is created only when none exists. Deleting a null app_ in TearDown does
        // nothing.
        if (!Application)
            app_ = new TApplication();
    }
    void TearDown() override { delete app_; }
    TApplication* app_ = nullptr;
};

TEST_P(CalcExecCases, ReturnsCopiedAmount)
{
    const ExecCase& c = GetParam();
    // The component count is taken before the call, so the check at the end shows the calculator
    // was freed.
    const int owned = Application->ComponentCount();
    bool labelHidden = false;
    // The responder runs inside CalcExec's modal call. It types and clicks on the live calculator;
    // modal requests from other widgets get OK.
    ModalScript::SetResponder([&](const ModalRequest& r) {
        auto* calc = qobject_cast<TCalculator*>(r.widget);
        if (!calc)
            return ModalAnswer{mrOk, {}};
        labelHidden = calc->findChild<QLabel*>("EuroLbl")->isHidden();
        EXPECT_EQ(calc->Owner(), Application);
        EXPECT_EQ(r.caption, "Calc & Euro");
        type(calc, c.keys);
        if (c.toEuros)
            click(calc, "EuroSB");
        click(calc, c.button);
        // The button sets ModalResult, but CalcExec's result follows the scripted answer. So
        // CopyButCancelled still returns 0.
        EXPECT_EQ(calc->ModalResult(), c.button == std::string("CopiaSB") ? mrOk : mrCancel);
        return ModalAnswer{c.answer, {}};
    });
    EXPECT_DOUBLE_EQ(CalcExec(166.386), c.result);
    EXPECT_TRUE(labelHidden);
    EXPECT_EQ(Application->ComponentCount(), owned) << "the calculator is freed";
}

INSTANTIATE_TEST_SUITE_P(Cases, CalcExecCases, ::testing::ValuesIn(execCases),
                         [](const auto& caso) { return std::string(caso.param.name); });

} // namespace

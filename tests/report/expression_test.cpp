// Expressions through the report's parser, with the value and function
// callbacks a report form would install.
#include "ReportTestUtil.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace nrv::report;
using nrv::Currency;

namespace {

class ExpressionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Names are matched after upper-casing, so "mes" and "MES" get the same value. Any other
        // name leaves v as it came, and the table expects that to print as empty text.
        report.setOnGetValue([this](const QString& name, Value& v) {
            asked << name;
            const QString u = name.toUpper();
            if (u == QLatin1String("MES"))
                v = Value(QStringLiteral("3/2002"));
            else if (u == QLatin1String("IMPORTE"))
                v = Value(Currency::fromRaw(123456)); // 12,3456
            else if (u == QLatin1String("FECHA"))
                v = Value(QDate(2002, 3, 5));
            else if (u == QLatin1String("ENTREGA"))
                v = Value(2);
        });
        // Function callbacks receive the source text of their arguments, so each branch evaluates
        // its own argument. The text it puts in r is itself evaluated afterwards, which is why U3
        // returning "345" yields an Int that can have 1 added to it.
        report.setOnUserFunction([this](const QString& name, const QStringList& args, Value& r) {
            functions << name;
            if (name == QLatin1String("NOMBRETIPORECETA")) {
                // For "NOMBRETIPORECETA(5 + 5)" the argument text is "5 + 5", which evaluates to
                // 10 and selects ACTIVOS. args.value(0) gives an empty string when no argument was
                // passed.
                std::int64_t t = report.evaluate(args.value(0)).toInt();
                QString n = t == 10 ? QStringLiteral("ACTIVOS") : QStringLiteral("D'Or");
                // The name is returned as a quoted literal with inner quotes doubled, so D'Or
                // becomes 'D''Or', and evaluating that gives back D'Or as Text.
                r = Value(u'\'' + n.replace(u'\'', QStringLiteral("''")) + u'\'');
            } else if (name == QLatin1String("U3")) {
                // For '7123456' the zero-based mid(3, 3) takes "345".
                r = Value(report.evaluate(args.value(0)).toString().mid(3, 3));
            } else if (name == QLatin1String("PIE")) {
                // Returning the argument's value as unquoted text makes "10" parse again as a
                // number, so PIE(5 * 2) ends as Int.
                r = Value(report.evaluate(args.value(0)).toString());
            }
        });
    }

    Report report;
    QStringList asked;
    QStringList functions;
};

// One row of the evaluation table: the source expression, the expected printed result and the
// expected kind of the result.
struct Case {
    const char* expr;
    const char* text; // Value::toString of the result
    Value::Kind kind;
};

TEST_F(ExpressionTest, EvaluatesTableOfCases)
{
    // Decimals print with a comma and whole floats drop their fraction ("2.5 * 2" is "5"). '+'
    // with a text operand concatenates, and '=' treats 5 and '5' as equal. IF evaluates only the
    // chosen branch, so the 1 / 0 in "IF(0, 1 / 0, 5)" never raises. COPY counts from 1. IMPORTE
    // keeps four decimals in arithmetic, but FORMATFLOAT rounds it to 12,35. FECHA + 30 moves 5
    // March to 4 April.
    const Case cases[] = {
        {"1 + 2 * 3", "7", Value::Kind::Int},
        {"(1 + 2) * 3", "9", Value::Kind::Int},
        {"10 - 4 - 3", "3", Value::Kind::Int},
        {"-2 + 5", "3", Value::Kind::Int},
        {"7 div 2", "3", Value::Kind::Int},
        {"7 mod 3", "1", Value::Kind::Int},
        {"7 / 2", "3,5", Value::Kind::Float},
        {"2.5 * 2", "5", Value::Kind::Float},
        {"'a' + 'b'", "ab", Value::Kind::Text},
        {"'It''s'", "It's", Value::Kind::Text},
        {"'n' + 5", "n5", Value::Kind::Text},
        {"3 > 2", "True", Value::Kind::Bool},
        {"2 >= 3", "False", Value::Kind::Bool},
        {"'abc' < 'abd'", "True", Value::Kind::Bool},
        {"5 = '5'", "True", Value::Kind::Bool},
        {"1 <> 1", "False", Value::Kind::Bool},
        {"1 < 2 and 3 < 4", "True", Value::Kind::Bool},
        {"(1 < 2) and (2 < 1)", "False", Value::Kind::Bool},
        {"not (1 > 2) or 0", "True", Value::Kind::Bool},
        {"1 + 1 = 2", "True", Value::Kind::Bool},
        {"IF(2 > 1, 'sí', 'no')", "sí", Value::Kind::Text},
        {"IF(0, 1 / 0, 5)", "5", Value::Kind::Int},
        {"COPY('7123456', 4, 3)", "345", Value::Kind::Text},
        {"LENGTH('hola')", "4", Value::Kind::Int},
        {"UPPERCASE('año')", "AÑO", Value::Kind::Text},
        {"TRIM('  x ')", "x", Value::Kind::Text},
        {"STR(2.5)", "2,5", Value::Kind::Text},
        {"INT(7.9)", "7", Value::Kind::Int},
        {"FORMATFLOAT(',0.00', 1234.5)", "1.234,50", Value::Kind::Text},
        {"FORMATFLOAT(',0.', 1234567)", "1.234.567", Value::Kind::Text},
        {"FORMATFLOAT(',0.00', IMPORTE)", "12,35", Value::Kind::Text},
        {"IMPORTE * 2", "24,6912", Value::Kind::Money},
        {"IMPORTE + 1", "13,3456", Value::Kind::Money},
        {"FORMATDATETIME('dd/mm/yyyy', FECHA)", "05/03/2002", Value::Kind::Text},
        {"FECHA + 30", "04/04/2002", Value::Kind::Date},
        {"MES", "3/2002", Value::Kind::Text},
        {"'Mes ' + mes", "Mes 3/2002", Value::Kind::Text},
        {"ENTREGA * 10", "20", Value::Kind::Int},
        {"NADIE", "", Value::Kind::Text},
        {"NOMBRETIPORECETA(5 + 5)", "ACTIVOS", Value::Kind::Text},
        {"NOMBRETIPORECETA(3)", "D'Or", Value::Kind::Text},
        {"U3('7123456') + 1", "346", Value::Kind::Int},
        {"PIE(5 * 2)", "10", Value::Kind::Int},
    };
    for (const Case& c : cases) {
        // Labels every failure in this iteration with the expression that produced it.
        SCOPED_TRACE(c.expr);
        Value v;
        try {
            v = report.evaluate(QString::fromUtf8(c.expr));
        } catch (const nrv::Exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_EQ(v.toString().toStdString(), c.text);
        // Kinds are compared as ints so gtest can print them on a mismatch.
        EXPECT_EQ(int(v.kind()), int(c.kind));
    }
}

// Identifiers reach the value callback with their original spelling, in the order they appear.
// Quoted text and the built-ins PAGE# and LINE# never reach it.
TEST_F(ExpressionTest, UnknownNamesGoToTheValueCallbackAsWritten)
{
    // 'MES' is a string literal here, so only mes and Nadie should be asked.
    report.evaluate(QStringLiteral("mes + Nadie + 'MES'"));
    EXPECT_EQ(asked, (QStringList{QStringLiteral("mes"), QStringLiteral("Nadie")}));
    asked.clear();
    report.evaluate(QStringLiteral("PAGE# + LINE#"));
    EXPECT_TRUE(asked.isEmpty()) << "built-in names must not reach the callback";
}

TEST_F(ExpressionTest, UserFunctionGetsArgumentTextsUnevaluated)
{
    QStringList seen;
    // Replaces the fixture's function callback for this test only.
    report.setOnUserFunction([&](const QString& name, const QStringList& args, Value& r) {
        seen = args;
        r = Value(std::int64_t(args.size()));
        // The name arrives upper-cased even though the call is written mifunc.
        EXPECT_EQ(name, QStringLiteral("MIFUNC"));
    });
    // Arguments split only on top-level commas, so the comma inside 'a, b' and the commas of the
    // nested COPY call stay within their argument. That gives three texts, each without the space
    // after its separating comma.
    Value v = report.evaluate(QStringLiteral("mifunc(1 + 2, 'a, b', COPY('xy', 1, 1))"));
    EXPECT_EQ(v.toInt(), 3);
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("1 + 2"), QStringLiteral("'a, b'"), QStringLiteral("COPY('xy', 1, 1)")}));
}

// Each bad expression must raise EReportError whose Message() contains the given Spanish fragment.
// Any other exception type escapes the loop and fails the test.
TEST_F(ExpressionTest, RejectsBadExpressionsWithAMessage)
{
    struct Bad {
        const char* expr;
        const char* message; // part of the message
    };
    const Bad bad[] = {
        {"1 +", "Expresión incorrecta"},
        {"(1 + 2", "Expresión incorrecta"},
        {"'abc", "comilla"},
        {"1 2", "sobra"},
        {"DESCONOCIDA(1)", "Función desconocida: DESCONOCIDA"},
        {"1 / 0", "División por cero"},
        {"7 div 0", "División por cero"},
        {"IF(1)", "argumentos"},
        {"SUM(1)", "SUM"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.expr);
        try {
            report.evaluate(QString::fromUtf8(b.expr));
            // Reached only if evaluate returned normally.
            ADD_FAILURE() << "no error";
        } catch (const EReportError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(b.message))) << e.what();
        }
    }
}

// parseMemoText splits memo text into literal parts and bracketed expression parts. A ']' or '['
// inside a quoted string does not end or start a bracket, an unmatched '[' stays literal, and
// adjacent expressions yield two parts with no empty literal between them.
TEST(MemoText, SplitsLiteralAndExpressionParts)
{
    struct MemoCase {
        const char* text;
        // Each expected part as (isExpression, text), in order.
        std::vector<std::pair<bool, const char*>> parts;
    };
    const MemoCase cases[] = {
        {"Total: [1+1] €", {{false, "Total: "}, {true, "1+1"}, {false, " €"}}},
        {"[IF(1, ']', 'x')]", {{true, "IF(1, ']', 'x')"}}},
        {"[COPY('[a]', 1, 1)]b", {{true, "COPY('[a]', 1, 1)"}, {false, "b"}}},
        {"a [b", {{false, "a [b"}}},
        {"sin corchetes", {{false, "sin corchetes"}}},
        {"[A][B]", {{true, "A"}, {true, "B"}}},
    };
    for (const MemoCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<MemoPart> parts = parseMemoText(QString::fromUtf8(c.text));
        ASSERT_EQ(parts.size(), c.parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].isExpression, c.parts[i].first);
            EXPECT_EQ(parts[i].text.toStdString(), c.parts[i].second);
        }
    }
}

} // namespace

namespace {

// DATE works with or without parentheses. In FORMATDATETIME 'mm' means month, which is why it is
// compared with Qt's 'MM'. TIME must read as three colon-separated pairs of digits.
TEST(ExpressionClock, DateTimeAndNowReadTheClock)
{
    Report r;
    const QDate today = QDate::currentDate();
    EXPECT_EQ(r.evaluate(QStringLiteral("DATE")).toDate(), today);
    EXPECT_EQ(r.evaluate(QStringLiteral("FORMATDATETIME('yyyy', DATE())")).toString(), QString::number(today.year()));
    EXPECT_EQ(r.evaluate(QStringLiteral("FORMATDATETIME('dd/mm/yyyy', NOW)")).toString(),
              today.toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(r.evaluate(QStringLiteral("TIME")).toString())
                    .hasMatch());
}

} // namespace

namespace {

// Random token soup: every text either evaluates or raises EReportError.
TEST(ExpressionRobustness, RandomTextsNeverCrash)
{
    // The pieces include lone quotes, parentheses and brackets, operators padded with spaces, and
    // calls to built-ins and to the user function F. Joined at random, they mostly form invalid
    // expressions.
    const QStringList pieces = {QStringLiteral("1"),
                                QStringLiteral("2.5"),
                                QStringLiteral("'a'"),
                                QStringLiteral("'"),
                                QStringLiteral("("),
                                QStringLiteral(")"),
                                QStringLiteral(","),
                                QStringLiteral("+"),
                                QStringLiteral("-"),
                                QStringLiteral("*"),
                                QStringLiteral("/"),
                                QStringLiteral(" div "),
                                QStringLiteral(" mod "),
                                QStringLiteral("="),
                                QStringLiteral("<>"),
                                QStringLiteral("<"),
                                QStringLiteral(" and "),
                                QStringLiteral(" or "),
                                QStringLiteral(" not "),
                                QStringLiteral("IF("),
                                QStringLiteral("COPY("),
                                QStringLiteral("SUM("),
                                QStringLiteral("F("),
                                QStringLiteral("ds."),
                                QStringLiteral("\""),
                                QStringLiteral("X"),
                                QStringLiteral("["),
                                QStringLiteral("]"),
                                QStringLiteral("FORMATFLOAT("),
                                QStringLiteral("0"),
                                QStringLiteral("#"),
                                QStringLiteral(".")};
    Report r;
    // Any user function returns its first argument's text, or "F(1)" when called without
    // arguments. The returned text is evaluated again, so F() goes on to F(1).
    r.setOnUserFunction([&](const QString&, const QStringList& args, Value& v) {
        v = args.isEmpty() ? Value(QStringLiteral("F(1)")) : Value(args.first());
    });
    // A fixed seed produces the same texts on every run, so a failing text can be reproduced.
    std::uint32_t seed = 12345;
    auto rnd = [&](std::uint32_t n) {
        // Linear congruential step that wraps modulo 2^32. The shift keeps the higher bits, which
        // vary more than the low ones.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    int evaluated = 0;
    for (int i = 0; i < 20000; ++i) {
        QString text;
        // Between 1 and 10 pieces per text.
        for (std::uint32_t k = 0, n = 1 + rnd(10); k < n; ++k)
            text += pieces[int(rnd(std::uint32_t(pieces.size())))];
        // Only EReportError is swallowed; any other exception, or a crash, fails the test.
        try {
            r.evaluate(text);
            ++evaluated;
        } catch (const EReportError&) {
        }
        try {
            parseMemoText(text);
        } catch (const EReportError&) {
        }
    }
    // Requires more than 100 of the 20000 texts to evaluate, so the run exercises successful paths
    // as well as errors.
    EXPECT_GT(evaluated, 100);
}

} // namespace

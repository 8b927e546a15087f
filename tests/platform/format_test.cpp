/*
 * Tests the formatting and parsing helpers, which use Spanish settings whatever the default
 * locale: '.' groups thousands, ',' marks decimals, dates read day/month/year and day and month
 * names are Spanish. Format pictures allow up to three ';' sections for positive, negative and
 * zero values, quoted literals and exponent forms; FormatCurr takes its digits from the exact
 * Currency value. Parsers report failure three ways: false from the Try forms, the given default
 * from the Def forms, or EConvertError with a fixed English message that quotes the text. Text
 * comparison ignores case but not accents, and sorts ñ after n.
 */
#include "platform/Exceptions.h"
#include "platform/Format.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace nrv;

namespace {

Currency C(const char* t)
{
    return Currency::parseDecimal(QString::fromLatin1(t));
}

TEST(Format, FloatPictures)
{
    struct Case {
        const char* picture;
        double value;
        const char* expected;
    };
    // A comma turns on grouping, and a point with no digit after it shows no decimals. '#' digits
    // drop unneeded zeros, so 0.5 with "##.###" gives ",5" and 0 with "#" gives nothing, while '0'
    // digits pad, so 7 with "000" gives "007". The zero section is chosen after rounding, so 0.001
    // prints 'cero'. An empty negative section falls back to the positive one with a minus. "E+"
    // always prints the exponent's sign, "E-" only a minus.
    const Case cases[] = {
        // Decimal digits shown round half away from zero.
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", 0.4, "0"},
        {",0.", 1234567.5, "1.234.568"},
        {",0.", 999.5, "1.000"},
        {",0.", -1234.4, "-1.234"},
        {",0.", 0, "0"},
        {",0.##", 1234.5, "1.234,5"},
        {",0.##", 1234, "1.234"},
        {",0.##", 0, "0"},
        {",0.##", 0.005, "0,01"},
        // 1.005 is 1.00499999999999989... in binary: the original saw that too.
        {",0.##", 1.005, "1"},
        {",0.00", 1234.5, "1.234,50"},
        {",0.00", -0.5, "-0,50"},
        {"#,##0.00", 1234567.891, "1.234.567,89"},
        {"#,##0.00", 0, "0,00"},
        {"##.###", 3.14159, "3,142"},
        {"##.###", 0.5, ",5"},
        {"##.###", 12345.6, "12345,6"},
        {"#", 0, ""},
        {"000", 7, "007"},
        {"0.00;(0.00);'cero'", -1.5, "(1,50)"},
        {"0.00;(0.00);'cero'", 0, "cero"},
        {"0.00;(0.00);'cero'", 0.001, "cero"},
        {"0.00;(0.00);'cero'", 1.5, "1,50"},
        {"0.00;;'cero'", -1.5, "-1,50"},
        {"0.00E+00", 1234.5, "1,23E+03"},
        {"0.0E-0", 0.00012, "1,2E-4"},
        {"0.0E+0", -0.00012, "-1,2E-4"},
        {"'Total: ',0.00 €", 5, "Total: 5,00 €"},
        {"\"a;b\" 0", 4, "a;b 4"},
        {"0", 1e20, "1E20"},
        // A negative value that rounds to zero shows no sign (see below).
        {"0.00", -0.001, "0,00"},
        {",0.##", -0.001, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.picture), c.value), QString::fromUtf8(c.expected))
            << c.picture << " " << c.value;
    // The original took the sign from the value before rounding and could
    // print "-0,00" for -0.001; a signed zero is a wrong amount on a printed
    // form, so the sign follows the rounded value.
}

TEST(Format, CurrencyPicturesAreExact)
{
    struct Case {
        const char* picture;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        // 1234.565 as a double is 1234.56499999...: only exact digits round up.
        {",0.##", "1234.565", "1.234,57"},
        {",0.", "0.5", "1"},
        {",0.", "-0.5", "-1"},
        {",0.", "2.4999", "2"},
        {",0.00", "922337203685477.5807", "922.337.203.685.477,58"},
        {"0.00", "-0.004", "0,00"},
        {",0.##", "6.01", "6,01"},
        {",0.0000", "-0.0001", "-0,0001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatCurr(QString::fromUtf8(c.picture), C(c.value)), QString::fromUtf8(c.expected))
            << c.picture << " " << c.value;
}

TEST(Format, PlainNumbers)
{
    struct Case {
        double value;
        const char* expected;
    };
    // FloatToStr prints up to 15 significant digits, which hides the binary error in 0.1 + 0.2. It
    // switches to exponent form for 1e20, for 0.000001 and for the 18-digit value.
    const Case cases[] = {
        {1.5, "1,5"},
        {1000, "1000"},
        {0.1, "0,1"},
        {0.1 + 0.2, "0,3"},
        {-2.5, "-2,5"},
        {1e20, "1E20"},
        {0.00001, "0,00001"},
        {0.000001, "1E-6"},
        {123456789012345678.0, "1,23456789012346E17"},
        {0, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStr(c.value), QString::fromLatin1(c.expected)) << c.value;
    // Currency and integer text carry no grouping.
    EXPECT_EQ(CurrToStr(C("6.01")), QStringLiteral("6,01"));
    EXPECT_EQ(CurrToStr(C("-1000")), QStringLiteral("-1000"));
    EXPECT_EQ(IntToStr(-42), QStringLiteral("-42"));
}

TEST(Format, IntegerParsing)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // Blanks around the number are allowed, but not inside it or between sign and digits. INT_MIN
    // reads and INT_MAX + 1 does not, and there is no hex, '$' or grouping point.
    const Case cases[] = {
        {"12", true, 12},
        {" 12 ", true, 12},
        {"-5", true, -5},
        {"+7", true, 7},
        {"-2147483648", true, INT_MIN},
        {"2147483648", false, 0},
        {"1.000", false, 0},
        {"", false, 0},
        {"12a", false, 0},
        {"0x10", false, 0},
        {"$10", false, 0},
        {"- 5", false, 0},
        {"1 2", false, 0},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        int v = -1;
        EXPECT_EQ(TryStrToInt(text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(StrToInt(text), c.value);
        } else {
            try {
                StrToInt(text);
                ADD_FAILURE() << "no exception for " << c.text;
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
            }
            // The Def form returns the given default for every text that fails.
            EXPECT_EQ(StrToIntDef(text, 99), 99);
        }
    }
    // StrToInt64 takes the full int64 range and throws one past it.
    EXPECT_EQ(StrToInt64(QStringLiteral("9223372036854775807")), INT64_MAX);
    EXPECT_THROW(StrToInt64(QStringLiteral("9223372036854775808")), EConvertError);
}

TEST(Format, FloatAndCurrencyParsing)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
        std::int64_t raw;
    };
    // Both parsers accept ',' decimals and exponents, and reject '.', grouping, a bare exponent or
    // comma and trailing text. TryStrToCurr rounds past the fourth decimal half to even, so
    // "0,00015" gives raw 2, "0,00005" gives 0 and "1e-4" gives 1.
    const Case cases[] = {
        {"1,5", true, 1.5, 15000},
        {" -2,25 ", true, -2.25, -22500},
        {",5", true, 0.5, 5000},
        {"5,", true, 5, 50000},
        {"1e3", true, 1000, 10000000},
        {"1,5E2", true, 150, 1500000},
        {"1e-4", true, 0.0001, 1},
        {"6,01", true, 6.01, 60100},
        {"0,00005", true, 0.00005, 0},
        {"0,00015", true, 0.00015, 2},
        {"1,23456", true, 1.23456, 12346},
        {"1.5", false, 0, 0},
        {"1.000,5", false, 0, 0},
        {"", false, 0, 0},
        {"e5", false, 0, 0},
        {"1e", false, 0, 0},
        {",", false, 0, 0},
        {"1,5x", false, 0, 0},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        double d = 0;
        Currency cur;
        EXPECT_EQ(TryStrToFloat(text, d), c.ok) << c.text;
        EXPECT_EQ(TryStrToCurr(text, cur), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(d, c.value) << c.text;
            EXPECT_EQ(cur.raw(), c.raw) << c.text;
        } else {
            try {
                StrToFloat(text);
                ADD_FAILURE() << "no exception for " << c.text;
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid floating point value").arg(text));
            }
            EXPECT_THROW(StrToCurr(text), EConvertError) << c.text;
        }
    }
    // Exact on the way: 0.1 + 0.2 typed as text is 0.3 to the ten-thousandth.
    EXPECT_EQ(StrToCurr(QStringLiteral("922337203685477,5807")).raw(), INT64_MAX);
    // 1e20 is beyond the Currency range, so StrToCurr throws rather than wrap.
    EXPECT_THROW(StrToCurr(QStringLiteral("1e20")), EConvertError);
}

TEST(Format, Dates)
{
    // thisYear is read once, before the cases are built.
    const int thisYear = QDate::currentDate().year();
    struct Case {
        const char* text;
        QDate expected;
    };
    // Two-digit years 50 and above become 19xx, and 49 and below become 20xx. A missing year means
    // the current one. Only '/' separates the fields, and an impossible day or month fails.
    const Case cases[] = {
        {"05/03/2002", QDate(2002, 3, 5)},
        {"5/3/02", QDate(2002, 3, 5)},
        {" 5/3/50 ", QDate(1950, 3, 5)},
        {"5/3/49", QDate(2049, 3, 5)},
        {"5/3", QDate(thisYear, 3, 5)},
        {"29/02/2000", QDate(2000, 2, 29)},
        {"31/02/2002", QDate()},
        {"05-03-2002", QDate()},
        {"", QDate()},
        {"5/3/2002 x", QDate()},
        {"5/13/2002", QDate()},
        {"0/3/2002", QDate()},
        {"5//2002", QDate()},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        QDate d;
        EXPECT_EQ(TryStrToDate(text, d), c.expected.isValid()) << c.text;
        if (c.expected.isValid()) {
            EXPECT_EQ(d, c.expected) << c.text;
        } else {
            try {
                StrToDate(text);
                ADD_FAILURE() << "no exception for " << c.text;
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid date").arg(text));
            }
        }
    }
    EXPECT_EQ(DateToStr(QDate(2002, 3, 5)), QStringLiteral("05/03/2002"));
    EXPECT_EQ(TimeToStr(QTime(7, 5, 9)), QStringLiteral("07:05:09"));
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2002, 3, 5), QTime(0, 0))), QStringLiteral("05/03/2002 00:00:00"));
}

TEST(Format, DateTimePictures)
{
    const QDateTime t(QDate(2002, 3, 5), QTime(14, 7, 9, 45)); // a Tuesday
    struct Case {
        const char* picture;
        const char* expected;
    };
    // "mm" right after an hour reads as minutes, as in "hh:mm", and elsewhere as the month. "nn"
    // is minutes, "zzz" milliseconds padded to three, "ddddd" the short date and "c" the date and
    // time.
    const Case cases[] = {
        {"dd/mm/yyyy hh:nn:ss", "05/03/2002 14:07:09"},
        {"d/m/yy", "5/3/02"},
        {"d mmm yyyy", "5 mar 2002"},
        {"dddd, d 'de' mmmm", "martes, 5 de marzo"},
        {"ddd", "mar"},
        {"hh:mm", "14:07"},
        {"h:nn am/pm", "2:07 pm"},
        {"zzz", "045"},
        {"yyyymmdd", "20020305"},
        {"ddddd", "05/03/2002"},
        {"\"hora\" hh", "hora 14"},
        {"c", "05/03/2002 14:07:09"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.picture), t), QString::fromUtf8(c.expected)) << c.picture;
    EXPECT_EQ(FormatDateTime(QStringLiteral("mmmm dddd"), QDateTime(QDate(2003, 9, 3), QTime())),
              QStringLiteral("septiembre miércoles"));
}

TEST(Format, SpanishSettingsWhateverTheLocale)
{
    // The default locale is saved and restored afterwards, so the English default does not leak
    // into later tests; EXPECT failures do not return early, so the restore always runs.
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(FormatFloat(QStringLiteral(",0.00"), 1234.5), QStringLiteral("1.234,50"));
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("1,5")), 1.5);
    QLocale::setDefault(old);
}

TEST(Format, TextComparison)
{
    // Case folding covers accented letters, but an accent still makes a different letter, as the
    // Jose/José case shows.
    EXPECT_EQ(CompareText(QStringLiteral("JOSÉ"), QStringLiteral("josé")), 0);
    EXPECT_TRUE(SameText(QStringLiteral("Farmacia"), QStringLiteral("FARMACIA")));
    EXPECT_FALSE(SameText(QStringLiteral("Jose"), QStringLiteral("José")));
    EXPECT_LT(CompareText(QStringLiteral("a"), QStringLiteral("B")), 0);
    // Spanish order: ñ after n, before o.
    EXPECT_GT(CompareText(QStringLiteral("ñu"), QStringLiteral("nz")), 0);
    EXPECT_LT(CompareText(QStringLiteral("Núñez"), QStringLiteral("Oliva")), 0);
    EXPECT_EQ(AnsiUpperCase(QStringLiteral("año")), QStringLiteral("AÑO"));
    // Trim treats control characters such as \x01 like spaces on the side it trims.
    const QString padded = QStringLiteral("\t\r\n x y \x01");
    EXPECT_EQ(Trim(padded), QStringLiteral("x y"));
    EXPECT_EQ(TrimLeft(padded), QStringLiteral("x y \x01"));
    EXPECT_EQ(TrimRight(padded), QStringLiteral("\t\r\n x y"));
}

} // namespace

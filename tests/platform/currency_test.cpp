/*
 * Tests nrv::Currency, a fixed-point amount whose raw() counts ten-thousandths, so "6.01" is raw
 * 60100. The cases check several rules: exact decimal parsing with ties to even past four
 * decimals, rejection of malformed or out-of-range text, ties to even in products, quotients and
 * rounding to fewer decimals, and conversion from double and to plain text.
 */
#include "platform/Currency.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using nrv::Currency;

namespace {

// parseDecimal reads '.' as the decimal point and throws EConvertError on text it cannot read.
Currency C(const char* text)
{
    return Currency::parseDecimal(QString::fromLatin1(text));
}

TEST(Currency, ParseDecimalIsExactAndRoundsHalfEvenPastFourDecimals)
{
    struct Case {
        const char* text;
        std::int64_t raw;
    };
    // The fifth decimal decides. "0.00015" is 1.5 ten-thousandths, a tie that goes to the even 2.
    // "0.00005" is 0.5 and goes to 0, and "2.99995" is 29999.5 and goes to 30000. The last case is
    // exactly INT64_MAX.
    const Case cases[] = {
        {"0", 0},
        {"6.01", 60100},
        {"-6.01", -60100},
        {"+1.5", 15000},
        {".5", 5000},
        {"7.", 70000},
        {"0.00005", 0},
        {"0.00015", 2},
        {"0.000051", 1},
        {"-0.00025", -2},
        {"1.23456", 12346},
        {"2.99995", 30000},
        {"922337203685477.5807", INT64_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(C(c.text).raw(), c.raw) << c.text;
}

TEST(Currency, ParseDecimalRefusesWhatDoesNotRead)
{
    // Empty text, a lone sign or point, a comma, an exponent, a leading blank and the value one
    // past INT64_MAX all throw.
    for (const char* bad : {"", "-", ".", "1,5", "1.2.3", "1e3", " 1", "abc", "922337203685477.5808"})
        EXPECT_THROW(C(bad), nrv::EConvertError) << bad;
}

TEST(Currency, ProductsAndQuotientsRoundTiesToEven)
{
    struct Case {
        const char* a;
        const char* b;
        const char* product;
        const char* quotient;
    };
    const Case cases[] = {
        // 0.0001 * 0.5 = 0.00005: a tie, down to the even 0
        {"0.0001", "0.5", "0", "0.0002"},
        // 0.0003 * 0.5 = 0.00015: a tie, up to the even 0.0002
        {"0.0003", "0.5", "0.0002", "0.0006"},
        {"-0.0003", "0.5", "-0.0002", "-0.0006"},
        {"10", "3", "30", "3.3333"},
        {"2", "3", "6", "0.6667"},
        {"1000", "166.386", "166386", "6.0101"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((C(c.a) * C(c.b)).toPlainString(), QString::fromLatin1(c.product)) << c.a << "*" << c.b;
        EXPECT_EQ((C(c.a) / C(c.b)).toPlainString(), QString::fromLatin1(c.quotient)) << c.a << "/" << c.b;
    }
    // A default-constructed Currency is zero, so this divides by zero and must throw.
    EXPECT_THROW(C("1") / Currency(), nrv::Exception);
    // Products beyond 64 bits on the way still come out exact.
    EXPECT_EQ((C("900000000") * C("10000")).toPlainString(), QStringLiteral("9000000000000"));
}

TEST(Currency, RoundingToDecimals)
{
    struct Case {
        const char* v;
        int decimals;
        const char* rounded;
        const char* truncated;
    };
    const Case cases[] = {
        {"0.125", 2, "0.12", "0.12"}, {"0.135", 2, "0.14", "0.13"}, {"-0.125", 2, "-0.12", "-0.12"},
        {"2.5", 0, "2", "2"},         {"3.5", 0, "4", "3"},         {"-1.239", 2, "-1.24", "-1.23"},
        {"948.5", 0, "948", "948"},   {"207.5", 0, "208", "207"},   {"1.2345", 4, "1.2345", "1.2345"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(C(c.v).rounded(c.decimals).toPlainString(), QString::fromLatin1(c.rounded)) << c.v;
        EXPECT_EQ(C(c.v).truncated(c.decimals).toPlainString(), QString::fromLatin1(c.truncated)) << c.v;
    }
    EXPECT_EQ(C("5").mulDiv(1, 3).toPlainString(), QStringLiteral("1.6667"));
    // 0.0005 is raw 5, and 5 / 2 = 2.5 goes to the even 2; raw 7 / 2 = 3.5 goes to the even 4.
    EXPECT_EQ((C("0.0005") / 2).raw(), 2); // 2.5 ten-thousandths, tie to even
    EXPECT_EQ((C("0.0007") / 2).raw(), 4);
}

TEST(Currency, DoubleAndPlainText)
{
    EXPECT_EQ(Currency::fromDouble(6.01).raw(), 60100);
    EXPECT_EQ(Currency::fromDouble(0.00005).raw(), 0); // below half: binary 0.00005 is 4.9999e-5
    EXPECT_EQ(Currency::fromDouble(-2.5).raw(), -25000);
    // INT64_MIN prints its full magnitude, which has no positive int64 counterpart.
    EXPECT_EQ(Currency::fromRaw(INT64_MIN).toPlainString(), QStringLiteral("-922337203685477.5808"));
    EXPECT_EQ(Currency::fromRaw(-5).toPlainString(), QStringLiteral("-0.0005"));
    // 5 / -2 is -2.5, a tie that goes to the even -2; -7 / 2 is -3.5, a tie that goes to the even
    // -4.
    EXPECT_EQ(nrv::divRoundHalfEven(5, -2), -2);
    EXPECT_EQ(nrv::divRoundHalfEven(-7, 2), -4);
}

} // namespace

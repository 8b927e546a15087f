/*
 * Implements Currency's conversions and arithmetic on the raw count of ten-thousandths. Products
 * and quotients are formed in __int128 and passed to divRoundHalfEven, which is the single point
 * of rounding. parseDecimal reads text digit by digit without floating point, and toPlainString
 * writes the raw value back as decimal text. rounded and truncated work on a unit of 10^(4 -
 * decimals) raw steps.
 */
#include "platform/Currency.h"

#include "platform/Exceptions.h"

#include <cmath>
#include <limits>

namespace nrv {

std::int64_t divRoundHalfEven(__int128 n, __int128 d)
{
    // Making d positive lets the remainder be compared against d, so the direction of the step
    // depends only on the sign of n.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    __int128 q = n / d; // truncates toward zero
    __int128 r = n % d; // same sign as n
    __int128 twice = (r < 0 ? -r : r) * 2;
    // Example with d = 10: n = -25 gives q = -2 and r = -5, so twice = 10 equals d; q is even and
    // stays -2. n = -35 gives q = -3, which is odd, so it moves away from zero to -4.
    if (twice > d || (twice == d && (q % 2 != 0)))
        q += (n < 0) ? -1 : 1;
    return std::int64_t(q);
}

namespace {

constexpr std::int64_t pow10(int n)
{
    std::int64_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

void checkDecimals(int decimals)
{
    if (decimals < 0 || decimals > 4)
        throw Exception(QStringLiteral("Invalid number of decimals: %1").arg(decimals));
}

} // namespace

Currency Currency::fromDouble(double v)
{
    double scaled = std::nearbyint(v * double(Scale)); // default rounding: ties to even
    // Rejects NaN, infinities and magnitudes that the int64 conversion below could not hold.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9.2e18)
        throw Exception(QStringLiteral("Currency value out of range"));
    return Currency(std::int64_t(scaled));
}

Currency Currency::parseDecimal(const QString& text)
{
    auto fail = [&]() -> Currency {
        throw EConvertError(QStringLiteral("'%1' is not a valid currency value").arg(text));
    };
    int i = 0;
    const int n = int(text.size());
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    __int128 whole = 0;
    int intDigits = 0;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        whole = whole * 10 + (text[i].unicode() - '0');
        // The check runs after each digit, so whole * Scale later fits in int64, and whole never
        // grows far inside __int128.
        if (whole > __int128(std::numeric_limits<std::int64_t>::max()) / Scale)
            return fail();
        ++i;
        ++intDigits;
    }
    __int128 frac = 0; // first four decimals
    int fracDigits = 0;
    bool pastHalf = false, exactlyHalf = false, any = false;
    int firstExtra = -1;
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
            int dgt = text[i].unicode() - '0';
            // Only four decimals are kept. For rounding, all that matters is the fifth decimal and
            // whether any later digit is nonzero: "1.23456" keeps frac 2345 with firstExtra 6.
            if (fracDigits < 4) {
                frac = frac * 10 + dgt;
            } else if (firstExtra < 0) {
                firstExtra = dgt;
            } else if (dgt != 0) {
                any = true;
            }
            ++fracDigits;
            ++i;
        }
    }
    // Rejects trailing characters, and also a lone sign, a lone "." or empty text, since in those
    // cases no digit was read.
    if (i != n || (intDigits == 0 && fracDigits == 0))
        return fail();
    for (int k = fracDigits; k < 4; ++k)
        frac *= 10;
    __int128 raw = whole * Scale + frac;
    if (firstExtra >= 0) {
        pastHalf = firstExtra > 5 || (firstExtra == 5 && any);
        exactlyHalf = firstExtra == 5 && !any;
        // Half-even on the last kept digit. "1.23456" gives raw 12345, past half, so 12346.
        // "0.00005" gives raw 0, which is even, so it stays 0. "0.00015" gives raw 1, which is
        // odd, so it becomes 2.
        if (pastHalf || (exactlyHalf && raw % 2 != 0))
            raw += 1;
    }
    if (raw > std::numeric_limits<std::int64_t>::max())
        return fail();
    return Currency(std::int64_t(negative ? -raw : raw));
}

QString Currency::toPlainString() const
{
    // Work in unsigned magnitude so the minimum value prints too.
    unsigned long long mag = v_ < 0 ? 0ull - static_cast<unsigned long long>(v_) : static_cast<unsigned long long>(v_);
    unsigned long long whole = mag / Scale;
    unsigned long long frac = mag % Scale;
    QString s = QString::number(whole);
    if (frac != 0) {
        // rightJustified restores the leading zeros of the fraction: raw 10050 gives whole 1 and
        // frac 50, then "0050", then "005", so "1.005".
        QString f = QString::number(frac).rightJustified(4, u'0');
        while (f.endsWith(u'0'))
            f.chop(1);
        s += u'.' + f;
    }
    if (v_ < 0)
        s.prepend(u'-');
    return s;
}

Currency Currency::operator*(Currency o) const
{
    // A product of two raw values carries Scale twice, and one division removes it: 1.5 * 2.5 is
    // 15000 * 25000 / 10000 = 37500, that is 3.75.
    return Currency(divRoundHalfEven(__int128(v_) * o.v_, Scale));
}

Currency Currency::operator/(Currency o) const
{
    if (o.v_ == 0)
        throw Exception(QStringLiteral("Division by zero"));
    // Scaling the dividend first keeps four decimals in the quotient: 1 / 3 is 10000 * 10000 /
    // 30000 = 3333.33, rounded to 3333, that is 0.3333.
    return Currency(divRoundHalfEven(__int128(v_) * Scale, o.v_));
}

Currency Currency::operator/(std::int64_t n) const
{
    if (n == 0)
        throw Exception(QStringLiteral("Division by zero"));
    return Currency(divRoundHalfEven(v_, n));
}

Currency Currency::mulDiv(std::int64_t num, std::int64_t den) const
{
    if (den == 0)
        throw Exception(QStringLiteral("Division by zero"));
    return Currency(divRoundHalfEven(__int128(v_) * num, den));
}

Currency Currency::rounded(int decimals) const
{
    checkDecimals(decimals);
    std::int64_t unit = pow10(4 - decimals);
    // With 2 decimals the unit is 100: raw 12350 (1.235) gives 123 remainder 50, an exact tie on
    // an odd 123, so 124, and the result is 12400 (1.24).
    return Currency(divRoundHalfEven(v_, unit) * unit);
}

Currency Currency::truncated(int decimals) const
{
    checkDecimals(decimals);
    std::int64_t unit = pow10(4 - decimals);
    // Integer division truncates toward zero, so -1.239 cut to 2 decimals is raw -12390 / 100 =
    // -123, giving -1.23.
    return Currency((v_ / unit) * unit);
}

} // namespace nrv

// Currency: a 64-bit fixed-point amount with four decimals, held as an
// integer count of ten-thousandths. All arithmetic is exact integer
// arithmetic; products and quotients go through 128-bit intermediates and
// round to nearest with ties to even (the floating-point unit's default in
// the original runtime). Never use double for amounts.
#pragma once

#include "platform/nrv_platform_export.h"

#include <QString>
#include <compare>
#include <cstdint>

namespace nrv {

class NRV_PLATFORM_EXPORT Currency {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;
    // An amount from a whole number of units (pesetas or euros).
    static constexpr Currency fromUnits(std::int64_t units) { return Currency(units * Scale); }
    // An amount from its raw count of ten-thousandths.
    static constexpr Currency fromRaw(std::int64_t raw) { return Currency(raw); }
    // The nearest amount to a double, ties to even (only for values that
    // arrive as floating point, such as a float field).
    static Currency fromDouble(double v);
    // Exact decimal text "[-]digits[.digits]" with "." as separator; more than
    // four decimals round half-even. Throws EConvertError when it does not read.
    static Currency parseDecimal(const QString& text);

    constexpr std::int64_t raw() const { return v_; }
    double toDouble() const { return double(v_) / Scale; }
    // Plain decimal text with "." and up to four decimals, trailing zeros cut.
    QString toPlainString() const;

    constexpr Currency operator-() const { return Currency(-v_); }
    constexpr Currency operator+(Currency o) const { return Currency(v_ + o.v_); }
    constexpr Currency operator-(Currency o) const { return Currency(v_ - o.v_); }
    Currency& operator+=(Currency o)
    {
        v_ += o.v_;
        return *this;
    }
    Currency& operator-=(Currency o)
    {
        v_ -= o.v_;
        return *this;
    }
    constexpr Currency operator*(std::int64_t n) const { return Currency(v_ * n); }
    // Product of two amounts, rounded half-even to four decimals.
    Currency operator*(Currency o) const;
    // Quotient of two amounts, rounded half-even to four decimals.
    // Throws nrv::Exception on division by zero.
    Currency operator/(Currency o) const;
    // Division by an integer, rounded half-even.
    Currency operator/(std::int64_t n) const;
    // this * num / den with one rounding (half-even), exact in 128 bits.
    Currency mulDiv(std::int64_t num, std::int64_t den) const;

    // Rounded half-even to the given number of decimals (0 to 4).
    Currency rounded(int decimals) const;
    // Cut toward zero to the given number of decimals (0 to 4).
    Currency truncated(int decimals) const;

    constexpr auto operator<=>(const Currency&) const = default;

private:
    constexpr explicit Currency(std::int64_t raw) : v_(raw) {}
    std::int64_t v_ = 0;
};

// n / d rounded to nearest, ties to even; d != 0.
NRV_PLATFORM_EXPORT std::int64_t divRoundHalfEven(__int128 n, __int128 d);

} // namespace nrv

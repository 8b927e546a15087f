// The check digit of national codes: the 7-digit rule over the digits d6..d1.
#pragma once

#include <cstdint>

namespace codnac {

// The decimal digit k (0: units) of c.
inline int digito(std::int64_t c, int k)
{
    for (int i = 0; i < k; ++i)
        c /= 10;
    return int(c % 10);
}

// The sum of the 7-digit rule for the digits d6..d1 of c.
inline int sumaEan(std::int64_t c)
{
    return digito(c, 6) + digito(c, 4) + digito(c, 2) + 3 * (digito(c, 5) + digito(c, 3) + digito(c, 1)) + 27;
}

// The check digit that completes a sum.
inline int control(int s)
{
    return s % 10 == 0 ? 0 : 10 - s % 10;
}

// The 7-digit national code of a 6-digit one.
inline std::int32_t conControl(std::int32_t seis)
{
    const std::int64_t c = std::int64_t(seis) * 10;
    return std::int32_t(c + control(sumaEan(c)));
}

} // namespace codnac

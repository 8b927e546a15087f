// Number and date formatting with the Spanish settings the system always ran
// with, whatever the process locale: decimal ",", thousands ".", date
// separator "/", short date dd/mm/yyyy, long time hh:nn:ss.
//
// FormatFloat/FormatCurr follow the original runtime's picture strings:
// "0" digit, "#" optional digit, "." decimal point, "," thousands (anywhere
// before the point), "E+"/"e-" exponents, quoted literals, and ";" sections
// for positive;negative;zero.  ",0." shows whole units with thousands,
// ",0.##" up to two decimals, ",0.00" exactly two.
#pragma once

#include "platform/Currency.h"
#include "platform/nrv_platform_export.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <cstdint>

namespace nrv {

inline constexpr QChar DecimalSeparator = u',';
inline constexpr QChar ThousandSeparator = u'.';
inline constexpr QChar DateSeparator = u'/';

NRV_PLATFORM_EXPORT QString FormatFloat(const QString& picture, double value);
NRV_PLATFORM_EXPORT QString FormatCurr(const QString& picture, Currency value);

// General format with 15 significant digits, as the original ("1,5", "1000",
// "0,1", "1E20").
NRV_PLATFORM_EXPORT QString FloatToStr(double value);
// Up to four decimals, no thousands ("6,01", "-1000").
NRV_PLATFORM_EXPORT QString CurrToStr(Currency value);
NRV_PLATFORM_EXPORT QString IntToStr(std::int64_t value);

// Decimal integer with optional blanks around it and a sign; throws
// EConvertError "'<text>' is not a valid integer value".
NRV_PLATFORM_EXPORT int StrToInt(const QString& text);
NRV_PLATFORM_EXPORT std::int64_t StrToInt64(const QString& text);
NRV_PLATFORM_EXPORT int StrToIntDef(const QString& text, int fallback);
NRV_PLATFORM_EXPORT bool TryStrToInt(const QString& text, int& out);
// Decimal number with "," as decimal separator (blanks around allowed, an
// exponent allowed); throws EConvertError "'<text>' is not a valid floating point value".
NRV_PLATFORM_EXPORT double StrToFloat(const QString& text);
NRV_PLATFORM_EXPORT bool TryStrToFloat(const QString& text, double& out);
// As StrToFloat but exact to four decimals (no double on the way).
NRV_PLATFORM_EXPORT Currency StrToCurr(const QString& text);
NRV_PLATFORM_EXPORT bool TryStrToCurr(const QString& text, Currency& out);

// dd/mm/yyyy (also d/m/yy: a two-digit year is 19xx from 50, else 20xx;
// a missing year is the current one); throws EConvertError
// "'<text>' is not a valid date".
NRV_PLATFORM_EXPORT QDate StrToDate(const QString& text);
NRV_PLATFORM_EXPORT bool TryStrToDate(const QString& text, QDate& out);
NRV_PLATFORM_EXPORT QString DateToStr(const QDate& date);          // dd/mm/yyyy
NRV_PLATFORM_EXPORT QString TimeToStr(const QTime& time);          // hh:nn:ss
NRV_PLATFORM_EXPORT QString DateTimeToStr(const QDateTime& value); // dd/mm/yyyy hh:nn:ss
// Picture strings of the original runtime: d dd ddd dddd m mm mmm mmmm
// yy yyyy h hh n nn s ss z zzz am/pm "/" ":" and quoted literals; Spanish
// month and day names.
NRV_PLATFORM_EXPORT QString FormatDateTime(const QString& picture, const QDateTime& value);

// Case-insensitive comparison and sort order of Spanish names (es_ES):
// -1, 0 or 1. CompareTextUtf8 gives the same order on UTF-8 bytes.
NRV_PLATFORM_EXPORT int CompareText(const QString& a, const QString& b);
NRV_PLATFORM_EXPORT int CompareTextUtf8(const char* a, qsizetype la, const char* b, qsizetype lb);
NRV_PLATFORM_EXPORT bool SameText(const QString& a, const QString& b);
NRV_PLATFORM_EXPORT QString AnsiUpperCase(const QString& s);
// Trim removes every character <= 0x20 at both ends, as the original did.
NRV_PLATFORM_EXPORT QString Trim(const QString& s);
NRV_PLATFORM_EXPORT QString TrimLeft(const QString& s);
NRV_PLATFORM_EXPORT QString TrimRight(const QString& s);

} // namespace nrv

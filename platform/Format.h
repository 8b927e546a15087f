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

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <cstdint>

namespace nrv {

inline constexpr QChar DecimalSeparator = u',';
inline constexpr QChar ThousandSeparator = u'.';
inline constexpr QChar DateSeparator = u'/';

QString FormatFloat(const QString& picture, double value);
QString FormatCurr(const QString& picture, Currency value);

// General format with 15 significant digits, as the original ("1,5", "1000",
// "0,1", "1E20").
QString FloatToStr(double value);
// Up to four decimals, no thousands ("6,01", "-1000").
QString CurrToStr(Currency value);
QString IntToStr(std::int64_t value);

// Decimal integer with optional blanks around it and a sign; throws
// EConvertError "'<text>' is not a valid integer value".
int StrToInt(const QString& text);
std::int64_t StrToInt64(const QString& text);
int StrToIntDef(const QString& text, int fallback);
bool TryStrToInt(const QString& text, int& out);
// Decimal number with "," as decimal separator (blanks around allowed, an
// exponent allowed); throws EConvertError "'<text>' is not a valid floating point value".
double StrToFloat(const QString& text);
bool TryStrToFloat(const QString& text, double& out);
// As StrToFloat but exact to four decimals (no double on the way).
Currency StrToCurr(const QString& text);
bool TryStrToCurr(const QString& text, Currency& out);

// dd/mm/yyyy (also d/m/yy: a two-digit year is 19xx from 50, else 20xx;
// a missing year is the current one); throws EConvertError
// "'<text>' is not a valid date".
QDate StrToDate(const QString& text);
bool TryStrToDate(const QString& text, QDate& out);
QString DateToStr(const QDate& date);          // dd/mm/yyyy
QString TimeToStr(const QTime& time);          // hh:nn:ss
QString DateTimeToStr(const QDateTime& value); // dd/mm/yyyy hh:nn:ss
// Picture strings of the original runtime: d dd ddd dddd m mm mmm mmmm
// yy yyyy h hh n nn s ss z zzz am/pm "/" ":" and quoted literals; Spanish
// month and day names.
QString FormatDateTime(const QString& picture, const QDateTime& value);

// Case-insensitive comparison and sort order of Spanish names (es_ES):
// -1, 0 or 1. CompareTextUtf8 gives the same order on UTF-8 bytes.
int CompareText(const QString& a, const QString& b);
int CompareTextUtf8(const char* a, qsizetype la, const char* b, qsizetype lb);
bool SameText(const QString& a, const QString& b);
QString AnsiUpperCase(const QString& s);
// Trim removes every character <= 0x20 at both ends, as the original did.
QString Trim(const QString& s);
QString TrimLeft(const QString& s);
QString TrimRight(const QString& s);

} // namespace nrv

/*
 * Converts numbers, currency amounts and dates to and from text with fixed separators (decimal
 * ",", thousands ".", date "/"), whatever the locale. For numeric output, fromDouble or
 * fromCurrency first turns the value into a Decimal (a sign, a digit string and a power of ten),
 * and roundToDigits rounds it. splitSections then picks the positive, negative or zero section of
 * the picture, scanSection turns it into tokens, and applyFixed or applyScientific walks those
 * tokens; generalText covers empty pictures and oversized values. Parsing runs the other way:
 * scanNumber builds a Decimal for decimalToDouble or decimalToCurrency, while parseInt64 and
 * scanDate handle integers and dates. The Str* entry points throw EConvertError where the Try*
 * forms return false.
 */
#include "platform/Format.h"

#include "platform/Exceptions.h"

#include <QLocale>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace nrv {

namespace {

// ---------------------------------------------------------------------------
// Decimal form of a number: value = 0.digits * 10^exponent (no leading or
// trailing zeros in digits; digits empty for zero).

struct Decimal {
    // The sign is kept apart so that digits always hold the magnitude. It is also set for negative
    // infinity, so special values keep their sign.
    bool negative = false;
    QString digits;
    // Power of ten applied to 0.digits: 12.5 is digits "125" with exponent 2, and 0.05 is "5" with
    // exponent -1.
    int exponent = 0;
    bool special = false; // INF or NAN
};

// Restores the canonical form. Each leading zero removed lowers the exponent by one, so "0125"
// with exponent 3 becomes "125" with exponent 2. Trailing zeros sit after the point and go without
// changing the exponent. A value with no digits left is zero and gets exponent 0, so zero has one
// form and callers can test it with digits.isEmpty().
void normalise(Decimal& d)
{
    int lead = 0;
    while (lead < d.digits.size() && d.digits[lead] == u'0')
        ++lead;
    d.digits.remove(0, lead);
    d.exponent -= lead;
    while (d.digits.endsWith(u'0'))
        d.digits.chop(1);
    if (d.digits.isEmpty())
        d.exponent = 0;
}

// Keeps count digits (count may be <= 0), rounding half away from zero.
void roundToDigits(Decimal& d, int count)
{
    // There is nothing to drop when the value has no more digits than asked for.
    if (count >= d.digits.size())
        return;
    // A negative count puts the rounding position above the first digit, so the value is under
    // half a unit: 0.006 (digits "6", exponent -2) kept to one decimal gives count -1 and becomes
    // zero. A count of 0 still falls through, because the first digit can round up to a whole
    // unit.
    if (count < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    // Only the first dropped digit decides. Rounding works on the magnitude and leaves the sign
    // alone, so halves go away from zero.
    bool up = d.digits[count].unicode() >= '5';
    QString kept = d.digits.left(count);
    if (up) {
        int i = count - 1;
        // Carries through trailing nines. With digits "995", exponent 0 and count 2, the kept "99"
        // turns into "00" and the carry runs off the front. A "1" is then prepended and the
        // exponent rises to 1, so 0.995 becomes 1 once normalise drops the zeros.
        while (i >= 0 && kept[i] == u'9') {
            kept[i] = u'0';
            --i;
        }
        if (i < 0) {
            kept.prepend(u'1');
            d.exponent += 1;
        } else {
            kept[i] = QChar(kept[i].unicode() + 1);
        }
    }
    d.digits = kept;
    normalise(d);
}

Decimal fromDouble(double v)
{
    Decimal d;
    if (std::isnan(v) || std::isinf(v)) {
        d.special = true;
        d.negative = std::signbit(v);
        return d;
    }
    d.negative = std::signbit(v) && v != 0.0;
    if (v == 0.0)
        return d;
    // 18 significant digits, as the original's conversion of the value.
    QString e = QString::number(std::fabs(v), 'e', 17); // d.ddddde[+-]xx
    int ePos = int(e.indexOf(u'e'));
    QString mant = e.left(ePos);
    mant.remove(u'.');
    d.digits = mant;
    // Scientific notation puts one digit before the point, but Decimal reads its digits as 0.ddd,
    // hence the +1. For example, 1.5 prints as "1.50000000000000000e+00", which gives digits "15"
    // and exponent 1 after normalise.
    d.exponent = e.mid(ePos + 1).toInt() + 1;
    normalise(d);
    return d;
}

Decimal fromCurrency(Currency c)
{
    Decimal d;
    std::int64_t raw = c.raw();
    d.negative = raw < 0;
    // The magnitude is negated in unsigned arithmetic so that the most negative raw value cannot
    // overflow.
    unsigned long long mag =
        raw < 0 ? 0ull - static_cast<unsigned long long>(raw) : static_cast<unsigned long long>(raw);
    d.digits = QString::number(mag);
    // The raw value counts ten-thousandths, so its last four digits are decimals: raw 60100 gives
    // digits "60100" with exponent 1, which normalises to "601", that is 6.01.
    d.exponent = int(d.digits.size()) - 4;
    normalise(d);
    return d;
}

// ---------------------------------------------------------------------------
// Picture strings.

struct Token {
    // One picture element: a digit placeholder, the decimal point, a run of literal text, or an
    // exponent marker with its sign.
    enum Kind { Digit, Point, Literal, Exponent } kind;
    QChar ch;     // '0' or '#' for Digit; 'E'/'e' for Exponent
    QString text; // literal text
    QChar sign;   // '+' or '-' for Exponent
    // Minimum width of the exponent, taken from the '0's after the sign, at most 4.
    int expDigits = 0;
};

struct Section {
    std::vector<Token> tokens;
    // Number of '0' and '#' placeholders in the mantissa. Placeholders after an exponent are
    // literal text and are not counted.
    int digitCount = 0;
    // Number of placeholders before the point; a picture without a point treats all placeholders
    // as integer ones.
    int decimalIndex = -1;
    // Both fields count placeholders, not tokens: in "#0.0#", firstDigit is 1 and lastDigit is 3.
    // firstDigit stays at the int maximum when the picture has no '0'.
    int firstDigit = std::numeric_limits<int>::max(); // index of the first '0'
    int lastDigit = 0;                                // index after the last '0'
    // Set by any ',' before the point; commas after the point are dropped.
    bool thousands = false;
    // Set once an exponent is met; the mantissa then rounds to significant digits rather than to
    // decimals.
    bool scientific = false;
};

// Splits the picture at ";" outside quotes.
QStringList splitSections(const QString& picture)
{
    QStringList out;
    QString cur;
    // Holds the opening quote while inside a quoted run, which only the same character closes. The
    // quotes stay in the section text so scanSection can read them again. An unclosed quote
    // swallows the rest of the picture, semicolons included.
    QChar quote;
    for (QChar c : picture) {
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            cur += c;
        } else if (c == u';') {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last section is always appended, so the list has at least one entry, and "a;" yields "a"
    // plus an empty section.
    out << cur;
    return out;
}

// Splits one section into tokens and records its placeholder layout in the Section counters.
Section scanSection(const QString& s)
{
    Section sec;
    // Joins consecutive literal characters into a single Literal token.
    auto literal = [&](const QString& t) {
        if (!sec.tokens.empty() && sec.tokens.back().kind == Token::Literal)
            sec.tokens.back().text += t;
        else
            sec.tokens.push_back({Token::Literal, QChar(), t, QChar(), 0});
    };
    for (int i = 0; i < s.size(); ++i) {
        QChar c = s[i];
        // Quoted text becomes literal without its quotes, and an unclosed quote runs to the end of
        // the section. Setting i to the closing quote lets the loop increment step past it.
        if (c == u'"' || c == u'\'') {
            int end = int(s.indexOf(c, i + 1));
            if (end < 0)
                end = int(s.size());
            literal(s.mid(i + 1, end - i - 1));
            i = end;
        } else if (c == u'0' || c == u'#') {
            // After an exponent, '0' and '#' are plain text, because the exponent marker has
            // already taken its own zeros.
            if (sec.scientific) {
                literal(QString(c));
                continue;
            }
            if (c == u'0') {
                if (sec.firstDigit == std::numeric_limits<int>::max())
                    sec.firstDigit = sec.digitCount;
                sec.lastDigit = sec.digitCount + 1;
            }
            sec.tokens.push_back({Token::Digit, c, QString(), QChar(), 0});
            ++sec.digitCount;
        } else if (c == u'.') {
            // Only the first point counts, and none after an exponent; later points vanish from
            // the output.
            if (sec.decimalIndex < 0 && !sec.scientific) {
                sec.decimalIndex = sec.digitCount;
                sec.tokens.push_back({Token::Point, c, QString(), QChar(), 0});
            }
        } else if (c == u',') {
            if (sec.decimalIndex < 0)
                sec.thousands = true;
        } else if ((c == u'E' || c == u'e') && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-') &&
                   !sec.scientific) {
            Token t{Token::Exponent, c, QString(), s[i + 1], 0};
            i += 2;
            // Zeros after the sign set the exponent width, up to four. A fifth zero is left for
            // the loop, which then treats it as literal text.
            while (i < s.size() && s[i] == u'0' && t.expDigits < 4) {
                ++t.expDigits;
                ++i;
            }
            // Steps back one so the loop increment lands on the first character after the
            // exponent.
            --i;
            sec.scientific = true;
            sec.tokens.push_back(t);
        } else {
            literal(QString(c));
        }
    }
    // Without a point, every placeholder is an integer placeholder.
    if (sec.decimalIndex < 0)
        sec.decimalIndex = sec.digitCount;
    return sec;
}

// Lays out a value that is already rounded to the section's decimal placeholders. Integer digits
// are padded with zeros up to the '0' placeholders, and the first integer placeholder absorbs any
// digits beyond the placeholder count. Thousands separators follow each digit's place. Fraction
// digits show between the forced count and the available count.
QString applyFixed(const Section& sec, const Decimal& d, bool minus)
{
    // Integer and fraction digits of the (already rounded) value.
    QString intDigits, fracDigits;
    // Splits the digits at the point: "12345" with exponent 3 gives "123" and "45"; "12" with
    // exponent 5 gives "12000" and no fraction; "5" with exponent -1 gives no integer digits and
    // fraction "05".
    if (d.exponent > 0) {
        intDigits = d.digits.left(d.exponent);
        if (intDigits.size() < d.exponent)
            intDigits += QString(d.exponent - intDigits.size(), u'0');
        fracDigits = d.digits.mid(d.exponent);
    } else {
        fracDigits = QString(-d.exponent, u'0') + d.digits;
    }
    const int places = sec.decimalIndex; // integer placeholders
    // Placeholders from the first '0' to the point set the fewest integer digits shown: "#00.#"
    // has 3 integer placeholders and firstDigit 1, so 5 prints as "05".
    const int minInt = sec.firstDigit < places ? places - sec.firstDigit : 0;
    if (intDigits.size() < minInt)
        intDigits = QString(minInt - intDigits.size(), u'0') + intDigits;
    const int fracPlaces = sec.digitCount - sec.decimalIndex;
    // Fraction placeholders up to the last '0' always show, while '#' ones show only while digits
    // remain. With "0.0#", 1.5 gives "1,5" and 1 gives "1,0"; with "0.00", 1.5 gives "1,50".
    const int forcedFrac = std::max(0, sec.lastDigit - sec.decimalIndex);
    const int fracShown = std::min<int>(fracPlaces, std::max<int>(int(fracDigits.size()), forcedFrac));

    QString out;
    if (minus)
        out += u'-';
    const int n = int(intDigits.size());
    // Writes intDigits[from, to) with a separator after each digit whose place is 4, 7, 10 and so
    // on, so 1234567 becomes "1.234.567".
    auto putInt = [&](int from, int to) { // digit indices [from, to) of intDigits
        for (int k = from; k < to; ++k) {
            out += intDigits[k];
            int place = n - k; // 1 = units
            if (sec.thousands && place > 1 && (place - 1) % 3 == 0)
                out += ThousandSeparator;
        }
    };
    int digitIndex = 0;
    bool intDone = false;
    for (const Token& t : sec.tokens) {
        switch (t.kind) {
        case Token::Literal: out += t.text; break;
        case Token::Digit:
            if (digitIndex < places) {
                int place = places - digitIndex; // place this placeholder stands for
                // The first integer placeholder writes every digit above the placeholders as well
                // as its own: picture "00" with digits "1234" writes "123" here and "4" at the
                // second placeholder. Later placeholders write their place's digit only when the
                // value reaches that place, since minInt has already padded the forced zeros.
                if (digitIndex == 0) {
                    putInt(0, std::max(0, n - place + 1));
                } else if (place <= n) {
                    putInt(n - place, n - place + 1);
                }
                if (digitIndex == places - 1)
                    intDone = true;
            } else {
                if (!intDone) { // no integer placeholder: digits go before the point
                    putInt(0, n);
                    intDone = true;
                }
                int j = digitIndex - places;
                // Fraction placeholders past fracShown print nothing, and ones past the available
                // digits print forced zeros.
                if (j < fracShown)
                    out += j < fracDigits.size() ? fracDigits[j] : QChar(u'0');
            }
            ++digitIndex;
            break;
        case Token::Point:
            if (!intDone) {
                putInt(0, n);
                intDone = true;
            }
            // The separator shows only when a fraction digit follows, so "0.##" formats 3 as "3".
            if (fracShown > 0)
                out += DecimalSeparator;
            break;
        case Token::Exponent: break;
        }
    }
    // A section with no placeholders still shows the integer digits, after all the literal text.
    if (!intDone)
        putInt(0, n);
    return out;
}

// Lays out a value that is already rounded to digitCount significant digits. decimalIndex of those
// digits go before the point, and the exponent is shifted to match. For example, 1234.5 (digits
// "12345", exponent 4) with "0.00E+00" is rounded to "123"; one place before the point gives
// exponent 3, and the output is "1,23E+03". Zero has no digits and exponent 0.
QString applyScientific(const Section& sec, Decimal d, bool minus)
{
    // digitCount significant digits; decimalIndex of them before the point.
    const int places = sec.decimalIndex;
    int exp = d.digits.isEmpty() ? 0 : d.exponent - places;
    QString digits = d.digits;
    const int fracPlaces = sec.digitCount - places;
    const int forcedFrac = std::max(0, sec.lastDigit - places);
    const int fracAvail = std::max(0, int(digits.size()) - places);
    const int fracShown = std::min(fracPlaces, std::max(fracAvail, forcedFrac));
    QString out;
    if (minus)
        out += u'-';
    int digitIndex = 0;
    for (const Token& t : sec.tokens) {
        switch (t.kind) {
        case Token::Literal: out += t.text; break;
        case Token::Digit:
            if (digitIndex < places) {
                // Integer placeholders beyond the value's digits print '0' only from the first '0'
                // placeholder on, so a leading '#' stays empty.
                if (digitIndex < digits.size())
                    out += digits[digitIndex];
                else if (digitIndex >= sec.firstDigit || digitIndex < int(digits.size()))
                    out += u'0';
            } else if (digitIndex - places < fracShown) {
                // Fraction placeholders take the next significant digits and pad with zeros up to
                // fracShown.
                out += digitIndex < digits.size() ? digits[digitIndex] : QChar(u'0');
            }
            ++digitIndex;
            break;
        case Token::Point:
            if (fracShown > 0)
                out += DecimalSeparator;
            break;
        case Token::Exponent: {
            out += t.ch;
            // A negative exponent always shows its '-'. A positive one gets '+' only under "E+"
            // and no sign under "E-". The digits are zero-padded to the picture's width, never
            // cut.
            if (exp < 0)
                out += u'-';
            else if (t.sign == u'+')
                out += u'+';
            out += QString::number(std::abs(exp)).rightJustified(t.expDigits, u'0');
            break;
        }
        }
    }
    return out;
}

QString generalText(const Decimal& d, int precision);

// Formats a Decimal with a picture. Rounding uses the first section's layout and happens before a
// section is chosen, so a value that rounds to zero takes the zero section and one that stays
// negative takes the negative section. A missing or empty section falls back to the first.
QString formatPicture(const QString& picture, Decimal value, bool isCurrency)
{
    // Infinities and NaN bypass the picture, and a currency value never shows the '-'.
    if (value.special)
        return value.negative && !isCurrency ? QStringLiteral("-INF") : QStringLiteral("INF");
    // An empty picture means general format, with 19 significant digits for currency and 15
    // otherwise.
    if (picture.isEmpty())
        return generalText(value, isCurrency ? 19 : 15);
    const QStringList sections = splitSections(picture);
    Section sec = scanSection(sections[0]);
    if (sec.scientific) {
        // Scientific pictures keep digitCount significant digits, at least one, so a picture
        // without placeholders still shows a digit.
        roundToDigits(value, std::max(1, sec.digitCount));
    } else {
        // Doubles are first cut to 18 significant digits and then to the fraction placeholders.
        // The count is the integer digits plus the fraction places: 1.25 with "0.0" keeps 1 + 1 =
        // 2 digits and becomes 1,3.
        if (!isCurrency)
            roundToDigits(value, 18);
        roundToDigits(value, value.exponent + (sec.digitCount - sec.decimalIndex));
        // A double with more than 18 integer digits cannot be laid out here, so it switches to
        // general text.
        if (value.exponent > 18 && !isCurrency)
            return generalText(value, 15);
    }
    bool zero = value.digits.isEmpty();
    int index = 0;
    if (zero)
        index = 2;
    else if (value.negative)
        index = 1;
    if (index > 0 && index < sections.size() && !sections[index].isEmpty())
        sec = scanSection(sections[index]);
    else
        index = 0;
    // The sign is shown only for a value that is not zero once rounded.
    bool minus = index == 0 && value.negative && !zero;
    return sec.scientific ? applyScientific(sec, value, minus) : applyFixed(sec, value, minus);
}

// The original's general format: fixed while the integer digits fit the
// precision and the value is at least 0.00001, else scientific ("1E20").
QString generalText(const Decimal& value, int precision)
{
    if (value.special)
        return value.negative ? QStringLiteral("-INF") : QStringLiteral("INF");
    Decimal d = value;
    roundToDigits(d, precision);
    if (d.digits.isEmpty())
        return QStringLiteral("0");
    QString out = d.negative ? QStringLiteral("-") : QString();
    // 0.00001 has digits "1" with exponent -4 and stays fixed as "0,00001", while 0.000001 has
    // exponent -5 and becomes "1E-6". 1E20 has exponent 21, above 15, and prints as "1E20" because
    // the shown exponent is one less.
    if (d.exponent > precision || d.exponent < -4) {
        out += d.digits[0];
        if (d.digits.size() > 1)
            out += DecimalSeparator + d.digits.mid(1);
        int e = d.exponent - 1;
        out += u'E';
        if (e < 0)
            out += u'-';
        out += QString::number(std::abs(e));
        return out;
    }
    // Values below one get "0," followed by -exponent zeros and then the digits: "5" with exponent
    // -1 gives "0,05".
    if (d.exponent <= 0) {
        out += u'0';
        out += DecimalSeparator;
        out += QString(-d.exponent, u'0') + d.digits;
    } else {
        // Integer digits are padded with zeros up to the exponent, so "1" with exponent 4 gives
        // "1000", with no separator because there is no fraction.
        QString ip = d.digits.left(d.exponent);
        if (ip.size() < d.exponent)
            ip += QString(d.exponent - ip.size(), u'0');
        out += ip;
        QString fp = d.digits.mid(d.exponent);
        if (!fp.isEmpty())
            out += DecimalSeparator + fp;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Number parsing: [blanks][sign]digits[,digits][(E|e)[sign]digits][blanks]

bool isAsciiDigit(QChar c)
{
    // Only ASCII 0-9 count; other Unicode digits are rejected.
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Parses trimmed text into a Decimal and fails on anything outside the pattern above; out is
// written only on success.
bool scanNumber(const QString& text, Decimal& out)
{
    const QString s = Trim(text);
    int i = 0;
    const int n = int(s.size());
    Decimal d;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        d.negative = s[i] == u'-';
        ++i;
    }
    int intCount = 0, fracCount = 0;
    QString digits;
    while (i < n && isAsciiDigit(s[i])) {
        digits += s[i++];
        ++intCount;
    }
    // The decimal separator is ','. A '.' is left unread and makes the parse fail further down.
    if (i < n && s[i] == DecimalSeparator) {
        ++i;
        while (i < n && isAsciiDigit(s[i])) {
            digits += s[i++];
            ++fracCount;
        }
    }
    // At least one mantissa digit is needed: ",5" parses, while "," or "E5" alone fail.
    if (intCount + fracCount == 0)
        return false;
    long long exp = 0;
    if (i < n && (s[i] == u'E' || s[i] == u'e')) {
        ++i;
        bool eneg = false;
        if (i < n && (s[i] == u'+' || s[i] == u'-')) {
            eneg = s[i] == u'-';
            ++i;
        }
        int ed = 0;
        while (i < n && isAsciiDigit(s[i])) {
            // The exponent stops growing once it reaches 100000, so long input cannot overflow;
            // the remaining digits are still consumed.
            if (exp < 100000)
                exp = exp * 10 + (s[i].unicode() - '0');
            ++i;
            ++ed;
        }
        // An 'E' without digits, as in "1E", fails.
        if (ed == 0)
            return false;
        if (eneg)
            exp = -exp;
    }
    // Anything left over, inner blanks included, makes the text invalid.
    if (i != n)
        return false;
    d.digits = digits;
    // The digits before the separator set the exponent, plus any E part: "12,5" gives digits "125"
    // with exponent 2. normalise then removes leading zeros.
    d.exponent = int(intCount + exp);
    normalise(d);
    out = d;
    return true;
}

// Hands the digits to strtod as "0.<digits>e<exponent>", so the double comes from one conversion
// of the whole digit string. Magnitudes beyond the double range come back infinite.
double decimalToDouble(const Decimal& d)
{
    if (d.digits.isEmpty())
        return d.negative ? -0.0 : 0.0;
    QByteArray c = (d.negative ? "-0." : "0.") + d.digits.toLatin1() + 'e' + QByteArray::number(d.exponent);
    return std::strtod(c.constData(), nullptr);
}

// Exact to four decimals, ties to even; false when out of range.
bool decimalToCurrency(const Decimal& d, Currency& out)
{
    // Zero has no digits and is accepted whatever its exponent.
    if (d.digits.isEmpty()) {
        out = Currency();
        return true;
    }
    // Digits that make up whole ten-thousandths.
    int keep = d.exponent + 4;
    // keep counts the whole ten-thousandths digits. 10^19 already exceeds the int64 range, so more
    // than 19 of them cannot fit; exactly 19 are checked after rounding.
    if (keep > 19)
        return false;
    __int128 raw = 0;
    // Missing digits count as zeros: 6.015 (digits "6015", exponent 1) has keep 5 and raw 60150.
    for (int k = 0; k < keep; ++k)
        raw = raw * 10 + (k < d.digits.size() ? d.digits[k].unicode() - '0' : 0);
    auto digitAt = [&](int k) { return k >= 0 && k < d.digits.size() ? d.digits[k].unicode() - '0' : 0; };
    // The dropped digits decide the rounding: more than a half rounds up, and an exact half rounds
    // to an even raw. 0.00015 keeps "1", sees a 5 with nothing after it and an odd raw, so raw
    // becomes 2, while 0.00005 stays 0. With keep below zero, digitAt yields 0 and the value
    // rounds to zero.
    if (keep < d.digits.size()) {
        int first = digitAt(keep);
        bool rest = false;
        for (int k = std::max(keep + 1, 0); k < d.digits.size(); ++k)
            if (d.digits[k] != u'0')
                rest = true;
        if (first > 5 || (first == 5 && (rest || raw % 2 != 0)))
            raw += 1;
    }
    // The range check uses the magnitude, before the sign is applied.
    if (raw > std::numeric_limits<std::int64_t>::max())
        return false;
    out = Currency::fromRaw(std::int64_t(d.negative ? -raw : raw));
    return true;
}

// Parses an optional sign followed by ASCII digits only, rejecting inner blanks, and accepts the
// result only within [lo, hi].
bool parseInt64(const QString& text, std::int64_t& out, std::int64_t lo, std::int64_t hi)
{
    const QString s = Trim(text);
    int i = 0;
    const int n = int(s.size());
    bool neg = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        neg = s[i] == u'-';
        ++i;
    }
    // A sign alone, or empty text, is not a number.
    if (i == n)
        return false;
    __int128 v = 0;
    for (; i < n; ++i) {
        if (!isAsciiDigit(s[i]))
            return false;
        v = v * 10 + (s[i].unicode() - '0');
        // Stops once the magnitude passes 2^64. That is beyond every int64, yet it still lets
        // -2^63 reach the range test and keeps the __int128 far from overflow.
        if (v > (__int128(1) << 64))
            return false;
    }
    if (neg)
        v = -v;
    if (v < lo || v > hi)
        return false;
    out = std::int64_t(v);
    return true;
}

// ---------------------------------------------------------------------------
// Dates.

const char16_t* const ShortMonths[12] = {u"ene", u"feb", u"mar", u"abr", u"may", u"jun",
                                         u"jul", u"ago", u"sep", u"oct", u"nov", u"dic"};
// Month names are indexed by month - 1.
const char16_t* const LongMonths[12] = {u"enero", u"febrero", u"marzo",      u"abril",   u"mayo",      u"junio",
                                        u"julio", u"agosto",  u"septiembre", u"octubre", u"noviembre", u"diciembre"};
// Sunday first.
const char16_t* const ShortDays[7] = {u"dom", u"lun", u"mar", u"mié", u"jue", u"vie", u"sáb"};
// Day tables are indexed by dayOfWeek() % 7, which maps Qt's Sunday (7) to 0.
const char16_t* const LongDays[7] = {u"domingo", u"lunes", u"martes", u"miércoles", u"jueves", u"viernes", u"sábado"};

// Zero-pads to at least two digits; longer numbers are kept whole.
QString two(int v)
{
    return QString::number(v).rightJustified(2, u'0');
}

// Reads day, month and an optional year in that order, separated by the date separator, with
// blanks allowed around each number.
bool scanDate(const QString& text, QDate& out)
{
    const QString s = Trim(text);
    int i = 0;
    const int n = int(s.size());
    int values[3] = {0, 0, 0};
    int digitsOf[3] = {0, 0, 0};
    int count = 0;
    while (count < 3) {
        while (i < n && s[i] == u' ')
            ++i;
        int v = 0, nd = 0;
        while (i < n && isAsciiDigit(s[i])) {
            // Digits past the sixth are counted but not accumulated; a field of more than 4 digits
            // is rejected anyway.
            if (nd < 6)
                v = v * 10 + (s[i].unicode() - '0');
            ++nd;
            ++i;
        }
        // An empty field, or one longer than four digits, fails.
        if (nd == 0 || nd > 4)
            return false;
        values[count] = v;
        digitsOf[count] = nd;
        ++count;
        while (i < n && s[i] == u' ')
            ++i;
        // A separator after the third number is not consumed, so "1/2/2024/" fails the end test.
        if (i < n && s[i] == DateSeparator && count < 3) {
            ++i;
            continue;
        }
        break;
    }
    if (i != n || count < 2)
        return false;
    int day = values[0], month = values[1];
    int year;
    if (count == 2) {
        year = QDate::currentDate().year();
    } else {
        year = values[2];
        // One- or two-digit years are windowed: 49 gives 2049, 50 gives 1950 and "7" gives 2007.
        // Three or four digits are taken as written.
        if (digitsOf[2] <= 2)
            year += year >= 50 ? 1900 : 2000;
    }
    if (year < 1 || year > 9999)
        return false;
    // QDate checks the day against the month and leap years, so a 31st of April fails.
    QDate d(year, month, day);
    if (!d.isValid())
        return false;
    out = d;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

QString FormatFloat(const QString& picture, double value)
{
    // Double pictures round to 18 significant digits first and fall back to general text for huge
    // values.
    return formatPicture(picture, fromDouble(value), false);
}

QString FormatCurr(const QString& picture, Currency value)
{
    // Currency values are exact to four decimals, so formatPicture skips the 18-digit cut and the
    // general-text fallback.
    return formatPicture(picture, fromCurrency(value), true);
}

QString FloatToStr(double value)
{
    // Uses 15 significant digits and no thousands separators.
    return generalText(fromDouble(value), 15);
}

QString CurrToStr(Currency value)
{
    // Replaces each '.' in Currency's plain text with the decimal separator.
    QString s = value.toPlainString();
    s.replace(u'.', DecimalSeparator);
    return s;
}

QString IntToStr(std::int64_t value)
{
    // Plain digits with a leading '-' when negative; no thousands separators.
    return QString::number(value);
}

static QString invalidInteger(const QString& text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}
static QString invalidFloat(const QString& text)
{
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

int StrToInt(const QString& text)
{
    std::int64_t v;
    // Only the int range is accepted, so "2147483648" throws even though it fits an int64.
    if (!parseInt64(text, v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
        throw EConvertError(invalidInteger(text));
    return int(v);
}

std::int64_t StrToInt64(const QString& text)
{
    std::int64_t v;
    if (!parseInt64(text, v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()))
        throw EConvertError(invalidInteger(text));
    return v;
}

int StrToIntDef(const QString& text, int fallback)
{
    int v;
    // Falls back on any invalid or out-of-range text, empty text included.
    return TryStrToInt(text, v) ? v : fallback;
}

bool TryStrToInt(const QString& text, int& out)
{
    std::int64_t v;
    if (!parseInt64(text, v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
        return false;
    out = int(v);
    return true;
}

double StrToFloat(const QString& text)
{
    double v;
    if (!TryStrToFloat(text, v))
        throw EConvertError(invalidFloat(text));
    return v;
}

bool TryStrToFloat(const QString& text, double& out)
{
    Decimal d;
    // Fails on bad syntax and on overflow to infinity; out is untouched on failure.
    if (!scanNumber(text, d))
        return false;
    double v = decimalToDouble(d);
    if (std::isinf(v))
        return false;
    out = v;
    return true;
}

Currency StrToCurr(const QString& text)
{
    Currency v;
    if (!TryStrToCurr(text, v))
        throw EConvertError(invalidFloat(text));
    return v;
}

bool TryStrToCurr(const QString& text, Currency& out)
{
    Decimal d;
    // Converts straight from the parsed digits, never through a double. It fails on bad syntax or
    // on values beyond the Currency range, leaving out untouched.
    if (!scanNumber(text, d))
        return false;
    return decimalToCurrency(d, out);
}

QDate StrToDate(const QString& text)
{
    QDate d;
    if (!scanDate(text, d))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return d;
}

bool TryStrToDate(const QString& text, QDate& out)
{
    return scanDate(text, out);
}

QString DateToStr(const QDate& date)
{
    // An invalid date gives empty text.
    if (!date.isValid())
        return QString();
    return two(date.day()) + DateSeparator + two(date.month()) + DateSeparator +
           QString::number(date.year()).rightJustified(4, u'0');
}

QString TimeToStr(const QTime& time)
{
    // Uses the 24-hour clock, without milliseconds.
    return two(time.hour()) + u':' + two(time.minute()) + u':' + two(time.second());
}

QString DateTimeToStr(const QDateTime& value)
{
    return DateToStr(value.date()) + u' ' + TimeToStr(value.time());
}

// Walks the picture left to right and treats each run of one letter, in any case, as one field.
QString FormatDateTime(const QString& picture, const QDateTime& value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    // 12-hour clock when the picture holds an am/pm marker.
    const QString lower = picture.toLower();
    // Decided for the whole picture up front, since the marker usually comes after the hour it
    // affects.
    const bool twelve = lower.contains(QLatin1String("am/pm")) || lower.contains(QLatin1String("a/p")) ||
                        lower.contains(QLatin1String("ampm"));
    QString out;
    // Makes "m" or "mm" right after an hour field mean minutes, as in "hh:mm". Separators, quoted
    // and plain text leave it set, while every other field clears it.
    bool lastWasHour = false;
    const int n = int(picture.size());
    int i = 0;
    // Counts the repeats of c from i, ignoring case, and moves i past them.
    auto run = [&](QChar c) {
        int k = i;
        while (k < n && picture[k].toLower() == c)
            ++k;
        int len = k - i;
        i = k;
        return len;
    };
    while (i < n) {
        QChar c = picture[i];
        QChar lc = c.toLower();
        // Quoted text is copied without its quotes; an unclosed quote runs to the end.
        if (c == u'"' || c == u'\'') {
            int end = int(picture.indexOf(c, i + 1));
            if (end < 0)
                end = n;
            out += picture.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (lc == u'd') {
            int len = run(u'd');
            int dow = date.dayOfWeek() % 7; // 0 = Sunday
            // One to four d's give the day number, the padded day, the short day name and the long
            // day name. Five give the short date. Six or more give the long day name, the day, the
            // long month name and the year.
            if (len == 1)
                out += QString::number(date.day());
            else if (len == 2)
                out += two(date.day());
            else if (len == 3)
                out += QString::fromUtf16(ShortDays[dow]);
            else if (len == 4)
                out += QString::fromUtf16(LongDays[dow]);
            else if (len == 5)
                out += DateToStr(date);
            else
                out += QString::fromUtf16(LongDays[dow]) + QStringLiteral(", ") + QString::number(date.day()) +
                       QStringLiteral(" de ") + QString::fromUtf16(LongMonths[date.month() - 1]) +
                       QStringLiteral(" de ") + QString::number(date.year());
            lastWasHour = false;
        } else if (lc == u'm') {
            int len = run(u'm');
            // Three or more m's always give month names, even after an hour.
            if (lastWasHour && len <= 2) {
                out += len == 1 ? QString::number(time.minute()) : two(time.minute());
            } else if (len == 1) {
                out += QString::number(date.month());
            } else if (len == 2) {
                out += two(date.month());
            } else if (len == 3) {
                out += QString::fromUtf16(ShortMonths[date.month() - 1]);
            } else {
                out += QString::fromUtf16(LongMonths[date.month() - 1]);
            }
            lastWasHour = false;
        } else if (lc == u'y') {
            int len = run(u'y');
            // One or two y's give the last two digits of the year; three or more give four digits.
            out += len <= 2 ? two(date.year() % 100) : QString::number(date.year()).rightJustified(4, u'0');
            lastWasHour = false;
        } else if (lc == u'h') {
            int len = run(u'h');
            int h = time.hour();
            // Noon and midnight both show as 12.
            if (twelve) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += len == 1 ? QString::number(h) : two(h);
            lastWasHour = true;
        } else if (lc == u'n') {
            int len = run(u'n');
            out += len == 1 ? QString::number(time.minute()) : two(time.minute());
            lastWasHour = false;
        } else if (lc == u's') {
            int len = run(u's');
            out += len == 1 ? QString::number(time.second()) : two(time.second());
            lastWasHour = false;
        } else if (lc == u'z') {
            int len = run(u'z');
            // Two or more z's pad the milliseconds to three digits.
            out += len == 1 ? QString::number(time.msec()) : QString::number(time.msec()).rightJustified(3, u'0');
            lastWasHour = false;
        } else if (lc == u'a' && picture.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            QString m = time.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            if (picture[i].isUpper())
                m = m.toUpper();
            out += m;
            i += 5;
            lastWasHour = false;
        } else if (lc == u'a' && picture.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            QString m = time.hour() < 12 ? QStringLiteral("a") : QStringLiteral("p");
            if (picture[i].isUpper())
                m = m.toUpper();
            out += m;
            i += 3;
            lastWasHour = false;
        } else if (lc == u'a' && picture.mid(i, 4).compare(QLatin1String("ampm"), Qt::CaseInsensitive) == 0) {
            // Always lower case, whatever the picture's case.
            out += time.hour() < 12 ? QStringLiteral("a.m.") : QStringLiteral("p.m.");
            i += 4;
            lastWasHour = false;
        } else if (lc == u'c') {
            // A single 'c' gives the short date, plus the time unless it is exactly midnight; "cc"
            // repeats the whole thing.
            ++i;
            lastWasHour = false;
            out += DateToStr(date);
            if (time != QTime(0, 0))
                out += u' ' + TimeToStr(time);
        } else if (lc == u't') {
            int len = run(u't');
            lastWasHour = false;
            // One 't' gives the unpadded hour and padded minutes; two or more give the full
            // hh:nn:ss.
            out += len == 1 ? QString::number(time.hour()) + u':' + two(time.minute()) : TimeToStr(time);
        } else if (c == u'/') {
            // '/' always becomes the date separator.
            out += DateSeparator;
            ++i;
        } else if (c == u':') {
            out += u':';
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

QString AnsiUpperCase(const QString& s)
{
    return s.toUpper();
}

QString Trim(const QString& s)
{
    int b = 0, e = int(s.size());
    // Non-ASCII blanks such as U+00A0 are above 0x20 and are kept.
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

QString TrimLeft(const QString& s)
{
    int b = 0;
    while (b < s.size() && s[b].unicode() <= 0x20)
        ++b;
    return s.mid(b);
}

QString TrimRight(const QString& s)
{
    int e = int(s.size());
    while (e > 0 && s[e - 1].unicode() <= 0x20)
        --e;
    return s.left(e);
}

} // namespace nrv

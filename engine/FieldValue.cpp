// Value conversions, coercion to a field's kind and ordering.
#include "engine/FieldValue.h"

#include <cmath>

namespace eng {

// Bool is named "Boolean" and Text "String"; the "Unknown" after the switch is reached only for a
// value outside the enumerators.
QString fieldTypeName(FieldType t)
{
    switch (t) {
    case FieldType::SmallInt: return QStringLiteral("SmallInt");
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::AutoInc: return QStringLiteral("AutoInc");
    case FieldType::Float: return QStringLiteral("Float");
    case FieldType::Currency: return QStringLiteral("Currency");
    case FieldType::Bool: return QStringLiteral("Boolean");
    case FieldType::Text: return QStringLiteral("String");
    case FieldType::Date: return QStringLiteral("Date");
    case FieldType::Time: return QStringLiteral("Time");
    case FieldType::DateTime: return QStringLiteral("DateTime");
    case FieldType::Memo: return QStringLiteral("Memo");
    case FieldType::Blob: return QStringLiteral("Blob");
    }
    return QStringLiteral("Unknown");
}

namespace {

// Every failed conversion in this file ends here with ErrKind::Conversion; [[noreturn]] lets the
// conversion switches end in a call to it without a return.
[[noreturn]] void badValue(const QString& text, const char* kind)
{
    throw EDatabaseError(ErrKind::Conversion,
                         QStringLiteral("'%1' is not a valid %2 value").arg(text, QLatin1String(kind)));
}

// Tries ISO (yyyy-MM-dd) first, then day-first with two digits, then day-first without padding, so
// "5/3/2024" reads as 5 March 2024; an invalid QDate means none of the three matched.
QDate parseDate(const QString& s)
{
    QDate d = QDate::fromString(s, Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(s, QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid())
        d = QDate::fromString(s, QStringLiteral("d/M/yyyy"));
    return d;
}

} // namespace

// Float rounds to the nearest integer with llround, halves away from zero (2.5 gives 3, -2.5 gives
// -3), while Currency divides its raw count by Scale rounding half to even. Text is trimmed and
// must read whole as an integer: " 12 " gives 12, "12.0" throws. Date, time and bytes kinds always
// throw.
qint64 Value::toInt() const
{
    switch (kind()) {
    case Kind::Null: return 0;
    case Kind::Int: return std::get<qint64>(d_);
    case Kind::Float: return qint64(std::llround(std::get<double>(d_)));
    case Kind::Currency: return nrv::divRoundHalfEven(std::get<nrv::Currency>(d_).raw(), nrv::Currency::Scale);
    case Kind::Bool: return std::get<bool>(d_) ? 1 : 0;
    case Kind::Text: {
        const QString t = std::get<QString>(d_).trimmed();
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (!ok)
            badValue(t, "integer");
        return v;
    }
    default: badValue(toString(), "integer");
    }
}

double Value::toDouble() const
{
    switch (kind()) {
    case Kind::Null: return 0;
    case Kind::Int: return double(std::get<qint64>(d_));
    case Kind::Float: return std::get<double>(d_);
    case Kind::Currency: return std::get<nrv::Currency>(d_).toDouble();
    case Kind::Bool: return std::get<bool>(d_) ? 1 : 0;
    case Kind::Text: {
        QString t = std::get<QString>(d_).trimmed();
        // Every comma becomes a point so a comma decimal separator reads: "3,5" gives 3.5.
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (!ok)
            badValue(t, "floating-point");
        return v;
    }
    default: badValue(toString(), "floating-point");
    }
}

nrv::Currency Value::toCurrency() const
{
    switch (kind()) {
    case Kind::Null: return {};
    case Kind::Int: return nrv::Currency::fromUnits(std::get<qint64>(d_));
    case Kind::Float: return nrv::Currency::fromDouble(std::get<double>(d_));
    case Kind::Currency: return std::get<nrv::Currency>(d_);
    case Kind::Bool: return nrv::Currency::fromUnits(std::get<bool>(d_) ? 1 : 0);
    case Kind::Text: {
        QString t = std::get<QString>(d_).trimmed();
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        try {
            return nrv::Currency::parseDecimal(t);
        } catch (const nrv::Exception&) {
            badValue(t, "currency");
        }
    }
    default: badValue(toString(), "currency");
    }
}

// Text is trimmed and lowered before matching, so "TRUE" and " t " are true and empty text is
// false; any other word, such as "yes", throws.
bool Value::toBool() const
{
    switch (kind()) {
    case Kind::Null: return false;
    case Kind::Bool: return std::get<bool>(d_);
    case Kind::Int: return std::get<qint64>(d_) != 0;
    case Kind::Float: return std::get<double>(d_) != 0;
    case Kind::Currency: return std::get<nrv::Currency>(d_).raw() != 0;
    case Kind::Text: {
        const QString t = std::get<QString>(d_).trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1") || t == QStringLiteral("s\u00ed") ||
            t == QLatin1String("t"))
            return true;
        if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no") ||
            t == QLatin1String("f") || t.isEmpty())
            return false;
        badValue(t, "Boolean");
    }
    default: badValue(toString(), "Boolean");
    }
}

// Float uses 15 significant digits in 'g' form, so 0.1 prints as "0.1" and 1e20 as "1e+20"; Bytes
// map one character per byte through Latin-1.
QString Value::toString() const
{
    switch (kind()) {
    case Kind::Null: return {};
    case Kind::Int: return QString::number(std::get<qint64>(d_));
    case Kind::Float: return QString::number(std::get<double>(d_), 'g', 15);
    case Kind::Currency: return std::get<nrv::Currency>(d_).toPlainString();
    case Kind::Bool: return std::get<bool>(d_) ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Text: return std::get<QString>(d_);
    case Kind::Date: return std::get<QDate>(d_).toString(Qt::ISODate);
    case Kind::Time: return std::get<QTime>(d_).toString(QStringLiteral("HH:mm:ss.zzz"));
    case Kind::DateTime: return std::get<QDateTime>(d_).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    case Kind::Bytes: return QString::fromLatin1(std::get<QByteArray>(d_));
    }
    return {};
}

// Only the first ten characters of text are parsed, so "2024-03-05T10:00" gives 5 March 2024;
// blank text gives an invalid date, which the Value constructor stores as null.
QDate Value::toDate() const
{
    switch (kind()) {
    case Kind::Null: return {};
    case Kind::Date: return std::get<QDate>(d_);
    case Kind::DateTime: return std::get<QDateTime>(d_).date();
    case Kind::Text: {
        const QString t = std::get<QString>(d_).trimmed();
        if (t.isEmpty())
            return {};
        const QDate d = parseDate(t.left(10));
        if (!d.isValid())
            badValue(t, "date");
        return d;
    }
    default: badValue(toString(), "date");
    }
}

// Text must be ISO time, milliseconds optional ("10:30:00.250"); a DateTime contributes its time
// part and a plain Date throws.
QTime Value::toTime() const
{
    switch (kind()) {
    case Kind::Null: return {};
    case Kind::Time: return std::get<QTime>(d_);
    case Kind::DateTime: return std::get<QDateTime>(d_).time();
    case Kind::Text: {
        const QString t = std::get<QString>(d_).trimmed();
        if (t.isEmpty())
            return {};
        QTime v = QTime::fromString(t, Qt::ISODateWithMs);
        if (!v.isValid())
            badValue(t, "time");
        return v;
    }
    default: badValue(toString(), "time");
    }
}

// A Date becomes that day at midnight; text tries ISO date-time first and then the date forms of
// parseDate, also at midnight.
QDateTime Value::toDateTime() const
{
    switch (kind()) {
    case Kind::Null: return {};
    case Kind::DateTime: return std::get<QDateTime>(d_);
    case Kind::Date: return QDateTime(std::get<QDate>(d_), QTime(0, 0));
    case Kind::Text: {
        const QString t = std::get<QString>(d_).trimmed();
        if (t.isEmpty())
            return {};
        QDateTime v = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!v.isValid()) {
            const QDate d = parseDate(t);
            if (!d.isValid())
                badValue(t, "date-time");
            v = QDateTime(d, QTime(0, 0));
        }
        return v;
    }
    default: badValue(toString(), "date-time");
    }
}

// Any kind but Bytes gives the UTF-8 of its toString(), so null gives an empty array.
QByteArray Value::toBytes() const
{
    if (kind() == Kind::Bytes)
        return std::get<QByteArray>(d_);
    return toString().toUtf8();
}

// Null stays null for every field type. Blank text becomes null for Integer, AutoInc, Float and
// Currency fields, while Text fields keep "". Range checks run after the conversion, so Text
// "40000" fails for SmallInt with the SmallInt message.
Value coerce(const Value& v, const FieldDef& f)
{
    if (v.isNull())
        return {};
    try {
        switch (f.type) {
        case FieldType::SmallInt: {
            const qint64 i = v.toInt();
            if (i < -32768 || i > 32767)
                throw EDatabaseError(ErrKind::Conversion, QStringLiteral("'%1' is not a valid SmallInt value").arg(i));
            return i;
        }
        case FieldType::Integer:
        case FieldType::AutoInc: {
            if (v.kind() == Value::Kind::Text && v.toString().trimmed().isEmpty())
                return {};
            const qint64 i = v.toInt();
            // 2147483648 is rejected here even though toInt returned it without error.
            if (i < INT32_MIN || i > INT32_MAX)
                throw EDatabaseError(ErrKind::Conversion, QStringLiteral("'%1' is not a valid Integer value").arg(i));
            return i;
        }
        case FieldType::Float:
            if (v.kind() == Value::Kind::Text && v.toString().trimmed().isEmpty())
                return {};
            return v.toDouble();
        case FieldType::Currency:
            if (v.kind() == Value::Kind::Text && v.toString().trimmed().isEmpty())
                return {};
            return v.toCurrency();
        case FieldType::Bool: return v.toBool();
        // f.size of 0 or less means no limit; otherwise text is cut silently: "abcdef" into a
        // size-4 field gives "abcd".
        case FieldType::Text: {
            QString s = v.toString();
            if (f.size > 0 && s.size() > f.size)
                s.truncate(f.size);
            return s;
        }
        case FieldType::Memo: return v.toString();
        case FieldType::Date: return Value(v.toDate());
        case FieldType::Time: return Value(v.toTime());
        case FieldType::DateTime: return Value(v.toDateTime());
        case FieldType::Blob: return v.toBytes();
        }
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(ErrKind::Conversion, e.Message() + QStringLiteral(" for field '%1'").arg(f.name),
                             e.engineText(), QStringLiteral("coerce"));
    }
    // Reached only for a field type outside the switch, returning v unchanged.
    return v;
}

// Mirrors coerce() without converting: true only when coerce would return v as it is. An Int for a
// Float field is false because coerce would turn it into a double, and text longer than a Text
// field's size is false because it would be cut.
bool coercesToItself(const Value& v, const FieldDef& f)
{
    using K = Value::Kind;
    switch (v.kind()) {
    case K::Null: return true;
    case K::Int: {
        const qint64 i = std::get<qint64>(v.data());
        switch (f.type) {
        case FieldType::SmallInt: return i >= -32768 && i <= 32767;
        case FieldType::Integer:
        case FieldType::AutoInc: return i >= INT32_MIN && i <= INT32_MAX;
        default: return false;
        }
    }
    case K::Float: return f.type == FieldType::Float;
    case K::Currency: return f.type == FieldType::Currency;
    case K::Bool: return f.type == FieldType::Bool;
    case K::Text:
        return f.type == FieldType::Memo ||
               (f.type == FieldType::Text && (f.size <= 0 || std::get<QString>(v.data()).size() <= f.size));
    case K::Date: return f.type == FieldType::Date;
    case K::Time: return f.type == FieldType::Time;
    case K::DateTime: return f.type == FieldType::DateTime;
    case K::Bytes: return f.type == FieldType::Blob;
    }
    return false;
}

// Two Int values take the fast path with no kind checks; after that null sorts first, then numbers
// across kinds, then dates and times, then numbers before text, and anything left compares as
// text.
int compareValues(const Value& a, const Value& b, bool ci)
{
    // Keys are mostly integers: compare them without converting.
    if (const auto* x = std::get_if<qint64>(&a.data()))
        if (const auto* y = std::get_if<qint64>(&b.data()))
            return *x < *y ? -1 : (*y < *x ? 1 : 0);
    // Both null gives 0-0 = 0; null against a value gives 0-1 = -1, so null is lowest.
    if (a.isNull() || b.isNull())
        return int(!a.isNull()) - int(!b.isNull());
    using K = Value::Kind;
    const K ka = a.kind(), kb = b.kind();
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    const bool na = ka == K::Int || ka == K::Float || ka == K::Currency || ka == K::Bool;
    const bool nb = kb == K::Int || kb == K::Float || kb == K::Currency || kb == K::Bool;
    if (na && nb) {
        // Currency against Int, Bool or Currency compares exactly in Currency; once a Float takes
        // part, both sides are compared as doubles.
        if (ka == K::Currency || kb == K::Currency) {
            if (ka != K::Float && kb != K::Float)
                return cmp(a.toCurrency(), b.toCurrency());
        }
        if (ka == K::Float || kb == K::Float || ka == K::Currency || kb == K::Currency)
            return cmp(a.toDouble(), b.toDouble());
        return cmp(a.toInt(), b.toInt());
    }
    if (ka == K::Date && kb == K::Date)
        return cmp(a.toDate(), b.toDate());
    // A Date and a DateTime compare with the date at midnight, so 2024-03-05 equals
    // 2024-03-05T00:00.
    if ((ka == K::Date || ka == K::DateTime) && (kb == K::Date || kb == K::DateTime))
        return cmp(a.toDateTime(), b.toDateTime());
    if (ka == K::Time && kb == K::Time)
        return cmp(a.toTime(), b.toTime());
    if (na != nb) // number against text: numbers first
        return na ? -1 : 1;
    // QString::compare may return any magnitude; it is narrowed to -1, 0 or 1 like the other
    // branches.
    const int c = QString::compare(a.toString(), b.toString(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace eng

/*
 * Converts Value, a std::variant whose alternative index is its Kind, to and from Qt and numeric
 * types. Each toX method switches on the kind. Text is read through readNumber or the platform's
 * parsers, so a text that does not read gives the empty or zero result of the target type instead
 * of an error. Equality compares the variants directly.
 */
#include "report/Value.h"

#include "platform/Format.h"

#include <cmath>

namespace nrv::report {

namespace {

// Reads a number written with "," (Spanish) or "." as decimal point.
bool readNumber(const QString& text, double& out)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    if (nrv::TryStrToFloat(t, out))
        return true;
    bool ok = false;
    out = t.toDouble(&ok);
    return ok;
}

} // namespace

Value Value::fromVariant(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    // Every integer type goes through toLongLong into the 64-bit kind, and Float widens to double.
    // Any other type becomes its toString() text.
    switch (v.typeId()) {
    case QMetaType::Bool: return Value(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong: return Value(std::int64_t(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float: return Value(v.toDouble());
    case QMetaType::QDate: return Value(v.toDate());
    case QMetaType::QDateTime: return Value(v.toDateTime());
    default: return Value(v.toString());
    }
}

bool Value::toBool() const
{
    switch (kind()) {
    case Kind::Null: return false;
    case Kind::Bool: return std::get<bool>(v_);
    case Kind::Int: return std::get<std::int64_t>(v_) != 0;
    case Kind::Float: return std::get<double>(v_) != 0.0;
    case Kind::Money: return std::get<Currency>(v_).raw() != 0;
    case Kind::Text: {
        const QString& s = std::get<QString>(v_);
        // Only "true", in any case, is read as a word. "false", "yes" or "" fall through to the
        // number reading and give false, while "2" gives true.
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        double d = 0;
        return readNumber(s, d) && d != 0.0;
    }
    case Kind::Date: return std::get<QDate>(v_).isValid();
    case Kind::DateTime: return std::get<QDateTime>(v_).isValid();
    }
    return false;
}

std::int64_t Value::toInt() const
{
    switch (kind()) {
    case Kind::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Kind::Int: return std::get<std::int64_t>(v_);
    // nearbyint rounds in the current rounding mode, which is nearest-even by default: 2.5 gives 2
    // and 3.5 gives 4.
    case Kind::Float: return std::int64_t(std::nearbyint(std::get<double>(v_)));
    // Money is rounded to whole units in its scaled raw form before dividing by Scale, so no
    // fraction is cut off by the division.
    case Kind::Money: return std::get<Currency>(v_).rounded(0).raw() / Currency::Scale;
    case Kind::Text: {
        double d = 0;
        return readNumber(std::get<QString>(v_), d) ? std::int64_t(std::nearbyint(d)) : 0;
    }
    default: return 0;
    }
}

double Value::toDouble() const
{
    switch (kind()) {
    case Kind::Bool: return std::get<bool>(v_) ? 1.0 : 0.0;
    case Kind::Int: return double(std::get<std::int64_t>(v_));
    case Kind::Float: return std::get<double>(v_);
    case Kind::Money: return std::get<Currency>(v_).toDouble();
    case Kind::Text: {
        double d = 0;
        return readNumber(std::get<QString>(v_), d) ? d : 0.0;
    }
    default: return 0.0;
    }
}

Currency Value::toCurrency() const
{
    switch (kind()) {
    case Kind::Money: return std::get<Currency>(v_);
    case Kind::Int: return Currency::fromUnits(std::get<std::int64_t>(v_));
    case Kind::Bool: return Currency::fromUnits(std::get<bool>(v_) ? 1 : 0);
    case Kind::Float: return Currency::fromDouble(std::get<double>(v_));
    case Kind::Text: {
        Currency c;
        // The platform's currency reader is tried first. parseDecimal is the fallback, and any
        // exception from it gives a default Currency.
        if (nrv::TryStrToCurr(std::get<QString>(v_).trimmed(), c))
            return c;
        try {
            return Currency::parseDecimal(std::get<QString>(v_).trimmed());
        } catch (...) {
            return {};
        }
    }
    default: return {};
    }
}

QDate Value::toDate() const
{
    switch (kind()) {
    case Kind::Date: return std::get<QDate>(v_);
    case Kind::DateTime: return std::get<QDateTime>(v_).date();
    case Kind::Text: {
        QDate d;
        // The reader's success flag is not checked; d starts as a null QDate.
        nrv::TryStrToDate(std::get<QString>(v_), d);
        return d;
    }
    default: return {};
    }
}

QDateTime Value::toDateTime() const
{
    switch (kind()) {
    case Kind::DateTime: return std::get<QDateTime>(v_);
    // A date becomes midnight of that day. Text goes through toDate, so only a text that toDate
    // accepts gives a valid date-time.
    case Kind::Date: return QDateTime(std::get<QDate>(v_), QTime(0, 0));
    case Kind::Text: {
        QDate d = toDate();
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    default: return {};
    }
}

QString Value::toString() const
{
    switch (kind()) {
    case Kind::Null: return {};
    case Kind::Bool: return std::get<bool>(v_) ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Int: return QString::number(std::get<std::int64_t>(v_));
    case Kind::Float: return nrv::FloatToStr(std::get<double>(v_));
    case Kind::Money: return nrv::CurrToStr(std::get<Currency>(v_));
    case Kind::Text: return std::get<QString>(v_);
    case Kind::Date: return nrv::DateToStr(std::get<QDate>(v_));
    case Kind::DateTime: return nrv::DateTimeToStr(std::get<QDateTime>(v_));
    }
    return {};
}

// std::variant equality needs the same alternative and equal content, so Value(1) equals
// Value(std::int64_t(1)) but not Value(1.0).
bool Value::operator==(const Value& o) const
{
    return v_ == o.v_;
}

} // namespace nrv::report

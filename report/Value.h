// Value: what a report expression yields and what callbacks and data
// sources hand to the engine. A small tagged value (null, Boolean, integer,
// float, currency, text, date, date-time) with the conversions the
// expression language needs. Null means "no value": a value callback that
// leaves its argument null has not answered.
#pragma once

#include "platform/Currency.h"
#include "report/nrv_report_export.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <variant>

namespace nrv::report {

class NRV_REPORT_EXPORT Value {
public:
    enum class Kind { Null, Bool, Int, Float, Money, Text, Date, DateTime };

    Value() = default;
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t(i)) {}
    Value(std::int64_t i) : v_(i) {}
    Value(double d) : v_(d) {}
    Value(Currency c) : v_(c) {}
    Value(const QString& s) : v_(s) {}
    Value(const char* s) : v_(QString::fromUtf8(s)) {}
    Value(const QDate& d) : v_(d) {}
    Value(const QDateTime& d) : v_(d) {}

    // Maps a QVariant of a common type (bool, integers, double, QString,
    // QDate, QDateTime); anything else becomes its string form, an invalid
    // variant null.
    static Value fromVariant(const QVariant& v);

    Kind kind() const { return Kind(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isNumeric() const
    {
        return kind() == Kind::Int || kind() == Kind::Float || kind() == Kind::Money || kind() == Kind::Bool;
    }
    bool isText() const { return kind() == Kind::Text; }

    // Conversions; text is read with the Spanish rules (",", and "." as a
    // decimal point too), a text that does not read gives 0.
    bool toBool() const;
    std::int64_t toInt() const; // floats and currency rounded half-even
    double toDouble() const;
    Currency toCurrency() const;
    QDate toDate() const;
    QDateTime toDateTime() const;
    // The plain display text: integers in decimal, floats shortest with ",",
    // currency up to four decimals, dates dd/mm/yyyy, null "".
    QString toString() const;

    bool operator==(const Value& o) const; // same kind and same content

private:
    std::variant<std::monostate, bool, std::int64_t, double, Currency, QString, QDate, QDateTime> v_;
};

} // namespace nrv::report

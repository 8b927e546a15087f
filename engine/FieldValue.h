// Field kinds, field and index descriptors, and Value: the small variant that
// carries one field's content between the cursors and the table backends.
//
// A Value is null or holds one of: integer (small integer, integer and
// auto-increment fields), double (float), Currency, bool, text (text and
// memo), date, time, date-time, bytes (blob). coerce() converts any Value to
// the kind a field stores and throws EDatabaseError(Conversion) when it does
// not read; compareValues() orders values with null lowest.
#pragma once

#include "engine/DatabaseError.h"
#include "engine/nrv_engine_export.h"
#include "platform/Currency.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <variant>

namespace eng {

enum class FieldType { SmallInt, Integer, AutoInc, Float, Currency, Bool, Text, Date, Time, DateTime, Memo, Blob };

// "SmallInt", "Integer", ... (for descriptions and messages).
NRV_ENGINE_EXPORT QString fieldTypeName(FieldType t);

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0; // characters, for Text
    bool required = false;
};

struct IndexDef {
    QString name; // "" for the primary key
    QStringList fields;
    bool primary = false;
    bool unique = false;
    bool descending = false;
    bool caseInsens = false;
};

struct TableDesc {
    QString type = QStringLiteral("PARADOX"); // "PARADOX" | "DBASE"
    QString level = QStringLiteral("7");      // "7" SQLite file, "4" .DBF
    QList<FieldDef> fields;
    QList<IndexDef> indexes; // the primary one flagged primary
};

class NRV_ENGINE_EXPORT Value {
public:
    using Data =
        std::variant<std::monostate, qint64, double, nrv::Currency, bool, QString, QDate, QTime, QDateTime, QByteArray>;
    enum class Kind { Null, Int, Float, Currency, Bool, Text, Date, Time, DateTime, Bytes };

    Value() = default;
    Value(int v) : d_(qint64(v)) {}
    Value(qint64 v) : d_(v) {}
    Value(double v) : d_(v) {}
    Value(nrv::Currency v) : d_(v) {}
    Value(bool v) : d_(v) {}
    Value(const QString& v) : d_(v) {}
    Value(QString&& v) : d_(std::move(v)) {}
    Value(const char* v) : d_(QString::fromUtf8(v)) {}
    Value(const QDate& v) : d_(v.isValid() ? Data(v) : Data()) {}
    Value(const QTime& v) : d_(v.isValid() ? Data(v) : Data()) {}
    Value(const QDateTime& v) : d_(v.isValid() ? Data(v) : Data()) {}
    Value(const QByteArray& v) : d_(v) {}

    Kind kind() const { return Kind(d_.index()); }
    bool isNull() const { return d_.index() == 0; }
    const Data& data() const { return d_; }

    // Conversions in the engine's usual way: null reads as 0, "", false or an
    // invalid date; text that does not read as a number throws Conversion.
    qint64 toInt() const;
    double toDouble() const;
    nrv::Currency toCurrency() const;
    bool toBool() const;
    QString toString() const; // plain text ("." decimals, ISO dates)
    QDate toDate() const;
    QTime toTime() const;
    QDateTime toDateTime() const;
    QByteArray toBytes() const;

    bool operator==(const Value& o) const { return d_ == o.d_; }

private:
    Data d_;
};

// v in the kind that a field of type f stores (texts cut to f.size; an empty
// text of a Text field stays "", the backend decides about blanks). Throws
// EDatabaseError(Conversion) naming the field when v does not read.
NRV_ENGINE_EXPORT Value coerce(const Value& v, const FieldDef& f);
// Whether coerce(v, f) gives v itself: v null, or of the kind f stores and
// within its range and size (callers then skip the conversion).
NRV_ENGINE_EXPORT bool coercesToItself(const Value& v, const FieldDef& f);
// Three-way comparison, null lowest; numbers compare across kinds, texts
// case-sensitively unless caseInsensitive.
NRV_ENGINE_EXPORT int compareValues(const Value& a, const Value& b, bool caseInsensitive = false);

} // namespace eng

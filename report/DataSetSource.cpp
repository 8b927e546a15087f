/*
 * Adapts an engine dataset to the report's RowSource interface. Cursor calls go straight to the
 * dataset, and field values are turned from engine values into report values.
 */
#include "report/DataSetSource.h"

#include "platform/Format.h"

namespace nrv::report {

void DataSetSource::first()
{
    if (!ds_.active())
        ds_.open();
    ds_.first();
}

void DataSetSource::next()
{
    ds_.next();
}

bool DataSetSource::eof() const
{
    // A closed or empty dataset counts as at its end, so no row is seen before first() opens it.
    return !ds_.active() || ds_.isEmpty() || ds_.eof();
}

bool DataSetSource::hasField(const QString& name) const
{
    return ds_.findField(name) != nullptr;
}

Value DataSetSource::value(const QString& name) const
{
    eng::Field* f = ds_.findField(name);
    // An unknown field, a position past the last row and a null field all give a null report
    // value.
    if (!f || eof() || f->isNull())
        return {};
    return convert(f->value());
}

QStringList DataSetSource::fieldNames() const
{
    QStringList out;
    try {
        for (const eng::FieldDef& d : ds_.fieldDefs())
            out << d.name;
    } catch (const std::exception&) {
        // a dataset whose structure cannot be read offers no names
    }
    return out;
}

Value DataSetSource::convert(const eng::Value& v)
{
    switch (v.kind()) {
    case eng::Value::Kind::Null: return {};
    case eng::Value::Kind::Int: return Value(std::int64_t(v.toInt()));
    case eng::Value::Kind::Float: return Value(v.toDouble());
    case eng::Value::Kind::Currency: return Value(v.toCurrency());
    case eng::Value::Kind::Bool: return Value(v.toBool());
    case eng::Value::Kind::Text: return Value(v.toString());
    case eng::Value::Kind::Date: return Value(v.toDate());
    case eng::Value::Kind::Time: return Value(nrv::TimeToStr(v.toTime()));
    case eng::Value::Kind::DateTime: return Value(v.toDateTime());
    case eng::Value::Kind::Bytes: return {};
    }
    // Reached only for a kind that none of the listed cases covers.
    return {};
}

} // namespace nrv::report

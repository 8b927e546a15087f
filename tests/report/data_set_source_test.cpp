// A report over an engine memory table, with its filter and sort.
#include "ReportTestUtil.h"

#include "engine/MemTable.h"
#include "report/DataSetSource.h"

#include <gtest/gtest.h>

using namespace nrv::report;
using nrv::Currency;
using rt::textBand;

namespace {

// Defines four fields but fills only three, so Fecha stays null in each row and prints as nothing
// between the angle brackets.
void fill(eng::MemTable& mt)
{
    mt.setFieldDefs({{QStringLiteral("TipoReceta"), eng::FieldType::Integer, 0, false},
                     {QStringLiteral("Nombre"), eng::FieldType::Text, 30, false},
                     {QStringLiteral("PVP"), eng::FieldType::Currency, 0, false},
                     {QStringLiteral("Fecha"), eng::FieldType::Date, 0, false}});
    mt.createTable();
    struct Row {
        int tipo;
        const char* nombre;
        std::int64_t raw;
    };
    // Rows in table order are 3, 1, 2, 1. PVP is given in raw units, and the expectations show
    // 12345 raw printing as 1,2345. The total of 57345 raw therefore prints as 5,7345.
    const Row rows[] = {{3, "Tres", 30000}, {1, "Uno", 12345}, {2, "Dos", 5000}, {1, "Otro uno", 10000}};
    for (const Row& r : rows) {
        mt.append();
        mt.field(QStringLiteral("TipoReceta")).set(eng::Value(r.tipo));
        mt.field(QStringLiteral("Nombre")).set(eng::Value(QString::fromUtf8(r.nombre)));
        mt.field(QStringLiteral("PVP")).set(eng::Value(Currency::fromRaw(r.raw)));
        mt.post();
    }
}

TEST(DataSetSource, ReportWalksTheDatasetAsFilteredAndSorted)
{
    struct Case {
        const char* name;
        const char* filter;
        bool sort;
        QStringList expected;
    };
    const Case cases[] = {
        {"table order", "", false, {"3 Tres 3 <>", "1 Uno 1,2345 <>", "2 Dos 0,5 <>", "1 Otro uno 1 <>", "4: 5,7345"}},
        {"filtered", "TipoReceta <> 2", false, {"3 Tres 3 <>", "1 Uno 1,2345 <>", "1 Otro uno 1 <>", "3: 5,2345"}},
        {"sorted", "", true, {"1 Uno 1,2345 <>", "1 Otro uno 1 <>", "2 Dos 0,5 <>", "3 Tres 3 <>", "4: 5,7345"}},
        {"nothing", "TipoReceta > 9", false, {"0: 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::MemTable mt;
        fill(mt);
        if (c.sort)
            mt.sortBy(QStringLiteral("TipoReceta"));
        // An empty filter string leaves the table unfiltered.
        if (*c.filter) {
            mt.setFilter(QString::fromUtf8(c.filter));
            mt.setFiltered(true);
        }
        mt.last(); // the report starts from the first row wherever the cursor is
        DataSetSource src(mt);
        Report r;
        // The template must use this registered name. A bare [Nombre] still resolves, through the
        // band's own dataset.
        r.setDataSource(QStringLiteral("frDBDataSet"), &src);
        r.templ().bands.push_back(
            textBand(BandKind::MasterData,
                     QStringLiteral("[frDBDataSet.TipoReceta] [Nombre] [frDBDataSet.PVP] <[frDBDataSet.Fecha]>"),
                     QStringLiteral("frDBDataSet")));
        // COUNT and SUM run over the rows the band walked. Filtering out Dos drops 5000 raw,
        // giving 3: 5,2345, and a filter that keeps no row gives 0: 0.
        r.templ().bands.push_back(textBand(BandKind::Summary, QStringLiteral("[COUNT()]: [SUM(frDBDataSet.PVP)]")));
        r.prepare();
        QStringList expected;
        for (const QString& e : c.expected)
            expected << e;
        EXPECT_EQ(rt::allText(r.prepared()), expected);
    }
}

TEST(DataSetSource, ReadsFieldsByNameAndConvertsKinds)
{
    eng::MemTable mt;
    fill(mt);
    DataSetSource src(mt);
    // Field names match regardless of case, as nombre finding Nombre shows.
    EXPECT_TRUE(src.hasField(QStringLiteral("nombre")));
    EXPECT_FALSE(src.hasField(QStringLiteral("falta")));
    // Moves to the first row, Tres, before any value is read.
    src.first();
    EXPECT_EQ(src.value(QStringLiteral("PVP")), Value(Currency::fromRaw(30000)));
    // The engine's Integer field arrives as a 64-bit integer.
    EXPECT_EQ(src.value(QStringLiteral("tiporeceta")), Value(std::int64_t(3)));
    EXPECT_TRUE(src.value(QStringLiteral("Fecha")).isNull());
    EXPECT_TRUE(src.value(QStringLiteral("falta")).isNull());

    struct Conv {
        eng::Value in;
        Value out;
    };
    // Dates pass through unchanged and times become hh:mm:ss text. Booleans and doubles keep their
    // kind, while byte arrays and null both become an empty Value.
    const Conv conv[] = {
        {eng::Value(QDate(2002, 3, 1)), Value(QDate(2002, 3, 1))},
        {eng::Value(QTime(9, 5, 7)), Value(QStringLiteral("09:05:07"))},
        {eng::Value(true), Value(true)},
        {eng::Value(2.5), Value(2.5)},
        {eng::Value(QByteArray("x")), Value()},
        {eng::Value(), Value()},
    };
    for (const Conv& c : conv)
        EXPECT_EQ(DataSetSource::convert(c.in), c.out);
}

} // namespace

// Table cursor: key order, find, nearest, ranges, locate, filters,
// bookmarks, the edit cycle, field kinds and bad input.
#include "EngineFixture.h"

#include "engine/FaultInjection.h"
#include "engine/TableState.h"

#include <QFile>
#include <functional>

using namespace eng;
using enginetest::EngineTest;

namespace {

class TableTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The file is created as "recetas.DB" but opened as "Recetas". A name in other case and
        // without extension still finds it, which NamesResolveWithoutRegardToCase checks directly.
        Table::create(db(), "recetas.DB", enginetest::recetasDesc());
        t = std::make_unique<Table>(db(), "Recetas");
        t->open();
        // Inserted out of key order on purpose.
        addLine(*t, 10, 3, 1, 101, "Ibuprofeno");
        // The trailing 1 goes on rows 102 and 100. The filter cases below expect these two as the
        // only rows whose Entrega is other than 0.
        addLine(*t, 10, 3, 2, 102, "Paracetamol", 1);
        addLine(*t, 10, 4, 1, 103, QString::fromUtf8("Ñandú"));
        addLine(*t, 10, 2, 1, 100, "aspirina c", 1);
        // Codigo 200 gets an empty Nombre. The blank locate and lookup cases search for it, and it
        // reads back as blank.
        addLine(*t, 11, 1, 1, 200, "");
        addLine(*t, 10, 3, 2, 104, "paracetamol forte");
        addLine(*t, 9, 1, 1, 50, "ASPIRINA");
        // Each test starts on Codigo 50, the first row in key order, whatever order the rows went
        // in.
        t->first();
    }
    void TearDown() override
    {
        // The file check runs only while the table is still open.
        if (t && t->active())
            expectSound("recetas.DB");
        t.reset();
        EngineTest::TearDown();
    }
    // Yields -1 on an empty view, so range cases with no rows can compare against the same number.
    int current() { return t->isEmpty() ? -1 : t->field("Codigo").asInteger(); }
    std::unique_ptr<Table> t;
};

TEST_F(TableTest, RowsComeBackInKeyOrder)
{
    // Key order traced: 9/1/1 gives 50, 10/2/1 gives 100 and 10/3/1 gives 101. The two 10/3/2 rows
    // give 102 then 104, 10/4/1 gives 103 and 11/1/1 gives 200. So 103 follows 104 although its
    // code is smaller.
    EXPECT_EQ(codes(*t), (QList<int>{50, 100, 101, 102, 104, 103, 200}));
    // Backwards from the end.
    QList<int> back;
    t->last();
    // The do-while reads the last row before the first prior(). prior() returning false on the
    // first row ends the loop with bof set.
    do
        back << current();
    while (t->prior());
    EXPECT_EQ(back, (QList<int>{200, 103, 104, 102, 101, 100, 50}));
    EXPECT_TRUE(t->bof());
    EXPECT_EQ(t->recordCount(), 7);
}

TEST_F(TableTest, PositioningCases)
{
    // One positioning action and what it must leave: its return value, the current Codigo and the
    // eof flag. All are checked from row 50 after the reset in the loop below.
    struct Case {
        const char* name;
        std::function<bool(Table&)> act;
        bool result;
        int current; // Codigo of the current row afterwards
        bool eof;
    };
    const Case cases[] = {
        {"findKey on one leading field", [](Table& x) { return x.findKey({10}); }, true, 100, false},
        {"findKey on two leading fields",
         [](Table& x) {
             // The two leading fields 10/3 land on the first row of bundle 3, Codigo 101, not on
             // 100 at 10/2.
             return x.findKey({10, 3});
         },
         true, 101, false},
        {"findKey on three leading fields",
         [](Table& x) {
             // Three fields hit the duplicate 10/3/2 pair, and the first in key order, 102, wins.
             return x.findKey({10, 3, 2});
         },
         true, 102, false},
        {"failed findKey keeps the row",
         [](Table& x) {
             // This moves to 200. The following miss on 10/5 must leave the cursor there rather
             // than on a neighbour.
             x.findKey({11});
             return x.findKey({10, 5});
         },
         false, 200, false},
        {"findKey below every key fails", [](Table& x) { return x.findKey({1}); }, false, 50, false},
        {"findKey in a range that starts inside the key's rows",
         [](Table& x) {
             // Inside the range 10/3 to 10/4, the first row with leading 10 is 101, since 100 at
             // 10/2 lies outside.
             x.setRange({10, 3}, {10, 4});
             return x.findKey({10});
         },
         true, 101, false},
        {"findKey of a key before the range fails",
         [](Table& x) {
             x.setRange({10, 3}, {10, 4});
             // Row 100 holds 10/2 but lies outside the range. So the search fails and the cursor
             // stays on 101, the range's first row.
             return x.findKey({10, 2});
         },
         false, 101, false},
        {"findKey passes over a filtered row to the next with the key",
         [](Table& x) {
             // With 102 hidden, the search for 10/3/2 goes on to its twin 104.
             x.setFilter("Codigo <> 102");
             x.setFiltered(true);
             return x.findKey({10, 3, 2});
         },
         true, 104, false},
        {"findNearest between keys",
         [](Table& x) {
             // No key 10/5 exists, so the cursor lands on the next key up, 11/1/1, which is Codigo
             // 200. Only the position is checked, so the lambda returns true itself.
             x.findNearest({10, 5});
             return true;
         },
         true, 200, false},
        {"findNearest on an exact key",
         [](Table& x) {
             x.findNearest({10, 4});
             return true;
         },
         true, 103, false},
        {"findNearest past the end",
         [](Table& x) {
             // Past every key, the cursor sits on the last row, 200, with eof set.
             x.findNearest({12});
             return true;
         },
         true, 200, true},
        {"locate exact misses other case", [](Table& x) { return x.locate("Nombre", {"aspirina"}); }, false, 50, false},
        {"locate case-insensitive", [](Table& x) { return x.locate("Nombre", {"aspirina"}, CaseInsensitive); }, true,
         50, false},
        {"locate partial", [](Table& x) { return x.locate("Nombre", {"para"}, Partial); }, true, 104, false},
        {"locate partial case-insensitive",
         [](Table& x) { return x.locate("Nombre", {"PARA"}, Partial | CaseInsensitive); }, true, 102, false},
        {"locate on two fields",
         [](Table& x) {
             // Partial matching keeps case unless CaseInsensitive is given. So "para" matches only
             // 104's "paracetamol forte", while "PARA" without case finds 102 first. Several
             // fields are joined with ';' and matched in order, and 3/2 first appears at 102.
             return x.locate("Paquete;Orden", {3, 2});
         },
         true, 102, false},
        {"locate non-ASCII case-insensitive",
         [](Table& x) { return x.locate("Nombre", {QString::fromUtf8("ñANDÚ")}, CaseInsensitive); }, true, 103, false},
        {"locate a blank", [](Table& x) { return x.locate("Nombre", {""}); }, true, 200, false},
        {"failed locate keeps the row",
         [](Table& x) {
             // Codigo 999 exists nowhere. A failed locate keeps the row found just before, 103, as
             // a failed findKey does.
             x.findKey({10, 4});
             return x.locate("Codigo", {999});
         },
         false, 103, false},
        {"locate of a percent sign is literal",
         [](Table& x) { return x.locate("Nombre", {"%"}, Partial | CaseInsensitive); }, false, 50, false},
    };
    // Every case starts from the same state: no range, no filter, row 50. Without this reset, a
    // case would inherit the previous one's range or position.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t->cancelRange();
        t->setFiltered(false);
        t->first();
        EXPECT_EQ(c.act(*t), c.result);
        EXPECT_EQ(current(), c.current);
        EXPECT_EQ(t->eof(), c.eof);
    }
}

TEST_F(TableTest, RangesShowExactlyTheirRows)
{
    // Range bounds are given as leading key values, with the Codigos the range must show in key
    // order.
    struct Case {
        const char* name;
        QList<Value> lo, hi;
        QList<int> rows;
    };
    const Case cases[] = {
        {"blank trailing fields: exactly bundle 3", {10, 3, Value()}, {10, 4, Value()}, {101, 102, 104}},
        {"one leading field", {10}, {10}, {100, 101, 102, 104, 103}},
        {"two leading fields", {10, 3}, {10, 3}, {101, 102, 104}},
        {"span of types", {9}, {10, 2}, {50, 100}},
        {"empty range", {10, 5}, {10, 9}, {}},
        {"open start", {}, {9}, {50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A shorter bound covers every row with that prefix, so 10 to 10 spans all five type-10
        // rows. A blank third field sorts below any Orden: 10/3/blank to 10/4/blank takes bundle 3
        // and stops before 103 at 10/4/1. An empty lo leaves the start open.
        t->setRange(c.lo, c.hi);
        EXPECT_EQ(codes(*t), c.rows);
        EXPECT_EQ(t->recordCount(), c.rows.size());
        t->last();
        // last() on an empty range leaves current() at -1, which is what the expression compares
        // against.
        EXPECT_EQ(current(), c.rows.isEmpty() ? -1 : c.rows.last());
    }
    t->setRange({10, 3}, {10, 3});
    // Row 103 at 10/4 exists in the table but not in the range, so the search must fail.
    EXPECT_FALSE(t->findKey({10, 4})) << "findKey stays inside the range";
    t->cancelRange();
    // Cancelling the range brings back all seven rows.
    EXPECT_EQ(t->recordCount(), 7);
}

TEST_F(TableTest, FiltersShowExactlyTheirRows)
{
    // Dates and quotes for the filter cases.
    const struct {
        // Each entry gives a row's Codigo and the Fecha and NumReceta it gets. A null num leaves
        // NumReceta unset, so 103 stays null there.
        int code;
        const char* fecha;
        const char* num;
    } extra[] = {{100, "2002-02-28", "a'b"},
                 {101, "2002-03-01", "ab"},
                 {102, "2002-03-31", "a'b"},
                 {103, "2002-04-01", nullptr}};
    for (const auto& e : extra) {
        // The rows are found by locate on Codigo, since Codigo is not the leading key field.
        ASSERT_TRUE(t->locate("Codigo", {e.code}));
        t->edit();
        t->field("Fecha").set(QDate::fromString(e.fecha, Qt::ISODate));
        if (e.num)
            t->field("NumReceta").set(e.num);
        t->post();
    }
    struct Case {
        const char* filter;
        QList<int> rows;
    };
    const Case cases[] = {
        {"(Fecha >= '01/03/2002') and (Fecha <= '31/03/2002')", {101, 102}},
        {"(NumReceta = 'a''b')", {100, 102}},
        {"Entrega= 0", {50, 101, 104, 103, 200}},
        {"Entrega <> 0 or Codigo = 50", {50, 100, 102}},
        {"not (Entrega = 0)", {100, 102}},
        {"Nombre = 'para*'", {104}},
        {"NumReceta is null", {50, 104, 103, 200}},
        {"Nombre = ''", {200}},
        {"\"TipoReceta\" = 10 and Paquete > 2", {101, 102, 104, 103}},
    };
    // Traced: dd/mm/yyyy dates are inclusive bounds, so 28 Feb (100) and 1 Apr (103) drop out. A
    // doubled quote stands for one quote, matching a'b on 100 and 102. 'para*' is a prefix match
    // that keeps case, so it gives only 104. A field name may be written in double quotes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        t->setFilter(c.filter);
        t->setFiltered(true);
        // codes() walks the filtered view in key order, and recordCount must agree with that walk.
        EXPECT_EQ(codes(*t), c.rows);
        EXPECT_EQ(t->recordCount(), c.rows.size());
    }
    t->setFiltered(false);
    EXPECT_EQ(t->recordCount(), 7);

    // A broken expression or an unknown field is reported only when filtering is switched on, not
    // when the text is set.
    t->setFilter("Entrega = ");
    EXPECT_THROW(t->setFiltered(true), EDatabaseError);
    t->setFilter("Nada = 1");
    EXPECT_THROW(t->setFiltered(true), EDatabaseError);
    // The text filter is cleared so only the function decides. The odd Codigos are 101 and 103.
    t->setFilter({});
    t->setFilterFn([](DataSet& d) { return d.field("Codigo").asInteger() % 2 == 1; });
    t->setFiltered(true);
    EXPECT_EQ(codes(*t), (QList<int>{101, 103}));
}

TEST_F(TableTest, PostLeavingTheFilteredViewMovesToTheNextRow)
{
    // The rows with Entrega 0 are 50, 101, 104, 103 and 200.
    t->setFilter("Entrega= 0");
    t->setFiltered(true);
    ASSERT_TRUE(t->findKey({10, 3, 1}));
    t->edit();
    t->field("Entrega").set(1);
    t->post();
    // The row after 101 in key order is 102, but it is delivered and hidden, so the cursor stops
    // on 104.
    EXPECT_EQ(current(), 104) << "the next undelivered row";
    EXPECT_EQ(codes(*t), (QList<int>{50, 104, 103, 200}));
}

TEST_F(TableTest, RemovingTheLastRowLeavesEofOnTheNewLast)
{
    t->last();
    // The last row is 200. Once it is gone, the cursor sits on the new last row, 103, with eof
    // still true.
    t->remove();
    EXPECT_TRUE(t->eof());
    EXPECT_EQ(current(), 103);
    t->first();
    // Removing the first row, 50, moves the cursor forward to 100 and leaves five rows.
    t->remove();
    EXPECT_EQ(current(), 100);
    EXPECT_EQ(t->recordCount(), 5);
}

// lookup() answers from the storage (without a filter) or by locating, and
// either way leaves the cursor where it was and tells no one of a move.
TEST_F(TableTest, LookupReadsWithoutMoving)
{
    // Each case sets an optional range or filter, search fields joined by ';' and their values,
    // and the expected "Codigo Nombre" pair.
    struct Case {
        const char* name;
        std::function<void(Table&)> setUp;
        const char* keys;
        QList<Value> values;
        QString want; // "Codigo Nombre", empty when none
    };
    const Case cases[] = {
        {"by the key's field", {}, "Codigo", {102}, "102 Paracetamol"},
        {"two fields, the first row in key order", {}, "Paquete;Orden", {3, 2}, "102 Paracetamol"},
        {"a number given as text", {}, "Codigo", {"103"}, QString::fromUtf8("103 Ñandú")},
        {"a blank text", {}, "Nombre", {""}, "200 "},
        {"no such row", {}, "Codigo", {999}, ""},
        {"exact case only", {}, "Nombre", {"aspirina"}, ""},
        {"inside the range",
         [](Table& x) {
             // The range 10/3 to 10/4 holds 101, 102, 104 and 103. So Codigo 103 is found and
             // Codigo 50 is not.
             x.setRange({10, 3}, {10, 4});
         },
         "Codigo",
         {103},
         QString::fromUtf8("103 Ñandú")},
        {"outside the range",
         [](Table& x) {
             x.setRange({10, 3}, {10, 4});
         },
         "Codigo",
         {50},
         ""},
        {"a filtered row passed over",
         [](Table& x) {
             // With 102 hidden, a search on Paquete;Orden 3/2 falls to 104, and a search on Codigo
             // 102 finds nothing.
             x.setFilter("Codigo <> 102");
             x.setFiltered(true);
         },
         "Paquete;Orden",
         {3, 2},
         "104 paracetamol forte"},
        {"a filtered row not found",
         [](Table& x) {
             x.setFilter("Codigo <> 102");
             x.setFiltered(true);
         },
         "Codigo",
         {102},
         ""},
    };
    int scrolls = 0;
    // Counts scroll notifications, and no lookup may fire any.
    t->afterScroll = [&scrolls](DataSet&) { ++scrolls; };
    // Field positions for the numeric overload of lookup.
    const int codigo = t->field("Codigo").index(), nombre = t->field("Nombre").index();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t->cancelRange();
        t->setFiltered(false);
        if (c.setUp)
            c.setUp(*t);
        // After last(), the current row and the eof flag must both survive the lookup unchanged.
        t->last();
        const int before = current();
        scrolls = 0;
        const QList<Value> got = t->lookup(c.keys, c.values, "Codigo;Nombre");
        QList<int> nos;
        for (const QString& k : QString(c.keys).split(';'))
            nos << t->field(k).index();
        // The field-number form must return the same values as the name form.
        EXPECT_EQ(t->lookup(nos, c.values, {codigo, nombre}), got) << "by field numbers";
        // An empty result means no row was found. Otherwise a blank Nombre prints as empty, giving
        // "200 " for the blank-text case.
        EXPECT_EQ(got.isEmpty() ? QString() : QString::number(got[0].toInt()) + ' ' + got[1].toString(), c.want);
        EXPECT_EQ(current(), before);
        EXPECT_TRUE(t->eof());
        EXPECT_EQ(scrolls, 0);
    }
    t->setFiltered(false);
    // An unknown result field, named or as number 99, raises the engine error.
    EXPECT_THROW(t->lookup("Codigo", {101}, "Nada"), EDatabaseError);
    EXPECT_THROW(t->lookup(QList<int>{codigo}, {101}, QList<int>{99}), EDatabaseError);
}

// Cursors keep their prepared statements across calls: a table detached
// to make room for others and attached again prepares them afresh.
TEST_F(TableTest, CursorsWorkOnAfterTheirFileWasDetached)
{
    // Twelve more one-row tables are opened alongside Recetas.
    std::vector<std::unique_ptr<Table>> others;
    for (int i = 0; i < 12; ++i) {
        Table::create(db(), QString("t%1.db").arg(i), enginetest::codigoDesc());
        others.push_back(std::make_unique<Table>(db(), QString("t%1").arg(i)));
        others.back()->open();
        others.back()->append();
        others.back()->field("Codigo").set(i);
        others.back()->field("Nombre").set(QString("uno %1").arg(i));
        others.back()->post();
    }
    // Each round reads and writes every table, so files dropped from the attached set must be
    // reached again.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(t->lookup("Codigo", {103}, "Nombre").value(0).toString(), QString::fromUtf8("Ñandú"));
        ASSERT_TRUE(t->findKey({10, 3, 2}));
        t->edit();
        t->field("Envases").set(round);
        t->post();
        EXPECT_EQ(t->field("Envases").asInteger(), round);
        for (int i = 0; i < 12; ++i) {
            Table& o = *others[i];
            // Round 0 reads the appended name, and later rounds read the name written the round
            // before. For i = 5 in round 2 this is "uno 5 1".
            const QString before = round ? QString("uno %1 %2").arg(i).arg(round - 1) : QString("uno %1").arg(i);
            EXPECT_EQ(o.lookup("Codigo", {i}, "Nombre").value(0).toString(), before);
            ASSERT_TRUE(o.findKey({i}));
            o.edit();
            o.field("Nombre").set(QString("uno %1 %2").arg(i).arg(round));
            o.post();
        }
        // With thirteen tables in use, at most ten files stay attached at once, so some tables are
        // detached during each round.
        EXPECT_LE(db().attachedPaths().size(), 10);
    }
    // After rounds 0, 1 and 2, every name ends in " 2".
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(others[i]->lookup("Codigo", {i}, "Nombre").value(0).toString(), QString("uno %1 2").arg(i));
}

TEST_F(TableTest, BookmarksReturnAndExpire)
{
    ASSERT_TRUE(t->findKey({10, 3, 2}));
    // The bookmark is taken on 102, the first of the 10/3/2 pair.
    const Bookmark b = t->bookmark();
    t->last();
    t->gotoBookmark(b);
    EXPECT_EQ(current(), 102);
    EXPECT_TRUE(t->bookmarkValid(b));
    // Removing the bookmarked row makes the bookmark invalid, and going to it then throws.
    t->remove();
    EXPECT_FALSE(t->bookmarkValid(b));
    EXPECT_THROW(t->gotoBookmark(b), EDatabaseError);
}

TEST_F(TableTest, SecondaryIndexOrdersAndFinds)
{
    Table::create(db(), "tiporec.db", enginetest::tipoRecDesc());
    Table tr(db(), "TipoRec");
    tr.open();
    // The rows are appended out of TipoReceta order, with mixed case and accents.
    const struct {
        int n;
        const char* name;
    } rows[] = {{3, "zeta"}, {1, "Beta"}, {2, "alfa"}, {4, "Ñu"}, {5, "Nube"}, {6, "Oso"}, {7, "árbol"}};
    for (const auto& r : rows) {
        tr.append();
        tr.field("TipoReceta").set(r.n);
        tr.field("Nombre").set(QString::fromUtf8(r.name));
        tr.post();
    }
    tr.setIndexName("Index Nombre");
    QStringList names;
    for (tr.first(); !tr.eof(); tr.next())
        names << tr.field("Nombre").asString();
    // Order traced: the accent on á is ignored, so árbol follows alfa. Case is ignored, so Beta
    // sits among the b words. Ñ is its own letter between N and O, so Ñu follows Nube.
    EXPECT_EQ(names,
              (QStringList{"alfa", QString::fromUtf8("árbol"), "Beta", "Nube", QString::fromUtf8("Ñu"), "Oso", "zeta"}))
        << "Spanish name order without regard to case";
    QStringList back;
    // Walks back from the last row until prior() fails on the first. Prepending rebuilds forward
    // order so it can be compared with names.
    for (tr.last(); !tr.isEmpty();) {
        back.prepend(tr.field("Nombre").asString());
        if (!tr.prior())
            break;
    }
    EXPECT_EQ(back, names);
    // Bounds on the name index: árbol falls below "b", while Ñu, Oso and zeta sort above "nz".
    // That leaves Beta and Nube.
    tr.setRange({"b"}, {"nz"});
    EXPECT_EQ(tr.recordCount(), 2) << "Beta and Nube";
    tr.cancelRange();
    // The name index ignores case, so BETA finds Beta, which is TipoReceta 1.
    EXPECT_TRUE(tr.findKey({"BETA"}));
    EXPECT_EQ(tr.field("TipoReceta").asInteger(), 1);
    EXPECT_THROW(tr.setIndexName("No such index"), EDatabaseError);
    EXPECT_EQ(tr.properties().indexCount, 2);
    EXPECT_EQ(tr.properties().tableType, "PARADOX");
    // Duplicate primary key.
    tr.append();
    // TipoReceta 2 already belongs to alfa, so the post must fail as a key violation.
    tr.field("TipoReceta").set(2);
    try {
        tr.post();
        ADD_FAILURE() << "duplicate key posted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), ErrKind::KeyViolation);
    }
    // Cancel drops the rejected row, leaving seven.
    tr.cancel();
    EXPECT_EQ(tr.recordCount(), 7);
}

TEST_F(TableTest, FieldsStoreAndReadAsTheirKind)
{
    struct Case {
        const char* name;
        const char* field;
        Value in;
        Value out; // as read back
    };
    const Case cases[] = {
        {"text cut to its size", "NumReceta", QString(25, u'x'), QString(20, u'x')},
        {"empty text is blank", "TAIR", QString(""), Value()},
        {"currency exact", "PVP", nrv::Currency::fromRaw(123456789), nrv::Currency::fromRaw(123456789)},
        {"currency from text", "PVP", QString("6,01"), nrv::Currency::fromRaw(60100)},
        {"small integer from text", "Envases", QString(" 12 "), qint64(12)},
        {"date from text", "Fecha", QString("31/03/2002"), QDate(2002, 3, 31)},
        {"Boolean", "Cicero", true, true},
    };
    // Worked values: a 25-character text comes back cut to the field's 20. "6,01" reads with a
    // comma as decimal mark, and raw units are ten-thousandths, giving 60100. " 12 " is trimmed,
    // and dates read as day/month/year.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(t->findKey({10, 4}));
        t->edit();
        t->field(c.field).set(c.in);
        t->post();
        // Moving away and back reads the value from storage rather than from the edit buffer.
        t->first();
        ASSERT_TRUE(t->findKey({10, 4}));
        EXPECT_EQ(t->field(c.field).value(), c.out);
    }
    Query q(db());
    // TAIR is blank in every row, including 103 where an empty string was posted, so all seven
    // count as null.
    q.setSql("SELECT count(*) AS n FROM Recetas WHERE TAIR IS NULL");
    q.open();
    EXPECT_EQ(q.field("n").asInteger(), 7) << "blank texts are stored as null";

    const struct {
        const char* field;
        Value in;
    } bad[] = {{"Envases", 40000}, {"Codigo", "abc"}, {"Fecha", "32/13/2002"}, {"PVP", "1,2,3"}};
    ASSERT_TRUE(t->findKey({10, 4}));
    t->edit();
    for (const auto& b : bad) {
        SCOPED_TRACE(b.field);
        try {
            // The conversion fails at set, within the open edit, before any post.
            t->field(b.field).set(b.in);
            ADD_FAILURE() << "accepted";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.kind(), ErrKind::Conversion);
        }
    }
    t->cancel();
}

TEST_F(TableTest, CalculatedFieldsAndDisplay)
{
    // Calculated fields and display formats are set while the table is closed and take effect on
    // open.
    t->close();
    t->addCalcField({"Codigo7", FieldType::Text, 8});
    // Codigo7 is recomputed from Codigo for each row, so the first row, 50, gives "50*".
    t->onCalcFields = [](DataSet& d) { d.field("Codigo7").set(QString::number(d.field("Codigo").asInteger()) + "*"); };
    t->field("Aport").setDisplayFormat(",0.00");
    t->open();
    EXPECT_EQ(t->field("Codigo7").asString(), "50*");
    t->edit();
    t->field("Aport").set(nrv::Currency::fromUnits(1234));
    // With the format ",0.00", 1234 units shows a thousands mark and two decimals, "1.234,00".
    EXPECT_EQ(t->field("Aport").displayText(), "1.234,00");
    t->post();
    EXPECT_THROW(t->field("Codigo7").set("x"), EDatabaseError);
    // A filter can name the calculated field, and only 100 gives "100*".
    t->setFilter("Codigo7 = '100*'");
    t->setFiltered(true);
    EXPECT_EQ(codes(*t), (QList<int>{100}));
}

// A walk that names the fields it reads: the others fail loudly meanwhile,
// calculated fields wait until read, whole rows come back after.
class FieldsReadTest : public TableTest {
protected:
    // Adds Codigo7 with a counting handler. Then it snapshots the visible rows before any test
    // restricts the fields read.
    void SetUp() override
    {
        TableTest::SetUp();
        t->close();
        t->addCalcField({"Codigo7", FieldType::Text, 8});
        t->onCalcFields = [this](DataSet& d) {
            ++calcs;
            d.field("Codigo7").set(QString::number(d.field("Codigo").asInteger()) + "*");
        };
        t->open();
        for (const Row& r : t->visibleRows())
            before << r;
    }
    // Every stored row, whole, in key order (the cursor reads every field).
    std::vector<Row> stored()
    {
        // A second cursor on the same file, with nothing restricted, reads every field of every
        // row.
        Table x(db(), "Recetas");
        x.open();
        return x.visibleRows();
    }
    int calcs = 0;
    QList<Row> before;
};

TEST_F(FieldsReadTest, FieldsNotReadFailLoudly)
{
    // Only Codigo and PVP are readable until the reads are reset.
    t->setFieldsRead({"Codigo", "PVP"});
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"a stored field as text", [&] { t->field("Nombre").asString(); }},
        {"its value", [&] { t->field("Entrega").value(); }},
        {"whether it is blank", [&] { t->field("Fecha").isNull(); }},
        {"a calculated field", [&] { t->field("Codigo7").asString(); }},
        {"its display text", [&] { t->field("Codigo7").displayText(); }},
        {"setting it in an edit",
         [&] {
             t->edit();
             t->field("Nombre").set("x");
         }},
        {"a locate by it", [&] { t->locate("Nombre", {"ASPIRINA"}); }},
        {"a lookup of it", [&] { t->lookup("Codigo", {102}, "Codigo7"); }},
        {"a filter",
         [&] {
             t->setFilter("Entrega = 1");
             t->setFiltered(true);
         }},
        {"an unknown field named",
         [&] {
             t->setFieldsRead({"Codigo", "NoExiste"});
         }},
    };
    // Each action must throw and leave state as it was: the edit cancelled, the filter off and the
    // read list unchanged. This holds even after an unknown field is named.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(c.act(), EDatabaseError);
        if (t->state() != DataSet::Browse)
            t->cancel();
        EXPECT_FALSE(t->filtered());
        EXPECT_EQ(t->fieldsRead(), (QStringList{"Codigo", "PVP"}));
    }
    t->setFilter({});
    // The fields named and the key's read as stored, no calculation made.
    calcs = 0;
    QStringList keys;
    // TipoReceta, Paquete and Orden read fine though not named, since they form the key, and
    // Codigo7 is never computed.
    for (t->first(); !t->eof(); t->next())
        keys << QString("%1/%2/%3 %4")
                    .arg(t->field("TipoReceta").asInteger())
                    .arg(t->field("Paquete").asInteger())
                    .arg(t->field("Orden").asInteger())
                    .arg(t->field("Codigo").asInteger());
    EXPECT_EQ(keys, (QStringList{"9/1/1 50", "10/2/1 100", "10/3/1 101", "10/3/2 102", "10/3/2 104", "10/4/1 103",
                                 "11/1/1 200"}));
    EXPECT_EQ(calcs, 0);
    // A grid's rows come whole meanwhile.
    ASSERT_EQ(t->visibleRows().size(), before.size());
    EXPECT_EQ(t->visibleRows().front().values, before.front().values);
    EXPECT_EQ(t->rowTexts(t->visibleRows().front()).join('|'), t->rowTexts(before.front()).join('|'));
    // Whole rows again, the calculated fields right.
    t->readAllFields();
    EXPECT_TRUE(t->fieldsRead().isEmpty());
    EXPECT_EQ(t->field("Nombre").asString(), "");
    EXPECT_EQ(t->field("Codigo7").asString(), "200*");
    t->first();
    EXPECT_EQ(t->field("Nombre").asString(), "ASPIRINA");
    EXPECT_EQ(t->field("Codigo7").asString(), "50*");
    EXPECT_GT(calcs, 0);
}

TEST_F(FieldsReadTest, EditsKeepTheFieldsNotRead)
{
    // Positions of PVP and Codigo within a Row's values.
    const int pvp = 6, codigo = 4;
    struct Case {
        const char* what;
        bool inTransaction;
        bool sameValue;    // PVP set to what it holds
        bool writeBetween; // another table written between edit and post
    };
    const Case cases[] = {
        {"inside a transaction", true, false, false},
        {"inside, nothing changed", true, true, false},
        {"inside, another write before the post", true, false, true},
        {"outside a transaction", false, false, false},
        {"outside, nothing changed", false, true, false},
    };
    // A second table to write to between edit and post in the writeBetween case.
    Table::create(db(), "otra.db", enginetest::codigoDesc());
    Table otra(db(), "otra");
    otra.open();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Row> was = stored();
        {
            // The guard restricts reads for the walk and puts whole rows back when the block ends.
            TableState walk(*t);
            walk.whole().reads({"Codigo", "PVP"});
            std::optional<Transaction> tx;
            if (c.inTransaction)
                tx.emplace(db());
            for (t->first(); !t->eof(); t->next()) {
                const nrv::Currency price = t->field("PVP").asCurrency();
                t->edit();
                // The new price is Codigo units, e.g. 100 units for row 100. With sameValue set,
                // the price just read is written back instead.
                t->field("PVP").set(c.sameValue ? price : nrv::Currency::fromUnits(t->field("Codigo").asInteger()));
                if (c.writeBetween)
                    otra.insertRow({++n, "x"});
                t->post();
            }
            if (tx)
                tx->commit();
        }
        const std::vector<Row> now = stored();
        ASSERT_EQ(now.size(), was.size());
        for (size_t i = 0; i < now.size(); ++i) {
            QList<Value> want = was[i].values;
            // Every field but PVP must match the snapshot. PVP becomes Codigo units, 50 for row
            // 50, unless nothing changed.
            if (!c.sameValue)
                want[pvp] = Value(nrv::Currency::fromUnits(was[i].values[codigo].toInt()));
            EXPECT_EQ(now[i].values, want) << "row " << i;
        }
        // The next case changes the prices again.
        for (t->first(); !t->eof(); t->next()) {
            t->edit();
            t->field("PVP").set(nrv::Currency::fromUnits(1));
            t->post();
        }
    }
}

TEST_F(FieldsReadTest, TheGuardPutsWholeRowsBack)
{
    // The ways a restricted walk can end. After each one, reads must be whole again and the state
    // Browse.
    struct Case {
        const char* what;
        std::function<void(TableState&)> walk;
    };
    const Case cases[] = {
        {"at the end of the walk", [](TableState&) {}},
        {"when the walk throws", [](TableState&) { throw std::runtime_error("walk failed"); }},
        {"with an edit pending",
         [&](TableState&) {
             t->edit();
             // Leaves an edit open as the guard ends. Afterwards the state must be Browse and row
             // 50 must keep its Nombre.
             t->field("Codigo").set(50);
         }},
        {"after a refresh", [&](TableState&) { t->refresh(); }},
        {"after a reopen",
         [&](TableState&) {
             t->close();
             t->open();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            TableState walk(*t);
            // Only Codigo is readable inside the block.
            walk.reads({"Codigo"});
            EXPECT_EQ(t->fieldsRead(), QStringList{"Codigo"});
            t->first();
            c.walk(walk);
        } catch (const std::runtime_error&) {
        }
        // Checked outside the try, so it must hold whether the walk threw or not.
        EXPECT_TRUE(t->fieldsRead().isEmpty());
        EXPECT_EQ(t->state(), DataSet::Browse);
        t->first();
        EXPECT_EQ(t->field("Nombre").asString(), "ASPIRINA");
        EXPECT_EQ(t->field("Codigo7").asString(), "50*");
        t->next();
        EXPECT_EQ(t->field("Nombre").asString(), "aspirina c");
    }
    // Refresh and reopen end it without the guard too.
    t->setFieldsRead({"Codigo"});
    t->refresh();
    EXPECT_EQ(t->field("Nombre").asString(), "aspirina c");
    t->setFieldsRead({"Codigo"});
    t->close();
    t->open();
    EXPECT_EQ(t->field("Nombre").asString(), "ASPIRINA");
}

TEST_F(FieldsReadTest, ADBaseTableReadsWholeRowsButChecksAlike)
{
    // The Codigo table plus an integer Precio, stored as a dBase file with its index named CODIGO.
    TableDesc d = enginetest::codigoDesc();
    d.fields << FieldDef{"Precio", FieldType::Integer};
    d.indexes[0].name = "CODIGO";
    Table::create(db(), "articulos.dbf", d);
    Table a(db(), "articulos.dbf");
    a.open();
    for (int i = 1; i <= 3; ++i)
        a.insertRow({i, QString("Articulo %1").arg(i), i * 10});
    a.first();
    // The dBase table checks the read list like the others, even though it reads whole rows.
    a.setFieldsRead({"Precio"});
    EXPECT_THROW(a.field("Nombre").asString(), EDatabaseError);
    for (a.first(); !a.eof(); a.next()) {
        a.edit();
        // Prices 10, 20 and 30 become 11, 21 and 31, and every Nombre must survive.
        a.field("Precio").set(a.field("Precio").asInteger() + 1);
        a.post();
    }
    a.readAllFields();
    QStringList rows;
    for (a.first(); !a.eof(); a.next())
        rows << a.field("Nombre").asString() + " " + a.field("Precio").asString();
    EXPECT_EQ(rows, (QStringList{"Articulo 1 11", "Articulo 2 21", "Articulo 3 31"}));
}

TEST_F(TableTest, BadInputRaisesTheEngineError)
{
    // A 56-byte file of plain text under a table name.
    env.writeFile("roto.db", QByteArray("this is not a table file at all, not even close........", 56));
    // A 4096-byte file that starts with the SQLite header and continues with 4080 copies of one
    // byte.
    env.writeFile("dano.db", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x7f'));
    struct Case {
        const char* name;
        std::function<void()> act;
        ErrKind kind;
    };
    const Case cases[] = {
        {"missing table",
         [&] {
             Table x(db(), "nada");
             x.open();
         },
         ErrKind::NotFound},
        {"wrong field name", [&] { t->field("Nada"); }, ErrKind::NotFound},
        {"damaged file",
         [&] {
             Table x(db(), "roto");
             x.open();
         },
         ErrKind::Io},
        {"damaged SQLite file",
         [&] {
             Table x(db(), "dano.db");
             x.open();
         },
         ErrKind::Io},
        {"SQL error",
         [&] {
             Query q(db());
             q.setSql("SELEC * FROM Recetas");
             q.open();
         },
         ErrKind::Sql},
        {"SQL on a missing table",
         [&] {
             Query q(db());
             q.setSql("SELECT * FROM Nada");
             q.open();
         },
         ErrKind::NotFound},
        {"SQL on a missing column",
         [&] {
             // A missing table is NotFound, but a missing column is a plain Sql error.
             Query q(db());
             q.setSql("SELECT Nada FROM Recetas");
             q.open();
         },
         ErrKind::Sql},
        {"parameter without value",
         [&] {
             // A named parameter left without a value is reported as NotFound.
             Query q(db());
             q.setSql("SELECT * FROM Recetas WHERE Codigo = :c");
             q.open();
         },
         ErrKind::NotFound},
        {"write outside edit", [&] { t->field("Codigo").set(1); }, ErrKind::State},
        {"unknown index", [&] { t->setIndexName("nada"); }, ErrKind::NotFound},
        {"second transaction",
         [&] {
             // Starting a second transaction while one is open, or committing without one, is a
             // state error.
             Transaction a(db());
             db().startTransaction();
         },
         ErrKind::State},
        {"commit without transaction", [&] { db().commit(); }, ErrKind::State},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.act();
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            // Each error must carry the expected kind and a non-empty message.
            EXPECT_EQ(e.kind(), c.kind) << e.Message().toStdString();
            EXPECT_FALSE(e.Message().isEmpty());
        }
    }
    // Editing an empty view.
    t->setRange({99}, {99});
    EXPECT_THROW(t->edit(), EDatabaseError);
    EXPECT_THROW(t->remove(), EDatabaseError);
    t->cancelRange();
    EXPECT_EQ(t->recordCount(), 7);
}

// A fault at each storage call of a post in turn, until the post needs no
// more: every fault fires and is reported, and the row is either written or
// not, never lost. Over the Paradox-kind file and a dBase file.
TEST_F(TableTest, InjectedIoErrorLeavesTheTableUnchanged)
{
    // A dBase file keys its rows by a named tag.
    TableDesc d = enginetest::codigoDesc();
    // setIndexName below selects the index by this name.
    d.indexes[0].name = "Codigo";
    Table::create(db(), "lineas.dbf", d);
    Table dbf(db(), "lineas.dbf");
    dbf.open();
    dbf.setIndexName("Codigo");
    // Codigo 103 is the row the faults act on.
    for (int c : {100, 103, 200}) {
        dbf.append();
        dbf.field("Codigo").set(c);
        dbf.post();
    }
    const struct {
        const char* name;
        Table* table;
        QList<Value> key;
        const char* file;
    } cases[] = {
        {"Paradox kind", t.get(), {10, 4}, "recetas.DB"},
        {"dBase", &dbf, {103}, "lineas.dbf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Table& x = *c.table;
        // n is the storage call that fails. It grows until a post finishes without the fault
        // firing.
        int n = 1;
        for (;; ++n) {
            SCOPED_TRACE(n);
            // Caps the search so a post that never completes cannot loop forever.
            ASSERT_LT(n, 100);
            ASSERT_TRUE(x.findKey(c.key));
            x.edit();
            x.field("Codigo").set(999);
            const int before = faults::fired();
            // Fails the nth storage call. Passing 0 below turns faults off again before cancel and
            // the checks.
            faults::failIoAfter(n);
            bool threw = false;
            try {
                x.post();
            } catch (const EDatabaseError& e) {
                threw = true;
                EXPECT_EQ(e.kind(), ErrKind::Io);
            }
            faults::failIoAfter(0);
            // The fault counts as fired only if the counter moved by exactly one during this post.
            const bool fired = faults::fired() == before + 1;
            EXPECT_EQ(threw, fired) << "a fault that fires is reported";
            x.cancel();
            const QList<int> now = codes(x);
            // Exactly one of 999 and 103 must be present, whichever way the post ended.
            EXPECT_EQ(now.count(999) + now.count(103), 1) << "the row is either written or not, never lost";
            if (!fired) {
                EXPECT_EQ(now.count(999), 1);
                break;
            }
            if (now.contains(999)) {
                // On Recetas Codigo is not the key, so findKey({999}) fails there and locate finds
                // the row. On the dBase file findKey hits.
                ASSERT_TRUE(x.findKey({999}) || x.locate("Codigo", {999}));
                x.edit();
                x.field("Codigo").set(103);
                x.post();
            }
        }
        // n stays 1 only if no fault fired at the first storage call, so the post must make at
        // least one storage call.
        EXPECT_GT(n, 1) << "the first storage call of the post failed";
        expectSound(c.file);
    }
}

TEST_F(TableTest, NamesResolveWithoutRegardToCase)
{
    // The path keeps the name as created, "recetas.DB".
    EXPECT_TRUE(t->path().endsWith("/recetas.DB"));
    Table other(db(), "RECETAS.db");
    other.open();
    EXPECT_EQ(other.recordCount(), 7);
    // A full path in the data directory resolves to the same file.
    Table byPath(db(), env.dataDir() + "Recetas");
    byPath.open();
    EXPECT_EQ(byPath.path(), t->path());
}

} // namespace

namespace {

TEST_F(EngineTest, CreateAtBothLevelsFromDescriptors)
{
    struct Case {
        const char* name;
        const char* file;
        const char* level;
        const char* type;
    };
    // Level 7 makes a Paradox file and level 4 a dBase file, and both are read back with the same
    // checks.
    const Case cases[] = {{"level 7", "nueva.db", "7", "PARADOX"}, {"level 4", "nueva.dbf", "4", "DBASE"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableDesc d;
        d.level = c.level;
        d.type = c.type;
        d.fields = {{"Codigo", FieldType::Integer}, {"Nombre", FieldType::Text, 10}, {"Alta", FieldType::Date}};
        Table::create(db(), c.file, d);
        Table t(db(), c.file);
        t.open();
        EXPECT_EQ(t.properties().tableType, c.type);
        EXPECT_EQ(t.describe().level, c.level);
        t.append();
        t.field("Codigo").set(7);
        // Nombre holds 10 characters, so "Nombre largo" is stored as "Nombre lar".
        t.field("Nombre").set("Nombre largo");
        t.field("Alta").set(QDate(2002, 3, 1));
        t.post();
        // Closing and reopening reads the row back from storage, with open standing on it.
        t.close();
        t.open();
        EXPECT_EQ(t.field("Codigo").asInteger(), 7);
        EXPECT_EQ(t.field("Nombre").asString(), "Nombre lar");
        EXPECT_EQ(t.field("Alta").asDate(), QDate(2002, 3, 1));
    }
    TableDesc bad;
    // Two AutoInc fields, or a text field without a size, are rejected at create.
    bad.fields = {{"A", FieldType::AutoInc}, {"B", FieldType::AutoInc}};
    EXPECT_THROW(Table::create(db(), "mala.db", bad), EDatabaseError);
    bad.fields = {{"A", FieldType::Text}};
    EXPECT_THROW(Table::create(db(), "mala.db", bad), EDatabaseError) << "text without size";
}

} // namespace
TEST_F(EngineTest, OpenStandsOnTheFirstRow)
{
    Table::create(db(), "uno.db", enginetest::codigoDesc(10));
    {
        // The writing cursor lives in its own block and is gone before the reader opens.
        Table w(db(), "uno.db");
        w.open();
        for (int i = 1; i <= 3; ++i) {
            w.append();
            w.field("Codigo").set(i);
            w.post();
        }
    }
    Table t(db(), "uno.db");
    t.open();
    // Open stands on the first row rather than at eof, and three next() steps reach eof.
    EXPECT_FALSE(t.eof());
    int seen = 0;
    while (!t.eof()) {
        ++seen;
        t.next();
    }
    EXPECT_EQ(seen, 3);
}

// The grid model over tables and queries.
#include "EngineFixture.h"

#include "engine/DataSetModel.h"
#include "engine/MemTable.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <functional>

using namespace eng;
using enginetest::EngineTest;

namespace {

class ModelTest : public EngineTest {};

// Builds the model over the table while the table is still closed, so the model must pick up the
// open, the posts, the filter, the delete, the refresh and the close as they happen.
TEST_F(ModelTest, FollowsTheTableLive)
{
    Table::create(db(), "recetas.DB", enginetest::recetasDesc());
    Table t(db(), "Recetas");
    t.addCalcField({"Codigo7", FieldType::Text, 8});
    // The calculated field Codigo7 shows Codigo as "<n>", so Codigo 12 reads "<12>".
    t.onCalcFields = [](DataSet& d) { d.field("Codigo7").set(QString("<%1>").arg(d.field("Codigo").asInteger())); };
    DataSetModel m(&t);
    // In Fatal mode the tester stops the test at the first break of the item-model rules it sees
    // in any signal the model sends during the test.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(m.rowCount(), 0);
    t.open();
    // The two rows are added with Orden 2 before Orden 1; key order puts Codigo 11 on row 0, which
    // is what the "key order" check relies on.
    addLine(t, 10, 1, 2, 12, "Dos");
    addLine(t, 10, 1, 1, 11, "Uno");
    ASSERT_EQ(m.rowCount(), 2);
    // The model's column numbers are the dataset's field indexes, for stored and calculated fields
    // alike.
    const int codigo = t.field("Codigo").index(), calc = t.field("Codigo7").index();
    EXPECT_EQ(m.data(m.index(0, codigo)).toString(), "11") << "key order";
    EXPECT_EQ(m.data(m.index(1, calc)).toString(), "<12>");
    EXPECT_EQ(m.headerData(calc, Qt::Horizontal).toString(), "Codigo7");
    // Numbers stand right, texts left.
    const auto alineado = [&](int col) {
        // Only the horizontal bits are kept, so a vertical flag in the role's value does not
        // change the comparison.
        return m.data(m.index(0, col), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alineado(codigo), Qt::AlignRight);
    EXPECT_EQ(alineado(t.field("PVP").index()), Qt::AlignRight);
    EXPECT_EQ(alineado(calc), Qt::AlignLeft);

    // The spies start after the rows are in, so they count only the filter and the delete.
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    t.setFilter("Codigo = 12");
    t.setFiltered(true);
    EXPECT_EQ(m.rowCount(), 1);
    // Turning the filter on and then off again each resets the model, which is why at least two
    // resets are expected.
    t.setFiltered(false);
    EXPECT_GE(resets.count(), 2);
    t.first();
    // After the filter is dropped, first() is on Codigo 11; deleting it sends one rowsRemoved and
    // leaves only Codigo 12.
    t.remove();
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_EQ(removed.count(), 1);

    // Another workstation's post shows after the next refresh.
    enginetest::Workstation other(env.dataDir(), "Otra");
    Table o(*other.db, "Recetas");
    o.open();
    addLine(o, 11, 1, 1, 300);
    t.refresh();
    EXPECT_EQ(m.rowCount(), 2);
    // Closing the table empties the model.
    t.close();
    EXPECT_EQ(m.rowCount(), 0);
}

// Reading rows for display fills their calculated fields on the side: the
// dataset's observers hear of no record change and the cursor stays.
TEST_F(ModelTest, DisplayingRowsChangesNoRecord)
{
    Table::create(db(), "recetas.DB", enginetest::recetasDesc());
    Table t(db(), "Recetas");
    t.addCalcField({"Codigo7", FieldType::Text, 8});
    t.onCalcFields = [](DataSet& d) { d.field("Codigo7").set(QString("<%1>").arg(d.field("Codigo").asInteger())); };
    t.open();
    for (int i = 1; i <= 3; ++i)
        addLine(t, 10, 1, i, 10 + i);
    // The model is built after the three rows (Codigo 11, 12, 13) are in.
    DataSetModel m(&t);
    t.first();
    // Records the Codigo current at each RecordChanged event, so both a spurious event and a moved
    // cursor would show up.
    struct Oyente : DataSetObserver {
        QList<int> cambios; // the code current at each record change
        void dataSetEvent(DataSet& ds, DataSetEvent ev) override
        {
            if (ev == DataSetEvent::RecordChanged)
                cambios << ds.field("Codigo").asInteger();
        }
    } oyente;
    t.addObserver(&oyente);
    // Row r is expected to show "<11+r>", so the calculated field is filled for each displayed row
    // in turn.
    for (int r = 0; r < m.rowCount(); ++r)
        EXPECT_EQ(m.data(m.index(r, t.field("Codigo7").index())).toString(), QString("<%1>").arg(11 + r));
    EXPECT_TRUE(oyente.cambios.isEmpty());
    // The cursor is still on the first record after every row has been read.
    EXPECT_EQ(t.field("Codigo").asInteger(), 11);
    // A change of a stored field is heard.
    t.edit();
    // Setting a stored field in Edit state raises exactly one RecordChanged, and it carries the
    // new value 21.
    t.field("Codigo").set(21);
    EXPECT_EQ(oyente.cambios, QList<int>{21});
    t.cancel();
    // oyente is declared after t and so is destroyed before it; it is taken off the table's
    // observers first.
    t.removeObserver(&oyente);
}

TEST_F(ModelTest, ShowsAQuery)
{
    Table::create(db(), "recetas.DB", enginetest::recetasDesc());
    {
        // The inner scope closes and destroys the table before the query reads the file.
        Table t(db(), "Recetas");
        t.open();
        for (int i = 0; i < 5; ++i)
            addLine(t, 10, 1, i, i);
    }
    // Codigo runs 0 to 4 and the parameter is 1, so only 2, 3 and 4 match: three rows, and row 2
    // holds 4.
    Query q(db());
    q.setSql("SELECT Codigo, PVP FROM Recetas WHERE Codigo > :c");
    q.setParam("c", 1);
    DataSetModel m(&q);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    q.open();
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.columnCount(), 2);
    // EditRole returns the stored value rather than display text.
    EXPECT_EQ(m.data(m.index(2, 0), Qt::EditRole).toLongLong(), 4);
}

// A post or a delete changes only the rows it touches, among the rows
// fetched so far; the rest stay, and further rows come as they are asked for.
TEST_F(ModelTest, PostsAndDeletesChangeOnlyTheirRows)
{
    Table::create(db(), "arts.db", enginetest::codigoDesc());
    Table t(db(), "arts.db");
    t.open();
    // Codes are 10, 20, …, 20000, far more rows than one page.
    const int total = 2000;
    {
        Transaction tx(db());
        for (int i = 1; i <= total; ++i) {
            t.append();
            t.field("Codigo").set(10 * i);
            t.post();
        }
        tx.commit();
    }
    t.first();
    DataSetModel m(&t);
    // At first the model fetches only one page of rows.
    ASSERT_EQ(m.rowCount(), DataSetModel::kPage);
    EXPECT_TRUE(m.canFetchMore({}));
    // The tester fetches a page or two more; far from all of them.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_LT(m.rowCount(), 1000);

    auto shown = [&] {
        QList<qint64> out;
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.data(m.index(r, 0), Qt::EditRole).toLongLong();
        return out;
    };
    // Returns the first n codes in the table's visible order, to compare with what the model
    // shows.
    auto stored = [&](int n) {
        QList<qint64> out;
        for (const Row& r : t.visibleRows())
            if (out.size() < n)
                out << r.values[0].toInt();
        return out;
    };
    // Finds the row by key, enters Edit and applies the change; the caller then posts or cancels.
    auto set = [&](int codigo, const std::function<void()>& change) {
        ASSERT_TRUE(t.findKey({codigo}));
        t.edit();
        change();
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        int inserted, removed, changed;
    };
    // Each case gives the expected counts of rowsInserted, rowsRemoved and dataChanged. A row
    // placed at or beyond the end of the fetched rows sends nothing.
    const Case cases[] = {
        {"append among the fetched rows",
         [&] {
             t.append();
             // 15 sorts between 10 and 20, inside the fetched rows, so one row is inserted.
             t.field("Codigo").set(15);
             t.post();
         },
         1, 0, 0},
        {"append past them",
         [&] {
             t.append();
             // The model holds fewer than 1000 rows, so its last fetched code is below 10000. Code
             // 15555 therefore falls beyond the fetched rows and nothing is signalled.
             t.field("Codigo").set(15555);
             t.post();
         },
         0, 0, 0},
        {"edit in place",
         [&] {
             set(20, [&] { t.field("Nombre").set("Otro"); });
             t.post();
         },
         0, 0, 1},
        {"edit that moves the row",
         [&] {
             set(30, [&] { t.field("Codigo").set(1); });
             // Codigo 30 becomes 1, which moves the row to the top: one removal and one insertion,
             // and no dataChanged.
             t.post();
         },
         1, 1, 0},
        {"edit that moves it past them",
         [&] {
             set(40, [&] { t.field("Codigo").set(99999); });
             // 99999 moves the row beyond the fetched rows, so only its removal is seen.
             t.post();
         },
         0, 1, 0},
        {"delete",
         [&] {
             ASSERT_TRUE(t.findKey({50}));
             t.remove();
         },
         0, 1, 0},
        {"cancelled edit",
         [&] {
             set(60, [&] { t.field("Nombre").set("No"); });
             // A cancelled edit stores nothing and sends no signal.
             t.cancel();
         },
         0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        c.act();
        // No case may fall back to a full model reset.
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(inserted.count(), c.inserted);
        EXPECT_EQ(removed.count(), c.removed);
        EXPECT_EQ(changed.count(), c.changed);
        // After each case the rows shown must equal the same number of rows taken from the table.
        EXPECT_EQ(shown(), stored(m.rowCount()));
    }

    // The row of the current record is fetched when asked for; then every
    // row is there, and a post past the old end shows too.
    ASSERT_TRUE(t.findKey({99999}));
    // 99999 is the highest code, so rowOf must fetch every row up to it; that row ends up last and
    // nothing is left to fetch.
    const int last = m.rowOf(t.rowId());
    EXPECT_EQ(last, m.rowCount() - 1);
    EXPECT_FALSE(m.canFetchMore({}));
    // Any n larger than the row count makes stored return every row.
    EXPECT_EQ(shown(), stored(total + 10));
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    t.append();
    // 100000 sorts after 99999, so one row is inserted at the end and it carries the new record's
    // row id.
    t.field("Codigo").set(100000);
    t.post();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(m.rowIdAt(m.rowCount() - 1), t.rowId());
}

// A dataset that cannot tell its order without reading (a memory table):
// the visible row before a posted one places it.
TEST_F(ModelTest, PlacesRowsOfADataSetWithoutAKnownOrder)
{
    // The memory table has no key, so rows keep the order in which they were appended. An edit
    // leaves its row where it was, and an append goes after the last row.
    MemTable mem;
    mem.setFieldDefs({{"Codigo", FieldType::Integer}});
    mem.createTable();
    auto add = [&](int codigo) {
        mem.append();
        mem.field("Codigo").set(codigo);
        mem.post();
    };
    for (int i = 1; i <= 300; ++i)
        add(i);
    mem.first();
    DataSetModel m(&mem);
    ASSERT_EQ(m.rowCount(), DataSetModel::kPage);
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(mem.locate("Codigo", {10}));
    mem.edit();
    mem.field("Codigo").set(1000);
    // Codigo 10 becomes 1000 but stays on row 9, so the model sends one dataChanged and no move.
    mem.post();
    add(2000); // after the last row, past the fetched ones
    ASSERT_TRUE(mem.locate("Codigo", {20}));
    // Removing Codigo 20 (row 19) is one rowsRemoved, and Codigo 21 moves up to row 19.
    mem.remove();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(m.data(m.index(9, 0), Qt::EditRole).toLongLong(), 1000);
    EXPECT_EQ(m.data(m.index(19, 0), Qt::EditRole).toLongLong(), 21);

    ASSERT_TRUE(mem.locate("Codigo", {2000}));
    // There are 300 rows (1..300 without 20, plus 2000), so the last one is row 299. Finding it
    // fetches the rest of the rows, which is the first of the two insertions counted below.
    EXPECT_EQ(m.rowOf(mem.rowId()), 299);
    add(3000);
    EXPECT_EQ(inserted.count(), 2); // the rest of the rows, then the new one
    EXPECT_EQ(m.rowIdAt(300), mem.rowId());
}

// A model that outlives its dataset forgets it and shows nothing.
TEST_F(ModelTest, OutlivesItsDataSet)
{
    Table::create(db(), "recetas.DB", enginetest::recetasDesc());
    // The table is held by a unique_ptr so that it can be destroyed while the model lives on.
    auto t = std::make_unique<Table>(db(), "Recetas");
    t->open();
    addLine(*t, 10, 1, 1, 11);
    DataSetModel m(t.get());
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(m.rowCount(), 1);
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    // Destroying the table clears the model's dataset, resets the model and leaves it with no rows
    // or columns.
    t.reset();
    EXPECT_EQ(m.dataSet(), nullptr);
    EXPECT_GE(resets.count(), 1);
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.columnCount(), 0);
    EXPECT_FALSE(m.canFetchMore({}));
    // With no dataset, any row id maps to -1.
    EXPECT_EQ(m.rowOf(1), -1);
}

} // namespace

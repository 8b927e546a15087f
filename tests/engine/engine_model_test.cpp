// The grid model over tables and queries.
#include "EngineFixture.h"

#include "engine/DataSetModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace eng;
using enginetest::EngineTest;

namespace {

class ModelTest : public EngineTest {};

TEST_F(ModelTest, FollowsTheTableLive)
{
    Table::create(db(), "recetas.DB", enginetest::recetasDesc());
    Table t(db(), "Recetas");
    t.addCalcField({"Codigo7", FieldType::Text, 8});
    t.onCalcFields = [](DataSet& d) { d.field("Codigo7").set(QString("<%1>").arg(d.field("Codigo").asInteger())); };
    DataSetModel m(&t);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(m.rowCount(), 0);
    t.open();
    addLine(t, 10, 1, 2, 12, "Dos");
    addLine(t, 10, 1, 1, 11, "Uno");
    ASSERT_EQ(m.rowCount(), 2);
    const int codigo = t.field("Codigo").index(), calc = t.field("Codigo7").index();
    EXPECT_EQ(m.data(m.index(0, codigo)).toString(), "11") << "key order";
    EXPECT_EQ(m.data(m.index(1, calc)).toString(), "<12>");
    EXPECT_EQ(m.headerData(calc, Qt::Horizontal).toString(), "Codigo7");
    // Numbers stand right, texts left.
    const auto alineado = [&](int col) {
        return m.data(m.index(0, col), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alineado(codigo), Qt::AlignRight);
    EXPECT_EQ(alineado(t.field("PVP").index()), Qt::AlignRight);
    EXPECT_EQ(alineado(calc), Qt::AlignLeft);

    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    t.setFilter("Codigo = 12");
    t.setFiltered(true);
    EXPECT_EQ(m.rowCount(), 1);
    t.setFiltered(false);
    t.first();
    t.remove();
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_GE(resets.count(), 3);

    // Another workstation's post shows after the next refresh.
    enginetest::Workstation other(env.dataDir(), "Otra");
    Table o(*other.db, "Recetas");
    o.open();
    addLine(o, 11, 1, 1, 300);
    t.refresh();
    EXPECT_EQ(m.rowCount(), 2);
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
    DataSetModel m(&t);
    t.first();
    struct Oyente : DataSetObserver {
        QList<int> cambios; // the code current at each record change
        void dataSetEvent(DataSet& ds, DataSetEvent ev) override
        {
            if (ev == DataSetEvent::RecordChanged)
                cambios << ds.field("Codigo").asInteger();
        }
    } oyente;
    t.addObserver(&oyente);
    for (int r = 0; r < m.rowCount(); ++r)
        EXPECT_EQ(m.data(m.index(r, t.field("Codigo7").index())).toString(), QString("<%1>").arg(11 + r));
    EXPECT_TRUE(oyente.cambios.isEmpty());
    EXPECT_EQ(t.field("Codigo").asInteger(), 11);
    // A change of a stored field is heard.
    t.edit();
    t.field("Codigo").set(21);
    EXPECT_EQ(oyente.cambios, QList<int>{21});
    t.cancel();
    t.removeObserver(&oyente);
}

TEST_F(ModelTest, ShowsAQuery)
{
    Table::create(db(), "recetas.DB", enginetest::recetasDesc());
    {
        Table t(db(), "Recetas");
        t.open();
        for (int i = 0; i < 5; ++i)
            addLine(t, 10, 1, i, i);
    }
    Query q(db());
    q.setSql("SELECT Codigo, PVP FROM Recetas WHERE Codigo > :c");
    q.setParam("c", 1);
    DataSetModel m(&q);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    q.open();
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.columnCount(), 2);
    EXPECT_EQ(m.data(m.index(2, 0), Qt::EditRole).toLongLong(), 4);
}

} // namespace

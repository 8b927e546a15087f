// A query's rows handed out one at a time: the same values and kinds as
// its opened result, in the statement's order, and nothing held after it.
#include "EngineFixture.h"

#include "engine/Query.h"

using namespace eng;
using enginetest::EngineTest;

namespace {

class QueryWalkTest : public EngineTest {
protected:
    // Thirty lines are added, and each is edited at once so PVP and Envases differ between lines.
    // For example, i = 7 gives PVP fromRaw(86415) and Envases 7 % 3 + 1 = 2.
    void SetUp() override
    {
        EngineTest::SetUp();
        Table::create(db(), "recetas.DB", enginetest::recetasDesc());
        Table r(db(), "Recetas");
        r.open();
        for (int i = 1; i <= 30; ++i) {
            addLine(r, 10 + i % 2, 1, i, 600000 + i, QString("Art %1").arg(i));
            r.edit();
            r.field("PVP").set(nrv::Currency::fromRaw(i * 12345));
            r.field("Envases").set(i % 3 + 1);
            r.post();
        }
    }
    // Collects every row forEachRow hands out, in the order it hands them.
    static QList<QList<Value>> walk(Query& q)
    {
        QList<QList<Value>> out;
        q.forEachRow([&](const QList<Value>& v) { out << v; });
        return out;
    }
};

TEST_F(QueryWalkTest, SameRowsAndKindsAsTheOpenedResult)
{
    // Each case is a list of SQL lines that setSql takes together. They cover a computed column
    // with a null one under a descending order, a grouping ordered by position, and a parameter.
    const QStringList cases[] = {
        {"SELECT Codigo, Nombre, PVP, PVP * Envases AS importe, NULL AS nada FROM Recetas", "ORDER BY Orden DESC"},
        {"SELECT TipoReceta, count(*) AS n, sum(PVP) AS total FROM Recetas GROUP BY TipoReceta ORDER BY 1"},
        {"SELECT Codigo FROM Recetas WHERE Codigo > :c ORDER BY Codigo"},
    };
    for (const QStringList& sql : cases) {
        SCOPED_TRACE(sql.join(' ').toStdString());
        Query q(db());
        q.setSql(sql);
        // The parameter and the field types are set in every case, whether or not that statement
        // uses them.
        q.setParam("c", 600025);
        q.setFieldType("importe", FieldType::Currency);
        q.setFieldType("total", FieldType::Currency);
        q.open();
        QList<QList<Value>> opened;
        // The reference rows come from the opened query, read column by column through fieldAt.
        for (q.first(); !q.eof(); q.next()) {
            QList<Value> r;
            for (int i = 0; i < q.fieldCount(); ++i)
                r << q.fieldAt(i).value();
            opened << r;
        }
        ASSERT_FALSE(opened.isEmpty());
        // The walk closes the query first.
        const QList<QList<Value>> walked = walk(q);
        EXPECT_FALSE(q.active());
        ASSERT_EQ(walked, opened);
        // Equal values are not enough. Each column of the first row must also keep the kind the
        // opened result gives it, such as Currency for importe and total.
        for (int i = 0; i < walked.first().size(); ++i)
            EXPECT_EQ(walked.first()[i].kind(), opened.first()[i].kind()) << i;
    }
}

TEST_F(QueryWalkTest, AStopInsideTheWalkHoldsNothing)
{
    Query q(db());
    q.setSql("SELECT Codigo FROM Recetas ORDER BY Codigo");
    int seen = 0;
    // The callback throws on the third row, and the exception leaves forEachRow with no later row
    // delivered.
    EXPECT_THROW(q.forEachRow([&](const QList<Value>&) {
        if (++seen == 3)
            throw nrv::Exception("parar");
    }),
                 nrv::Exception);
    EXPECT_EQ(seen, 3);
    // Another workstation writes at once: no read lock was left behind.
    enginetest::Workstation otro(env.dataDir(), "Otro");
    Table t(*otro.db, "Recetas");
    t.open();
    addLine(t, 12, 9, 1, 700001);
    t.close();
    // The new walk runs the statement afresh and sees the thirty lines plus the one just added.
    EXPECT_EQ(walk(q).size(), 31);
    expectSound("recetas.DB");
}

// The fields handed first are the opened result's; only the columns asked
// for are read, the others come as nulls.
TEST_F(QueryWalkTest, FieldsFirstAndOnlyTheColumnsAsked)
{
    Query q(db());
    q.setSql("SELECT Codigo, Nombre, Codigo, PVP * Envases AS importe, NULL AS nada FROM Recetas ORDER BY Orden");
    q.setFieldType("importe", FieldType::Currency);
    q.open();
    const QList<FieldDef> opened = q.fieldDefs();
    QList<QList<Value>> rows;
    for (q.first(); !q.eof(); q.next())
        rows << QList<Value>{q.fieldAt(0).value(), q.fieldAt(1).value(), q.fieldAt(2).value(), q.fieldAt(3).value()};
    struct Case {
        const char* name;
        QList<int> asked;
        QList<int> read; // the columns expected with their values
    };
    // An empty list reads every column. Asking for 2 and 3 reads the repeated Codigo and the
    // expression. 7 and -1 are out of range and are ignored, not refused.
    const Case cases[] = {
        {"all_when_none_asked", {}, {0, 1, 2, 3}},
        {"the_repeated_name_and_the_expression", {2, 3}, {2, 3}},
        {"out_of_range_asks_nothing_more", {1, 7, -1}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<FieldDef> defs;
        QList<QList<Value>> walked;
        // The first callback receives the field definitions before any row and returns the indexes
        // to read. The second gets each row, with nulls in every column not asked for.
        q.forEachRow(
            [&](const QList<FieldDef>& d) {
                defs = d;
                return c.asked;
            },
            [&](const QList<Value>& v) { walked << v; });
        ASSERT_EQ(defs.size(), 5);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(defs[i].name, opened[i].name) << i;
            EXPECT_EQ(defs[i].type, opened[i].type) << i;
        }
        // The repeated Codigo column comes out renamed Codigo_1.
        EXPECT_EQ(defs[2].name, "Codigo_1");
        EXPECT_EQ(defs[4].name, "nada");
        EXPECT_EQ(defs[4].type, FieldType::Memo) << "no kind given or declared";
        ASSERT_EQ(walked.size(), rows.size());
        for (int r = 0; r < rows.size(); ++r)
            for (int i = 0; i < 4; ++i) {
                if (c.read.contains(i))
                    EXPECT_EQ(walked[r][i], rows[r][i]) << r << " " << i;
                else
                    EXPECT_TRUE(walked[r][i].isNull()) << r << " " << i;
            }
    }
}

// The count of a select's rows is the opened result's.
TEST_F(QueryWalkTest, CountRowsIsTheOpenedCount)
{
    // The cases cover a trailing semicolon, a trailing line comment, a grouping and a result with
    // no rows. Each must count the same as recordCount after open.
    const QStringList cases[] = {
        {"SELECT * FROM Recetas"},
        {"SELECT Codigo FROM Recetas WHERE Codigo > :c", "ORDER BY Codigo;"},
        {"SELECT TipoReceta, count(*) FROM Recetas GROUP BY TipoReceta"},
        {"SELECT Codigo FROM Recetas -- the whole table"},
        {"SELECT Codigo FROM Recetas WHERE Codigo < 0"},
    };
    for (const QStringList& sql : cases) {
        SCOPED_TRACE(sql.join(' ').toStdString());
        Query q(db());
        q.setSql(sql);
        q.setParam("c", 600025);
        q.open();
        const qint64 opened = q.recordCount();
        EXPECT_EQ(q.countRows(), opened);
        // countRows leaves the query closed, as forEachRow does.
        EXPECT_FALSE(q.active());
    }
}

} // namespace

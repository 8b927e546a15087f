// Foreign tables through the engine: local SQL over dBase files (alone and
// joined with SQLite tables), dBase and Paradox files through table cursors.
#include "EngineFixture.h"

#include "engine/DbfFile.h"
#include "engine/ForeignTables.h"

#include <QFile>

using namespace eng;
using enginetest::EngineTest;

namespace {

using nrvtest::readAll;

QStringList rowsOf(Query& q)
{
    QStringList out;
    for (q.first(); !q.eof(); q.next()) {
        QStringList r;
        for (int i = 0; i < q.fieldCount(); ++i)
            r << q.fieldAt(i).value().toString();
        out << r.join(u'|');
    }
    return out;
}

// The system's concept tables, as dBase files.
void makeConceptTables(const QString& dir)
{
    // TRACONCE maps each receipt type TR to a concept key, and concepto.dbf then maps that key to
    // an entity, an order and a description; together they make the two dBase sides of the join.
    auto tc = DbfFile::create(dir + "TRACONCE.DBF", {{"TR", 'N', 3, 0}, {"CLAVECONCE", 'C', 3, 0}});
    for (const auto& [tr, clave] : {std::pair{10, "A"}, {11, "A"}, {300, "B"}, {150, "M"}})
        tc->appendRecord({Value(qint64(tr)), Value(QString::fromLatin1(clave))});
    // Appended as the fifth record and then flagged deleted, so type 10 resolves only to key A;
    // reading this row would count type 10's receipts a second time under a concept X that has no
    // match.
    tc->appendRecord({Value(qint64(10)), Value(QStringLiteral("X"))});
    // Record numbers are 1-based here: 5 names the row appended just above.
    tc->setDeleted(5, true); // a deleted row must not double type 10
    auto co = DbfFile::create(
        dir + "concepto.dbf",
        {{"CLAVE", 'C', 3, 0}, {"ENTIDAD", 'N', 4, 0}, {"ORDEN", 'N', 4, 0}, {"DESCRIPCIO", 'C', 50, 0}});
    co->appendRecord(
        {Value(QStringLiteral("A")), Value(qint64(1)), Value(qint64(1)), Value(QStringLiteral("Ordinarias"))});
    co->appendRecord(
        {Value(QStringLiteral("B")), Value(qint64(1)), Value(qint64(2)), Value(QStringLiteral("Pensión"))});
    co->appendRecord({Value(QStringLiteral("M")), Value(qint64(2)), Value(qint64(1)), Value(QStringLiteral("Mutuas"))});
}

class ForeignSqlTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The receipts table, which is native to the engine, gets a fixed set of rows for every
        // test in this fixture before the concept files are written.
        Table::create(db(), "recetas.DB", enginetest::recetasDesc());
        Table r(db(), "Recetas");
        r.open();
        const int rows[][4] = {{10, 1, 1, 500},  {10, 1, 2, 1500}, {11, 2, 1, 700},
                               {300, 1, 1, 100}, {150, 1, 1, 900}, {20, 1, 1, 5}};
        // Each row is {type, x[1], x[2], price}. The edit right after the add sets PVP to the
        // price and Envases to 1, so sum(pvp*envases) in the join is just the sum of the prices.
        for (const auto& x : rows) {
            addLine(r, x[0], x[1], x[2], 600000 + x[3]);
            r.edit();
            r.field("PVP").set(nrv::Currency::fromUnits(x[3]));
            r.field("Envases").set(1);
            r.post();
        }
        makeConceptTables(env.dataDir());
    }
};

} // namespace

// A join of a Paradox-kind table with two dBase tables, grouped as the
// delivery statement groups it.
TEST_F(ForeignSqlTest, JoinWithSqliteTables)
{
    Query q(db());
    // Worked result: types 10 (500+1500) and 11 (700) map to A, giving 3 receipts and 2700; type
    // 300 maps to B with 100. Type 150 falls outside the range filter, and type 20 has no TRACONCE
    // row, so the inner join drops it.
    q.setSql({"select concepto.entidad, concepto.orden, concepto.descripcio, count(codigo) as TotalRecetas,",
              " sum(pvp*envases) as TotalPVP",
              "from recetas as rec, \"TRACONCE.DBF\" as traconce, \"concepto.dbf\" as concepto",
              "where tiporeceta= traconce.tr and traconce.claveconce= concepto.clave and",
              " (tiporeceta < 110 or tiporeceta >= 300)",
              "group by concepto.entidad, concepto.orden, concepto.descripcio",
              "order by concepto.entidad, concepto.orden"});
    // Types the aggregate column as Currency, so the sum reads back in money units rather than as
    // a plain number.
    q.setFieldType("TotalPVP", FieldType::Currency);
    q.open();
    // Type 20 has no concept; type 150 is a mutual type; the deleted row is not read.
    EXPECT_EQ(rowsOf(q), (QStringList{"1|1|Ordinarias|3|2700", "1|2|Pensión|1|100"}));
}

TEST_F(ForeignSqlTest, SingleTableQueriesAndParameters)
{
    nrvtest::copyFixture("dbase/FACAR.DBF", env.dataDir());
    // Each case pairs SQL lines with named parameters and the expected rows in rowsOf form, in
    // order.
    const struct {
        QStringList sql;
        QList<std::pair<QString, Value>> params;
        QStringList rows;
    } cases[] = {
        {{"select count(*) from \"FACAR.DBF\""}, {}, {"5"}},
        {{"select count(*) from facar"}, {}, {"5"}},
        {{"select facatnom from \"facar.dbf\" where facarperio = :per order by facarnord desc, facarngrup"},
         {{"per", Value(QStringLiteral("11/98"))}},
         {"ESPAÑA PEDIÁTRICO JARABE", "ASPIRINA 500 20 COMP", "IBUPROFENO 600 40 COMP"}},
        {{"select sum(facatpvp), max(facaruni) from \"FACAR.DBF\" where factvtipov = 1"}, {}, {"4520|2"}},
        {{"select distinct facarperio from \"FACAR.DBF\" order by 1"}, {}, {"01/99", "11/98", "12/98"}},
        {{"select FACARNGRUP, FACRENOMTV from \"FACAR.DBF\" join \"FACRE.DBF\" using (facarngrup, facarperio)",
          " where facarperio = '12/98'"},
         {},
         {"0001|PENSIONISTAS"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.join(' ').toStdString());
        // FACRE.DBF is copied only for the join case, so the single-file cases run with FACAR.DBF
        // alone in the data directory.
        if (c.sql.join(' ').contains("FACRE"))
            nrvtest::copyFixture("dbase/FACRE.DBF", env.dataDir());
        Query q(db());
        q.setSql(c.sql);
        for (const auto& [n, v] : c.params)
            q.setParam(n, v);
        q.open();
        EXPECT_EQ(rowsOf(q), c.rows);
        // Closed before the next case, so each case opens on a fresh query.
        q.close();
    }
}

// The virtual table reads the file at each query, and refuses what it
// cannot read.
TEST_F(ForeignSqlTest, VirtualTableOverTheFile)
{
    const QString facre = nrvtest::copyFixture("dbase/FACRE.DBF", env.dataDir());
    const QString nomen = nrvtest::copyFixture("paradox/nomen.db", env.dataDir());
    // Returns the first column of the first row, or an empty string when the result has no rows.
    auto scalar = [&](const QString& sql) {
        Query q(db());
        q.setSql(sql);
        q.open();
        q.first();
        return q.eof() ? QString() : q.fieldAt(0).value().toString();
    };
    // Both names are attached over the same file, which shows that one file can back several
    // virtual tables.
    attachDbfTable(db().handle(), "grupos", facre);
    attachDbfTable(db().handle(), "it's", facre); // a name that needs quoting
    EXPECT_EQ(scalar("select count(*) from grupos"), "4");
    EXPECT_EQ(scalar("select count(*) from \"it's\""), "4");
    {
        // The inner scope closes the writable handle before the next query. The virtual table must
        // then see the appended copy of record 1 and the deletion of record 2 without being
        // attached again.
        auto f = DbfFile::open(facre, false);
        f->appendRecord(f->readRecord(1));
        f->setDeleted(2, true);
    }
    EXPECT_EQ(scalar("select count(*) from grupos"), "4");
    // Rowids are record numbers with deleted records skipped: 5 records with record 2 deleted
    // leave 1,3,4,5, and the count is still 4.
    EXPECT_EQ(scalar("select group_concat(rowid) from grupos"), "1,3,4,5");
    // Numeric dBase fields come through as SQLite integers and character fields as text.
    EXPECT_EQ(scalar("select typeof(FACTVTIPOV) || typeof(FACARNGRUP) from grupos"), "integertext");
    // A genuine Paradox table: money in ten-thousandths, dates as ISO text.
    attachDbfTable(db().handle(), "nomenpx", nomen);
    // 23500 is the money value in ten-thousandths as stored, not converted to currency units.
    EXPECT_EQ(scalar("select PVP from nomenpx where Codigo = 6543214"), "23500");
    EXPECT_EQ(scalar("select \"Fecha baja\" from nomenpx where PVP < 0"), "2002-03-31");
    // Writes are refused.
    Query del(db());
    del.setSql("delete from grupos");
    EXPECT_THROW(del.execSql(), EDatabaseError);
    // The file still holds 5 records, so the refused delete changed nothing on disk.
    EXPECT_EQ(DbfFile::open(facre, true)->recordCount(), 5u);
    // Bad files.
    env.writeFile("ROTA.DBF", readAll(facre).left(100));
    EXPECT_THROW(attachDbfTable(db().handle(), "rota", env.path("ROTA.DBF")), EDatabaseError);
    EXPECT_THROW(attachDbfTable(db().handle(), "nada", env.path("NADA.DBF")), EDatabaseError);
    detachDbfTable(db().handle(), "grupos");
    // After detaching, the name no longer resolves and the query fails.
    EXPECT_THROW(scalar("select * from grupos"), EDatabaseError);
}

// FACAR.DBF through a table cursor: walk, edit, append, delete.
TEST_F(EngineTest, DbfThroughATableCursor)
{
    const QString path = nrvtest::copyFixture("dbase/FACAR.DBF", env.dataDir());
    Table t(db(), "FACAR.DBF");
    t.open();
    EXPECT_EQ(t.properties().tableType, "DBASE");
    // Counts only readable records; the fixture also holds a deleted record, whose name the walk
    // below must never return.
    EXPECT_EQ(t.recordCount(), 5);
    QStringList names;
    for (t.first(); !t.eof(); t.next())
        names << t.field("FACATNOM").asString();
    EXPECT_EQ(names.size(), 5);
    EXPECT_FALSE(names.contains("BORRADO NO DEBE LEERSE"));

    t.first();
    t.edit();
    t.field("FACATNOM").set(QStringLiteral("AÑADIDO"));
    t.field("FACARUNI").set(7);
    t.post();
    // The appended record becomes record 7, after the five readable rows and the deleted one.
    t.append();
    t.field("FACTVTIPOV").set(930);
    t.field("FACARNGRUP").set(QStringLiteral("0009"));
    t.field("FACARPERIO").set(QStringLiteral("02/99"));
    t.field("FACATPVP").set(12.5);
    t.post();
    // last then prior lands on the row just before the appended one; afterwards records 5 and 6
    // are both flagged deleted and 7 is not.
    t.last();
    t.prior();
    t.remove();
    t.close();

    auto f = DbfFile::open(path, true);
    ASSERT_EQ(f->recordCount(), 7u);
    EXPECT_EQ(f->readValue(1, 5).toString(), QStringLiteral("AÑADIDO"));
    // Offset 25 is the deletion-flag byte plus the widths 3+4+5+2+10 of the fields before
    // FACATNOM. The raw bytes differ from the Unicode text read back above, so the name is stored
    // converted rather than as UTF-8.
    EXPECT_EQ(f->rawRecord(1).mid(1 + 3 + 4 + 5 + 2 + 10, 7), QByteArray("A\xA5"
                                                                         "ADIDO"));
    EXPECT_EQ(f->readValue(1, 7).toInt(), 7);
    EXPECT_EQ(f->readValue(7, 0).toInt(), 930);
    EXPECT_EQ(f->readValue(7, 6).toDouble(), 12.5);
    EXPECT_TRUE(f->isDeleted(5));
    EXPECT_TRUE(f->isDeleted(6));
    EXPECT_FALSE(f->isDeleted(7));
}

// Packing a dBase table needs the exclusive open; it drops the deleted
// record and keeps the rows.
TEST_F(EngineTest, DbfPackThroughATableCursor)
{
    const QString path = nrvtest::copyFixture("dbase/FACAR.DBF", env.dataDir());
    Table t(db(), "FACAR.DBF");
    t.open();
    // Packing on a shared open is refused; the table has to be reopened with exclusive set.
    EXPECT_THROW(t.pack(), EDatabaseError);
    t.close();
    t.setExclusive(true);
    t.open();
    t.pack();
    // Packing leaves the 5 readable rows, and the file shrinks to them with no deleted flags left.
    EXPECT_EQ(t.recordCount(), 5);
    t.close();
    auto f = DbfFile::open(path, true);
    EXPECT_EQ(f->recordCount(), 5u);
    for (quint32 r = 1; r <= 5; ++r)
        EXPECT_FALSE(f->isDeleted(r));
    EXPECT_EQ(f->readValue(5, 5).toString(), QStringLiteral("OMEPRAZOL 20 28 CAPS"));
}

// The catalogue update through a table cursor: read, and never written.
TEST_F(EngineTest, ParadoxThroughATableCursor)
{
    const QString path = nrvtest::copyFixture("paradox/nomen.db", env.dataDir());
    const QByteArray before = readAll(path);
    Table t(db(), "nomen");
    // Even an exclusive open leaves the Paradox table read-only; canModify below reports false.
    t.setExclusive(true);
    t.open();
    EXPECT_EQ(t.properties().tableType, "PARADOX");
    EXPECT_FALSE(t.canModify());
    QList<int> codes;
    for (t.first(); !t.eof(); t.next())
        codes << t.field("Codigo").asInteger();
    EXPECT_EQ(codes, (QList<int>{6543214, 7000125, 1234568, 999995}));
    // Positions the cursor on the record whose Codigo matches, so the field reads that follow come
    // from that record.
    ASSERT_TRUE(t.locate("Codigo", {Value(qint64(1234568))}));
    EXPECT_EQ(t.field("PVP").asCurrency(), nrv::Currency::fromUnits(-1));
    EXPECT_EQ(t.field("Fecha retirada").asDate(), QDate::fromJulianDay(1721425 + 731230));
    EXPECT_EQ(t.field("Situación").asString(), "BN");
    EXPECT_THROW(t.edit(), EDatabaseError);
    EXPECT_THROW(t.append(), EDatabaseError);
    EXPECT_THROW(t.remove(), EDatabaseError);
    t.close();
    // A byte-for-byte compare with the copy made before opening shows that neither the open nor
    // the refused edits wrote to the file.
    EXPECT_EQ(readAll(path), before);
}

// Local SQL, batch moves and memory tables.
#include "EngineFixture.h"

#include "engine/BatchMove.h"
#include "engine/MemTable.h"

using namespace eng;
using enginetest::EngineTest;

namespace {

// The fixture builds line tables for types 10 and 11. The cases read Recetas, TipoRec and RecetasH
// from them.
class QueryTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        createLineTables({10, 11});
        Table r(db(), "Recetas");
        r.open();
        // (tipo, paquete, orden, codigo, entrega), out of key order.
        const int rows[][5] = {{11, 1, 1, 200, 1}, {10, 3, 25, 125, 0}, {10, 1, 2, 12, 1},
                               {10, 1, 1, 11, 0},  {10, 3, 1, 101, 1},  {11, 1, 25, 225, 0}};
        // Each row is added, then edited so that PVP has the raw value codigo*100+1, Envases is 2
        // and Aport has raw 5000; Codigo 12 gets PVP raw 1201.
        for (const auto& x : rows) {
            addLine(r, x[0], x[1], x[2], x[3], QString("Art %1").arg(x[3]), x[4]);
            r.edit();
            r.field("PVP").set(nrv::Currency::fromRaw(x[3] * 100 + 1));
            r.field("Envases").set(2);
            r.field("Aport").set(nrv::Currency::fromRaw(5000));
            r.post();
        }
    }
    // Reads every row from first to eof, with each field in field order, so a case can compare
    // whole result sets.
    QList<QList<Value>> rowsOf(Query& q)
    {
        QList<QList<Value>> out;
        for (q.first(); !q.eof(); q.next()) {
            QList<Value> r;
            for (int i = 0; i < q.fieldCount(); ++i)
                r << q.fieldAt(i).value();
            out << r;
        }
        return out;
    }
};

TEST_F(QueryTest, SelectCases)
{
    using R = QList<QList<Value>>;
    struct Case {
        const char* name;
        QStringList sql;
        QList<std::pair<QString, Value>> params;
        R rows;
    };
    // Key order is TipoReceta, Paquete, Orden, which gives the codes 11, 12, 101, 125, 200, 225.
    // Type 10 has four rows, the highest code 125 and Envases summing to 4*2=8. max(Paquete,
    // Orden) for Codigo 125 is max(3, 25)=25. The parameter set as "P" still binds :p, since the
    // expected rows are the two of type 10, package 3. The quoted text stays one value and matches
    // no Nombre. max(Codigo) for type 10 is 125, and the union with 7 is ordered 7, 125.
    const Case cases[] = {
        {"single table without ORDER BY comes in key order",
         {"SELECT Codigo FROM Recetas"},
         {},
         R{{11}, {12}, {101}, {125}, {200}, {225}}},
        {"key order with WHERE and an alias",
         {"SELECT r.Codigo FROM Recetas r", "WHERE r.Entrega <> 0"},
         {},
         R{{12}, {101}, {200}}},
        {"max of two columns is no total: key order",
         {"SELECT max(Paquete, Orden) AS m, Codigo FROM Recetas"},
         {},
         R{{1, 11}, {2, 12}, {3, 101}, {25, 125}, {1, 200}, {25, 225}}},
        {"a window is no total: key order",
         {"SELECT Codigo, count(*) OVER () AS n FROM Recetas WHERE Entrega= 0"},
         {},
         R{{11, 3}, {125, 3}, {225, 3}}},
        {"totals of one table",
         {"SELECT count(*), max(Codigo), sum(Envases) FROM Recetas WHERE TipoReceta= 10"},
         {},
         R{{4, 125, 8}}},
        {"DISTINCT of the full bundles",
         {"SELECT DISTINCT TipoReceta, Paquete", "FROM Recetas", "WHERE Orden= 25"},
         {},
         R{{10, 3}, {11, 1}}},
        {"join with GROUP BY, count and sums",
         {"SELECT Recetas.TipoReceta, TipoRec.Nombre, count(*) as Recetas, sum(PVP* Envases) as TotalPVP",
          "FROM Recetas, TipoRec", "WHERE Recetas.TipoReceta= TipoRec.TipoReceta",
          "GROUP BY Recetas.TipoReceta, TipoRec.Nombre ORDER BY 1"},
         {},
         R{{10, "Tipo 10", 4, nrv::Currency::fromRaw((1101 + 1201 + 10101 + 12501) * 2)},
           {11, "Tipo 11", 2, nrv::Currency::fromRaw((20001 + 22501) * 2)}}},
        {"parameters are bound",
         {"SELECT Codigo FROM Recetas WHERE TipoReceta = :t AND Paquete = :p"},
         {{"t", 10}, {"P", 3}},
         R{{101}, {125}}},
        {"a parameter is never SQL", {"SELECT Codigo FROM Recetas WHERE Nombre = :n"}, {{"n", "x' OR '1'='1"}}, R{}},
        {"UNION, max and CAST",
         {"SELECT max(Codigo) AS m FROM Recetas WHERE TipoReceta = 10", "UNION",
          "SELECT CAST('7' AS INTEGER) ORDER BY 1"},
         {},
         R{{7}, {125}}},
        {"parameter as a column",
         {"SELECT :nMes as Mes, Recetas.* FROM Recetas WHERE Entrega<> 0"},
         {{"nMes", 3}},
         R{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Query q(db());
        q.setSql(c.sql);
        // Declaring TotalPVP as Currency makes the join's sum compare as an amount; the other
        // cases have no such column.
        q.setFieldType("TotalPVP", FieldType::Currency);
        for (const auto& [n, v] : c.params)
            q.setParam(n, v);
        q.open();
        // This case is checked on its own: the rows with Entrega not 0 are 12, 101 and 200, and
        // the first in key order, 12, has PVP raw 1201.
        if (c.sql.first().startsWith("SELECT :nMes")) {
            EXPECT_EQ(q.recordCount(), 3);
            EXPECT_EQ(q.field("Mes").asInteger(), 3);
            EXPECT_EQ(q.field("PVP").type(), FieldType::Currency);
            EXPECT_EQ(q.field("PVP").asCurrency(), nrv::Currency::fromRaw(1201));
            continue;
        }
        EXPECT_EQ(rowsOf(q), c.rows);
        // A select's result cannot be modified, so edit() throws.
        EXPECT_FALSE(q.canModify());
        EXPECT_THROW(q.edit(), EDatabaseError);
    }
}

TEST_F(QueryTest, DeleteAndUpdateCountRows)
{
    Query q(db());
    // DELETE without FROM is accepted. Type 10, package 1 holds codes 11 and 12, so two rows go.
    q.setSql({"DELETE Recetas", "WHERE TipoReceta= :nTipoReceta and Paquete= :nPaquete"});
    q.setParam("nTipoReceta", 10);
    q.setParam("nPaquete", 1);
    EXPECT_EQ(q.execSql(), 2);
    q.setSql("UPDATE Recetas SET Entrega = 9 WHERE Entrega = 0");
    // With Codigo 11 deleted, only 125 and 225 still have Entrega 0.
    EXPECT_EQ(q.execSql(), 2);
    EXPECT_EQ(q.rowsAffected(), 2);
    Table r(db(), "Recetas");
    r.open();
    EXPECT_EQ(r.recordCount(), 4);
    // Checks that the file is still sound after the delete and the update.
    expectSound("recetas.DB");
}

// With setAmountColumns(), the expressions that compute an amount come as
// Currency, the others as before.
TEST_F(QueryTest, AmountColumnsComeAsAmounts)
{
    struct Case {
        const char* name;
        QString sql;
        QStringList amounts; // the Currency fields, in order
    };
    // Each case lists the columns expected to come as Currency, in order. A sum of PVP times a
    // count is an amount, while PVP*PVP, PVP/Aport, comparisons and concatenation are not. A CASE
    // whose other branch is 0 or NULL keeps the amount. An unnamed column takes its expression
    // text as its name. A sub-select's column and a WITH query give no amount.
    const Case cases[] = {
        {"sums of amounts beside a count",
         "SELECT TipoReceta, sum(PVP*Envases) AS a, sum(PVP * Envases) - sum(Aport) AS b, count(*) AS n FROM Recetas "
         "GROUP BY TipoReceta",
         {"a", "b"}},
        {"kept through functions and a sign",
         "SELECT avg(PVP) AS a, max(Aport) AS b, -PVP AS c, abs(PVP - Aport) AS d, round(PVP * 0.5) AS e, "
         "total(Aport) f FROM Recetas",
         {"a", "b", "c", "d", "e", "f"}},
        {"no amount",
         "SELECT PVP * PVP AS a, PVP / Aport AS b, Envases / PVP AS c, PVP || '' AS d, PVP > 0 AS e, "
         "Codigo + Envases AS f, PVP BETWEEN 1 AND 2 AS g FROM Recetas",
         {}},
        {"choices between an amount and nothing",
         "SELECT CASE WHEN Entrega = 0 THEN PVP ELSE 0 END AS a, coalesce(Aport, 0) AS b, iif(Entrega, PVP, NULL) AS "
         "c, "
         "CASE WHEN Entrega = 0 THEN PVP ELSE Nombre END AS d FROM Recetas",
         {"a", "b", "c"}},
        {"columns of a join through their aliases",
         "SELECT r.PVP + t.AportMax AS a, t.AportMax * 2 AS b, t.Nombre FROM Recetas r JOIN TipoRec t "
         "ON r.TipoReceta = t.TipoReceta",
         {"a", "b"}},
        {"beside the table's own columns",
         "SELECT *, PVP * Envases AS Total FROM Recetas WHERE Entrega = 1",
         {"PVP", "Aport", "Total"}},
        {"casts",
         "SELECT CAST(sum(PVP) AS INTEGER) AS a, CAST(count(*) AS CURRENCY) AS b, CAST(PVP AS TEXT) AS c "
         "FROM Recetas",
         {"a", "b"}},
        {"unnamed, quoted and commented",
         "SELECT sum(\"PVP\" * Envases), /* a, b */ Nombre FROM Recetas -- x\nGROUP BY Nombre",
         {"sum(\"PVP\" * Envases)"}},
        {"a column of a sub-select keeps no amount",
         "SELECT sum(x) AS a FROM (SELECT PVP * Envases AS x FROM Recetas)",
         {}},
        {"not a select", "WITH c AS (SELECT PVP FROM Recetas) SELECT sum(PVP) AS a FROM c", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Query q(db());
        q.setAmountColumns(true);
        q.setSql(c.sql);
        ASSERT_NO_THROW(q.open());
        QStringList amounts;
        for (int i = 0; i < q.fieldCount(); ++i)
            if (q.fieldAt(i).def().type == FieldType::Currency)
                amounts << q.fieldAt(i).name();
        EXPECT_EQ(amounts, c.amounts);
    }

    // The values are the amounts; without the option the stored number.
    const nrv::Currency total = nrv::Currency::fromRaw((20001 + 22501) * 2);
    Query q(db());
    q.setSql("SELECT sum(PVP*Envases) AS a, avg(PVP) AS m FROM Recetas WHERE TipoReceta = 11");
    q.open();
    // Without the option the sum comes back as the raw integer.
    EXPECT_EQ(q.field("a").value(), Value(qint64(total.raw())));
    q.close();
    q.setAmountColumns(true);
    q.open();
    EXPECT_EQ(q.field("a").value(), Value(total));
    EXPECT_EQ(q.field("m").value(), Value(nrv::Currency::fromRaw(21251)));
}

TEST_F(QueryTest, BatchMoveAppendsAndCounts)
{
    // The rows with Entrega not 0 are codes 12, 101 and 200, and each gets Mes 3.
    Query hist(db());
    hist.setSql({"SELECT :nMes as Mes, Recetas.*", "FROM Recetas", "WHERE Entrega<> 0"});
    hist.setParam("nMes", 3);
    Table rh(db(), "RecetasH");
    BatchMove bm;
    bm.source = &hist;
    bm.dest = &rh;
    // Neither side is opened first. Afterwards RecetasH's current record is code 12's row, with
    // PVP raw 1201.
    EXPECT_EQ(bm.execute(), 3);
    EXPECT_EQ(rh.recordCount(), 3);
    EXPECT_EQ(rh.field("Mes").asInteger(), 3);
    EXPECT_EQ(rh.field("PVP").asCurrency(), nrv::Currency::fromRaw(1201));

    // The same rows again: a key violation aborts the whole move.
    hist.close();
    try {
        // By default a key violation throws, and the count staying at 3 shows the aborted move
        // kept none of its rows.
        bm.execute();
        ADD_FAILURE() << "duplicate keys moved";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), ErrKind::KeyViolation);
    }
    EXPECT_EQ(rh.recordCount(), 3);
    bm.abortOnKeyViol = false;
    hist.close();
    // The query is closed and its parameter set again before the same three rows are moved once
    // more.
    hist.setParam("nMes", 3);
    EXPECT_EQ(bm.execute(), 0);
    // With abortOnKeyViol off, all three duplicates are counted and none is moved.
    EXPECT_EQ(bm.keyViolCount, 3);
    expectSound("recetash.db");

    // Copy into a memory table with mappings.
    MemTable mem;
    // A Copy into a MemTable with no field definitions still receives all three rows, and its
    // first is Codigo 12.
    BatchMove copy;
    copy.mode = BatchMove::Copy;
    copy.source = &rh;
    copy.dest = &mem;
    EXPECT_EQ(copy.execute(), 3);
    EXPECT_EQ(mem.recordCount(), 3);
    EXPECT_EQ(mem.field("Codigo").asInteger(), 12);
    MemTable two;
    two.setFieldDefs({{"Cod", FieldType::Integer}, {"Nom", FieldType::Text, 5}});
    two.createTable();
    BatchMove mapped;
    mapped.source = &rh;
    mapped.dest = &two;
    // Each mapping reads destination=source. Nom holds 5 characters, so "Art 200" is cut to "Art
    // 2".
    mapped.mappings = QStringList{"Cod=Codigo", "Nom=Nombre"};
    EXPECT_EQ(mapped.execute(), 3);
    // Of 12, 101 and 200, the current record after this sort has Cod 200.
    two.sortBy("Cod", true);
    EXPECT_EQ(two.field("Cod").asInteger(), 200);
    EXPECT_EQ(two.field("Nom").asString(), "Art 2") << "text cut to the field's size";
}

// A row whose values do not read as the destination's kinds stops a move
// that skips key violations, also when its key is one the table holds
// with a blank field: the value is refused before the key is looked up.
TEST_F(QueryTest, BatchMoveStopsAtAValueThatDoesNotReadBeforeItsKeyIsChecked)
{
    Table rh(db(), "RecetasH");
    rh.open();
    // The existing row has Mes 3, type 10, package 1, order 1, a blank fifth value and Codigo 12.
    rh.insertRow({3, 10, 1, 1, Value(), 12});
    MemTable fuente;
    fuente.setFieldDefs({{"Mes", FieldType::Integer},
                         {"TipoReceta", FieldType::Integer},
                         {"Paquete", FieldType::Integer},
                         {"Orden", FieldType::Integer},
                         {"Codigo", FieldType::Text, 10}});
    fuente.createTable();
    // Its first four values match the existing row, and "doce" cannot be read as the integer
    // Codigo.
    fuente.insertRow({3, 10, 1, 1, "doce"});
    BatchMove bm;
    bm.source = &fuente;
    bm.dest = &rh;
    // A mapping with a bare name maps that field to the field of the same name.
    bm.mappings = QStringList{"Mes", "TipoReceta", "Paquete", "Orden", "Codigo"};
    bm.abortOnKeyViol = false;
    try {
        bm.execute();
        ADD_FAILURE() << "the move went on";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), ErrKind::Conversion) << e.Message().toStdString();
    }
    // The conversion error comes before any key check, so no key violation is counted and no row
    // is added.
    EXPECT_EQ(bm.keyViolCount, 0);
    EXPECT_EQ(rh.recordCount(), 1);
}

// insertRow stores a row given with fewer values than the table has
// fields (the rest blank) and converts each to its field's kind, on a
// table of ours, a dBase table and a memory table alike.
TEST_F(QueryTest, InsertRowFillsAndConvertsOnEveryKindOfTable)
{
    // The dBase copy changes the type and level and turns the Currency field into Float.
    const TableDesc desc{QStringLiteral("PARADOX"),
                         QStringLiteral("7"),
                         {{"N", FieldType::Integer}, {"S", FieldType::Text, 3}, {"C", FieldType::Currency}},
                         {}};
    TableDesc dbf = desc;
    dbf.type = QStringLiteral("DBASE");
    dbf.level = QStringLiteral("4");
    dbf.fields[2].type = FieldType::Float;
    Table::create(db(), "corta.db", desc);
    Table::create(db(), "CORTA.DBF", dbf);
    Table ours(db(), "corta.db");
    Table dbase(db(), "CORTA.DBF");
    MemTable mem;
    mem.setFieldDefs(desc.fields);
    mem.createTable();
    ours.open();
    dbase.open();
    const struct {
        const char* nombre;
        DataSet& t;
    } casos[] = {{"ours", ours}, {"dBase", dbase}, {"memory", mem}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Two values go into three fields: "7" becomes the integer 7, "abcdef" is cut to the
        // 3-character "abc", and C stays null.
        c.t.insertRow({Value("7"), Value("abcdef")});
        c.t.first();
        EXPECT_EQ(c.t.field("N").value(), Value(qint64(7)));
        EXPECT_EQ(c.t.field("S").asString(), QStringLiteral("abc"));
        EXPECT_TRUE(c.t.field("C").isNull());
        // "siete" does not convert to an integer, so the insert throws and the count stays at 1.
        EXPECT_THROW(c.t.insertRow({Value("siete")}), EDatabaseError);
        EXPECT_EQ(c.t.recordCount(), 1);
    }
}

TEST_F(QueryTest, MemTableEditCycle)
{
    MemTable m;
    m.setFieldDefs({{"N", FieldType::Integer}, {"S", FieldType::Text, 10}});
    m.createTable();
    // The values are appended out of order as 3, 1, 2, and the table keeps them in that order.
    for (int i : {3, 1, 2}) {
        m.append();
        m.field("N").set(i);
        m.post();
    }
    EXPECT_EQ(m.recordCount(), 3);
    EXPECT_TRUE(m.locate("N", {1}));
    // After deleting 1 the cursor is on the next row, 2.
    m.remove();
    EXPECT_EQ(m.field("N").asInteger(), 2);
    m.last();
    // Deleting the last row (2) sets eof and leaves the cursor on 3, the only row left.
    m.remove();
    EXPECT_TRUE(m.eof());
    EXPECT_EQ(m.field("N").asInteger(), 3);
    m.emptyTable();
    EXPECT_TRUE(m.isEmpty());
}

TEST_F(QueryTest, ManyTablesAttachOnDemand)
{
    // Thirteen one-row tables with K=i, each filled by a plain SQL insert.
    for (int i = 0; i < 13; ++i) {
        TableDesc d;
        d.fields = {{"K", FieldType::Integer}};
        Table::create(db(), QString("t%1.db").arg(i), d);
        Query ins(db());
        ins.setSql(QString("INSERT INTO t%1 VALUES (%1)").arg(i));
        ins.execSql();
    }
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 13; ++i) {
            Query q(db());
            // Table i is joined with table (i+5)%13, so i=10 pairs with 2 and s=12. Over both
            // rounds no more than 10 files may be attached at once.
            q.setSql(QString("SELECT a.K + b.K AS s FROM t%1 a, t%2 b").arg(i).arg((i + 5) % 13));
            q.open();
            EXPECT_EQ(q.field("s").asInteger(), i + (i + 5) % 13);
            EXPECT_LE(db().attachedPaths().size(), 10);
        }
    // Inside a transaction a table that is not attached cannot join in.
    Table open(db(), "t0");
    // t0 is opened before the transaction starts, and the query on it inside the transaction must
    // open.
    open.open();
    db().startTransaction();
    Query q(db());
    q.setSql("SELECT K FROM t0");
    EXPECT_NO_THROW(q.open());
    // The rollback ends the transaction before the objects go.
    db().rollback();
}

} // namespace

// The SQLite side of the engine: statements per walk and per post, query
// results of any size, the index of names, texts cut by SQL writes, and the
// checks of the lock and connection states.
#include "EngineFixture.h"

#include "engine/LockFile.h"
#include "tests/support/PuestoHijo.h"

#include <QElapsedTimer>
#include <QThread>

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <cstring>
#include <malloc.h>
#include <numeric>
#include <sqlite3.h>

using namespace eng;
using enginetest::EngineTest;

namespace {

// Counts the statements the connection runs while it lives.
class StatementCount {
public:
    explicit StatementCount(Database& db) : h_(db.handle())
    {
        sqlite3_trace_v2(h_, SQLITE_TRACE_STMT, &StatementCount::seen, this);
    }
    ~StatementCount() { sqlite3_trace_v2(h_, 0, nullptr, nullptr); }
    int count() const { return n_; }
    const QStringList& texts() const { return texts_; }

private:
    static int seen(unsigned, void* self, void*, void* text)
    {
        auto* c = static_cast<StatementCount*>(self);
        const char* t = static_cast<const char*>(text);
        if (t && std::strncmp(t, "--", 2) != 0) { // "--": a trigger's statement
            ++c->n_;
            c->texts_ << QString::fromUtf8(t);
        }
        return 0;
    }
    sqlite3* h_;
    int n_ = 0;
    QStringList texts_;
};

class SqliteTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Table::create(db(), "recetas.DB", enginetest::recetasDesc());
    }
    // n lines of type tipo: bundles of 25, codes from 1000.
    void fill(int n, int tipo = 10)
    {
        Query q(db());
        q.setSql(QStringLiteral(
                     "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < %1) "
                     "INSERT INTO Recetas (TipoReceta, Paquete, Orden, Codigo, Nombre, PVP, Envases, Fecha, Cicero) "
                     "SELECT :t, 1 + i / 25, 1 + i % 25, 1000 + i, 'Articulo ' || i, i * 100, 1 + i % 3, "
                     "date('2002-01-01', '+' || (i % 365) || ' days'), i % 2 FROM c")
                     .arg(n - 1));
        q.setParam("t", tipo);
        ASSERT_EQ(q.execSql(), n);
    }
    // Only the n lines of fill(n) in the table.
    void refill(int n)
    {
        Query q(db());
        q.setSql("DELETE FROM Recetas");
        q.execSql();
        fill(n);
    }
    // Line 1006 (tipo 10, paquete 1, orden 7), or the line of that orden,
    // renamed "Otra" through d.
    static void rename1006(Database& d, int orden = 7)
    {
        Table u(d, "Recetas");
        u.open();
        ASSERT_TRUE(u.findKey({10, 1, orden}));
        u.edit();
        u.field("Nombre").set("Otra");
        u.post();
    }
    // The same by another workstation, a process of its own, with a later
    // modification time of the file.
    void rename1006Elsewhere(int orden = 7)
    {
        const QString dir = env.dataDir();
        QThread::msleep(20);
        nrvtest::PuestoHijo child([&](const nrvtest::PuestoHijo::Listo& listo) {
            enginetest::Workstation w(dir);
            rename1006(*w.db, orden);
            listo();
        });
        ASSERT_TRUE(child.sujeta());
        QThread::msleep(20);
    }
};

TEST_F(SqliteTest, RangeWalksAndPostsRunOneStatement)
{
    fill(100);
    Table t(db(), "Recetas");
    t.open();
    {
        StatementCount c(db());
        t.setRange({10, 3}, {10, 3});
        int n = 0;
        for (; !t.eof(); t.next())
            ++n;
        EXPECT_EQ(n, 25);
        EXPECT_EQ(c.count(), 1) << c.texts().join('\n').toStdString();
    }
    t.cancelRange();
    {
        StatementCount c(db());
        addLine(t, 10, 9, 1, 7777, "Nueva");
        EXPECT_EQ(c.count(), 1) << c.texts().join('\n').toStdString();
        EXPECT_EQ(t.field("Codigo").asInteger(), 7777);
        EXPECT_EQ(t.field("SOrden").asInteger(), t.rowId()) << "the auto-increment value is the row's";
    }
    {
        t.edit();
        t.field("Nombre").set("Cambiada");
        StatementCount c(db());
        t.post();
        EXPECT_EQ(c.count(), 1) << c.texts().join('\n').toStdString();
        EXPECT_EQ(t.field("Nombre").asString(), "Cambiada");
    }
    // A walk of every row reads growing batches: 32, 64, 128.
    StatementCount c(db());
    int n = 0;
    for (t.first(); !t.eof(); t.next())
        ++n;
    EXPECT_EQ(n, 101);
    EXPECT_EQ(c.count(), 3) << c.texts().join('\n').toStdString();
    expectSound("recetas.DB");
}

// A grid's page is read by one statement, and a move to the first row takes
// it from the batch a move there read before, until anyone writes the file.
TEST_F(SqliteTest, PagesAndFirstRowsComeFromOneBatch)
{
    fill(300);
    Table t(db(), "Recetas");
    t.open();
    std::vector<RowId> walk;
    for (t.first(); !t.eof(); t.next())
        walk.push_back(t.rowId());
    ASSERT_EQ(walk.size(), 300u);
    auto ids = [](const std::vector<Row>& rows) {
        std::vector<RowId> out;
        for (const Row& r : rows)
            out.push_back(r.id);
        return out;
    };
    {
        StatementCount c(db());
        const std::vector<Row> page = t.visibleRows(nullptr, 256);
        EXPECT_EQ(ids(page), std::vector<RowId>(walk.begin(), walk.begin() + 256));
        EXPECT_EQ(c.count(), 1) << c.texts().join('\n').toStdString();
        const std::vector<Row> rest = t.visibleRows(&page.back(), 256);
        EXPECT_EQ(ids(rest), std::vector<RowId>(walk.begin() + 256, walk.end()));
        EXPECT_EQ(c.count(), 2) << c.texts().join('\n').toStdString();
    }
    // The first line, 1000, renamed after the open read its batch.
    struct Case {
        const char* name;
        std::function<void()> write;
        int statements; // of the two moves to the first row
        QString shown;
    };
    const Case cases[] = {
        {"nothing written", [] {}, 0, "Articulo 0"},
        {"another cursor of this process writes", [&] { rename1006(db(), 1); }, 1, "Otra"},
        {"another workstation writes", [&] { rename1006Elsewhere(1); }, 1, "Otra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refill(300);
        t.close();
        t.open();
        c.write();
        StatementCount count(db());
        for (int i = 0; i < 2; ++i) {
            t.first();
            EXPECT_EQ(t.field("Nombre").asString(), c.shown);
        }
        EXPECT_EQ(count.count(), c.statements) << count.texts().join('\n').toStdString();
    }
    expectSound("recetas.DB");
}

// A walk that edits each row it stands on sees what a fresh read would:
// posts that keep the key go on from the read-ahead, any other write is
// seen at the next step.
TEST_F(SqliteTest, WalkThatEditsEachRowSeesTheStoredRows)
{
    auto span = [](int from, int to) {
        QList<int> out;
        for (int i = from; i <= to; ++i)
            out << i;
        return out;
    };
    struct Case {
        const char* name;
        bool paquete1;                      // a range over paquete 1
        std::function<void(Table&)> at1005; // besides the edit of Envases
        QList<int> seen;
        QString name1006;
    };
    const Case cases[] = {
        {"non-key field", false, [](Table&) {}, span(1000, 1039), "Articulo 6"},
        {"key field: the row moves after orden 25", false, [](Table& t) { t.field("Orden").set(99); },
         span(1000, 1005) + span(1025, 1039), ""},
        {"key field: the row leaves the range", true, [](Table& t) { t.field("Paquete").set(2); },
         span(1000, 1005) + span(1007, 1024), ""},
        {"another cursor on the file writes", false, [&](Table&) { rename1006(db()); }, span(1000, 1039), "Otra"},
        {"another workstation writes", false, [&](Table&) { rename1006Elsewhere(); }, span(1000, 1039), "Otra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refill(40);
        Table t(db(), "Recetas");
        t.open();
        if (c.paquete1)
            t.setRange({10, 1}, {10, 1});
        QList<int> seen;
        QString name1006;
        StatementCount count(db());
        QElapsedTimer reloj;
        reloj.start();
        for (t.first(); !t.eof(); t.next()) {
            const int codigo = t.field("Codigo").asInteger();
            seen << codigo;
            if (codigo == 1006)
                name1006 = t.field("Nombre").asString();
            t.edit();
            t.field("Envases").set(7);
            if (codigo == 1005)
                c.at1005(t);
            t.post();
        }
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(name1006, c.name1006);
        if (!c.paquete1 && c.seen.size() == 40 && c.name1006 == "Articulo 6") {
            // 40 edits re-reading their row, 40 posts, and the walk's
            // batch of 64 (its first 32 rows are the batch the open read),
            // each read once; a batch is read again when it is older than
            // half a second (a slow machine).
            const int viejos = int(reloj.elapsed() / 500);
            EXPECT_GE(count.count(), 81) << count.texts().join('\n').toStdString();
            EXPECT_LE(count.count(), 82 + viejos) << count.texts().join('\n').toStdString();
        }
        t.close();
        Query q(db());
        q.setSql("SELECT COUNT(*) AS n FROM Recetas WHERE Envases = 7");
        q.open();
        EXPECT_EQ(q.field("n").asInteger(), c.seen.size());
    }
    expectSound("recetas.DB");
}
// The same walk inside a transaction, which holds the file's write lock:
// the edits take their rows from the read-ahead and the posts write only
// the changed field, unless something may have written the row since it was
// read (another workstation before the lock, this connection at any time).
TEST_F(SqliteTest, WalkInsideATransactionWritesOnlyTheChangedField)
{
    struct Case {
        const char* name;
        bool otherFirst;  // another workstation renames 1006 after the first batch, before the transaction
        bool queryAt1005; // a query of this connection renames 1005 between its edit and post
        bool edits;       // false: the walk only reads
        QString name1005, name1006;
    };
    const Case cases[] = {
        {"nothing else writes", false, false, true, "Articulo 5", "Articulo 6"},
        {"another workstation wrote before the lock", true, false, true, "Articulo 5", "Otra"},
        {"another workstation wrote before the lock, a walk that only reads", true, false, false, "Articulo 5", "Otra"},
        {"this connection writes the row being edited", false, true, true, "Articulo 5", "Articulo 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refill(40);
        Table t(db(), "Recetas");
        t.open();
        if (c.otherFirst)
            rename1006Elsewhere();
        QStringList shown; // the names the cursor shows after each post
        Transaction tx(db());
        StatementCount count(db());
        EXPECT_EQ(t.recordCount(), 40); // the lock taken, before the walk (a progress bar's count)
        if (!c.otherFirst)
            t.first(); // the first batch read under the lock
        int n = 0;
        do {
            ++n;
            const int codigo = t.field("Codigo").asInteger();
            if (!c.edits) {
                shown << t.field("Nombre").asString();
                continue;
            }
            t.edit();
            if (c.queryAt1005 && codigo == 1005) {
                Query q(db());
                q.setSql("UPDATE Recetas SET Nombre = 'Cambiada' WHERE Codigo = 1005");
                q.execSql();
            }
            t.field("Envases").set(7);
            t.post();
            shown << t.field("Nombre").asString();
        } while (t.next());
        tx.commit();
        EXPECT_EQ(n, 40);
        EXPECT_EQ(shown.value(5), c.name1005);
        EXPECT_EQ(shown.value(6), c.name1006);
        if (!c.otherFirst && !c.queryAt1005) {
            for (const QString& text : count.texts()) {
                EXPECT_FALSE(text.startsWith("SELECT") && text.contains("WHERE rowid = ?"))
                    << "an edit read its row again";
                if (text.startsWith("UPDATE")) {
                    EXPECT_TRUE(text.contains("SET \"Envases\" = ? WHERE")) << text.toStdString();
                }
            }
        }
        t.close();
        Query q(db());
        q.setSql("SELECT Codigo, Nombre, Envases FROM Recetas WHERE Codigo IN (1005, 1006) ORDER BY Codigo");
        q.open();
        EXPECT_EQ(q.field("Nombre").asString(), c.name1005) << "stored as the cursor showed it";
        EXPECT_EQ(q.field("Envases").asInteger() == 7, c.edits);
        q.next();
        EXPECT_EQ(q.field("Nombre").asString(), c.name1006);
        EXPECT_EQ(q.field("Envases").asInteger() == 7, c.edits);
    }
    expectSound("recetas.DB");
}

// Ranges over more rows than one read-ahead batch, with repeated keys, on
// the primary key and on a case-insensitive index of names: every walk
// (forward from the start, onwards from a row inside, backwards) gives the
// rows of the whole table's walk that lie in the range, in its order.
TEST_F(SqliteTest, RangeWalksAreTheTablesWalkCut)
{
    Table t(db(), "Recetas");
    t.open();
    t.addIndex(IndexDef{"PorNombre", QStringList{"Nombre"}, false, false, false, true});
    const QStringList nombres{"ana", "ANA", "Bea", "bea", QString::fromUtf8("Ñu"), QString::fromUtf8("ñu")};
    {
        Transaction tx(db());
        int code = 0;
        for (int tipo = 1; tipo <= 3; ++tipo)
            for (int paquete = 1; paquete <= 6; ++paquete)
                for (int orden = 1; orden <= 10; ++orden)
                    for (int twice = 0; twice < 2; ++twice, ++code)
                        t.insertRow({tipo, paquete, orden, Value(), code, nombres[code % nombres.size()]});
        tx.commit();
    }
    auto walk = [&](bool forward) {
        QList<int> codes;
        for (forward ? t.first() : t.last(); !t.isEmpty();) {
            codes << t.field("Codigo").asInteger();
            if (!(forward ? t.next() : t.prior()))
                break;
        }
        if (!forward)
            std::reverse(codes.begin(), codes.end());
        return codes;
    };
    struct Case {
        const char* name;
        const char* index;
        QList<Value> lo, hi;
        // Whether the row (TipoReceta, Paquete, Nombre) lies in the range.
        std::function<bool(int, int, const QString&)> in;
        int size;
    };
    const Case cases[] = {
        {"one type", "", {2}, {2}, [](int a, int, const QString&) { return a == 2; }, 120},
        {"one bundle", "", {2, 3}, {2, 3}, [](int a, int b, const QString&) { return a == 2 && b == 3; }, 20},
        {"bundles of one type",
         "",
         {2, 3},
         {2, 5},
         [](int a, int b, const QString&) { return a == 2 && b >= 3 && b <= 5; },
         60},
        {"across types",
         "",
         {1, 5},
         {3, 1},
         [](int a, int b, const QString&) { return (a == 1 && b >= 5) || a == 2 || (a == 3 && b <= 1); },
         180},
        {"two types", "", {2}, {3}, [](int a, int, const QString&) { return a >= 2; }, 240},
        {"one name in any case",
         "PorNombre",
         {"ana"},
         {"ANA"},
         [](int, int, const QString& n) { return n.compare("ana", Qt::CaseInsensitive) == 0; },
         120},
        {"names from a letter",
         "PorNombre",
         {"b"},
         {QString::fromUtf8("ÑU")},
         [](int, int, const QString& n) { return n.compare("ana", Qt::CaseInsensitive) != 0; },
         240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.setIndexName(c.index);
        QList<int> whole, expected;
        for (t.first(); !t.eof(); t.next()) {
            whole << t.field("Codigo").asInteger();
            if (c.in(t.field("TipoReceta").asInteger(), t.field("Paquete").asInteger(), t.field("Nombre").asString()))
                expected << whole.back();
        }
        ASSERT_EQ(expected.size(), c.size);
        t.setRange(c.lo, c.hi);
        EXPECT_EQ(walk(true), expected);
        EXPECT_EQ(walk(false), expected);
        // Onwards from a row inside, read afresh from its key when it lies
        // past the first batch.
        const int last = int(expected.size()) - 1;
        for (int from : {1, std::min(40, last), last}) {
            t.first();
            for (int i = 0; i < from; ++i)
                t.next();
            const Bookmark b = t.bookmark();
            t.setRange(c.lo, c.hi);
            t.gotoBookmark(b);
            QList<int> rest;
            for (; !t.eof(); t.next())
                rest << t.field("Codigo").asInteger();
            EXPECT_EQ(rest, expected.mid(from)) << "from row " << from;
        }
        t.cancelRange();
    }
}

TEST_F(SqliteTest, PostedRowIsTheStoredRow)
{
    TableDesc d;
    d.fields = {{"Id", FieldType::AutoInc},       {"Texto", FieldType::Text, 8},    {"Memo", FieldType::Memo},
                {"Entero", FieldType::SmallInt},  {"Importe", FieldType::Currency}, {"Real", FieldType::Float},
                {"Si", FieldType::Bool},          {"Dia", FieldType::Date},         {"Hora", FieldType::Time},
                {"Momento", FieldType::DateTime}, {"Datos", FieldType::Blob}};
    IndexDef pk;
    pk.primary = true;
    pk.fields = QStringList{"Id"};
    d.indexes = {pk};
    Table::create(db(), "tipos.db", d);
    Table t(db(), "tipos");
    t.open();
    struct Case {
        const char* name;
        QList<Value> values; // Texto, Memo, Entero, Importe, Real, Si, Dia, Hora, Momento, Datos
    };
    const Case cases[] = {
        {"every kind",
         {"abcdefghij", "memo largo", 12, nrv::Currency::fromRaw(123456), 1.5, true, QDate(2002, 3, 31),
          QTime(10, 20, 30), QDateTime(QDate(2002, 3, 31), QTime(10, 20)), QByteArray("\x01\x00\x02", 3)}},
        {"blanks", {"", "", Value(), Value(), Value(), false, Value(), Value(), Value(), QByteArray()}},
        {"accents and extremes",
         {QString::fromUtf8("ñÑáü€"), QString(3000, u'x'), -32768, nrv::Currency::fromRaw(-1), 1e300, false,
          QDate(9999, 12, 31), Value(), Value(), Value()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool append : {true, false}) {
            append ? t.append() : t.edit();
            for (int i = 0; i < c.values.size(); ++i)
                t.fieldAt(i + 1).set(c.values[i]);
            t.post();
            QList<Value> posted;
            for (int i = 0; i < t.fieldCount(); ++i)
                posted << t.fieldAt(i).value();
            Table fresh(db(), "tipos");
            fresh.open();
            ASSERT_TRUE(fresh.findKey({t.field("Id").value()}));
            QList<Value> stored;
            for (int i = 0; i < fresh.fieldCount(); ++i)
                stored << fresh.fieldAt(i).value();
            EXPECT_EQ(posted, stored) << (append ? "append" : "edit");
        }
    }
}

TEST_F(SqliteTest, QueryResultsOfAnySizeWalkBothWaysInFlatMemory)
{
    const int n = 60000; // past the part of a result kept in memory
    fill(n);
    Query q(db());
    q.setSql("SELECT Paquete, Orden, Codigo, Nombre, PVP, Fecha, Cicero, TAIR, 7 * Codigo AS Siete FROM Recetas");
    auto heap = [] {
        const struct mallinfo2 m = mallinfo2();
        return double(m.uordblks + m.hblkhd) / (1024 * 1024);
    };
    const double before = heap();
    q.open();
    const double mb = heap() - before;
    EXPECT_LT(mb, 16.0) << "a result of " << n << " rows holds " << mb << " MB";
    EXPECT_EQ(q.recordCount(), n);
    auto expectRow = [&](int i) {
        EXPECT_EQ(q.field("Codigo").asInteger(), 1000 + i);
        EXPECT_EQ(q.field("Paquete").asInteger(), 1 + i / 25);
        EXPECT_EQ(q.field("Nombre").asString(), QString("Articulo %1").arg(i));
        EXPECT_EQ(q.field("PVP").asCurrency(), nrv::Currency::fromRaw(qint64(i) * 100));
        EXPECT_EQ(q.field("Fecha").asDate(), QDate(2002, 1, 1).addDays(i % 365));
        EXPECT_EQ(q.field("Cicero").value(), Value(i % 2 == 1));
        EXPECT_TRUE(q.field("TAIR").isNull());
        EXPECT_EQ(q.field("Siete").value(), Value(qint64(7) * (1000 + i)));
    };
    int i = 0;
    Bookmark deep;
    for (q.first(); !q.eof(); q.next(), ++i) {
        if (i == 54321)
            deep = q.bookmark();
        if (i % 997 == 0 || i == n - 1)
            expectRow(i);
    }
    EXPECT_EQ(i, n);
    i = n - 1;
    for (q.last(); !q.bof(); q.prior(), --i)
        if (i % 991 == 0 || i < 3 || i > n - 3)
            expectRow(i);
    EXPECT_EQ(i, -1);
    q.gotoBookmark(deep);
    expectRow(54321);
    EXPECT_EQ(q.moveBy(-50000), -50000);
    expectRow(4321);
    q.close();
    EXPECT_FALSE(q.bookmarkValid(deep));
}

// Values stored in a form of their own (as other programs leave them) read
// the same through a query as through a cursor.
TEST_F(SqliteTest, QueryReadsOddStoredValuesAsTheCursorDoes)
{
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(env.path("rara.db").toUtf8().constData(), &h), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(h,
                         "CREATE TABLE rara (i INTEGER, c CURRENCY, f FLOAT, b BOOLEAN, t VARCHAR(10), d DATE, "
                         "m MEMOTEXT, bl BLOB, h TIME);"
                         "INSERT INTO rara VALUES (1, 20000, 3.5, 1, 'x', '2002-03-31', 'memo', x'0001', '10:20:30'), "
                         "('12', '6,01', '2.5x', 'si', 42, 20020331, 1.5, 'texto', 102030), "
                         "(3.7, 1.25, 7, 0.5, 1.0, 1.5, 99, 12, 1.25), "
                         "('abc', 'abc', x'41', x'00', x'4142', x'41', x'42', 3.5, 'nada'), "
                         "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(h);
    }
    Table t(db(), "rara.db");
    t.open();
    Query q(db());
    q.setSql("SELECT * FROM rara");
    q.open();
    int rows = 0;
    for (t.first(), q.first(); !t.eof(); t.next(), q.next(), ++rows) {
        ASSERT_FALSE(q.eof());
        for (int c = 0; c < t.fieldCount(); ++c)
            EXPECT_EQ(q.fieldAt(c).value(), t.fieldAt(c).value())
                << "row " << rows << " field " << t.fieldAt(c).name().toStdString();
    }
    EXPECT_EQ(rows, 5);
    EXPECT_TRUE(q.eof());
}

// Names of every kind the catalogue and the users hold, some of them
// (expansions, combining marks, other scripts) left to the collator.
const char* const kNames[] = {
    "Núñez",      "NUÑEZ",      "Nuñez",       "Nunez",        "nuñez",      "Muñoz",       "Peña",
    "Pena",       "Penalva",    "PEÑALVER",    "Ávila",        "avila",      "Álvarez",     "Alvarez",
    "alvárez",    "José María", "JOSE MARIA",  "Jose-Maria",   "O'Donnell",  "Çelik",       "celik",
    "Zoë",        "ZOE",        "ÑANDÚ",       "ñandu",        "Ürgüp",      "urgup",       "Æther",
    "Straße",     "strasse",    "a\u0301vila", "n\u0303u",     "ARTICULO 1", "ARTICULO 12", "articulo 2",
    "ARTÍCULO 3", "",           " ",           "x y",          "x-y",        "x_y",         "x.y",
    "ª",          "º",          "\u00a0a",     "\u4e2d\u6587", "Ωmega",      "omega",       "10 mg",
    "10MG"};

TEST_F(SqliteTest, NameIndexOrderIsTheCollatorsOrder)
{
    QCollator col{QLocale(QLocale::Spanish, QLocale::Spain)};
    col.setCaseSensitivity(Qt::CaseInsensitive);
    col.setNumericMode(false);
    QStringList names;
    for (const char* n : kNames)
        names << QString::fromUtf8(n);
    // The index of names walks in the collator's order (equal names by row).
    Table::create(db(), "tiporec.db", enginetest::tipoRecDesc());
    Table t(db(), "TipoRec");
    t.open();
    for (int i = 0; i < names.size(); ++i) {
        t.append();
        t.field("TipoReceta").set(i + 1);
        t.field("Nombre").set(names[i]);
        t.post();
    }
    QList<int> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        // Blank names are stored as null, lowest.
        if (names[a].isEmpty() || names[b].isEmpty())
            return names[a].isEmpty() && !names[b].isEmpty();
        return col.compare(names[a].left(20), names[b].left(20)) < 0;
    });
    QStringList want, got;
    for (int i : order)
        want << names[i].left(20);
    t.setIndexName("Index Nombre");
    for (t.first(); !t.eof(); t.next())
        got << t.field("Nombre").asString();
    EXPECT_EQ(got, want);
    expectSound("tiporec.db");
}

TEST_F(SqliteTest, SqlWritesCutTextsToTheirFieldSize)
{
    fill(3);
    TableDesc wide = enginetest::recetasDesc();
    wide.fields[5].size = 200; // Nombre
    Table::create(db(), "anchas.db", wide);
    const QString longName(5000, u'n');
    struct Case {
        const char* name;
        QString sql;
        int changed;
    };
    const Case cases[] = {
        {"update", "UPDATE Recetas SET Nombre = :v, TAIR = :v WHERE Codigo = 1000", 1},
        {"insert",
         "INSERT INTO Recetas (TipoReceta, Paquete, Orden, Codigo, Nombre, NumReceta) VALUES (30, 1, 1, 1, :v, :v)", 1},
        {"insert from a wider table",
         "INSERT INTO Recetas (TipoReceta, Paquete, Orden, Codigo, Nombre) "
         "SELECT 31, Paquete, Orden, Codigo, Nombre || :v FROM Anchas",
         2},
    };
    {
        Query a(db());
        a.setSql("INSERT INTO Anchas (TipoReceta, Paquete, Orden, Codigo, Nombre) VALUES (1, 1, 1, 5, :v), (1, 1, 2, "
                 "6, 'corto')");
        a.setParam("v", QString(150, u'a'));
        ASSERT_EQ(a.execSql(), 2);
    }
    for (bool inTransaction : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inTransaction ? " in a transaction" : ""));
            Transaction tx(db());
            if (!inTransaction)
                tx.commit();
            Query q(db());
            q.setSql(c.sql);
            q.setParam("v", longName);
            EXPECT_EQ(q.execSql(), c.changed) << "the rows the statement changed";
            if (inTransaction)
                tx.commit();
            Query r(db());
            r.setSql(
                "SELECT max(length(Nombre)) AS n, max(length(TAIR)) AS t, max(length(NumReceta)) AS r FROM Recetas");
            r.open();
            EXPECT_EQ(r.field("n").asInteger(), 40);
            EXPECT_LE(r.field("t").asInteger(), 62);
            EXPECT_LE(r.field("r").asInteger(), 20);
            Query del(db());
            del.setSql("DELETE FROM Recetas WHERE TipoReceta >= 30");
            del.execSql();
        }
    }
    Query wider(db());
    wider.setSql("SELECT length(Nombre) AS n FROM Anchas WHERE Codigo = 5");
    wider.open();
    EXPECT_EQ(wider.field("n").asInteger(), 150) << "a wider field keeps its text";
    expectSound("recetas.DB");
}

TEST_F(SqliteTest, ClosingATableInsideATransactionIsRefused)
{
    fill(3);
    Table t(db(), "Recetas");
    t.open();
    Transaction tx(db());
    try {
        db().detach(t.path());
        ADD_FAILURE() << "detached inside the transaction";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), ErrKind::State);
    }
    addLine(t, 10, 9, 1, 99);
    tx.commit();
    EXPECT_EQ(t.recordCount(), 4);
    expectSound("recetas.DB");
}

TEST(LockFileStates, RecordLocksNeedAnOpenFile)
{
    nrvtest::TempEnv env;
    LockFile lock(env.path("recetas.db.lck"));
#ifdef QT_NO_DEBUG
    EXPECT_THROW(lock.lockRecord(5, 1), EDatabaseError);
#else
    EXPECT_DEATH(lock.lockRecord(5, 1), "not open");
#endif
    lock.openShared();
    EXPECT_TRUE(lock.lockRecord(5, 1));
    lock.closeOne();
    EXPECT_FALSE(lock.heldBySession(5)) << "the last close drops the record locks";
}

} // namespace

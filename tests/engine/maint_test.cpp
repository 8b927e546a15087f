// Maintenance: creation at both levels, the progress callback, and the
// table utility's verify and rebuild of sound and damaged table files.
#include "EngineFixture.h"

#include "engine/DbfFile.h"
#include "engine/DbfIndex.h"
#include "engine/ForeignTables.h"
#include "engine/Maintenance.h"

#include <QFile>
#include <QtEndian>

using namespace eng;
using enginetest::EngineTest;

namespace {

using nrvtest::readAll;
using nrvtest::writeAll;

TableDesc articlesDesc()
{
    TableDesc d;
    d.fields = {{"Id", FieldType::Integer}, {"Nombre", FieldType::Text, 40}, {"Importe", FieldType::Currency}};
    IndexDef pk;
    pk.primary = true;
    pk.fields = QStringList{"Id"};
    d.indexes = {pk};
    return d;
}

// The id is padded to five digits, e.g. 150 gives "ARTICULO-00150-MARCA", so each marker occurs
// once in the file.
QString marker(int id)
{
    return QStringLiteral("ARTICULO-%1-MARCA").arg(id, 5, 10, QLatin1Char('0'));
}

class MaintTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_EQ(TUInit(&tu), kTUOk);
    }
    void TearDown() override
    {
        TUExit(tu);
        EngineTest::TearDown();
    }
    // articulos.DB with n rows, Id 1..n.
    QString makeArticles(int n)
    {
        // All n appends share one transaction, committed before the table is closed.
        createTable(db(), "articulos.DB", articlesDesc());
        Table t(db(), "articulos");
        t.open();
        Transaction tr(db());
        for (int i = 1; i <= n; ++i) {
            t.append();
            t.field("Id").set(i);
            t.field("Nombre").set(marker(i));
            t.field("Importe").set(nrv::Currency::fromUnits(i));
            t.post();
        }
        tr.commit();
        t.close();
        return db().resolve("articulos.DB");
    }
    // Overwrites the page of the file that holds text with garbage.
    void damagePageHolding(const QString& path, const QString& text)
    {
        // The database is closed while the file is rewritten and reopened afterwards.
        db().close();
        QByteArray b = readAll(path);
        // The page size is read from header bytes 16 and 17, with byte 16 as the high byte.
        const int pageSize = (quint8(b[16]) << 8) | quint8(b[17]);
        const qsizetype at = b.indexOf(text.toLatin1());
        ASSERT_GT(at, 0);
        // Rounds down to the start of the page, e.g. with a page size of 4096 an offset of 5000
        // gives 4096.
        const qsizetype page = at / pageSize * pageSize;
        for (qsizetype i = page; i < page + pageSize; ++i)
            b[i] = char(0xA5 ^ (i * 7));
        writeAll(path, b);
        db().open();
    }
    // Returns the Ids in read order and checks that each row's Nombre and Importe still match its
    // Id.
    QList<int> ids(const QString& table)
    {
        QList<int> out;
        Table t(db(), table);
        t.open();
        for (t.first(); !t.eof(); t.next()) {
            out << t.field("Id").asInteger();
            EXPECT_EQ(t.field("Nombre").asString(), marker(out.back()));
            EXPECT_EQ(t.field("Importe").asCurrency(), nrv::Currency::fromUnits(out.back()));
        }
        return out;
    }

    hTUSes tu = 0;
};

} // namespace

TEST_F(MaintTest, CreateAtBothLevels)
{
    TableDesc d = articlesDesc();
    d.fields << FieldDef{"Alta", FieldType::Date} << FieldDef{"Activo", FieldType::Bool}
             << FieldDef{"Nota", FieldType::Memo};
    // For the dBase level 4 file the primary key is turned into a unique index named ID.
    d.indexes[0].primary = false;
    d.indexes[0].name = "ID";
    d.indexes[0].unique = true;
    d.type = "DBASE";
    d.level = "4";
    createTable(db(), "ARTIC.DBF", d);
    auto f = DbfFile::open(env.path("ARTIC.DBF"), true);
    EXPECT_EQ(f->version(), 0x8B); // with a memo
    EXPECT_EQ(f->languageDriver(), 0x03);
    // Field names are stored in upper case, and the Currency field becomes N with width 20 and 4
    // decimals.
    const QList<DbfField> want = {{"ID", 'N', 11, 0},  {"NOMBRE", 'C', 40, 0}, {"IMPORTE", 'N', 20, 4},
                                  {"ALTA", 'D', 8, 0}, {"ACTIVO", 'L', 1, 0},  {"NOTA", 'M', 10, 0}};
    EXPECT_EQ(f->fields(), want);
    EXPECT_TRUE(f->hasIndexFlag());
    EXPECT_EQ(DbfTags::load(env.path("ARTIC.DBF")).size(), 1);
    Table t(db(), "ARTIC.DBF");
    EXPECT_EQ(t.properties().tableType, "DBASE");
    EXPECT_EQ(t.properties().indexCount, 1);

    // The same description given a .db name creates a PARADOX table.
    createTable(db(), "artic.db", articlesDesc());
    Table p(db(), "artic");
    EXPECT_EQ(p.properties().tableType, "PARADOX");

    TableDesc bad;
    bad.level = "4";
    bad.fields = {{"Foto", FieldType::Blob}};
    // A Blob field at level 4 is refused when the table is created.
    EXPECT_THROW(createTable(db(), "FOTOS.DBF", bad), EDatabaseError);
}

// Registering kind 23 hands back the callback before it, which the caller
// puts back; the engine's rebuild reports through it.
TEST_F(MaintTest, ProgressCallbackChain)
{
    QStringList calls;
    ProgressFn first = [&](int pct, const QString&, quint32 w) {
        calls << QStringLiteral("first %1 %2").arg(w >> 24).arg(pct);
        return true;
    };
    // The first registration has no earlier callback, so it returns an empty one.
    EXPECT_FALSE(registerCallback(ws->session, cbGENPROGRESS, first));
    ProgressFn prev = registerCallback(ws->session, cbGENPROGRESS, [&](int pct, const QString& m, quint32 w) {
        calls << QStringLiteral("second %1").arg(pct);
        // The second callback forwards to the one it replaced, which gives the order checked
        // below.
        return prev(pct, m, w);
    });
    ASSERT_TRUE(prev);
    EXPECT_TRUE(ws->session.progress(40, "x", progressPhase(2)));
    // The first callback reports w >> 24 as 2, the phase that progressPhase(2) encoded.
    EXPECT_EQ(calls, (QStringList{"second 40", "first 2 40"}));
    // Registering prev again removes the second callback from the chain.
    registerCallback(ws->session, cbGENPROGRESS, prev);
    calls.clear();
    EXPECT_TRUE(ws->session.progress(70, "x", progressPhase(5)));
    EXPECT_EQ(calls, (QStringList{"first 5 70"}));
    // Any callback kind other than cbGENPROGRESS is refused here with a throw.
    EXPECT_THROW(registerCallback(ws->session, 22, first), EDatabaseError);
}

TEST_F(MaintTest, SessionsAndDescriptors)
{
    const QString path = makeArticles(10);
    hTUSes other = 0;
    EXPECT_EQ(TUInit(&other), kTUOk);
    EXPECT_NE(other, tu);
    EXPECT_EQ(TUExit(other), kTUOk);
    // A second TUExit on the same handle returns kTUBadSession, and calls made with the closed
    // handle are refused the same way.
    EXPECT_EQ(TUExit(other), kTUBadSession);
    EXPECT_EQ(TUVerifyTable(other, db(), path, "PARADOX", {}, {}, 0), kTUBadSession);

    TUDescCounts c;
    ASSERT_EQ(TUGetCRTblDescCount(tu, db(), "articulos", &c), kTUOk);
    EXPECT_EQ(c.fields, 3);
    EXPECT_EQ(c.indexes, 1);
    TableDesc d;
    ASSERT_EQ(TUFillCRTblDesc(tu, db(), path, {}, &d), kTUOk);
    EXPECT_EQ(d.fields[1].name, "Nombre");
    EXPECT_EQ(d.fields[2].type, FieldType::Currency);
    CursorProps p;
    ASSERT_EQ(TUFillCURProps(tu, db(), path, &p), kTUOk);
    EXPECT_EQ(p.tableType, "PARADOX");
    EXPECT_EQ(p.indexCount, 1);
    // A missing table throws instead of returning a result code.
    EXPECT_THROW(TUFillCURProps(tu, db(), "nada.db", &p), EDatabaseError);
}

TEST_F(MaintTest, VerifyCases)
{
    const QString sound = makeArticles(300);
    nrvtest::copyFixture("dbase/FACAR.DBF", env.dataDir());
    // CORTA.DBF keeps only the first 700 bytes of FACAR.DBF.
    env.writeFile("CORTA.DBF", readAll(env.path("FACAR.DBF")).left(700));
    // A header that counts no records while records follow.
    QByteArray cero = readAll(env.path("FACAR.DBF"));
    // The record count sits at offset 4 as a little-endian 32-bit value; it must be non-zero for
    // zeroing it to make a difference.
    ASSERT_GT(qFromLittleEndian<quint32>(cero.constData() + 4), 0u);
    cero.replace(4, 4, QByteArray(4, '\0'));
    env.writeFile("CERO.DBF", cero);
    nrvtest::copyFixture("paradox/nomen.db", env.dataDir());
    QFile::copy(sound, env.path("cortada.db"));
    {
        QFile f(env.path("cortada.db"));
        // cortada.db is the sound articulos file cut to half its size.
        f.resize(f.size() / 2);
    }
    env.writeFile("basura.db", QByteArray(8192, 'x'));
    const struct {
        const char* table;
        int want;
    } cases[] = {
        {"articulos.DB", kTUOk},  {"FACAR.DBF", kTUOk},       {"nomen.db", kTUOk},       {"CORTA.DBF", kTUDamaged},
        {"CERO.DBF", kTUDamaged}, {"cortada.db", kTUDamaged}, {"basura.db", kTUDamaged},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TUVerifyTable(tu, db(), c.table, "PARADOX", {}, {}, 0), c.want) << c.table;
    EXPECT_THROW(TUVerifyTable(tu, db(), "nada.db", "PARADOX", {}, {}, 0), EDatabaseError);

    // A damaged data page is found, and listed in the error table.
    damagePageHolding(sound, marker(150));
    // Naming VERIFY.DB as the error table makes the damage found get written there.
    EXPECT_EQ(TUVerifyTable(tu, db(), "articulos", "PARADOX", "VERIFY.DB", {}, 0), kTUDamaged);
    Table v(db(), "VERIFY.DB");
    v.open();
    EXPECT_GT(v.recordCount(), 0);
    EXPECT_EQ(v.field("Tabla").asString(), "articulos.DB");
}

// The rebuild keeps every readable row, puts the new file in place with its
// index and keeps the damaged original as the backup.
TEST_F(MaintTest, RebuildRecoversADamagedTable)
{
    const int n = 2000;
    const QString path = makeArticles(n);
    TableDesc desc;
    ASSERT_EQ(TUFillCRTblDesc(tu, db(), path, {}, &desc), kTUOk);
    // Damages the page holding row 1000.
    damagePageHolding(path, marker(1000));
    const QByteArray damaged = readAll(path);
    ASSERT_EQ(TUVerifyTable(tu, db(), path, "PARADOX", {}, {}, 0), kTUDamaged);

    QList<quint32> phases;
    int lastPct = -2;
    registerCallback(ws->session, cbGENPROGRESS, [&](int pct, const QString&, quint32 w) {
        // A phase is recorded only when the top byte of w changes, so the list keeps the phases in
        // the order they were reached.
        if (phases.isEmpty() || phases.back() != w >> 24)
            phases << (w >> 24);
        lastPct = pct;
        return true;
    });
    ASSERT_EQ(TURebuildTable(tu, db(), path, "PARADOX", "Backup.Db", "KEYVIOL.DB", "PROBLEM.DB", desc), kTUOk);
    EXPECT_EQ(phases, (QList<quint32>{0, 2, 1, 8}));
    EXPECT_EQ(lastPct, 100);

    EXPECT_EQ(db().checkIntegrity(path), QStringList());
    EXPECT_EQ(TUVerifyTable(tu, db(), path, "PARADOX", {}, {}, 0), kTUOk);
    // ids() reads the rebuilt table, which also checks that every kept row still holds its own
    // data.
    const QList<int> kept = ids("articulos");
    EXPECT_FALSE(kept.contains(1000));
    EXPECT_TRUE(kept.contains(1));
    EXPECT_TRUE(kept.contains(n));
    // The damaged page costs fewer than 200 of the 2000 rows.
    EXPECT_GT(kept.size(), n - 200);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    // The backup holds the damaged file byte for byte.
    EXPECT_EQ(readAll(env.path("Backup.Db")), damaged);
    Table t(db(), "articulos");
    t.open();
    EXPECT_TRUE(t.findKey({Value(qint64(n))}));
    // No row broke the key, so no key-violation table is created.
    EXPECT_FALSE(env.exists("KEYVIOL.DB"));
}

TEST_F(MaintTest, RebuildSideTablesAndRefusals)
{
    const QString path = makeArticles(20);
    {
        Table t(db(), "articulos");
        t.open();
        t.findKey({Value(qint64(7))});
        t.edit();
        // Row 7 now has the same Nombre as row 3, so the unique Nombre index added below makes it
        // a key violation.
        t.field("Nombre").set(marker(3));
        t.post();
    }
    TableDesc desc;
    ASSERT_EQ(TUFillCRTblDesc(tu, db(), path, {}, &desc), kTUOk);
    IndexDef byName;
    byName.name = "Nombre";
    byName.fields = QStringList{"Nombre"};
    byName.unique = true;
    desc.indexes << byName;
    const QByteArray before = readAll(path);

    // Another workstation has the table open: refused, nothing touched.
    {
        enginetest::Workstation other(env.dataDir(), "Otro");
        Table busy(*other.db, "articulos");
        busy.open();
        try {
            TURebuildTable(tu, db(), path, "PARADOX", "Backup.Db", "KEYVIOL.DB", "PROBLEM.DB", desc);
            ADD_FAILURE() << "rebuilt under another workstation";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.kind(), ErrKind::TableBusy);
        }
    }
    // The progress callback stops it: nothing touched.
    registerCallback(ws->session, cbGENPROGRESS, [](int, const QString&, quint32 w) { return (w >> 24) != 2; });
    EXPECT_THROW(TURebuildTable(tu, db(), path, "PARADOX", "Backup.Db", "KEYVIOL.DB", "PROBLEM.DB", desc),
                 EDatabaseError);
    EXPECT_EQ(readAll(path), before);
    EXPECT_FALSE(env.exists("Backup.Db"));

    // Registering an empty callback clears it, so this rebuild runs to the end.
    registerCallback(ws->session, cbGENPROGRESS, {});
    ASSERT_EQ(TURebuildTable(tu, db(), path, "PARADOX", "Backup.Db", "KEYVIOL.DB", "PROBLEM.DB", desc), kTUOk);
    Table kv(db(), "KEYVIOL.DB");
    kv.open();
    ASSERT_EQ(kv.recordCount(), 1);
    EXPECT_EQ(kv.field("Id").asInteger(), 7);
    kv.close();
    Table t(db(), "articulos");
    t.open();
    // 20 rows less row 7, which went to KEYVIOL.DB.
    EXPECT_EQ(t.recordCount(), 19);
    EXPECT_EQ(t.properties().indexCount, 2);
    nrvtest::copyFixture("dbase/FACAR.DBF", env.dataDir());
    // A DBASE table is not rebuilt and returns kTUNotSupported.
    EXPECT_EQ(TURebuildTable(tu, db(), "FACAR.DBF", "DBASE", "Backup.Db", "KEYVIOL.DB", "PROBLEM.DB", desc),
              kTUNotSupported)
        << "dBase";
}

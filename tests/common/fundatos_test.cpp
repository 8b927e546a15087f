// Record locks and packing over an engine table (two workstations in one
// process, one killed from a forked child).
#include "common/fundatos.h"

#include "engine/Database.h"
#include "engine/Session.h"
#include "tests/support/Puesto.h"
#include "tests/support/PuestoHijo.h"
#include "tests/support/TestEnv.h"

#include <QFileInfo>

using namespace eng;

namespace {

using nrvtest::Puesto;

// Each test starts with two workstations, a and b, on the same data directory and session name,
// over a table of 200 rows keyed by TipoReceta from 1 to 200.
class FundatosTest : public nrvtest::EnvTest {
protected:
    void SetUp() override
    {
        a = std::make_unique<Puesto>(env.dataDir(), "MiSesion");
        TableDesc d;
        d.fields = {{"TipoReceta", FieldType::SmallInt}, {"Nombre", FieldType::Text, 20}};
        IndexDef pk;
        pk.primary = true;
        pk.fields = QStringList{"TipoReceta"};
        d.indexes = {pk};
        Table::create(*a->db, "tiporec.db", d);
        Table t(*a->db, "TipoRec");
        t.open();
        // All 200 appends share one transaction, committed before b is created, so b only ever
        // meets the filled table.
        Transaction tx(*a->db);
        for (int n = 1; n <= 200; ++n) {
            t.append();
            t.field("TipoReceta").set(n);
            t.field("Nombre").set(QString("Tipo %1 con un nombre").arg(n));
            t.post();
        }
        tx.commit();
        b = std::make_unique<Puesto>(env.dataDir(), "MiSesion");
    }
    void TearDown() override
    {
        b.reset();
        a.reset();
    }
    std::unique_ptr<Puesto> a, b;
};

TEST_F(FundatosTest, TwoWorkstationsOnOneType)
{
    Table ta(*a->db, "TipoRec"), tb(*b->db, "TipoRec");
    ta.open();
    tb.open();
    // Both cursors stand on key 10 before any step runs, and no step moves them.
    ASSERT_TRUE(ta.findKey({10}));
    ASSERT_TRUE(tb.findKey({10}));
    // Locks persist from one step to the next, so the order of the steps is itself under test;
    // each act's result is compared with its expected value.
    struct Step {
        const char* what;
        std::function<bool()> act;
        bool expected;
    };
    const Step steps[] = {
        {"A tests a free row", [&] { return EstaBlockeadoRegistro(ta); }, false},
        {"B locks the row A only tested", [&] { return BlockeaRegistro(tb); }, true},
        {"B releases",
         [&] {
             // A release returns true unconditionally; its effect shows in the following steps,
             // where the other workstation must then be able to lock.
             LiberaBloqueos(tb);
             return true;
         },
         true},
        {"A locks", [&] { return BlockeaRegistro(ta); }, true},
        {"A sees its own lock", [&] { return EstaBlockeadoRegistro(ta); }, true},
        {"B sees it", [&] { return EstaBlockeadoRegistro(tb); }, true},
        {"B cannot lock", [&] { return BlockeaRegistro(tb); }, false},
        {"A releases",
         [&] {
             LiberaBloqueos(ta);
             return true;
         },
         true},
        {"B locks", [&] { return BlockeaRegistro(tb); }, true},
        {"A sees B's lock", [&] { return EstaBlockeadoRegistro(ta); }, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.act(), s.expected);
    }
}

TEST_F(FundatosTest, KilledWorkstationLeavesNoLock)
{
    b.reset();
    const QString dir = env.dataDir();
    // The child opens its own workstation and calls listo only once it holds the lock on key 10,
    // so a failed lock in the child never signals ready.
    nrvtest::PuestoHijo hijo([&](const nrvtest::PuestoHijo::Listo& listo) {
        Puesto p(dir, "MiSesion");
        Table t(*p.db, "TipoRec");
        t.open();
        if (t.findKey({10}) && BlockeaRegistro(t))
            listo();
    });
    ASSERT_TRUE(hijo.sujeta());
    Table t(*a->db, "TipoRec");
    t.open();
    ASSERT_TRUE(t.findKey({10}));
    // While the child is alive, its lock on key 10 refuses a's.
    EXPECT_FALSE(BlockeaRegistro(t));
    hijo.mata();
    // Once the child is killed, the same lock call succeeds, so the lock does not outlive its
    // process.
    EXPECT_TRUE(BlockeaRegistro(t)) << "no stale lock";
}

TEST_F(FundatosTest, PackTableStatesAndResult)
{
    const QString path = a->db->resolve("tiporec.db");
    struct Case {
        const char* name;
        bool open, exclusive;
        const char* error;
    };
    // Both cases must throw with their exact message, keep the table's open state and leave the
    // file size untouched.
    const Case cases[] = {
        {"closed", false, false, "La tabla debe estar abierta para \"pack\""},
        {"open shared", true, false, "La tabla debe ser exclusiva para \"pack\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = QFileInfo(path).size();
        Table t(*a->db, "TipoRec");
        t.setExclusive(c.exclusive);
        if (c.open)
            t.open();
        try {
            PackTable(t);
            ADD_FAILURE() << "packed";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.error));
        }
        EXPECT_EQ(t.active(), c.open);
        EXPECT_EQ(QFileInfo(path).size(), before);
    }

    b.reset();
    Table t(*a->db, "TipoRec");
    t.setExclusive(true);
    t.open();
    // Starting from key 1, a hundred removes take keys 1 to 100, leaving 100 rows with 101 as the
    // first key, as checked after the pack.
    t.first();
    {
        Transaction tx(*a->db);
        for (int i = 0; i < 100; ++i)
            t.remove();
        tx.commit();
    }
    const qint64 before = QFileInfo(path).size();
    // On an exclusive open table the pack keeps the table open, keeps the 100 rows and must not
    // grow the file.
    PackTable(t);
    EXPECT_TRUE(t.active());
    EXPECT_EQ(t.recordCount(), 100);
    EXPECT_LE(QFileInfo(path).size(), before);
    EXPECT_EQ(a->db->checkIntegrity(path), QStringList());
    t.first();
    EXPECT_EQ(t.field("TipoReceta").asInteger(), 101);
}

} // namespace

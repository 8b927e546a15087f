// Two workstations on one data directory: two sessions in one process, and
// a forked workstation killed with SIGKILL.
#include "EngineFixture.h"

#include "tests/support/PuestoHijo.h"

#include <QDir>

using namespace eng;
using enginetest::EngineTest;
using enginetest::Workstation;

namespace {

class WorkstationsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        createLineTables({5, 10, 15});
        Table r(db(), "Recetas");
        r.open();
        for (int i = 1; i <= 4; ++i)
            addLine(r, 10, 1, i, 100 + i);
        b = std::make_unique<Workstation>(env.dataDir(), "MiSesion");
    }
    void TearDown() override
    {
        b.reset();
        EngineTest::TearDown();
    }
    static qint64 count(Database& d, const QString& table)
    {
        Query q(d);
        q.setSql("SELECT count(*) AS n FROM " + table);
        q.open();
        return q.field("n").asInt();
    }
    std::unique_ptr<Workstation> b;
};

TEST_F(WorkstationsTest, ExclusiveOpenRefusedWhileTheOtherHasTheTable)
{
    for (bool aExclusive : {false, true}) {
        SCOPED_TRACE(aExclusive ? "A exclusive" : "A shared");
        // Each table object lives for one iteration only, so the second pass's opens succeed only
        // if destroying bx at the end of the first pass released B's exclusive hold.
        Table a(db(), "Recetas");
        a.setExclusive(aExclusive);
        a.open();
        // B names the table in lower case, and the messages checked below quote it as
        // "recetas.db".
        Table bx(*b->db, "recetas");
        bx.setExclusive(true);
        try {
            bx.open();
            ADD_FAILURE() << "exclusive open granted";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.kind(), ErrKind::TableBusy);
            EXPECT_EQ(e.Message(), "La tabla está en uso.\nTabla: recetas.db");
        }
        // B's shared open is refused only while A holds the table exclusively; beside a shared A
        // it is granted.
        Table bs(*b->db, "recetas");
        if (aExclusive) {
            try {
                bs.open();
                ADD_FAILURE() << "shared open granted beside an exclusive one";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message(),
                          "Otro puesto de trabajo tiene la tabla abierta en exclusiva.\nTabla: recetas.db");
            }
        } else {
            EXPECT_NO_THROW(bs.open());
        }
        // Both shared holders are closed before bx retries, so the granted retry shows that the
        // earlier refusal came from A's open table.
        bs.close();
        a.close();
        EXPECT_NO_THROW(bx.open()) << "granted once A closed";
        Table again(db(), "Recetas");
        // The roles are now reversed: A's fresh open is refused because B's bx holds the table
        // exclusively.
        EXPECT_THROW(again.open(), EDatabaseError) << "B now holds it exclusively";
    }
}

TEST_F(WorkstationsTest, RecordLockSeenByTheOtherAndReleasedByReleaseAll)
{
    Table a(db(), "TipoRec");
    a.open();
    ASSERT_TRUE(a.findKey({10}));
    EXPECT_FALSE(a.isRecordLocked());
    ASSERT_TRUE(a.lockRecord());
    EXPECT_TRUE(a.isRecordLocked()) << "the own cursor's lock counts";

    // From here on bt reads through workstation B, while a and a2 read through the fixture's own
    // database.
    Table bt(*b->db, "TipoRec");
    bt.open();
    ASSERT_TRUE(bt.findKey({10}));
    EXPECT_TRUE(bt.isRecordLocked());
    // B cannot take row 10 while A holds it, and an edit then fails with LockConflict rather than
    // waiting.
    EXPECT_FALSE(bt.lockRecord());
    try {
        bt.edit();
        ADD_FAILURE() << "edit granted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), ErrKind::LockConflict);
    }
    // A free row: false, and the test leaves no lock behind.
    ASSERT_TRUE(bt.findKey({15}));
    // Key 15 is free, so A's lock on it succeeds; unlocking it at once keeps it out of the later
    // checks.
    EXPECT_FALSE(bt.isRecordLocked());
    ASSERT_TRUE(a.findKey({15}));
    EXPECT_TRUE(a.lockRecord());
    a.unlockRecord();

    // Another cursor of the same session shares the workstation's locks.
    Table a2(db(), "TipoRec");
    a2.open();
    ASSERT_TRUE(a2.findKey({10}));
    // A sibling cursor reports the row as unlocked even though cursor a holds it, so a2 can edit
    // and post it; cursor a, by contrast, counts its own lock.
    EXPECT_FALSE(a2.isRecordLocked());
    a2.edit();
    a2.field("Nombre").set("Cambiado");
    a2.post();
    a2.close();
    ASSERT_TRUE(a.findKey({10}));
    EXPECT_TRUE(a.isRecordLocked()) << "another cursor's post does not drop this cursor's lock";

    ASSERT_TRUE(bt.findKey({10}));
    try {
        bt.remove();
        ADD_FAILURE() << "deleted a row locked by the other workstation";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), ErrKind::LockConflict);
    }
    // The refused remove left all three TipoRec rows in place.
    EXPECT_EQ(bt.recordCount(), 3);

    a.releaseLocks();
    ASSERT_TRUE(bt.findKey({10}));
    EXPECT_FALSE(bt.isRecordLocked());
    EXPECT_TRUE(bt.lockRecord());
    bt.edit();
    bt.field("Nombre").set("De B");
    bt.post();
    EXPECT_TRUE(bt.isRecordLocked()) << "an explicit lock outlives the edit";
    bt.close();
    ASSERT_TRUE(a.findKey({10}));
    // Closing bt releases B's explicit lock, so A can lock row 10 again and reads the Nombre that
    // B posted.
    EXPECT_TRUE(a.lockRecord()) << "closing releases the locks";
    EXPECT_EQ(a.field("Nombre").asString(), "De B");
}

// Inside a transaction the last rows posted stay locked until it ends: the
// other workstation would edit them as stored before the transaction.
TEST_F(WorkstationsTest, RowsPostedInATransactionStayLockedUntilItEnds)
{
    {
        // Adding orders 5 to 20 gives 20 rows for type 10, package 1; the scope closes r before
        // the loop starts.
        Table r(db(), "Recetas");
        r.open();
        for (int i = 5; i <= 20; ++i)
            addLine(r, 10, 1, i, 100 + i);
    }
    // An ASSERT that fails inside this lambda returns only from the lambda, not from the test.
    const auto post = [](Table& t, int orden, int envases) {
        ASSERT_TRUE(t.findKey({10, 1, orden}));
        t.edit();
        t.field("Envases").set(envases);
        t.post();
    };
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        Table a(db(), "Recetas");
        a.open();
        // Row 3 is held by another cursor of this workstation.
        Table a2(db(), "Recetas");
        a2.open();
        ASSERT_TRUE(a2.findKey({10, 1, 3}));
        // a2 keeps row 3 locked through the whole transaction, so after it ends row 3 is the only
        // row B still sees as locked.
        ASSERT_TRUE(a2.lockRecord());
        Table bt(*b->db, "Recetas");
        bt.open();
        // Each call moves bt's cursor to the given order, so a later bt.edit() acts on the last
        // row looked up.
        const auto lockedForB = [&bt](int orden) {
            EXPECT_TRUE(bt.findKey({10, 1, orden}));
            return bt.isRecordLocked();
        };
        {
            Transaction tx(db());
            for (int orden : {1, 2, 4})
                post(a, orden, 5);
            for (int orden : {1, 2, 4})
                EXPECT_TRUE(lockedForB(orden)) << orden;
            ASSERT_TRUE(a.findKey({10, 1, 5}));
            a.edit();
            a.cancel();
            EXPECT_FALSE(lockedForB(5)) << "a cancelled edit is released at once";
            for (int orden = 6; orden <= 20; ++orden)
                post(a, orden, 6);
            EXPECT_TRUE(lockedForB(20)) << "the last row posted";
            int locked = 0;
            for (int orden = 1; orden <= 20; ++orden)
                locked += lockedForB(orden);
            // Among the 18 rows posted, only the most recent stay locked; the extra one allows for
            // row 3, which a2 holds throughout.
            EXPECT_LE(locked, LockFile::kKeptRows + 1) << "only the last few are kept";
            // Without commit(), leaving the block destroys tx and rolls the transaction back.
            if (commit)
                tx.commit();
        }
        for (int orden = 1; orden <= 20; ++orden)
            EXPECT_EQ(lockedForB(orden), orden == 3) << orden;
        EXPECT_TRUE(bt.findKey({10, 1, 20}));
        // Row 20 reads 6 after the commit and 0 after the rollback, so B sees only committed
        // values.
        EXPECT_EQ(bt.field("Envases").asInteger(), commit ? 6 : 0);
        // B can edit row 20 once the transaction has ended; the edit is cancelled, so nothing is
        // changed.
        bt.edit();
        bt.cancel();
        a2.unlockRecord();
        EXPECT_FALSE(lockedForB(3));
    }
    expectSound("recetas.DB");
}

// An SQL write with setRecordLocks() leaves alone the rows another
// workstation is editing: the whole statement changes nothing and says so;
// inside a transaction only that statement is undone.
TEST_F(WorkstationsTest, SqlWritesLeaveTheRowsTheOtherEditsAlone)
{
    // Takes a snapshot of every row as Codigo/Nombre/Envases/PVP, so that a refused statement can
    // be checked to have changed nothing at all.
    const auto lines = [this] {
        Query q(db());
        q.setSql("SELECT Codigo, Nombre, Envases, PVP FROM Recetas");
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << QStringList{q.fieldAt(0).asString(), q.fieldAt(1).asString(), q.fieldAt(2).asString(),
                               q.fieldAt(3).asString()}
                       .join('/');
        return out;
    };
    Table bt(*b->db, "Recetas");
    bt.open();
    // B edits order 2 (Codigo 102) without posting, so it holds that row's record lock for every
    // case below.
    ASSERT_TRUE(bt.findKey({10, 1, 2}));
    bt.edit();
    bt.field("Nombre").set("B");
    struct Case {
        const char* name;
        const char* sql;
        bool refused;
    };
    // The refused statements each reach Codigo 102 (Orden >= 2 includes order 2); the accepted
    // ones avoid it or only insert.
    const Case cases[] = {
        {"update of the row", "UPDATE Recetas SET Nombre = 'SQL', PVP = 1 WHERE Codigo = 102", true},
        {"update of every row", "UPDATE Recetas SET Envases = 3", true},
        {"delete of every row", "DELETE FROM Recetas", true},
        {"delete of a range", "DELETE FROM Recetas WHERE Orden >= 2", true},
        {"update of the other rows", "UPDATE Recetas SET Envases = 4 WHERE Codigo <> 102", false},
        {"insert", "INSERT INTO Recetas (TipoReceta, Paquete, Orden, Codigo) VALUES (10, 2, 1, 201)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = lines();
        Query q(db());
        q.setRecordLocks(true);
        q.setSql(c.sql);
        // Accepted statements change rows, so their before snapshot is not compared.
        if (!c.refused) {
            EXPECT_NO_THROW(q.execSql());
            continue;
        }
        try {
            q.execSql();
            ADD_FAILURE() << "the statement went through";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.kind(), ErrKind::LockConflict);
            EXPECT_EQ(e.Message(), "Registro bloqueado por otro puesto de trabajo.\nTabla: recetas.DB");
        }
        EXPECT_EQ(lines(), before);
    }
    {
        // Inside the transaction, the refused update undoes only itself: the insert before it
        // survives the commit.
        Transaction tx(db());
        Query ins(db());
        ins.setSql("INSERT INTO Recetas (TipoReceta, Paquete, Orden, Codigo) VALUES (10, 2, 2, 202)");
        ins.execSql();
        Query upd(db());
        upd.setRecordLocks(true);
        upd.setSql("UPDATE Recetas SET Envases = 7");
        EXPECT_THROW(upd.execSql(), EDatabaseError);
        tx.commit();
    }
    const QStringList after = lines();
    // Row 202 was inserted with only its key fields, so Nombre, Envases and PVP read empty.
    EXPECT_TRUE(after.contains("202///")) << after.join(' ').toStdString();
    EXPECT_FALSE(after.join(' ').contains("/7/"));

    // B's post stores what B changed; once B is done the update goes through.
    bt.post();
    Query upd(db());
    upd.setRecordLocks(true);
    upd.setSql("UPDATE Recetas SET PVP = 1 WHERE Codigo = 102");
    EXPECT_EQ(upd.execSql(), 1);
    // The expected Envases is empty because every update that touched Envases either skipped row
    // 102 or was refused.
    EXPECT_TRUE(lines().contains("102/B//0,0001")) << lines().join(' ').toStdString();
    expectSound("recetas.DB");
}

TEST_F(WorkstationsTest, PostByOneSeenByTheOthersNextRead)
{
    Table a(db(), "Recetas");
    a.open();
    Table bt(*b->db, "Recetas");
    bt.open();
    ASSERT_TRUE(bt.findKey({10, 1, 2}));
    addLine(a, 10, 1, 2, 777);
    // B's next() reaches the row A has just added, without any refresh.
    ASSERT_TRUE(bt.next());
    EXPECT_EQ(bt.field("Codigo").asInteger(), 777);
    a.last();
    a.edit();
    a.field("Nombre").set("Nuevo");
    a.post();
    // A's posted Nombre is visible to B when it moves to the last row.
    bt.last();
    EXPECT_EQ(bt.field("Nombre").asString(), "Nuevo");
    a.remove();
    bt.refresh();
    // Four setup rows plus A's row 777, minus the row A removed, gives 4.
    EXPECT_EQ(bt.recordCount(), 4);
}

TEST_F(WorkstationsTest, TransactionOverTwoFilesRolledBackLeavesBothUnchanged)
{
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        // Counts are taken again in each pass; after the first pass's rollback they match the
        // setup.
        const qint64 recetas = count(db(), "Recetas"), historia = count(db(), "RecetasH");
        {
            Transaction tx(db());
            Query move(db());
            move.setSql("INSERT INTO RecetasH SELECT :nMes, * FROM Recetas");
            move.setParam("nMes", 3);
            // The statement copies every Recetas row into RecetasH, with the month column set from
            // nMes.
            EXPECT_EQ(move.execSql(), recetas);
            Query del(db());
            del.setSql("DELETE Recetas WHERE Entrega = 0");
            // Every setup row has Entrega 0, so the delete removes all of them.
            EXPECT_EQ(del.execSql(), recetas);
            EXPECT_EQ(count(db(), "Recetas"), 0);
            // The other workstation sees neither change meanwhile.
            EXPECT_EQ(count(*b->db, "Recetas"), recetas);
            EXPECT_EQ(count(*b->db, "RecetasH"), historia);
            // Without commit(), destroying tx at the closing brace rolls back both files.
            if (commit)
                tx.commit();
        }
        EXPECT_EQ(count(*b->db, "Recetas"), commit ? 0 : recetas);
        EXPECT_EQ(count(*b->db, "RecetasH"), commit ? historia + recetas : historia);
        expectSound("recetas.DB");
        expectSound("recetash.db");
    }
}

TEST_F(WorkstationsTest, KilledWorkstationLeavesNoLockAndLosesNothing)
{
    // Drops B so that only the child and the workstations created below use the data directory.
    b.reset();
    const QString dir = env.dataDir();
    // Holds everything until it is killed.
    nrvtest::PuestoHijo child([&](const nrvtest::PuestoHijo::Listo& listo) {
        Workstation w(dir);
        Table tr(*w.db, "TipoRec");
        tr.open();
        Table r(*w.db, "Recetas");
        r.setExclusive(true);
        r.open();
        // listo() is called only once the child holds the lock on TipoRec key 10, has Recetas open
        // exclusively and has 50 uncommitted rows in an open transaction.
        if (tr.findKey({10}) && tr.lockRecord()) {
            w.db->startTransaction();
            for (int i = 0; i < 50; ++i)
                addLine(r, 20, 1, i, 5000 + i);
            listo();
        }
    });
    ASSERT_TRUE(child.sujeta());

    Workstation w(dir, "Otra");
    {
        Table tr(*w.db, "TipoRec");
        tr.open();
        ASSERT_TRUE(tr.findKey({10}));
        EXPECT_TRUE(tr.isRecordLocked());
        EXPECT_FALSE(tr.lockRecord());
        Table r(*w.db, "Recetas");
        // The child's exclusive open keeps Recetas from this workstation until the child is
        // killed.
        EXPECT_THROW(r.open(), EDatabaseError);
    }
    ASSERT_TRUE(child.mata());

    Table tr(*w.db, "TipoRec");
    tr.open();
    ASSERT_TRUE(tr.findKey({10}));
    EXPECT_FALSE(tr.isRecordLocked());
    EXPECT_TRUE(tr.lockRecord());
    Table r(*w.db, "Recetas");
    r.setExclusive(true);
    EXPECT_NO_THROW(r.open());
    // The 50 rows added in the killed child's transaction are gone, leaving the 4 setup rows.
    EXPECT_EQ(r.recordCount(), 4) << "the open transaction was rolled back";
    EXPECT_EQ(w.db->checkIntegrity(r.path()), QStringList());
    // A new connection clears the dead workstation's session file.
    Workstation w2(dir, "Tercera");
    // Every session file left in the Net folder carries this process's pid, so none belongs to the
    // killed child.
    const QStringList ses = QDir(dir + "Net").entryList({"*.ses"}, QDir::Files);
    for (const QString& f : ses)
        EXPECT_TRUE(f.contains(QString("-%1-").arg(::getpid()))) << f.toStdString();
}

} // namespace

namespace {

TEST_F(WorkstationsTest, EditOfARowTheOtherDeletedRaises)
{
    Table a(db(), "Recetas"), bt(*b->db, "Recetas");
    a.open();
    bt.open();
    ASSERT_TRUE(bt.findKey({10, 1, 3}));
    bt.edit();
    bt.field("Nombre").set("Tarde");
    ASSERT_TRUE(a.findKey({10, 1, 3}));
    const QString gone = "El registro ya no existe: se ha borrado o ha cambiado su clave.";
    try {
        // A cannot edit row 3 while B is editing it, even though B has not posted.
        a.edit();
        ADD_FAILURE() << "B holds the row while editing";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), ErrKind::LockConflict);
        EXPECT_EQ(e.Message(), "Registro bloqueado por otro puesto de trabajo.\nTabla: recetas.DB");
    }
    // B's cancel releases the row, so A's remove can go ahead.
    bt.cancel();
    a.remove();
    try {
        // B's cursor still points at the deleted row; the edit reports NotFound instead of
        // recreating the row.
        bt.edit();
        ADD_FAILURE() << "edited a deleted row";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), ErrKind::NotFound);
        EXPECT_EQ(e.Message(), gone);
    }
    // After the refresh B's cursor is on the next row, order 4 (Codigo 104).
    bt.refresh();
    EXPECT_EQ(bt.field("Codigo").asInteger(), 104) << "moved on to the next row";

    // Deleted by SQL (which takes no record lock) while B edits it.
    bt.edit();
    bt.field("Nombre").set("Tarde");
    Query del(db());
    // This plain query has no setRecordLocks(), so it deletes the row that B is editing.
    del.setSql("DELETE FROM Recetas WHERE Codigo = 104");
    ASSERT_EQ(del.execSql(), 1);
    try {
        bt.post();
        ADD_FAILURE() << "post reported success for a deleted row";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), ErrKind::NotFound);
        EXPECT_EQ(e.Message(), gone);
    }
    bt.cancel();
    // Orders 3 and 4 are both gone, leaving 2 of the 4 setup rows.
    EXPECT_EQ(count(*b->db, "Recetas"), 2);
}

} // namespace

// Sessions and databases: folders, aliases, progress callback, transactions.
#include "EngineFixture.h"

#include <QDir>

using namespace eng;

namespace {

class SessionTest : public nrvtest::EnvTest {};

TEST_F(SessionTest, FoldersAliasesAndProgress)
{
    Session s("MiSesion");
    s.removeAlias("BaseDeDatos"); // absent: no error
    EXPECT_FALSE(s.hasAlias("BaseDeDatos"));
    s.addStandardAlias("BaseDeDatos", env.dataDir(), "Paradox");
    // Alias lookup ignores case: the alias added as "BaseDeDatos" is found as "basededatos".
    EXPECT_TRUE(s.hasAlias("basededatos"));
    s.setNetDir(env.dataDir() + "Net\\");
    // The net folder set with a trailing backslash is read back with a forward slash.
    EXPECT_EQ(s.netDir(), env.dataDir() + "Net/");
    s.open();
    EXPECT_TRUE(s.active());

    // The Net folder must not exist yet, so the later check proves that opening the database
    // creates it.
    ASSERT_FALSE(QDir(env.dataDir() + "Net").exists());
    Database db(s, "BaseDeDatos"); // no PATH: the alias of its name
    EXPECT_EQ(db.dir(), env.dataDir());
    db.open();
    EXPECT_TRUE(QDir(env.dataDir() + "Net").exists()) << "a missing Net folder is created";
    EXPECT_TRUE(db.sessionFile().startsWith(env.dataDir() + "Net/"));
    EXPECT_TRUE(QFile::exists(db.sessionFile()));

    QList<int> seen;
    // The callback records each percentage and asks to continue only below 50. Since no callback
    // was set before, setProgress returns an empty one.
    const ProgressFn none = s.setProgress([&](int pct, const QString&, quint32) {
        seen << pct;
        return pct < 50;
    });
    EXPECT_FALSE(none);
    EXPECT_TRUE(s.progress(10, "a", 0x02000000));
    EXPECT_FALSE(s.progress(60, "b", 0x02000000));
    // Putting back the empty callback returns the lambda. The 90 call still returns true but
    // bypasses the lambda, so seen stays {10, 60}.
    const ProgressFn mine = s.setProgress(none);
    EXPECT_TRUE(bool(mine));
    EXPECT_TRUE(s.progress(90, "c", 0));
    EXPECT_EQ(seen, (QList<int>{10, 60}));

    // The path is kept before close, which removes the session file.
    const QString ses = db.sessionFile();
    s.close();
    EXPECT_FALSE(db.connected()) << "closing the session closes its databases";
    EXPECT_FALSE(QFile::exists(ses));
}

TEST_F(SessionTest, ScopedTransactionRollsBackUnlessCommitted)
{
    enginetest::Workstation w(env.dataDir());
    Table::create(*w.db, "tiporec.db", enginetest::tipoRecDesc());
    Table t(*w.db, "TipoRec");
    t.open();
    struct Case {
        const char* name;
        bool commit;
        qint64 rows;
    };
    // Rows accumulate across cases: the first case rolls back to 0 rows, and the committed second
    // case leaves 1.
    const Case cases[] = {{"destructor rolls back", false, 0}, {"commit keeps", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Transaction tx(*w.db);
            EXPECT_TRUE(w.db->inTransaction());
            t.append();
            t.field("TipoReceta").set(1);
            t.post();
            if (c.commit)
                tx.commit();
        }
        EXPECT_FALSE(w.db->inTransaction());
        t.refresh();
        EXPECT_EQ(t.recordCount(), c.rows);
    }
    // A nested scope joins the open transaction and leaves it to its owner.
    w.db->startTransaction();
    {
        // This Transaction joins the open one, so its commit leaves the outer transaction running.
        Transaction inner(*w.db);
        inner.commit();
    }
    EXPECT_TRUE(w.db->inTransaction());
    w.db->rollback();
}

} // namespace

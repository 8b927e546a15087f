// Workstations waiting for each other's write locks: a transaction takes a
// file's before it reads it, a wait that runs out says so in Spanish, and a
// table opened while another workstation writes is busy, never damaged.
#include "EngineFixture.h"

#include <QElapsedTimer>
#include <functional>
#include <sqlite3.h>
#include <thread>

using namespace eng;
using enginetest::EngineTest;

namespace {

class BusyTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Table::create(db(), "recetas.DB", enginetest::recetasDesc());
        Table t(db(), "Recetas");
        t.open();
        for (int i = 1; i <= 10; ++i)
            addLine(t, 10, 1, i, 100 + i);
    }
};

// A second connection straight on a table file, as another workstation's.
struct Other {
    explicit Other(const QString& path)
    {
        sqlite3_open(path.toUtf8().constData(), &h);
        sqlite3_busy_timeout(h, 5000);
    }
    ~Other() { sqlite3_close(h); }
    int exec(const char* sql) { return sqlite3_exec(h, sql, nullptr, nullptr, nullptr); }
    sqlite3* h = nullptr;
};

TEST_F(BusyTest, WorkstationsWaitForEachOthersWriteLock)
{
    Table t(db(), "Recetas");
    t.open();
    Other other(db().resolve("recetas.DB"));
    db().setBusyTimeout(3000);

    // A write transaction after a read: it waits for the other's write and
    // then writes (a plain BEGIN would hold the read lock and fail at once).
    ASSERT_EQ(
        other.exec("BEGIN IMMEDIATE; INSERT INTO recetas (TipoReceta, Paquete, Orden, Codigo) VALUES (20, 1, 1, 1);"),
        SQLITE_OK);
    std::thread commit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.exec("COMMIT");
    });
    {
        Transaction tx(db());
        t.first();
        addLine(t, 20, 1, 2, 2);
        tx.commit();
    }
    commit.join();
    EXPECT_EQ(t.recordCount(), 12);

    // A post and a transaction while the other writes past the busy timeout:
    // busy, in Spanish, and nothing stored.
    db().setBusyTimeout(300);
    ASSERT_EQ(
        other.exec("BEGIN IMMEDIATE; INSERT INTO recetas (TipoReceta, Paquete, Orden, Codigo) VALUES (20, 1, 3, 3);"),
        SQLITE_OK);
    const QString busy = QString::fromUtf8("Otro puesto de trabajo está escribiendo en los datos.\n"
                                           "Inténtelo de nuevo dentro de un momento.");
    const std::function<void()> writes[] = {
        [&] { addLine(t, 20, 1, 4, 4); },
        [&] {
            Transaction tx(db());
            t.first();
        },
        [&] {
            Query q(db());
            q.setSql("UPDATE Recetas SET Envases = 2");
            q.execSql();
        },
    };
    for (const auto& write : writes) {
        QElapsedTimer clock;
        clock.start();
        try {
            write();
            ADD_FAILURE() << "written while the other held its lock";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.kind(), ErrKind::TableBusy);
            EXPECT_EQ(e.Message(), busy);
        }
        EXPECT_GE(clock.elapsed(), 250) << "it waited";
        if (t.state() == DataSet::Insert)
            t.cancel();
    }
    other.exec("ROLLBACK");
    EXPECT_EQ(t.recordCount(), 12);
}

TEST_F(BusyTest, TableOpenedWhileAnotherWritesIsBusyNotDamaged)
{
    Other other(db().resolve("recetas.DB"));
    // The other is committing: it holds the file's exclusive lock.
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    db().setBusyTimeout(300);
    Table t(db(), "Recetas");
    try {
        t.open();
        ADD_FAILURE() << "opened";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), ErrKind::TableBusy) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8("Otro puesto de trabajo está escribiendo")))
            << e.Message().toStdString();
    }
    // Released within the wait: the open waits and goes on.
    db().setBusyTimeout(3000);
    std::thread commit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.exec("COMMIT");
    });
    EXPECT_NO_THROW(t.open());
    commit.join();
    EXPECT_EQ(t.recordCount(), 10);
}

} // namespace

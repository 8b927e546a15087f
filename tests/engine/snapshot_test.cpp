// Consistent copies of table files: byte for byte while nobody writes, the
// committed state after a workstation died halfway through writing its
// transaction into the file, and the refusals.
#include "engine/Snapshot.h"

#include "engine/DatabaseError.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/CasoHijo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

using enginetest::EngineTest;
using enginetest::Workstation;

class SnapshotTest : public EngineTest {
protected:
    // Both tables get the same twenty lines, and the copia directory for the copies is made up
    // front.
    void SetUp() override
    {
        EngineTest::SetUp();
        for (const char* n : {"recetas.DB", "recetash.db"}) {
            eng::Table::create(db(), QString::fromLatin1(n), enginetest::recetasDesc());
            eng::Table t(db(), QString::fromLatin1(n));
            t.open();
            for (int i = 1; i <= 20; ++i)
                addLine(t, 10, 1, i, 1000 + i);
        }
        QDir().mkpath(env.path(QStringLiteral("copia")));
    }
    // Pairs each table with its copy path under copia. sufijo is appended to the copy's name only.
    QList<QPair<QString, QString>> pares(const QString& sufijo) const
    {
        return {{env.path(QStringLiteral("recetas.DB")), env.path(QStringLiteral("copia/recetas.DB") + sufijo)},
                {env.path(QStringLiteral("recetash.db")), env.path(QStringLiteral("copia/recetash.db") + sufijo)}};
    }
    // Rows of a copied table file, read by a workstation of its own.
    qint64 filas(const QString& path) const
    {
        // The workstation is rooted at copia/, apart from the fixture's own.
        Workstation w(env.path(QStringLiteral("copia/")), QStringLiteral("Lee"));
        eng::Table t(*w.db, path);
        t.open();
        return t.recordCount();
    }
};

TEST_F(SnapshotTest, CopiesAreTheFilesByteForByte)
{
    // The fixture's database is closed first, so nothing holds the files open while they are
    // copied.
    db().close();
    eng::snapshotTables(pares(QString()));
    for (const auto& [origen, copia] : pares(QString())) {
        QFile a(origen), b(copia);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll()) << origen.toStdString();
    }
}

// Run by AWorkstationKilledInItsTransactionIsRolledBackFirst: appends
// lines in one transaction until SQLite has written some of them into the
// file, then dies before the commit.
TEST(SnapshotHijo, WritesAndDies)
{
    const QString dir = qEnvironmentVariable("NRV_SNAPSHOT_HIJO");
    // Skipped unless the parent test sets the variable to its data directory, so an ordinary run
    // of the suite never kills itself.
    if (dir.isEmpty())
        GTEST_SKIP() << "run by AWorkstationKilledInItsTransactionIsRolledBackFirst";
    Workstation w(dir, QStringLiteral("Hijo"));
    eng::Table h(*w.db, QStringLiteral("recetash.db"));
    h.open();
    // Every append runs in one transaction, so none of the 60000 lines is committed.
    w.db->startTransaction();
    const QString nombre(40, u'N');
    for (int i = 0; i < 60000; ++i) {
        h.append();
        h.field("TipoReceta").set(12);
        // Paquete and Orden advance together so no two lines share them. For example, i = 24 gives
        // 1/25 and i = 25 gives 2/1.
        h.field("Paquete").set(1 + i / 25);
        h.field("Orden").set(1 + i % 25);
        h.field("Nombre").set(nombre);
        h.post();
    }
    ::kill(::getpid(), SIGKILL);
}

TEST_F(SnapshotTest, AWorkstationKilledInItsTransactionIsRolledBackFirst)
{
    const QString h = env.path(QStringLiteral("recetash.db"));
    QFile antes(h);
    ASSERT_TRUE(antes.open(QIODevice::ReadOnly));
    const QByteArray bytes = antes.readAll();
    antes.close();
    // The fixture's own workstation is dropped before the child starts, so the child is the only
    // one using the files.
    ws.reset();
    QProcess p;
    // Reruns this test binary on the child case, with the data directory in its environment.
    nrvtest::lanzaCaso(p, QStringLiteral("SnapshotHijo.WritesAndDies"),
                       {{QStringLiteral("NRV_SNAPSHOT_HIJO"), env.dataDir()}});
    // Waits up to two minutes for the appends. CrashExit confirms the child died by its signal
    // instead of finishing.
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitStatus(), QProcess::CrashExit);
    // The dead transaction is half in the file, its journal beside it.
    ASSERT_TRUE(QFileInfo::exists(h + QStringLiteral("-journal")));
    QFile roto(h);
    ASSERT_TRUE(roto.open(QIODevice::ReadOnly));
    ASSERT_NE(roto.readAll(), bytes);
    roto.close();

    // The snapshot is taken straight after, while the dead transaction is still in the file.
    eng::snapshotTables(pares(QString()));
    const QString copia = env.path(QStringLiteral("copia/recetash.db"));
    // Only the twenty committed lines reach the copy, and its integrity check reports nothing. Its
    // size also equals the file before the child wrote, so the half-written pages were rolled back
    // in the copy.
    EXPECT_EQ(filas(copia), 20);
    Workstation w(env.path(QStringLiteral("copia/")), QStringLiteral("Comprueba"));
    EXPECT_EQ(w.db->checkIntegrity(copia), QStringList());
    QFile c(copia);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    EXPECT_EQ(c.readAll().size(), bytes.size());
}

// Describes one refusal. prepara sets up the data directory, origen is the source relative to it,
// and tipo is the error kind expected.
struct CasoRechazo {
    const char* nombre;
    std::function<void(const QString& dir)> prepara;
    QString origen;
    eng::ErrKind tipo;
};

class Rechazo : public SnapshotTest, public ::testing::WithParamInterface<CasoRechazo> {};

TEST_P(Rechazo, RefusedWithItsKind)
{
    GetParam().prepara(env.dataDir());
    const QString origen = env.path(GetParam().origen);
    try {
        // The progress callback always returns false, which is what stops the copy in the last
        // case. The Io cases must therefore be refused before progress can end the copy with
        // Aborted.
        eng::snapshotTables({{origen, env.path(QStringLiteral("copia/t.db"))}}, [](qint64) { return false; });
        ADD_FAILURE() << "no error";
    } catch (const eng::EDatabaseError& e) {
        EXPECT_EQ(e.kind(), GetParam().tipo) << e.Message().toStdString();
    }
    // For the missing source, the refusal must not leave a file behind under that name.
    if (GetParam().origen == QLatin1String("falta.db")) {
        EXPECT_FALSE(QFileInfo::exists(origen)) << "a missing table is never made";
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, Rechazo,
                         ::testing::Values(CasoRechazo{"falta", [](const QString&) {}, QStringLiteral("falta.db"),
                                                       eng::ErrKind::Io},
                                           CasoRechazo{"no_es_una_tabla",
                                                       [](const QString& d) {
                                                           // Eight kilobytes of x make a file that exists but
                                                           // is no table.
                                                           QFile f(d + QStringLiteral("basura.db"));
                                                           f.open(QIODevice::WriteOnly);
                                                           f.write(QByteArray(8192, 'x'));
                                                       },
                                                       QStringLiteral("basura.db"), eng::ErrKind::Io},
                                           CasoRechazo{"la_copia_ya_existe",
                                                       [](const QString& d) {
                                                           // An empty file sits where the copy would go, and
                                                           // the snapshot refuses instead of overwriting it.
                                                           QFile f(d + QStringLiteral("copia/t.db"));
                                                           f.open(QIODevice::WriteOnly);
                                                       },
                                                       QStringLiteral("recetas.DB"), eng::ErrKind::Io},
                                           CasoRechazo{"parada_por_el_progreso", [](const QString&) {},
                                                       QStringLiteral("recetas.DB"), eng::ErrKind::Aborted}),
                         [](const auto& i) { return std::string(i.param.nombre); });

} // namespace

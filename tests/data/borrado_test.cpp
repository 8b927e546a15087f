// Deleting and renumbering prescription lines, and their log lines.
#include "DatosFixture.h"

#include "engine/FaultInjection.h"

#include <QFile>
#include <QGuiApplication>

using datostest::DatosTest;

namespace {

// Every test here runs against a fixed clock, so each log line it writes has the same prefix and
// can be compared byte for byte with lineaLog.
class BorradoTest : public DatosTest {
protected:
    void SetUp() override
    {
        DatosTest::SetUp();
        // lineaLog repeats this exact moment as text, so the two must be changed together or every
        // log comparison fails.
        TDatos::Reloj = [] { return QDateTime(QDate(2002, 3, 15), QTime(10, 5, 7)); };
    }
    void TearDown() override
    {
        // Puts the live clock back before the base teardown, so tests that run later in the same
        // process do not inherit the frozen time.
        TDatos::Reloj = [] { return QDateTime::currentDateTime(); };
        DatosTest::TearDown();
    }
    QByteArray log() const
    {
        QFile f(DirExe + QStringLiteral("/nrv.log"));
        // A missing or unopenable nrv.log reads as an empty array, which is what
        // LimpiaRecetasAsksFirst expects when the answer was No and nothing was logged.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QByteArray lineaLog(const QString& texto)
    {
        // Converts the text to Latin-1, so "ñ" becomes the single byte checked in
        // TheLogIsAppendedAndKeepsItsBytes; every line ends in CRLF.
        return QByteArray("2002-03-15 10:05:07 -> ") + texto.toLatin1() + "\r\n";
    }
    // (TipoReceta, Paquete, Orden, Codigo) of every stored line, in key order.
    QList<QList<int>> lineas()
    {
        eng::Query q(d->BaseDeDatos);
        // SOrden is sorted on but not returned, so lines that share an Orden still come back in a
        // stable order.
        q.setSql(QStringLiteral("SELECT TipoReceta, Paquete, Orden, Codigo FROM Recetas ORDER BY TipoReceta, "
                                "Paquete, Orden, SOrden"));
        q.open();
        QList<QList<int>> out;
        for (q.first(); !q.eof(); q.next())
            out << QList<int>{q.fieldAt(0).asInteger(), q.fieldAt(1).asInteger(), q.fieldAt(2).asInteger(),
                              q.fieldAt(3).asInteger()};
        return out;
    }
    // Returns the Orden of each line of one bundle in key order, with repeats kept; for example,
    // {1, 2, 2, 3} for a bundle with two lines at order 2.
    QList<int> ordenes(int tipoR, int paquete)
    {
        QList<int> out;
        for (const QList<int>& l : lineas())
            if (l[0] == tipoR && l[1] == paquete)
                out << l[2];
        return out;
    }
    // Returns one entry per line, not per bundle; RenumeraPaquetesAndItsLimit gives each bundle a
    // single line so that the two coincide.
    QList<int> paquetes(int tipoR)
    {
        QList<int> out;
        for (const QList<int>& l : lineas())
            if (l[0] == tipoR)
                out << l[1];
        return out;
    }
    // Limits Recetas to a single (TipoReceta, Paquete) bundle; the callers call cancelRange
    // afterwards so that the next case sees every row.
    void rango(int tipoR, int paquete) { d->Recetas.setRange({tipoR, paquete}, {tipoR, paquete}); }
    // Goes to the line of the bundle in view with that code.
    void ve(int codigo) { ASSERT_TRUE(d->Recetas.locate(QStringLiteral("Codigo"), {codigo})); }
};

// Each case builds a fresh bundle numbered 1, 2, … and a decoy bundle paquete+50 of the same type,
// then deletes one line by position and expects the bundle's orders to close up while the decoy
// keeps its 9.
TEST_F(BorradoTest, BorrarRecetaActualClosesTheGapOfItsBundle)
{
    struct Case {
        const char* nombre;
        int tipo;
        QList<int> ordenes; // codes are 100 + position
        int borra;          // position deleted
        QList<int> despues;
    };
    // Traced: in "mutual insurer, one of two lines", {1,2,2,3} loses position 1 (code 101, order
    // 2) and stays {1,2,3} because order 2 still has a line; in "the only line left", {1,2,3}
    // loses order 2 and the 3 drops to 2.
    const Case cases[] = {
        {"middle line", 10, {1, 2, 3, 4, 5}, 2, {1, 2, 3, 4}},
        {"last line", 10, {1, 2, 3}, 2, {1, 2}},
        {"first line", 10, {1, 2, 3}, 0, {1, 2}},
        {"mutual insurer, one of two lines of a prescription", 120, {1, 2, 2, 3}, 1, {1, 2, 3}},
        {"mutual insurer, the second of two lines", 120, {1, 2, 2, 3}, 2, {1, 2, 3}},
        {"mutual insurer, the only line left", 120, {1, 2, 3}, 1, {1, 2}},
        {"ordinary type with two lines of one order", 10, {1, 2, 2, 3}, 1, {1, 2, 3}},
    };
    int paquete = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nombre);
        ++paquete;
        for (int i = 0; i < c.ordenes.size(); ++i)
            linea(c.tipo, paquete, c.ordenes[i], 100 + i);
        linea(c.tipo, paquete + 50, 9, 999); // another bundle after it
        rango(c.tipo, paquete);
        ve(100 + c.borra);
        // The log is removed first so that log() holds only this deletion's line.
        QFile::remove(DirExe + QStringLiteral("/nrv.log"));
        d->BorrarRecetaActual();
        EXPECT_EQ(ordenes(c.tipo, paquete), c.despues);
        EXPECT_EQ(ordenes(c.tipo, paquete + 50), QList<int>{9});
        // QString::arg fills every occurrence of the lowest marker, so the fourth argument (the
        // code) fills both %4s: the key is followed by "ART" and the code again.
        EXPECT_EQ(log(), lineaLog(QStringLiteral("Borrando receta actual: [%1 %2 %3 %4] ART %4")
                                      .arg(c.tipo)
                                      .arg(paquete)
                                      .arg(c.ordenes[c.borra])
                                      .arg(100 + c.borra)));
        // Expects the deletion to leave no transaction open.
        EXPECT_FALSE(d->BaseDeDatos.inTransaction());
        d->Recetas.cancelRange();
        expectSound(QStringLiteral("recetas.DB"));
    }
}

// With no range set, the view spans both bundles; deleting code 102 renumbers bundle 1 only, so
// bundle 2 keeps 4 and 5 rather than moving down to 3 and 4.
TEST_F(BorradoTest, BorrarRecetaActualOnAnUnrestrictedViewStopsAtItsBundle)
{
    for (int o : {1, 2, 3})
        linea(10, 1, o, 100 + o);
    for (int o : {4, 5})
        linea(10, 2, o, 200 + o);
    ve(102);
    d->BorrarRecetaActual();
    EXPECT_EQ(ordenes(10, 1), (QList<int>{1, 2}));
    EXPECT_EQ(ordenes(10, 2), (QList<int>{4, 5}));
}

TEST_F(BorradoTest, AFailureWhileRenumberingRollsEverythingBackSilently)
{
    for (int o : {1, 2, 3, 4})
        linea(10, 1, o, 100 + o);
    rango(10, 1);
    // For each injected failure point, the deletion must leave all four lines, close its
    // transaction, leave Recetas in Browse and show no dialog.
    for (int falla : {2, 4, 6}) {
        SCOPED_TRACE(falla);
        ve(102);
        eng::faults::failIoAfter(falla);
        d->BorrarRecetaActual();
        // Resets the injection before the checks, so the verifying queries and the final deletion
        // run normally.
        eng::faults::failIoAfter(0);
        EXPECT_EQ(ordenes(10, 1), (QList<int>{1, 2, 3, 4}));
        EXPECT_FALSE(d->BaseDeDatos.inTransaction());
        EXPECT_EQ(d->Recetas.state(), eng::DataSet::Browse);
        EXPECT_TRUE(nrv::ModalScript::Shown().empty());
        expectSound(QStringLiteral("recetas.DB"));
    }
    // One plain deletion after the failed attempts must still work, which shows that the rollbacks
    // left nothing half done.
    ve(102);
    d->BorrarRecetaActual();
    EXPECT_EQ(ordenes(10, 1), (QList<int>{1, 2, 3}));
}

TEST_F(BorradoTest, RenumeraClosesTheGapsOfTheBundleInView)
{
    struct Case {
        QList<int> antes;
        QList<int> despues;
    };
    int paquete = 0;
    for (const Case& c : {Case{{2, 2, 5, 7}, {1, 1, 2, 3}}, Case{{1, 3, 3, 4}, {1, 2, 2, 3}},
                          Case{{1, 2, 3}, {1, 2, 3}}, Case{{3}, {1}}}) {
        ++paquete;
        SCOPED_TRACE(paquete);
        for (int o : c.antes)
            linea(10, paquete, o, 100 + o);
        linea(10, paquete + 50, 9, 999);
        rango(10, paquete);
        int cambios = 0;
        // Counts posts. For {2,2,5,7}→{1,1,2,3} every row changes, giving 4 posts;
        // {1,3,3,4}→{1,2,2,3} gives 3; {1,2,3} gives 0.
        d->Recetas.afterPost = [&cambios](eng::DataSet&) { ++cambios; };
        d->Renumera();
        // Cleared before the checks, because the lambda holds a reference to cambios, which is
        // local to this iteration.
        d->Recetas.afterPost = nullptr;
        EXPECT_EQ(ordenes(10, paquete), c.despues);
        EXPECT_EQ(ordenes(10, paquete + 50), QList<int>{9});
        int distintos = 0;
        for (int i = 0; i < c.antes.size(); ++i)
            distintos += c.antes[i] != c.despues[i];
        EXPECT_EQ(cambios, distintos) << "only rows whose number changes are rewritten";
        d->Recetas.cancelRange();
    }
}

TEST_F(BorradoTest, RenumeraPaquetesAndItsLimit)
{
    struct Case {
        const char* nombre;
        int paqueteN;
        QList<int> antes;
        int borrado;
        QList<int> despues;
    };
    // Traced: with no second series, deleting 3 moves every later bundle down one (4→3, 51→50);
    // with PaqueteN 50, bundles from 50 up stay; once the deleted bundle is at or above 50,
    // bundles 61 and 62 drop to 60 and 61.
    const Case cases[] = {
        {"no second series", 0, {1, 2, 4, 5, 50, 51}, 3, {1, 2, 3, 4, 49, 50}},
        {"second series from 50 stays", 50, {1, 2, 4, 5, 50, 51}, 3, {1, 2, 3, 4, 50, 51}},
        {"limit not above the bundle", 50, {50, 61, 62}, 60, {50, 60, 61}},
    };
    int t = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nombre);
        // Each case uses a new type number, so the tipo settings and lines of earlier cases do not
        // mix in; t+100 is a decoy type that must stay untouched.
        ++t;
        tipo(t, {{"PaqueteN", c.paqueteN}});
        for (int p : c.antes)
            linea(t, p, 1, p);
        linea(t + 100, 7, 1, 7); // another type is not touched
        QFile::remove(DirExe + QStringLiteral("/nrv.log"));
        d->RenumeraPaquetes(t, c.borrado);
        EXPECT_EQ(paquetes(t), c.despues);
        EXPECT_EQ(paquetes(t + 100), QList<int>{7});
        EXPECT_EQ(log(), lineaLog(QStringLiteral("Renumera paquete: %1 %2").arg(t).arg(c.borrado)));
        // The busy cursor set during renumbering must be removed again once it ends.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the hourglass is gone";
    }
}

// The cases share one set of rows and run in order, each on what the one before it left: bundle
// 10/3 goes whole (codes 1 and 2, one delivered), then type 10 keeps only its delivered code 4,
// then type 11 loses code 5.
TEST_F(BorradoTest, SetDeletions)
{
    // (tipo, paquete, orden, codigo, entrega)
    const int filas[][5] = {{10, 3, 1, 1, 0}, {10, 3, 2, 2, 1}, {10, 4, 1, 3, 0}, {10, 4, 2, 4, 1}, {11, 3, 1, 5, 0}};
    for (const auto& f : filas)
        linea(f[0], f[1], f[2], f[3], f[4]);
    struct Case {
        const char* nombre;
        std::function<void()> accion;
        QList<int> quedan; // codes
        const char* log;
    };
    const Case cases[] = {
        {"bundle of the current row, delivered or not",
         [this] {
             ve(1);
             d->BorrarPaqueteActual();
         },
         {3, 4, 5},
         "Borrando paquete: 10 3"},
        {"undelivered lines of a type", [this] { d->BorrarTipoReceta(10); }, {4, 5}, "Borrando tipo receta: 10"},
        {"undelivered lines of the current row's type",
         [this] {
             ve(5);
             d->BorrarTipoRecetaActual();
         },
         {4},
         "Borrando tipo receta: 11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nombre);
        QFile::remove(DirExe + QStringLiteral("/nrv.log"));
        // Each action starts from the first row, so the row that ve locates, or that
        // BorrarTipoReceta finds, does not depend on where the previous case stopped.
        d->Recetas.first();
        c.accion();
        QList<int> codigos;
        for (const QList<int>& l : lineas())
            codigos << l[3];
        EXPECT_EQ(codigos, c.quedan);
        EXPECT_EQ(log(), lineaLog(QString::fromLatin1(c.log)));
    }
}

TEST_F(BorradoTest, LimpiaRecetasAsksFirst)
{
    linea(10, 1, 1, 1);
    linea(11, 2, 1, 2);
    // The queued answer No must leave both lines in place and write nothing to the log; one
    // question is shown, with this text and caption.
    nrv::ModalScript::Queue(nrv::mrNo);
    d->LimpiaRecetas();
    EXPECT_EQ(lineas().size(), 2);
    EXPECT_EQ(log(), QByteArray());
    ASSERT_EQ(nrv::ModalScript::Shown().size(), 1u);
    EXPECT_EQ(nrv::ModalScript::Shown()[0].text, QStringLiteral("Esta seguro de querer vaciar el fichero de Recetas"));
    EXPECT_EQ(nrv::ModalScript::Shown()[0].caption, QStringLiteral("Borrar Recetas"));

    nrv::ModalScript::Queue(nrv::mrYes);
    d->LimpiaRecetas();
    EXPECT_TRUE(lineas().isEmpty());
    EXPECT_EQ(log(), lineaLog(QStringLiteral("Limpia recetas")));
}

TEST_F(BorradoTest, AnUnwritableLogDoesNotStopADeletion)
{
    linea(10, 1, 1, 1);
    // Points DirExe at a folder that does not exist, so the log cannot be opened; the table must
    // still be emptied, and no dialog may follow the question.
    DirExe = env.dataDir() + QStringLiteral("no/existe");
    nrv::ModalScript::Queue(nrv::mrYes);
    d->LimpiaRecetas();
    EXPECT_TRUE(lineas().isEmpty());
    EXPECT_EQ(nrv::ModalScript::Shown().size(), 1u) << "only the question";
}

TEST_F(BorradoTest, TheLogIsAppendedAndKeepsItsBytes)
{
    TDatos::Log(QStringLiteral("uno"));
    TDatos::Log(QStringLiteral("Borrando receta actual: [10 3 5 1234568] ASPIRINA ñ"));
    // Expects each call to append rather than overwrite, and "ñ" to be stored as the single
    // Latin-1 byte 0xF1.
    EXPECT_EQ(log(), lineaLog(QStringLiteral("uno")) +
                         QByteArray("2002-03-15 10:05:07 -> Borrando receta actual: [10 3 5 1234568] "
                                    "ASPIRINA \xf1\r\n"));
}

} // namespace

// Counts of lines and prescriptions, the report query of a month, and the
// month moves between Recetas and the history.
#include "tests/data/DatosFixture.h"

#include "engine/FaultInjection.h"
#include "engine/Query.h"
#include "tests/support/CasoHijo.h"
#include "tests/support/OtroPuesto.h"

#include <QProcess>
#include <csignal>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

using datostest::Campos;

// Fixture for the counts and month moves. Every test runs with 200203 as the current month: the
// counts take it as "current", and the moves write it as the Mes of the rows they put in the
// history.
class HistoricoTest : public datostest::DatosTest {
protected:
    void SetUp() override
    {
        DatosTest::SetUp();
        Config->Mes = 200203;
    }
    // Appends one history row with Codigo 600000+orden. A closed history is opened around the
    // append and closed again, so the table is left as it was found.
    void lineaH(int mes, int tipoR, int paquete, int orden, int sorden, int entrega)
    {
        const bool cerrada = !d->RecetasH.active();
        if (cerrada)
            d->RecetasH.open();
        d->RecetasH.append();
        pon(d->RecetasH, {{"Mes", mes},
                          {"TipoReceta", tipoR},
                          {"Paquete", paquete},
                          {"Orden", orden},
                          {"SOrden", sorden},
                          {"Codigo", 600000 + orden},
                          {"Entrega", entrega}});
        d->RecetasH.post();
        if (cerrada)
            d->RecetasH.close();
    }
    // A line with every field filled from n, so that a copy can be compared.
    void lineaLlena(int tipoR, int paquete, int orden, int entrega, int n)
    {
        // n = 3, for example, gives Codigo 7000003, Familia 0, Envases 2, Cicero false and PB
        // true. Nothing here opens Recetas.
        d->Recetas.append();
        pon(d->Recetas, {{"TipoReceta", tipoR},
                         {"Paquete", paquete},
                         {"Orden", orden},
                         {"Codigo", 7000000 + n},
                         {"Nombre", QStringLiteral("ARTÍCULO %1").arg(n)},
                         {"Familia", n % 3},
                         {"PVP", C("12.34")},
                         {"PVPRef", C("1.5")},
                         {"Cicero", n % 2 == 0},
                         {"Envases", 1 + n % 2},
                         {"Situacion", "AB"},
                         {"Entrega", entrega},
                         {"Aport", C("0.4")},
                         {"AportC", C("0.1")},
                         {"Moneda", "E"},
                         {"TAIR", QStringLiteral("T%1").arg(n)},
                         {"NReceta", QStringLiteral("N%1").arg(n)},
                         {"TSI", QStringLiteral("K%1").arg(n)},
                         {"PB", n % 2 == 1},
                         {"NumReceta", QStringLiteral("R%1").arg(n)}});
        d->Recetas.post();
    }
    // The stored fields of a row, by name in field order.
    struct Registro : QList<std::pair<QString, QString>> {
        // Looks a field up by name without regard to case, so "Entrega" also finds "entrega"; an
        // absent field gives an empty string.
        QString value(const char* nombre) const
        {
            for (const auto& [n, v] : *this)
                if (n.compare(QLatin1String(nombre), Qt::CaseInsensitive) == 0)
                    return v;
            return {};
        }
        // Removes the first field of that name and returns its value, so that texto leaves it out;
        // Mes is dropped this way to compare history rows with Recetas rows.
        QString take(const char* nombre)
        {
            for (qsizetype i = 0; i < size(); ++i)
                if (at(i).first.compare(QLatin1String(nombre), Qt::CaseInsensitive) == 0)
                    return takeAt(i).second;
            return {};
        }
    };
    // Reads rows from first to eof in the table's current order, leaving out calculated fields; a
    // closed table is opened for the read and closed again.
    static QList<Registro> registros(eng::Table& t)
    {
        const bool cerrada = !t.active();
        if (cerrada)
            t.open();
        QList<Registro> out;
        for (t.first(); !t.eof(); t.next()) {
            Registro r;
            for (int i = 0; i < t.fieldCount(); ++i)
                if (!t.fieldAt(i).isCalculated())
                    r.append({t.fieldAt(i).name(), t.fieldAt(i).asString()});
            out << r;
        }
        if (cerrada)
            t.close();
        return out;
    }
    // Joins only the values with '|', so two rows compare equal when their stored fields match
    // position by position.
    static QString texto(const Registro& r)
    {
        QStringList f;
        for (const auto& [nombre, valor] : r)
            f << valor;
        return f.join(QLatin1Char('|'));
    }
    // Every row in key order, its stored fields joined.
    static QStringList filas(eng::Table& t)
    {
        QStringList out;
        for (const Registro& r : registros(t))
            out << texto(r);
        return out;
    }
    // Makes a trigger in a table file through a connection of its own.
    void disparador(const QString& fichero, const QString& cuerpo)
    {
        // A workstation of its own named "Disparador", apart from d's connection.
        const nrvtest::Puesto s(env.dataDir(), QStringLiteral("Disparador"));
        eng::Database& db = *s.db;
        // The %1 in the trigger text becomes the schema under which the file was attached, so the
        // trigger is made on that file's table.
        const QString schema = db.attach(db.resolve(fichero));
        eng::Query q(db);
        q.setSql(cuerpo.arg(schema));
        q.execSql();
    }
};

// The fixture of the counts: (type, bundle, order, delivery).
//   10/1: orders 1, 2, 2, 3 with deliveries 0, 1, 1, 0
//   20/1: order 1 delivery 2
//   150/1: order 1 twice (delivery 1), order 2 (delivery 2)
// History: 200111 type 5 (orders 1, 2; deliveries 1, 2); 200112 type 5
// order 1 and type 120 order 1 twice (delivery 1); 200201 type 120 only.
TEST_F(HistoricoTest, CountsOverTypesDeliveriesAndMonths)
{
    // NumeroRegistros counts the 8 lines, and NumeroRecetas 6, since the repeated 10/1/2 and
    // 150/1/1 count once. NumeroRecetasE gives 2 for each of deliveries 0, 1 and 2.
    const int lineas[][4] = {{10, 1, 1, 0}, {10, 1, 2, 1},  {10, 1, 2, 1},  {10, 1, 3, 0},
                             {20, 1, 1, 2}, {150, 1, 1, 1}, {150, 1, 1, 1}, {150, 1, 2, 2}};
    for (const auto& l : lineas)
        linea(l[0], l[1], l[2], 600000, l[3]);
    lineaH(200111, 5, 1, 1, 1, 1);
    lineaH(200111, 5, 1, 2, 2, 2);
    lineaH(200112, 5, 1, 1, 3, 1);
    // With the type-5 order of 200112, the twice-stored type-120 order makes
    // NumeroRecetasME(200112, 1) equal 2, counting it once.
    lineaH(200112, 120, 1, 1, 4, 1);
    lineaH(200112, 120, 1, 1, 5, 1);
    lineaH(200201, 120, 2, 1, 6, 2);

    struct Caso {
        const char* nombre;
        std::function<int()> calcula;
        int esperado;
    };
    const Caso casos[] = {
        {"NumeroRegistros", [&] { return d->NumeroRegistros(); }, 8},
        {"NumeroRecetas", [&] { return d->NumeroRecetas(); }, 6},
        {"NumeroRecetas0", [&] { return d->NumeroRecetas0(); }, 2},
        {"NumeroRecetas1", [&] { return d->NumeroRecetas1(); }, 4},
        {"NumeroRecetasE(0)", [&] { return d->NumeroRecetasE(0); }, 2},
        {"NumeroRecetasE(1)", [&] { return d->NumeroRecetasE(1); }, 2},
        {"NumeroRecetasE(2)", [&] { return d->NumeroRecetasE(2); }, 2},
        {"NumeroRecetasE(3)", [&] { return d->NumeroRecetasE(3); }, 0},
        {"NumeroRecetasME(current, 1)", [&] { return d->NumeroRecetasME(200203, 1); }, 2},
        {"NumeroRecetasME(200111, 1)", [&] { return d->NumeroRecetasME(200111, 1); }, 1},
        {"NumeroRecetasME(200111, 2)", [&] { return d->NumeroRecetasME(200111, 2); }, 1},
        {"NumeroRecetasME(200112, 1)", [&] { return d->NumeroRecetasME(200112, 1); }, 2},
        {"NumeroRecetasME(200201, 1)", [&] { return d->NumeroRecetasME(200201, 1); }, 0},
        {"NumeroRecetasME(200201, 2)", [&] { return d->NumeroRecetasME(200201, 2); }, 1},
        {"HayEntrega(1)", [&] { return int(d->HayEntrega(1)); }, 1},
        {"HayEntrega(2)", [&] { return int(d->HayEntrega(2)); }, 1},
        {"HayEntrega(3)", [&] { return int(d->HayEntrega(3)); }, 0},
        {"HayDatos(current)", [&] { return int(d->HayDatos(200203)); }, 1},
        {"HayDatos(200112)", [&] { return int(d->HayDatos(200112)); }, 1},
        {"HayDatos(200201)", [&] { return int(d->HayDatos(200201)); }, 1},
        {"HayDatos(200110)", [&] { return int(d->HayDatos(200110)); }, 0},
        {"MesesPrimeroUltimo: first",
         [&] {
             int p = 0, u = 0;
             // Both months come back by reference; first and last are taken from separate calls.
             // The last is 200112, since 200201 holds only type 120.
             d->MesesPrimeroUltimo(p, u);
             return p;
         },
         200111},
        {"MesesPrimeroUltimo: last (type 120 only left out)",
         [&] {
             int p = 0, u = 0;
             d->MesesPrimeroUltimo(p, u);
             return u;
         },
         200112},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(c.calcula(), c.esperado);
    }
    EXPECT_FALSE(d->RecetasH.active()) << "HayDatos closes the history it opened";
}

// With both tables empty every count is 0, and MesesPrimeroUltimo gives the current month, 200203,
// as both first and last.
TEST_F(HistoricoTest, EmptyTablesCountNothing)
{
    struct Caso {
        const char* nombre;
        std::function<int()> calcula;
        int esperado;
    };
    const Caso casos[] = {
        {"NumeroRegistros", [&] { return d->NumeroRegistros(); }, 0},
        {"NumeroRecetas", [&] { return d->NumeroRecetas(); }, 0},
        {"NumeroRecetas0", [&] { return d->NumeroRecetas0(); }, 0},
        {"NumeroRecetas1", [&] { return d->NumeroRecetas1(); }, 0},
        {"NumeroRecetasE(1)", [&] { return d->NumeroRecetasE(1); }, 0},
        {"NumeroRecetasME(200111, 1)", [&] { return d->NumeroRecetasME(200111, 1); }, 0},
        {"HayEntrega(1)", [&] { return int(d->HayEntrega(1)); }, 0},
        {"HayDatos(current)", [&] { return int(d->HayDatos(200203)); }, 0},
        {"HayDatos(200112)", [&] { return int(d->HayDatos(200112)); }, 0},
        {"MesesPrimeroUltimo: first",
         [&] {
             int p = 0, u = 0;
             d->MesesPrimeroUltimo(p, u);
             return p;
         },
         200203},
        {"MesesPrimeroUltimo: last",
         [&] {
             int p = 0, u = 0;
             d->MesesPrimeroUltimo(p, u);
             return u;
         },
         200203},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(c.calcula(), c.esperado);
    }
    // Closed first, so HayDatos must open Recetas itself; the check below shows it closes it
    // again.
    d->Recetas.close();
    EXPECT_FALSE(d->HayDatos(200203));
    EXPECT_FALSE(d->Recetas.active()) << "HayDatos closes the table it opened";
}

TEST_F(HistoricoTest, MutuaPrimeraUltimaReadsTheTypesInOrderAndPutsTheViewBack)
{
    struct Vista {
        QString indice, filtro;
    };
    struct Caso {
        const char* nombre;
        QList<int> tipos;
        Vista dejada; // what a window left on the table
        int primera, ultima;
    };
    const Vista nada;
    // Of 5, 110, 150 and 296 the first and last found are 110 and 296; with only type 5, or no
    // type at all, both come back 0. The name index reverses the order, and the filter
    // "TipoReceta< 100" hides 110, 150 and 296. The results must stay the same under either view.
    const Caso casos[] = {{"mutual types among others", {5, 110, 150, 296}, nada, 110, 296},
                          {"no mutual type", {5}, nada, 0, 0},
                          {"no type at all", {}, nada, 0, 0},
                          {"types by name", {5, 110, 150, 296}, {QStringLiteral("Index Nombre"), {}}, 110, 296},
                          {"a filter", {5, 110, 150, 296}, {{}, QStringLiteral("TipoReceta< 100")}, 110, 296}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The view is cleared before removing, so no filter hides a row of the previous case from
        // the loop below.
        d->TipoRec.setFiltered(false);
        d->TipoRec.setFilter({});
        d->TipoRec.setIndexName({});
        // Removes from the first row until the table is empty, so each case holds only its own
        // types.
        for (d->TipoRec.first(); !d->TipoRec.isEmpty();)
            d->TipoRec.remove();
        // Names in the reverse order of the numbers.
        for (int t : c.tipos)
            tipo(t, {{"Nombre", QString::number(1000 - t)}});
        // Type 110 is named "890" and 296 "704", so the name index puts 296 before 110.
        d->TipoRec.setIndexName(c.dejada.indice);
        d->TipoRec.setFilter(c.dejada.filtro);
        d->TipoRec.setFiltered(!c.dejada.filtro.isEmpty());
        // Started at -1, so the 0 of the empty cases shows the method wrote them.
        int p = -1, u = -1;
        d->MutuaPrimeraUltima(p, u);
        EXPECT_EQ(p, c.primera);
        EXPECT_EQ(u, c.ultima);
        EXPECT_EQ(d->TipoRec.indexName(), c.dejada.indice) << "the view put back";
        EXPECT_EQ(d->TipoRec.filter(), c.dejada.filtro);
        EXPECT_EQ(d->TipoRec.filtered(), !c.dejada.filtro.isEmpty());
    }
}

TEST_F(HistoricoTest, QueryInformesReadsAMonthInTypeBundleOrderOrder)
{
    // Stored out of key order, so that the file's own order differs.
    const int lineas[][3] = {{20, 1, 1}, {10, 2, 1}, {10, 1, 2}, {10, 1, 1}, {150, 1, 1}, {150, 1, 1}};
    for (const auto& l : lineas)
        linea(l[0], l[1], l[2], 600000, 1);
    int s = 10;
    for (const auto& l : lineas)
        lineaH(200112, l[0], l[1], l[2], --s, 1);
    // Another month's line, which the query for 200112 must leave out.
    lineaH(200111, 5, 1, 1, 20, 1);

    // 10 before 20 before 150 shows the types are ordered as numbers; as text "150" would come
    // before "20".
    const QStringList orden{"10 1 1", "10 1 2", "10 2 1", "20 1 1", "150 1 1", "150 1 1"};
    for (int mes : {200203, 200112}) {
        SCOPED_TRACE(mes);
        // Run for the current month and for a month held only in the history; both must give the
        // same six keys.
        d->QueryInformes(mes);
        EXPECT_FALSE(d->IRecetas.active()) << "prepared, not opened";
        d->IRecetas.open();
        QStringList vistas;
        int sordenPrevio = 0;
        QString clavePrevia;
        for (d->IRecetas.first(); !d->IRecetas.eof(); d->IRecetas.next()) {
            EXPECT_EQ(d->IRecetas.field(QStringLiteral("Mes")).asInteger(), mes);
            const QString clave = QStringLiteral("%1 %2 %3")
                                      .arg(d->IRecetas.field(QStringLiteral("TipoReceta")).asInteger())
                                      .arg(d->IRecetas.field(QStringLiteral("Paquete")).asInteger())
                                      .arg(d->IRecetas.field(QStringLiteral("Orden")).asInteger());
            const int sorden = d->IRecetas.field(QStringLiteral("SOrden")).asInteger();
            if (clave == clavePrevia) {
                EXPECT_GT(sorden, sordenPrevio) << "lines of one prescription in SOrden order";
            }
            clavePrevia = clave;
            sordenPrevio = sorden;
            vistas << clave;
            // Each row must offer a Tsi field in both months.
            EXPECT_NE(d->IRecetas.findField(QStringLiteral("Tsi")), nullptr);
        }
        EXPECT_EQ(vistas, orden);
        d->IRecetas.close();
    }
}

// The moves and counts close only the tables they opened themselves.
TEST_F(HistoricoTest, AnOpenHistoryStaysOpen)
{
    // The one line is delivered, so the move takes it, and the history opened here must still be
    // open afterwards.
    lineaLlena(10, 1, 1, 1, 1);
    d->RecetasH.open();
    EXPECT_EQ(d->PasoAlHistorico(), 1);
    EXPECT_TRUE(d->RecetasH.active());
    EXPECT_EQ(d->RecetasH.recordCount(), 1);
    // With 200204 current, 200203 is a past month, so HayDatos must find the moved line in the
    // history without closing the table it found open.
    Config->Mes = 200204;
    EXPECT_TRUE(d->HayDatos(200203));
    EXPECT_TRUE(d->RecetasH.active());
}

TEST_F(HistoricoTest, PasoAlHistoricoAndBackRoundTrip)
{
    // Lines n = 1, 3 and 4 have a delivery and move; n = 2 and 5 have delivery 0 and stay. Two
    // lines share 10/1/1, one of each kind.
    lineaLlena(10, 1, 2, 1, 1);
    lineaLlena(10, 1, 1, 0, 2);
    lineaLlena(10, 1, 1, 2, 3);
    lineaLlena(150, 1, 1, 1, 4);
    lineaLlena(150, 2, 1, 0, 5);
    QStringList entregadas, pendientes;
    for (const Registro& r : registros(d->Recetas))
        (r.value("Entrega") != "0" ? entregadas : pendientes) << texto(r);
    ASSERT_EQ(entregadas.size(), 3);
    // A row of another month already in the history, which both directions must leave alone; the
    // history ends with it plus the three moved rows.
    lineaH(200112, 5, 1, 1, 1, 1);

    EXPECT_EQ(d->PasoAlHistorico(), 3);
    EXPECT_EQ(filas(d->Recetas), pendientes);
    QStringList historia;
    // Mes is taken out before joining, so a history row compares equal to the Recetas row it came
    // from.
    for (Registro r : registros(d->RecetasH))
        if (r.take("Mes") == "200203")
            historia << texto(r);
    EXPECT_EQ(historia, entregadas) << "every field reaches the history";
    EXPECT_FALSE(d->RecetasH.active());
    expectSound(QStringLiteral("recetas.DB"));
    expectSound(QStringLiteral("recetash.db"));

    // Back: the month's lines join the undelivered ones, numbered anew.
    int previo = 0;
    // previo starts at the highest SOrden of the lines left, so each returned line must get a
    // larger number, rising in the order read.
    for (const Registro& r : registros(d->Recetas))
        previo = std::max(previo, r.value("SOrden").toInt());
    EXPECT_EQ(d->PasoDesdeHistorico(200203), 3);
    QStringList vuelta, esperadas;
    for (Registro r : registros(d->Recetas))
        if (r.value("Entrega") != "0") {
            const int so = r.take("SOrden").toInt();
            EXPECT_GT(so, previo) << "SOrden made anew in key order";
            previo = so;
            vuelta << texto(r);
        }
    // The expected rows are the delivered ones without their SOrden, the fourth stored field,
    // since the move back numbers it anew.
    for (const QString& e : entregadas) {
        QStringList f = e.split(QLatin1Char('|'));
        f.removeAt(3); // SOrden
        esperadas << f.join(QLatin1Char('|'));
    }
    EXPECT_EQ(vuelta, esperadas);
    // The two pending lines plus the three returned.
    EXPECT_EQ(d->NumeroRegistros(), 5);
    EXPECT_EQ(registros(d->RecetasH).size(), 4) << "the history keeps the month";
    expectSound(QStringLiteral("recetas.DB"));
}

// The other workstation (run by MonthCloseWhileAnotherWorkstationWrites).
TEST(OtroPuestoHijo, WritesWithoutPause)
{
    // Skipped in a plain run; the parent test sets this directory in the environment. _exit ends
    // the process with escribeSinParar's result and skips gtest's teardown. The parent counts
    // lines of TipoReceta 99 as this child's.
    if (qEnvironmentVariableIsEmpty(nrvtest::kOtroPuestoDir))
        GTEST_SKIP() << "run by the tests of two workstations";
    ::_exit(nrvtest::escribeSinParar(qEnvironmentVariable(nrvtest::kOtroPuestoDir), 99));
}

TEST_F(HistoricoTest, MonthCloseWhileAnotherWorkstationWrites)
{
    const int entregadas = 600, pendientes = 10;
    {
        eng::Transaction tx(d->BaseDeDatos);
        // 600 delivered and 10 pending lines go in one transaction. i gives type 10 + i/250,
        // bundle 1 + i/25 % 10 and order 1 + i % 25, so every key differs: i = 260 is type 11,
        // bundle 1, order 11.
        for (int i = 0; i < entregadas + pendientes; ++i)
            lineaLlena(10 + i / 250, 1 + i / 25 % 10, 1 + i % 25, i < entregadas ? 1 : 0, i);
        tx.commit();
    }
    QStringList enMes;
    for (const Registro& r : registros(d->Recetas))
        if (r.value("Entrega") != "0")
            enMes << texto(r);
    nrvtest::OtroPuesto otro(env.dataDir(), QStringLiteral("OtroPuestoHijo.WritesWithoutPause"));
    // The other workstation must be writing before the close starts; its output is printed if it
    // is not.
    ASSERT_TRUE(otro.escribe()) << otro.salida().toStdString();
    // All 600 delivered lines move, whatever the other writes meanwhile.
    EXPECT_EQ(d->PasoAlHistorico(), entregadas);
    // termina gives the number of lines the other wrote; it must be above 0 for the check of its
    // lines to mean anything.
    const int suyas = otro.termina();
    ASSERT_GT(suyas, 0) << otro.salida().toStdString();
    QStringList mes;
    for (Registro r : registros(d->RecetasH))
        if (r.take("Mes") == "200203")
            mes << texto(r);
    EXPECT_EQ(mes, enMes) << "every delivered line in the history";
    int quedan = 0, deOtro = 0;
    for (const Registro& r : registros(d->Recetas))
        (r.value("TipoReceta") == "99" ? deOtro : quedan)++;
    EXPECT_EQ(quedan, pendientes);
    EXPECT_EQ(deOtro, suyas) << "every line of the other workstation kept";
    expectSound(QStringLiteral("recetas.DB"));
    expectSound(QStringLiteral("recetash.db"));
}

// With only a pending line neither direction moves anything. The move returns 0 and leaves both
// tables as they were, and 200112, absent from the history, also returns 0.
TEST_F(HistoricoTest, NothingDeliveredMovesNothing)
{
    lineaLlena(10, 1, 1, 0, 1);
    const QStringList antes = filas(d->Recetas);
    EXPECT_EQ(d->PasoAlHistorico(), 0);
    EXPECT_EQ(filas(d->Recetas), antes);
    EXPECT_TRUE(filas(d->RecetasH).isEmpty());
    EXPECT_EQ(d->PasoDesdeHistorico(200112), 0);
    EXPECT_EQ(filas(d->Recetas), antes);
}

// A transfer that cannot move every line raises its error and changes
// nothing, whatever step fails.
TEST_F(HistoricoTest, AFailedTransferChangesNothing)
{
    const QString mensaje = QStringLiteral("No se ha podido transpasar todas las recetas.");
    // nombre is a QString because the storage-call cases build theirs with arg.
    struct Caso {
        QString nombre;
        std::function<void()> prepara;
        int io; // the storage call that fails (0: none)
        bool alHistorico;
        bool mensajeExacto;
    };
    // Three cases make the transfer come up short, and only these check the message text. One
    // trigger ignores the history insert of order 3. A history row already holds 200203 10/1/3.
    // Another trigger ignores order 2 on the way back.
    QList<Caso> casos{
        {"a row skipped by the history",
         [&] {
             disparador(QStringLiteral("recetash.db"),
                        QStringLiteral("CREATE TRIGGER %1.salta BEFORE INSERT ON recetash WHEN NEW.Orden = 3 "
                                       "BEGIN SELECT RAISE(IGNORE); END"));
         },
         0, true, true},
        {"the history already holds a key", [&] { lineaH(200203, 10, 1, 3, 3, 1); }, 0, true, true},
        {"a row skipped on the way back",
         [&] {
             disparador(QStringLiteral("recetas.DB"),
                        QStringLiteral("CREATE TRIGGER %1.salta BEFORE INSERT ON recetas WHEN NEW.Orden = 2 "
                                       "BEGIN SELECT RAISE(IGNORE); END"));
         },
         0, false, true},
    };
    // Storage calls 1 to 14 fail in turn, in each direction: 28 more cases.
    for (int n = 1; n <= 14; ++n) {
        casos.append({QStringLiteral("I/O error at storage call %1, to the history").arg(n), [] {}, n, true, false});
        casos.append({QStringLiteral("I/O error at storage call %1, back").arg(n), [] {}, n, false, false});
    }
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre.toStdString());
        // Both files are made anew and reopened, so every case starts from the same four lines and
        // three history rows.
        d->CierraFicheros();
        for (const char* f : {"recetas.DB", "recetash.db"})
            eng::Table::create(d->BaseDeDatos, QString::fromLatin1(f), BuscaEstructura(QString::fromLatin1(f))->desc);
        d->AbreFicheros();
        // Deliveries 1, 0, 2, 1: three lines move to the history and order 2 stays.
        lineaLlena(10, 1, 1, 1, 1);
        lineaLlena(10, 1, 2, 0, 2);
        lineaLlena(10, 1, 3, 2, 3);
        lineaLlena(10, 1, 4, 1, 4);
        // Three rows of 200112, orders 1 to 3, for the move back.
        lineaH(200112, 10, 1, 1, 1, 1);
        lineaH(200112, 10, 1, 2, 2, 1);
        lineaH(200112, 10, 1, 3, 3, 1);
        c.prepara();
        // The state before the move, which a failure must leave exactly as it was.
        const QStringList recetas = filas(d->Recetas), historia = filas(d->RecetasH);
        // Arms the fault for storage call c.io; the line after the try disarms it, so the checks
        // read without faults.
        eng::faults::failIoAfter(c.io);
        bool fallo = false;
        try {
            // Only EDatabaseError is caught; anything else thrown fails the test.
            if (c.alHistorico)
                d->PasoAlHistorico();
            else
                d->PasoDesdeHistorico(200112);
        } catch (const eng::EDatabaseError& e) {
            fallo = true;
            if (c.mensajeExacto) {
                EXPECT_EQ(e.Message(), mensaje);
            }
        }
        eng::faults::failIoAfter(0);
        // Only the three prepared cases must fail; a storage-call case may complete.
        if (c.mensajeExacto) {
            EXPECT_TRUE(fallo);
        }
        // Whether or not the move failed, no transaction is left open.
        EXPECT_FALSE(d->BaseDeDatos.inTransaction());
        if (!d->Recetas.active())
            d->Recetas.open();
        if (fallo) {
            EXPECT_EQ(filas(d->Recetas), recetas);
            EXPECT_EQ(filas(d->RecetasH), historia);
        } else {
            // The fault fell after the commit: the whole move is there.
            EXPECT_EQ(filas(d->Recetas).size(), c.alHistorico ? 1 : 7);
            EXPECT_EQ(filas(d->RecetasH).size(), c.alHistorico ? 6 : 3);
        }
        expectSound(QStringLiteral("recetas.DB"));
        expectSound(QStringLiteral("recetash.db"));
    }
}

} // namespace

// ---- a month close killed half-way ----

namespace {

// Environment variables through which the parent gives the child its data directory and the step
// at which to die.
const char* const kDirHijo = "NRV_TRASPASO_DIR";
const char* const kPuntoHijo = "NRV_TRASPASO_PUNTO";

// The child: closes the month of the data directory it is given and kills
// itself at the named step ("" = tells the parent it starts, and lets the
// parent kill it).
TEST(TraspasoHijo, ClosesTheMonth)
{
    if (qEnvironmentVariableIsEmpty(kDirHijo))
        GTEST_SKIP() << "run by KilledMonthCloseIsWholeOrNothing";
    // DirExe is the data directory with "exe" appended.
    DirDatos = qEnvironmentVariable(kDirHijo);
    DirExe = DirDatos + QStringLiteral("exe");
    auto* cfg = new TConfig(nullptr);
    cfg->Moneda = QLatin1Char('E');
    cfg->MonedaFormato = QStringLiteral(",0.##");
    // The same current month as the parent fixture, so the child moves 200203, the month the
    // parent checks.
    cfg->Mes = 200203;
    Config = cfg;
    // Every question gets answer 1, so no dialog can hold the child up.
    nrv::ModalScript::SetResponder([](const nrv::ModalRequest&) { return nrv::ModalAnswer{1, {}}; });
    auto* d = new TDatos(nullptr);
    Datos = d;
    d->AfterConstruction();
    d->AbreFicheros();
    const QByteArray punto = qgetenv(kPuntoHijo);
    // Called by the move at each named step. On the chosen step the child kills itself with
    // SIGKILL, which cannot be caught, so nothing after that point runs.
    TDatos::PuntoDeTraspaso = [punto](const char* paso) {
        if (punto == paso)
            ::kill(::getpid(), SIGKILL);
    };
    // Only a child that is to be killed from outside prints "listo", so the parent can time the
    // kill from this line.
    if (punto.isEmpty()) {
        std::fputs("listo\n", stdout);
        std::fflush(stdout);
    }
    // A move that completes exits with status 0 through _exit, so hijo sees no crash and returns
    // false.
    d->PasoAlHistorico();
    ::_exit(0);
}

// Runs the month close in a child on the fixture's data directory, so that a kill leaves the files
// as a real crash would.
class TraspasoMatadoTest : public HistoricoTest {
protected:
    // Runs the child on this data directory; kills it after espera ms when
    // no step is named. True when it died by SIGKILL.
    bool hijo(const QByteArray& punto, int espera)
    {
        QProcess p;
        nrvtest::lanzaCaso(p, QStringLiteral("TraspasoHijo.ClosesTheMonth"),
                           {{QString::fromLatin1(kDirHijo), env.dataDir()},
                            {QString::fromLatin1(kPuntoHijo), QString::fromLatin1(punto)}});
        // A child that does not start within 10 s counts as not killed.
        if (!p.waitForStarted(10000))
            return false;
        if (punto.isEmpty())
            nrvtest::mataTrasListo(p, espera);
        p.waitForFinished(30000);
        // Both outputs are kept for the failure messages.
        salida = p.readAllStandardOutput() + p.readAllStandardError();
        // CrashExit covers the SIGKILL; a child that finished first exits normally and gives
        // false.
        return p.exitStatus() == QProcess::CrashExit;
    }
    QByteArray salida;
};

TEST_F(TraspasoMatadoTest, KilledMonthCloseIsWholeOrNothing)
{
    struct Caso {
        const char* punto;
        int espera;  // ms before the kill, for a child killed from outside
        int cerrado; // 1 closed, 0 open, -1 either
    };
    // Killed at "bloqueo", "cuenta", "copia" or "borrado", the month must stay open; killed at
    // "hecho", it must be closed. Killed from outside after 0 to 60 ms, either state is allowed.
    const Caso casos[] = {{"bloqueo", 0, 0}, {"cuenta", 0, 0}, {"copia", 0, 0}, {"borrado", 0, 0}, {"hecho", 0, 1},
                          {"", 0, -1},       {"", 5, -1},      {"", 10, -1},    {"", 20, -1},      {"", 25, -1},
                          {"", 30, -1},      {"", 35, -1},     {"", 40, -1},    {"", 60, -1}};
    // 1500 delivered lines with deliveries 1 and 2 alternating, and 20 pending. i = 1519 gives
    // type 13, bundle 1, order 20, and no two i share a key.
    const int entregadas = 1500, pendientes = 20;
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.punto) + " " + std::to_string(c.espera));
        d->CierraFicheros();
        for (const char* f : {"recetas.DB", "recetash.db"})
            eng::Table::create(d->BaseDeDatos, QString::fromLatin1(f), BuscaEstructura(QString::fromLatin1(f))->desc);
        d->AbreFicheros();
        // Opened before the transaction, so lineaH writes its 30 rows into the open history
        // instead of opening and closing it for each row.
        d->RecetasH.open();
        {
            eng::Transaction tx(d->BaseDeDatos);
            for (int i = 0; i < entregadas + pendientes; ++i)
                lineaLlena(10 + i / 500, 1 + i / 25 % 20, 1 + i % 25, i < entregadas ? 1 + i % 2 : 0, i);
            for (int i = 0; i < 30; ++i)
                lineaH(200112, 10, 1, 1 + i % 25, i + 1, 1);
            tx.commit();
        }
        d->RecetasH.close();
        QStringList lineas, enMes, quedan;
        for (const Registro& r : registros(d->Recetas)) {
            lineas << texto(r);
            (r.value("Entrega") != "0" ? enMes : quedan) << texto(r);
        }
        const QStringList historia = filas(d->RecetasH);
        // The parent's files are closed while the child runs and reopened after it ends.
        d->CierraFicheros();

        const bool matado = hijo(c.punto, c.espera);
        // A child killed from outside may have finished first.
        if (*c.punto) {
            ASSERT_TRUE(matado) << "the child died by SIGKILL\n" << salida.toStdString();
        }

        d->AbreFicheros();
        const QStringList ahora = filas(d->Recetas);
        QStringList hist, mes;
        for (Registro r : registros(d->RecetasH)) {
            if (r.value("Mes") == "200203") {
                r.take("Mes");
                mes << texto(r);
            } else {
                hist << texto(r);
            }
        }
        // Open means every line is still in Recetas and no 200203 row is in the history. Closed
        // means only the 20 pending lines are left and the history's 200203 rows equal the
        // delivered lines.
        const bool abierto = ahora == lineas && mes.isEmpty();
        const bool cerrado = ahora == quedan && mes == enMes;
        EXPECT_TRUE(abierto || cerrado) << "lines " << ahora.size() << ", history of the month " << mes.size();
        // -1 admits either state.
        if (c.cerrado >= 0) {
            EXPECT_EQ(cerrado, c.cerrado == 1);
        }
        EXPECT_EQ(hist, historia) << "the other months are untouched";
        expectSound(QStringLiteral("recetas.DB"));
        expectSound(QStringLiteral("recetash.db"));
    }
}

} // namespace

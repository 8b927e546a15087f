// The catalogue update "nomen.db": made by this engine or a genuine Paradox
// table, merged into the catalogue and deleted; held by another workstation.
#include "tests/data/DatosFixture.h"

#include "common/Mensaje.h"
#include "engine/FaultInjection.h"
#include "platform/Format.h"

#include <QFile>

namespace {

using datostest::Campos;

// Fixture whose helpers write an update table into the data directory and read the catalogue back
// as one text line per article, so each test checks a whole outcome in one comparison.
class NomenclatorTest : public datostest::DatosTest {
protected:
    // A catalogue update made by this engine, one row per entry in this
    // order; like the delivered ones it has no key.
    void actualizacion(const QList<Campos>& filas)
    {
        // The update takes the catalogue's own structure, so every field the merge copies exists
        // in it. Dropping the indexes lets a code be written more than once, which the
        // repeated-code and row-by-row cases need.
        eng::TableDesc desc = BuscaEstructura(QStringLiteral("nomenclator.DB"))->desc;
        desc.indexes.clear();
        eng::Table::create(d->BaseDeDatos, QStringLiteral("nomen.db"), desc);
        eng::Table n(d->BaseDeDatos, QStringLiteral("nomen.db"));
        n.open();
        for (const Campos& f : filas) {
            n.append();
            pon(n, f);
            n.post();
        }
        // The table is closed here, so this helper leaves no handle of its own on the update when
        // the merge opens it.
        n.close();
    }
    // "Codigo Nombre PVP PVPRef PVPB PVPM retirada" of every article.
    QStringList catalogo()
    {
        QStringList out;
        eng::Table& n = d->Nomenclator;
        // The catalogue is opened only if it was closed, and it is closed again afterwards, so a
        // test can still check d->Nomenclator.active() after reading it.
        const bool cerrada = !n.active();
        if (cerrada)
            n.open();
        // A null price prints as "-" and a zero one as "0". That is how "400001 ALTO 0 - - - "
        // tells a PVP set to 0 apart from prices that were emptied.
        auto dinero = [&](const char* f) {
            return n.field(QString::fromLatin1(f)).isNull()
                       ? QStringLiteral("-")
                       : nrv::CurrToStr(n.field(QString::fromLatin1(f)).asCurrency());
        };
        // The expected lists are in ascending code order, the order this walk must yield. A null
        // retirement date gives an empty ISO string, hence the trailing space on every expected
        // line.
        for (n.first(); !n.eof(); n.next())
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                       .arg(n.field(QStringLiteral("Codigo")).asInteger())
                       .arg(n.field(QStringLiteral("Nombre")).asString(), dinero("PVP"), dinero("PVPRef"),
                            dinero("PVPB"), dinero("PVPM"),
                            n.field(QStringLiteral("Fecha retirada")).asDate().toString(Qt::ISODate));
        if (cerrada)
            n.close();
        return out;
    }
    // This is the message shown after a successful merge, with CRLF breaks. As the held-update
    // test shows, an update that changes one existing article gives corregidos 1 and nuevos 0.
    static QString completada(int corregidos, int nuevos)
    {
        return QStringLiteral(
                   "Actualización del Nomenclator completada\r\nSe han corregido %1 articulos\r\n(%2 nuevos)")
            .arg(corregidos)
            .arg(nuevos);
    }
    using Mensajes = QList<std::pair<QString, QString>>;
};

// The same update merged by statements (codes all different) and row by row
// (a removal of a missing article repeated, which changes nothing).
TEST_F(NomenclatorTest, MergeRemovesAddsAndKeepsLowCodePricesWithoutAPrice)
{
    // Each case adds rows after the shared update. Its name goes into SCOPED_TRACE so that a
    // failure says which merge path ran.
    struct Caso {
        const char* nombre;
        QList<Campos> extra;
    };
    // The second case repeats the removal of 9999995. Both cases expect the same messages and
    // catalogue, so the two paths must agree.
    const Caso casos[] = {{"codes all different", {}}, {"a code repeated", {{{"Codigo", 9999995}, {"PVP", C("-1")}}}}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        d->AbreFicheros();
        // The previous case's merge changed the catalogue. It is emptied, by removing the current
        // row until none is left, before the starting articles are written again.
        for (d->Nomenclator.first(); !d->Nomenclator.isEmpty();)
            d->Nomenclator.remove();
        // Article 123456 has all four prices and 400001 has PVP and PVPB. Both get PVP 0 in the
        // update, yet 123456 keeps "2 1,5 1,8 1" while 400001 ends as "0 - - -", so the outcome
        // depends on the code.
        articulo(123456,
                 {{"Nombre", "OLD"}, {"PVP", C("2")}, {"PVPRef", C("1.5")}, {"PVPB", C("1.8")}, {"PVPM", C("1")}});
        articulo(1234568, {{"Nombre", "X"}, {"PVP", C("5")}});
        // The retirement date and Grupo set here must be gone afterwards, because the update row
        // for 6543214 carries neither.
        articulo(6543214, {{"Nombre", "Y"}, {"Fecha retirada", QDate(2003, 1, 1)}, {"Grupo", "N02"}});
        articulo(400001, {{"Nombre", "ALTO"}, {"PVP", C("4")}, {"PVPB", C("3")}});
        // A PVP of -1 removes the article: 1234568 is missing from the expected catalogue. The
        // same marker on 9999995, which is not in the catalogue, leaves nothing behind.
        QList<Campos> filas{
            {{"Codigo", 123456}, {"Nombre", "NEW"}, {"PVP", C("0")}},
            {{"Codigo", 1234568}, {"PVP", C("-1")}},
            {{"Codigo", 7000006}, {"Nombre", "NUEVO"}, {"PVP", C("3")}, {"Fecha baja", QDate(2004, 2, 1)}},
            {{"Codigo", 9999995}, {"PVP", C("-1")}},
            {{"Codigo", 6543214}, {"Nombre", "Y"}, {"PVP", C("1")}},
            {{"Codigo", 400001}, {"Nombre", "ALTO"}, {"PVP", C("0")}}};
        filas << c.extra;
        actualizacion(filas);
        d->CierraFicheros();
        // Clears the recorded messages so the message check below sees only this merge's.
        nrv::ModalScript::ClearShown();
        d->ActualizaNomenclator();

        EXPECT_EQ(mensajes(), (Mensajes{{completada(4, 1), QStringLiteral("Nomenclator")}}));
        EXPECT_FALSE(env.exists(QStringLiteral("nomen.db")));
        EXPECT_EQ(catalogo(), (QStringList{"123456 NEW 2 1,5 1,8 1 ", "400001 ALTO 0 - - - ", "6543214 Y 1 - - - ",
                                           "7000006 NUEVO 3 - - - "}));
        d->Nomenclator.open();
        ASSERT_TRUE(d->Nomenclator.findKey({6543214}));
        EXPECT_TRUE(d->Nomenclator.field(QStringLiteral("Grupo")).isNull()) << "fields are copied, blanks too";
        ASSERT_TRUE(d->Nomenclator.findKey({7000006}));
        EXPECT_EQ(d->Nomenclator.field(QStringLiteral("Fecha baja")).asDate(), QDate(2004, 2, 1));
        // Codigo7 is the code written with a dot before its last digit: 7000006 gives "700000.6".
        EXPECT_EQ(d->Nomenclator.field(QStringLiteral("Codigo7")).asString(), QStringLiteral("700000.6"));
        d->Nomenclator.close();
        expectSound(QStringLiteral("nomenclator.DB"));
    }
}

// A code that comes back in the update sees what its earlier rows did.
TEST_F(NomenclatorTest, RepeatedCodesAreMergedInTheFilesOrder)
{
    articulo(4000001, {{"Nombre", "VIEJO"}, {"PVP", C("10")}});
    articulo(4000002, {{"Nombre", "OTRO"}, {"PVP", C("8")}});
    // Traced in file order: 4000001 is removed, then written back as VUELVE at 11. 4000002 is
    // changed twice, and SEGUNDO at 7 is kept. 4000003 is added, then removed, so it is absent.
    actualizacion({{{"Codigo", 4000001}, {"PVP", C("-1")}},
                   {{"Codigo", 4000001}, {"Nombre", "VUELVE"}, {"PVP", C("11")}},
                   {{"Codigo", 4000002}, {"Nombre", "PRIMERO"}, {"PVP", C("9")}},
                   {{"Codigo", 4000002}, {"Nombre", "SEGUNDO"}, {"PVP", C("7")}},
                   {{"Codigo", 4000003}, {"Nombre", "ALTA"}, {"PVP", C("1")}},
                   {{"Codigo", 4000003}, {"PVP", C("-1")}}});
    d->CierraFicheros();
    d->ActualizaNomenclator();
    EXPECT_EQ(mensajes(), (Mensajes{{completada(4, 2), QStringLiteral("Nomenclator")}}));
    EXPECT_EQ(catalogo(), (QStringList{"4000001 VUELVE 11 - - - ", "4000002 SEGUNDO 7 - - - "}));
}

TEST_F(NomenclatorTest, AGenuineParadoxUpdateIsMergedAndGoesWithItsCompanions)
{
    articulo(1234568, {{"Nombre", "X"}, {"PVP", C("5")}});
    articulo(6543214, {{"Nombre", "VIEJO"}, {"Fecha retirada", QDate(2003, 1, 1)}});
    articulo(999995, {{"Nombre", "CON PRECIO"}, {"PVP", C("5")}, {"PVPB", C("4")}});
    d->CierraFicheros();
    // The update here is a Paradox-written file from the test fixtures, not one made by
    // actualizacion().
    nrvtest::copyFixture(QStringLiteral("paradox/nomen.db"), env.dataDir());
    // These are companion files of the update, named in mixed case, and they must go with it.
    // nomenclator.PX belongs to the catalogue and must stay.
    env.writeFile(QStringLiteral("NOMEN.PX"), "x");
    env.writeFile(QStringLiteral("nomen.X02"), "x");
    env.writeFile(QStringLiteral("nomenclator.PX"), "vecino");
    d->ActualizaNomenclator();

    EXPECT_EQ(mensajes(), (Mensajes{{completada(3, 1), QStringLiteral("Nomenclator")}}));
    // Article 999995 had PVP 5 and PVPB 4 and ends with all four prices at 0. Article 1234568 is
    // gone. So the fixture's rows both change and remove articles.
    EXPECT_EQ(catalogo(), (QStringList{"999995 PRODUCTO SIN PRECIO 0 0 0 0 ",
                                       QStringLiteral("6543214 ÁCIDO ACETILSALICÍLICO 500MG 20 COMP 2,35 0 2,1 0 "),
                                       "7000125 IBUPROFENO 600MG 40 COMP 4,08 3,5 3,8 0 "}));
    d->Nomenclator.open();
    ASSERT_TRUE(d->Nomenclator.findKey({7000125}));
    EXPECT_EQ(d->Nomenclator.field(QStringLiteral("Grupo")).asString(), QStringLiteral("M01AE"));
    EXPECT_EQ(d->Nomenclator.field(QStringLiteral("Situación")).asString(), QStringLiteral("AG"));
    EXPECT_EQ(d->Nomenclator.field(QStringLiteral("Envases")).asInteger(), 3);
    EXPECT_TRUE(d->Nomenclator.field(QStringLiteral("Cicero")).asBool());
    EXPECT_TRUE(d->Nomenclator.field(QStringLiteral("Facturable")).asBool());
    d->Nomenclator.close();
    for (const char* f : {"nomen.db", "NOMEN.PX", "nomen.X02"})
        EXPECT_FALSE(env.exists(QString::fromLatin1(f))) << f;
    EXPECT_TRUE(env.exists(QStringLiteral("nomenclator.PX")));
    expectSound(QStringLiteral("nomenclator.DB"));
}

TEST_F(NomenclatorTest, AnUpdateHeldByAnotherWorkstationIsLeftUntouched)
{
    articulo(4000001, {{"Nombre", "VIEJO"}, {"PVP", C("10")}});
    actualizacion({{{"Codigo", 4000001}, {"Nombre", "NUEVO"}, {"PVP", C("12")}}});
    d->CierraFicheros();
    // Snapshots of the catalogue and of the update's bytes, taken before the refused merge, to
    // show it changed neither.
    const QStringList antes = catalogo();
    QFile f(env.path(QStringLiteral("nomen.db")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();

    // A second workstation with its own database on the same data directory. Opening the update
    // through it is what holds the file here.
    const nrvtest::Puesto otra(env.dataDir(), QStringLiteral("Otra"));
    eng::Database& db = *otra.db;
    eng::Table held(db, QStringLiteral("nomen.db"));
    held.open();
    nrv::ModalScript::ClearShown();
    // The merge shows the "Aviso" message and then raises instead of returning, leaving the
    // catalogue closed.
    EXPECT_THROW(d->ActualizaNomenclator(), eng::EDatabaseError);
    EXPECT_EQ(mensajes(),
              (Mensajes{{QStringLiteral("Se está llevando a cabo la actualización del Nomenclator desde otro "
                                        "puesto de trabajo.\r\nPor favor espere a que termine."),
                         QStringLiteral("Aviso")}}));
    EXPECT_EQ(env.readFile(QStringLiteral("nomen.db")), bytes);
    EXPECT_EQ(catalogo(), antes);
    EXPECT_FALSE(d->Nomenclator.active());
    held.close();

    // Once the other workstation lets go, the next start merges it.
    nrv::ModalScript::ClearShown();
    d->ActualizaNomenclator();
    EXPECT_EQ(mensajes(), (Mensajes{{completada(1, 0), QStringLiteral("Nomenclator")}}));
    EXPECT_EQ(catalogo(), QStringList{"4000001 NUEVO 12 - - - "});
}

TEST_F(NomenclatorTest, AFailedMergeKeepsTheCatalogueAndTheFile)
{
    const QStringList antes{"4000001 VIEJO 10 - - - ", "4000002 SE QUITA 10 - - - "};
    // false exercises the statement merge and true the row-by-row one, which the duplicated first
    // row triggers.
    for (bool repetido : {false, true}) {
        QList<Campos> filas{{{"Codigo", 4000001}, {"Nombre", "NUEVO"}, {"PVP", C("12")}},
                            {{"Codigo", 4000002}, {"PVP", C("-1")}},
                            {{"Codigo", 4000003}, {"Nombre", "ALTA"}, {"PVP", C("1")}}};
        if (repetido)
            filas << filas.front();
        // The failing storage call moves one step later each round, up to 40. The first round
        // whose merge succeeds ends the loop.
        for (int n = 1; n <= 40; ++n) {
            SCOPED_TRACE(QStringLiteral("%1, I/O error at storage call %2")
                             .arg(repetido ? "row by row" : "statements")
                             .arg(n)
                             .toStdString());
            // Each round rebuilds the catalogue and the update, so no round starts from what an
            // earlier one left.
            d->AbreFicheros();
            for (d->Nomenclator.first(); !d->Nomenclator.isEmpty();)
                d->Nomenclator.remove();
            articulo(4000001, {{"Nombre", "VIEJO"}, {"PVP", C("10")}});
            articulo(4000002, {{"Nombre", "SE QUITA"}, {"PVP", C("10")}});
            actualizacion(filas);
            d->CierraFicheros();
            ASSERT_EQ(catalogo(), antes);
            // From here the nth storage call fails with an I/O error. Passing 0 turns the fault
            // off again; otherwise the checks' own reads could fail.
            eng::faults::failIoAfter(n);
            bool fallo = false;
            try {
                d->ActualizaNomenclator();
            } catch (const eng::EDatabaseError&) {
                fallo = true;
            }
            eng::faults::failIoAfter(0);
            // The catalogue is closed whatever state the merge left it in, so every round checks
            // from a closed catalogue.
            d->Nomenclator.close();
            if (!fallo)
                break; // the fault fell after the merge
            EXPECT_EQ(catalogo(), antes);
            EXPECT_TRUE(env.exists(QStringLiteral("nomen.db")));
            EXPECT_FALSE(d->BaseDeDatos.inTransaction());
            EXPECT_TRUE(!FMensaje || FMensaje->isHidden()) << "the progress window is closed";
        }
    }
}

TEST_F(NomenclatorTest, NoUpdateFileDoesNothing)
{
    // No nomen.db is written here, so the merge has nothing to do: no message is shown and the
    // catalogue stays closed.
    articulo(4000001);
    d->CierraFicheros();
    d->ActualizaNomenclator();
    EXPECT_TRUE(mensajes().isEmpty());
    EXPECT_FALSE(d->Nomenclator.active());
}

} // namespace

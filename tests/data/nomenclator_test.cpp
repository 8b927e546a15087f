// The catalogue update "nomen.db": made by this engine or a genuine Paradox
// table, merged into the catalogue and deleted; held by another workstation.
#include "tests/data/DatosFixture.h"

#include "platform/Format.h"

#include <QFile>

namespace {

using datostest::Campos;

class NomenclatorTest : public datostest::DatosTest {
protected:
    // A catalogue update made by this engine, one row per entry.
    void actualizacion(const QList<Campos>& filas)
    {
        eng::Table::create(d->BaseDeDatos, QStringLiteral("nomen.db"), BuscaEstructura(QStringLiteral("nomenclator.DB"))->desc);
        eng::Table n(d->BaseDeDatos, QStringLiteral("nomen.db"));
        n.open();
        for (const Campos& f : filas) {
            n.append();
            pon(n, f);
            n.post();
        }
        n.close();
    }
    // "Codigo Nombre PVP PVPRef PVPB PVPM retirada" of every article.
    QStringList catalogo()
    {
        QStringList out;
        eng::Table& n = d->Nomenclator;
        const bool cerrada = !n.active();
        if (cerrada)
            n.open();
        auto dinero = [&](const char* f) {
            return n.field(QString::fromLatin1(f)).isNull() ? QStringLiteral("-")
                                                            : nrv::CurrToStr(n.field(QString::fromLatin1(f)).asCurrency());
        };
        for (n.first(); !n.eof(); n.next())
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                       .arg(n.field(QStringLiteral("Codigo")).asInteger())
                       .arg(n.field(QStringLiteral("Nombre")).asString(), dinero("PVP"), dinero("PVPRef"), dinero("PVPB"),
                            dinero("PVPM"), n.field(QStringLiteral("Fecha retirada")).asDate().toString(Qt::ISODate));
        if (cerrada)
            n.close();
        return out;
    }
    static QString completada(int corregidos, int nuevos)
    {
        return QStringLiteral("Actualización del Nomenclator completada\r\nSe han corregido %1 articulos\r\n(%2 nuevos)")
            .arg(corregidos)
            .arg(nuevos);
    }
    using Mensajes = QList<std::pair<QString, QString>>;
};

TEST_F(NomenclatorTest, MergeRemovesAddsAndKeepsLowCodePricesWithoutAPrice)
{
    articulo(123456, {{"Nombre", "OLD"}, {"PVP", C("2")}, {"PVPRef", C("1.5")}, {"PVPB", C("1.8")}, {"PVPM", C("1")}});
    articulo(1234568, {{"Nombre", "X"}, {"PVP", C("5")}});
    articulo(6543214, {{"Nombre", "Y"}, {"Fecha retirada", QDate(2003, 1, 1)}});
    actualizacion({{{"Codigo", 123456}, {"Nombre", "NEW"}, {"PVP", C("0")}},
                   {{"Codigo", 1234568}, {"PVP", C("-1")}},
                   {{"Codigo", 7000006}, {"Nombre", "NUEVO"}, {"PVP", C("3")}},
                   {{"Codigo", 9999995}, {"PVP", C("-1")}},
                   {{"Codigo", 6543214}, {"Nombre", "Y"}, {"PVP", C("1")}}});
    d->CierraFicheros();
    d->ActualizaNomenclator();

    EXPECT_EQ(mensajes(), (Mensajes{{completada(3, 1), QStringLiteral("Nomenclator")}}));
    EXPECT_FALSE(env.exists(QStringLiteral("nomen.db")));
    EXPECT_EQ(catalogo(), (QStringList{"123456 NEW 2 1,5 1,8 1 ", "6543214 Y 1 - - - ", "7000006 NUEVO 3 - - - "}));
    expectSound(QStringLiteral("nomenclator.DB"));
}

TEST_F(NomenclatorTest, AGenuineParadoxUpdateIsMergedAndGoesWithItsCompanions)
{
    articulo(1234568, {{"Nombre", "X"}, {"PVP", C("5")}});
    articulo(6543214, {{"Nombre", "VIEJO"}, {"Fecha retirada", QDate(2003, 1, 1)}});
    articulo(999995, {{"Nombre", "CON PRECIO"}, {"PVP", C("5")}, {"PVPB", C("4")}});
    d->CierraFicheros();
    nrvtest::copyFixture(QStringLiteral("paradox/nomen.db"), env.dataDir());
    env.writeFile(QStringLiteral("NOMEN.PX"), "x");
    env.writeFile(QStringLiteral("nomen.X02"), "x");
    env.writeFile(QStringLiteral("nomenclator.PX"), "vecino");
    d->ActualizaNomenclator();

    EXPECT_EQ(mensajes(), (Mensajes{{completada(3, 1), QStringLiteral("Nomenclator")}}));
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
    const QStringList antes = catalogo();
    QFile f(env.path(QStringLiteral("nomen.db")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();

    eng::Session otra(QStringLiteral("Otra"));
    otra.setNetDir(env.dataDir() + QStringLiteral("Net/"));
    eng::Database db(otra, QStringLiteral("Otra"));
    db.setParams({QStringLiteral("PATH=") + env.dataDir()});
    db.open();
    eng::Table held(db, QStringLiteral("nomen.db"));
    held.open();
    nrv::ModalScript::ClearShown();
    EXPECT_THROW(d->ActualizaNomenclator(), eng::EDatabaseError);
    EXPECT_EQ(mensajes(), (Mensajes{{QStringLiteral("Se está llevando a cabo la actualización del Nomenclator desde otro "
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

TEST_F(NomenclatorTest, NoUpdateFileDoesNothing)
{
    articulo(4000001);
    d->CierraFicheros();
    d->ActualizaNomenclator();
    EXPECT_TRUE(mensajes().isEmpty());
    EXPECT_FALSE(d->Nomenclator.active());
}

} // namespace

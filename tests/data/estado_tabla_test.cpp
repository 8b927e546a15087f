// The guard of a shared table's settings: what a holder sets (index, range,
// filter) goes when it lets go, the table open or closed meanwhile, and a
// walk through it sees every line whatever was set before.
#include "engine/TableState.h"
#include "tests/data/DatosFixture.h"

#include <functional>

namespace {

class EstadoTablaTest : public datostest::DatosTest {
protected:
    void SetUp() override
    {
        DatosTest::SetUp();
        tipo(10);
        tipo(20);
        for (int p = 1; p <= 3; ++p)
            for (int o = 1; o <= 2; ++o)
                linea(10, p, o, 1234568, p == 3 ? 1 : 0);
        linea(20, 1, 1, 6543214);
    }
    // "type/bundle/order" of the lines the table shows, in its order.
    QStringList vistas(eng::Table& t)
    {
        QStringList out;
        for (t.first(); !t.isEmpty() && !t.eof(); t.next())
            out << QStringLiteral("%1/%2/%3")
                       .arg(t.field(QStringLiteral("TipoReceta")).asInteger())
                       .arg(t.field(QStringLiteral("Paquete")).asInteger())
                       .arg(t.field(QStringLiteral("Orden")).asInteger());
        return out;
    }
};

TEST_F(EstadoTablaTest, WhatTheHolderSetGoesWhenItLetsGo)
{
    eng::Table& r = d->Recetas;
    const QStringList todas = vistas(r);
    ASSERT_EQ(todas.size(), 7);
    struct Caso {
        const char* nombre;
        std::function<void(eng::TableState&)> pone;
        QStringList mientras;
        bool cierra; // the table closed and opened again while held
    };
    const Caso casos[] = {
        {"a bundle's range",
         [](eng::TableState& s) {
             s.range({10, 2}, {10, 2});
         },
         {"10/2/1", "10/2/2"},
         false},
        {"a filter", [](eng::TableState& s) { s.filter(QStringLiteral("Entrega= 1")); }, {"10/3/1", "10/3/2"}, false},
        {"range and filter, closed meanwhile",
         [](eng::TableState& s) { s.range({10}, {10}).filter(QStringLiteral("Paquete= 1")); },
         {"10/1/1", "10/1/2"},
         true},
        {"a filter set but off", [](eng::TableState& s) { s.filter(QStringLiteral("Entrega= 1"), false); }, todas,
         false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        {
            eng::TableState s(r);
            c.pone(s);
            EXPECT_EQ(vistas(r), c.mientras);
            if (c.cierra) {
                r.close();
                r.open();
                EXPECT_EQ(vistas(r), c.mientras) << "a closed table keeps its settings";
                r.close();
            }
        }
        if (!r.active())
            r.open();
        EXPECT_FALSE(r.hasRange());
        EXPECT_FALSE(r.filtered());
        EXPECT_TRUE(r.filter().isEmpty());
        EXPECT_EQ(vistas(r), todas);
    }
}

TEST_F(EstadoTablaTest, AWalkSeesEveryLineAndPutsBackWhatItFound)
{
    eng::Table& r = d->Recetas;
    eng::TableState ventana(r);
    ventana.range({10, 1}, {10, 1}).filter(QStringLiteral("Orden= 2"));
    ASSERT_EQ(vistas(r), QStringList{"10/1/2"});
    {
        eng::TableState todas(r);
        todas.whole();
        EXPECT_EQ(vistas(r).size(), 7);
    }
    EXPECT_EQ(vistas(r), QStringList{"10/1/2"}) << "the window's view again";

    // Put back on a closed table, for its next open.
    {
        eng::TableState todas(r);
        todas.whole();
        r.close();
    }
    r.open();
    EXPECT_EQ(vistas(r), QStringList{"10/1/2"});
    ventana.release();
    EXPECT_EQ(vistas(r).size(), 7);
    EXPECT_FALSE(ventana.holding());
    ventana.release(); // nothing held: nothing done

    // An index by name goes too: the types are found by number again.
    eng::Table& t = d->TipoRec;
    {
        eng::TableState tipos(t);
        tipos.index(QStringLiteral("Index Nombre"));
        EXPECT_EQ(t.indexName(), QStringLiteral("Index Nombre"));
    }
    EXPECT_TRUE(t.indexName().isEmpty());
    EXPECT_TRUE(t.findKey({20}));

    // Nothing held: a setting is refused.
    eng::TableState nada;
    EXPECT_THROW(nada.whole(), eng::EDatabaseError);
}

} // namespace

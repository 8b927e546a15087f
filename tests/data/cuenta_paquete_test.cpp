// A bundle's accounting: the three control sums of a line (the entry
// window's running one, its recomputation's and the strip's), the totals
// kept while keying and recomputed from the stored lines, and when a bundle
// is full.
#include "data/CuentaPaquete.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using nrv::Currency;

TEST(CuentaPaquete, ControlSumsOfALine)
{
    struct Caso {
        const char* nombre;
        std::int32_t codigo, envases;
        std::int32_t entrada, recalculo, tira;
    };
    const Caso casos[] = {
        {"six digits, two units", 654321, 2, 642, 321, 642},
        {"seven digits, one unit", 1234568, 1, 568, 456, 568},
        // The running sum takes the product's last digits, the strip the
        // code's times the units, the recomputation no units at all.
        {"seven digits, two units", 1234568, 2, 136, 456, 1136},
        {"short code", 12, 3, 36, 0, 36},
        // The 32-bit product wraps as the original's did.
        {"product past 32 bits", 999999999, 3, -299, 999, 2997},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(ControlEntrada(c.codigo, c.envases), c.entrada);
        EXPECT_EQ(ControlRecalculo(c.codigo), c.recalculo);
        EXPECT_EQ(ControlTira(c.codigo, c.envases), c.tira);
    }
}

TEST(CuentaPaquete, KeyingAndRecomputingTheSameLines)
{
    struct Linea {
        std::int32_t codigo, envases, orden;
        double pvp, aport, aportC;
    };
    const Linea lineas[] = {{654321, 2, 1, 5.75, 2.3, 0}, {1234568, 1, 2, 10.005, 4, 1.25}, {1234568, 2, 3, 3.1, 0, 0}};
    TCuentaPaquete tecleo, recalculo;
    for (const Linea& l : lineas) {
        tecleo.SumaNueva(l.codigo, l.envases, Currency::fromDouble(l.pvp), Currency::fromDouble(l.aport),
                         Currency::fromDouble(l.aportC));
        recalculo.SumaGuardada(l.codigo, l.envases, l.pvp, l.aport, l.aportC, l.orden);
    }
    // 11.50 + 10.005 + 6.20, contributions alike.
    for (const TCuentaPaquete* c : {&tecleo, &recalculo}) {
        EXPECT_EQ(c->TotalPVP, Currency::fromDouble(27.705));
        EXPECT_EQ(c->TotalAport, Currency::fromDouble(6.3));
        EXPECT_EQ(c->TotalAportC, Currency::fromDouble(1.25));
    }
    EXPECT_EQ(tecleo.SumaControl, 642 + 568 + 136);
    EXPECT_EQ(recalculo.SumaControl, 321 + 456 + 456);
    EXPECT_EQ(recalculo.Lineas, 3);
    EXPECT_EQ(recalculo.MayorOrden, 3);

    // A substitution: the old line's share goes, the new one's comes.
    TCuentaPaquete sustituida = tecleo;
    sustituida.Resta(1234568, 2, Currency::fromDouble(3.1), Currency(), Currency());
    sustituida.SumaNueva(654321, 1, Currency::fromDouble(2), Currency::fromDouble(0.8), Currency());
    EXPECT_EQ(sustituida.SumaControl, 642 + 568 + 321);
    EXPECT_EQ(sustituida.TotalPVP, Currency::fromDouble(23.505));
    EXPECT_EQ(sustituida.TotalAport, Currency::fromDouble(7.1));

    tecleo.Limpia();
    EXPECT_EQ(tecleo.SumaControl, 0);
    EXPECT_EQ(tecleo.TotalPVP, Currency());
}

TEST(CuentaPaquete, FullBundle)
{
    struct Caso {
        const char* nombre;
        std::int32_t tipo, lineas, mayorOrden;
        bool completo;
    };
    const Caso casos[] = {
        {"24 lines", 10, 24, 24, false},
        {"25 lines", 10, 25, 25, true},
        {"type 300 is not mutual", 300, 25, 25, true},
        {"type 109 is not mutual", 109, 30, 12, true},
        {"mutual: many lines on few numbers", 110, 30, 12, false},
        {"mutual: number 99", 299, 120, 99, false},
        {"mutual: number 100", 150, 100, 100, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        TCuentaPaquete p;
        for (int i = 1; i <= c.lineas; ++i)
            p.SumaGuardada(1234568, 1, 1, 0, 0, std::min(i, c.mayorOrden));
        EXPECT_EQ(p.Completo(c.tipo), c.completo);
    }
    // While keying: the next order after the stored line.
    EXPECT_FALSE(TCuentaPaquete::Lleno(false, 25));
    EXPECT_TRUE(TCuentaPaquete::Lleno(false, 26));
    EXPECT_FALSE(TCuentaPaquete::Lleno(true, 99));
    EXPECT_TRUE(TCuentaPaquete::Lleno(true, 100));
    EXPECT_TRUE(EsTipoMutua(110));
    EXPECT_TRUE(EsTipoMutua(299));
    EXPECT_FALSE(EsTipoMutua(300));
}

} // namespace

/*
 * Tests the formulation record types with no form involved. It covers how TCantidad reads a typed
 * quantity and prints it back, what Limpia clears or keeps on a component and on both formula
 * kinds, and how ReglaEnvaseDe reads a container rule from comma-separated text. Each test walks a
 * table of cases under SCOPED_TRACE, so a failure names its input. The quantity cases start from a
 * known Valor and ValorN, so the expectations show which fields a call writes even when it refuses
 * the text.
 */
#include "Imprime.h"
#include "formulation/Registros.h"

#include <gtest/gtest.h>

using namespace fm;

namespace {

TEST(TCantidad, QuantityTexts)
{
    // Four outcomes: Asigna returns true or false, or it throws EEntradaIncorrecta with the
    // missing-quantity or the missing-units message. Any other message is counted as NoToma.
    enum Res { Toma, NoToma, ErrCantidad, ErrUnidades };
    struct Case {
        const char* text;
        Res res;
        double valor; // after the call (start: Valor 7, ValorN 7000, kg, no CSP)
        double valorN;
        TUnidades unidad;
        bool csp;
    };
    // ValorN is the quantity in a base unit: 2 kg gives 2000, 3 mg gives 0.003, 250 mcg gives
    // 250e-6 and 1 l gives 1000, while g, ml, cc and % keep their number. A number that fails to
    // read still zeroes Valor, as in 1.5 g. A valid number with an unknown unit changes nothing
    // but the CSP mark, which is found anywhere in the text and in any capitals.
    const Case cases[] = {
        {"100 ml", Toma, 100, 100, uml, false},
        {"csp 200 g", Toma, 200, 200, ug, true},
        {"200 g CSP", Toma, 200, 200, ug, true},
        {"  200 CsP g ", Toma, 200, 200, ug, true},
        {"5 %", Toma, 5, 5, uporc, false},
        {"2 kg", Toma, 2, 2000, uk, false},
        {"2 KG", Toma, 2, 2000, uk, false},
        {"2 Kg", Toma, 2, 2000, uk, false},
        {"250mcg", Toma, 250, 250e-6, umcg, false},
        {"3 mg", Toma, 3, 0.003, umg, false},
        {"3 gr", Toma, 3, 3, ug, false},
        {"10 c", Toma, 10, 10, ug, false},
        {"10 cc", Toma, 10, 10, ucc, false},
        {"1 l", Toma, 1, 1000, ul, false},
        {"5 lb", Toma, 5, 5000, ul, false},
        {"4 k", Toma, 4, 4, ug, false},
        {"4 mx", Toma, 4, 4, ug, false},
        {"1,5 g", Toma, 1.5, 1.5, ug, false},
        {"1.5 g", NoToma, 0, 7000, uk, false},       // not the system's separator
        {"1.500,00 ml", NoToma, 0, 7000, uk, false}, // grouping is refused
        {"1,5,5 g", NoToma, 0, 7000, uk, false},
        {"10 u", NoToma, 7, 7000, uk, false},    // nothing taken
        {"csp 10 u", NoToma, 7, 7000, uk, true}, // the mark is taken all the same
        {"", NoToma, 7, 7000, uk, false},
        {"ml", ErrCantidad, 7, 7000, uk, false},
        {"-5 g", ErrCantidad, 7, 7000, uk, false},
        {"   ", ErrCantidad, 7, 7000, uk, false},
        {"csp", ErrCantidad, 7, 7000, uk, true},
        {"100", ErrUnidades, 7, 7000, uk, false},
        {"100 csp", ErrUnidades, 7, 7000, uk, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh TCantidad reads kg with no CSP mark, and every refused case keeps that.
        TCantidad q;
        q.Valor = 7;
        q.ValorN = 7000;
        Res res;
        QString msg;
        try {
            res = q.Asigna(QString::fromUtf8(c.text)) ? Toma : NoToma;
        } catch (const EEntradaIncorrecta& e) {
            msg = e.Message();
            res = msg == QStringLiteral("Falta indicar la cantidad")    ? ErrCantidad
                  : msg == QStringLiteral("Falta indicar las unidades") ? ErrUnidades
                                                                        : NoToma;
        }
        // msg is filled only when Asigna threw, so it explains the mismatch in that case.
        EXPECT_EQ(res, c.res) << msg.toStdString();
        EXPECT_DOUBLE_EQ(q.Valor, c.valor);
        EXPECT_DOUBLE_EQ(q.ValorN, c.valorN);
        EXPECT_EQ(q.Unidad, c.unidad);
        EXPECT_EQ(q.CSP, c.csp);
    }
}

// AsString groups thousands with a dot and AsEntrada does not, since Asigna refuses grouped text.
// Reading AsEntrada back must give the same value, unit and CSP mark.
TEST(TCantidad, PrintedForm)
{
    struct Case {
        double valor;
        TUnidades unidad;
        bool csp;
        const char* texto;
        const char* entrada;
    };
    const Case cases[] = {
        {0, uk, false, "0,00 Kg", "0,00 Kg"},
        {200, ug, true, "CSP 200,00 g", "CSP 200,00 g"},
        {1500, uml, false, "1.500,00 ml", "1500,00 ml"},
        {0.25, umcg, false, "0,25 mcg", "0,25 mcg"},
        {5, uporc, false, "5,00 %", "5,00 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texto);
        TCantidad q;
        q.Valor = c.valor;
        q.Unidad = c.unidad;
        q.CSP = c.csp;
        EXPECT_EQ(q.AsString(), QString::fromUtf8(c.texto));
        EXPECT_EQ(q.AsEntrada(), QString::fromUtf8(c.entrada));
        // The entry form reads back to the same quantity.
        TCantidad r;
        EXPECT_TRUE(r.Asigna(q.AsEntrada()));
        EXPECT_DOUBLE_EQ(r.Valor, c.valor);
        EXPECT_EQ(r.Unidad, c.unidad);
        EXPECT_EQ(r.CSP, c.csp);
    }
}

// Limpia empties the identity, the quantity and the money but keeps the kind, the PA and Seguro
// flags, the expiry, the help key and the route. The cleared quantity reads ml, not the kg of a
// fresh TCantidad.
TEST(TComponente, LimpiaKeepsWhatTheTableSays)
{
    auto llena = [](TComponente& c) {
        c.Tipo = ttFormula;
        c.Id = 5;
        c.Nombre = QStringLiteral("N");
        c.Precio = nrv::Currency::fromUnits(2);
        c.Envase = QStringLiteral("OX");
        c.PA = c.Seguro = true;
        c.Cantidad.Asigna(QStringLiteral("csp 5 ml"));
        c.Importe = nrv::Currency::fromUnits(3);
        c.Caducidad = 30;
        c.KeyAyuda = QStringLiteral("K");
        c.Via = QStringLiteral("V");
    };
    auto comprueba = [](const TComponente& c) {
        EXPECT_EQ(c.Id, 0);
        EXPECT_TRUE(c.Nombre.isEmpty());
        EXPECT_TRUE(c.Envase.isEmpty());
        EXPECT_EQ(c.Precio, nrv::Currency());
        EXPECT_EQ(c.Importe, nrv::Currency());
        EXPECT_EQ(c.Cantidad.Valor, 0);
        EXPECT_EQ(c.Cantidad.ValorN, 0);
        EXPECT_FALSE(c.Cantidad.CSP);
        EXPECT_EQ(c.Cantidad.Unidad, uml);
        EXPECT_EQ(c.Tipo, ttFormula);
        EXPECT_TRUE(c.PA && c.Seguro);
        EXPECT_EQ(c.Caducidad, 30);
        EXPECT_EQ(c.KeyAyuda, QStringLiteral("K"));
        EXPECT_EQ(c.Via, QStringLiteral("V"));
    };
    const nrv::Currency uno = nrv::Currency::fromUnits(1);
    {
        TComponente c;
        llena(c);
        c.Limpia();
        comprueba(c);
    }
    {
        TFormula f;
        llena(f);
        f.Grupo = QStringLiteral("A");
        f.CaducidadFormula = 9;
        f.PAFormula = f.SeguroFormula = true;
        f.FactorP = f.Honorarios = f.PrecioEnvase = f.IVA = f.ACobrar = uno;
        TComponente& base = f;
        // Called through a TComponente reference, so the formula's override is what runs. It also
        // empties Grupo and the money fields, but keeps FactorP and the formula's own expiry and
        // flags.
        base.Limpia(); // virtual
        comprueba(f);
        EXPECT_TRUE(f.Grupo.isEmpty());
        EXPECT_EQ(f.Honorarios + f.PrecioEnvase + f.IVA + f.ACobrar, nrv::Currency());
        EXPECT_EQ(f.FactorP, uno);
        EXPECT_EQ(f.CaducidadFormula, 9);
        EXPECT_TRUE(f.PAFormula && f.SeguroFormula);
    }
    {
        TFormulaSS f;
        llena(f);
        f.Grupo = QStringLiteral("A");
        f.FactorP = f.Honorarios = f.PrecioExcipiente = f.PrecioEnvase = f.IVA = f.ACobrar = uno;
        TComponente& base = f;
        // The second-family formula clears its excipient price as well, and it keeps FactorP.
        base.Limpia();
        comprueba(f);
        EXPECT_TRUE(f.Grupo.isEmpty());
        EXPECT_EQ(f.Honorarios + f.PrecioExcipiente + f.PrecioEnvase + f.IVA + f.ACobrar, nrv::Currency());
        EXPECT_EQ(f.FactorP, uno);
    }
}

// Fields are split on commas only, so decimals use a dot and spaces around a field are dropped.
// The first, second, third and sixth fields become Min, Max, P0 and POX, and anything past the
// sixth is ignored.
TEST(TReglaEnvase, RuleValues)
{
    struct Case {
        const char* valor;
        const char* error; // nullptr: read
        int min, max;
        double p0;
        double pox;
    };
    // Fewer than six fields gives an error that lists them one per line. An empty or malformed
    // field raises the conversion message naming it. In 1,2,3,4,5,0,30 the sixth field is 0 and 30
    // is dropped.
    const Case cases[] = {
        {"0,50,0.30,0.4,0.5,0.6", nullptr, 0, 50, 0.3, 0.6},
        {"1, 2 ,3,4,5,6,extra", nullptr, 1, 2, 3, 6},
        {"1,2,3", "Regla de envase erronea: 1\r\n2\r\n3\r\n", 0, 0, 0, 0},
        {"1,2,,4,5,6", "'' no es un número decimal válido", 0, 0, 0, 0},
        {"1,2,3,4,5,0,30", nullptr, 1, 2, 3, 0},
        {"1,2,0,30,4,5", nullptr, 1, 2, 0, 5},
        {"a,2,3,4,5,6", "'a' no es un número entero válido", 0, 0, 0, 0},
        {"1,2,3;4,5,6,7", "'3;4' no es un número decimal válido", 0, 0, 0, 0},
        {"1,2,0.00125,4,5,1e1", nullptr, 1, 2, 0.00125, 10},
        {"1,2,3,4,5,1.000,5", nullptr, 1, 2, 3, 1}, // "1.000" is one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valor);
        try {
            const TReglaEnvase r = ReglaEnvaseDe(QString::fromUtf8(c.valor));
            // Reaching this line when an error was expected fails the case.
            ASSERT_EQ(c.error, nullptr);
            EXPECT_EQ(r.Min, c.min);
            EXPECT_EQ(r.Max, c.max);
            EXPECT_DOUBLE_EQ(r.P0, c.p0);
            EXPECT_DOUBLE_EQ(r.POX, c.pox);
        } catch (const nrv::Exception& e) {
            ASSERT_NE(c.error, nullptr) << e.Message().toStdString();
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.error));
        }
    }
}

} // namespace

// Pricing a line, the patient's contribution and storing it.
#include "DatosFixture.h"

#include "engine/FaultInjection.h"

using datostest::Campos;
using datostest::DatosTest;
using nrv::Currency;

namespace {

// Fixture with one helper that writes a type row, positions TipoRec on it and prices a line with
// CalculaAport.
class PreciosTest : public DatosTest {
protected:
    // Type 10 with the given fields, positioned; R priced at pvp x envases.
    void calcula(TReceta& r, const Campos& tipoCampos, int codigo, Currency pvp, int envases, int numeroTipo = 10)
    {
        tipo(numeroTipo, tipoCampos);
        // If the type row cannot be found, the ASSERT leaves the helper before CalculaAport runs,
        // so no line is priced against another type.
        ASSERT_TRUE(d->TipoRec.findKey({numeroTipo}));
        r.Codigo = codigo;
        r.PVP = pvp;
        r.Envases = envases;
        d->CalculaAport(r);
    }
};

TEST_F(PreciosTest, OrdinaryLines)
{
    struct Case {
        const char* nombre;
        Campos tipo;
        bool cicero;
        const char* pvp;
        const char* pvpRef;
        int envases;
        const char* aport;
        const char* aportC;
        const char* pvpDespues;
    };
    // Each row gives the type fields, reduced flag, PVP, reference price and units, then the
    // expected Aport, AportC and PVP. At 40%, PVP 10 gives 4 per unit, so 8 for 2; capped at 2.50
    // it gives 5 for 2 and 7.5 for 3. With the reference flag, PVP 12 and reference 10 over 3
    // units give 4 x 3 = 12, AportC (12 - 10) x 3 = 6, and PVP becomes 10. Without the flag, 4.8 x
    // 3 = 14.4.
    const Case cases[] = {
        {"percentage", {{"Aport", 40}}, false, "10", "0", 2, "8", "0", "10"},
        {"cap per unit", {{"Aport", 40}, {"AportMax", C("2.50")}}, false, "10", "0", 2, "5", "0", "10"},
        {"cap per unit, 3 units", {{"Aport", 40}, {"AportMax", C("2.50")}}, false, "10", "0", 3, "7.5", "0", "10"},
        {"reference price", {{"Aport", 40}, {"PVPRef", true}}, false, "12", "10", 3, "12", "6", "10"},
        {"reference price flag off", {{"Aport", 40}}, false, "12", "10", 3, "14.4", "0", "12"},
        {"reference price not below", {{"Aport", 40}, {"PVPRef", true}}, false, "10", "12", 1, "4", "0", "10"},
        {"reduced, capped",
         {{"Aport", 40}, {"AportCicero", 10}, {"AportCiceroMax", C("0.50")}},
         true,
         "10",
         "0",
         2,
         "1",
         "0",
         "10"},
        {"reduced, no cap", {{"Aport", 40}, {"AportCicero", 10}}, true, "10", "0", 2, "2", "0", "10"},
        {"rounded per unit, then times units", {{"Aport", 40}}, false, "3.3333", "0", 3, "3.9999", "0", "3.3333"},
        {"half a ten-thousandth goes to even", {{"Aport", 50}}, false, "0.0003", "0", 1, "0.0002", "0", "0.0003"},
        {"half a ten-thousandth goes to even, down", {{"Aport", 50}}, false, "0.0005", "0", 1, "0.0002", "0", "0.0005"},
        {"no contribution percentage", {}, false, "10", "0", 1, "0", "0", "10"},
    };
    // Each case gets its own type number, from 101 upward, so no case reads fields another case
    // wrote.
    int n = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nombre);
        TReceta r;
        // The reduced percentage applies when Cicero is set: 10% of 10 is 1, so capped at 0.50 it
        // gives 1 for 2 units and uncapped it gives 2.
        r.Cicero = c.cicero;
        r.PVPRef = C(c.pvpRef);
        // AportC starts at 99, so an expected 0 shows that CalculaAport clears it when no
        // reference price applies.
        r.AportC = C("99");
        calcula(r, c.tipo, 4000001, C(c.pvp), c.envases, ++n);
        // Rounding is per unit to four decimals, with halves to even. 40% of 3.3333 is 1.33332,
        // kept as 1.3333, and times 3 is 3.9999. 50% of 0.0003 and of 0.0005 give 0.00015 and
        // 0.00025, both stored as 0.0002.
        EXPECT_EQ(r.Aport, C(c.aport));
        EXPECT_EQ(r.AportC, C(c.aportC));
        EXPECT_EQ(r.PVP, C(c.pvpDespues));
    }
}

TEST_F(PreciosTest, HealthCardKey)
{
    // Two keys are set up: 123456 at 10% and HALF at 12.5%.
    clave(QStringLiteral("123456"), 10);
    clave(QStringLiteral("HALF"), 12.5);
    struct Case {
        const char* nombre;
        const char* tsi;
        bool cicero;
        Campos tipo;
        const char* aport;
        int codigo = 4000001;
    };
    // With a key, the key's percentage replaces the type's: 10% of 10 is 1 and 12.5% is 1.25. A
    // reduced line uses the type's reduced percentage under its cap. With no cap it pays 0, unlike
    // the keyless reduced case in OrdinaryLines, which pays 2.
    const Case cases[] = {
        {"key percentage", "123456", false, {{"Aport", 40}, {"PVPRef", true}}, "1"},
        {"reduced with a cap of 0 gives 0", "123456", true, {{"AportCicero", 10}}, "0"},
        {"reduced, capped", "123456", true, {{"AportCicero", 10}, {"AportCiceroMax", C("0.60")}}, "0.6"},
        {"reduced under the cap", "123456", true, {{"AportCicero", 5}, {"AportCiceroMax", C("0.60")}}, "0.5"},
        {"fractional percentage", "HALF", false, {}, "1.25"},
        {"key 000000 is no key", "000000", false, {{"Aport", 40}}, "4"},
        {"a key beats the code exemption", "123456", false, {}, "1", 399999},
        {"the exemption without a key", "", false, {{"Aport", 40}}, "0", 399999},
    };
    // n starts at 29, so the cases use types 30 to 37, all inside the range the exemption below
    // names.
    int n = 29;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nombre);
        TReceta r;
        r.TSI = QString::fromLatin1(c.tsi);
        r.Cicero = c.cicero;
        r.PVPRef = C("8");
        r.AportC = C("3");
        // Types 30 to 56 with code 399999 are exempt without a key.
        calcula(r, c.tipo, c.codigo, C("10"), 1, ++n);
        EXPECT_EQ(r.Aport, C(c.aport));
        // Only a key other than empty or 000000 leaves PVP and AportC as they were.
        if (*c.tsi && QLatin1String(c.tsi) != QLatin1String("000000")) {
            EXPECT_EQ(r.PVP, C("10")) << "the reference price does not apply with a key";
            EXPECT_EQ(r.AportC, C("3"));
        }
    }
}

TEST_F(PreciosTest, UnknownKeyRaisesAndKeepsTheContribution)
{
    TReceta r;
    r.TSI = QStringLiteral("ZZZZZZ");
    // Aport is set to 7 beforehand, so the check after the raise shows it untouched.
    r.Aport = C("7");
    EXPECT_THROW(calcula(r, {{"Aport", 40}}, 4000001, C("10"), 1), ETsiDesconocida);
    EXPECT_EQ(r.Aport, C("7"));
}

TEST_F(PreciosTest, ExemptionsByCodeAndType)
{
    struct Case {
        int codigo;
        int tipo;
        bool exento;
    };
    // An exempt line pays 0 and keeps its AportC of 3; any other line pays 40% of 10, which is 4,
    // and has its AportC cleared. The bounds come in pairs just inside and just outside, such as
    // 399999 and 400000 with type 30, or 5000411 and 5000412 with type 27.
    const Case cases[] = {{399999, 30, true},  {400000, 30, false},  {1000000, 56, true},  {1000000, 57, false},
                          {3999999, 30, true}, {4000000, 30, false}, {5000412, 30, true},  {1000000, 27, false},
                          {1000001, 27, true}, {4999999, 27, true},  {5000000, 27, false}, {5000411, 27, false},
                          {5000412, 27, true}, {6000000, 27, false}, {399999, 27, false},  {5999999, 56, true},
                          {399999, 29, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codigo << " type " << c.tipo);
        // Several cases share a type, so its row is written only the first time it is missing.
        if (!d->TipoRec.findKey({c.tipo}))
            tipo(c.tipo, {{"Aport", 40}});
        ASSERT_TRUE(d->TipoRec.findKey({c.tipo}));
        TReceta r;
        r.Codigo = c.codigo;
        r.PVP = C("10");
        r.Envases = 1;
        r.AportC = C("3");
        d->CalculaAport(r);
        EXPECT_EQ(r.Aport, c.exento ? C("0") : C("4"));
        EXPECT_EQ(r.AportC, c.exento ? C("3") : C("0"));
    }
}

TEST_F(PreciosTest, ExemptTypeWinsOverEverything)
{
    clave(QStringLiteral("123456"), 10);
    for (const char* tsi : {"", "123456"}) {
        SCOPED_TRACE(tsi);
        TReceta r;
        r.TSI = QString::fromLatin1(tsi);
        r.PVPRef = C("10");
        r.AportC = C("3");
        r.Aport = C("9");
        // Each tsi gets its own type number. With SnExento the line pays 0 despite a key, the
        // reference flag or a reference price below PVP, and PVP and AportC stay as given.
        calcula(r, {{"Aport", 40}, {"PVPRef", true}, {"SnExento", true}}, 4000001, C("12"), 2, *tsi ? 11 : 10);
        EXPECT_EQ(r.Aport, C("0"));
        EXPECT_EQ(r.AportC, C("3"));
        EXPECT_EQ(r.PVP, C("12"));
    }
}

TEST_F(PreciosTest, RellenaRecetaFromTheCatalogue)
{
    articulo(4000001, {{"PVP", C("9")},
                       {"PVPB", C("7")},
                       {"PVPRef", C("0")},
                       {"Familia", 2},
                       {"Cicero", false},
                       {"Situación", QStringLiteral("AB")}});
    articulo(4000002, {{"Familia", 1}}); // no prices at all
    // SnPB on type 10 makes the branch price PVPB the one used; type 11 uses PVP.
    tipo(10, {{"Aport", 40}, {"SnPB", true}});
    tipo(11, {{"Aport", 40}});
    struct Case {
        const char* nombre;
        int codigo;
        int tipo;
        bool conPrecio;
        char moneda;
        const char* pvp;
        int tipoDespues;
        const char* aport;
    };
    // At 40%, the branch price 7 gives 2.8 and the list price 9 gives 3.6. Without a price, the
    // caller's PVP 5 stays and gives 2, along with its type 77 and currency X. An article with
    // empty prices reads as 0.
    const Case cases[] = {
        {"branch price", 4000001, 10, true, 'E', "7", 10, "2.8"},
        {"list price", 4000001, 11, true, 'E', "9", 11, "3.6"},
        {"pesetas month", 4000001, 11, true, 'P', "9", 11, "3.6"},
        {"without price the caller's stay", 4000001, 11, false, 'X', "5", 77, "2"},
        {"catalogue row with empty prices", 4000002, 11, true, 'E', "0", 11, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nombre);
        // 'X' marks the case where the caller's currency must survive. The setting is then E, so a
        // copied value would show.
        Config->Moneda = QLatin1Char(c.moneda == 'X' ? 'E' : c.moneda);
        situa(c.codigo, c.tipo);
        TReceta r;
        r.Codigo = c.codigo;
        r.Envases = 1;
        r.PVP = C("5");
        r.TipoReceta = 77;
        r.Moneda = 'X';
        d->RellenaReceta(r, c.conPrecio);
        // The name is filled in from the catalogue even when conPrecio is false.
        EXPECT_EQ(r.Nombre, QStringLiteral("ART %1").arg(c.codigo));
        EXPECT_EQ(r.PVP, C(c.pvp));
        EXPECT_EQ(r.TipoReceta, c.tipoDespues);
        EXPECT_EQ(r.Moneda, c.moneda);
        EXPECT_EQ(r.Aport, C(c.aport));
    }
    TReceta r;
    situa(4000001, 11);
    d->RellenaReceta(r, true);
    // Only the first character of Situación reaches the line: AB becomes A.
    EXPECT_EQ(r.Situacion.str(), QStringLiteral("A"));
    EXPECT_EQ(r.Familia, 2);
}

TEST_F(PreciosTest, CalculaAportEspTakesTheReducedFlagOfTheSpecialCode)
{
    // The list is first emptied, then given two entries whose Cicero texts are True and False.
    d->AsignaCodigosEspeciales({});
    std::vector<TCodsEsp> lista(2);
    lista[0].Cicero = QStringLiteral("True");
    lista[1].Cicero = QStringLiteral("False");
    d->AsignaCodigosEspeciales(lista);
    tipo(10, {{"Aport", 40}, {"AportCicero", 10}});
    ASSERT_TRUE(d->TipoRec.findKey({10}));
    struct Case {
        int idx;
        bool ciceroAntes;
        bool ciceroDespues;
        const char* aport;
    };
    // With type 10 at 40% and reduced at 10%, on a PVP of 10: True sets Cicero and gives 1. False
    // leaves a false flag and gives 4. False does not clear a true flag, which still gives 1.
    for (const Case& c : {Case{0, false, true, "1"}, Case{1, false, false, "4"}, Case{1, true, true, "1"}}) {
        TReceta r;
        r.Codigo = 4000001;
        r.PVP = C("10");
        r.Envases = 1;
        r.IdxEspecial = c.idx;
        r.Cicero = c.ciceroAntes;
        d->CalculaAportEsp(r);
        EXPECT_EQ(r.Cicero, c.ciceroDespues) << c.idx;
        EXPECT_EQ(r.Aport, C(c.aport)) << c.idx;
    }
}

TEST_F(PreciosTest, InsertaRecetaStoresTheNineteenFields)
{
    TReceta r;
    r.Clase = '1';
    r.Codigo = 1234568;
    r.Nombre = QStringLiteral("ASPIRINA 500");
    r.Familia = 2;
    r.PVP = C("3.3333");
    r.PVPRef = C("2.5");
    r.Cicero = true;
    r.Envases = 3;
    r.Situacion = QStringLiteral("A");
    r.Paquete = 4;
    r.Orden = 5;
    r.Entrega = 1;
    r.TipoReceta = 10;
    r.Aport = C("3.9999");
    r.AportC = C("1.25");
    r.Moneda = 'E';
    r.TAIR = QStringLiteral("AB12CD34");
    r.NumReceta = QStringLiteral("000000000001");
    r.TSI = QStringLiteral("ABC123");
    // NReceta is given a value, yet the stored row has it null.
    r.NReceta = QStringLiteral("X");
    d->InsertaReceta(r, true);
    expectSound(QStringLiteral("recetas.DB"));

    eng::Query q(d->BaseDeDatos);
    q.setSql(QStringLiteral("SELECT * FROM Recetas"));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    const Campos esperado = {{"TipoReceta", 10},
                             {"Paquete", 4},
                             {"Orden", 5},
                             {"Codigo", 1234568},
                             {"Nombre", "ASPIRINA 500"},
                             {"Familia", 2},
                             {"PVP", C("3.3333")},
                             {"PVPRef", C("2.5")},
                             {"Cicero", true},
                             {"Envases", 3},
                             {"Situacion", "A"},
                             {"Entrega", 1},
                             {"Aport", C("3.9999")},
                             {"AportC", C("1.25")},
                             {"Moneda", "E"},
                             {"TAIR", "AB12CD34"},
                             {"TSI", "ABC123"},
                             {"PB", false},
                             {"NumReceta", "000000000001"}};
    // Each value is compared as text, so currencies, flags and integers share one loop.
    for (auto it = esperado.begin(); it != esperado.end(); ++it)
        EXPECT_EQ(q.field(it.key()).value().toString(), it.value().toString()) << it.key().toStdString();
    EXPECT_TRUE(q.field(QStringLiteral("NReceta")).isNull());
    // SOrden is never set on the line; the stored row still gets a positive one.
    EXPECT_GT(q.field(QStringLiteral("SOrden")).asInt(), 0);

    // Rewriting the current row keeps its NReceta.
    d->Recetas.first();
    d->Recetas.edit();
    d->Recetas.field(QStringLiteral("NReceta")).set(QStringLiteral("777"));
    d->Recetas.post();
    r.Aport = C("1");
    r.Moneda = '\0';
    // false rewrites the row the table is on rather than appending, so the count stays 1.
    d->InsertaReceta(r, false);
    q.close();
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.field(QStringLiteral("NReceta")).asString(), QStringLiteral("777"));
    EXPECT_EQ(q.field(QStringLiteral("Aport")).asCurrency(), C("1"));
    EXPECT_TRUE(q.field(QStringLiteral("Moneda")).isNull()) << "a never-priced line stores a blank currency";
    q.close();
    // Neither insert left a row with PB set.
    q.setSql(QStringLiteral("SELECT count(*) AS n FROM Recetas WHERE PB"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("n")).asInt(), 0);
}

TEST_F(PreciosTest, InsertaRecetaLeavesNothingHalfStoredWhenThePostFails)
{
    // One stored line with code 1111111, which both failed inserts must leave as it is.
    linea(10, 1, 1, 1111111);
    struct Case {
        const char* nombre;
        bool nueva;
    };
    for (const Case& c : {Case{"append", true}, Case{"rewrite", false}}) {
        SCOPED_TRACE(c.nombre);
        // Positions the table on that line, which the rewrite case overwrites.
        d->Recetas.first();
        TReceta r;
        r.TipoReceta = 10;
        r.Paquete = 1;
        r.Orden = 2;
        r.Codigo = 2222222;
        r.Moneda = 'E';
        // The first storage call fails, so the insert raises before anything is stored.
        eng::faults::failIoAfter(1);
        EXPECT_THROW(d->InsertaReceta(r, c.nueva), eng::EDatabaseError);
        eng::faults::failIoAfter(0);
        // After the failure the table is back in Browse with its original row, not left in insert
        // or edit with a pending one.
        EXPECT_EQ(d->Recetas.state(), eng::DataSet::Browse);
        EXPECT_EQ(d->Recetas.recordCount(), 1);
        d->Recetas.first();
        EXPECT_EQ(d->Recetas.field(QStringLiteral("Codigo")).asInteger(), 1111111);
        expectSound(QStringLiteral("recetas.DB"));
    }
    // The next line goes in alone.
    TReceta r;
    r.TipoReceta = 10;
    r.Paquete = 1;
    r.Orden = 2;
    r.Codigo = 3333333;
    // A later insert succeeds and stores only its own line: the codes read back are 1111111 and
    // 3333333, with no 2222222.
    d->InsertaReceta(r, true);
    EXPECT_EQ(d->Recetas.recordCount(), 2);
    eng::Query q(d->BaseDeDatos);
    q.setSql(QStringLiteral("SELECT Codigo FROM Recetas"));
    q.open();
    QList<int> codigos;
    for (q.first(); !q.eof(); q.next())
        codigos << q.field(QStringLiteral("Codigo")).asInteger();
    EXPECT_EQ(codigos, (QList<int>{1111111, 3333333}));
}

} // namespace

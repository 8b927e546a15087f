// The valuation steps of both families on a working composition, without
// the window: worked examples with their amounts computed by hand.
#include "Imprime.h"
#include "formulation/DatosFM.h"
#include "formulation/Valoracion.h"

#include "platform/Dialogs.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace fm;

namespace {

// One component as filas stores it: price and quantity as text, the quantity parsed as typed ("5
// %", "csp 100 g"), a container code and an expiry.
struct Fila {
    const char* nombre;
    const char* precio;
    const char* cantidad; // as typed
    const char* envase = "";
    int caducidad = 0;
};

// Parses with '.' as the decimal mark, so expected amounts are written as "15.75".
nrv::Currency c(const char* t)
{
    return nrv::Currency::parseDecimal(QString::fromUtf8(t));
}

class ValoracionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every modal request is recorded and answered Ok, so the valuation never blocks and the
        // tests can check what it showed.
        nrv::ModalScript::SetResponder([this](const nrv::ModalRequest& r) {
            avisos << r.text;
            return nrv::ModalAnswer{nrv::mrOk, {}};
        });
        d.MForCom.createTable();
        d.MForComSS.createTable();
        // By the cases, fields 4–6 give fee = FactorP × (field 4 + (quantity − field 5) × field
        // 6). Insured, 25 g of A: 1,5 × (3 + 25 × 0,1) = 8,25; 100 g: 1,5 × (8 + 50 × 0,05) =
        // 15,75. Rule M's minimum lies above its maximum.
        for (const char* r : {"A,0,50,3,0,0.1", "A,50,100,8,50,0.05", "B,0,20,2,0,0.5", "B,20,60,12,20,0.25",
                              "C,0,100,4,0,0.02", "M,100,50,1,0,0"})
            v.Reglas.push_back(ReglaArancelDe(QString::fromLatin1(r)));
        // Each container rule is a range followed by four prices, which the cases pick by code in
        // the order plain, X, O, OX. For example, X at 50 gives 0.40 and OX at 250 gives 4.5.
        for (const char* r : {"0,50,0.30,0.40,0.50,0.60", "51,100,1,2,3,4", "101,250,1.5,2.5,3.5,4.5"})
            envases.push_back(ReglaEnvaseDe(QString::fromLatin1(r)));
        // v keeps only a pointer, so envases must stay alive while v is used.
        v.ReglasEnvase = &envases;
        v.FPSeguro = 1.5;
        v.FPParticular = 2;
        // VAT is in percent: 4 % of 1,40 + 15,75 = 0,686.
        v.IVA = 4;
    }
    void TearDown() override { nrv::ModalScript::Reset(); }

    // Rebuilds the table from scratch, with ids from 1 and every row an insured active ingredient.
    // A quantity text that Asigna refuses fails the test.
    void filas(eng::MemTable& m, const std::vector<Fila>& fs)
    {
        m.emptyTable();
        int id = 1;
        for (const Fila& f : fs) {
            TComponente k;
            k.Id = id++;
            k.Nombre = QString::fromUtf8(f.nombre);
            k.Precio = c(f.precio);
            k.Envase = QString::fromUtf8(f.envase);
            k.Caducidad = f.caducidad;
            k.PA = k.Seguro = true;
            EXPECT_TRUE(k.Cantidad.Asigna(QString::fromUtf8(f.cantidad)));
            m.append();
            d.CompAMForCom(k);
            m.post();
        }
    }
    // ValorN in table order, that is, each row's resolved quantity.
    std::vector<double> valoresN(eng::MemTable& m)
    {
        std::vector<double> out;
        for (m.first(); !m.eof(); m.next())
            out.push_back(m.field(QStringLiteral("ValorN")).asFloat());
        return out;
    }

    // d must be declared before v, because v is constructed with a reference to d.MForCom.
    TDatosFM d{nullptr};
    TValoracion v{TFamilia::Primera, d.MForCom};
    std::vector<TReglaEnvase> envases;
    QStringList avisos;
};

TEST_F(ValoracionTest, FirstFamilyWorkedExamples)
{
    struct Caso {
        const char* nombre;
        const char* forma; // group letter, "n" after it: counted in units; "" no form at all
        bool seguro;
        std::vector<Fila> filas;
        double uniGra;     // < 0: as RevisaCantidad leaves it
        const char* error; // raised by the valuation, or nullptr
        double grCC, uniGraFin;
        std::vector<double> valorN;
        const char* tImporte;
        const char* arancel;
        const char* envase;
        const char* codigo;
        int caducidad;
        const char* iva;
        const char* aCobrar;
    };
    const Fila acido5{"ACIDO", "0.05", "5 %"};
    const Fila vaselinaCsp{"VASELINA", "0.01", "csp 100 g", "", 90};
    // Worked numbers for the first case: 5 % of 100 g plus 10 g of urea leave csp 100 − 15 = 85.
    // Ingredients cost 0,25 + 0,30 + 0,85 = 1,40, and the total is 1,40 + 15,75 + 0,686 = 17,836.
    // 250 mcg count as 0,00025 g. Where the valuation raises, the fee, VAT and total stay 0.
    const Caso casos[] = {
        {"csp takes the rest after a percentage and a quantity",
         "A",
         true,
         {acido5, {"UREA", "0.03", "10 g"}, vaselinaCsp},
         -1,
         nullptr,
         100,
         100,
         {5, 10, 85},
         "1.40",
         "15.75",
         "0",
         "",
         90,
         "0.686",
         "17.836"},
        {"a percentage of the other rows",
         "A",
         true,
         {{"UREA", "0.03", "20 g"}, {"ACIDO", "0.05", "20 %"}},
         -1,
         nullptr,
         25,
         25,
         {20, 5},
         "0.85",
         "8.25",
         "0",
         "",
         0,
         "0.364",
         "9.464"},
        {"percentages summing exactly 100",
         "A",
         true,
         {{"ACIDO", "0.05", "33,3 %"}, {"UREA", "0.03", "33,3 %"}, {"VASELINA", "0.01", "33,4 %"}},
         -1,
         nullptr,
         100,
         100,
         {33.3, 33.3, 33.4},
         "2.998",
         "15.75",
         "0",
         "",
         0,
         "0.7499",
         "19.4979"},
        {"csp below the others goes negative",
         "A",
         true,
         {{"UREA", "0.03", "80 g"}, {"VASELINA", "0.01", "csp 50 g"}},
         -1,
         nullptr,
         50,
         50,
         {80, -30},
         "2.10",
         "12",
         "0",
         "",
         0,
         "0.564",
         "14.664"},
        {"mcg keep their weight",
         "A",
         true,
         {{"VITAMINA", "20", "250 mcg"}, {"VASELINA", "0.01", "csp 10 g"}},
         -1,
         nullptr,
         10,
         10,
         {0.00025, 9.99975},
         "0.105",
         "6",
         "0",
         "",
         0,
         "0.2442",
         "6.3492"},
        {"first bracket up to its maximum",
         "A",
         true,
         {acido5, vaselinaCsp},
         50,
         nullptr,
         100,
         50,
         {2.5, 47.5},
         "0.60",
         "12",
         "0",
         "",
         90,
         "0.504",
         "13.104"},
        {"above the last bracket, insured: the maximum",
         "A",
         true,
         {acido5, vaselinaCsp},
         150,
         "La cantidad máxima permitida es: 100",
         100,
         100,
         {5, 95},
         "1.20",
         "15.75",
         "0",
         "",
         90,
         "0.678",
         "17.628"},
        {"above the last bracket, private: extrapolated",
         "A",
         false,
         {acido5, vaselinaCsp},
         150,
         nullptr,
         100,
         150,
         {7.5, 142.5},
         "1.80",
         "26",
         "0",
         "",
         90,
         "1.112",
         "28.912"},
        {"a maximum that fits no range stops at once",
         "M",
         true,
         {acido5, vaselinaCsp},
         -1,
         "La cantidad máxima permitida es: 50",
         100,
         50,
         {5, 95},
         "1.20",
         "0",
         "0",
         "",
         90,
         "0",
         "0"},
        {"units: one unit",
         "Bn",
         true,
         {{"ACIDO", "0.05", "0,2 g"}, {"VASELINA", "0.01", "0,3 g"}},
         -1,
         nullptr,
         0.5,
         1,
         {0.2, 0.3},
         "0.013",
         "3.75",
         "0",
         "",
         0,
         "0.1505",
         "3.9135"},
        {"units: last of the first bracket",
         "Bn",
         true,
         {{"ACIDO", "0.05", "0,2 g"}, {"VASELINA", "0.01", "0,3 g"}},
         20,
         nullptr,
         0.5,
         20,
         {4, 6},
         "0.26",
         "18",
         "0",
         "",
         0,
         "0.7304",
         "18.9904"},
        {"units: first of the second bracket",
         "Bn",
         true,
         {{"ACIDO", "0.05", "0,2 g"}, {"VASELINA", "0.01", "0,3 g"}},
         21,
         nullptr,
         0.5,
         21,
         {4.2, 6.3},
         "0.273",
         "18.375",
         "0",
         "",
         0,
         "0.7459",
         "19.3939"},
        {"units: above the last bracket",
         "Bn",
         true,
         {{"ACIDO", "0.05", "0,2 g"}, {"VASELINA", "0.01", "0,3 g"}},
         61,
         "La cantidad máxima permitida es: 60",
         0.5,
         60,
         {12, 18},
         "0.78",
         "33",
         "0",
         "",
         0,
         "1.3512",
         "35.1312"},
        {"units: no decimals",
         "Bn",
         true,
         {{"ACIDO", "0.05", "0,2 g"}, {"VASELINA", "0.01", "0,3 g"}},
         2.5,
         "Este grupo de arancel no permite decimales.",
         0.5,
         1,
         {0.2, 0.3},
         "0.013",
         "0",
         "0",
         "",
         0,
         "0",
         "0"},
        {"liquid: the highest container code and the shortest expiry",
         "C",
         true,
         {{"AGUA", "0.002", "50 ml", "X", 30}, {"JARABE", "0.004", "50 ml", "O", 60}},
         -1,
         nullptr,
         100,
         100,
         {50, 50},
         "0.30",
         "9",
         "3",
         "O",
         30,
         "0.492",
         "12.792"},
        {"not liquid: no container",
         "A",
         true,
         {{"VASELINA", "0.01", "50 g", "OX", 0}},
         -1,
         nullptr,
         50,
         50,
         {50},
         "0.50",
         "12",
         "0",
         "",
         0,
         "0.50",
         "13.00"},
        {"no rule for the form's group",
         "Z",
         true,
         {acido5, vaselinaCsp},
         -1,
         "Error grave: No se ha econtrado regla de arancel",
         100,
         100,
         {5, 95},
         "1.20",
         "0",
         "0",
         "",
         90,
         "0",
         "0"},
        {"no form at all",
         "",
         true,
         {acido5, vaselinaCsp},
         -1,
         "Error grave: No se ha econtrado regla de arancel",
         100,
         100,
         {5, 95},
         "1.20",
         "0",
         "0",
         "",
         90,
         "0",
         "0"},
        {"an empty formula", "A", true, {}, -1, nullptr, 0, 0, {}, "0", "0", "0", "", 0, "0", "0"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nombre);
        filas(d.MForCom, k.filas);
        const QString forma = QString::fromLatin1(k.forma);
        v.Grupos.clear();
        if (!forma.isEmpty())
            v.Grupos.push_back({QStringLiteral("Forma"), forma.left(1), forma.endsWith(u'n')});
        // -1 leaves no current group, which the valuation reports as a missing fee rule.
        v.GrupoActual = v.Grupos.empty() ? -1 : 0;
        v.Seguro = k.seguro;
        v.Cajas = TCajas{};
        v.Cajas.FactorP = k.seguro ? v.FPSeguro : v.FPParticular;
        v.Recalcula();
        // RevisaCantidad sets the quantity to prepare; a non-negative uniGra then overrides it, so
        // brackets and limits can be reached directly.
        v.RevisaCantidad();
        if (k.uniGra >= 0)
            v.Cajas.UniGra = k.uniGra;
        try {
            v.ValoraFormula();
            EXPECT_EQ(k.error, nullptr);
        } catch (const nrv::Exception& e) {
            ASSERT_NE(k.error, nullptr) << e.Message().toStdString();
            EXPECT_EQ(e.Message(), QString::fromUtf8(k.error));
        }
        // These checks also run after an exception, pinning what a refused valuation leaves
        // behind.
        EXPECT_DOUBLE_EQ(v.Cajas.GrCC, k.grCC);
        EXPECT_DOUBLE_EQ(v.Cajas.UniGra, k.uniGraFin);
        const std::vector<double> vn = valoresN(d.MForCom);
        ASSERT_EQ(vn.size(), k.valorN.size());
        for (std::size_t i = 0; i < vn.size(); ++i)
            EXPECT_NEAR(vn[i], k.valorN[i], 1e-9) << "row " << i;
        EXPECT_EQ(v.Cajas.TImporte, c(k.tImporte));
        EXPECT_EQ(v.Cajas.Arancel, c(k.arancel));
        EXPECT_EQ(v.Cajas.Envase, c(k.envase));
        EXPECT_EQ(v.Envase, QString::fromLatin1(k.codigo));
        EXPECT_EQ(v.Cajas.Caducidad, k.caducidad);
        EXPECT_EQ(v.Cajas.IVA, c(k.iva));
        EXPECT_EQ(v.Cajas.ACobrar, c(k.aCobrar));
    }
    // No case may show a message: these errors surface only as exceptions.
    EXPECT_TRUE(avisos.isEmpty()) << avisos.join(u'|').toStdString();
}

TEST_F(ValoracionTest, PercentagesAboveAHundredStopBeforeTheContainer)
{
    // 60 % + 50 % exceeds 100.
    filas(d.MForCom, {{"AGUA", "0.002", "60 %", "X", 30}, {"JARABE", "0.004", "50 %", "O", 60}});
    v.Grupos = {{QStringLiteral("Jarabes"), QStringLiteral("C"), false}};
    v.GrupoActual = 0;
    v.Cajas.Caducidad = 45;
    v.Envase = QStringLiteral("X");
    v.Cajas.Envase = c("7");
    v.Recalcula();
    // Recalcula warns through the modal, zeroes the weight and stops before the container and
    // expiry step, so the values preset above survive.
    EXPECT_EQ(avisos, QStringList{QStringLiteral("No puede haber más del 100%")});
    EXPECT_EQ(v.Cajas.GrCC, 0);
    // Container code, its price and the expiry are left as they were.
    EXPECT_EQ(v.Cajas.Caducidad, 45);
    EXPECT_EQ(v.Envase, QStringLiteral("X"));
    EXPECT_EQ(v.Cajas.Envase, c("7"));
}

TEST_F(ValoracionTest, ContainerRuleEdges)
{
    struct Caso {
        const char* nombre;
        std::vector<Fila> filas;
        double uniGra;
        const char* codigo;
        const char* precio;
    };
    // 50,5 lies past the first maximum and below the second minimum, yet the expected price 2 is
    // the second rule's X price. 251 lies past every maximum and costs 0. Codes rank OX over O
    // over X whatever the row order, and a lower-case code prices as plain.
    const Caso casos[] = {
        {"up to the first maximum", {{"AGUA", "0.002", "50 ml", "X"}}, 50, "X", "0.40"},
        {"a hair above: the next rule's minimum is above it", {{"AGUA", "0.002", "50 ml", "X"}}, 50.5, "X", "2"},
        {"the last maximum", {{"AGUA", "0.002", "50 ml", "OX"}}, 250, "OX", "4.5"},
        {"beyond every rule", {{"AGUA", "0.002", "50 ml", "OX"}}, 251, "OX", "0"},
        {"a plain container", {{"AGUA", "0.002", "50 ml", ""}}, 80, "", "1"},
        {"codes in any order: O over X", {{"A", "1", "1 ml", "O"}, {"B", "1", "1 l", "X"}}, 10, "O", "0.50"},
        {"OX over O", {{"A", "1", "1 ml", "O"}, {"B", "1", "1 cc", "OX"}, {"C", "1", "1 ml", "X"}}, 10, "OX", "0.60"},
        {"a code in small letters is no code", {{"A", "1", "1 ml", "o"}}, 10, "", "0.30"},
        {"one liquid row makes the formula liquid", {{"A", "1", "10 g", "O"}, {"B", "1", "5 ml"}}, 10, "O", "0.50"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nombre);
        filas(d.MForCom, k.filas);
        v.Cajas.UniGra = k.uniGra;
        v.CalculaEnvCad();
        EXPECT_EQ(v.Envase, QString::fromLatin1(k.codigo));
        EXPECT_EQ(v.Cajas.Envase, c(k.precio));
    }
}

TEST_F(ValoracionTest, PesetasAndFactorP)
{
    filas(d.MForCom, {{"ACIDO", "0.05", "5 %"}, {"VASELINA", "0.01", "csp 100 g"}});
    v.Grupos = {{QStringLiteral("Pomadas"), QStringLiteral("A"), false}};
    v.GrupoActual = 0;
    v.Cajas.FactorP = v.FPSeguro;
    v.Recalcula();
    v.RevisaCantidad();
    v.ValoraFormula();
    // Pesetas are the euro amounts times 166,386, kept unrounded: 1,20 → 199,6632 and 17,628 →
    // 2933,0524.
    EXPECT_EQ(v.Pesetas.TImporte, c("199.6632"));
    EXPECT_EQ(v.Pesetas.Arancel, c("2620.5795"));
    EXPECT_EQ(v.Pesetas.Envase, c("0"));
    EXPECT_EQ(v.Pesetas.ACobrar, c("2933.0524"));
    // Private: the other factor, no new scaling of the rows.
    v.Seguro = false;
    // SetFactorP swaps in the private factor and revalues the fee without rescaling rows: 2 × 10,5
    // = 21, and the total is (1,20 + 21) × 1,04 = 23,088.
    v.SetFactorP();
    EXPECT_EQ(v.Cajas.FactorP, 2);
    EXPECT_EQ(v.Cajas.Arancel, c("21"));
    EXPECT_EQ(v.Cajas.ACobrar, c("23.088"));
}

TEST_F(ValoracionTest, CompruebaPA)
{
    struct Caso {
        const char* nombre;
        bool seguro;
        std::vector<std::pair<bool, bool>> filas; // PA, Seguro
        const char* error;
        bool hayPA, todoSeguro;
    };
    const Caso casos[] = {
        {"covered with an active ingredient", true, {{true, true}, {false, true}}, nullptr, true, true},
        {"no active ingredient", true, {{false, true}}, "No puede haber una formula sin Principio Activo", false, true},
        {"the last uncovered row is named",
         true,
         {{true, false}, {false, false}, {true, true}},
         "'R2' no se puede usar en formulas para la S.S.",
         true,
         false},
        {"private checks nothing", false, {{false, false}}, nullptr, false, false},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nombre);
        d.MForCom.emptyTable();
        int i = 1;
        for (const auto& [pa, seguro] : k.filas) {
            TComponente comp;
            comp.Id = i;
            comp.Nombre = QStringLiteral("R%1").arg(i++);
            comp.PA = pa;
            comp.Seguro = seguro;
            d.MForCom.append();
            d.CompAMForCom(comp);
            d.MForCom.post();
        }
        v.Seguro = k.seguro;
        try {
            v.CompruebaPA();
            EXPECT_EQ(k.error, nullptr);
        } catch (const nrv::Exception& e) {
            ASSERT_NE(k.error, nullptr);
            EXPECT_EQ(e.Message(), QString::fromUtf8(k.error));
        }
        EXPECT_EQ(v.HayPA, k.hayPA);
        EXPECT_EQ(v.TodoSeguro, k.todoSeguro);
    }
}

} // namespace

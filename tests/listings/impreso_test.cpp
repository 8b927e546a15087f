// The monthly printed forms: the economic summary by entity and concept
// with the deductions (worked by hand from the rules), the billing summary
// by bundle with its pairs, the dialog's checks, the reports printed to PDF
// and what a missing or damaged report table does.
#include "ImpresosMesFixture.h"

#include "common/Funciones.h"
#include "common/Mensaje.h"
#include "platform/FileNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>

namespace {

using namespace impresostest;

// The month: type 10 (one prescription of two lines among them), two
// pensioner types, a mutual type, a type of an entity without deductions;
// deliveries 0, 1 and 2.
const std::vector<L> kMes = {
    {10, 1, 1, 6500019, 2, "10", "4", "9", "1", 1},   // orphan article: 4 %
    {10, 1, 2, 6500026, 1, "20", "8", "0", "0", 1},   // 7.5 %
    {10, 1, 2, 1234567, 1, "5", "2", "0", "0", 1},    // same prescription, no deduction
    {20, 1, 1, 6500033, 3, "3.33", "0", "0", "0", 2}, // "si": 7.5 %
    {21, 1, 1, 6500019, 1, "10", "0", "0", "0", 0},   // undelivered
    {110, 1, 1, 6500019, 1, "7.5", "2.25", "0", "0", 2},
    {300, 1, 1, 6500019, 2, "1", "0", "0", "0", 1}, // entity 5: none
};

// One row of MT: entity, concept, prescriptions, then tpvp, taport,
// tpvpref, taportc, tsoe, tmuface as plain decimals (tisfas and tmugeju
// stay 0 here).
struct FilaEco {
    int entidad;
    QString concepto;
    int recetas;
    // Exactly six amounts, in the column order listed above, kept as strings so failures print
    // readably.
    QStringList importes;
    // The defaulted comparison checks every field, so comparing two vectors also checks row order.
    bool operator==(const FilaEco&) const = default;
};

// Lets gtest print a row in failure messages instead of raw bytes.
void PrintTo(const FilaEco& f, std::ostream* os)
{
    *os << f.entidad << " " << f.concepto.toStdString() << " " << f.recetas << " "
        << f.importes.join(u' ').toStdString();
}

class ResumenEconomicoTest : public ImpresosMesTest {
protected:
    // Walks MT from first to eof and returns its rows in table order. On every row it also checks
    // that the two columns left out of FilaEco stay zero.
    std::vector<FilaEco> filasMT()
    {
        std::vector<FilaEco> out;
        eng::MemTable& mt = FImpreso->MT;
        for (mt.first(); !mt.eof(); mt.next()) {
            EXPECT_EQ(mt.field(QStringLiteral("tisfas")).asCurrency(), Currency());
            EXPECT_EQ(mt.field(QStringLiteral("tmugeju")).asCurrency(), Currency());
            QStringList importes;
            for (const char* c : {"tpvp", "taport", "tpvpref", "taportc", "tsoe", "tmuface"})
                importes << mt.field(QString::fromLatin1(c)).asCurrency().toPlainString();
            out.push_back({int(mt.field(QStringLiteral("entidad")).asInt()),
                           mt.field(QStringLiteral("concepto")).asString(),
                           int(mt.field(QStringLiteral("trecetas")).asInt()), importes});
        }
        return out;
    }
};

struct CasoEco {
    const char* nombre;
    int mes; // 0: the settings month
    int entrega;
    bool acumular;
    // As the cases show, 1 asks for euros and 0 for pesetas.
    int moneda;
    std::vector<FilaEco> filas;
};

TEST_F(ResumenEconomicoTest, TotalsByEntityAndConcept)
{
    // The same month data goes in three times: the settings month, the peseta month 200112 and the
    // history month 201005.
    lineas(kMes);
    lineas({{10, 1, 1, 6500019, 1, "1000", "400", "0", "0", 1}, {20, 1, 1, 6500026, 2, "333", "0", "0", "0", 2}},
           200112);
    lineas(kMes, 201005);
    // Worked example, whole month for ACTIVOS. tpvp = 2×10 + 20 + 5 = 45; aport is not multiplied
    // by units, so 4 + 8 + 2 = 14. tsoe = 4% of 20 plus 7.5% of 20 = 0.8 + 1.5 = 2.3.
    // Prescriptions 1 and 2 give 2. PENSIONISTAS: 3×3.33 = 9.99 with 7.5% = 0.74925, shown as
    // 0.7492, plus the undelivered 10 with 0.4. Accumulated cases take deliveries 0 up to the one
    // asked for; the others take only that delivery.
    const CasoEco casos[] = {
        {"whole month accumulated",
         0,
         2,
         true,
         1,
         {{1, "ACTIVOS", 2, {"45", "14", "9", "1", "2.3", "0"}},
          {1, "PENSIONISTAS", 2, {"19.99", "0", "0", "0", "1.1492", "0"}},
          {2, "MUFACE ACTIVOS", 1, {"7.5", "2.25", "0", "0", "0", "0.3"}},
          {5, "OTROS", 1, {"2", "0", "0", "0", "0", "0"}}}},
        {"delivery 1 alone",
         0,
         1,
         false,
         1,
         {{1, "ACTIVOS", 2, {"45", "14", "9", "1", "2.3", "0"}}, {5, "OTROS", 1, {"2", "0", "0", "0", "0", "0"}}}},
        {"delivery 2 alone",
         0,
         2,
         false,
         1,
         {{1, "PENSIONISTAS", 1, {"9.99", "0", "0", "0", "0.7492", "0"}},
          {2, "MUFACE ACTIVOS", 1, {"7.5", "2.25", "0", "0", "0", "0.3"}}}},
        {"delivery 1 accumulated takes the undelivered",
         0,
         1,
         true,
         1,
         {{1, "ACTIVOS", 2, {"45", "14", "9", "1", "2.3", "0"}},
          {1, "PENSIONISTAS", 1, {"10", "0", "0", "0", "0.4", "0"}},
          {5, "OTROS", 1, {"2", "0", "0", "0", "0", "0"}}}},
        // 45 euros = 7487.37 pesetas; every amount converted, deductions on the converted value.
        {"euro month in pesetas",
         0,
         1,
         false,
         0,
         {{1, "ACTIVOS", 2, {"7487.37", "2329.404", "1497.474", "166.386", "382.6878", "0"}},
          {5, "OTROS", 1, {"332.772", "0", "0", "0", "0", "0"}}}},
        {"peseta month as stored",
         200112,
         2,
         true,
         0,
         {{1, "ACTIVOS", 1, {"1000", "400", "0", "0", "40", "0"}},
          {1, "PENSIONISTAS", 1, {"666", "0", "0", "0", "49.95", "0"}}}},
        // 1000 pesetas = 6.0101 euros, 666 = 4.0027 (four decimals).
        {"peseta month in euros",
         200112,
         2,
         true,
         1,
         {{1, "ACTIVOS", 1, {"6.0101", "2.404", "0", "0", "0.2404", "0"}},
          {1, "PENSIONISTAS", 1, {"4.0027", "0", "0", "0", "0.3002", "0"}}}},
        {"history month before June 2010",
         201005,
         2,
         false,
         1,
         {{1, "PENSIONISTAS", 1, {"9.99", "0", "0", "0", "0.7492", "0"}},
          {2, "MUFACE ACTIVOS", 1, {"7.5", "2.25", "0", "0", "0", "0.3"}}}},
    };
    CreaFImpreso();
    for (const CasoEco& c : casos) {
        SCOPED_TRACE(c.nombre);
        // A month of 0 in the table means the settings month.
        FImpreso->AcumulaResEco(c.mes == 0 ? Config->Mes : c.mes, c.entrega, c.acumular, std::int8_t(c.moneda));
        EXPECT_EQ(filasMT(), c.filas);
        // After accumulating, the prescriptions table and mtrapdt must be closed again.
        EXPECT_FALSE(FImpreso->Recetas().active());
        EXPECT_FALSE(FImpreso->mtrapdt.active());
    }
    EXPECT_TRUE(avisos.isEmpty()) << avisos.join(u'\n').toStdString();
}

TEST(PlantillaResumenEconomicoTest, FromJune2010TheDeductionsForm)
{
    // Months before 201006 use the "Resumen Económico" template. From 201006 on, "ResEcocondes" is
    // used, including later years.
    const std::pair<int, const char*> casos[] = {{200112, "Resumen Económico"},
                                                 {201005, "Resumen Económico"},
                                                 {201006, "ResEcocondes"},
                                                 {201012, "ResEcocondes"},
                                                 {201101, "ResEcocondes"}};
    for (const auto& [mes, nombre] : casos)
        EXPECT_EQ(PlantillaResumenEconomico(mes), QString::fromUtf8(nombre)) << mes;
}

// Printed through the month control's call: the template of the month, the
// variables of the call and the figures of MT on the page.
TEST_F(ResumenEconomicoTest, PrintsTheFormOfTheMonth)
{
    lineas(kMes);
    lineas(kMes, 201005);
    struct Caso {
        int mes;
        QStringList muestra, oculta;
    };
    // For 201005, delivery 2 alone gives 9.99 + 7.5 = 17.49 in total and 17.49 − 2.25 = 15.24
    // after aport. That form shows no "SOE" column.
    const Caso casos[] = {
        {201006,
         {"RESUMEN ECONÓMICO", "6/2010", "SERVICIO DE SALUD", "ACTIVOS", "45,00", "2,30", "MUGEJU", "0,30", "64,99",
          "54,49", "SOE", "Importes en euros"},
         {}},
        {201005, {"RESUMEN ECONÓMICO", "5/2010", "MUFACE ACTIVOS", "17,49", "15,24"}, {"SOE"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mes);
        trabajos = 1;
        // Prints with delivery 2, accumulating only when the month is the settings month, in
        // euros. Afterwards the dialog fields show the values of the call.
        CreaFImpreso()->Imprimir(tiREconomico, c.mes, 2, c.mes == Config->Mes, 1);
        const QStringList pdf = impresos();
        ASSERT_EQ(pdf.size(), 1);
        for (const QString& t : c.muestra)
            EXPECT_TRUE(pdf[0].contains(t)) << t.toStdString() << "\n" << pdf[0].toStdString();
        for (const QString& t : c.oculta)
            EXPECT_FALSE(pdf[0].contains(t)) << t.toStdString();
        EXPECT_EQ(FImpreso->EMes->text(), MesAStr(c.mes));
        EXPECT_EQ(FImpreso->EEntrega->text(), QStringLiteral("2"));
        EXPECT_EQ(FImpreso->cbMoneda->currentText(), QStringLiteral("Euros"));
    }
    EXPECT_TRUE(errores.isEmpty()) << errores.join(u'\n').toStdString();
}

// A line whose type, concept or entity the report tables lack, and report
// tables missing or damaged: "Error: " + the message, and nothing prints.
struct CasoError {
    const char* nombre;
    L linea;
    std::function<void(ImpresosMesTest&)> dano;
    const char* mensaje; // what follows "Error: " (empty: the engine's text)
};

void PrintTo(const CasoError& c, std::ostream* os)
{
    *os << c.nombre;
}

class ErrorEconomicoTest : public ImpresosMesTest, public ::testing::WithParamInterface<CasoError> {};

TEST_P(ErrorEconomicoTest, PrintsNothing)
{
    const CasoError& c = GetParam();
    // Each case has exactly one month line, whose type, concept or entity is what the damage step
    // breaks.
    lineas({c.linea});
    if (c.dano)
        c.dano(*this);
    trabajos = 1;
    // The print must fail with an exception and report the error only once, through avisos.
    EXPECT_ANY_THROW(CreaFImpreso()->Imprimir(tiREconomico, Config->Mes, 2, true, 1));
    ASSERT_EQ(avisos.size(), 1);
    const QString esperado = QStringLiteral("Error: ") + QString::fromUtf8(c.mensaje);
    if (*c.mensaje) {
        // Avisos hold "text|caption", so only the text before the bar is compared.
        EXPECT_EQ(avisos[0].section(u'|', 0, 0), esperado);
    } else {
        EXPECT_TRUE(avisos[0].startsWith(esperado)) << avisos[0].toStdString();
        // With no fixed text, the message must carry more than "Error: " and its separator, so it
        // says what failed.
        EXPECT_GT(avisos[0].size(), esperado.size() + 1) << "the message says what failed";
    }
    // No dialog opens and no PDF is written when the print fails.
    EXPECT_EQ(dialogos, 0);
    EXPECT_TRUE(impresos().isEmpty());
    EXPECT_FALSE(FImpreso->Recetas().active());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ErrorEconomicoTest,
    ::testing::Values(
        CasoError{"TypeWithoutConcept", {99, 1, 1, 6500019, 1, "1"}, nullptr, "No existe el tipo de receta"},
        CasoError{"ConceptMissing",
                  {98, 1, 1, 6500019, 1, "1"},
                  [](ImpresosMesTest& fx) {
                      // Type 98 maps to concept 77, which concepto.dbf lacks.
                      fx.filas(QStringLiteral("trapdt.dbf"), {"tr", "concepto"}, {{98, 77}});
                  },
                  "No existe el concepto"},
        CasoError{"EntityMissing",
                  {97, 1, 1, 6500019, 1, "1"},
                  [](ImpresosMesTest& fx) {
                      // Type 97 maps to concept 76, which exists but names entity 9, which has no
                      // row in the entities table.
                      fx.filas(QStringLiteral("trapdt.dbf"), {"tr", "concepto"}, {{97, 76}});
                      fx.filas(QStringLiteral("concepto.dbf"), {"clave", "entidad", "orden", "descripcio", "trs"},
                               {{76, 9, 1, "SIN ENTIDAD", "97"}});
                  },
                  "No existe la entidad"},
        CasoError{"ConceptTableMissing",
                  {10, 1, 1, 6500019, 1, "1"},
                  [](ImpresosMesTest& fx) { QFile::remove(fx.env.path(QStringLiteral("concepto.dbf"))); },
                  ""},
        CasoError{"EntityTableDamaged",
                  {10, 1, 1, 6500019, 1, "1"},
                  [](ImpresosMesTest& fx) {
                      // The file exists but its bytes are not a dBase table.
                      fx.env.writeFile(QStringLiteral("entidades.dbf"), QByteArray("no es una tabla dBase"));
                  },
                  ""}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// ---- the dialog ----

TEST_F(ResumenEconomicoTest, DialogChecksThenPrintsWithItsValues)
{
    lineas(kMes);
    CreaFImpreso();
    // Currency 'E' makes the dialog's currency combo show "Euros".
    Config->Moneda = QLatin1Char('E');
    struct Caso {
        const char* entrega;
        const char* mes;
        QStringList avisos;
        int impresos;
        bool sinAlmacen = false; // the template store is gone: the print fails
    };
    // Delivery must be 1 or 2. A month without lines gives a "Datos" notice. "13/2010" gives no
    // notice but one format error. A missing template store gives "Error leyendo impreso". Only
    // the last case prints.
    const Caso casos[] = {
        {"3", "6/2010", {"El valor máximo de la entrega debe ser 2|Error"}, 0},
        {"0", "6/2010", {"El valor mínimo de la entrega debe ser 1|Error"}, 0},
        {"1", "4/2010", {"No existen datos del mes 4/2010|Datos"}, 0},
        {"1", "13/2010", {}, 0},
        {"1", "6/2010", {"Error leyendo impreso"}, 0, true},
        {"1", "6/2010", {}, 1},
    };
    const QString almacen = env.path(QStringLiteral("Impresos.dat"));
    QStringList captions;
    // When the dialog itself is run modally, every case is played inside that modal run, and the
    // dialog is then cancelled. All other requests go to the fixture's responde.
    nrv::ModalScript::SetResponder([&](const nrv::ModalRequest& r) {
        if (r.widget == FImpreso.data()) {
            captions << r.caption;
            FImpreso->show();
            // The dialog opens on the settings month, delivery 2 and accumulation checked.
            EXPECT_EQ(FImpreso->EMes->text(), QStringLiteral("6/2010"));
            EXPECT_EQ(FImpreso->EEntrega->text(), QStringLiteral("2"));
            EXPECT_TRUE(FImpreso->CBAcumular->isChecked());
            for (const Caso& c : casos) {
                avisos.clear();
                errores.clear();
                FImpreso->EEntrega->setText(QString::fromLatin1(c.entrega));
                FImpreso->EMes->setText(QString::fromLatin1(c.mes));
                FImpreso->CBAcumular->setChecked(false);
                trabajos = 1;
                if (c.sinAlmacen)
                    QFile::rename(almacen, almacen + QStringLiteral(".fuera"));
                FImpreso->BImprimir->click();
                if (c.sinAlmacen)
                    QFile::rename(almacen + QStringLiteral(".fuera"), almacen);
                if (c.sinAlmacen && !avisos.isEmpty())
                    avisos[0] = avisos[0].section(u':', 0, 0); // the rest names the file
                EXPECT_EQ(avisos, c.avisos) << c.entrega << " " << c.mes;
                // After every outcome, including failures, the wait cursor is gone, the panel is
                // shown, the progress bar is hidden and Progreso is cleared.
                EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
                EXPECT_EQ(impresos().size(), c.impresos) << c.mes;
                EXPECT_TRUE(FImpreso->Panel->isVisibleTo(FImpreso));
                EXPECT_FALSE(FImpreso->fProgressBar->isVisibleTo(FImpreso));
                EXPECT_EQ(FImpreso->Progreso, nullptr);
                if (QString::fromLatin1(c.mes) == QLatin1String("13/2010")) {
                    EXPECT_EQ(errores.size(), 1); // the month's format error
                }
            }
            FImpreso->hide();
            return nrv::ModalAnswer{nrv::mrCancel, {}};
        }
        return responde(r);
    });
    FImpreso->Impreso(QStringLiteral("R. Económico"), tiREconomico);
    // Exactly one modal run of the dialog, with the caption given to Impreso.
    EXPECT_EQ(captions, QStringList{QStringLiteral("R. Económico")});
    EXPECT_EQ(FImpreso->cbMoneda->currentText(), QStringLiteral("Euros"));
}

// ---- the billing summary ----

TEST_F(ResumenEconomicoTest, BillingSummaryRowsAndPairs)
{
    // Type 10: three bundles (an odd number); type 20: one bundle; type 21
    // is defined but has no line; 110 is mutual and appears like any other.
    lineas({{10, 1, 1, 7123456, 2, "10", "0", "0", "0", 1},
            {10, 1, 2, 6500019, 1, "5", "0", "0", "0", 1},
            {10, 1, 2, 6500026, 1, "1", "0", "0", "0", 1},
            {10, 2, 1, 6500019, 3, "2", "0", "0", "0", 2},
            {10, 3, 1, 6500019, 1, "4", "0", "0", "0", 2},
            {20, 1, 1, 6500033, 1, "7", "0", "0", "0", 1},
            {110, 1, 1, 6500019, 1, "3", "0", "0", "0", 0}});
    // Delivery 2 accumulated, so type 110 with delivery 0 is counted too.
    CreaFImpreso()->AcumulaPares(Config->Mes, 2, true, 1);
    QStringList filas;
    eng::MemTable& p = FImpreso->mtPares;
    for (p.first(); !p.eof(); p.next())
        filas << QStringList{p.field(QStringLiteral("TipoReceta")).asString(),
                             p.field(QStringLiteral("Paquete")).asString(),
                             p.field(QStringLiteral("Recetas")).asString(),
                             p.field(QStringLiteral("Codigos")).asString(),
                             p.field(QStringLiteral("SumaPVP")).asCurrency().toPlainString()}
                     .join(u'/');
    // 7123456 x 2 adds 345 x 2 = 690 to the control sum.
    EXPECT_EQ(filas, (QStringList{"10/1/2/693/26", "10/2/1/3/6", "10/3/1/1/4", "20/1/1/3/7", "110/1/1/1/3"}));

    trabajos = 1;
    FImpreso->Imprimir(tiRFacturacion, Config->Mes, 2, true, 1);
    const QStringList pdf = impresos();
    ASSERT_EQ(pdf.size(), 1);
    const QString t = pdf[0].simplified();
    for (const char* s :
         {"RESUMEN DE FACTURACIÓN", "Tipo de receta 10: TIPO 10", "Tipo de receta 110: TIPO 110", "26,00"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s << "\n" << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("TIPO 21")));
    // Bundles 1 + 2 of type 10: 32,00 beside bundle 2, control 693 + 3 = 696;
    // bundle 3 and the one bundle of type 20 complete no pair.
    const QStringList renglones = pdf[0].split(u'\n');
    // Returns the first text line whose simplified form starts with the given prefix, or an empty
    // string if none does.
    auto renglon = [&](const QString& empieza) {
        for (const QString& r : renglones)
            if (r.simplified().startsWith(empieza))
                return r.simplified();
        return QString();
    };
    EXPECT_EQ(renglon(QStringLiteral("2 1 3 6,00")), QStringLiteral("2 1 3 6,00 32,00 696"));
    EXPECT_EQ(renglon(QStringLiteral("3 1 1 4,00")), QStringLiteral("3 1 1 4,00"));
    EXPECT_EQ(renglon(QStringLiteral("1 2 693 26,00")), QStringLiteral("1 2 693 26,00"));
    // The pairs table is closed once the print ends.
    EXPECT_FALSE(FImpreso->mtPares.active());
}

// PARES and PARESC keep their own pair; a reset flag of 1 starts a new pair,
// and a first value without it completes the pair opened by the print.
TEST_F(ResumenEconomicoTest, PairFunctions)
{
    CreaFImpreso();
    struct Paso {
        const char* funcion;
        const char* x;
        int r;
        const char* resultado;
    };
    // Trace: the print left an open pair at 0, so PARES(5) completes it with 5. A reset opens 2.5,
    // and 1.25 completes it to 3.75. PARESC runs its own pair: 100 then 107. The bare 9 opens a
    // new pair, which the reset of 4 replaces, and 6 makes 10.
    const Paso pasos[] = {
        {"PARES", "5", 0, "5"},    {"PARES", "2.5", 1, ""}, {"PARESC", "100", 1, ""}, {"PARES", "1.25", 0, "3.75"},
        {"PARESC", "7", 0, "107"}, {"PARES", "9", 0, ""},   {"PARES", "4", 1, ""},    {"PARES", "6", 0, "10"},
    };
    // Sets the state the print leaves behind: a pair opened with value zero in both functions.
    FImpreso->SegundoPar = FImpreso->SegundoParC = true;
    FImpreso->ValorPar = FImpreso->ValorParC = Currency();
    for (const Paso& p : pasos) {
        SCOPED_TRACE(std::string(p.funcion) + "(" + p.x + ")");
        nrv::report::Value v;
        FImpreso->frReportUserFunction(QString::fromLatin1(p.funcion), {QString::fromLatin1(p.x), QString::number(p.r)},
                                       v);
        // An empty result shows as the two-quote string.
        const QString esperado = *p.resultado ? QString::fromLatin1(p.resultado) : QStringLiteral("''");
        EXPECT_EQ(v.toString(), esperado);
    }
}

} // namespace

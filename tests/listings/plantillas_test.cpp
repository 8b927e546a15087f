// The default templates: every name the system prints is there, each reads
// back from the store file nrv-impresos writes, and each prepares over
// sample rows into A4 pages whose PDF text shows its headings and data.
// NRV_KEEP_PDF=<folder> keeps the PDF files for a look.
#include "common/Config.h"
#include "components/VXStreamCol.h"
#include "listings/Impresora.h"
#include "listings/Listados.h"
#include "listings/templates/Impresos.h"
#include "report/Report.h"
#include "tests/report/ReportTestUtil.h"
#include "tests/support/TestEnv.h"

#include <QBuffer>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <map>
#include <memory>

using namespace nrv::report;

namespace {

// One template's sample data. datos maps each dataset name to its columns and rows, variables
// answers report variables, and textos lists what must appear in the PDF.
struct Muestra {
    QString nombre;
    // dataset -> (columns, rows)
    std::map<QString, std::pair<QStringList, std::vector<std::vector<Value>>>> datos;
    QMap<QString, Value> variables;
    QStringList textos; // what the PDF must show
};

// Parses a point-decimal literal, for example "12.50", into a Currency.
nrv::Currency C(const char* t)
{
    return nrv::Currency::parseDecimal(QString::fromLatin1(t));
}

// Builds one sample per shipped template, with inputs whose printed totals can be worked out by
// hand.
std::vector<Muestra> muestras()
{
    std::vector<Muestra> m;
    const QStringList lineas = {"TipoReceta", "Paquete", "Orden", "Codigo",  "Nombre",   "Cicero",
                                "Envases",    "PVP",     "Aport", "Entrega", "NumReceta"};
    std::vector<std::vector<Value>> filas;
    // 3 bundles × 4 orders give 12 rows, with codes 654322 to 654325 and Cicero set only for order
    // 2. That is why "Revisión" shows "Líneas: 12" and its last row, "ARTICULO 3-4".
    for (int p = 1; p <= 3; ++p)
        for (int o = 1; o <= 4; ++o)
            filas.push_back({10, p, o, 654321 + o, QStringLiteral("ARTICULO %1-%2").arg(p).arg(o), o == 2, 2,
                             C("12.50"), C("1.25"), 0, QStringLiteral("R%1").arg(o)});
    m.push_back(
        {"Tipos de Receta",
         {{"frDSTipoRec",
           {{"TipoReceta", "Nombre", "Paquete", "PaqueteN", "Aport", "AportMax", "Entrega", "Grupo", "Familia"},
            {{1, "ACTIVOS", 3, 1, 40, C("2.64"), 0, "A", 0}, {2, "PENSIONISTAS", 7, 1, 0, C("0"), 1, "P", 0}}}}},
         {},
         {"Tipos de Receta", "PENSIONISTAS", "Tipos de receta: 2"}});
    // 1234.5 must print as "1.234,50": dot for thousands, comma for decimals.
    m.push_back({"Artículos",
                 {{"frDBNomenclator",
                   {{"Codigo", "Nombre", "Familia", "Situación", "Envases", "PVP", "PVPRef"},
                    {{654321, "ASPIRINA 500 MG 20 COMP", 1, "AB", 1, C("3.20"), C("2.90")},
                     {712345, "AMOXICILINA 500 MG", 2, "AB", 1, C("1234.5"), C("0")}}}}},
                 {},
                 {"ASPIRINA 500 MG 20 COMP", "1.234,50", "Artículos: 2"}});
    m.push_back({"Listado", {}, {{"TITULO", "Diferencias de precio"}}, {"Diferencias de precio"}});
    m.push_back({"Etiqueta Disco",
                 {},
                 {{"MES", "3/2002"}, {"ENTREGA", "Todas"}},
                 {"Farmacia nº 123", "Mes: 3/2002", "Entrega: Todas"}});
    m.push_back({"Tiras Normales", {{"frDBDRecetas", {lineas, filas}}}, {}, {"NF: 123", "P: 3", "654322", "Suma:"}});
    m.push_back(
        {"Tiras Nombre", {{"frDBDRecetas", {lineas, filas}}}, {}, {"Listado de Grupos", "ARTICULO 2-3", "Grupo 2"}});
    m.push_back({"Rotación",
                 {{"frDBDataSet",
                   {{"codigo", "nombre", "pvp", "tpvp", "Rec1", "Rec2", "Rec3", "trecetas"},
                    {{654321, "ASPIRINA", C("3.20"), C("32"), 4, 3, 3, 10},
                     {712345, "IBUPROFENO", C("2"), C("12"), 2, 2, 2, 6}}}}},
                 {{"MINIMO", 5},
                  {"MESI", "1/2002"},
                  {"MESF", "3/2002"},
                  {"MES1", "3/2002"},
                  {"MES2", "2/2002"},
                  {"MES3", "1/2002"}},
                 {"Informe de Rotación", "IBUPROFENO", "De 1/2002 a 3/2002"}});
    // The price column adds up to 800 + 1200 = 2.000,00.
    m.push_back({"Tramos",
                 {{"frDBTramos",
                   {{"Inicial", "Final", "Cantidad", "PVP", "Aportacion"},
                    {{C("0"), C("10"), 120, C("800"), C("80")}, {C("10.01"), C("50"), 40, C("1200"), C("100")}}}}},
                 {{"MESI", "1/2002"}, {"MESF", "3/2002"}},
                 {"Tramos de Precio", "2.000,00", "euros"}});
    std::vector<std::vector<Value>> mutuas;
    for (int o = 1; o <= 3; ++o)
        mutuas.push_back({150, 1, o, 654321, "ARTICULO MUTUA", false, 1, C("10"), C("3"), 0, "N123"});
    m.push_back({"Mutuas", {{"frDBRecetas", {lineas, mutuas}}}, {}, {"Recetas de Mutuas", "TIPO 150", "Líneas: 3"}});
    const QStringList eco = {"entidad",  "nentidad", "orden",  "idconcepto", "concepto", "trs",
                             "trecetas", "tpvp",     "taport", "tpvpref",    "taportc",  "tafecta",
                             "tsoe",     "tmuface",  "tisfas", "tmugeju"};
    // The two SERVICIO DE SALUD rows add up to 1500 + 900 = 2.400,00, the figure "Resumen
    // Económico" must show.
    std::vector<std::vector<Value>> ecoFilas = {{1, "SERVICIO DE SALUD", 1, 10, "ACTIVOS", 0, 100, C("1500"), C("300"),
                                                 C("0"), C("0"), "", C("60"), C("0"), C("0"), C("0")},
                                                {1, "SERVICIO DE SALUD", 2, 11, "PENSIONISTAS", 0, 50, C("900"), C("0"),
                                                 C("0"), C("0"), "", C("36"), C("0"), C("0"), C("0")},
                                                {2, "MUFACE", 1, 20, "MUFACE ACTIVOS", 0, 10, C("200"), C("60"), C("0"),
                                                 C("0"), "", C("0"), C("8"), C("0"), C("0")}};
    m.push_back({"Resumen Económico",
                 {{"frDBDataSet", {eco, ecoFilas}}},
                 {},
                 {"RESUMEN ECONÓMICO", "PENSIONISTAS", "2.400,00"}});
    m.push_back(
        {"ResEcocondes", {{"frDBDataSet", {eco, ecoFilas}}}, {}, {"RESUMEN ECONÓMICO", "MUFACE ACTIVOS", "MUGEJU"}});
    m.push_back({"Resumen de Facturación",
                 {{"frDBQPares",
                   {{"TipoReceta", "Paquete", "Recetas", "Codigos", "SumaPVP"},
                    {{1, 1, 25, 4567, C("250.5")}, {1, 2, 25, 3456, C("300")}, {2, 1, 10, 999, C("80")}}}}},
                 {},
                 {"RESUMEN DE FACTURACIÓN", "250,50", "TIPO 2"}});
    // Here too 1500 + 900 = 2.400,00. The second dataset, "Grupo", supplies the entity name.
    m.push_back(
        {"Estadillo",
         {{"frDBRecetas",
           {{"grupo", "entidad", "orden", "descripcio", "TotalRecetas", "Precintos", "TotalPVP", "SumaCodigos"},
            {{1, 1, 1, "ACTIVOS", 100, 120, C("1500"), 4567}, {1, 1, 2, "PENSIONISTAS", 50, 60, C("900"), 1234}}}},
          {"Grupo", {{"IDGRUPO", "Descripcion"}, {{1, "SERVICIO DE SALUD"}}}}},
         {},
         {"Estadillo de Entrega", "PENSIONISTAS", "2.400,00", "SERVICIO DE SALUD"}});
    m.push_back(
        {"Revisión", {{"frDBDataSet", {lineas, filas}}}, {}, {"Revisión de Paquetes", "ARTICULO 3-4", "Líneas: 12"}});
    // Liquido adds up to 1200 + 900 = 2.100,00.
    m.push_back({"Facturado",
                 {{"frDBPaquetes",
                   {{"TipoReceta", "Nombre", "Recetas", "TotalPVP", "TotalAportacion", "TotalAportacionC", "Liquido"},
                    {{1, "ACTIVOS", 100, C("1500"), C("300"), C("0"), C("1200")},
                     {2, "PENSIONISTAS", 50, C("900"), C("0"), C("0"), C("900")}}}}},
                 {{"ENTREGA", 0}},
                 {"Facturado por Tipo de Receta", "PENSIONISTAS", "2.100,00"}});
    // Variables shared by both valuation templates. Keys are upper case because the lookup
    // upper-cases the name.
    const QMap<QString, Value> formula = {{"DOCTOR", "Dr. Pérez"},
                                          {"FARMACEUTICO", "L. Gómez"},
                                          {"PACIENTE", "Ana Ruiz"},
                                          {"LIBROREC", "45"},
                                          {"NLOTE", "L-7"},
                                          {"FECHAELAB", "01/03/2002"},
                                          {"FECHACAD", "01/09/2002"},
                                          {"VIAADMIN", "Tópica"},
                                          {"CONSERVACION", "Frío"},
                                          {"OBSERVACIONES", "Ninguna"},
                                          {"COSTE", C("4.5")},
                                          {"HONORARIOS", C("6")},
                                          {"PRECIOENVASE", C("0.8")},
                                          {"IVA", C("0.45")},
                                          {"ACOBRAR", C("11.75")},
                                          {"FORMULA", "Crema de urea 10%"},
                                          {"PRECIOEXCIPIENTE", C("1")},
                                          {"FORMAFAR", "Cremas"},
                                          {"FMKDV", "FKDV"}};
    const std::pair<QStringList, std::vector<std::vector<Value>>> composicion = {
        {"Nombre", "Cantidad", "ValorN", "Precio", "Importe"},
        {{"UREA", "10,00 %", 10.0, C("0.25"), C("2.5")}, {"VASELINA", "CSP 100,00 g", 90.0, C("0.0222"), C("2")}}};
    m.push_back({"Valoración",
                 {{"frDBMForCom", composicion}},
                 formula,
                 {"Crema de urea 10%", "CSP 100,00 g", "90,00", "0,0222", "11,75", "Ana Ruiz", "Etiqueta del envase"}});
    m.push_back({"ValoraciónSS", {{"frDBMForCom", composicion}}, formula, {"FKDV", "Cremas", "Excipientes", "1,00"}});
    // Every value here is already text, so the template prints it unformatted.
    m.push_back({"Galenicos",
                 {},
                 {{"CANTIDAD", "100"},
                  {"COMPONENTE", "Alcohol 70º"},
                  {"PRECIO", "1,20"},
                  {"ENVASE", "0,50"},
                  {"IVA", "0,07"},
                  {"ACOBRAR", "1,77"}},
                 {"Productos Galénicos", "Alcohol 70º", "1,77"}});
    return m;
}

// Uses its own TConfig as the global Config and resets the global in TearDown, so the pointer
// never outlives the object.
class PlantillasTest : public nrvtest::EnvTest {
protected:
    void SetUp() override
    {
        cfg_ = std::make_unique<TConfig>(nullptr);
        cfg_->Nombre = QStringLiteral("FARMACIA CENTRAL");
        cfg_->NumeroFarmacia = 123;
        cfg_->Direccion = QStringLiteral("Calle Mayor 1");
        cfg_->Poblacion = QStringLiteral("Ourense");
        cfg_->CodigoPostal = QStringLiteral("32001");
        cfg_->Moneda = QLatin1Char('E');
        cfg_->MonedaFormato = QStringLiteral(",0.##");
        cfg_->Mes = 200203;
        Config = cfg_.get();
    }
    void TearDown() override { Config = nullptr; }

    std::unique_ptr<TConfig> cfg_;
};

TEST_F(PlantillasTest, EveryNameOfTheSystemShipsOnce)
{
    const QStringList esperados = {
        "Tipos de Receta", "Artículos", "Listado",   "Etiqueta Disco",    "Tiras Normales", "Tiras Nombre",
        "Rotación",        "Tramos",    "Mutuas",    "Resumen Económico", "ResEcocondes",   "Resumen de Facturación",
        "Estadillo",       "Revisión",  "Facturado", "Valoración",        "ValoraciónSS",   "Galenicos"};
    QStringList nombres = NombresImpresos();
    // The counts must match as well, so no unexpected name ships and none of the 18 appears twice.
    EXPECT_EQ(nombres.size(), esperados.size());
    for (const QString& n : esperados)
        EXPECT_EQ(nombres.count(n), 1) << n.toStdString();
}

TEST_F(PlantillasTest, StoreFileOfTheToolHoldsEveryTemplate)
{
    // Runs the tool on the test's data directory, which writes Impresos.dat there. The test allows
    // it 30 seconds.
    const QString tool = nrvtest::buildBin() + QStringLiteral("/nrv-impresos");
    ASSERT_TRUE(QFileInfo::exists(tool));
    QProcess p;
    p.start(tool, {env.dataDir()});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QByteArray bytes = env.readFile(QStringLiteral("Impresos.dat"));
    // At least 6 bytes are needed before the header can be checked.
    ASSERT_GE(bytes.size(), 6);
    EXPECT_EQ(bytes.left(2), QByteArray("& ")); // compressed, not enciphered

    // LeeImpreso reads from DirDatos, which is cleared again afterwards.
    DirDatos = env.dataDir();
    for (const auto& [nombre, plantilla] : ImpresosPorDefecto()) {
        Report r;
        LeeImpreso(nombre, r);
        // Each template read back from the file must equal its built-in default.
        EXPECT_EQ(r.templ(), plantilla) << nombre.toStdString();
    }
    DirDatos.clear();
}

TEST_F(PlantillasTest, EachTemplateRendersOnA4WithItsData)
{
    if (rt::pdftotext().isEmpty())
        GTEST_SKIP() << "pdftotext missing";
    // When set, the PDFs are written to that folder instead of the data directory.
    const QString keep = qEnvironmentVariable("NRV_KEEP_PDF");
    std::map<QString, ReportTemplate> plantillas;
    for (auto& [n, t] : ImpresosPorDefecto())
        plantillas[n] = t;
    // A listings form with no parent supplies the shared report functions and the strip-line
    // handling.
    TFListados listados(nullptr);
    for (const Muestra& m : muestras()) {
        SCOPED_TRACE(m.nombre.toStdString());
        ASSERT_TRUE(plantillas.count(m.nombre));
        Report r;
        r.setTemplate(plantillas[m.nombre]);
        // Tables and sources live until the end of the sample, so the pointers given to
        // setDataSource stay valid while the report prepares and exports. unique_ptr keeps each
        // table at a fixed address even as the vectors grow.
        std::vector<std::unique_ptr<MemoryTable>> tablas;
        std::vector<std::unique_ptr<MemoryRowSource>> fuentes;
        for (const auto& [ds, contenido] : m.datos) {
            tablas.push_back(std::make_unique<MemoryTable>(contenido.first));
            for (const auto& fila : contenido.second)
                tablas.back()->append(fila);
            fuentes.push_back(std::make_unique<MemoryRowSource>(*tablas.back()));
            r.setDataSource(ds, fuentes.back().get());
        }
        // Sample variables come first. Any other name falls back to VariablesInforme.
        r.setOnGetValue([&](const QString& n, Value& v) {
            auto it = m.variables.find(n.toUpper());
            if (it != m.variables.end())
                v = *it;
            else
                VariablesInforme(n, v);
        });
        // NOMBRETIPORECETA evaluates its argument and returns a quoted 'TIPO n'. PARES and PARESC
        // return an empty literal, and any other name goes to the listings form.
        r.setOnUserFunction([&](const QString& n, const QStringList& args, Value& res) {
            if (n == QLatin1String("NOMBRETIPORECETA"))
                res = QStringLiteral("'TIPO %1'").arg(r.evaluate(args.value(0)).toInt());
            else if (n == QLatin1String("PARES") || n == QLatin1String("PARESC"))
                res = QStringLiteral("''");
            else
                listados.frReportUserFunction(r, n, args, res);
        });
        // The second line contains brackets, and the test checks that it is printed exactly as
        // written.
        QStringList listadoLineas = {"Línea primera", "Línea [segunda]"};
        r.setOnEnterRect([&](QStringList& lineas, const ReportObject&) {
            // Only the Listado memo whose first line is "[Texto]" is replaced. The strip templates
            // pass their rectangles to the listings form.
            if (m.nombre == QLatin1String("Listado") && !lineas.isEmpty() && lineas.first() == QLatin1String("[Texto]"))
                lineas = listadoLineas;
            else if (m.nombre.startsWith(QLatin1String("Tiras")))
                listados.frReportTirasEnterRect(lineas);
        });
        ASSERT_NO_THROW(r.prepare());
        const PreparedReport& p = r.prepared();
        ASSERT_GE(p.pageCount(), 1);
        // Taking the shorter and longer sides accepts either orientation. A4 is 210 × 297 mm.
        const double w = std::min(p.page.width, p.page.height), h = std::max(p.page.width, p.page.height);
        EXPECT_EQ(w, 210);
        EXPECT_EQ(h, 297);
        const QString pdf =
            (keep.isEmpty() ? env.dataDir() : QDir(keep).absolutePath() + u'/') + m.nombre + QStringLiteral(".pdf");
        r.exportPdf(pdf);
        const QString texto = rt::pdfText(pdf);
        for (const QString& t : m.textos) {
            EXPECT_TRUE(texto.contains(t)) << t.toStdString() << "\n" << texto.toStdString();
        }
        if (m.nombre == QLatin1String("Listado")) {
            EXPECT_TRUE(texto.contains(QStringLiteral("Línea [segunda]")));
        }
        // Every item lies on the sheet.
        for (const PreparedPage& pg : p.pages) {
            for (const PreparedItem& it : pg.items) {
                EXPECT_GE(it.x, 0);
                EXPECT_LE(it.x + it.w, p.page.width + 0.01);
                EXPECT_LE(it.y + it.h, p.page.height + 0.01);
            }
        }
    }
}

} // namespace

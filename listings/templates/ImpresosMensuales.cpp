/*
 * Builds the default monthly forms: the economic summary (portrait, or landscape with deduction
 * columns), the billing summary, and the delivery statement. Each one pushes the same sequence of
 * bands: cabecera, cabeceraGrupo, the column header and data band from columnas, pieGrupo, and
 * resumen. A Columna carries a heading, width, cell text, alignment, format and the expression to
 * total. One vector therefore drives the headings, the cells, the group subtotals and the grand
 * total. The page width ancho is passed in, so the helpers serve both orientations.
 */
#include "listings/templates/ImpresosMensuales.h"

#include "report/TemplateKit.h"

using namespace nrv::report;
using nrv::report::kit::BandBuilder;
using nrv::report::kit::MemoStyle;

namespace {

const QString Dinero = QStringLiteral(",0.00");
const QString Entero = QStringLiteral(",0.");
constexpr double Vertical = 190; // A4 portrait between the margins
// 20 less than the 297 page width set for the landscape form, just as 190 is 20 less than the 210
// of portrait.
constexpr double Apaisado = 277; // A4 landscape

// A form's memo: centred on its height, wrapping its text, in a box when marco.
MemoStyle letra(double size = 8.5, HAlign a = HAlign::Left, const QString& formato = QString(), bool marco = false)
{
    // Without marco the frame is the default Frame{}; with it, a 0.25 box on all four flags.
    return {.size = size,
            .align = a,
            .vAlign = VAlign::Center,
            .frame = marco ? Frame{true, true, true, true, 0.25} : Frame{},
            .format = formato};
}

MemoStyle etiqueta(HAlign a = HAlign::Left)
{
    return letra(6.5, a);
}

MemoStyle negrita(double size, HAlign a = HAlign::Left, const QString& formato = QString(), bool marco = false)
{
    MemoStyle s = letra(size, a, formato, marco);
    s.bold = true;
    return s;
}

// An empty framed box.
const MemoStyle Marco = letra(8.5, HAlign::Left, QString(), true);

// The framed heading of every page: the pharmacy on the left, the form's
// name with the month, the delivery and the currency in boxes on the right.
Band cabecera(const QString& titulo, double ancho, const QString& moneda)
{
    // The right block is always 80 wide: it starts at 110 in portrait and at 197 in landscape.
    const double der = ancho - 80; // where the right block starts
    BandBuilder b(BandKind::PageHeader, 40);
    b.memo(0, 0, ancho, 33, QString(), Marco);
    b.line(der, 0, 0, 33, 0.25);
    b.memo(3, 1.5, der - 6, 6.5, QStringLiteral("[NOMBREFARMACIA]"), negrita(11));
    b.memo(3, 8.5, der - 6, 4.5, QStringLiteral("Farmacia nº [NUMEROFARMACIA]        N.I.F. [NIFFARMACIA]"), letra());
    b.memo(3, 13.5, der - 6, 4.5, QStringLiteral("[DIRFARMACIA]"), letra());
    b.memo(3, 18.5, der - 6, 4.5, QStringLiteral("[CPFARMACIA]  [POBLACIONFARMACIA]"), letra());
    b.memo(3, 23.5, der - 6, 4.5, QStringLiteral("Teléfono [TELFARMACIA]"), letra());
    b.memo(der, 1.5, 80, 8, titulo, negrita(12, HAlign::Center));
    const std::pair<QString, QString> cajas[] = {{QStringLiteral("MES"), QStringLiteral("[MES]")},
                                                 {QStringLiteral("ENTREGA"), QStringLiteral("[ENTREGA]")}};
    // Two 34-wide boxes at der+4 and der+42 leave 4 units on each side of the 80-wide block. Each
    // box has a small label at its top and the value centred below it.
    double x = der + 4;
    for (const auto& [nombre, valor] : cajas) {
        b.memo(x, 11, 34, 13, QString(), Marco);
        b.memo(x + 1, 11.5, 32, 3.5, nombre, etiqueta());
        b.memo(x, 15, 34, 8.5, valor, negrita(11, HAlign::Center));
        x += 38;
    }
    // The currency line sits at y 26, under the boxes that end at 24 and inside the 33-high frame.
    b.memo(der, 26, 80, 5, moneda, etiqueta(HAlign::Center));
    b.memo(0, 34, ancho / 2, 4, QStringLiteral("Fecha de impresión: [DATE]"), etiqueta());
    b.memo(ancho / 2, 34, ancho / 2, 4, QStringLiteral("Hoja [PAGE#] de [TOTALPAGES]"), etiqueta(HAlign::Right));
    return b.band();
}

const QString Importes = QStringLiteral("Importes en [IF(MONEDA = 'P', 'pesetas', 'euros')]");

struct Columna {
    // By default a column is right-aligned, with no format and no sum.
    Columna(QString t, double ancho, QString v, HAlign a = HAlign::Right, QString f = QString(), QString s = QString())
        : titulo(std::move(t)), w(ancho), valor(std::move(v)), align(a), format(std::move(f)), suma(std::move(s))
    {
    }
    QString titulo;
    double w;
    QString valor; // memo text of the data band
    HAlign align;
    QString format;
    QString suma; // expression summed in the totals ("" none)
};

// Ruled column heads and the data band of ds.
void columnas(ReportTemplate& t, const QString& ds, const std::vector<Columna>& cols)
{
    // Every column gets a framed 9-high heading and a framed 5.5-high cell at the same x. The
    // header band is pushed before the data band, between the caller's group header and pieGrupo.
    BandBuilder cab(BandKind::ColumnHeader, 9);
    BandBuilder datos(BandKind::MasterData, 5.5, ds);
    double x = 0;
    for (const Columna& c : cols) {
        cab.memo(x, 0, c.w, 9, c.titulo, negrita(7.5, HAlign::Center, {}, true));
        datos.memo(x, 0, c.w, 5.5, c.valor, letra(8.5, c.align, c.format, true));
        x += c.w;
    }
    t.bands.push_back(cab.band());
    t.bands.push_back(datos.band());
}

// A ruled row of totals under the columns, into b: the label over the
// columns without a sum that lead, each sum under its column.
void filaTotales(BandBuilder& b, const std::vector<Columna>& cols, const QString& rotulo, double y, double alto,
                 double size)
{
    double x = 0, ancho = 0;
    std::size_t i = 0;
    // Collects the width of the leading columns whose suma is empty. If the first column has a
    // sum, the label is 0 wide; if none has one, the label spans all columns and the second loop
    // adds nothing.
    for (; i < cols.size() && cols[i].suma.isEmpty(); ++i)
        ancho += cols[i].w;
    // For example, the Estadillo's Entidad, Orden and Concepto give a label 16+14+66 = 96 wide, so
    // its first sum starts at x 96.
    b.memo(0, y, ancho, alto, rotulo, negrita(size, HAlign::Left, {}, true));
    x = ancho;
    for (; i < cols.size(); ++i) {
        const Columna& c = cols[i];
        // Columns after the label that have no sum still get an empty framed cell, so the ruled
        // row stays unbroken. Billing's two pares columns are an example. Líquido in the portrait
        // form gives "[SUM(frDBDataSet.tpvp-frDBDataSet.taport)]".
        b.memo(x, y, c.w, alto, c.suma.isEmpty() ? QString() : QStringLiteral("[SUM(") + c.suma + u')' + u']',
               negrita(size, HAlign::Right, c.format, true));
        x += c.w;
    }
}

// The grand total and the boxes for the pharmacist's signature and stamp.
Band resumen(const std::vector<Columna>& cols, double ancho, const QString& rotulo = QStringLiteral(" TOTAL GENERAL"))
{
    // The totals row takes y 2–9 and the rule sits at 9.6. Two 85-wide, 30-high boxes start at y
    // 16 and end at 46, inside the 48-high band.
    BandBuilder b(BandKind::Summary, 48);
    filaTotales(b, cols, rotulo, 2, 7, 8.5);
    b.line(0, 9.6, ancho, 0, 0.5);
    const double w = 85, y = 16;
    // The boxes are right-aligned with a gap of 6: the signature box at ancho − 176 and the stamp
    // box at ancho − 85. In portrait that is 14 and 105.
    b.memo(ancho - 2 * w - 6, y, w, 30, QString(), Marco);
    b.memo(ancho - 2 * w - 4, y + 1, w - 4, 4, QStringLiteral("Conforme, el farmacéutico titular"), etiqueta());
    b.memo(ancho - 2 * w - 4, y + 24, w - 4, 5, QStringLiteral("Fdo.: [NOMBREFARMACIA]"), etiqueta());
    b.memo(ancho - w, y, w, 30, QString(), Marco);
    b.memo(ancho - w + 2, y + 1, w - 4, 4, QStringLiteral("Sello de la farmacia"), etiqueta());
    b.memo(ancho - w + 2, y + 24, w - 4, 5, QStringLiteral("[POBLACIONFARMACIA], a [DATE]"), etiqueta());
    return b.band();
}

Band cabeceraGrupo(const QString& nombre, const QString& condicion, const QString& rotulo, double ancho)
{
    BandBuilder b(BandKind::GroupHeader, 9);
    // The name given here is what pieGrupo's group string must match: Entidad, Tipo or Grupo in
    // the forms below.
    b.name(nombre).condition(condicion);
    b.memo(0, 2, ancho, 7, QStringLiteral(" ") + rotulo, negrita(9, HAlign::Left, {}, true));
    return b.band();
}

Band pieGrupo(const QString& grupo, const std::vector<Columna>& cols, const QString& rotulo)
{
    BandBuilder b(BandKind::GroupFooter, 8);
    b.group(grupo);
    filaTotales(b, cols, rotulo, 0, 6, 8);
    return b.band();
}

} // namespace

ReportTemplate ResumenEconomicoPorDefecto(bool deducciones)
{
    ReportTemplate t;
    // deducciones chooses four things: the title, a landscape 297×210 page, six extra columns, and
    // a Líquido that also subtracts the deductions. Otherwise the page is left as ReportTemplate
    // sets it.
    t.title = deducciones ? QStringLiteral("ResEcocondes") : QStringLiteral("Resumen Económico");
    const double ancho = deducciones ? Apaisado : Vertical;
    if (deducciones) {
        t.page.width = 297;
        t.page.height = 210;
    }
    // Ends in '.', so f("tpvp") yields "frDBDataSet.tpvp". The lambda holds d by reference, and d
    // lives for the whole function.
    const QString d = QStringLiteral("frDBDataSet.");
    auto f = [&d](const char* campo) { return d + QString::fromLatin1(campo); };
    const QString deduccion = f("tsoe") + u'+' + f("tmuface") + u'+' + f("tisfas") + u'+' + f("tmugeju");
    // Landscape Líquido is tpvp − taport − (tsoe + tmuface + tisfas + tmugeju). The same
    // expression is both shown in the cell and summed in the totals.
    const QString liquido = deducciones ? f("tpvp") + u'-' + f("taport") + QStringLiteral("-(") + deduccion + u')'
                                        : f("tpvp") + u'-' + f("taport");
    // The widths fill the page in both cases. Portrait: 70+20+25+23+25+27 = 190. Landscape:
    // 62+17+25+23+22+21+4×20+27 = 277.
    std::vector<Columna> cols = {
        {QStringLiteral("Concepto"), deducciones ? 62.0 : 70.0, QStringLiteral(" [") + f("concepto") + u']',
         HAlign::Left},
        {QStringLiteral("Nº de recetas"), deducciones ? 17.0 : 20.0, u'[' + f("trecetas") + u']', HAlign::Right, Entero,
         f("trecetas")},
        {QStringLiteral("Importe P.V.P."), 25, u'[' + f("tpvp") + u']', HAlign::Right, Dinero, f("tpvp")},
        {QStringLiteral("Aportación"), 23, u'[' + f("taport") + u']', HAlign::Right, Dinero, f("taport")},
        {QStringLiteral("P.V.P. de referencia"), deducciones ? 22.0 : 25.0, u'[' + f("tpvpref") + u']', HAlign::Right,
         Dinero, f("tpvpref")}};
    if (deducciones) {
        cols.push_back(
            {QStringLiteral("Aportación ref."), 21, u'[' + f("taportc") + u']', HAlign::Right, Dinero, f("taportc")});
        const std::pair<const char*, const char*> entidades[] = {{"Deducción SOE", "tsoe"},
                                                                 {"Deducción MUFACE", "tmuface"},
                                                                 {"Deducción ISFAS", "tisfas"},
                                                                 {"Deducción MUGEJU", "tmugeju"}};
        for (const auto& [titulo, campo] : entidades)
            cols.push_back({QString::fromUtf8(titulo), 20, u'[' + f(campo) + u']', HAlign::Right, Dinero, f(campo)});
    }
    // Pushed after any deduction columns, so Líquido is the last column in both layouts.
    cols.push_back({QStringLiteral("Líquido"), 27, u'[' + liquido + u']', HAlign::Right, Dinero, liquido});

    t.bands.push_back(cabecera(QStringLiteral("RESUMEN ECONÓMICO"), ancho, Importes));
    t.bands.push_back(cabeceraGrupo(
        QStringLiteral("Entidad"), f("entidad"),
        QStringLiteral("Entidad [") + f("entidad") + QStringLiteral("]:  [") + f("nentidad") + u']', ancho));
    columnas(t, QStringLiteral("frDBDataSet"), cols);
    // The footer's label repeats the entity's name from the current row.
    t.bands.push_back(pieGrupo(QStringLiteral("Entidad"), cols, QStringLiteral(" Total [") + f("nentidad") + u']'));
    t.bands.push_back(resumen(cols, ancho));
    return t;
}

ReportTemplate ResumenFacturacionPorDefecto()
{
    ReportTemplate t;
    t.title = QStringLiteral("Resumen de Facturación");
    const QString d = QStringLiteral("frDBQPares.");
    auto f = [&d](const char* campo) { return d + QString::fromLatin1(campo); };
    // A bundle numbered 1 starts the pairs of its type.
    const std::vector<Columna> cols = {
        {QStringLiteral("Paquete"), 24, u'[' + f("Paquete") + u']', HAlign::Center},
        {QStringLiteral("Nº de recetas"), 22, u'[' + f("Recetas") + u']', HAlign::Right, Entero, f("Recetas")},
        {QStringLiteral("Suma de control"), 30, u'[' + f("Codigos") + u']', HAlign::Right, Entero, f("Codigos")},
        {QStringLiteral("Importe P.V.P."), 36, u'[' + f("SumaPVP") + u']', HAlign::Right, Dinero, f("SumaPVP")},
        {QStringLiteral("Importe por pares"), 40,
         QStringLiteral("[PARES(") + f("SumaPVP") + QStringLiteral(", ") + f("Paquete") + QStringLiteral(")]"),
         HAlign::Right, Dinero},
        {QStringLiteral("Control por pares"), 38,
         QStringLiteral("[PARESC(") + f("Codigos") + QStringLiteral(", ") + f("Paquete") + QStringLiteral(")]"),
         HAlign::Right, Entero}};
    t.bands.push_back(cabecera(QStringLiteral("RESUMEN DE FACTURACIÓN"), Vertical, Importes));
    t.bands.push_back(cabeceraGrupo(QStringLiteral("Tipo"), f("TipoReceta"),
                                    QStringLiteral("Tipo de receta [") + f("TipoReceta") +
                                        QStringLiteral("]:  [NOMBRETIPORECETA(") + f("TipoReceta") +
                                        QStringLiteral(")]"),
                                    Vertical));
    // The data band reads frDBQPares, the same dataset as the field prefix d above.
    columnas(t, QStringLiteral("frDBQPares"), cols);
    t.bands.push_back(pieGrupo(QStringLiteral("Tipo"), cols, QStringLiteral(" Total")));
    t.bands.push_back(resumen(cols, Vertical, QStringLiteral(" TOTAL")));
    return t;
}

ReportTemplate EstadilloPorDefecto()
{
    ReportTemplate t;
    t.title = QStringLiteral("Estadillo");
    const QString d = QStringLiteral("frDBRecetas.");
    auto f = [&d](const char* campo) { return d + QString::fromLatin1(campo); };
    const QString numero = QStringLiteral("0");
    // Entidad and Orden take "0" as their format; only the figure columns from Nº de recetas on
    // have sums, so the total label covers the first three.
    const std::vector<Columna> cols = {
        {QStringLiteral("Entidad"), 16, u'[' + f("entidad") + u']', HAlign::Center, numero},
        {QStringLiteral("Orden"), 14, u'[' + f("orden") + u']', HAlign::Center, numero},
        {QStringLiteral("Concepto"), 66, QStringLiteral(" [") + f("descripcio") + u']', HAlign::Left},
        {QStringLiteral("Nº de recetas"), 22, u'[' + f("TotalRecetas") + u']', HAlign::Right, Entero,
         f("TotalRecetas")},
        {QStringLiteral("Precintos"), 22, u'[' + f("Precintos") + u']', HAlign::Right, Entero, f("Precintos")},
        {QStringLiteral("Importe P.V.P."), 28, u'[' + f("TotalPVP") + u']', HAlign::Right, Dinero, f("TotalPVP")},
        {QStringLiteral("Suma de control"), 22, u'[' + f("SumaCodigos") + u']', HAlign::Right, Entero,
         f("SumaCodigos")}};
    t.bands.push_back(cabecera(QStringLiteral("Estadillo de Entrega"), Vertical, Importes));
    // The group heading takes its description from [Grupo.Descripcion], a name outside
    // frDBRecetas.
    t.bands.push_back(cabeceraGrupo(QStringLiteral("Grupo"), f("grupo"),
                                    QStringLiteral("Grupo [") + f("grupo") + QStringLiteral("]:  [Grupo.Descripcion]"),
                                    Vertical));
    columnas(t, QStringLiteral("frDBRecetas"), cols);
    t.bands.push_back(pieGrupo(QStringLiteral("Grupo"), cols, QStringLiteral(" Total del grupo")));
    t.bands.push_back(resumen(cols, Vertical));
    return t;
}

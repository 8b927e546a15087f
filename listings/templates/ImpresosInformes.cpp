/*
 * Builds the default Rotación, Tramos and Mutuas templates with BandBuilder. Each public function
 * starts from nueva, then pushes bands in page order: a page header from cabecera, the column
 * headings laid out by encabezados, a ruled data band from filas, the totals, and a page footer
 * from pie. Mutuas also pushes a group header and footer pair. A Columna vector describes each
 * table once, so a heading and its cell share width and x, both summed from 0. Memo texts are
 * bracketed expressions built by campo and suma.
 */
#include "listings/templates/ImpresosInformes.h"

#include "report/TemplateKit.h"

using namespace nrv::report;
using nrv::report::kit::BandBuilder;
using nrv::report::kit::MemoStyle;

namespace {

constexpr double Ancho = 190; // A4 portrait between the margins
// Format strings for the memos: Dinero on amounts such as pvp, Entero on counts such as recetas
// and [LINE#].
const QString Dinero = QStringLiteral(",0.00");
const QString Entero = QStringLiteral(",0.");

// A report's memo: on one line, centred on its height.
MemoStyle letra(double puntos = 8.5, HAlign alinea = HAlign::Left, const QString& formato = QString())
{
    // Fields not named here keep MemoStyle's defaults, so bold, italic and frame come from the
    // type and are set afterwards by negrita, nota and enMarco.
    return {.size = puntos, .align = alinea, .vAlign = VAlign::Center, .wordWrap = false, .format = formato};
}

MemoStyle negrita(double puntos, HAlign alinea = HAlign::Left, const QString& formato = QString())
{
    MemoStyle s = letra(puntos, alinea, formato);
    s.bold = true;
    return s;
}

// Right-aligned 8.5-point figures; enNegrita is set for the totals and for the Recetas column.
MemoStyle cifra(const QString& formato, bool enNegrita = false)
{
    MemoStyle s = letra(8.5, HAlign::Right, formato);
    s.bold = enNegrita;
    return s;
}

// A note under the figures or at the foot of the page.
MemoStyle nota()
{
    MemoStyle s = letra(7);
    s.italic = true;
    return s;
}

// Takes the style by value, so the caller's style is left unchanged.
MemoStyle enMarco(MemoStyle s, const Frame& marco)
{
    s.frame = marco;
    return s;
}

// One column of a ruled table: its heading and what each row shows.
struct Columna {
    QString titulo;
    double ancho;
    QString dato;
    MemoStyle estilo;
};

// The framed heading of each page: the pharmacy on the left; on the right
// the report's title and the lines that say what it covers.
Band cabecera(const QString& titulo, const QStringList& lineas)
{
    constexpr double Der = 112; // where the report's block starts
    BandBuilder b(BandKind::PageHeader, 33);
    // The 27-high box is drawn first, and the vertical line at Der splits it into the pharmacy and
    // the report blocks.
    b.memo(0, 0, Ancho, 27, QString(), enMarco(letra(), Frame{true, true, true, true, 0.4}));
    b.line(Der, 0, 0, 27, 0.25);
    b.memo(3, 1.5, Der - 6, 6.5, QStringLiteral("[NOMBREFARMACIA]"), negrita(11));
    b.memo(3, 8.5, Der - 6, 4.5, QStringLiteral("Farmacia nº [NUMEROFARMACIA]      N.I.F. [NIFFARMACIA]"), letra());
    b.memo(3, 13, Der - 6, 4.5, QStringLiteral("[DIRFARMACIA]"), letra());
    b.memo(3, 17.5, Der - 6, 4.5, QStringLiteral("[CPFARMACIA]  [POBLACIONFARMACIA]"), letra());
    b.memo(3, 22, Der - 6, 4.5, QStringLiteral("Teléfono [TELFARMACIA]"), letra());
    b.memo(Der, 2, Ancho - Der, 7, titulo, negrita(12, HAlign::Center));
    // The covered lines stack 5 apart from y 11 inside the 27-high box: 11, 16 and 21 fit, but a
    // fourth line would start at 26 and cross the frame.
    double y = 11;
    for (const QString& l : lineas) {
        b.memo(Der, y, Ancho - Der, 5, l, letra(9, HAlign::Center));
        y += 5;
    }
    MemoStyle pequena = letra(7);
    // Below the box, in the band's last 5 units: the print date on the left half, then the same
    // style right-aligned for the page count.
    b.memo(0, 28, Ancho / 2, 4, QStringLiteral("Fecha de impresión: [DATE]"), pequena);
    pequena.align = HAlign::Right;
    b.memo(Ancho / 2, 28, Ancho / 2, 4, QStringLiteral("Hoja [PAGE#] de [TOTALPAGES]"), pequena);
    return b.band();
}

Band pie(const QString& informe)
{
    // A thin rule at y 1, then the report's name as a note on the left and the page count on the
    // right.
    BandBuilder b(BandKind::PageFooter, 7);
    b.line(0, 1, Ancho, 0, 0.2);
    b.memo(0, 2, Ancho / 2, 4, informe, nota());
    b.memo(Ancho / 2, 2, Ancho / 2, 4, QStringLiteral("Hoja [PAGE#] de [TOTALPAGES]"), letra(7, HAlign::Right));
    return b.band();
}

// The column headings in framed cells, at y of band b.
void encabezados(BandBuilder& b, double y, const std::vector<Columna>& cols)
{
    double x = 0;
    for (const Columna& c : cols) {
        // Left-aligned columns keep left headings; right-aligned figure columns get centred
        // headings. Each heading is 7 high, so the caller's band must reach y + 7, as in Rotación
        // (6 + 7 = 13) and Tramos (1 + 7 = 8).
        const HAlign a = c.estilo.align == HAlign::Left ? HAlign::Left : HAlign::Center;
        b.memo(x, y, c.ancho, 7, c.titulo, enMarco(negrita(8, a), Frame{true, true, true, true, 0.25}));
        x += c.ancho;
    }
}

// A data band of ruled cells under those headings.
Band filas(const QString& dataset, const std::vector<Columna>& cols, double alto = 5)
{
    // Each cell runs the band's full height alto. Its frame has its second flag off and a thinner
    // rule than the headings use.
    BandBuilder b(BandKind::MasterData, alto, dataset);
    double x = 0;
    for (const Columna& c : cols) {
        // A blank inside the frame keeps texts off the rules.
        const QString dato =
            c.estilo.align == HAlign::Left ? QStringLiteral(" ") + c.dato : c.dato + QStringLiteral(" ");
        b.memo(x, 0, c.ancho, alto, dato, enMarco(c.estilo, Frame{true, false, true, true, 0.1}));
        x += c.ancho;
    }
    return b.band();
}

ReportTemplate nueva(const QString& titulo)
{
    ReportTemplate t;
    t.title = titulo;
    return t;
}

QString campo(const QString& ds, const char* f)
{
    // campo("frDBDataSet", "codigo") gives "[frDBDataSet.codigo]".
    return QStringLiteral("[") + ds + QLatin1Char('.') + QString::fromLatin1(f) + QLatin1Char(']');
}

QString suma(const QString& ds, const QString& expresion)
{
    // suma("frDBTramos", "PVP") gives "[SUM(frDBTramos.PVP)] ". The trailing blank matches the
    // right-aligned cells of filas.
    return QStringLiteral("[SUM(") + ds + QLatin1Char('.') + expresion + QStringLiteral(")] ");
}

} // namespace

ReportTemplate RotacionPorDefecto()
{
    const QString d = QStringLiteral("frDBDataSet");
    // The month headings [MES3]…[MES1] and the lines of the heading are variables left in the text
    // for the report engine.
    ReportTemplate t = nueva(QStringLiteral("Rotación"));
    t.bands.push_back(
        cabecera(QStringLiteral("Informe de Rotación"),
                 {QStringLiteral("De [MESI] a [MESF]"), QStringLiteral("Artículos con [MINIMO] recetas o más")}));
    // The months oldest first, as they read from left to right.
    const std::vector<Columna> cols = {{QStringLiteral("Nº"), 9, QStringLiteral("[LINE#]"), cifra(Entero)},
                                       {QStringLiteral("Código"), 17, campo(d, "codigo"), cifra(QString())},
                                       {QStringLiteral("Artículo"), 59, campo(d, "nombre"), letra()},
                                       {QStringLiteral("P.V.P."), 19, campo(d, "pvp"), cifra(Dinero)},
                                       {QStringLiteral("[MES3]"), 16, campo(d, "Rec3"), cifra(Entero)},
                                       {QStringLiteral("[MES2]"), 16, campo(d, "Rec2"), cifra(Entero)},
                                       {QStringLiteral("[MES1]"), 16, campo(d, "Rec1"), cifra(Entero)},
                                       {QStringLiteral("Recetas"), 16, campo(d, "trecetas"), cifra(Entero, true)},
                                       {QStringLiteral("Importe"), 22, campo(d, "tpvp"), cifra(Dinero)}};
    BandBuilder ch(BandKind::ColumnHeader, 13);
    // Spans x 104 to 152, over the three 16-wide month columns that follow Nº, Código, Artículo
    // and P.V.P. (9+17+59+19 = 104). The headings row then starts under it at y 6.
    ch.memo(104, 1, 48, 5, QStringLiteral("Recetas por mes"),
            enMarco(negrita(8, HAlign::Center), Frame{true, true, true, false, 0.25}));
    encabezados(ch, 6, cols);
    t.bands.push_back(ch.band());
    t.bands.push_back(filas(d, cols));
    BandBuilder s(BandKind::Summary, 15);
    s.line(0, 1, Ancho, 0, 0.4);
    s.memo(0, 2, 85, 5.5, QStringLiteral("Total: [COUNT()] artículos"), negrita(9));
    // The sums must follow the column order: Rec3 at 104, Rec2 at 120, Rec1 at 136 and trecetas at
    // 152. The loop leaves x at 168, where tpvp's 22-wide total ends at 190.
    double x = 104;
    for (const char* f : {"Rec3", "Rec2", "Rec1", "trecetas"}) {
        s.memo(x, 2, 16, 5.5, suma(d, QString::fromLatin1(f)), cifra(Entero, true));
        x += 16;
    }
    s.memo(x, 2, 22, 5.5, suma(d, QStringLiteral("tpvp")), cifra(Dinero, true));
    s.memo(
        0, 9, Ancho, 4.5,
        QStringLiteral("Recetas: las del periodo completo; las tres columnas de meses, las de los tres últimos meses."),
        nota());
    t.bands.push_back(s.band());
    t.bands.push_back(pie(QStringLiteral("Informe de Rotación")));
    return t;
}

ReportTemplate TramosPorDefecto()
{
    const QString d = QStringLiteral("frDBTramos");
    ReportTemplate t = nueva(QStringLiteral("Tramos"));
    t.bands.push_back(cabecera(
        QStringLiteral("Informe por Tramos de Precio"),
        {QStringLiteral("De [MESI] a [MESF]"), QStringLiteral("Importes en [IF(MONEDA = 'P', 'pesetas', 'euros')]")}));
    const std::vector<Columna> cols = {{QStringLiteral("Tramo"), 16, QStringLiteral("[LINE#]"), cifra(Entero)},
                                       {QStringLiteral("Desde"), 30, campo(d, "Inicial"), cifra(Dinero)},
                                       {QStringLiteral("Hasta"), 30, campo(d, "Final"), cifra(Dinero)},
                                       {QStringLiteral("Unidades"), 30, campo(d, "Cantidad"), cifra(Entero)},
                                       {QStringLiteral("Suma de P.V.P."), 42, campo(d, "PVP"), cifra(Dinero)},
                                       {QStringLiteral("Aportación"), 42, campo(d, "Aportacion"), cifra(Dinero)}};
    // One heading row at y 1 in an 8-high band, with rows 6.5 high instead of the default 5.
    BandBuilder ch(BandKind::ColumnHeader, 8);
    encabezados(ch, 1, cols);
    t.bands.push_back(ch.band());
    t.bands.push_back(filas(d, cols, 6.5));
    BandBuilder s(BandKind::Summary, 16);
    s.line(0, 1, Ancho, 0, 0.4);
    // The Total label spans Tramo, Desde and Hasta (16+30+30 = 76). Cantidad's sum starts at 76,
    // PVP at 106 and Aportacion at 148.
    s.memo(0, 2, 76, 6, QStringLiteral("Total"), negrita(9));
    s.memo(76, 2, 30, 6, suma(d, QStringLiteral("Cantidad")), cifra(Entero, true));
    s.memo(106, 2, 42, 6, suma(d, QStringLiteral("PVP")), cifra(Dinero, true));
    s.memo(148, 2, 42, 6, suma(d, QStringLiteral("Aportacion")), cifra(Dinero, true));
    s.memo(0, 10, Ancho, 4.5,
           QStringLiteral("Cada línea cuenta en el primer tramo que contiene su precio unitario; la suma de P.V.P. "
                          "lleva un precio por línea."),
           nota());
    t.bands.push_back(s.band());
    t.bands.push_back(pie(QStringLiteral("Informe por Tramos de Precio")));
    return t;
}

ReportTemplate MutuasPorDefecto()
{
    const QString d = QStringLiteral("frDBRecetas");
    ReportTemplate t = nueva(QStringLiteral("Mutuas"));
    t.bands.push_back(cabecera(QStringLiteral("Recetas de Mutuas"), {QStringLiteral("Mes [MES]")}));
    const std::vector<Columna> cols = {{QStringLiteral("Paq."), 12, campo(d, "Paquete"), cifra(QString())},
                                       {QStringLiteral("Or."), 10, campo(d, "Orden"), cifra(QString())},
                                       {QStringLiteral("Código"), 18, campo(d, "Codigo"), cifra(QString())},
                                       {QStringLiteral("Artículo"), 62, campo(d, "Nombre"), letra()},
                                       {QStringLiteral("Env."), 10, campo(d, "Envases"), cifra(Entero)},
                                       {QStringLiteral("P.V.P."), 22, campo(d, "PVP"), cifra(Dinero)},
                                       {QStringLiteral("Aport."), 22, campo(d, "Aport"), cifra(Dinero)},
                                       {QStringLiteral("Nº receta"), 34, campo(d, "NumReceta"), letra()}};
    // Each type opens with its name and the column headings.
    BandBuilder gh(BandKind::GroupHeader, 16);
    // The group restarts whenever frDBRecetas.TipoReceta changes. The name "Tipo" must match the
    // string passed to gf.group below.
    gh.name(QStringLiteral("Tipo")).condition(d + QStringLiteral(".TipoReceta"));
    gh.memo(0, 2, Ancho, 6,
            QStringLiteral("Tipo ") + campo(d, "TipoReceta") + QStringLiteral(" - [NOMBRETIPORECETA(") + d +
                QStringLiteral(".TipoReceta)]"),
            negrita(10));
    // The headings sit in the group header at y 9, under the 6-high title at y 2, so every type
    // repeats them.
    encabezados(gh, 9, cols);
    t.bands.push_back(gh.band());
    t.bands.push_back(filas(d, cols));
    BandBuilder gf(BandKind::GroupFooter, 9);
    // Ties this footer to the group named "Tipo" above.
    gf.group(QStringLiteral("Tipo"));
    // The label covers x 0–102, the first four columns (12+10+18+62). The sums then sit under Env.
    // at 102, P.V.P. at 112 and Aport. at 134.
    gf.memo(0, 1.5, 102, 5.5, QStringLiteral("Líneas: [COUNT()]"), negrita(8.5));
    gf.memo(102, 1.5, 10, 5.5, suma(d, QStringLiteral("Envases")), cifra(Entero, true));
    // The rows show PVP per line, but the total weighs each price by its packs:
    // SUM(frDBRecetas.PVP * frDBRecetas.Envases).
    gf.memo(112, 1.5, 22, 5.5, suma(d, QStringLiteral("PVP * ") + d + QStringLiteral(".Envases")), cifra(Dinero, true));
    gf.memo(134, 1.5, 22, 5.5, suma(d, QStringLiteral("Aport")), cifra(Dinero, true));
    t.bands.push_back(gf.band());
    BandBuilder s(BandKind::Summary, 10);
    s.line(0, 1, Ancho, 0, 0.5);
    // Repeats the group footer's totals at the same x values, over the whole dataset.
    s.memo(0, 2.5, 102, 6, QStringLiteral("Total: [COUNT()] líneas"), negrita(9));
    s.memo(102, 2.5, 10, 6, suma(d, QStringLiteral("Envases")), cifra(Entero, true));
    s.memo(112, 2.5, 22, 6, suma(d, QStringLiteral("PVP * ") + d + QStringLiteral(".Envases")), cifra(Dinero, true));
    s.memo(134, 2.5, 22, 6, suma(d, QStringLiteral("Aport")), cifra(Dinero, true));
    t.bands.push_back(s.band());
    t.bands.push_back(pie(QStringLiteral("Recetas de Mutuas")));
    return t;
}

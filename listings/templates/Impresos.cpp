/*
 * Builds the default report templates in code. Small helpers give memo styles, the shared page
 * header, a table of columns and a counting summary, and one function per listing lays out its
 * bands with BandBuilder. ImpresosPorDefecto pairs each template with the name it is stored and
 * printed under, adding those built in the other template files, and EscribeImpresosPorDefecto
 * writes them all as JSON into one new store file. Memos read fields as dataset.Field and
 * bracketed variables and functions that the printing forms answer at print time.
 */
#include "listings/templates/Impresos.h"
#include "listings/templates/ImpresosValoracion.h"

#include "components/VXStreamCol.h"
#include "listings/templates/ImpresosInformes.h"
#include "listings/templates/ImpresosMensuales.h"
#include "report/TemplateKit.h"

#include <QBuffer>

using namespace nrv::report;
using nrv::report::kit::BandBuilder;
using nrv::report::kit::MemoStyle;

namespace {

constexpr double Ancho = 190; // A4 portrait between the margins

// A listing's memo: centred on its height, on one line.
MemoStyle letra(double size = 9, HAlign a = HAlign::Left, const QString& format = QString())
{
    // Every style here starts from this one: vertically centred and on a single line.
    return {.size = size, .align = a, .vAlign = VAlign::Center, .wordWrap = false, .format = format};
}

// A memo that wraps its text and grows with it.
MemoStyle creciente()
{
    MemoStyle s = letra();
    // Both flags together: the text wraps and the memo's height follows it.
    s.wordWrap = s.stretch = true;
    return s;
}

MemoStyle negrita(double size = 9, HAlign a = HAlign::Left, const QString& format = QString())
{
    MemoStyle s = letra(size, a, format);
    s.bold = true;
    return s;
}

MemoStyle derecha(const QString& format = QString())
{
    // Right alignment at size 9, used for the number cells.
    return letra(9, HAlign::Right, format);
}

MemoStyle centro(double size = 9)
{
    return letra(size, HAlign::Center);
}

// A landscape page is 297 wide by 210 high, A4 turned; otherwise the template keeps its default
// page.
ReportTemplate nueva(const QString& titulo, bool apaisado = false)
{
    ReportTemplate t;
    t.title = titulo;
    if (apaisado) {
        t.page.width = 297;
        t.page.height = 210;
    }
    return t;
}

// The page header every listing shares: pharmacy, title, page and date.
Band cabecera(const QString& titulo, double ancho = Ancho, const QString& subtitulo = QString())
{
    // The band is 20 high, or 25 with a subtitle so that its 5-high line at 17.5 fits.
    BandBuilder b(BandKind::PageHeader, subtitulo.isEmpty() ? 20 : 25);
    // Widths are fractions of ancho: at 190 the pharmacy name takes 104.5 and the page count 85.5;
    // the address line below takes 133 and the date 57.
    b.memo(0, 0, ancho * 0.55, 5, QStringLiteral("[NOMBREFARMACIA]"), negrita(10));
    b.memo(ancho * 0.55, 0, ancho * 0.45, 5, QStringLiteral("Página [PAGE#] de [TOTALPAGES]"), derecha());
    b.memo(0, 5, ancho * 0.7, 4.5,
           QStringLiteral("Farmacia nº [NUMEROFARMACIA]  -  [DIRFARMACIA]  [CPFARMACIA] [POBLACIONFARMACIA]"),
           letra(8));
    b.memo(ancho * 0.7, 5, ancho * 0.3, 4.5, QStringLiteral("[DATE]"), derecha());
    // The title may be a bracketed variable, as [TITULO] in the free listing.
    b.memo(0, 10.5, ancho, 7, titulo, negrita(13, HAlign::Center));
    if (!subtitulo.isEmpty())
        b.memo(0, 17.5, ancho, 5, subtitulo, centro(9));
    // The rule sits just under the last line: at 19 with no subtitle, at 24 with one.
    b.line(0, subtitulo.isEmpty() ? 19 : 24, ancho, 0, 0.4);
    return b.band();
}

// One table column: header text, width, the cell's expression, alignment and display format.
struct Col {
    Col(QString t, double ancho, QString x, HAlign a = HAlign::Left, QString f = QString())
        : titulo(std::move(t)), w(ancho), texto(std::move(x)), align(a), format(std::move(f))
    {
    }
    QString titulo;
    double w;
    QString texto;
    HAlign align;
    QString format;
};

// A column header and a data band from one list of columns.
void tabla(ReportTemplate& t, const QString& dataset, const std::vector<Col>& cols, double alto = 5, double size = 8.5)
{
    BandBuilder ch(BandKind::ColumnHeader, 6.5);
    BandBuilder md(BandKind::MasterData, alto, dataset);
    // x runs along the columns so each starts where the last ended; each caller's widths add up to
    // Ancho, as 14 + 52 + 18 + 16 + 18 + 22 + 16 + 16 + 18 = 190 for the prescription types.
    double x = 0;
    for (const Col& c : cols) {
        MemoStyle h = negrita(size, c.align);
        // Header cells are bold in the column's alignment and underlined by a bottom frame.
        h.frame.bottom = true;
        ch.memo(x, 0, c.w, 6, c.titulo, h);
        // Data cells take the same x, width and alignment as their header, plus the column's
        // format.
        md.cell(x, c.w, c.texto, letra(size, c.align, c.format));
        x += c.w;
    }
    // The header band goes first, then the data band bound to dataset.
    t.bands.push_back(ch.band());
    t.bands.push_back(md.band());
}

// The summary under a table: a rule and what counts its lines.
Band recuento(const QString& rotulo)
{
    BandBuilder s(BandKind::Summary, 8);
    s.line(0, 1, Ancho);
    // The label followed by the [COUNT()] of the data lines.
    s.memo(0, 2, Ancho, 5, rotulo + QStringLiteral(": [COUNT()]"), negrita(9));
    return s.band();
}

// Display formats: Dinero for amounts, Entero for whole counts.
const QString Dinero = QStringLiteral(",0.00");
const QString Entero = QStringLiteral(",0.");

// ---- listings ----

ReportTemplate tiposDeReceta()
{
    ReportTemplate t = nueva(QStringLiteral("Tipos de Receta"));
    t.bands.push_back(cabecera(QStringLiteral("Tipos de Receta")));
    // Fields are written dataset.Field inside brackets; d is the prefix, frDSTipoRec as TFListados
    // binds it.
    const QString d = QStringLiteral("frDSTipoRec.");
    // A leading two spaces in a left-aligned cell keep its text off the column before it.
    tabla(t, QStringLiteral("frDSTipoRec"),
          {{QStringLiteral("Tipo"), 14, QStringLiteral("[") + d + QStringLiteral("TipoReceta]"), HAlign::Right},
           {QStringLiteral("Nombre"), 52, QStringLiteral("  [") + d + QStringLiteral("Nombre]")},
           {QStringLiteral("Paquete"), 18, QStringLiteral("[") + d + QStringLiteral("Paquete]"), HAlign::Right},
           {QStringLiteral("Paq. N"), 16, QStringLiteral("[") + d + QStringLiteral("PaqueteN]"), HAlign::Right},
           {QStringLiteral("Aport. %"), 18, QStringLiteral("[") + d + QStringLiteral("Aport]"), HAlign::Right},
           {QStringLiteral("Aport. máx."), 22, QStringLiteral("[") + d + QStringLiteral("AportMax]"), HAlign::Right,
            Dinero},
           {QStringLiteral("Entrega"), 16, QStringLiteral("[") + d + QStringLiteral("Entrega]"), HAlign::Right},
           {QStringLiteral("Grupo"), 16, QStringLiteral("  [") + d + QStringLiteral("Grupo]")},
           {QStringLiteral("Familia"), 18, QStringLiteral("[") + d + QStringLiteral("Familia]"), HAlign::Right}});
    t.bands.push_back(recuento(QStringLiteral("Tipos de receta")));
    return t;
}

ReportTemplate articulos()
{
    ReportTemplate t = nueva(QStringLiteral("Artículos"));
    t.bands.push_back(cabecera(QStringLiteral("Artículos")));
    // frDBNomenclator is the name InformeArticulos binds the catalogue under.
    const QString d = QStringLiteral("frDBNomenclator.");
    // The accented field name Situación is quoted inside its brackets.
    tabla(
        t, QStringLiteral("frDBNomenclator"),
        {{QStringLiteral("Código"), 18, QStringLiteral("[") + d + QStringLiteral("Codigo]"), HAlign::Right},
         {QStringLiteral("Nombre"), 82, QStringLiteral("  [") + d + QStringLiteral("Nombre]")},
         {QStringLiteral("Fam."), 12, QStringLiteral("[") + d + QStringLiteral("Familia]"), HAlign::Right},
         {QStringLiteral("Sit."), 12, QStringLiteral("  [") + d + QStringLiteral("\"Situación\"]")},
         {QStringLiteral("Env."), 12, QStringLiteral("[") + d + QStringLiteral("Envases]"), HAlign::Right},
         {QStringLiteral("P.V.P."), 26, QStringLiteral("[") + d + QStringLiteral("PVP]"), HAlign::Right, Dinero},
         {QStringLiteral("P. Ref."), 28, QStringLiteral("[") + d + QStringLiteral("PVPRef]"), HAlign::Right, Dinero}});
    t.bands.push_back(recuento(QStringLiteral("Artículos")));
    return t;
}

ReportTemplate listado()
{
    ReportTemplate t = nueva(QStringLiteral("Listado"));
    // The title comes from the TITULO variable, which TFListados fills from Listado's argument.
    t.bands.push_back(cabecera(QStringLiteral("[TITULO]")));
    BandBuilder md(BandKind::MasterData, 6);
    // The band stretches so the memo's lines can push it past 6.
    md.stretch();
    // The monospaced face keeps the columns of the listed lines.
    MemoStyle o = creciente();
    o.vAlign = VAlign::Top;
    o.family = QStringLiteral("DejaVu Sans Mono");
    // The text is exactly [Texto], the first line frReportEnterRect looks for before putting the
    // listing's lines in its place.
    md.memo(0, 0, Ancho, 6, QStringLiteral("[Texto]"), o);
    t.bands.push_back(md.band());
    return t;
}

ReportTemplate etiquetaDisco()
{
    ReportTemplate t = nueva(QStringLiteral("Etiqueta Disco"));
    // One data band holds the whole label: a 100 by 60 framed box with every line placed inside
    // it.
    BandBuilder md(BandKind::MasterData, 62);
    MemoStyle caja = letra();
    caja.frame = Frame{true, true, true, true, 0.2};
    // The empty memo only draws the frame around the label.
    md.memo(0, 0, 100, 60, QString(), caja);
    // The name whole on the label's width: Linux fonts run wider.
    md.memo(4, 3, 92, 7, QStringLiteral("[NOMBREFARMACIA]"), negrita(10, HAlign::Center));
    md.memo(4, 11, 92, 5, QStringLiteral("[DIRFARMACIA]"), centro(9));
    md.memo(4, 16, 92, 5, QStringLiteral("[CPFARMACIA] [POBLACIONFARMACIA]"), centro(9));
    md.line(4, 23, 92);
    md.memo(4, 26, 92, 7, QStringLiteral("Farmacia nº [NUMEROFARMACIA]"), negrita(12, HAlign::Center));
    // MES and ENTREGA come from frReportEtiqGetValue, so delivery 0 prints as Todas.
    md.memo(4, 36, 46, 7, QStringLiteral("Mes: [MES]"), negrita(11, HAlign::Center));
    md.memo(50, 36, 46, 7, QStringLiteral("Entrega: [ENTREGA]"), negrita(11, HAlign::Center));
    md.memo(4, 48, 92, 5, QStringLiteral("NIF [NIFFARMACIA]   Tel. [TELFARMACIA]"), centro(8));
    t.bands.push_back(md.band());
    return t;
}

// ---- strips ----

QString campoR(const QString& f)
{
    // Prefixes a field with frDBDRecetas, the name TFListados binds its prescriptions table under.
    return QStringLiteral("frDBDRecetas.") + f;
}

// A line's share of the strip's control sum, as the matrix strip file
// counts it: the code's last three digits times the units.
QString controlR()
{
    // For Codigo 712345 with Envases 2 the share is 345 * 2 = 690.
    return QStringLiteral("(") + campoR(QStringLiteral("Codigo")) + QStringLiteral(" mod 1000) * ") +
           campoR(QStringLiteral("Envases"));
}

ReportTemplate tirasNormales()
{
    ReportTemplate t = nueva(QStringLiteral("Tiras Normales"));
    // One number per type and packet, so a new group starts when either changes: type 10, packet 7
    // gives 1000007; the numbers stay distinct while Paquete is below 100000.
    const QString cond =
        campoR(QStringLiteral("TipoReceta")) + QStringLiteral(" * 100000 + ") + campoR(QStringLiteral("Paquete"));
    BandBuilder gh(BandKind::GroupHeader, 21);
    // The group is named Tira so the footer below can close it.
    gh.name(QStringLiteral("Tira")).condition(cond);
    // NOMBRETIPORECETA is the user function TFListados answers with the quoted type name.
    gh.memo(0, 1, 70, 6,
            QStringLiteral("[NOMBRETIPORECETA(") + campoR(QStringLiteral("TipoReceta")) + QStringLiteral(")]"),
            negrita(11));
    gh.memo(0, 7, 70, 5,
            QStringLiteral("NF: [NUMEROFARMACIA]   P: [") + campoR(QStringLiteral("Paquete")) + QStringLiteral("]"),
            negrita(10));
    gh.memo(44, 7, 26, 5, QStringLiteral("T.R. [") + campoR(QStringLiteral("TipoReceta")) + QStringLiteral("]"),
            derecha());
    gh.memo(0, 14, 10, 6, QStringLiteral("Or"), negrita(9, HAlign::Right));
    gh.memo(12, 14, 22, 6, QStringLiteral("Código"), negrita(9, HAlign::Right));
    gh.memo(44, 14, 10, 6, QStringLiteral("U"), negrita(9, HAlign::Right));
    gh.memo(56, 14, 14, 6, QStringLiteral("Control"), negrita(9, HAlign::Right));
    gh.line(0, 20.2, 70);
    t.bands.push_back(gh.band());

    BandBuilder md(BandKind::MasterData, 4.5, QStringLiteral("frDBDRecetas"));
    md.cell(0, 10, QStringLiteral("[") + campoR(QStringLiteral("Orden")) + QStringLiteral("]"), derecha());
    md.cell(12, 22, QStringLiteral("[") + campoR(QStringLiteral("Codigo")) + QStringLiteral("]"), derecha());
    // An asterisk marks a line whose Cicero field is true, a blank otherwise.
    md.cell(36, 8, QStringLiteral("[IF(") + campoR(QStringLiteral("Cicero")) + QStringLiteral(", '*', ' ')]"),
            centro());
    md.cell(44, 10, QStringLiteral("[") + campoR(QStringLiteral("Envases")) + QStringLiteral("]"), derecha());
    // The cell shows the line's control share, then calls NLINEA with its Orden, which stores it
    // for the footer and adds a quoted blank.
    md.cell(56, 14,
            QStringLiteral("[") + controlR() + QStringLiteral("][NLINEA(") + campoR(QStringLiteral("Orden")) +
                QStringLiteral(")]"),
            derecha());
    t.bands.push_back(md.band());

    BandBuilder gf(BandKind::GroupFooter, 12);
    // The footer closes group Tira and stretches, so the blank lines put into its Pie memo
    // lengthen it.
    gf.group(QStringLiteral("Tira")).stretch();
    gf.line(0, 0.5, 70);
    // The strip's control sum: each line's share added up over the group.
    gf.memo(0, 1.5, 70, 6, QStringLiteral("Suma: [SUM(") + controlR() + QStringLiteral(")]"), negrita(10));
    // The literal text Pie is what frReportTirasEnterRect looks for; when that handler runs it
    // prints blank lines in its place.
    gf.memo(0, 8, 70, 4, QStringLiteral("Pie"), creciente());
    t.bands.push_back(gf.band());
    return t;
}

ReportTemplate tirasNombre()
{
    ReportTemplate t = nueva(QStringLiteral("Tiras Nombre"));
    // Unlike the normal strips, this one has a page header and prints names, prices and
    // contributions, with no NLINEA and no Pie.
    t.bands.push_back(cabecera(QStringLiteral("Listado de Grupos")));
    const QString cond =
        campoR(QStringLiteral("TipoReceta")) + QStringLiteral(" * 100000 + ") + campoR(QStringLiteral("Paquete"));
    BandBuilder gh(BandKind::GroupHeader, 14);
    gh.name(QStringLiteral("Grupo")).condition(cond);
    gh.memo(0, 1, 120, 6,
            QStringLiteral("[") + campoR(QStringLiteral("TipoReceta")) + QStringLiteral("] - [NOMBRETIPORECETA(") +
                campoR(QStringLiteral("TipoReceta")) + QStringLiteral(")]"),
            negrita(10));
    gh.memo(120, 1, 70, 6, QStringLiteral("Grupo [") + campoR(QStringLiteral("Paquete")) + QStringLiteral("]"),
            negrita(10, HAlign::Right));
    // Header positions match the data cells below: x 0, 12, 36, 132, 146 and 168, ending at 168 +
    // 22 = 190.
    const std::vector<std::tuple<QString, double, double, HAlign>> cab = {
        {QStringLiteral("Or"), 0, 10, HAlign::Right},       {QStringLiteral("Código"), 12, 20, HAlign::Right},
        {QStringLiteral("Nombre"), 36, 96, HAlign::Left},   {QStringLiteral("Env."), 132, 12, HAlign::Right},
        {QStringLiteral("P.V.P."), 146, 22, HAlign::Right}, {QStringLiteral("Aport."), 168, 22, HAlign::Right}};
    for (const auto& [texto, x, w, a] : cab) {
        MemoStyle o = negrita(8.5, a);
        o.frame.bottom = true;
        gh.memo(x, 8, w, 5.5, texto, o);
    }
    t.bands.push_back(gh.band());

    BandBuilder md(BandKind::MasterData, 4.5, QStringLiteral("frDBDRecetas"));
    md.cell(0, 10, QStringLiteral("[") + campoR(QStringLiteral("Orden")) + QStringLiteral("]"),
            letra(8.5, HAlign::Right));
    md.cell(12, 20, QStringLiteral("[") + campoR(QStringLiteral("Codigo")) + QStringLiteral("]"),
            letra(8.5, HAlign::Right));
    // The Cicero mark and the name share one cell, the mark first.
    md.cell(36, 96,
            QStringLiteral("[IF(") + campoR(QStringLiteral("Cicero")) + QStringLiteral(", '*', ' ')] [") +
                campoR(QStringLiteral("Nombre")) + QStringLiteral("]"),
            letra(8.5));
    md.cell(132, 12, QStringLiteral("[") + campoR(QStringLiteral("Envases")) + QStringLiteral("]"),
            letra(8.5, HAlign::Right));
    md.cell(146, 22, QStringLiteral("[") + campoR(QStringLiteral("PVP")) + QStringLiteral("]"),
            letra(8.5, HAlign::Right, Dinero));
    md.cell(168, 22, QStringLiteral("[") + campoR(QStringLiteral("Aport")) + QStringLiteral("]"),
            letra(8.5, HAlign::Right, Dinero));
    t.bands.push_back(md.band());

    BandBuilder gf(BandKind::GroupFooter, 9);
    gf.group(QStringLiteral("Grupo"));
    gf.line(0, 0.5, Ancho);
    // Per group: the number of lines and the strip's control sum.
    gf.memo(0, 1.5, 100, 5, QStringLiteral("Líneas: [COUNT()]"), negrita(8.5));
    gf.memo(110, 1.5, 80, 5, QStringLiteral("Control: [SUM(") + controlR() + QStringLiteral(")]"),
            negrita(8.5, HAlign::Right));
    t.bands.push_back(gf.band());
    return t;
}

// ---- reports of the month ----

ReportTemplate revision()
{
    ReportTemplate t = nueva(QStringLiteral("Revisión"));
    // The subtitle makes the header 25 high; [MES] is a variable answered by whichever form prints
    // this template.
    t.bands.push_back(cabecera(QStringLiteral("Revisión de Paquetes"), Ancho, QStringLiteral("Mes [MES]")));
    const QString d = QStringLiteral("frDBDataSet.");
    tabla(t, QStringLiteral("frDBDataSet"),
          {{QStringLiteral("T.R."), 12, QStringLiteral("[") + d + QStringLiteral("TipoReceta]"), HAlign::Right},
           {QStringLiteral("Paq."), 12, QStringLiteral("[") + d + QStringLiteral("Paquete]"), HAlign::Right},
           {QStringLiteral("Or"), 10, QStringLiteral("[") + d + QStringLiteral("Orden]"), HAlign::Right},
           {QStringLiteral("Código"), 18, QStringLiteral("[") + d + QStringLiteral("Codigo]"), HAlign::Right},
           {QStringLiteral("Nombre"), 64, QStringLiteral("  [") + d + QStringLiteral("Nombre]")},
           {QStringLiteral("Env."), 10, QStringLiteral("[") + d + QStringLiteral("Envases]"), HAlign::Right},
           {QStringLiteral("P.V.P."), 22, QStringLiteral("[") + d + QStringLiteral("PVP]"), HAlign::Right, Dinero},
           {QStringLiteral("Aport."), 22, QStringLiteral("[") + d + QStringLiteral("Aport]"), HAlign::Right, Dinero},
           {QStringLiteral("Ent."), 20, QStringLiteral("[") + d + QStringLiteral("Entrega]"), HAlign::Right}});
    BandBuilder s(BandKind::Summary, 8);
    s.line(0, 1, Ancho);
    // The two sums sit under their columns: P.V.P. starts at 12 + 12 + 10 + 18 + 64 + 10 = 126 and
    // Aport. at 148, each 22 wide.
    s.memo(0, 2, 100, 5, QStringLiteral("Líneas: [COUNT()]"), negrita(9));
    // Price times units, summed: the value of the lines rather than their unit prices.
    s.memo(126, 2, 22, 5, QStringLiteral("[SUM(") + d + QStringLiteral("PVP * ") + d + QStringLiteral("Envases)]"),
           negrita(8.5, HAlign::Right, Dinero));
    s.memo(148, 2, 22, 5, QStringLiteral("[SUM(") + d + QStringLiteral("Aport)]"), negrita(8.5, HAlign::Right, Dinero));
    t.bands.push_back(s.band());
    return t;
}

ReportTemplate facturado()
{
    ReportTemplate t = nueva(QStringLiteral("Facturado"));
    t.bands.push_back(cabecera(QStringLiteral("Facturado por Tipo de Receta"), Ancho,
                               QStringLiteral("Mes [MES]  -  Entrega [IF(ENTREGA = 0, 'todas', ENTREGA)]")));
    const QString d = QStringLiteral("frDBPaquetes.");
    tabla(
        t, QStringLiteral("frDBPaquetes"),
        {{QStringLiteral("T.R."), 14, QStringLiteral("[") + d + QStringLiteral("TipoReceta]"), HAlign::Right},
         {QStringLiteral("Nombre"), 52, QStringLiteral("  [") + d + QStringLiteral("Nombre]")},
         {QStringLiteral("Recetas"), 20, QStringLiteral("[") + d + QStringLiteral("Recetas]"), HAlign::Right, Entero},
         {QStringLiteral("P.V.P."), 26, QStringLiteral("[") + d + QStringLiteral("TotalPVP]"), HAlign::Right, Dinero},
         {QStringLiteral("Aportación"), 26, QStringLiteral("[") + d + QStringLiteral("TotalAportacion]"), HAlign::Right,
          Dinero},
         {QStringLiteral("Aport. C."), 26, QStringLiteral("[") + d + QStringLiteral("TotalAportacionC]"), HAlign::Right,
          Dinero},
         {QStringLiteral("Líquido"), 26, QStringLiteral("[") + d + QStringLiteral("Liquido]"), HAlign::Right, Dinero}});
    BandBuilder s(BandKind::Summary, 9);
    s.line(0, 1, Ancho, 0, 0.5);
    // Total spans the first two columns, 14 + 52 = 66, so the sums start at x 66 under Recetas.
    s.memo(0, 2, 66, 6, QStringLiteral("Total"), negrita(9));
    double x = 66;
    const std::vector<std::pair<QString, double>> sumas = {{QStringLiteral("Recetas"), 20},
                                                           {QStringLiteral("TotalPVP"), 26},
                                                           {QStringLiteral("TotalAportacion"), 26},
                                                           {QStringLiteral("TotalAportacionC"), 26},
                                                           {QStringLiteral("Liquido"), 26}};
    // The first sum counts prescriptions and takes Entero; the others are amounts in Dinero.
    for (std::size_t i = 0; i < sumas.size(); ++i) {
        s.memo(x, 2, sumas[i].second, 6, QStringLiteral("[SUM(") + d + sumas[i].first + QStringLiteral(")]"),
               negrita(8.5, HAlign::Right, i == 0 ? Entero : Dinero));
        x += sumas[i].second;
    }
    t.bands.push_back(s.band());
    return t;
}

// ---- formulation ----

ReportTemplate galenicos()
{
    ReportTemplate t = nueva(QStringLiteral("Galenicos"));
    t.bands.push_back(cabecera(QStringLiteral("Productos Galénicos")));
    BandBuilder md(BandKind::MasterData, 50);
    const std::vector<std::pair<QString, QString>> filas = {
        {QStringLiteral("Componente:"), QStringLiteral("[COMPONENTE]")},
        {QStringLiteral("Cantidad (ml):"), QStringLiteral("[CANTIDAD]")},
        {QStringLiteral("Precio:"), QStringLiteral("[PRECIO]")},
        {QStringLiteral("Envase:"), QStringLiteral("[ENVASE]")},
        {QStringLiteral("I.V.A.:"), QStringLiteral("[IVA]")}};
    // Five rows 7 apart from y 4 (4, 11, 18, 25, 32) leave y at 39, so the rule is at 40 and A
    // cobrar at 42, ending at 49 within the 50-high band.
    double y = 4;
    for (const auto& [etiqueta, valor] : filas) {
        md.memo(20, y, 50, 6, etiqueta, negrita(10));
        md.memo(70, y, 100, 6, valor, letra(10));
        y += 7;
    }
    md.line(20, y + 1, 150, 0, 0.4);
    md.memo(20, y + 3, 50, 7, QStringLiteral("A cobrar:"), negrita(11));
    md.memo(70, y + 3, 100, 7, QStringLiteral("[ACOBRAR]"), negrita(11));
    t.bands.push_back(md.band());
    return t;
}

} // namespace

QStringList NombresImpresos()
{
    // Builds every template only to read the names, in the same order as ImpresosPorDefecto.
    QStringList out;
    for (const auto& [nombre, plantilla] : ImpresosPorDefecto())
        out << nombre;
    return out;
}

std::vector<std::pair<QString, ReportTemplate>> ImpresosPorDefecto()
{
    // These names are the keys the store and the printing forms use; two builders take a flag,
    // giving ResEcocondes beside Resumen Económico and ValoraciónSS beside Valoración.
    return {{QStringLiteral("Tipos de Receta"), tiposDeReceta()},
            {QStringLiteral("Artículos"), articulos()},
            {QStringLiteral("Listado"), listado()},
            {QStringLiteral("Etiqueta Disco"), etiquetaDisco()},
            {QStringLiteral("Tiras Normales"), tirasNormales()},
            {QStringLiteral("Tiras Nombre"), tirasNombre()},
            {QStringLiteral("Rotación"), RotacionPorDefecto()},
            {QStringLiteral("Tramos"), TramosPorDefecto()},
            {QStringLiteral("Mutuas"), MutuasPorDefecto()},
            {QStringLiteral("Resumen Económico"), ResumenEconomicoPorDefecto(false)},
            {QStringLiteral("ResEcocondes"), ResumenEconomicoPorDefecto(true)},
            {QStringLiteral("Resumen de Facturación"), ResumenFacturacionPorDefecto()},
            {QStringLiteral("Estadillo"), EstadilloPorDefecto()},
            {QStringLiteral("Revisión"), revision()},
            {QStringLiteral("Facturado"), facturado()},
            {QStringLiteral("Valoración"), PlantillaValoracion(false)},
            {QStringLiteral("ValoraciónSS"), PlantillaValoracion(true)},
            {QStringLiteral("Galenicos"), galenicos()}};
}

void EscribeImpresosPorDefecto(const QString& ruta)
{
    // A new, empty store, so the file written holds only these templates.
    nrv::TVXStreams almacen;
    for (const auto& [nombre, plantilla] : ImpresosPorDefecto()) {
        // Each template becomes JSON bytes; QBuffer needs a non-const array, hence the local.
        QByteArray bytes = plantilla.toJson();
        QBuffer b(&bytes);
        b.open(QIODevice::ReadOnly);
        almacen.AddStream(nombre, &b);
    }
    // One save, after every entry has been added.
    almacen.SaveToFile(ruta);
}

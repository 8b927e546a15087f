/*
 * Builds the valuation template band by band: a page header repeated on every page, a title band
 * with the formula's particulars, a column header and a data band over frDBMForCom, and a summary
 * band with amounts, signatures and a label to cut out. Small helpers (letra, fuerte, cursiva,
 * parrafo, importe) derive MemoStyle values from one another, and banda names each band's objects
 * after its kind. The segunda flag reaches datos and resumen, where it adds the FMKDV code, the
 * pharmaceutical form and the excipient amount and makes the title band taller.
 * PlantillaValoracion appends the bands in page order, and composicion appends its two bands
 * itself.
 */
#include "listings/templates/ImpresosValoracion.h"

#include "report/TemplateKit.h"

#include <utility>
#include <vector>

using namespace nrv::report;
using nrv::report::kit::BandBuilder;
using nrv::report::kit::MemoStyle;

namespace {

// Full-width memos and rules run from 0 to Ancho, and the right-hand columns end exactly on it,
// for example Importe at 160 + 30 and the amounts at 162 + 28.
constexpr double Ancho = 190; // A4 between the margins

// A memo on one line, centred on its height.
MemoStyle letra(double size = 9, HAlign a = HAlign::Left, const QString& format = QString())
{
    // Fields not named here keep MemoStyle's defaults; with wrapping off, a text that is too long
    // stays on its one line.
    return {.size = size, .align = a, .vAlign = VAlign::Center, .wordWrap = false, .format = format};
}

MemoStyle fuerte(double size = 9, HAlign a = HAlign::Left)
{
    // Built from letra, so bold text keeps the vertical centring and stays on one line.
    MemoStyle s = letra(size, a);
    s.bold = true;
    return s;
}

MemoStyle cursiva(double size)
{
    MemoStyle s = letra(size);
    s.italic = true;
    return s;
}

// Text that wraps, from the top of its box.
MemoStyle parrafo(double size, bool bold = false)
{
    // Unlike letra, this leaves the alignment, the vertical alignment, wrapping and the format at
    // MemoStyle's defaults.
    return {.size = size, .bold = bold};
}

MemoStyle importe(bool bold = false, double size = 9)
{
    // Amounts are right-aligned with two decimals; bold and size are set by the callers, for
    // example importe(true, 11) for the total to collect.
    MemoStyle s = letra(size, HAlign::Right, QStringLiteral(",0.00"));
    s.bold = bold;
    return s;
}

// A band whose objects are named after its kind: title1, summaryLinea2, ...
BandBuilder banda(BandKind kind, double alto, const QString& datos = QString())
{
    BandBuilder b(kind, alto, datos);
    // Memos and lines get separate name prefixes, so the two kinds of object are named apart
    // within one band.
    b.objectNames(bandKindName(kind), bandKindName(kind) + QStringLiteral("Linea"));
    return b;
}

void recuadro(BandBuilder& b, double x, double y, double w, double h)
{
    // Four rules of width 0.4 frame the box from (x, y) to (x + w, y + h): the horizontal ones
    // have height 0 and the vertical ones width 0.
    b.line(x, y, w, 0, 0.4);
    b.line(x, y + h, w, 0, 0.4);
    b.line(x, y, 0, h, 0.4);
    b.line(x + w, y, 0, h, 0.4);
}

// The pharmacy, on every page.
Band cabecera()
{
    BandBuilder b = banda(BandKind::PageHeader, 20);
    b.memo(0, 0, 125, 6, QStringLiteral("[NOMBREFARMACIA]"), fuerte(11));
    b.memo(0, 6, 125, 4.5, QStringLiteral("[DIRFARMACIA]  [CPFARMACIA] [POBLACIONFARMACIA]"), letra(8));
    b.memo(0, 10.5, 125, 4.5, QStringLiteral("Tel. [TELFARMACIA]    NIF [NIFFARMACIA]    Farmacia nº [NUMEROFARMACIA]"),
           letra(8));
    b.memo(125, 0, 65, 6, QStringLiteral("Fórmula magistral"), fuerte(10, HAlign::Right));
    b.memo(125, 6, 65, 4.5, QStringLiteral("[DATE]"), letra(8, HAlign::Right));
    b.memo(125, 10.5, 65, 4.5, QStringLiteral("Página [PAGE#] de [TOTALPAGES]"), letra(8, HAlign::Right));
    // The rule sits at 17, below the last row of text (10.5 + 4.5 = 15), and inside the band's
    // height of 20.
    b.line(0, 17, Ancho, 0, 0.5);
    return b.band();
}

// The formula and the particulars of the prescription.
Band datos(bool segunda)
{
    // With segunda the particulars start 6 lower, leaving room for the form row at 15. Either way
    // the band is 36 taller than arriba: five rows of 6 starting at arriba + 2 end at 48 or 54,
    // inside a band of 52 or 58.
    const double arriba = segunda ? 22 : 16;
    BandBuilder b = banda(BandKind::Title, arriba + 36);
    b.memo(0, 1, Ancho, 6, QStringLiteral("REGISTRO DE ELABORACIÓN Y VALORACIÓN"), fuerte(12, HAlign::Center));
    b.memo(0, 9, 22, 6, QStringLiteral("Fórmula:"), fuerte(10));
    // Without segunda the formula takes the full width (168); with it, the formula stops at 150 so
    // that FMKDV fits in the last 40.
    b.memo(22, 9, segunda ? 128 : Ancho - 22, 6, QStringLiteral("[FORMULA]"), fuerte(11));
    if (segunda) {
        b.memo(150, 9, 40, 6, QStringLiteral("[FMKDV]"), fuerte(11, HAlign::Right));
        b.memo(0, 15, 38, 6, QStringLiteral("Forma farmacéutica:"), fuerte());
        b.memo(38, 15, 112, 6, QStringLiteral("[FORMAFAR]"), letra());
    }
    // Five rows on the left and four on the right; both columns start at the same height.
    const std::pair<const char*, const char*> izquierda[] = {{"Paciente:", "[PACIENTE]"},
                                                             {"Médico:", "[DOCTOR]"},
                                                             {"Farmacéutico:", "[FARMACEUTICO]"},
                                                             {"Libro recetario:", "[LIBROREC]"},
                                                             {"Nº de lote:", "[NLOTE]"}};
    const std::pair<const char*, const char*> derecha[] = {{"Elaboración:", "[FECHAELAB]"},
                                                           {"Caducidad:", "[FECHACAD]"},
                                                           {"Vía de administración:", "[VIAADMIN]"},
                                                           {"Conservación:", "[CONSERVACION]"}};
    double y = arriba + 2;
    for (const auto& [etiqueta, valor] : izquierda) {
        b.memo(0, y, 30, 5.5, QString::fromUtf8(etiqueta), fuerte());
        b.memo(30, y, 65, 5.5, QString::fromUtf8(valor), letra());
        y += 6;
    }
    // Reset so that the right column lines up with the first row on the left.
    y = arriba + 2;
    for (const auto& [etiqueta, valor] : derecha) {
        b.memo(98, y, 44, 5.5, QString::fromUtf8(etiqueta), fuerte());
        b.memo(142, y, 48, 5.5, QString::fromUtf8(valor), letra());
        y += 6;
    }
    return b.band();
}

// The composition: a header and one row per component.
void composicion(ReportTemplate& t)
{
    // Each column carries both its header text and its data field, so the header and the data band
    // share the same x and width.
    struct Columna {
        const char* titulo;
        double x, w;
        const char* texto;
        MemoStyle estilo;
    };
    const Columna columnas[] = {
        {"Componente", 0, 70, "[frDBMForCom.Nombre]", letra()},
        {"Relación", 70, 32, "[frDBMForCom.Cantidad]", letra(9, HAlign::Right)},
        {"Cantidad (g/ml)", 102, 32, "[frDBMForCom.ValorN]", letra(9, HAlign::Right, QStringLiteral(",0.00##"))},
        {"Precio", 134, 26, "[frDBMForCom.Precio]", letra(9, HAlign::Right, QStringLiteral(",0.0000"))},
        {"Importe", 160, 30, "[frDBMForCom.Importe]", importe()},
    };
    BandBuilder cabeza = banda(BandKind::ColumnHeader, 8);
    // Bound to frDBMForCom, so this band is repeated for each component record.
    BandBuilder fila = banda(BandKind::MasterData, 5.5, QStringLiteral("frDBMForCom"));
    for (const Columna& c : columnas) {
        // The header copies the column's style so its alignment matches, and clears the format
        // because a number format has no use on a literal title.
        MemoStyle titulo = c.estilo;
        titulo.bold = true;
        titulo.format.clear();
        cabeza.memo(c.x, 1, c.w, 6, QString::fromUtf8(c.titulo), titulo);
        fila.memo(c.x, 0, c.w, 5.5, QString::fromUtf8(c.texto), c.estilo);
    }
    // The rule sits at 7.5, just under the titles (1 to 7), inside the header's height of 8.
    cabeza.line(0, 7.5, Ancho, 0, 0.4);
    t.bands.push_back(cabeza.band());
    t.bands.push_back(fila.band());
}

// Remarks, amounts, signatures and the label to cut out.
Band resumen(bool segunda)
{
    // A height of 150 holds everything down to the bottom edge of the label frame at 72 + 62 =
    // 134.
    BandBuilder b = banda(BandKind::Summary, 150);
    b.line(0, 1, Ancho, 0, 0.4);
    b.memo(0, 3, 95, 5, QStringLiteral("Observaciones:"), fuerte());
    b.memo(0, 8, 95, 18, QStringLiteral("[OBSERVACIONES]"), parrafo(9));

    // The rows run: cost (labelled "Principio activo" for segunda), then excipients when segunda,
    // then fees, container and VAT.
    std::vector<std::pair<QString, QString>> importes = {
        {segunda ? QStringLiteral("Principio activo") : QStringLiteral("Coste de los componentes"),
         QStringLiteral("[COSTE]")}};
    if (segunda)
        importes.push_back({QStringLiteral("Excipientes"), QStringLiteral("[PRECIOEXCIPIENTE]")});
    importes.push_back({QStringLiteral("Honorarios"), QStringLiteral("[HONORARIOS]")});
    importes.push_back({QStringLiteral("Envase"), QStringLiteral("[PRECIOENVASE]")});
    importes.push_back({QStringLiteral("I.V.A."), QStringLiteral("[IVA]")});
    // After the loop y = 3 + 5.5 × rows: 25 for four rows or 30.5 for five. The total then ends at
    // y + 1.5 + 7, that is 33.5 or 39, above the signature line at 40.
    double y = 3;
    for (const auto& [etiqueta, valor] : importes) {
        b.memo(110, y, 52, 5.5, etiqueta, letra());
        b.memo(162, y, 28, 5.5, valor, importe());
        y += 5.5;
    }
    b.line(110, y + 0.5, 80, 0, 0.4);
    b.memo(110, y + 1.5, 52, 7, QStringLiteral("A cobrar (€)"), fuerte(11));
    b.memo(162, y + 1.5, 28, 7, QStringLiteral("[ACOBRAR]"), importe(true, 11));

    b.memo(0, 40, 95, 5, QStringLiteral("Elaborado por: [FARMACEUTICO]"), letra());
    b.memo(110, 40, 80, 5, QStringLiteral("Firma del farmacéutico:"), letra());
    b.line(110, 56, 80, 0, 0.2);

    // The label, 100 x 62 mm, framed to be cut out.
    const double ex = 0, ey = 72, ew = 100, eh = 62;
    // The caption goes 6 above the frame, so it falls outside the cut-out area.
    b.memo(ex, ey - 6, ew, 5, QStringLiteral("Etiqueta del envase (recortar por la línea)"), cursiva(7));
    recuadro(b, ex, ey, ew, eh);
    // An inner margin of 3 on each side: text starts at x 3 with a width of 94.
    const double ix = ex + 3, iw = ew - 6;
    b.memo(ix, ey + 2, iw, 5, QStringLiteral("[NOMBREFARMACIA]"), fuerte(10));
    b.memo(ix, ey + 7, iw, 4, QStringLiteral("[DIRFARMACIA]  [CPFARMACIA] [POBLACIONFARMACIA]"), letra(7));
    b.memo(ix, ey + 11, iw, 4, QStringLiteral("Tel. [TELFARMACIA]"), letra(7));
    b.line(ix, ey + 15.5, iw, 0, 0.2);
    b.memo(ix, ey + 16.5, iw, 4,
           segunda ? QStringLiteral("FÓRMULA MAGISTRAL  [FMKDV]") : QStringLiteral("FÓRMULA MAGISTRAL"), fuerte(7));
    b.memo(ix, ey + 20.5, iw, 10, QStringLiteral("[FORMULA]"), parrafo(10, true));
    const std::pair<const char*, const char*> lineas[] = {{"Paciente:", "[PACIENTE]"},
                                                          {"Médico:", "[DOCTOR]"},
                                                          {"Vía:", "[VIAADMIN]"},
                                                          {"Conservación:", "[CONSERVACION]"}};
    // Starts just below the formula block (92.5 to 102.5). Four rows of 4.5 end at 121, then the
    // lot line runs 121.5 to 126 and P.V.P. runs 126.5 to 131.5, all inside the frame's bottom at
    // 134.
    double ly = ey + 31;
    for (const auto& [etiqueta, valor] : lineas) {
        b.memo(ix, ly, 25, 4.5, QString::fromUtf8(etiqueta), fuerte(8));
        b.memo(ix + 25, ly, iw - 25, 4.5, QString::fromUtf8(valor), letra(8));
        ly += 4.5;
    }
    b.memo(ix, ly + 0.5, iw, 4.5, QStringLiteral("Lote: [NLOTE]    Elab.: [FECHAELAB]    Cad.: [FECHACAD]"), letra(8));
    b.memo(ix, ly + 5.5, 40, 5, QStringLiteral("P.V.P. (€):"), fuerte(9));
    b.memo(ix + 40, ly + 5.5, 30, 5, QStringLiteral("[ACOBRAR]"), importe(true, 9));
    return b.band();
}

} // namespace

ReportTemplate PlantillaValoracion(bool segunda)
{
    ReportTemplate t;
    // The title is the only thing that tells the two templates apart by name.
    t.title = segunda ? QStringLiteral("ValoraciónSS") : QStringLiteral("Valoración");
    t.bands.push_back(cabecera());
    t.bands.push_back(datos(segunda));
    composicion(t);
    t.bands.push_back(resumen(segunda));
    return t;
}

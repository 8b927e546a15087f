#include "listings/templates/ImpresosValoracion.h"

#include <utility>
#include <vector>

using namespace nrv::report;

namespace {

constexpr double Ancho = 190;   // A4 between the margins

struct Texto {
    Texto(double s = 9, bool b = false, HAlign a = HAlign::Left, QString f = QString(), bool w = false, bool i = false)
        : size(s), bold(b), align(a), format(std::move(f)), wrap(w), italic(i)
    {
    }
    double size;
    bool bold;
    HAlign align;
    QString format;
    bool wrap;
    bool italic;
};

Texto fuerte(double size = 9) { return Texto(size, true); }
Texto importe(bool bold = false, double size = 9) { return Texto(size, bold, HAlign::Right, QStringLiteral(",0.00")); }

void memo(Band& b, double x, double y, double w, double h, const QString& text, const Texto& t = Texto())
{
    ReportObject o;
    o.name = QStringLiteral("%1%2").arg(bandKindName(b.kind)).arg(b.objects.size() + 1);
    o.x = x;
    o.y = y;
    o.w = w;
    o.h = h;
    o.text = text;
    o.fontSize = t.size;
    o.bold = t.bold;
    o.italic = t.italic;
    o.hAlign = t.align;
    o.vAlign = t.wrap ? VAlign::Top : VAlign::Center;
    o.format = t.format;
    o.wordWrap = t.wrap;
    b.objects.push_back(o);
}

void raya(Band& b, double x, double y, double w, double h = 0, double grosor = 0.3)
{
    ReportObject o;
    o.type = ReportObject::Type::Line;
    o.name = QStringLiteral("%1Linea%2").arg(bandKindName(b.kind)).arg(b.objects.size() + 1);
    o.x = x;
    o.y = y;
    o.w = w;
    o.h = h;
    o.lineWidth = grosor;
    b.objects.push_back(o);
}

void recuadro(Band& b, double x, double y, double w, double h)
{
    raya(b, x, y, w, 0, 0.4);
    raya(b, x, y + h, w, 0, 0.4);
    raya(b, x, y, 0, h, 0.4);
    raya(b, x + w, y, 0, h, 0.4);
}

Band banda(BandKind kind, double alto, const QString& datos = QString())
{
    Band b;
    b.kind = kind;
    b.height = alto;
    b.dataset = datos;
    return b;
}

// The pharmacy, on every page.
Band cabecera()
{
    Band b = banda(BandKind::PageHeader, 20);
    memo(b, 0, 0, 125, 6, QStringLiteral("[NOMBREFARMACIA]"), fuerte(11));
    memo(b, 0, 6, 125, 4.5, QStringLiteral("[DIRFARMACIA]  [CPFARMACIA] [POBLACIONFARMACIA]"), {8});
    memo(b, 0, 10.5, 125, 4.5, QStringLiteral("Tel. [TELFARMACIA]    NIF [NIFFARMACIA]    Farmacia nº [NUMEROFARMACIA]"), {8});
    memo(b, 125, 0, 65, 6, QStringLiteral("Fórmula magistral"), {10, true, HAlign::Right});
    memo(b, 125, 6, 65, 4.5, QStringLiteral("[DATE]"), {8, false, HAlign::Right});
    memo(b, 125, 10.5, 65, 4.5, QStringLiteral("Página [PAGE#] de [TOTALPAGES]"), {8, false, HAlign::Right});
    raya(b, 0, 17, Ancho, 0, 0.5);
    return b;
}

// The formula and the particulars of the prescription.
Band datos(bool segunda)
{
    const double arriba = segunda ? 22 : 16;
    Band b = banda(BandKind::Title, arriba + 36);
    memo(b, 0, 1, Ancho, 6, QStringLiteral("REGISTRO DE ELABORACIÓN Y VALORACIÓN"), {12, true, HAlign::Center});
    memo(b, 0, 9, 22, 6, QStringLiteral("Fórmula:"), fuerte(10));
    memo(b, 22, 9, segunda ? 128 : Ancho - 22, 6, QStringLiteral("[FORMULA]"), fuerte(11));
    if (segunda) {
        memo(b, 150, 9, 40, 6, QStringLiteral("[FMKDV]"), {11, true, HAlign::Right});
        memo(b, 0, 15, 38, 6, QStringLiteral("Forma farmacéutica:"), fuerte());
        memo(b, 38, 15, 112, 6, QStringLiteral("[FORMAFAR]"));
    }
    const std::pair<const char*, const char*> izquierda[] = {
        {"Paciente:", "[PACIENTE]"}, {"Médico:", "[DOCTOR]"}, {"Farmacéutico:", "[FARMACEUTICO]"},
        {"Libro recetario:", "[LIBROREC]"}, {"Nº de lote:", "[NLOTE]"}};
    const std::pair<const char*, const char*> derecha[] = {
        {"Elaboración:", "[FECHAELAB]"}, {"Caducidad:", "[FECHACAD]"}, {"Vía de administración:", "[VIAADMIN]"},
        {"Conservación:", "[CONSERVACION]"}};
    double y = arriba + 2;
    for (const auto& [etiqueta, valor] : izquierda) {
        memo(b, 0, y, 30, 5.5, QString::fromUtf8(etiqueta), fuerte());
        memo(b, 30, y, 65, 5.5, QString::fromUtf8(valor));
        y += 6;
    }
    y = arriba + 2;
    for (const auto& [etiqueta, valor] : derecha) {
        memo(b, 98, y, 44, 5.5, QString::fromUtf8(etiqueta), fuerte());
        memo(b, 142, y, 48, 5.5, QString::fromUtf8(valor));
        y += 6;
    }
    return b;
}

// The composition: a header and one row per component.
void composicion(ReportTemplate& t)
{
    struct Columna {
        const char* titulo;
        double x, w;
        const char* texto;
        Texto estilo;
    };
    const Columna columnas[] = {
        {"Componente", 0, 70, "[frDBMForCom.Nombre]", Texto()},
        {"Relación", 70, 32, "[frDBMForCom.Cantidad]", Texto(9, false, HAlign::Right)},
        {"Cantidad (g/ml)", 102, 32, "[frDBMForCom.ValorN]", Texto(9, false, HAlign::Right, QStringLiteral(",0.00##"))},
        {"Precio", 134, 26, "[frDBMForCom.Precio]", Texto(9, false, HAlign::Right, QStringLiteral(",0.0000"))},
        {"Importe", 160, 30, "[frDBMForCom.Importe]", importe()},
    };
    Band cabeza = banda(BandKind::ColumnHeader, 8);
    Band fila = banda(BandKind::MasterData, 5.5, QStringLiteral("frDBMForCom"));
    for (const Columna& c : columnas) {
        Texto titulo = c.estilo;
        titulo.bold = true;
        titulo.format.clear();
        memo(cabeza, c.x, 1, c.w, 6, QString::fromUtf8(c.titulo), titulo);
        memo(fila, c.x, 0, c.w, 5.5, QString::fromUtf8(c.texto), c.estilo);
    }
    raya(cabeza, 0, 7.5, Ancho, 0, 0.4);
    t.bands.push_back(cabeza);
    t.bands.push_back(fila);
}

// Remarks, amounts, signatures and the label to cut out.
Band resumen(bool segunda)
{
    Band b = banda(BandKind::Summary, 150);
    raya(b, 0, 1, Ancho, 0, 0.4);
    memo(b, 0, 3, 95, 5, QStringLiteral("Observaciones:"), fuerte());
    memo(b, 0, 8, 95, 18, QStringLiteral("[OBSERVACIONES]"), {9, false, HAlign::Left, {}, true});

    std::vector<std::pair<QString, QString>> importes = {
        {segunda ? QStringLiteral("Principio activo") : QStringLiteral("Coste de los componentes"), QStringLiteral("[COSTE]")}};
    if (segunda)
        importes.push_back({QStringLiteral("Excipientes"), QStringLiteral("[PRECIOEXCIPIENTE]")});
    importes.push_back({QStringLiteral("Honorarios"), QStringLiteral("[HONORARIOS]")});
    importes.push_back({QStringLiteral("Envase"), QStringLiteral("[PRECIOENVASE]")});
    importes.push_back({QStringLiteral("I.V.A."), QStringLiteral("[IVA]")});
    double y = 3;
    for (const auto& [etiqueta, valor] : importes) {
        memo(b, 110, y, 52, 5.5, etiqueta);
        memo(b, 162, y, 28, 5.5, valor, importe());
        y += 5.5;
    }
    raya(b, 110, y + 0.5, 80, 0, 0.4);
    memo(b, 110, y + 1.5, 52, 7, QStringLiteral("A cobrar (€)"), fuerte(11));
    memo(b, 162, y + 1.5, 28, 7, QStringLiteral("[ACOBRAR]"), importe(true, 11));

    memo(b, 0, 40, 95, 5, QStringLiteral("Elaborado por: [FARMACEUTICO]"));
    memo(b, 110, 40, 80, 5, QStringLiteral("Firma del farmacéutico:"));
    raya(b, 110, 56, 80, 0, 0.2);

    // The label, 100 x 62 mm, framed to be cut out.
    const double ex = 0, ey = 72, ew = 100, eh = 62;
    memo(b, ex, ey - 6, ew, 5, QStringLiteral("Etiqueta del envase (recortar por la línea)"), {7, false, HAlign::Left, {}, false, true});
    recuadro(b, ex, ey, ew, eh);
    const double ix = ex + 3, iw = ew - 6;
    memo(b, ix, ey + 2, iw, 5, QStringLiteral("[NOMBREFARMACIA]"), fuerte(10));
    memo(b, ix, ey + 7, iw, 4, QStringLiteral("[DIRFARMACIA]  [CPFARMACIA] [POBLACIONFARMACIA]"), {7});
    memo(b, ix, ey + 11, iw, 4, QStringLiteral("Tel. [TELFARMACIA]"), {7});
    raya(b, ix, ey + 15.5, iw, 0, 0.2);
    memo(b, ix, ey + 16.5, iw, 4, segunda ? QStringLiteral("FÓRMULA MAGISTRAL  [FMKDV]") : QStringLiteral("FÓRMULA MAGISTRAL"),
         {7, true});
    memo(b, ix, ey + 20.5, iw, 10, QStringLiteral("[FORMULA]"), {10, true, HAlign::Left, {}, true});
    const std::pair<const char*, const char*> lineas[] = {
        {"Paciente:", "[PACIENTE]"}, {"Médico:", "[DOCTOR]"}, {"Vía:", "[VIAADMIN]"}, {"Conservación:", "[CONSERVACION]"}};
    double ly = ey + 31;
    for (const auto& [etiqueta, valor] : lineas) {
        memo(b, ix, ly, 25, 4.5, QString::fromUtf8(etiqueta), fuerte(8));
        memo(b, ix + 25, ly, iw - 25, 4.5, QString::fromUtf8(valor), {8});
        ly += 4.5;
    }
    memo(b, ix, ly + 0.5, iw, 4.5, QStringLiteral("Lote: [NLOTE]    Elab.: [FECHAELAB]    Cad.: [FECHACAD]"), {8});
    memo(b, ix, ly + 5.5, 40, 5, QStringLiteral("P.V.P. (€):"), fuerte(9));
    memo(b, ix + 40, ly + 5.5, 30, 5, QStringLiteral("[ACOBRAR]"), importe(true, 9));
    return b;
}

} // namespace

ReportTemplate PlantillaValoracion(bool segunda)
{
    ReportTemplate t;
    t.title = segunda ? QStringLiteral("ValoraciónSS") : QStringLiteral("Valoración");
    t.bands.push_back(cabecera());
    t.bands.push_back(datos(segunda));
    composicion(t);
    t.bands.push_back(resumen(segunda));
    return t;
}

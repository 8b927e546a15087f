#include "listings/templates/ImpresosInformes.h"

using namespace nrv::report;

namespace {

constexpr double Ancho = 190; // A4 portrait between the margins
const QString Dinero = QStringLiteral(",0.00");
const QString Entero = QStringLiteral(",0.");

struct Letra {
    Letra(double p = 8.5, bool n = false, HAlign a = HAlign::Left, QString f = QString(), bool c = false)
        : puntos(p), negrita(n), alinea(a), formato(std::move(f)), cursiva(c)
    {
    }
    double puntos;
    bool negrita;
    HAlign alinea;
    QString formato;
    bool cursiva;
};

Letra negrita(double puntos, HAlign alinea = HAlign::Left, const QString& formato = QString())
{
    return {puntos, true, alinea, formato, false};
}

Letra cifra(const QString& formato, bool enNegrita = false)
{
    return {8.5, enNegrita, HAlign::Right, formato, false};
}

// The objects of a band as the designer names them: Memo1, Line2 and so on.
class Banda {
public:
    Banda(BandKind kind, double alto, const QString& dataset = QString())
    {
        b_.kind = kind;
        b_.height = alto;
        b_.dataset = dataset;
    }
    Banda& texto(double x, double y, double w, double h, const QString& t, const Letra& l = {}, Frame marco = {})
    {
        ReportObject o = nuevo(ReportObject::Type::Memo, x, y, w, h);
        o.text = t;
        o.fontSize = l.puntos;
        o.bold = l.negrita;
        o.italic = l.cursiva;
        o.hAlign = l.alinea;
        o.vAlign = VAlign::Center;
        o.format = l.formato;
        o.wordWrap = false;
        o.frame = marco;
        b_.objects.push_back(o);
        return *this;
    }
    Banda& caja(double x, double y, double w, double h, double grosor = 0.3)
    {
        return texto(x, y, w, h, QString(), {}, Frame{true, true, true, true, grosor});
    }
    Banda& raya(double x, double y, double w, double h = 0, double grosor = 0.3)
    {
        ReportObject o = nuevo(ReportObject::Type::Line, x, y, w, h);
        o.lineWidth = grosor;
        b_.objects.push_back(o);
        return *this;
    }
    Banda& nombre(const QString& n)
    {
        b_.name = n;
        return *this;
    }
    Banda& condicion(const QString& c)
    {
        b_.condition = c;
        return *this;
    }
    Banda& grupo(const QString& g)
    {
        b_.group = g;
        return *this;
    }
    Band band() const { return b_; }

private:
    ReportObject nuevo(ReportObject::Type tipo, double x, double y, double w, double h) const
    {
        ReportObject o;
        o.type = tipo;
        o.name = (tipo == ReportObject::Type::Line ? QStringLiteral("Line%1") : QStringLiteral("Memo%1"))
                     .arg(b_.objects.size() + 1);
        o.x = x;
        o.y = y;
        o.w = w;
        o.h = h;
        return o;
    }
    Band b_;
};

// One column of a ruled table: its heading and what each row shows.
struct Columna {
    QString titulo;
    double ancho;
    QString dato;
    Letra letra;
};

// The framed heading of each page: the pharmacy on the left; on the right
// the report's title and the lines that say what it covers.
Band cabecera(const QString& titulo, const QStringList& lineas)
{
    constexpr double Der = 112; // where the report's block starts
    Banda b(BandKind::PageHeader, 33);
    b.caja(0, 0, Ancho, 27, 0.4);
    b.raya(Der, 0, 0, 27, 0.25);
    b.texto(3, 1.5, Der - 6, 6.5, QStringLiteral("[NOMBREFARMACIA]"), negrita(11));
    b.texto(3, 8.5, Der - 6, 4.5, QStringLiteral("Farmacia nº [NUMEROFARMACIA]      N.I.F. [NIFFARMACIA]"));
    b.texto(3, 13, Der - 6, 4.5, QStringLiteral("[DIRFARMACIA]"));
    b.texto(3, 17.5, Der - 6, 4.5, QStringLiteral("[CPFARMACIA]  [POBLACIONFARMACIA]"));
    b.texto(3, 22, Der - 6, 4.5, QStringLiteral("Teléfono [TELFARMACIA]"));
    b.texto(Der, 2, Ancho - Der, 7, titulo, negrita(12, HAlign::Center));
    double y = 11;
    for (const QString& l : lineas) {
        b.texto(Der, y, Ancho - Der, 5, l, {9, false, HAlign::Center});
        y += 5;
    }
    Letra pequena{7, false, HAlign::Left};
    b.texto(0, 28, Ancho / 2, 4, QStringLiteral("Fecha de impresión: [DATE]"), pequena);
    pequena.alinea = HAlign::Right;
    b.texto(Ancho / 2, 28, Ancho / 2, 4, QStringLiteral("Hoja [PAGE#] de [TOTALPAGES]"), pequena);
    return b.band();
}

Band pie(const QString& informe)
{
    Banda b(BandKind::PageFooter, 7);
    b.raya(0, 1, Ancho, 0, 0.2);
    b.texto(0, 2, Ancho / 2, 4, informe, {7, false, HAlign::Left, QString(), true});
    b.texto(Ancho / 2, 2, Ancho / 2, 4, QStringLiteral("Hoja [PAGE#] de [TOTALPAGES]"), {7, false, HAlign::Right});
    return b.band();
}

// The column headings in framed cells, at y of band b.
void encabezados(Banda& b, double y, const std::vector<Columna>& cols)
{
    double x = 0;
    for (const Columna& c : cols) {
        b.texto(x, y, c.ancho, 7, c.titulo, negrita(8, c.letra.alinea == HAlign::Left ? HAlign::Left : HAlign::Center),
                Frame{true, true, true, true, 0.25});
        x += c.ancho;
    }
}

// A data band of ruled cells under those headings.
Band filas(const QString& dataset, const std::vector<Columna>& cols, double alto = 5)
{
    Banda b(BandKind::MasterData, alto, dataset);
    double x = 0;
    for (const Columna& c : cols) {
        // A blank inside the frame keeps texts off the rules.
        const QString dato = c.letra.alinea == HAlign::Left ? QStringLiteral(" ") + c.dato : c.dato + QStringLiteral(" ");
        b.texto(x, 0, c.ancho, alto, dato, c.letra, Frame{true, false, true, true, 0.1});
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
    return QStringLiteral("[") + ds + QLatin1Char('.') + QString::fromLatin1(f) + QLatin1Char(']');
}

QString suma(const QString& ds, const QString& expresion)
{
    return QStringLiteral("[SUM(") + ds + QLatin1Char('.') + expresion + QStringLiteral(")] ");
}

} // namespace

ReportTemplate RotacionPorDefecto()
{
    const QString d = QStringLiteral("frDBDataSet");
    ReportTemplate t = nueva(QStringLiteral("Rotación"));
    t.bands.push_back(cabecera(QStringLiteral("Informe de Rotación"),
                               {QStringLiteral("De [MESI] a [MESF]"),
                                QStringLiteral("Artículos con [MINIMO] recetas o más")}));
    // The months oldest first, as they read from left to right.
    const std::vector<Columna> cols = {
        {QStringLiteral("Nº"), 9, QStringLiteral("[LINE#]"), cifra(Entero)},
        {QStringLiteral("Código"), 17, campo(d, "codigo"), cifra(QString())},
        {QStringLiteral("Artículo"), 59, campo(d, "nombre"), {}},
        {QStringLiteral("P.V.P."), 19, campo(d, "pvp"), cifra(Dinero)},
        {QStringLiteral("[MES3]"), 16, campo(d, "Rec3"), cifra(Entero)},
        {QStringLiteral("[MES2]"), 16, campo(d, "Rec2"), cifra(Entero)},
        {QStringLiteral("[MES1]"), 16, campo(d, "Rec1"), cifra(Entero)},
        {QStringLiteral("Recetas"), 16, campo(d, "trecetas"), cifra(Entero, true)},
        {QStringLiteral("Importe"), 22, campo(d, "tpvp"), cifra(Dinero)}};
    Banda ch(BandKind::ColumnHeader, 13);
    ch.texto(104, 1, 48, 5, QStringLiteral("Recetas por mes"), negrita(8, HAlign::Center), Frame{true, true, true, false, 0.25});
    encabezados(ch, 6, cols);
    t.bands.push_back(ch.band());
    t.bands.push_back(filas(d, cols));
    Banda s(BandKind::Summary, 15);
    s.raya(0, 1, Ancho, 0, 0.4);
    s.texto(0, 2, 85, 5.5, QStringLiteral("Total: [COUNT()] artículos"), negrita(9));
    double x = 104;
    for (const char* f : {"Rec3", "Rec2", "Rec1", "trecetas"}) {
        s.texto(x, 2, 16, 5.5, suma(d, QString::fromLatin1(f)), cifra(Entero, true));
        x += 16;
    }
    s.texto(x, 2, 22, 5.5, suma(d, QStringLiteral("tpvp")), cifra(Dinero, true));
    s.texto(0, 9, Ancho, 4.5,
            QStringLiteral("Recetas: las del periodo completo; las tres columnas de meses, las de los tres últimos meses."),
            {7, false, HAlign::Left, QString(), true});
    t.bands.push_back(s.band());
    t.bands.push_back(pie(QStringLiteral("Informe de Rotación")));
    return t;
}

ReportTemplate TramosPorDefecto()
{
    const QString d = QStringLiteral("frDBTramos");
    ReportTemplate t = nueva(QStringLiteral("Tramos"));
    t.bands.push_back(cabecera(QStringLiteral("Informe por Tramos de Precio"),
                               {QStringLiteral("De [MESI] a [MESF]"),
                                QStringLiteral("Importes en [IF(MONEDA = 'P', 'pesetas', 'euros')]")}));
    const std::vector<Columna> cols = {
        {QStringLiteral("Tramo"), 16, QStringLiteral("[LINE#]"), cifra(Entero)},
        {QStringLiteral("Desde"), 30, campo(d, "Inicial"), cifra(Dinero)},
        {QStringLiteral("Hasta"), 30, campo(d, "Final"), cifra(Dinero)},
        {QStringLiteral("Unidades"), 30, campo(d, "Cantidad"), cifra(Entero)},
        {QStringLiteral("Suma de P.V.P."), 42, campo(d, "PVP"), cifra(Dinero)},
        {QStringLiteral("Aportación"), 42, campo(d, "Aportacion"), cifra(Dinero)}};
    Banda ch(BandKind::ColumnHeader, 8);
    encabezados(ch, 1, cols);
    t.bands.push_back(ch.band());
    t.bands.push_back(filas(d, cols, 6.5));
    Banda s(BandKind::Summary, 16);
    s.raya(0, 1, Ancho, 0, 0.4);
    s.texto(0, 2, 76, 6, QStringLiteral("Total"), negrita(9));
    s.texto(76, 2, 30, 6, suma(d, QStringLiteral("Cantidad")), cifra(Entero, true));
    s.texto(106, 2, 42, 6, suma(d, QStringLiteral("PVP")), cifra(Dinero, true));
    s.texto(148, 2, 42, 6, suma(d, QStringLiteral("Aportacion")), cifra(Dinero, true));
    s.texto(0, 10, Ancho, 4.5,
            QStringLiteral("Cada línea cuenta en el primer tramo que contiene su precio unitario; la suma de P.V.P. "
                           "lleva un precio por línea."),
            {7, false, HAlign::Left, QString(), true});
    t.bands.push_back(s.band());
    t.bands.push_back(pie(QStringLiteral("Informe por Tramos de Precio")));
    return t;
}

ReportTemplate MutuasPorDefecto()
{
    const QString d = QStringLiteral("frDBRecetas");
    ReportTemplate t = nueva(QStringLiteral("Mutuas"));
    t.bands.push_back(cabecera(QStringLiteral("Recetas de Mutuas"), {QStringLiteral("Mes [MES]")}));
    const std::vector<Columna> cols = {
        {QStringLiteral("Paq."), 12, campo(d, "Paquete"), cifra(QString())},
        {QStringLiteral("Or."), 10, campo(d, "Orden"), cifra(QString())},
        {QStringLiteral("Código"), 18, campo(d, "Codigo"), cifra(QString())},
        {QStringLiteral("Artículo"), 62, campo(d, "Nombre"), {}},
        {QStringLiteral("Env."), 10, campo(d, "Envases"), cifra(Entero)},
        {QStringLiteral("P.V.P."), 22, campo(d, "PVP"), cifra(Dinero)},
        {QStringLiteral("Aport."), 22, campo(d, "Aport"), cifra(Dinero)},
        {QStringLiteral("Nº receta"), 34, campo(d, "NumReceta"), {}}};
    // Each type opens with its name and the column headings.
    Banda gh(BandKind::GroupHeader, 16);
    gh.nombre(QStringLiteral("Tipo")).condicion(d + QStringLiteral(".TipoReceta"));
    gh.texto(0, 2, Ancho, 6,
             QStringLiteral("Tipo ") + campo(d, "TipoReceta") + QStringLiteral(" - [NOMBRETIPORECETA(") + d +
                 QStringLiteral(".TipoReceta)]"),
             negrita(10));
    encabezados(gh, 9, cols);
    t.bands.push_back(gh.band());
    t.bands.push_back(filas(d, cols));
    Banda gf(BandKind::GroupFooter, 9);
    gf.grupo(QStringLiteral("Tipo"));
    gf.texto(0, 1.5, 102, 5.5, QStringLiteral("Líneas: [COUNT()]"), negrita(8.5));
    gf.texto(102, 1.5, 10, 5.5, suma(d, QStringLiteral("Envases")), cifra(Entero, true));
    gf.texto(112, 1.5, 22, 5.5, suma(d, QStringLiteral("PVP * ") + d + QStringLiteral(".Envases")), cifra(Dinero, true));
    gf.texto(134, 1.5, 22, 5.5, suma(d, QStringLiteral("Aport")), cifra(Dinero, true));
    t.bands.push_back(gf.band());
    Banda s(BandKind::Summary, 10);
    s.raya(0, 1, Ancho, 0, 0.5);
    s.texto(0, 2.5, 102, 6, QStringLiteral("Total: [COUNT()] líneas"), negrita(9));
    s.texto(102, 2.5, 10, 6, suma(d, QStringLiteral("Envases")), cifra(Entero, true));
    s.texto(112, 2.5, 22, 6, suma(d, QStringLiteral("PVP * ") + d + QStringLiteral(".Envases")), cifra(Dinero, true));
    s.texto(134, 2.5, 22, 6, suma(d, QStringLiteral("Aport")), cifra(Dinero, true));
    t.bands.push_back(s.band());
    t.bands.push_back(pie(QStringLiteral("Recetas de Mutuas")));
    return t;
}

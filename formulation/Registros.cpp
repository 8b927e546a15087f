/*
 * Implements the quantity, line and formula records and the reader of container rules. A quantity
 * text is trimmed, lowered and stripped of "csp", then split into a leading number and a unit
 * name; the unit's factor from kUnidades turns Valor into ValorN in grams or millilitres. Each
 * formula's Limpia calls the base Limpia first and then resets its own group and amounts.
 */
#include "formulation/Registros.h"

#include "common/Funciones.h"
#include "formulation/ConfigFM.h"
#include "platform/Format.h"
#include "platform/IniFile.h"

namespace fm {

namespace {

// A row of the unit table: display name and factor to grams or millilitres. The table is indexed
// by TUnidades, so its order must follow the enum.
struct Unidad {
    const char* nombre;
    double factor;
};
// In this order the parser tries them.
constexpr Unidad kUnidades[NumUnidades] = {
    {"Kg", 1000}, {"g", 1}, {"mg", 0.001}, {"l", 1000}, {"ml", 1}, {"cc", 1}, {"%", 1}, {"mcg", 0.000001},
};

// The letters that can start a unit name; Asigna returns false for any other letter after the
// number.
bool abreUnidad(QChar c)
{
    return c == u'%' || c == u'K' || c == u'c' || c == u'g' || c == u'k' || c == u'l' || c == u'm';
}

} // namespace

QString aUni(TUnidades u)
{
    return QString::fromUtf8(kUnidades[u].nombre);
}
double aFactor(TUnidades u)
{
    return kUnidades[u].factor;
}
bool EsLiquido(TUnidades u)
{
    return u == ul || u == uml || u == ucc;
}
TUnidades UnidadDe(int ordinal)
{
    // Ordinal 8 or -1 gives uk.
    return ordinal >= 0 && ordinal < NumUnidades ? TUnidades(ordinal) : uk;
}

bool TCantidad::Asigna(const QString& texto)
{
    if (texto.isEmpty())
        return false;
    QString s = nrv::Trim(texto).toLower();
    // The first "csp" is removed wherever it appears: "csp 200 g" becomes " 200 g" with CSP true.
    const qsizetype csp = s.indexOf(QStringLiteral("csp"));
    CSP = csp >= 0;
    if (CSP)
        s.remove(csp, 3);
    qsizetype i = 0;
    // The number run takes digits, spaces, commas and dots, so "1.000,5 g" stops at "g" with i =
    // 8.
    while (i < s.size() && (s[i] == u' ' || s[i] == u',' || s[i] == u'.' || (s[i] >= u'0' && s[i] <= u'9')))
        ++i;
    if (i == 0)
        throw EEntradaIncorrecta(QStringLiteral("Falta indicar la cantidad"));
    if (i == s.size())
        throw EEntradaIncorrecta(QStringLiteral("Falta indicar las unidades"));
    // Returns before Valor, ValorN and Unidad are touched, so a rejected letter keeps the old
    // quantity.
    if (!abreUnidad(s[i]))
        return false;
    double num = 0;
    if (!nrv::TryStrToFloat(s.left(i), num)) {
        Valor = 0;
        return false;
    }
    Valor = num;
    Unidad = ug;
    // Tries the lowered names in table order: a one-letter name needs only its first letter, a
    // longer one its second too. "mcg" skips "mg" and "ml" and stops at "mcg"; "5 mx" matches
    // nothing and keeps ug.
    for (int u = 0; u < NumUnidades; ++u) {
        const QString nombre = QString::fromUtf8(kUnidades[u].nombre).toLower();
        if (s[i] != nombre[0])
            continue;
        if (nombre.size() == 1 || (i + 1 < s.size() && s[i + 1] == nombre[1])) {
            Unidad = TUnidades(u);
            break;
        }
    }
    // "2 Kg" gives Valor 2 and ValorN 2000.
    ValorN = Normaliza(Valor, Unidad);
    return true;
}

QString TCantidad::AsString() const
{
    return (CSP ? QStringLiteral("CSP ") : QString()) +
           nrv::FormatCurr(QStringLiteral(",0.00"), nrv::Currency::fromDouble(Valor)) + u' ' + aUni(Unidad);
}

QString TCantidad::AsEntrada() const
{
    return (CSP ? QStringLiteral("CSP ") : QString()) +
           nrv::FormatCurr(QStringLiteral("0.00"), nrv::Currency::fromDouble(Valor)) + u' ' + aUni(Unidad);
}

double TCantidad::Normaliza(double valor, TUnidades unidad)
{
    return valor * aFactor(unidad);
}

void TCantidad::Limpia()
{
    Valor = 0;
    ValorN = 0;
    CSP = false;
}

void TComponente::Limpia()
{
    Id = 0;
    Nombre.clear();
    Envase.clear();
    Precio = {};
    Cantidad.Limpia();
    Importe = {};
}

void TFormula::Limpia()
{
    TComponente::Limpia();
    Grupo.clear();
    Honorarios = PrecioEnvase = IVA = ACobrar = {};
}

void TFormulaSS::Limpia()
{
    TComponente::Limpia();
    Grupo.clear();
    Honorarios = PrecioExcipiente = PrecioEnvase = IVA = ACobrar = {};
}

QString LineasDe(const QStringList& items)
{
    QString out;
    for (const QString& s : items)
        out += s + QStringLiteral("\r\n");
    return out;
}

TReglaEnvase ReglaEnvaseDe(const QString& valor)
{
    const QStringList it = nrv::SplitCommaText(valor);
    // Items after the sixth are ignored.
    if (it.size() < 6)
        throw nrv::Exception(QStringLiteral("Regla de envase erronea: ") + LineasDe(it));
    TReglaEnvase r;
    // Min and Max read as integers, the four prices with "." as decimal point.
    r.Min = StrAEntero(it[0]);
    r.Max = StrAEntero(it[1]);
    r.P0 = StrToFloatPunto(it[2]);
    r.PX = StrToFloatPunto(it[3]);
    r.PO = StrToFloatPunto(it[4]);
    r.POX = StrToFloatPunto(it[5]);
    return r;
}

} // namespace fm

#include "data/FicheroColegio.h"

#include "common/Funciones.h"
#include "common/Receta.h"
#include "data/CodigoNacional.h"
#include "data/Estructuras.h"
#include "engine/DataSet.h"
#include "engine/DatabaseError.h"
#include "engine/FieldValue.h"
#include "platform/Format.h"
#include "platform/Text1252.h"

#include <QDate>
#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cstring>

using namespace campos;

namespace colegio {

namespace {

// ---- writing ----

// Appends a whole number as the original's "%.Nd": at least Ancho digits
// with leading zeros, a minus sign in front of them when negative. A value
// with more digits widens its field and shifts the rest of the line.
void numero(QByteArray& linea, qint64 valor, int ancho)
{
    // Made from the right in a buffer of room for the widest field, then
    // appended at once.
    char buf[96];
    char* p = buf + sizeof buf;
    quint64 v = valor < 0 ? 0 - quint64(valor) : quint64(valor);
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    const qsizetype ceros = std::min<qsizetype>(ancho - (buf + sizeof buf - p), p - buf - 1);
    for (qsizetype i = 0; i < ceros; ++i)
        *--p = '0';
    if (valor < 0)
        *--p = '-';
    linea.append(p, buf + sizeof buf - p);
}

QString digitos(qint64 valor, int ancho)
{
    QByteArray s;
    numero(s, valor, ancho);
    return QString::fromLatin1(s);
}

QString raiz(std::int32_t Mes, std::int32_t Farmacia)
{
    return QStringLiteral("CD") + digitos(MesMes(Mes), 2) + digitos(Farmacia, 4);
}

// The Windows-1252 bytes of a text field, or a refusal naming the field and
// the first character the code page lacks.
QByteArray bytes1252(const char* campo, const QString& texto)
{
    if (nrv::fitsCp1252(texto))
        return nrv::toCp1252(texto);
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const qsizetype n = texto[i].isHighSurrogate() && i + 1 < texto.size() ? 2 : 1;
        const QString c = texto.mid(i, n);
        if (!nrv::fitsCp1252(c))
            throw ERechazo(
                QStringLiteral("el campo %1 contiene el carácter \"%2\" (U+%3), que no existe en Windows-1252")
                    .arg(QLatin1String(campo), c,
                         QStringLiteral("%1").arg(c.toUcs4().value(0), 4, 16, QLatin1Char('0')).toUpper()));
        i += n - 1;
    }
    return nrv::toCp1252(texto);
}

// Appends the Windows-1252 bytes of a text field (refused as bytes1252()
// refuses it); plain ASCII is copied as it is.
void anade1252(QByteArray& linea, const char* campo, const QString& texto)
{
    const qsizetype at = linea.size();
    linea.resize(at + texto.size());
    char* p = linea.data() + at;
    for (QChar c : texto) {
        if (c.unicode() >= 0x80) {
            linea.resize(at);
            linea += bytes1252(campo, texto);
            return;
        }
        *p++ = char(c.unicode());
    }
}

// A text right-aligned in its columns (blanks in front); a longer text is
// written whole and shifts the rest of the line.
void derecha(QByteArray& linea, const char* campo, const QString& texto, int ancho)
{
    const qsizetype at = linea.size();
    anade1252(linea, campo, texto);
    const qsizetype n = linea.size() - at;
    if (n < ancho)
        linea.insert(at, ancho - n, ' ');
}

// A validation amount with two decimals and the decimal comma.
QString importe(double v)
{
    return nrv::FormatFloat(QStringLiteral("0.00"), v);
}

// ---- reading ----

// The text of single-byte columns (most are plain ASCII).
QString texto(QByteArrayView b)
{
    for (char c : b)
        if (static_cast<unsigned char>(c) >= 0x80)
            return nrv::fromCp1252(b.toByteArray());
    return QString::fromLatin1(b);
}

// n bytes of l from pos on, as many as there are.
QByteArrayView tramo(QByteArrayView l, qsizetype pos, qsizetype n)
{
    if (pos >= l.size())
        return {};
    return l.sliced(pos, std::min(n, l.size() - pos));
}

// Columns desde to hasta (from 1, both included).
QByteArrayView columnas(QByteArrayView l, int desde, int hasta)
{
    return tramo(l, desde - 1, hasta - desde + 1);
}

// The whole number in the columns, by the runtime's rule (blanks around and
// a sign allowed), or the refusal naming the field.
int numero(QByteArrayView l, int desde, int hasta, const char* campo)
{
    // Digits only, the usual case, read at once.
    int v = 0;
    bool digitos = hasta <= l.size();
    for (int i = desde - 1; digitos && i < hasta; ++i) {
        const char c = l[i];
        digitos = c >= '0' && c <= '9';
        v = v * 10 + (c - '0');
    }
    if (digitos)
        return v;
    const QByteArrayView c = columnas(l, desde, hasta);
    if (!nrv::TryStrToInt(texto(c), v))
        throw ELinea(QStringLiteral("el campo %1 (columnas %2 a %3) no es un número: \"%4\"")
                         .arg(QString::fromUtf8(campo))
                         .arg(desde)
                         .arg(hasta)
                         .arg(texto(c)));
    return v;
}

// Every byte of a validation line: 20 + 6 + 5 + 9 + 6 + 5 + 9 + 8 + 7 + 4.
constexpr int kAnchoValidacion = 79;

// The line the writer makes in the plain layout: 45 columns and a "0".
bool esLineaLlana(QByteArrayView l)
{
    return l.size() == 46 && l.back() == '0';
}

// Refuses a line that no reading layout has.
void compruebaForma(QByteArrayView l)
{
    if (l.isEmpty())
        throw ELinea(QStringLiteral("está vacía"));
    if (l.contains('\r'))
        throw ELinea(QStringLiteral("contiene un retorno de carro sin salto de línea (las líneas acaban en CR LF)"));
    const qsizetype n = l.size();
    if (n != 44 && n != 45 && n != 119 && !esLineaLlana(l))
        throw ELinea(QStringLiteral("tiene %1 caracteres; las líneas de un fichero del Colegio tienen 44, 45 ó 119 "
                                    "(o 46 acabadas en \"0\")")
                         .arg(n));
}

} // namespace

CamposLinea::CamposLinea(const QList<eng::FieldDef>& defs)
{
    for (const eng::FieldDef& d : defs)
        tipos_ << d.type;
    auto columna = [&defs](eng::FieldName nombre) {
        const QString n = nombre;
        for (int i = 0; i < defs.size(); ++i)
            if (defs[i].name.compare(n, Qt::CaseInsensitive) == 0)
                return i;
        throw eng::EDatabaseError(eng::ErrKind::NotFound, QStringLiteral("Query: Field '%1' not found").arg(n), {},
                                  QStringLiteral("field"));
    };
    entrega_ = columna(linea::Entrega);
    tipo_ = columna(linea::TipoReceta);
    paquete_ = columna(linea::Paquete);
    orden_ = columna(linea::Orden);
    codigo_ = columna(linea::Codigo);
    envases_ = columna(linea::Envases);
    pvp_ = columna(linea::PVP);
    tair_ = columna(linea::TAIR);
    nreceta_ = columna(linea::NReceta);
    tsi_ = columna(recetash::Tsi);
    numReceta_ = columna(linea::NumReceta);
}

QList<int> CamposLinea::columnas(bool tair) const
{
    QList<int> c{entrega_, tipo_, paquete_, orden_, codigo_, envases_, pvp_};
    if (tair)
        c << tair_ << nreceta_;
    else
        c << tsi_ << numReceta_;
    return c;
}

std::int32_t CamposLinea::entrega(const QList<eng::Value>& v) const
{
    return std::int32_t(v[entrega_].toInt());
}

QString CamposLinea::texto(const QList<eng::Value>& v, int c) const
{
    return eng::textOf(v[c], tipos_[c]);
}

TLineaColegio CamposLinea::linea(const QList<eng::Value>& v, bool tair) const
{
    TLineaColegio l;
    l.TipoReceta = std::int32_t(v[tipo_].toInt());
    l.Paquete = std::int32_t(v[paquete_].toInt());
    l.Orden = std::int32_t(v[orden_].toInt());
    l.Codigo = std::int32_t(v[codigo_].toInt());
    l.Envases = std::int32_t(v[envases_].toInt());
    l.PVP = v[pvp_].toCurrency();
    if (tair) {
        l.TAIR = texto(v, tair_);
        l.NReceta = texto(v, nreceta_);
    } else {
        l.Tsi = texto(v, tsi_);
        l.NumReceta = texto(v, numReceta_);
    }
    return l;
}

QString NombreDisco(std::int32_t Mes, std::int32_t Farmacia, std::int32_t Entrega)
{
    return raiz(Mes, Farmacia) + u'.' + digitos(Entrega, 3);
}

QString NombreVali(std::int32_t Mes, std::int32_t Farmacia)
{
    return raiz(Mes, Farmacia) + QStringLiteral(".Vali");
}

qint64 PrecioDisco(nrv::Currency pvp, QChar moneda)
{
    if (moneda == u'E')
        return RedondeaEuros(pvp).raw() / 100;
    return pvp.rounded(0).raw() / nrv::Currency::Scale;
}

void EscribeLinea(QByteArray& l, const TLineaColegio& L, std::int32_t Farmacia, QChar Moneda, bool Tair)
{
    numero(l, Farmacia, 4);
    numero(l, L.TipoReceta, Tair ? 2 : 3);
    numero(l, L.Paquete, 3);
    numero(l, L.Orden, 2);
    numero(l, L.Codigo, Tair ? 6 : 7);
    numero(l, L.Envases, 1);
    numero(l, PrecioDisco(L.PVP, Moneda), 6);
    if (Tair) {
        derecha(l, "TAIR", L.TAIR, 62);
        derecha(l, "NReceta", L.NReceta, 12);
        return;
    }
    l += char(Moneda.unicode());
    switch (L.Tsi.size()) {
    case 6: anade1252(l, "Tsi", L.Tsi); break;
    case 5:
        l += 'X';
        anade1252(l, "Tsi", L.Tsi);
        break;
    case 4:
        l += "XX";
        anade1252(l, "Tsi", L.Tsi);
        break;
    default: l += "000000"; break;
    }
    if (L.NumReceta.size() == 12)
        anade1252(l, "NumReceta", L.NumReceta);
    else
        l += "000000000000";
    l += '0';
}

QByteArray EscribeLineavalirec(eng::DataSet& t)
{
    QByteArray l;
    l.reserve(81);
    derecha(l, "Receta", t.field(valida::Receta).asString(), 20);
    derecha(l, "Presc", t.field(valida::Presc).asString(), 6);
    derecha(l, "Gpresc", t.field(valida::Gpresc).asString(), 5);
    derecha(l, "Pvppresc", importe(t.field(valida::Pvppresc).asFloat()), 9);
    derecha(l, "Medica", t.field(valida::Medica).asString(), 6);
    derecha(l, "Gmedica", t.field(valida::Gmedica).asString(), 5);
    derecha(l, "Pvpmedica", importe(t.field(valida::Pvpmedica).asFloat()), 9);
    eng::Field& fecha = t.field(valida::Fecha);
    // An empty date is day 0 of the original's calendar.
    const QDate d = fecha.isNull() ? QDate(1899, 12, 30) : fecha.asDate();
    derecha(l, "Fecha", nrv::FormatDateTime(QStringLiteral("dd/mm/yy"), QDateTime(d, QTime(0, 0))), 8);
    derecha(l, "Periodo", t.field(valida::Periodo).asString(), 7);
    l += t.field(valida::Valido).asBool() ? "True" : "Fals";
    return l;
}

TValidacion LeeLineavali(QByteArrayView l)
{
    if (l.contains('\r'))
        throw ELinea(QStringLiteral("contiene un retorno de carro sin salto de línea (las líneas acaban en CR LF)"));
    if (l.size() != kAnchoValidacion)
        throw ELinea(QStringLiteral("tiene %1 caracteres, y las de un fichero de validación tienen %2")
                         .arg(l.size())
                         .arg(kAnchoValidacion));
    auto importe = [&](int desde, int hasta, const char* campo) {
        double v = 0;
        if (!nrv::TryStrToFloat(texto(columnas(l, desde, hasta)), v))
            throw ELinea(QStringLiteral("el campo %1 (columnas %2 a %3) no es un número: \"%4\"")
                             .arg(QString::fromUtf8(campo))
                             .arg(desde)
                             .arg(hasta)
                             .arg(texto(columnas(l, desde, hasta))));
        return v;
    };
    auto trim = [&](int desde, int hasta) { return nrv::Trim(texto(columnas(l, desde, hasta))); };
    TValidacion v;
    v.Pvppresc = importe(32, 40, "Pvppresc");
    v.Pvpmedica = importe(52, 60, "Pvpmedica");
    // Written "dd/mm/yy": the year is 2000 + yy.
    v.Fecha = QDate::fromString(trim(61, 68), QStringLiteral("dd/MM/yy")).addYears(100);
    if (!v.Fecha.isValid())
        throw ELinea(QStringLiteral("el campo Fecha (columnas 61 a 68) no es una fecha: \"%1\"")
                         .arg(texto(columnas(l, 61, 68))));
    v.Receta = trim(1, 20);
    v.Presc = trim(21, 26);
    v.Gpresc = trim(27, 31);
    v.Medica = trim(41, 46);
    v.Gmedica = trim(47, 51);
    v.Periodo = texto(columnas(l, 69, 75));
    v.Valido = columnas(l, 76, 79) == "True";
    return v;
}

namespace {
// Bytes read at a time, and the longest line a file may hold.
constexpr qsizetype kBloque = qsizetype(1) << 20;
} // namespace

struct TLineas::Datos {
    QFile f;
    QByteArray buf;
    qsizetype inicio = 0; // first byte not yet given
    qsizetype fin = 0;    // end of the bytes read
    bool final = false;   // the file is read to its end
};

TLineas::TLineas(const QString& Fichero) : d_(std::make_unique<Datos>())
{
    d_->f.setFileName(Fichero);
    if (!d_->f.open(QIODevice::ReadOnly))
        throw nrv::EInOutError(QStringLiteral("No se puede abrir el fichero %1: %2").arg(Fichero, d_->f.errorString()));
    d_->buf.resize(kBloque);
}

TLineas::~TLineas() = default;

qint64 TLineas::Tamano() const
{
    return d_->f.size();
}

bool TLineas::Siguiente(QByteArrayView& Linea)
{
    Datos& d = *d_;
    for (;;) {
        const char* p = d.buf.constData();
        const QByteArrayView resto(p + d.inicio, d.fin - d.inicio);
        qsizetype n = resto.indexOf('\n');
        if (n < 0 && d.final) {
            if (resto.isEmpty())
                return false;
            n = resto.size(); // the last line, without its line end
        }
        if (n >= 0) {
            Linea = resto.first(n);
            if (Linea.endsWith('\r'))
                Linea.chop(1);
            d.inicio = std::min(d.inicio + n + 1, d.fin);
            return true;
        }
        if (resto.size() == d.buf.size())
            throw ELinea(QStringLiteral("tiene más de %1 caracteres").arg(kBloque));
        // What is left of the block to its start, then more of the file.
        std::memmove(d.buf.data(), p + d.inicio, size_t(resto.size()));
        d.fin = resto.size();
        d.inicio = 0;
        const qint64 leidos = d.f.read(d.buf.data() + d.fin, d.buf.size() - d.fin);
        if (leidos < 0)
            throw nrv::EInOutError(
                QStringLiteral("No se puede leer el fichero %1: %2").arg(d.f.fileName(), d.f.errorString()));
        d.final = leidos == 0;
        d.fin += leidos;
    }
}

bool CortoAlLeer(QByteArrayView Primera)
{
    return Primera.size() == 44 || Primera.size() == 45 || esLineaLlana(Primera);
}

bool CortoAlComparar(QByteArrayView Primera)
{
    return Primera.size() == 44 || esLineaLlana(Primera);
}

std::int32_t Farmacia(QByteArrayView Linea)
{
    compruebaForma(Linea);
    return numero(Linea, 1, 4, "farmacia");
}

void LeeLinea(QByteArrayView Linea, bool Corto, TReceta& Receta, bool Claves)
{
    Receta.clear();
    compruebaForma(Linea);
    // The 44-column line has a six-digit code: every later column one less.
    const int d = Linea.size() == 44 ? 0 : 1;
    Receta.TipoReceta = numero(Linea, 5, 7, "tipo de receta");
    Receta.Paquete = numero(Linea, 8, 10, "paquete");
    Receta.Orden = numero(Linea, 11, 12, "orden");
    Receta.Clase = Linea[12];
    const int codigo = numero(Linea, 13, 18 + d, "código");
    Receta.Codigo = d == 0 ? codnac::conControl(codigo) : codigo;
    Receta.Envases = numero(Linea, 19 + d, 19 + d, "envases");
    const int precio = numero(Linea, 20 + d, 25 + d, "precio");
    if (precio < 0)
        throw ELinea(QStringLiteral("el campo precio (columnas %1 a %2) es negativo: \"%3\"")
                         .arg(20 + d)
                         .arg(25 + d)
                         .arg(texto(columnas(Linea, 20 + d, 25 + d))));
    const char moneda = Linea[25 + d];
    if (moneda != 'E' && moneda != 'P')
        throw ELinea(QStringLiteral("el campo moneda (columna %1) no es \"E\" ni \"P\": \"%2\"")
                         .arg(26 + d)
                         .arg(texto(columnas(Linea, 26 + d, 26 + d))));
    Receta.Moneda = moneda;
    // Whole cents for euros, whole pesetas otherwise.
    Receta.PVP = nrv::Currency::fromRaw(std::int64_t(precio) * (moneda == 'E' ? 100 : nrv::Currency::Scale));
    if (Claves) {
        const QByteArrayView k = columnas(Linea, 27 + d, 32 + d);
        Receta.TSI = texto(k.startsWith("XX") ? tramo(k, 2, 4) : k.startsWith('X') ? tramo(k, 1, 5) : k);
        Receta.NumReceta = texto(columnas(Linea, 33 + d, 44 + d));
    }
    if (!Corto) {
        Receta.TAIR = nrv::Trim(texto(columnas(Linea, 46, 107)));
        Receta.NReceta = nrv::Trim(texto(columnas(Linea, 108, 119)));
    }
}

} // namespace colegio

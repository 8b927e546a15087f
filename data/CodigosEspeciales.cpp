// Special codes: the list, "codigos.dat" and their recognition.
#include "data/Datos.h"

#include "data/CodigosDat.h"
#include "data/Estructuras.h"
#include "platform/FileNames.h"
#include "platform/Format.h"
#include "platform/Text1252.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

using namespace campos;

namespace codigosdat {

// One cursor p walks the line. A quoted field runs to a lone quote, and a doubled quote yields one
// quote. An unquoted field ends at a comma or any character up to space. After each field, blanks
// are skipped, then at most one comma with its blanks. Example: ` a , "b""c",d` gives a, b"c, d.
// ",a" gives "" then a. "a," gives only a, because the cursor reaches the end after the comma. An
// unclosed quote reads to the end of the line.
QStringList Separa(const QString& linea)
{
    QStringList campos;
    const qsizetype n = linea.size();
    qsizetype p = 0;
    auto blanco = [&](qsizetype i) { return i < n && linea.at(i) <= u' '; };
    while (blanco(p))
        ++p;
    while (p < n) {
        QString s;
        if (linea.at(p) == u'"') {
            ++p;
            while (p < n) {
                if (linea.at(p) == u'"') {
                    if (p + 1 < n && linea.at(p + 1) == u'"') {
                        s += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += linea.at(p++);
            }
        } else {
            const qsizetype i = p;
            while (p < n && linea.at(p) > u' ' && linea.at(p) != u',')
                ++p;
            s = linea.mid(i, p - i);
        }
        campos << s;
        while (blanco(p))
            ++p;
        if (p < n && linea.at(p) == u',') {
            do
                ++p;
            while (blanco(p));
        }
    }
    return campos;
}

// Quoting is all-or-nothing: one blank, control character, comma or quote quotes the whole field.
// For example, a"b becomes "a""b". An empty string comes back empty and unquoted, which Separa
// reads back as an empty field.
QString Campo(const QString& s)
{
    bool comillas = false;
    for (QChar c : s)
        if (c <= u' ' || c == u',' || c == u'"')
            comillas = true;
    if (!comillas)
        return s;
    QString r = s;
    r.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + r + QLatin1Char('"');
}

QString Linea(const TCodsEsp& c)
{
    return QStringList{Campo(c.Id.str()),
                       Campo(QString::number(c.Codigo)),
                       Campo(nrv::CurrToStr(c.Aport)),
                       Campo(nrv::CurrToStr(c.PVP)),
                       Campo(QString::number(c.Envases)),
                       Campo(c.Descripcion),
                       Campo(c.Cicero)}
        .join(QLatin1Char(','));
}

// The pattern only allows an optional minus and 1 to 10 digits. toInt still fails outside the
// int32 range, so "9999999999" passes the pattern but throws. Empty or blank text also throws.
std::int32_t Entero(const QString& s)
{
    static const QRegularExpression numero(QStringLiteral("^-?[0-9]{1,10}$"));
    const QString t = nrv::Trim(s);
    bool ok = numero.match(t).hasMatch();
    const std::int32_t v = ok ? t.toInt(&ok) : 0;
    if (!ok)
        throw nrv::EConvertError(QStringLiteral("'%1' no es un número entero válido").arg(s));
    return v;
}

nrv::Currency Importe(const QString& s)
{
    QString t = nrv::Trim(s);
    // Mapping ',' to '.' lets both "12,50" and "12.50" read as the same amount, whichever
    // separator CurrToStr wrote.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    try {
        return nrv::Currency::parseDecimal(t);
    } catch (const nrv::Exception&) {
        // Any parse failure is rethrown with the untrimmed original text in the message.
        throw nrv::EConvertError(QStringLiteral("'%1' no es un importe válido").arg(s));
    }
}

TCodsEsp Registro(const QStringList& campos)
{
    auto campo = [&](int i) { return i < campos.size() ? campos.at(i) : QString(); };
    TCodsEsp c;
    // Only the first character of the Id field is kept.
    c.Id = campo(0).left(1);
    // A missing Codigo or Envases field reads as empty, so Entero throws on it.
    c.Codigo = Entero(campo(1));
    c.Aport = Importe(campo(2));
    c.PVP = Importe(campo(3));
    c.Envases = Entero(campo(4));
    c.Descripcion = campo(5);
    c.Cicero = campo(6);
    return c;
}

} // namespace codigosdat

void TDatos::CargaCodigosEspeciales()
{
    // The list is cleared first. After a failure it holds the records of the lines before the bad
    // one.
    CodigosEspeciales.clear();
    NumCodigosEspeciales = 0;
    const QString nombre = nrv::resolvePath(dir_ + QStringLiteral("codigos.dat"));
    QFile f(nombre);
    if (!f.open(QIODevice::ReadOnly))
        throw nrv::EInOutError(
            QStringLiteral("No se puede abrir el fichero de códigos especiales %1: %2").arg(nombre, f.errorString()));
    const QList<QByteArray> lineas = f.readAll().split('\n');
    int numero = 0;
    for (QByteArray bytes : lineas) {
        // Blank lines are counted too, so the number in the message is the physical line in the
        // file.
        ++numero;
        // Removing the trailing '\r' accepts both CRLF and LF files.
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        const QString linea = nrv::fromCp1252(bytes);
        if (nrv::Trim(linea).isEmpty())
            continue;
        try {
            CodigosEspeciales.push_back(codigosdat::Registro(codigosdat::Separa(linea)));
        } catch (const nrv::Exception& e) {
            // Keeps the count matching the partial list before the exception leaves.
            NumCodigosEspeciales = int(CodigosEspeciales.size());
            throw nrv::EConvertError(
                QStringLiteral("Línea %1 de codigos.dat no válida: %2").arg(numero).arg(e.Message()));
        }
        NumCodigosEspeciales = int(CodigosEspeciales.size());
    }
}

// Every record is written with a CRLF ending. QSaveFile replaces the existing file only on commit,
// so any failure leaves the old file in place.
void TDatos::GuardaCodigosEspeciales()
{
    QByteArray bytes;
    for (const TCodsEsp& c : CodigosEspeciales)
        bytes += nrv::toCp1252(codigosdat::Linea(c)) + "\r\n";
    const QString nombre = nrv::resolvePath(dir_ + QStringLiteral("codigos.dat"));
    QSaveFile f(nombre);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw nrv::EInOutError(QStringLiteral("No se puede escribir el fichero de códigos especiales %1: %2")
                                   .arg(nombre, f.errorString()));
}

void TDatos::AsignaCodigosEspeciales(std::vector<TCodsEsp> lista)
{
    CodigosEspeciales = std::move(lista);
    NumCodigosEspeciales = int(CodigosEspeciales.size());
}

// A code is admitted only when it has an Id, TipoRec is open, and that Id occurs in the current
// TipoRec record's CodigosEspeciales text.
bool TDatos::Admitido(const TCodsEsp& c) const
{
    return !c.Id.isEmpty() && TipoRec.active() &&
           const_cast<eng::Table&>(TipoRec).field(tiporec::CodigosEspeciales).asString().contains(c.Id.str());
}

// The returned pointer points into the vector, so it no longer holds once AsignaCodigosEspeciales
// or CargaCodigosEspeciales replaces the list.
const TCodsEsp* TDatos::Especial(const TReceta& R) const
{
    if (R.IdxEspecial >= 0 && std::size_t(R.IdxEspecial) < CodigosEspeciales.size())
        return &CodigosEspeciales[std::size_t(R.IdxEspecial)];
    return nullptr;
}

bool TDatos::EsEspecial(TReceta& R)
{
    // Especial is reset on every call. IdxEspecial and Nombre change only on a match, and the
    // first admitted match in list order wins.
    R.Especial = false;
    if (R.Clase != '5')
        return false;
    for (std::size_t i = 0; i < CodigosEspeciales.size(); ++i) {
        const TCodsEsp& c = CodigosEspeciales[i];
        if (Admitido(c) && c.Codigo == R.Codigo) {
            R.Especial = true;
            R.IdxEspecial = int(i);
            R.Nombre = c.Descripcion;
            return true;
        }
    }
    return false;
}

bool TDatos::EsCodigoEspecial(std::int32_t Codigo)
{
    // This is a test on the decimal text: 512345 passes, 612345 and any negative code return false
    // at once.
    if (!QString::number(Codigo).startsWith(QLatin1Char('5')))
        return false;
    for (const TCodsEsp& c : CodigosEspeciales)
        if (Admitido(c) && c.Codigo == Codigo)
            return true;
    return false;
}

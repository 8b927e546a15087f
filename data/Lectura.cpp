// Reading typed and scanned codes, check digits and the T.A.I.R. label.
#include "data/Datos.h"

#include "data/Avisos.h"
#include "data/CodigoNacional.h"
#include "data/Estructuras.h"
#include "platform/Format.h"

using namespace campos;

namespace {

// The decimal digits of s as an integer; anything else is a conversion
// error (no sign, blanks or "$" prefix accepted).
std::int32_t digitos(const QString& texto, int desde, int cuantos)
{
    // Reads cuantos characters from desde and builds the value in 64 bits; the narrowing to 32
    // bits comes at the end. For example, digitos("12345673", 0, 7) gives 1234567.
    const QString s = texto.mid(desde, cuantos);
    std::int64_t v = 0;
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            throw nrv::EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
        v = v * 10 + (c.unicode() - u'0');
    }
    // An empty substring skips the loop, so it is rejected here instead. This happens when desde
    // is at or past the end of texto.
    if (s.isEmpty())
        throw nrv::EConvertError(QStringLiteral("'' is not a valid integer value"));
    return std::int32_t(v);
}

// Each caller first passes the same position through digitos, so the character read here is always
// one of '0' to '9'.
char clase(const QString& texto, int pos)
{
    return char(texto.at(pos).toLatin1());
}

} // namespace

// Chooses the layout by length. Every digit is parsed before R is written, so a conversion error
// leaves R unchanged. For example, "12345673" gives code 1234567, class '1' and 3 packs, and
// "12345670" gives 1 pack. A 12-character reading takes the code from offsets 5 to 10 and a
// 13-character one from offsets 6 to 12; the other characters of these readings are not checked.
// Lengths 2 to 5 and 9 to 11 return rlError without touching R.
TResLectura TDatos::LecturaCodigo(const QString& Texto, TReceta& R)
{
    switch (Texto.size()) {
    case 0: return rlNulo;
    case 1: R.Envases = digitos(Texto, 0, 1); return rlEnvases;
    case 6:
    case 7: {
        const std::int32_t c = digitos(Texto, 0, int(Texto.size()));
        R.Clase = clase(Texto, 0);
        R.Codigo = c;
        return rlCodigo;
    }
    case 8: {
        const std::int32_t e = digitos(Texto, 7, 1);
        const std::int32_t c = digitos(Texto, 0, 7);
        R.Envases = e == 0 ? 1 : e;
        R.Clase = clase(Texto, 0);
        R.Codigo = c;
        return rlCodigoEnvases;
    }
    case 12: {
        const std::int32_t c = digitos(Texto, 5, 6);
        R.Codigo = c;
        R.Clase = clase(Texto, 5);
        return rlOptico;
    }
    case 13: {
        const std::int32_t c = digitos(Texto, 6, 7);
        R.Codigo = c;
        R.Clase = clase(Texto, 6);
        return rlOptico;
    }
    default: return rlError;
    }
}

TResLectura TDatos::LecturaCodigoSustituir(const QString& Texto, const QString& Tsi, const QString& NumReceta,
                                           TReceta& R)
{
    // TSI and NumReceta are copied only when a code was read. A pack count alone, an empty text or
    // an error leaves them as they were.
    const TResLectura r = LecturaCodigo(Texto, R);
    if (r == rlCodigo || r == rlCodigoEnvases || r == rlOptico) {
        R.TSI = Tsi;
        R.NumReceta = NumReceta;
    }
    return r;
}

// Reads the TSI field of the current row of Recetas.
QString TDatos::LecturaTsi(TReceta&)
{
    return Recetas.field(recetas::TSI).asString();
}

// Reads the NumReceta field of the current row of Recetas.
QString TDatos::LecturaNumReceta(TReceta&)
{
    return Recetas.field(recetas::NumReceta).asString();
}

bool TDatos::EsCodigoNacional(std::int32_t Codigo)
{
    // National codes are positive: a negative number is none, whatever the
    // digits of its absolute value say.
    if (Codigo <= 0)
        return false;
    const std::int64_t c = Codigo;
    auto d = [c](int k) { return codnac::digito(c, k); };
    int s;
    // The length of the decimal text picks the scheme. For example, 1234567 has seven digits and
    // uses codnac::sumaEan.
    if (QString::number(Codigo).size() >= 7) {
        s = codnac::sumaEan(c);
    } else {
        // n combines c / 100000 with d(3) and d(1). The decimal digits of 2n are then summed. For
        // example, n = 123 gives 246, and 2 + 4 + 6 = 12. d(4) and d(2) are added to that sum.
        const std::int64_t n = 100 * (c / 100000) + 10 * d(3) + d(1);
        std::int64_t dd = 2 * n;
        int suma = 0;
        for (; dd > 0; dd /= 10)
            suma += int(dd % 10);
        s = suma + d(4) + d(2);
    }
    // The code is valid when codnac::control of the sum equals d(0).
    return codnac::control(s) == d(0);
}

std::int32_t TDatos::CalculaCodigoNacional(std::int32_t Codigo)
{
    return codnac::conControl(Codigo);
}

// Sets a field on the current Recetas row chosen by length. Lengths 8 and 61 go to TAIR and return
// 1 and 3. Length 12 goes to NReceta and returns 2. Any other length still edits and posts the row
// unchanged and returns 0. Errors are shown in a dialog rather than thrown.
std::int32_t TDatos::AsignaTAIR(const QString& Texto)
{
    std::int32_t resultado = 0;
    try {
        Recetas.edit();
        switch (Texto.size()) {
        case 8:
            Recetas.field(recetas::TAIR).set(nrv::Trim(Texto));
            resultado = 1;
            break;
        case 12:
            Recetas.field(recetas::NReceta).set(nrv::Trim(Texto));
            resultado = 2;
            break;
        case 61:
            Recetas.field(recetas::TAIR).set(nrv::Trim(Texto));
            resultado = 3;
            break;
        default: break;
        }
        Recetas.post();
    } catch (const std::exception&) {
        // The row is cancelled only if it is still being edited, because edit() itself may have
        // failed and left it browsing.
        if (Recetas.state() == eng::DataSet::Edit || Recetas.state() == eng::DataSet::Insert)
            Recetas.cancel();
        Aviso(QStringLiteral("Error intentando asignar código T.A.I.R."), QStringLiteral("Error Interno"),
              {tdAceptar, tdStop});
    }
    return resultado;
}

/*
 * Implements month arithmetic on yyyymm integers, peseta/euro conversion on nrv::Currency, and
 * small system helpers. StrAMes parses month texts through leeEntero, which throws EFormatoMes for
 * anything but a bare integer. The conversions use the fraction RateNum/RateDen. IdSO is set by
 * SistemaOperativo during static initialisation, and Plataforma only reads it. Sonido blocks for
 * each tone's length, so AvisoBeep returns only after its whole pattern.
 */
#include "common/Funciones.h"

#include "platform/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/Format.h"
#include "platform/Sound.h"
#include "platform/Text1252.h"
#include "platform/Version.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QThread>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// 166.386 pesetas to the euro, as a fraction.
constexpr std::int64_t RateNum = 166386;
constexpr std::int64_t RateDen = 1000;

const QString FormatoMesMsg = QStringLiteral("El formato del Mes no es correcto\n\r(formato MM/AAAA)");

// An optional sign and decimal digits, nothing around them: a blank before
// or after the month or the year is not part of a number.
int leeEntero(const QString& text)
{
    int v = 0;
    const QString t = nrv::Trim(text);
    // The text is trimmed only to compare lengths: " 3" trims to "3", the lengths differ and it
    // throws. The untrimmed text is what gets converted.
    if (t.size() != text.size() || !nrv::TryStrToInt(text, v))
        throw EFormatoMes(FormatoMesMsg);
    return v;
}

} // namespace

// ---- Months ----

QString MesAStr(std::int32_t m)
{
    return QString::number(m % 100) + QLatin1Char('/') + QString::number(m / 100);
}

std::int32_t StrAMes(const QString& s)
{
    const qsizetype slash = s.indexOf(QLatin1Char('/')); // -1 when none
    // Worked example: "12/2002" has its slash at 2, so the month is "12", the year is "2002" and
    // the result is 12 + 2002 * 100 = 200212.
    const QString textoMes = slash > 0 ? s.left(slash) : QString();
    const int mes = leeEntero(textoMes);
    if (mes > 12)
        throw EFormatoMes(QStringLiteral("El valor máximo del mes es 12"));
    if (mes < 0)
        throw EFormatoMes(QStringLiteral("El mes no puede ser negativo"));
    const int anio = leeEntero(s.mid(slash + 1, 4));
    if (anio < 0)
        throw EFormatoMes(QStringLiteral("El año no puede ser negativo"));
    return mes + anio * 100;
}

int StrAEntero(const QString& s)
{
    int v = 0;
    if (!nrv::TryStrToInt(s, v))
        throw nrv::EConvertError(QStringLiteral("'%1' no es un número entero válido").arg(s));
    return v;
}

std::int32_t MesAnterior(std::int32_t m)
{
    if (m % 100 == 1)
        return (m / 100 - 1) * 100 + 12;
    return m - 1;
}

std::int32_t MesSiguiente(std::int32_t m)
{
    if (m % 100 < 12)
        return m + 1;
    return (m / 100 + 1) * 100 + 1;
}

std::int32_t MesMes(std::int32_t m)
{
    return m % 100;
}

// ---- Currency ----

nrv::Currency CambiaMonedaE(nrv::Currency P, bool Redondea)
{
    if (Redondea) {
        // cents = P / 166.386 * 100 in one rounding: raw * 100 / 10000 * 1000 / 166386.
        const std::int64_t cents = nrv::divRoundHalfEven(__int128(P.raw()) * 10, RateNum);
        // Worked example: 166.386 pesetas is raw 1663860; 1663860 * 10 / 166386 = 100 cents, and
        // 100 * (Scale / 100) is raw 10000, that is 1.00 euro.
        return nrv::Currency::fromRaw(cents * (nrv::Currency::Scale / 100));
    }
    // Without rounding the result is P * 1000 / 166386 at four decimals; for example, 100 pesetas
    // gives 0.6010 euros.
    return P.mulDiv(RateDen, RateNum);
}

nrv::Currency CambiaMonedaP(nrv::Currency E, bool Redondea)
{
    const nrv::Currency p = E.mulDiv(RateNum, RateDen);
    return Redondea ? p.rounded(0) : p;
}

void PruebaMoneda(std::int32_t Mes, std::int8_t M, bool& Convertir, bool& APesetas)
{
    Convertir = false;
    // A month from January 2002 on shown in pesetas, or an earlier month shown in euros, needs a
    // conversion. For example, 200203 with M 0 sets both Convertir and APesetas.
    if (Mes >= 200201 && M == 0) {
        Convertir = true;
        APesetas = true;
    } else if (Mes < 200201 && M == 1) {
        Convertir = true;
        APesetas = false;
    }
}

nrv::Currency RedondeaEuros(nrv::Currency C)
{
    return C.truncated(2);
}

// ---- Small routines ----

std::int32_t IdSO = SistemaOperativo();

bool SoloNumeros(const QString& s)
{
    const QString t = nrv::Trim(s);
    // Each character is compared as one UTF-16 unit against '0' and '9', so only ASCII digits
    // pass. Inner blanks, signs and digits of other scripts fail.
    for (QChar c : t) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QString Sha(const QString& s)
{
    const QByteArray bytes = nrv::toCp1252Lossy(s);
    if (bytes.isEmpty()) // no block is processed: the initial words stay
        return QStringLiteral("67452301EFCDAB8998BADCFE10325476C3D2E1F0");
    // toHex gives lower case, hence toUpper for the 40 upper-case digits.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toUpper());
}

std::int32_t SistemaOperativo()
{
    struct utsname u;
    // A successful uname gives 2 and a failure gives 0. The global is written here so that
    // Plataforma sees the value.
    IdSO = uname(&u) == 0 ? 2 : 0;
    return IdSO;
}

QString Plataforma()
{
    switch (IdSO) {
    case 0: return QStringLiteral("Win32s on Windows 3.1x");
    case 1: return QStringLiteral("Windows 95/98");
    case 2: return QStringLiteral("Windows NT");
    default: return QStringLiteral("Desconocido");
    }
}

void Sonido(std::int32_t f, std::int32_t ms)
{
    // Frequencies below 19 Hz and non-positive lengths play nothing, but the wait below still runs
    // for any positive ms.
    if (f >= 19 && ms > 0)
        nrv::Tone(f, ms);
    // The tone service returns at once; the caller waits the whole length.
    QElapsedTimer t;
    t.start();
    // Sleeps 1 ms per turn until the timer passes ms; a zero or negative ms returns at once.
    while (t.elapsed() < ms)
        QThread::msleep(1);
}

void NoSound()
{
}

void AvisoBeep(std::int32_t n)
{
    switch (n) {
    case 0:
        Sonido(600, 150);
        Sonido(700, 150);
        Sonido(900, 200);
        break;
    case 1:
        Sonido(500, 250);
        Sonido(500, 250);
        Sonido(700, 250);
        break;
    default: break;
    }
    NoSound();
}

QString GetCurrentUserName()
{
    QString name;
    if (const passwd* pw = getpwuid(geteuid()))
        name = QString::fromLocal8Bit(pw->pw_name);
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    return name.left(253);
}

QString GetCurrentComputerName()
{
    char buf[256] = {};
    // The length passed is one byte short of the buffer, so the zeroed last byte always ends the
    // string, even when the name fills the rest.
    if (gethostname(buf, sizeof buf - 1) != 0)
        return QString();
    QString name = QString::fromLocal8Bit(buf);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name.left(15);
}

void GetBuildInfo(const QString& file, std::uint16_t& V1, std::uint16_t& V2, std::uint16_t& V3, std::uint16_t& V4)
{
    // Zeroed first, so every early return below leaves 0.0.0.0.
    V1 = V2 = V3 = V4 = 0;
    nrv::FileVersion v;
    try {
        // A read that throws counts as no version rather than as an error for the caller.
        v = nrv::ReadFileVersion(file);
    } catch (const std::exception&) {
        return;
    }
    if (!v.present)
        return;
    V1 = std::uint16_t(v.major);
    V2 = std::uint16_t(v.minor);
    V3 = std::uint16_t(v.release);
    V4 = std::uint16_t(v.build);
}

QString VersionAsString()
{
    std::uint16_t v1, v2, v3, v4;
    GetBuildInfo(nrv::runningProgramPath(), v1, v2, v3, v4);
    return QStringLiteral("%1.%2.%3.%4").arg(v1).arg(v2).arg(v3).arg(v4);
}

QString EligeDir()
{
    const QString dir = nrv::SelectDirectory(QStringLiteral("Indique el directorio de datos"));
    if (dir.isEmpty())
        return QString();
    return nrv::withoutSlash(dir);
}

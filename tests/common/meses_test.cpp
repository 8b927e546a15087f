// Billing months and peseta/euro amounts.
#include "common/Funciones.h"

#include <gtest/gtest.h>

namespace {

// C reads an amount from decimal text and S writes it back as plain text, so every expected amount
// below is written as a string.
nrv::Currency C(const char* text)
{
    return nrv::Currency::parseDecimal(QString::fromLatin1(text));
}

std::string S(const nrv::Currency& c)
{
    return c.toPlainString().toStdString();
}

// A month is the year times 100 plus the month; 200203 gives 3/2002, and months 0 and 13 are
// written as they are, with no check.
TEST(Meses, MesAStrWritesMonthWithoutLeadingZero)
{
    const struct {
        std::int32_t mes;
        const char* texto;
    } cases[] = {
        {200203, "3/2002"},
        {199912, "12/1999"},
        {200200, "0/2002"},
        {200113, "13/2001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mes);
        EXPECT_EQ(MesAStr(c.mes), QString::fromLatin1(c.texto));
    }
}

// Up to four year characters are read and anything after the fourth is ignored, so 3/20021 gives
// 200203 and 12/1999xyz gives 199912; a short year is not widened, so 3/20 gives 20 times 100 plus
// 3, which is 2003.
TEST(Meses, StrAMesReadsMonthAndAtMostFourYearDigits)
{
    const struct {
        const char* texto;
        std::int32_t mes;
    } cases[] = {
        {"03/2002", 200203}, {"3/2002", 200203},  {"0/2002", 200200},
        {"3/20021", 200203}, // the fifth year digit is ignored
        {"3/20", 2003},      {"12/1999", 199912}, {"12/1999xyz", 199912},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(StrAMes(QString::fromLatin1(c.texto)), c.mes);
    }
}

// The round trip holds for month 0 and for a year before 1900 too.
TEST(Meses, StrAMesRoundTripsMesAStr)
{
    for (std::int32_t m : {199912, 200201, 200212, 200200, 189901}) {
        SCOPED_TRACE(m);
        EXPECT_EQ(StrAMes(MesAStr(m)), m);
    }
    EXPECT_EQ(MesAStr(StrAMes(QStringLiteral("12/1999"))), QStringLiteral("12/1999"));
}

// Sign and range checks come before the format check, so -1/abcd reports the negative month and
// not the bad year.
TEST(Meses, StrAMesRejectsMalformedTextsWithTheirMessage)
{
    // The format message breaks its line with \n\r, in that order.
    const QString formato = QStringLiteral("El formato del Mes no es correcto\n\r(formato MM/AAAA)");
    const struct {
        const char* texto;
        QString mensaje;
    } cases[] = {
        {"13/abcd", QStringLiteral("El valor máximo del mes es 12")}, // month checked before the year
        {"13/2002", QStringLiteral("El valor máximo del mes es 12")},
        {"-1/2002", QStringLiteral("El mes no puede ser negativo")},
        {"-1/abcd", QStringLiteral("El mes no puede ser negativo")},
        {"3/-200", QStringLiteral("El año no puede ser negativo")},
        {"2002", formato},
        {"/2002", formato},
        {"3/", formato},
        {"x/2002", formato},
        {"3/abcd", formato},
        {"3/20a2", formato},
        {"", formato},
        {"$A/2002", formato}, // no hexadecimal
        {"3 /2002", formato}, // blanks are not part of a number
        {" 3/2002", formato},
        {"3/ 200", formato},
        {"3/200 ", formato},
    };
    // Any other exception type escapes the catch and fails the test, as does no exception at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texto);
        try {
            StrAMes(QString::fromLatin1(c.texto));
            ADD_FAILURE() << "no exception";
        } catch (const EFormatoMes& e) {
            EXPECT_EQ(e.Message(), c.mensaje);
        }
    }
}

// MesAnterior subtracts one except from month 1, which goes to December of the year before, so
// 200200 gives 200199; MesSiguiente rolls months 12 and 13 to January of the next year, so 200113
// gives 200201; MesMes is the last two digits.
TEST(Meses, StepsAcrossYearEndsWithoutCorrectingOddMonths)
{
    const struct {
        std::int32_t mes, anterior, siguiente, mesDelAnio;
    } cases[] = {
        {200201, 200112, 200202, 1}, {200203, 200202, 200204, 3},  {200112, 200111, 200201, 12},
        {200200, 200199, 200201, 0}, {200113, 200112, 200201, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mes);
        EXPECT_EQ(MesAnterior(c.mes), c.anterior);
        EXPECT_EQ(MesSiguiente(c.mes), c.siguiente);
        EXPECT_EQ(MesMes(c.mes), c.mesDelAnio);
    }
}

// Without rounding the result keeps four decimals, as 1000 giving 6.0101; with rounding it goes
// straight to cents, and the sign carries through unchanged.
TEST(Moneda, ConvertsPesetasToEuros)
{
    const struct {
        const char* pesetas;
        bool redondea;
        const char* euros;
    } cases[] = {
        {"1000", true, "6.01"},
        {"1000", false, "6.0101"},
        {"0.832", true, "0.01"}, // cents rounded directly, not via four decimals
        {"2500", false, "15.0253"},
        {"-1000", true, "-6.01"},
        {"-1000", false, "-6.0101"},
        {"166.386", true, "1"},
        {"0", true, "0"},
        {"900000000000", false, "5409108939.454"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pesetas) + (c.redondea ? " rounded" : ""));
        EXPECT_EQ(S(CambiaMonedaE(C(c.pesetas), c.redondea)), std::string(c.euros));
    }
}

// With redondea the pesetas are first rounded to four decimals and then to whole pesetas, each
// time with ties to even; without it only the first rounding is done.
TEST(Moneda, ConvertsEurosToPesetasInTwoRoundingsTiesToEven)
{
    const struct {
        const char* euros;
        bool redondea;
        const char* pesetas;
    } cases[] = {
        {"6.01", true, "1000"},     {"6.01", false, "999.9799"},
        {"0.01", false, "1.6639"},  {"5.7006", true, "948"}, // 948.5000316 -> 948.5000 -> 948
        {"1.2471", true, "208"},                             // 207.4999806 -> 207.5000 -> 208
        {"2.7316", true, "454"},                             // 454.4999976 -> 454.5000 -> 454
        {"0.025", false, "4.1596"},                          // exact tie 4.15965 -> even
        {"0.075", false, "12.479"},                          // exact tie 12.47895 -> even
        {"-5.7006", true, "-948"},  {"1", true, "166"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.euros) + (c.redondea ? " rounded" : ""));
        EXPECT_EQ(S(CambiaMonedaP(C(c.euros), c.redondea)), std::string(c.pesetas));
    }
}

// Cents are cut toward zero and never rounded up: 1.2399 gives 1.23 and -1.239 gives -1.23.
TEST(Moneda, RedondeaEurosCutsToCents)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"1.239", "1.23"}, {"-1.239", "-1.23"}, {"1.2399", "1.23"}, {"0.0099", "0"}, {"5", "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(S(RedondeaEuros(C(c.in))), std::string(c.out));
    }
}

// In every case listed, APesetas flips only where conversion is asked for and is otherwise left as
// it was.
TEST(Moneda, PruebaMonedaAsksForConversionOnlyAcrossTheEuroChange)
{
    const struct {
        std::int32_t mes;
        std::int8_t m;
        bool aPesetasAntes;
        bool convertir;
        bool aPesetas;
    } cases[] = {
        {200201, 0, false, true, true},   {200112, 0, true, false, true}, // APesetas left as it was
        {200112, 0, false, false, false}, {200112, 1, true, true, false}, {200201, 1, false, false, false},
        {200201, 1, true, false, true},   {199001, 1, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mes << " M=" << int(c.m) << " before=" << c.aPesetasAntes);
        // Seeding convertir with the opposite of the expected value makes a call that never writes
        // it fail.
        bool convertir = !c.convertir; // must be overwritten
        bool aPesetas = c.aPesetasAntes;
        PruebaMoneda(c.mes, c.m, convertir, aPesetas);
        EXPECT_EQ(convertir, c.convertir);
        EXPECT_EQ(aPesetas, c.aPesetas);
    }
}

} // namespace

/*
 * Exercises two line parsers from ReglasFM in table form: GrupoDe for a form line, and
 * ReglaArancelDe or ReglaArancelSSDe for a fee line. Each case carries the raw text and either the
 * fields it must yield or, through a null pointer, the nrv::Exception message it must raise. One
 * loop per test therefore checks both outcomes, and SCOPED_TRACE tags every failure with the input
 * text.
 */
#include "Imprime.h"
#include "formulation/ReglasFM.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace fm;

namespace {

TEST(ReglasFM, FormLines)
{
    // nombre doubles as the outcome flag: a null pointer means GrupoDe must throw, and grupo and
    // sinDecimales are then unused.
    struct Case {
        const char* valor;
        const char* nombre; // nullptr: refused
        const char* grupo;
        bool sinDecimales;
    };
    // With a trailing lower-case n, the name is the text before ';' and the group is the letter
    // after it. The Jarabe line has no flag, so it expects a name one letter short and ';' as its
    // group. "A;B" and the empty line are refused.
    const Case cases[] = {
        {"Cápsulas;Bn", "Cápsulas", "B", true},
        {"Pomadas;H ", "Pomadas", "H", false},
        {"Sellos;DN", "Sellos", "D", false}, // only a lower-case n
        {"Jarabe;Q", "Jarab", ";", false},   // no flag: the name loses its last letter
        {"A;Bn", "A", "B", true},
        {"A;B", nullptr, nullptr, false},
        {"", nullptr, nullptr, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.valor);
        try {
            const TGrupo g = GrupoDe(QString::fromUtf8(k.valor));
            // Reaching this line for a case meant to be refused ends the whole test, since ASSERT
            // returns from the test body and not just from this iteration.
            ASSERT_NE(k.nombre, nullptr);
            EXPECT_EQ(g.Nombre, QString::fromUtf8(k.nombre));
            EXPECT_EQ(g.Grupo, QString::fromUtf8(k.grupo));
            EXPECT_EQ(g.SinDecimales, k.sinDecimales);
        } catch (const nrv::Exception& e) {
            EXPECT_EQ(k.nombre, nullptr);
            // Every refused form line raises this same message, whatever went wrong in it.
            EXPECT_EQ(e.Message(), QStringLiteral("La definición de Formas es incorreta"));
        }
    }
}

TEST(ReglasFM, FeeLines)
{
    struct Case {
        const char* valor;
        bool ss;
        const char* error; // nullptr: read
        const char* grupo;
        int min, max;
        double d1; // first and last decimal
        double dN;
    };
    // Fields are comma-separated and only '.' marks decimals, so "3,5" becomes two fields: that
    // row reads 3 as the base and the sixth field, "0", as the factor. Spaces round a number,
    // extra fields and a longer group ("Bx" gives B) are accepted. Too few fields are reported by
    // listing each field read, each followed by CRLF. The SS form needs seven fields and takes the
    // fourth and the seventh.
    const Case cases[] = {
        {"A,0,50,3.5,0,0.02", false, nullptr, "A", 0, 50, 3.5, 0.02},
        {"Bx, 50 ,100,4,50,0.01,extra", false, nullptr, "B", 50, 100, 4, 0.01},
        {"A,0,50,3.5,0", false, "Regla de arancel erronea: A\r\n0\r\n50\r\n3.5\r\n0\r\n", nullptr, 0, 0, 0, 0},
        {"A,0,50,3,5,0,02", false, nullptr, "A", 0, 50, 3, 0}, // "," splits: 3, 5, 0
        {"A,0,5O,3.5,0,0.02", false, "'5O' no es un número entero válido", nullptr, 0, 0, 0, 0},
        {"A,0,50,3;5,0,0.02", false, "'3;5' no es un número decimal válido", nullptr, 0, 0, 0, 0},
        {"A,0,50,1e1,0,0.00125", false, nullptr, "A", 0, 50, 10, 0.00125}, // more than four decimals, an exponent
        {"G,0,100,6.1,1,0.3,0.5", true, nullptr, "G", 0, 100, 6.1, 0.5},
        {"G,0,100,2.5E-1,1,0.3,0.000015", true, nullptr, "G", 0, 100, 0.25, 0.000015},
        {"G,0,100,6.1,1,0.3", true, "Regla de arancel erronea: G\r\n0\r\n100\r\n6.1\r\n1\r\n0.3\r\n", nullptr, 0, 0, 0,
         0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.valor);
        try {
            const QString v = QString::fromUtf8(k.valor);
            QString grupo;
            // Both rule types are copied into the same locals, so one set of checks below serves
            // either parser.
            int min, max;
            double d1, dN;
            if (k.ss) {
                const TReglaArancelSS r = ReglaArancelSSDe(v);
                grupo = r.Grupo, min = r.Min, max = r.Max, d1 = r.Honorarios, dN = r.Envase;
            } else {
                const TReglaArancel r = ReglaArancelDe(v);
                grupo = r.Grupo, min = r.Min, max = r.Max, d1 = r.Base, dN = r.Factor;
            }
            ASSERT_EQ(k.error, nullptr);
            EXPECT_EQ(grupo, QString::fromUtf8(k.grupo));
            EXPECT_EQ(min, k.min);
            EXPECT_EQ(max, k.max);
            EXPECT_DOUBLE_EQ(d1, k.d1);
            EXPECT_DOUBLE_EQ(dN, k.dN);
        } catch (const nrv::Exception& e) {
            ASSERT_NE(k.error, nullptr) << e.Message().toStdString();
            EXPECT_EQ(e.Message(), QString::fromUtf8(k.error));
        }
    }
}

} // namespace

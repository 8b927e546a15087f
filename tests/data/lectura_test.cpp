// Reading codes by their length, check digits, and the T.A.I.R. label.
#include "DatosFixture.h"

#include <type_traits>

using datostest::DatosTest;

namespace {

TEST(Receta, ClearZeroesAndTextsAreCutToCapacity)
{
    // A line record cannot be copied. Text fields are cut to their capacity on assignment: 62 for
    // `TAIR`, 12 for `NReceta`, 1 for `Situacion`.
    static_assert(!std::is_copy_constructible_v<TReceta>, "a line record is never copied");
    TReceta r;
    r.Clase = '5';
    r.Codigo = 7;
    r.Nombre = QStringLiteral("X");
    r.PVP = nrv::Currency::fromUnits(3);
    r.Cicero = r.PB = r.Especial = true;
    r.Moneda = 'E';
    r.IdxEspecial = 4;
    r.TAIR = QString(62, u'A') + QString(8, u'B');
    r.NReceta = QStringLiteral("123456789012345");
    r.Situacion = QStringLiteral("AB");
    EXPECT_EQ(r.TAIR.str(), QString(62, u'A'));
    EXPECT_EQ(r.NReceta.str(), QStringLiteral("123456789012"));
    EXPECT_EQ(r.Situacion.str(), QStringLiteral("A"));
    // `clear` resets chars to '\0', numbers and flags to zero, money to its default, and texts to
    // empty.
    r.clear();
    EXPECT_EQ(r.Clase, '\0');
    EXPECT_EQ(r.Moneda, '\0');
    EXPECT_EQ(r.Codigo, 0);
    EXPECT_EQ(r.IdxEspecial, 0);
    EXPECT_FALSE(r.Cicero || r.PB || r.Especial);
    EXPECT_EQ(r.PVP, nrv::Currency());
    EXPECT_TRUE(r.Nombre.isEmpty() && r.TAIR.isEmpty() && r.NReceta.isEmpty() && r.Situacion.isEmpty());
}

TEST(LecturaCodigo, ByLength)
{
    struct Case {
        const char* texto;
        TResLectura res;
        int codigo;  // -1 unchanged
        char clase;  // 'u' unchanged
        int envases; // -1 unchanged
    };
    // The length decides the reading. Empty gives `rlNulo`, and one digit gives packs. Six or
    // seven digits are a code whose first digit is the class. Eight digits are a seven-digit code
    // plus a packs digit, so "12345683" gives 1234568 and 3. Thirteen digits read optically to
    // 1234568, their last seven, and twelve digits to 123456. Lengths 5, 9 and 14 are errors and
    // change nothing.
    const Case cases[] = {
        {"", rlNulo, -1, 'u', -1},
        {"3", rlEnvases, -1, 'u', 3},
        {"12345", rlError, -1, 'u', -1},
        {"123456789", rlError, -1, 'u', -1},
        {"654321", rlCodigo, 654321, '6', -1},
        {"1234568", rlCodigo, 1234568, '1', -1},
        {"12345680", rlCodigoEnvases, 1234568, '1', 1},
        {"12345683", rlCodigoEnvases, 1234568, '1', 3},
        {"8470001234568", rlOptico, 1234568, '1', -1},
        {"470001234568", rlOptico, 123456, '1', -1},
        {"5000123", rlCodigo, 5000123, '5', -1},
        {"12345678901234", rlError, -1, 'u', -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texto);
        TReceta r;
        // Sentinel values show which fields each result leaves untouched.
        r.Codigo = 99;
        r.Clase = 'u';
        r.Envases = 77;
        EXPECT_EQ(TDatos::LecturaCodigo(QString::fromLatin1(c.texto), r), c.res);
        EXPECT_EQ(r.Codigo, c.codigo < 0 ? 99 : c.codigo);
        EXPECT_EQ(r.Clase, c.clase);
        EXPECT_EQ(r.Envases, c.envases < 0 ? 77 : c.envases);
    }
}

TEST(LecturaCodigo, TextsOfACodeLengthThatAreNotDigitsRaiseAndChangeNothing)
{
    // Every text is 1, 6, 7, 8 or 13 characters long, a length that would otherwise be read as
    // digits.
    for (const char* texto :
         {"$12345", " 12345", "-12345", "12a456", "1234 68", "A", "1234567x", "8470001234x68", "+12345"}) {
        SCOPED_TRACE(texto);
        TReceta r;
        r.Codigo = 99;
        r.Clase = 'u';
        r.Envases = 7;
        EXPECT_THROW(TDatos::LecturaCodigo(QString::fromLatin1(texto), r), nrv::EConvertError);
        EXPECT_EQ(r.Codigo, 99);
        EXPECT_EQ(r.Clase, 'u');
        EXPECT_EQ(r.Envases, 7);
    }
}

TEST(LecturaCodigo, SustituirSetsKeyAndNumberOnlyForCodes)
{
    struct Case {
        const char* texto;
        bool fija;
    };
    // Only texts read as a code (8, 6 or 13 digits) copy the key and number into `TSI` and
    // `NumReceta`. Packs-only, empty and error readings keep the old values.
    for (const Case& c : {Case{"12345680", true}, Case{"654321", true}, Case{"8470001234568", true}, Case{"3", false},
                          Case{"", false}, Case{"12345", false}}) {
        SCOPED_TRACE(c.texto);
        TReceta r;
        r.TSI = QStringLiteral("OLD");
        r.NumReceta = QStringLiteral("OLDNUM");
        TDatos::LecturaCodigoSustituir(QString::fromLatin1(c.texto), QStringLiteral("ABC123"),
                                       QStringLiteral("000000000001"), r);
        EXPECT_EQ(r.TSI, c.fija ? QStringLiteral("ABC123") : QStringLiteral("OLD"));
        EXPECT_EQ(r.NumReceta, c.fija ? QStringLiteral("000000000001") : QStringLiteral("OLDNUM"));
    }
}

TEST_F(DatosTest, CheckDigits)
{
    struct Nac {
        int codigo;
        bool valido;
    };
    // Seven-digit codes end in their check digit, and six-digit codes are checked too: 123455
    // passes, 123456 fails. 0 and every negative number fail.
    for (const Nac& c :
         {Nac{1234568, true}, Nac{6543214, true}, Nac{1234567, false}, Nac{123455, true}, Nac{123456, false},
          Nac{700000, false}, Nac{0, false}, Nac{7000006, true}, Nac{9999995, true}, Nac{9999994, false},
          // A negative number is no code, whatever its digits.
          Nac{-1234568, false}, Nac{-123455, false}, Nac{-1510000, false}}) {
        SCOPED_TRACE(c.codigo);
        EXPECT_EQ(d->EsCodigoNacional(c.codigo), c.valido);
    }
    struct Calc {
        int seis;
        int siete;
    };
    // `CalculaCodigoNacional` appends the check digit to six digits: 123456 becomes 1234568, and
    // 100000 becomes 1000002.
    for (const Calc& c : {Calc{123456, 1234568}, Calc{654321, 6543214}, Calc{700000, 7000006}, Calc{999999, 9999995},
                          Calc{100000, 1000002}}) {
        SCOPED_TRACE(c.seis);
        EXPECT_EQ(d->CalculaCodigoNacional(c.seis), c.siete);
    }
    // Every completed code passes the test, and no other last digit does.
    for (int c6 = 100000; c6 < 1000000; c6 += 7919) {
        const int n = d->CalculaCodigoNacional(c6);
        EXPECT_TRUE(d->EsCodigoNacional(n)) << n;
        // Replaces only the last digit with the next one modulo 10, so 1234568 is tested as
        // 1234569 and 1234560 as 1234561. The altered code must fail.
        EXPECT_FALSE(d->EsCodigoNacional(n - n % 10 + (n % 10 + 1) % 10)) << n;
    }
}

TEST_F(DatosTest, AsignaTAIRByLength)
{
    struct Case {
        const char* nombre;
        QString texto;
        int resultado;
        QString tair;
        QString nreceta;
    };
    const QString largo = QStringLiteral(" ") + QString(59, u'T') + QStringLiteral(" ");
    // The length is taken before trimming. Eight characters give 1 and store the trimmed `TAIR`,
    // twelve give 2 and store `NReceta`, and sixty-one give 3 and store the 59 inner characters.
    // Any other length gives 0 and stores nothing.
    const Case cases[] = {
        {"8 characters", QStringLiteral(" AB12CD "), 1, QStringLiteral("AB12CD"), QString()},
        {"12 characters", QStringLiteral("000012345678"), 2, QString(), QStringLiteral("000012345678")},
        {"61 characters", largo, 3, QString(59, u'T'), QString()},
        {"10 characters", QStringLiteral("ABCDEFGHIJ"), 0, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nombre);
        // Each case runs on a fresh single line, removed at the end of the loop, so the query sees
        // exactly one row.
        linea(10, 1, 1, 1234568);
        ASSERT_EQ(d->AsignaTAIR(c.texto), c.resultado);
        EXPECT_EQ(d->Recetas.state(), eng::DataSet::Browse);
        eng::Query q(d->BaseDeDatos);
        q.setSql(QStringLiteral("SELECT TAIR, NReceta FROM Recetas"));
        q.open();
        ASSERT_EQ(q.recordCount(), 1);
        EXPECT_EQ(q.field(QStringLiteral("TAIR")).asString(), c.tair);
        EXPECT_EQ(q.field(QStringLiteral("NReceta")).asString(), c.nreceta);
        // Field `T` shows what `TextoT` builds from the stored pair.
        EXPECT_EQ(d->Recetas.field(QStringLiteral("T")).asString(), TextoT(c.tair, c.nreceta));
        q.close();
        d->Recetas.remove();
    }
    EXPECT_TRUE(mensajes().isEmpty());
}

TEST_F(DatosTest, AsignaTAIROnAnEmptyTableShowsItsErrorAndStoresNothing)
{
    // With no line to write to, the call returns 0 and shows one error under the title "Error
    // Interno". No row is added, and the table is left in `Browse`.
    EXPECT_EQ(d->AsignaTAIR(QStringLiteral("AB12CD34")), 0);
    using M = QList<std::pair<QString, QString>>;
    EXPECT_EQ(mensajes(),
              (M{{QStringLiteral("Error intentando asignar código T.A.I.R."), QStringLiteral("Error Interno")}}));
    EXPECT_EQ(d->Recetas.recordCount(), 0);
    EXPECT_EQ(d->Recetas.state(), eng::DataSet::Browse);
}

} // namespace

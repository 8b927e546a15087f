// The college data file's format without a window: each line the writer
// makes, byte for byte, read back by the reader's layouts into the
// prescription record; the layouts only a peer writes; the file's lines;
// the file names.
#include "data/FicheroColegio.h"

#include "common/Receta.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using colegio::TLineaColegio;

// What the reader gives back, as a peer would compare it.
struct Leida {
    // Integer fields of the record; pvpRaw keeps the stored value so that a dropped decimal shows:
    // 12.34 is 123400.
    int tipo, paquete, orden, codigo, envases;
    std::int64_t pvpRaw; // ten-thousandths
    char moneda;
    QString tsi, numReceta, tair, nreceta;
    char clase;
    // Defaulted, so EXPECT_EQ compares every field, clase included.
    bool operator==(const Leida&) const = default;
};

// Found by gtest for Leida arguments, so a failed comparison prints each field by name instead of
// raw bytes.
void PrintTo(const Leida& l, std::ostream* os)
{
    *os << "{" << l.tipo << "," << l.paquete << "," << l.orden << "," << l.codigo << " x" << l.envases << " "
        << l.pvpRaw << l.moneda << " tsi=" << l.tsi.toStdString() << " num=" << l.numReceta.toStdString()
        << " tair=" << l.tair.toStdString() << " nrec=" << l.nreceta.toStdString() << " clase=" << l.clase << "}";
}

// Copies the read fields out of the record in Leida's order; TAIR and NReceta are taken as text
// through str().
Leida leida(const TReceta& r)
{
    return {r.TipoReceta, r.Paquete, r.Orden,     r.Codigo,     r.Envases,       r.PVP.raw(),
            r.Moneda,     r.TSI,     r.NumReceta, r.TAIR.str(), r.NReceta.str(), r.Clase};
}

// Builds a Currency from decimal text with a point, such as "12.345"; the cases rely on every
// digit given being kept until the line is written.
nrv::Currency C(const char* decimal)
{
    return nrv::Currency::parseDecimal(QString::fromLatin1(decimal));
}

// One line written and read back: the writer's inputs, the exact bytes expected, and the record
// expected from reading them.
struct CasoIdaYVuelta {
    const char* nombre;
    TLineaColegio linea;
    std::int32_t farmacia;
    char moneda;
    QByteArray bytes; // the line the writer makes
    Leida vuelta;     // the same line read back
};

class ColegioIdaYVueltaTest : public ::testing::TestWithParam<CasoIdaYVuelta> {};

// Every written line must give back its pharmacy and be taken as the short layout both for reading
// and for comparing.
TEST_P(ColegioIdaYVueltaTest, TheWrittenLineReadsAsItWasWritten)
{
    const CasoIdaYVuelta& c = GetParam();
    QByteArray l;
    colegio::EscribeLinea(l, c.linea, c.farmacia, QLatin1Char(c.moneda), false);
    EXPECT_EQ(l, c.bytes);

    EXPECT_EQ(colegio::Farmacia(l), c.farmacia);
    EXPECT_TRUE(colegio::CortoAlLeer(l));
    EXPECT_TRUE(colegio::CortoAlComparar(l));
    TReceta r;
    // Set before reading, so that finding it empty afterwards shows LeeLinea clears the record
    // before filling it.
    r.Nombre = QStringLiteral("cleared first");
    colegio::LeeLinea(l, colegio::CortoAlLeer(l), r);
    EXPECT_EQ(leida(r), c.vuelta);
    EXPECT_TRUE(r.Nombre.isEmpty());
}

// The line starts with the pharmacy in four digits (123 as "0123", 7 as "0007"). 12.345 euros
// reads back as 12.34 (123400), and 1234.5 pesetas as 1234 (12340000). A three-character key and
// an eleven-character number are written as zeros, and 0.0099 reads back as 0. Ñ and º go out as
// the Windows-1252 bytes 0xD1 and 0xBA and come back unchanged. The class read back is the first
// digit of the seven-digit code: 0654321 gives '0', and 1234568 gives '1'.
INSTANTIATE_TEST_SUITE_P(
    Casos, ColegioIdaYVueltaTest,
    ::testing::Values(
        CasoIdaYVuelta{"euros_centimos_cortados_clave_de_cinco",
                       {10, 1, 1, 1234568, 1, C("12.345"), "12345", "123456789012", {}, {}},
                       123,
                       'E',
                       "01230100010112345681001234EX123451234567890120",
                       {10, 1, 1, 1234568, 1, 123400, 'E', "12345", "123456789012", {}, {}, '1'}},
        CasoIdaYVuelta{"pesetas_mitad_al_par_clave_de_cuatro",
                       {150, 2, 3, 654321, 2, C("1234.5"), "1234", "ABCDEFGHIJKL", {}, {}},
                       123,
                       'P',
                       "01231500020306543212001234PXX1234ABCDEFGHIJKL0",
                       {150, 2, 3, 654321, 2, 12340000, 'P', "1234", "ABCDEFGHIJKL", {}, {}, '0'}},
        CasoIdaYVuelta{"clave_de_tres_y_numero_de_once_se_escriben_en_ceros",
                       {10, 12, 25, 9999999, 9, C("0.0099"), "123", "12345678901", {}, {}},
                       7,
                       'E',
                       "00070100122599999999000000E0000000000000000000",
                       {10, 12, 25, 9999999, 9, 0, 'E', "000000", "000000000000", {}, {}, '9'}},
        CasoIdaYVuelta{
            "clave_de_seis_y_texto_en_windows_1252",
            {10, 1, 2, 1234568, 1, C("1"), QStringLiteral("1234\u00d1A"), QStringLiteral("N\u00ba0123456789"), {}, {}},
            123,
            'E',
            "01230100010212345681000100E1234\xd1"
            "AN\xba"
            "01234567890",
            {10,
             1,
             2,
             1234568,
             1,
             10000,
             'E',
             QStringLiteral("1234\u00d1A"),
             QStringLiteral("N\u00ba0123456789"),
             {},
             {},
             '1'}}),
    [](const auto& i) { return std::string(i.param.nombre); });

// Lines only a peer writes: the six-digit code and the label columns.
struct CasoLectura {
    // corto is passed to LeeLinea as given, not worked out from the line.
    const char* nombre;
    QByteArray linea;
    bool corto;
    Leida leida;
};

class ColegioLecturaTest : public ::testing::TestWithParam<CasoLectura> {};

// Reads each line with the layout its case chooses, which may differ from the one its length would
// suggest.
TEST_P(ColegioLecturaTest, EachLengthHasItsLayout)
{
    const CasoLectura& c = GetParam();
    TReceta r;
    colegio::LeeLinea(c.linea, c.corto, r);
    EXPECT_EQ(leida(r), c.leida);
}

// The 44-column line holds the six-digit code 123456 and reads back as 1234568. The 119-column
// line carries the labels "ABC12345" and "7" after runs of blanks; these reach TAIR and NReceta
// only when corto is false. Its key "000123" is kept as written.
INSTANTIATE_TEST_SUITE_P(
    Casos, ColegioLecturaTest,
    ::testing::Values(CasoLectura{"44_columnas_codigo_con_su_digito",
                                  "0123010001011234561001234EX12345123456789012",
                                  true,
                                  {10, 1, 1, 1234568, 1, 123400, 'E', "12345", "123456789012", {}, {}, '1'}},
                      CasoLectura{"119_columnas_con_etiquetas",
                                  "01230100010112345681001234E000123123456789012" + QByteArray(54, ' ') + "ABC12345" +
                                      QByteArray(11, ' ') + "7",
                                  false,
                                  {10, 1, 1, 1234568, 1, 123400, 'E', "000123", "123456789012", "ABC12345", "7", '1'}},
                      CasoLectura{"119_columnas_leidas_como_corto",
                                  "01230100010112345681001234E000123123456789012" + QByteArray(54, ' ') + "ABC12345" +
                                      QByteArray(11, ' ') + "7",
                                  true,
                                  {10, 1, 1, 1234568, 1, 123400, 'E', "000123", "123456789012", {}, {}, '1'}}),
    [](const auto& i) { return std::string(i.param.nombre); });

// A file's lines, read a block at a time, are the lines it holds, however
// they fall across the blocks.
TEST(LineasColegio, EachLineWithoutItsLineEnd)
{
    // 30000 lines of 46 digits plus CRLF make 1,440,000 bytes, for the case read over more than
    // one block.
    QByteArray grande;
    QList<QByteArray> lineasGrande;
    for (int i = 0; i < 30000; ++i) {
        lineasGrande << QByteArray::number(i).rightJustified(46, '0');
        grande += lineasGrande.back() + "\r\n";
    }
    const struct {
        const char* nombre;
        QByteArray bytes;
        QList<QByteArray> lineas;
    } casos[] = {
        {"cr_lf", "uno\r\ndos\r\n", {"uno", "dos"}},
        {"solo_lf_y_la_ultima_sin_fin", "uno\ndos", {"uno", "dos"}},
        {"la_ultima_acaba_en_cr", "uno\r\ndos\r", {"uno", "dos"}},
        {"una_linea_vacia_en_medio", "uno\r\n\r\ndos\r\n", {"uno", "", "dos"}},
        {"cr_sin_lf_queda_en_la_linea", "uno\rdos\r", {"uno\rdos"}},
        {"fichero_vacio", "", {}},
        {"mas_de_un_bloque", grande, lineasGrande},
    };
    QTemporaryDir dir;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const QString p = dir.filePath(QString::fromLatin1(c.nombre));
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        colegio::TLineas lineas(p);
        // Tamano is the file's byte count, whatever its line ends.
        EXPECT_EQ(lineas.Tamano(), c.bytes.size());
        QList<QByteArray> leidas;
        QByteArrayView l;
        // Each view is copied out with toByteArray, so the kept text does not rest on the view
        // after the next read.
        while (lineas.Siguiente(l))
            leidas << l.toByteArray();
        EXPECT_EQ(leidas, c.lineas);
        EXPECT_FALSE(lineas.Siguiente(l)) << "the end stays the end";
    }

    // No layout has a line longer than a block: it is refused, not held.
    const QString p = dir.filePath(QStringLiteral("sin_fin_de_linea"));
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One 5-byte line, then 3 << 20 = 3,145,728 bytes with no line end: the first read gives
    // "corta" and the second throws ELinea.
    f.write("corta\r\n" + QByteArray(3 << 20, 'x'));
    f.close();
    colegio::TLineas lineas(p);
    QByteArrayView l;
    ASSERT_TRUE(lineas.Siguiente(l));
    EXPECT_THROW(lineas.Siguiente(l), colegio::ELinea);

    // A missing file throws EInOutError from the constructor, before any read.
    EXPECT_THROW(colegio::TLineas(dir.filePath(QStringLiteral("no_existe"))), nrv::EInOutError);
}

TEST(NombresColegio, MonthPharmacyAndDeliveryWithTheirZeros)
{
    // Month 200205 gives "05", pharmacy 123 is padded to "0123" and delivery 1 to "001". 12345 and
    // 1000 keep all their digits, so wider numbers lengthen the name instead of being cut.
    EXPECT_EQ(colegio::NombreDisco(200205, 123, 1), QStringLiteral("CD050123.001"));
    EXPECT_EQ(colegio::NombreDisco(199912, 12345, 1000), QStringLiteral("CD1212345.1000"));
    // The validation name has the same month and pharmacy, with "Vali" as its extension.
    EXPECT_EQ(colegio::NombreVali(200205, 123), QStringLiteral("CD050123.Vali"));
}

} // namespace

// The college data file window: file names, the college file's bytes in
// both layouts (and the columns the reader takes from them), the ".Vali"
// file and the move of its records, refusals of lines that do not fit,
// write failures, the folder emptying offer and the button's checks.
#include "app/DiscoQel.h"

#include "common/Clave.h"
#include "common/Config.h"
#include "common/Mensaje.h"
#include "data/Datos.h"
#include "engine/FaultInjection.h"
#include "engine/Table.h"
#include "platform/Dialogs.h"
#include "platform/Text1252.h"

#include "tests/data/DatosFixture.h"
#include "tests/disco/DiscoFixture.h"
#include "tests/support/Guion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <unistd.h>

using datostest::Campos;

namespace {

// Caption that every error and question of the college file write is expected to carry; the
// refusal, failure and emptying-offer checks all compare against it.
const QString kCaption = QStringLiteral("Disco Colegio");
// Opening line of the messages for refused lines and failed writes; kNoLinea builds on it, and
// mostrado matches it as a prefix.
const QString kErrorFacturacion = QStringLiteral("Error generando fichero de facturación");

// One prescription line of the tables.
struct Linea {
    // Brace lists in the tests fill these members by position: tipo, paquete, orden, codigo,
    // envases, pvp, tsi, numReceta, tair, nreceta, entrega. Reordering the members would silently
    // change every case.
    int tipo = 10, paquete = 1, orden = 1, codigo = 1234568, envases = 1;
    // The amount is kept as text and passed through C only when the row is filled, so cases can
    // give amounts like "9999.9999" that test truncation.
    const char* pvp = "1";
    QString tsi, numReceta, tair, nreceta;
    int entrega = 1;
};

class DiscoTest : public DiscoVentana {
protected:
    // Reads a file of the college folder whole. A missing file gives a marker that never equals
    // expected contents, so expecting an empty QByteArray tells an empty file apart from an absent
    // one.
    QByteArray lee(const QString& nombre) const
    {
        QFile fi(enCarpeta(nombre));
        // The marker text is only there so that a missing file shows up plainly in the failure
        // output.
        return fi.open(QIODevice::ReadOnly) ? fi.readAll() : QByteArray("<no existe>");
    }
    // Names in the college folder (sorted).
    QStringList ficheros() const { return QDir(carpeta()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Sets the columns shared by the current table and the history table, so receta and historica
    // write identical lines apart from the history's own columns.
    static void ponLinea(eng::DataSet& t, const Linea& l)
    {
        pon(t, {{"TipoReceta", l.tipo},
                {"Paquete", l.paquete},
                {"Orden", l.orden},
                {"Codigo", l.codigo},
                {"Envases", l.envases},
                {"PVP", C(l.pvp)},
                {"Tsi", l.tsi},
                {"NumReceta", l.numReceta},
                {"TAIR", l.tair},
                {"NReceta", l.nreceta},
                {"Entrega", l.entrega}});
    }
    // Lines of the current month go to d->Recetas; the report of month Config->Mes reads them from
    // there.
    void receta(const Linea& l)
    {
        d->Recetas.append();
        ponLinea(d->Recetas, l);
        d->Recetas.post();
    }
    // History rows also need Mes and SOrden; SOrden copies the line's order. The table is opened
    // on demand and closed after every row, so each call works whether or not a previous call left
    // it open.
    void historica(int mes, const Linea& l)
    {
        if (!d->RecetasH.active())
            d->RecetasH.open();
        d->RecetasH.append();
        ponLinea(d->RecetasH, l);
        pon(d->RecetasH, {{"Mes", mes}, {"SOrden", l.orden}});
        d->RecetasH.post();
        d->RecetasH.close();
    }
    // Whether a message with that text start and caption was shown.
    static bool mostrado(const QString& inicio, const QString& titulo)
    {
        // Scans every message shown so far, so a match does not depend on how many other dialogs
        // came before it.
        for (const auto& [texto, caption] : mensajes())
            if (texto.startsWith(inicio) && caption == titulo)
                return true;
        return false;
    }
};

// ---- names ----

struct CasoNombre {
    // Case label, used as the gtest parameter name.
    const char* nombre;
    // Pharmacy number, month as yyyymm, and delivery number passed to the two name builders.
    int farmacia, mes, entrega;
    // Expected file names relative to the college folder: the college file, then its ".Vali" twin.
    const char* disco;
    const char* vali;
};

// Each CasoNombre runs as its own named test.
class NombresTest : public DiscoTest, public ::testing::WithParamInterface<CasoNombre> {};

// The folder does not exist before the call, so the test also shows that building a name creates
// it.
TEST_P(NombresTest, NameOfTheFileAndOfItsTwin)
{
    const CasoNombre& c = GetParam();
    // Only the pharmacy varies per case; the month and delivery are passed directly to the
    // builders.
    Config->NumeroFarmacia = c.farmacia;
    // The folder is given with a trailing slash. The expected names show that no second separator
    // is added before "CD".
    Config->cDisco = env.dataDir() + QStringLiteral("a/b/colegio/");
    const QString dir = env.dataDir() + QStringLiteral("a/b/colegio/");
    EXPECT_EQ(f->NombreFichero(c.mes, c.entrega), dir + QLatin1String(c.disco));
    // The twin's name depends only on month and pharmacy; cases one and two differ only in
    // delivery and share "CD050123.Vali".
    EXPECT_EQ(f->NombFichValiRece(c.mes, c.entrega), dir + QLatin1String(c.vali));
    // The message is printed only when the check fails.
    EXPECT_TRUE(QFileInfo(dir).isDir()) << "the folder is made with its parents";
}

// Names are "CD", the month's last two digits, the pharmacy padded to four digits, a dot, and the
// delivery padded to three. Wider values are written whole: pharmacy 12345 in month 200201 gives
// "CD0112345.001", and delivery 1000 gives ".1000".
INSTANTIATE_TEST_SUITE_P(
    Casos, NombresTest,
    ::testing::Values(CasoNombre{"mayo_entrega1", 123, 200205, 1, "CD050123.001", "CD050123.Vali"},
                      CasoNombre{"mayo_entrega2", 123, 200205, 2, "CD050123.002", "CD050123.Vali"},
                      CasoNombre{"diciembre_otro_anio", 7, 199912, 1, "CD120007.001", "CD120007.Vali"},
                      CasoNombre{"farmacia_de_cinco_cifras", 12345, 200201, 1, "CD0112345.001", "CD0112345.Vali"},
                      CasoNombre{"entrega_de_cuatro_cifras", 123, 200210, 1000, "CD100123.1000", "CD100123.Vali"}),
    [](const auto& i) { return std::string(i.param.nombre); });

// ---- college file bytes ----

struct CasoDisco {
    // Case label, used as the gtest parameter name.
    const char* nombre;
    // Config->FormatoDisco value: 0 is the plain 46-column layout, 1 the layout with TAIR columns.
    int formato;
    // Lines of month 200205 go to the current table, any other month to the history.
    int mes; // the month written (history when not 200205)
    std::vector<Linea> lineas;
    // The whole file expected, CR LF after each line.
    QByteArray esperado;
    // Last member with a default, so cases that keep pharmacy 123 can leave it out.
    int farmacia = 123;
};

// Runs of spaces in the expected bytes, counted rather than typed.
QByteArray blancos(int n)
{
    return QByteArray(n, ' ');
}

// Every written line ends in CR LF, the last one too.
const QByteArray CRLF = "\r\n";

class BytesTest : public DiscoTest, public ::testing::WithParamInterface<CasoDisco> {};

// Each case fills the tables, writes delivery 1 and compares the produced file byte for byte.
TEST_P(BytesTest, TheFileByteForByte)
{
    const CasoDisco& c = GetParam();
    Config->FormatoDisco = c.formato;
    Config->NumeroFarmacia = c.farmacia;
    for (const Linea& l : c.lineas) {
        // Config->Mes is 200205 from the fixture, so any other case month goes to the history
        // table.
        if (c.mes == Config->Mes)
            receta(l);
        else
            historica(c.mes, l);
    }
    // If the write fails, the first message shown is printed so the reason is visible.
    ASSERT_TRUE(f->GeneraDiscoColegio(c.mes, 1)) << mensajes().value(0).first.toStdString();
    // Rebuilds the college file name the way the name cases show. arg never truncates, so a
    // five-digit pharmacy stays whole.
    const QString nombre = QStringLiteral("CD") + QStringLiteral("%1").arg(c.mes % 100, 2, 10, QLatin1Char('0')) +
                           QStringLiteral("%1").arg(c.farmacia, 4, 10, QLatin1Char('0')) + QStringLiteral(".001");
    EXPECT_EQ(lee(nombre), c.esperado);
    // A successful write must show no dialog at all.
    EXPECT_TRUE(mensajes().isEmpty()) << mensajes().value(0).first.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Casos, BytesTest,
    ::testing::Values(
        CasoDisco{"llano_dos_lineas_sin_la_otra_entrega",
                  0,
                  200205,
                  {{10, 1, 1, 1234568, 1, "12.345", "12345", "123456789012", {}, {}, 1},
                   {10, 1, 2, 654321, 2, "3.50", "", "12345678901", {}, {}, 1},
                   {10, 1, 3, 1234568, 1, "1", "123456", "123456789012", {}, {}, 2}},
                  "01230100010112345681001234EX123451234567890120" + CRLF +
                      "01230100010206543212000350E0000000000000000000" + CRLF},
        CasoDisco{"llano_claves_de_seis_y_cuatro_y_tres_numero_de_trece",
                  0,
                  200205,
                  {{10, 2, 1, 1234568, 1, "1", "ABCDEF", "1234567890123", {}, {}, 1},
                   {10, 2, 2, 1234568, 1, "1", "1234", "ABCDEFGHIJKL", {}, {}, 1},
                   {10, 2, 3, 1234568, 1, "1", "123", "ABCDEFGHIJKL", {}, {}, 1}},
                  "01230100020112345681000100EABCDEF0000000000000" + CRLF +
                      "01230100020212345681000100EXX1234ABCDEFGHIJKL0" + CRLF +
                      "01230100020312345681000100E000000ABCDEFGHIJKL0" + CRLF},
        CasoDisco{"llano_centimos_truncados",
                  0,
                  200205,
                  {{10, 1, 1, 1234568, 1, "0.0099", "", "", {}, {}, 1},
                   {10, 1, 2, 1234568, 1, "9999.9999", "", "", {}, {}, 1}},
                  "01230100010112345681000000E0000000000000000000" + CRLF +
                      "01230100010212345681999999E0000000000000000000" + CRLF},
        CasoDisco{"llano_pesetas_de_un_mes_pasado_mitades_al_par",
                  0,
                  200112,
                  {{150, 2, 3, 1234568, 1, "1500", "1234", "ABCDEFGHIJKL", {}, {}, 1},
                   {150, 2, 4, 1234568, 1, "1234.5", "", "", {}, {}, 1},
                   {150, 2, 5, 1234568, 1, "1235.5", "", "", {}, {}, 1}},
                  "01231500020312345681001500PXX1234ABCDEFGHIJKL0" + CRLF +
                      "01231500020412345681001234P0000000000000000000" + CRLF +
                      "01231500020512345681001236P0000000000000000000" + CRLF},
        // Numbers wider than their columns are written in full and shift
        // the rest of the line.
        CasoDisco{"llano_farmacia_de_cinco_cifras_alarga_la_linea",
                  0,
                  200205,
                  {{10, 1, 1, 1234568, 1, "1", "", "", {}, {}, 1}},
                  "123450100010112345681000100E0000000000000000000" + CRLF,
                  12345},
        CasoDisco{"llano_numeros_que_no_caben_se_escriben_enteros",
                  0,
                  200205,
                  {{10, 1000, 2, 1234568, 1, "1", "", "", {}, {}, 1},
                   {10, 1001, 1, 1234568, 10, "1", "", "", {}, {}, 1},
                   {10, 1001, 2, 1234568, 1, "10000", "", "", {}, {}, 1},
                   {10, 1001, 3, 1234568, 1, "-1", "", "", {}, {}, 1},
                   {150, 1, 100, 1234568, 1, "1", "", "", {}, {}, 1}},
                  "012301010000212345681000100E0000000000000000000" + CRLF +
                      "0123010100101123456810000100E0000000000000000000" + CRLF +
                      "0123010100102123456811000000E0000000000000000000" + CRLF +
                      "012301010010312345681-000100E0000000000000000000" + CRLF +
                      "012315000110012345681000100E0000000000000000000" + CRLF},
        CasoDisco{"tair_codigo_de_seis_cifras",
                  1,
                  200205,
                  {{10, 1, 1, 123456, 1, "12.34", "", "", "ABC12345", "123456789012", 1}},
                  "012310001011234561001234" + blancos(54) + "ABC12345123456789012" + CRLF},
        CasoDisco{"tair_codigo_de_siete_y_tipo_de_tres_cifras_se_ensanchan",
                  1,
                  200205,
                  {{10, 1, 1, 1234568, 1, "12.34", "", "", "ABC12345", "123456789012", 1},
                   {110, 1, 1, 1234568, 1, "12.34", "", "", "ABC12345", "", 1}},
                  "0123100010112345681001234" + blancos(54) + "ABC12345123456789012" + CRLF +
                      "01231100010112345681001234" + blancos(54) + "ABC12345" + blancos(12) + CRLF},
        CasoDisco{
            "llano_clave_y_numero_en_windows_1252",
            0,
            200205,
            {{10, 1, 1, 1234568, 1, "1", QStringLiteral("1234\u00d1"), QStringLiteral("N\u00ba0123456789"), {}, {}, 1},
             {10, 1, 2, 1234568, 1, "1", QStringLiteral("\u20ac123"), "", {}, {}, 1}},
            "01230100010112345681000100EX1234\xd1N\xba"
            "01234567890" +
                CRLF +
                "01230100010212345681000100EXX\x80"
                "123"
                "000000000000"
                "0" +
                CRLF},
        CasoDisco{"tair_euro_en_windows_1252",
                  1,
                  200205,
                  {{10, 1, 1, 123456, 1, "1", "", "", QStringLiteral("A€ñ"), QStringLiteral("Nº1"), 1}},
                  "012310001011234561000100" + blancos(59) + "A\x80\xf1" + blancos(9) +
                      "N\xba"
                      "1" +
                      CRLF}),
    [](const auto& i) { return std::string(i.param.nombre); });

// The data module's bar, when lent, counts every line the report query
// walks, both deliveries included.
class BarraDatosTest : public DiscoTest, public ::testing::WithParamInterface<int> {};

// Runs once for the current month and once for a past month, so both the current table and the
// history path are checked.
TEST_P(BarraDatosTest, CountsEveryLineOfTheReport)
{
    const int mes = GetParam();
    const Linea lineas[] = {{10, 1, 1, 1234568, 1, "1", "", "", {}, {}, 1},
                            {10, 1, 2, 1234568, 1, "1", "", "", {}, {}, 2},
                            {10, 1, 3, 1234568, 1, "1", "", "", {}, {}, 1},
                            {10, 2, 1, 1234568, 1, "1", "", "", {}, {}, 2},
                            {10, 2, 2, 1234568, 1, "1", "", "", {}, {}, 1}};
    // Delivery 2 lines are mixed in on purpose: the bar's total must include them even though only
    // delivery 1 is written.
    for (const Linea& l : lineas) {
        if (mes == Config->Mes)
            receta(l);
        else
            historica(mes, l);
    }
    // The bar lives on the stack and is lent through d->Progreso for this call only.
    TBarraProgreso barra;
    barra.SetPosition(0);
    d->Progreso = &barra;
    // Clears d->Progreso at scope exit, even when the ASSERT below returns early, so the data
    // module never keeps a pointer to a destroyed bar.
    const auto devuelve = qScopeGuard([this] { d->Progreso = nullptr; });
    ASSERT_TRUE(f->GeneraDiscoColegio(mes, 1)) << mensajes().value(0).first.toStdString();
    // Five lines in the query: three of delivery 1 plus two of delivery 2.
    EXPECT_EQ(barra.Max(), 5);
    EXPECT_EQ(barra.Position(), 5);
}

INSTANTIATE_TEST_SUITE_P(Meses, BarraDatosTest, ::testing::Values(200205, 200112));

// The plain layout read back by the reader's 45-column layout gives back
// every value written.
TEST_F(DiscoTest, TheReaderRecoversEveryFieldOfThePlainLayout)
{
    // In key order, as the file holds them.
    const std::vector<Linea> lineas = {{1, 12, 3, 654321, 0, "0", "1234", "", {}, {}, 1},
                                       {10, 1, 1, 1234568, 1, "12.345", "12345", "123456789012", {}, {}, 1},
                                       {296, 999, 25, 9999999, 9, "9999.99", "ABCDEF", "ZZZZZZZZZZZZ", {}, {}, 1}};
    // All three lines are delivery 1 of the current month, so each one must come back as a row.
    for (const Linea& l : lineas)
        receta(l);
    // The three lines stretch every field to the edge of its column: type 1 and 296, package 12
    // and 999, order 3 and 25, code 654321 padded to seven digits, zero packs, and amount 0 up to
    // 9999.99.
    ASSERT_TRUE(f->GeneraDiscoColegio(200205, 1));
    // Splitting on LF leaves the CR on each row and an empty last piece.
    const QList<QByteArray> filas = lee(QStringLiteral("CD050123.001")).split('\n');
    // One piece per line plus the empty piece after the final LF.
    ASSERT_EQ(filas.size(), int(lineas.size()) + 1);
    EXPECT_TRUE(filas.last().isEmpty()) << "CR LF after the last line too";
    for (size_t i = 0; i < lineas.size(); ++i) {
        const Linea& l = lineas[i];
        const QByteArray s = filas[int(i)];
        // 46 bytes of data plus the CR left by the split.
        ASSERT_EQ(s.size(), 47) << "46 bytes and the CR";
        ASSERT_EQ(s.back(), '\r');
        // Columns are 1-based and inclusive, as in the layout: col(21, 26) takes bytes 20 to 25 of
        // the row.
        auto col = [&](int desde, int hasta) { return s.mid(desde - 1, hasta - desde + 1); };
        EXPECT_EQ(col(1, 4).toInt(), 123);
        EXPECT_EQ(col(5, 7).toInt(), l.tipo);
        EXPECT_EQ(col(8, 10).toInt(), l.paquete);
        EXPECT_EQ(col(11, 12).toInt(), l.orden);
        EXPECT_EQ(col(13, 19).toInt(), l.codigo);
        EXPECT_EQ(col(20, 20).toInt(), l.envases);
        // The file holds whole cents, so 12.345 must read back as 1234.
        EXPECT_EQ(col(21, 26).toLongLong(), C(l.pvp).raw() / 100) << "whole cents";
        EXPECT_EQ(col(27, 27), "E");
        const QByteArray k = col(28, 33);
        // Strips the X padding: an XX prefix leaves a 4-character key and a single X a 5-character
        // one. The cases use only 4-, 5- and 6-character keys, the lengths this unpadding covers.
        const QByteArray tsi = k.startsWith("XX") ? k.mid(2, 4) : k.startsWith('X') ? k.mid(1, 5) : k;
        EXPECT_EQ(QString::fromLatin1(tsi), l.tsi);
        // Only a number of exactly 12 characters is kept; an empty number reads back as twelve
        // zeros.
        EXPECT_EQ(QString::fromLatin1(col(34, 45)),
                  l.numReceta.size() == 12 ? l.numReceta : QStringLiteral("000000000000"));
    }
}

// ---- the validation file ----

TEST_F(DiscoTest, ValidationsAreWrittenAndMoveToTheHistory)
{
    // One line in each delivery. Only delivery 1 is written here, and the second write below finds
    // delivery 2.
    receta({10, 1, 1, 1234568, 1, "1", "", "", {}, {}, 1});
    receta({10, 1, 2, 1234568, 1, "1", "", "", {}, {}, 2});
    // Field widths are 20, 6, 5, 9, 6, 5, 9, 8, 7 and 4. Text is right-aligned in blanks, amounts
    // use a decimal comma with two decimals, the date is dd/MM/yy, and False is cut to "Fals": 79
    // bytes plus CR. The second record fills every column exactly: 1234.5 gives "1234,50" and the
    // 1999 date gives 31/12/99.
    validacion({QStringLiteral("ABC123"), QStringLiteral("123456"), QStringLiteral("G1"), 1.5, QStringLiteral("654321"),
                QStringLiteral(" "), 2.25, QDate(2002, 5, 7), QStringLiteral("05/2002"), false});
    validacion({QStringLiteral("12345678901234567890"), QStringLiteral("1"), QStringLiteral("ABCDE"), 1234.5,
                QStringLiteral("2"), QStringLiteral("X"), 999999.99, QDate(1999, 12, 31), QStringLiteral("12/1999"),
                true});
    // Writing the current month also writes the ".Vali" twin and moves the pending records.
    ASSERT_TRUE(f->GeneraDiscoColegio(200205, 1));
    const QByteArray vali = lee(QStringLiteral("CD050123.Vali"));
    const QList<QByteArray> lineas = vali.split('\n');
    // Two records plus the empty piece after the final LF.
    ASSERT_EQ(lineas.size(), 3) << vali.toStdString();
    const QByteArray esperadas[] = {"              ABC123123456   G1     1,50654321          2,2507/05/0205/2002Fals\r",
                                    "12345678901234567890" + blancos(5) + "1" + "ABCDE" + blancos(2) + "1234,50" +
                                        blancos(5) + "2" + blancos(4) + "X" + "999999,99" + "31/12/99" + "12/1999" +
                                        "True\r"};
    // Either record may come first (the table has no key).
    EXPECT_TRUE((lineas[0] == esperadas[0] && lineas[1] == esperadas[1]) ||
                (lineas[0] == esperadas[1] && lineas[1] == esperadas[0]))
        << vali.toStdString();
    // 79 bytes plus the CR left by the split.
    EXPECT_EQ(lineas[0].size(), 80);
    EXPECT_EQ(lineas[1].size(), 80);
    EXPECT_EQ(lineas[2], QByteArray());
    // Records written to ".Vali" leave the pending table and appear in the history table.
    EXPECT_EQ(cuenta("validarec.DB"), 0);
    EXPECT_EQ(cuenta("validarecH.DB"), 2);
    {
        // Every field is checked to survive the move unchanged, not just counted.
        eng::Table h(d->BaseDeDatos, QStringLiteral("validarecH.DB"));
        h.open();
        ASSERT_TRUE(h.locate(QStringLiteral("Receta"), {QStringLiteral("ABC123")}));
        EXPECT_EQ(h.field(QStringLiteral("Presc")).asString(), QStringLiteral("123456"));
        EXPECT_EQ(h.field(QStringLiteral("Gpresc")).asString(), QStringLiteral("G1"));
        EXPECT_DOUBLE_EQ(h.field(QStringLiteral("Pvppresc")).asFloat(), 1.5);
        EXPECT_EQ(h.field(QStringLiteral("Medica")).asString(), QStringLiteral("654321"));
        EXPECT_DOUBLE_EQ(h.field(QStringLiteral("Pvpmedica")).asFloat(), 2.25);
        EXPECT_EQ(h.field(QStringLiteral("Fecha")).asDate(), QDate(2002, 5, 7));
        EXPECT_EQ(h.field(QStringLiteral("Periodo")).asString(), QStringLiteral("05/2002"));
        EXPECT_FALSE(h.field(QStringLiteral("Valido")).asBool());
        h.close();
    }
    // The second delivery finds nothing pending: an empty twin replaces it.
    ASSERT_TRUE(f->GeneraDiscoColegio(200205, 2));
    // An empty QByteArray, not the missing-file marker, so the twin exists but is empty.
    EXPECT_EQ(lee(QStringLiteral("CD050123.Vali")), QByteArray());
    // Nothing new was moved, and the two records from the first write stay in the history.
    EXPECT_EQ(cuenta("validarecH.DB"), 2);
    // Both deliveries' files are kept, with a single twin shared between them.
    EXPECT_EQ(ficheros(), (QStringList{"CD050123.001", "CD050123.002", "CD050123.Vali"}));
}

TEST_F(DiscoTest, APastMonthLeavesTheValidationsAlone)
{
    // The only line is in the March history, so the write reads history rows only.
    historica(200203, {10, 1, 1, 1234568, 1, "1", "", "", {}, {}, 1});
    validacion({QStringLiteral("R"), QStringLiteral("1"), QStringLiteral(" "), 1, QStringLiteral("1"),
                QStringLiteral(" "), 1, QDate(2002, 5, 7), QStringLiteral("05/2002"), true});
    // For a past month no ".Vali" file is written, and pending records are neither written nor
    // moved.
    ASSERT_TRUE(f->GeneraDiscoColegio(200203, 1));
    EXPECT_EQ(ficheros(), QStringList{QStringLiteral("CD030123.001")});
    EXPECT_EQ(cuenta("validarec.DB"), 1);
    EXPECT_EQ(cuenta("validarecH.DB"), 0);
}

// ---- refusals: nothing is written ----

struct CasoRechazo {
    // Case label, used as the gtest parameter name.
    const char* nombre;
    int formato;
    int farmacia;
    // The offending line, written after a valid first line, so the refusal happens partway through
    // the file.
    Linea linea;
    QString receta;  // a pending validation record's Receta, when not empty
    QString mensaje; // the whole message text
};

class RechazoTest : public DiscoTest, public ::testing::WithParamInterface<CasoRechazo> {};

// A line that cannot be encoded stops the whole write, before anything reaches the folder and
// before any validation record moves.
TEST_P(RechazoTest, TheLineIsRefusedAndNothingIsWritten)
{
    const CasoRechazo& c = GetParam();
    Config->FormatoDisco = c.formato;
    Config->NumeroFarmacia = c.farmacia;
    // A valid first line makes the check show that earlier lines are not left behind either.
    receta({10, 1, 1, 1234568, 1, "1", "", "", {}, {}, 1});
    receta(c.linea);
    // A pending record lets the test show that a refusal moves nothing.
    validacion({c.receta.isEmpty() ? QStringLiteral("R1") : c.receta, QStringLiteral("1"), QStringLiteral(" "), 1,
                QStringLiteral("1"), QStringLiteral(" "), 1, QDate(2002, 5, 7), QStringLiteral("05/2002"), true});
    // Exactly one dialog is expected: the error, with the error icon.
    EXPECT_FALSE(f->GeneraDiscoColegio(200205, 1));
    ASSERT_EQ(mensajes().size(), 1);
    EXPECT_EQ(mensajes()[0].first, c.mensaje);
    EXPECT_EQ(mensajes()[0].second, kCaption);
    EXPECT_EQ(nrv::ModalScript::Shown()[0].icon, nrv::ModalIcon::Error);
    // ficheros() is also empty when the folder was never made, so either way nothing is written.
    EXPECT_EQ(ficheros(), QStringList()) << "no file, no temporary file";
    EXPECT_EQ(cuenta("validarec.DB"), 1);
    EXPECT_EQ(cuenta("validarecH.DB"), 0);
}

// Common start of the refusal messages. Each case appends the line's type, package and order, the
// field name, and the character with its code point.
const QString kNoLinea = kErrorFacturacion + QStringLiteral("\r\nLa línea del tipo ");

INSTANTIATE_TEST_SUITE_P(
    Casos, RechazoTest,
    ::testing::Values(
        CasoRechazo{"clave_fuera_de_windows_1252",
                    0,
                    123,
                    {10, 1, 2, 1234568, 1, "1", QStringLiteral("12345\u03A9"), "", {}, {}, 1},
                    {},
                    kNoLinea + QStringLiteral("10, paquete 1, orden 2 no se puede escribir: el campo Tsi contiene "
                                              "el carácter \"\u03A9\" (U+03A9), que no existe en Windows-1252.")},
        CasoRechazo{"tair_fuera_de_windows_1252",
                    1,
                    123,
                    {10, 1, 2, 1234568, 1, "1", "", "", QStringLiteral("AB\u2192"), {}, 1},
                    {},
                    kNoLinea + QStringLiteral("10, paquete 1, orden 2 no se puede escribir: el campo TAIR contiene "
                                              "el carácter \"\u2192\" (U+2192), que no existe en Windows-1252.")}),
    [](const auto& i) { return std::string(i.param.nombre); });

// A validation record the file cannot hold: the college file is written all
// the same, the records stay pending, the message names the record.
TEST_F(DiscoTest, AValidationThatCannotBeWrittenKeepsTheDisk)
{
    // Only ".Vali" cannot be written here, because the record's Receta holds a character outside
    // Windows-1252.
    receta({10, 1, 1, 1234568, 1, "1", "", "", {}, {}, 1});
    validacion({QStringLiteral("R\u0107"), QStringLiteral("1"), QStringLiteral(" "), 1, QStringLiteral("1"),
                QStringLiteral(" "), 1, QDate(2002, 5, 7), QStringLiteral("05/2002"), true});
    // The call still reports failure and Fallido is set, although the college file itself is
    // complete.
    EXPECT_FALSE(f->GeneraDiscoColegio(200205, 1));
    EXPECT_TRUE(f->Fallido());
    ASSERT_EQ(mensajes().size(), 1);
    EXPECT_EQ(mensajes()[0].first,
              QStringLiteral("Error generando fichero de Validación de recetas\r\nEl registro de validación "
                             "de la receta \"R\u0107\" no se puede escribir: el campo Receta contiene el "
                             "carácter \"\u0107\" (U+0107), que no existe en Windows-1252."));
    // The college file holds its line, while no ".Vali" file is left.
    EXPECT_EQ(lee(QStringLiteral("CD050123.001")), "01230100010112345681000100E0000000000000000000\r\n");
    EXPECT_EQ(ficheros(), QStringList{QStringLiteral("CD050123.001")});
    // The record stays pending, so a later write can try again.
    EXPECT_EQ(cuenta("validarec.DB"), 1);
    EXPECT_EQ(cuenta("validarecH.DB"), 0);
}

// An amount of a validation line wider than its columns is written whole
// and shifts the rest of the line.
TEST_F(DiscoTest, AValidationWithLongAmountsIsWrittenWhole)
{
    // Pvppresc 12345678.5 needs 11 characters against a 9-wide column.
    receta({10, 1, 1, 1234568, 1, "1", "", "", {}, {}, 1});
    validacion({QStringLiteral("R1"), QStringLiteral("123456"), QStringLiteral("G"), 12345678.5, QStringLiteral("2"),
                QStringLiteral("X"), 1, QDate(2002, 5, 7), QStringLiteral("05/2002"), true});
    // Unlike a character that does not fit, a wide amount is not refused.
    ASSERT_TRUE(f->GeneraDiscoColegio(200205, 1)) << mensajes().value(0).first.toStdString();
    // "12345678,50" takes 11 bytes and everything after it shifts two columns right; the line is
    // otherwise the same layout, with Receta "R1" right-aligned after 18 blanks.
    EXPECT_EQ(lee(QStringLiteral("CD050123.Vali")), blancos(18) + "R1" + "123456" + blancos(4) + "G" + "12345678,50" +
                                                        blancos(5) + "2" + blancos(4) + "X" + blancos(5) + "1,00" +
                                                        "07/05/02" + "05/2002" + "True\r\n");
    // The record is moved once its line is in the file.
    EXPECT_EQ(cuenta("validarecH.DB"), 1);
}

// A link planted at a file's name in the college folder is refused: its
// target is never written, and the failure says so.
TEST_F(DiscoTest, ALinkInTheFolderIsNotFollowed)
{
    // The folder must exist before a link can be placed in it.
    QDir().mkpath(carpeta());
    // The link target lies outside the college folder; its contents must still read "intacto"
    // afterwards.
    env.writeFile(QStringLiteral("victima"), "intacto");
    // The college file and its twin are each tried as the linked name in turn.
    for (const char* nombre : {"CD050123.001", "CD050123.Vali"}) {
        SCOPED_TRACE(nombre);
        // Clears the dialogs recorded in the previous round so that mensajes() covers only this
        // one.
        nrv::ModalScript::ClearShown();
        // Removes what the previous round left, then the name itself, so that QFile::link can
        // create the link fresh.
        for (const QString& n : ficheros())
            QFile::remove(enCarpeta(n));
        QFile::remove(enCarpeta(QLatin1String(nombre)));
        // QFile::link does not overwrite, so the name must be free here.
        ASSERT_TRUE(QFile::link(env.path(QStringLiteral("victima")), enCarpeta(QLatin1String(nombre))));
        receta({10, 1, 1, 1234568, 1, "1", "", "", {}, {}, 1});
        // Answers No to any emptying offer, so the planted link stays in the folder for the writer
        // to meet.
        respuestas = {nrv::mrNo};
        EXPECT_FALSE(f->GeneraDiscoColegio(200205, 1));
        EXPECT_TRUE(f->Fallido());
        bool visto = false;
        // Any of the messages may carry the link refusal, not only the first.
        for (const auto& [texto, caption] : mensajes())
            visto = visto || texto.contains(QStringLiteral("es un enlace simbólico"));
        EXPECT_TRUE(visto) << mensajes().value(0).first.toStdString();
        EXPECT_EQ(env.readFile(QStringLiteral("victima")), QByteArray("intacto"));
        // The link itself is left in place, not replaced by a regular file.
        EXPECT_TRUE(QFileInfo(enCarpeta(QLatin1String(nombre))).isSymLink());
        // Empties the current table so that the next round starts with a single line again.
        d->Recetas.first();
        while (!d->Recetas.isEmpty())
            d->Recetas.remove();
    }
}

// ---- write failures ----

struct CasoFallo {
    // Case label, used as the gtest parameter name and in PrintTo.
    const char* nombre;
    // Makes the college folder unwritable; false when it cannot here.
    bool (*prepara)(DiscoTest& t, QString& carpeta);
};

// gtest prints parameters with PrintTo; this shows the case name instead of the struct's raw
// bytes, function pointer included.
void PrintTo(const CasoFallo& c, std::ostream* os)
{
    *os << c.nombre;
}

class FalloTest : public DiscoTest, public ::testing::WithParamInterface<CasoFallo> {
public:
    QString dir() const { return env.dataDir(); }
};

TEST_P(FalloTest, AWriteFailureIsAFailure)
{
    // Each case may change the folder or redirect dir elsewhere, so Config->cDisco is set only
    // after prepara.
    QString dir = env.dataDir() + QStringLiteral("colegio");
    QDir().mkpath(dir);
    // Some users are not stopped by permission bits, so a case can skip rather than fail.
    if (!GetParam().prepara(*this, dir))
        GTEST_SKIP() << "file permissions do not stop this user";
    Config->cDisco = dir;
    // A pending validation record shows that a failed write moves nothing.
    receta({10, 1, 1, 1234568, 1, "1", "", "", {}, {}, 1});
    validacion({QStringLiteral("R1"), QStringLiteral("1"), QStringLiteral(" "), 1, QStringLiteral("1"),
                QStringLiteral(" "), 1, QDate(2002, 5, 7), QStringLiteral("05/2002"), true});
    // Declines any emptying offer, so the failure is caused only by what prepara set up.
    respuestas = {nrv::mrNo}; // keep what the folder holds
    EXPECT_FALSE(f->GeneraDiscoColegio(200205, 1));
    EXPECT_TRUE(f->Fallido());
    EXPECT_TRUE(mostrado(kErrorFacturacion, kCaption));
    // isFile rather than exists, because in one case a directory already has this name.
    EXPECT_FALSE(QFileInfo(dir + QStringLiteral("/CD050123.001")).isFile());
    EXPECT_FALSE(QFileInfo(dir + QStringLiteral("/CD050123.Vali")).exists());
    // Any name starting with the file stem, such as a temporary file, must be gone.
    const QStringList resto = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    for (const QString& n : resto)
        EXPECT_FALSE(n.startsWith(QLatin1String("CD050123"))) << n.toStdString();
    EXPECT_EQ(cuenta("validarec.DB"), 1);
    EXPECT_EQ(cuenta("validarecH.DB"), 0);
    // Gives the owner full access again so that the folder's contents can be removed afterwards. A
    // denied request on /proc/self changes nothing.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

INSTANTIATE_TEST_SUITE_P(Casos, FalloTest,
                         ::testing::Values(CasoFallo{"carpeta_de_solo_lectura",
                                                     [](DiscoTest&, QString& dir) {
                                                         // Owner read and search only, so no file can be
                                                         // created in the folder.
                                                         QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
                                                         // Root ignores these bits, so the case skips when
                                                         // the effective user is 0.
                                                         return ::geteuid() != 0;
                                                     }},
                                           CasoFallo{"sistema_de_ficheros_de_solo_lectura",
                                                     [](DiscoTest&, QString& dir) {
                                                         // /proc/self is a directory where no regular file
                                                         // can be made, whatever the user.
                                                         dir = QStringLiteral("/proc/self");
                                                         return true;
                                                     }},
                                           CasoFallo{"un_directorio_ocupa_el_nombre",
                                                     [](DiscoTest&, QString& dir) {
                                                         // A directory named like the college file leaves no
                                                         // room to write it.
                                                         return QDir().mkpath(dir + QStringLiteral("/CD050123.001"));
                                                     }}),
                         [](const auto& i) { return std::string(i.param.nombre); });

// An I/O error at any storage call of a write: either everything is done
// and reported so, or the failure is reported; no validation record is
// lost or moved twice, a moved record is in the ".Vali" file, and no
// temporary file is left.
TEST_F(DiscoTest, AFailureAtAnyStepNeitherLosesNorDuplicatesValidations)
{
    // One line and one pending record: the smallest write that touches the college file, ".Vali"
    // and both validation tables.
    receta({10, 1, 1, 1234568, 1, "1", "", "", {}, {}, 1});
    validacion({QStringLiteral("R1"), QStringLiteral("1"), QStringLiteral(" "), 1, QStringLiteral("1"),
                QStringLiteral(" "), 1, QDate(2002, 5, 7), QStringLiteral("05/2002"), true});
    // The only whole contents allowed for each file, with the record's fields laid out as in the
    // validation cases.
    const QByteArray linea = "01230100010112345681000100E0000000000000000000\r\n";
    const QByteArray registro = blancos(18) + "R1" + blancos(5) + "1" + blancos(10) + "1,00" + blancos(5) + "1" +
                                blancos(10) + "1,00" + "07/05/02" + "05/2002" + "True\r\n";
    bool hecho = false;
    // Each round moves the injected I/O error one storage call later, until a round succeeds.
    // Rounds stop at 400 so a write that never gets through ends the loop.
    for (int n = 1; n <= 400 && !hecho; ++n) {
        SCOPED_TRACE(n);
        nrv::ModalScript::ClearShown();
        // The error is armed right before the call and reset with 0 before the checks, which open
        // tables themselves.
        eng::faults::failIoAfter(n);
        bool lanzo = false;
        try {
            hecho = f->GeneraDiscoColegio(200205, 1);
        } catch (const std::exception&) {
            lanzo = true;
        }
        eng::faults::failIoAfter(0);
        const qint64 pendientes = cuenta("validarec.DB");
        const qint64 enviados = cuenta("validarecH.DB");
        // The record is never lost and never in both tables.
        ASSERT_EQ(pendientes + enviados, 1);
        if (enviados == 1) {
            // A moved record must already be in ".Vali", in full.
            EXPECT_EQ(lee(QStringLiteral("CD050123.Vali")), registro);
        }
        // A college file left from this or an earlier round is never partial.
        if (QFile::exists(enCarpeta(QStringLiteral("CD050123.001")))) {
            EXPECT_EQ(lee(QStringLiteral("CD050123.001")), linea);
        }
        // Any other name, such as a temporary file, means a failed round left debris.
        for (const QString& nombre : ficheros())
            EXPECT_TRUE(nombre == QLatin1String("CD050123.001") || nombre == QLatin1String("CD050123.Vali"))
                << nombre.toStdString();
        if (hecho) {
            EXPECT_EQ(enviados, 1);
            // Earlier rounds may leave a CD050123.001 in the folder, so a successful round may
            // show the emptying offer, whose text starts with "El disco".
            EXPECT_TRUE(mensajes().isEmpty() ||
                        (mensajes().size() == 1 && mensajes()[0].first.startsWith(QStringLiteral("El disco"))));
        } else {
            EXPECT_TRUE(lanzo || mostrado(QStringLiteral("Error generando fichero"), kCaption));
        }
    }
    // Reached only if the loop gave up after 400 rounds.
    EXPECT_TRUE(hecho) << "the write never got through";
}

// ---- the folder emptying offer ----

struct CasoVaciar {
    // Case label, used as the gtest parameter name.
    const char* nombre;
    // File placed in the folder before the write, holding "viejo", or nullptr for an empty folder.
    const char* previo; // a file already in the folder, or nullptr
    // Answer queued for the emptying offer.
    int respuesta;
    // Whether the offer is expected to appear.
    bool pregunta;
    // Whether the earlier file is expected to survive.
    bool previoQueda;
};

class VaciarTest : public DiscoTest, public ::testing::WithParamInterface<CasoVaciar> {};

// The write succeeds in every case; only the offer and what it removes differ.
TEST_P(VaciarTest, OffersToEmptyTheFolder)
{
    const CasoVaciar& c = GetParam();
    QDir().mkpath(carpeta());
    if (c.previo) {
        QFile fi(enCarpeta(QLatin1String(c.previo)));
        ASSERT_TRUE(fi.open(QIODevice::WriteOnly));
        fi.write("viejo");
    }
    receta({10, 1, 1, 1234568, 1, "1", "", "", {}, {}, 1});
    // Only one answer is queued, for the offer; any later dialog gets the default answer.
    respuestas = {c.respuesta};
    ASSERT_TRUE(f->GeneraDiscoColegio(200205, 1));
    // The offer appears only when the folder holds a file named like a college file; notas.txt
    // does not trigger it, while a lowercase "cd010123.001" does.
    const bool preguntado = mostrado(QStringLiteral("El disco contiene ficheros\r\n¿Desea eliminarlos?"), kCaption);
    EXPECT_EQ(preguntado, c.pregunta);
    if (c.pregunta) {
        // The offer is a question with two buttons, checked only when it appears.
        EXPECT_EQ(nrv::ModalScript::Shown()[0].icon, nrv::ModalIcon::Question);
        EXPECT_EQ(nrv::ModalScript::Shown()[0].buttons.size(), 2);
    }
    if (c.previo) {
        // Answering No keeps the earlier files, and Yes removes them. A same-named CD050123.001 is
        // replaced anyway, which the next test checks byte for byte.
        EXPECT_EQ(QFile::exists(enCarpeta(QLatin1String(c.previo))), c.previoQueda);
    }
    // Both files are written whatever the answer.
    EXPECT_TRUE(QFile::exists(enCarpeta(QStringLiteral("CD050123.001"))));
    EXPECT_TRUE(QFile::exists(enCarpeta(QStringLiteral("CD050123.Vali"))));
}

INSTANTIATE_TEST_SUITE_P(Casos, VaciarTest,
                         ::testing::Values(CasoVaciar{"carpeta_vacia_no_pregunta", nullptr, nrv::mrYes, false, false},
                                           CasoVaciar{"otro_fichero_no_pregunta", "notas.txt", nrv::mrYes, false, true},
                                           CasoVaciar{"no_conserva", "CD010123.001", nrv::mrNo, true, true},
                                           CasoVaciar{"si_borra", "CD010123.001", nrv::mrYes, true, false},
                                           CasoVaciar{"minusculas_tambien", "cd010123.001", nrv::mrYes, true, false},
                                           CasoVaciar{"mismo_nombre_se_reemplaza", "CD050123.001", nrv::mrNo, true,
                                                      true}),
                         [](const auto& i) { return std::string(i.param.nombre); });

// The old file is 500 bytes, longer than the new 48, so any leftover tail would show.
TEST_F(DiscoTest, TheSameNameIsReplacedWhole)
{
    QDir().mkpath(carpeta());
    QFile fi(enCarpeta(QStringLiteral("CD050123.001")));
    ASSERT_TRUE(fi.open(QIODevice::WriteOnly));
    fi.write(QByteArray(500, 'x'));
    fi.close();
    receta({10, 1, 1, 1234568, 1, "1", "", "", {}, {}, 1});
    // Declines the emptying offer, so the replacement is done by the write itself.
    respuestas = {nrv::mrNo};
    ASSERT_TRUE(f->GeneraDiscoColegio(200205, 1));
    // Exactly the new line, with none of the old x bytes after it.
    EXPECT_EQ(lee(QStringLiteral("CD050123.001")), "01230100010112345681000100E0000000000000000000\r\n");
}

// ---- GeneraDiscoColegio's guards ----

struct CasoGuarda {
    // Case label, used as the gtest parameter name.
    const char* nombre;
    // Answer the login window gives for the zone.
    bool permite;
    // Delivery requested: 1 has a line, 2 has none, and 0 matches only the line stored with
    // delivery 0.
    int entrega;
    // Expected result, which also says whether both files exist afterwards.
    bool esperado;
};

class GuardaTest : public DiscoTest, public ::testing::WithParamInterface<CasoGuarda> {};

TEST_P(GuardaTest, ZoneAndPrescriptionsOfTheDelivery)
{
    const CasoGuarda& c = GetParam();
    // Set before the call, so the zone check sees this case's answer.
    clave_->permite = c.permite;
    receta({10, 1, 1, 1234568, 1, "1", "", "", {}, {}, 1});
    // A line stored with delivery 0 must still not make delivery 0 writable.
    receta({10, 1, 2, 1234568, 1, "1", "", "", {}, {}, 0});
    EXPECT_EQ(f->GeneraDiscoColegio(200205, c.entrega), c.esperado);
    // Neither a denied zone nor a delivery without lines sets Fallido.
    EXPECT_FALSE(f->Fallido()) << "nothing to write is no failure";
    // Every case, the denied one included, asks for this zone exactly once, even when the delivery
    // has no lines.
    EXPECT_EQ(clave_->zonas, QStringList{QStringLiteral("Genera Disco Colegio")});
    // The delivery is padded to three digits, as the name cases show: 1 gives ".001", 0 gives
    // ".000".
    EXPECT_EQ(QFile::exists(enCarpeta(QStringLiteral("CD050123.%1").arg(c.entrega, 3, 10, QLatin1Char('0')))),
              c.esperado);
    // When nothing is written there is no twin either.
    EXPECT_EQ(QFile::exists(enCarpeta(QStringLiteral("CD050123.Vali"))), c.esperado);
}

INSTANTIATE_TEST_SUITE_P(Casos, GuardaTest,
                         ::testing::Values(CasoGuarda{"zona_denegada", false, 1, false},
                                           CasoGuarda{"entrega_sin_lineas", true, 2, false},
                                           CasoGuarda{"entrega_cero", true, 0, false},
                                           CasoGuarda{"entrega_con_lineas", true, 1, true}),
                         [](const auto& i) { return std::string(i.param.nombre); });

// ---- the window's button ----

struct CasoBoton {
    // Case label, used as the gtest parameter name.
    const char* nombre;
    // Text typed into the delivery field before the click.
    const char* entrega;
    // Queued answers for the dialogs the click raises.
    std::vector<int> respuestas;
    // The confirmation is expected only for delivery 1; bad numbers and a delivery not yet made
    // stop before it.
    QString mensaje; // first message text
    QString titulo;
    // Whether the college file exists after the click.
    bool escrito;
    // Status text after the click; empty means it must be unchanged.
    QString estado;
};

class BotonTest : public DiscoTest, public ::testing::WithParamInterface<CasoBoton> {};

TEST_P(BotonTest, GeneratesTheDisk)
{
    const CasoBoton& c = GetParam();
    receta({10, 1, 1, 1234568, 1, "1", "", "", {}, {}, 1});
    // With delivery 1 made, a click on delivery 2 meets "no se ha efectuado", while 0 and 3 fail
    // the 1-to-2 range check first.
    Config->Entrega = 1;
    f->Show();
    f->EEntrega->setText(QLatin1String(c.entrega));
    // Saved so that cases that stop early can show the status was not touched.
    const QString antes = f->PEstado->text();
    respuestas.assign(c.respuestas.begin(), c.respuestas.end());
    // Dialogs from Show are forgotten, so index 0 is the click's first message.
    nrv::ModalScript::ClearShown();
    f->BGenera->click();
    ASSERT_FALSE(mensajes().isEmpty());
    EXPECT_EQ(mensajes()[0].first, c.mensaje);
    EXPECT_EQ(mensajes()[0].second, c.titulo);
    EXPECT_EQ(QFile::exists(enCarpeta(QStringLiteral("CD050123.001"))), c.escrito);
    EXPECT_EQ(f->PEstado->text(), c.estado.isEmpty() ? antes : c.estado);
    // Every path, error or success, must leave the button enabled and d->Progreso cleared.
    EXPECT_TRUE(f->BGenera->isEnabled());
    EXPECT_EQ(f->Progreso, nullptr);
    f->Hide();
}

// Question shown before writing; answering IDNO writes nothing and leaves the status alone.
const QString kConfirma = QStringLiteral("¿Esta seguro de querer generar el fichero de recetas?");

INSTANTIATE_TEST_SUITE_P(
    Casos, BotonTest,
    ::testing::Values(CasoBoton{"entrega_tres",
                                "3",
                                {},
                                QStringLiteral("El número de la entrega debe estar entre 1 y 2"),
                                QStringLiteral("Error"),
                                false,
                                {}},
                      CasoBoton{"entrega_cero",
                                "0",
                                {},
                                QStringLiteral("El número de la entrega debe estar entre 1 y 2"),
                                QStringLiteral("Error"),
                                false,
                                {}},
                      CasoBoton{"entrega_no_efectuada",
                                "2",
                                {},
                                QStringLiteral("La entrega 2 no se ha efectuado"),
                                QStringLiteral("Error"),
                                false,
                                {}},
                      CasoBoton{
                          "confirmacion_no", "1", {nrv::IDNO}, kConfirma, QStringLiteral("Disco colegio"), false, {}},
                      CasoBoton{"confirmacion_si",
                                "1",
                                {nrv::IDYES},
                                kConfirma,
                                QStringLiteral("Disco colegio"),
                                true,
                                QStringLiteral("Fichero de recetas generado")}),
    [](const auto& i) { return std::string(i.param.nombre); });

// The window is never shown: the click's checks and question work on a hidden window.
TEST_F(DiscoTest, TheConfirmationIsAYesNoQuestion)
{
    receta({10, 1, 1, 1234568, 1, "1", "", "", {}, {}, 1});
    f->EEntrega->setText(QStringLiteral("1"));
    // IDNO ends the click right after the question, so exactly one dialog is recorded.
    respuestas = {nrv::IDNO};
    f->BGenera->click();
    ASSERT_EQ(nrv::ModalScript::Shown().size(), 1u);
    const nrv::ModalRequest& r = nrv::ModalScript::Shown()[0];
    EXPECT_EQ(r.kind, nrv::ModalKind::MessageBox);
    EXPECT_EQ(r.icon, nrv::ModalIcon::Question);
    // A yes/no question, not the error dialog.
    EXPECT_EQ(r.buttons.size(), 2);
}

TEST_F(DiscoTest, WhenShownCountsThePrescriptions)
{
    // Two lines share package 1, order 1; order 2 is also in delivery 1; order 3 has delivery 0.
    // Lines sharing package and order are expected to count once, giving 2 for the delivery out of
    // 3.
    receta({10, 1, 1, 1234568, 1, "1", "", "", {}, {}, 1});
    receta({10, 1, 1, 1234568, 1, "1", "", "", {}, {}, 1});
    receta({10, 1, 2, 1234568, 1, "1", "", "", {}, {}, 1});
    receta({10, 1, 3, 1234568, 1, "1", "", "", {}, {}, 0});
    Config->Entrega = 1;
    f->Show();
    EXPECT_EQ(f->EEntrega->text(), QStringLiteral("1"));
    // Month 200205 is shown as month/year without a leading zero.
    EXPECT_EQ(f->LMes->text(), QStringLiteral("5/2002"));
    // Right after Show the count is still running, so this exact status text is expected first.
    EXPECT_EQ(f->PEstado->text(), QStringLiteral("Canculando recetas..."));
    // The count finishes later; the test waits up to 2000 ms for the final status.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f->PEstado->text() == QStringLiteral("Disco de recetas."); }, 2000));
    EXPECT_EQ(f->LRecetas->text(), QStringLiteral("2/3"));
    // The window's count agrees with the shown 2.
    EXPECT_EQ(f->NumRecetasEntrega(), 2);
    f->Hide();
}

} // namespace

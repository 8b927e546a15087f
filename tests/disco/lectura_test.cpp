// Reading a college file back through "&Lee Disco" (every reading layout,
// the writer's own file, refusals that store nothing), importing the
// validation file, and comparing a file with the stored lines through
// "&Compara Disco" with the differences dialog's rows.
#include "app/DiscoQel.h"
#include "app/DlgDif.h"

#include "common/Config.h"
#include "data/Datos.h"
#include "data/FicheroColegio.h"
#include "engine/Table.h"
#include "listings/Impresora.h"
#include "listings/Listados.h"
#include "listings/templates/Impresos.h"
#include "platform/Dialogs.h"
#include "platform/Format.h"

#include "tests/data/DatosFixture.h"
#include "tests/disco/DiscoFixture.h"
#include "tests/report/ReportTestUtil.h"
#include "tests/support/Guion.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <deque>
#include <ostream>

namespace {

// Every message of a failed read starts with kErrorLectura, and every failed compare starts with
// kErrorComparacion. The CRLF ends that first line before the detail, as error() below rebuilds
// it.
const QString kErrorLectura = QStringLiteral("Error leyendo el fichero del Colegio\r\n");
const QString kErrorComparacion = QStringLiteral("Error comparando el fichero del Colegio\r\n");
// The line end of a college file, which the cases append to each built line.
const QByteArray CRLF = "\r\n";

// A line of the current prescriptions as a peer sees it.
struct Fila {
    // The defaults match kR1's fields, so a case changes only what differs. Money is kept as the
    // text CurrToStr prints, with comma decimals (for example 12,34), so a stored amount compares
    // as written. The defaulted operator== lets EXPECT_EQ compare whole rows.
    int tipo = 10, paquete = 1, orden = 1, codigo = 1234568, envases = 1;
    QString pvp = QStringLiteral("12,34"), moneda = QStringLiteral("E");
    QString tsi, numReceta, tair, nreceta;
    int entrega = 1;
    QString nombre, aport = QStringLiteral("0");
    bool operator==(const Fila&) const = default;
};

// gtest calls this to print a Fila when an EXPECT_EQ on rows fails, so the failure shows every
// field instead of raw bytes.
void PrintTo(const Fila& f, std::ostream* os)
{
    *os << "{" << f.tipo << "," << f.paquete << "," << f.orden << "," << f.codigo << " x" << f.envases << " "
        << f.pvp.toStdString() << f.moneda.toStdString() << " tsi=" << f.tsi.toStdString()
        << " num=" << f.numReceta.toStdString() << " tair=" << f.tair.toStdString()
        << " nrec=" << f.nreceta.toStdString() << " e" << f.entrega << " " << f.nombre.toStdString()
        << " aport=" << f.aport.toStdString() << "}";
}

// One grid row of the differences dialog.
using Celdas = std::vector<std::string>;
using Textos = std::vector<std::string>;

// Scripts every modal the window opens. File dialogs take the paths queued in elegidos, the
// differences dialog has its grid copied, and other messages go through siguiente. SetUp also
// stores types 10 and 110, two articles and three keys.
class LecturaTest : public DiscoVentana {
protected:
    void SetUp() override
    {
        DiscoVentana::SetUp();
        nrv::ModalScript::SetResponder([this](const nrv::ModalRequest& r) { return responde(r); });
        // Type 10 contributes 40 % and type 110 nothing. A key's 10 % replaces either, so 12,34
        // with key 12345 gives 1,234.
        tipo(10, {{"Aport", 40}});
        tipo(110, {{"Aport", 0}});
        // A read line takes its name from these articles, written as ART followed by the code in
        // the expected rows. A code found in neither leaves the name empty and the contribution at
        // 0.
        articulo(1234568, {{"PVP", C("10")}});
        articulo(654321, {{"PVP", C("3.5")}});
        // Each key is at 10 %. A TSI not among them refuses the whole file, as in the
        // clave_que_no_existe case.
        for (const char* k : {"12345", "1234", "000123"})
            clave(QString::fromLatin1(k), 10);
        // The folder must exist before escribe writes into it.
        QDir().mkpath(carpeta());
        // Delivery 1 is inside the 1 to 2 range the Lee button checks before it opens its dialog.
        f->EEntrega->setText(QStringLiteral("1"));
    }
    void TearDown() override
    {
        // Only a compare creates the differences dialog. Deleting it keeps its rows out of the
        // next test.
        if (DlgDiferencias)
            delete DlgDiferencias.data();
        DiscoFixture::TearDown();
    }

    nrv::ModalAnswer responde(const nrv::ModalRequest& r)
    {
        // Records the dialog's folder and filter, then hands out the next queued path. With the
        // queue empty the dialog is cancelled, which is how WithoutAChosenFileNothingIsRead reads
        // nothing.
        if (r.kind == nrv::ModalKind::OpenFile) {
            carpetasDelDialogo << r.value;
            filtros << r.text;
            if (elegidos.empty())
                return {nrv::mrCancel, {}};
            const QString p = elegidos.front();
            elegidos.pop_front();
            return {nrv::mrOk, p};
        }
        if (r.kind == nrv::ModalKind::Form && r.widget == DlgDiferencias.data()) {
            // Shown for real only long enough to read what the grid holds.
            DlgDiferencias->show();
            QTableWidget* g = DlgDiferencias->SGDif;
            cabecera.clear();
            // Header and cells are copied while the grid is shown, before hide. A missing cell
            // becomes an empty string, so every row has one entry per column.
            for (int c = 0; c < g->columnCount(); ++c)
                cabecera.push_back(g->horizontalHeaderItem(c)->text().toStdString());
            rejilla.clear();
            for (int i = 0; i < g->rowCount(); ++i) {
                Celdas fila;
                for (int c = 0; c < g->columnCount(); ++c)
                    fila.push_back(g->item(i, c) ? g->item(i, c)->text().toStdString() : std::string());
                rejilla.push_back(fila);
            }
            DlgDiferencias->hide();
            // OK closes the dialog, as a user would after looking.
            return {nrv::mrOk, {}};
        }
        // Questions and messages get whatever siguiente returns, with mrOk passed to it. The tests
        // fill respuestas through leeDisco and comparaDisco, or directly.
        return {siguiente(nrv::mrOk), {}};
    }

    // (text, caption) of every message shown since the last clear, the file
    // dialogs and the forms shown modally left out.
    static QList<std::pair<QString, QString>> avisos()
    {
        // File dialogs and modal forms are skipped, so a test's expected messages name only
        // questions and errors, in the order shown.
        QList<std::pair<QString, QString>> out;
        for (const nrv::ModalRequest& r : nrv::ModalScript::Shown())
            if (r.kind != nrv::ModalKind::OpenFile && r.kind != nrv::ModalKind::Form)
                out.append({r.text, r.caption});
        return out;
    }
    // The same as "text / caption", printable in a failure.
    static std::vector<std::string> avisosEnTexto()
    {
        std::vector<std::string> out;
        // Used for EXPECT_EQ against Textos, so a failure prints each message as text / caption.
        for (const auto& [texto, titulo] : avisos())
            out.push_back((texto + QStringLiteral(" / ") + titulo).toStdString());
        return out;
    }

    QString escribe(const QString& nombre, const QByteArray& bytes) const
    {
        // Truncates any earlier file of that name and returns its full path, ready to be the open
        // dialog's answer.
        const QString p = enCarpeta(nombre);
        QFile fi(p);
        EXPECT_TRUE(fi.open(QIODevice::WriteOnly | QIODevice::Truncate));
        fi.write(bytes);
        return p;
    }
    QByteArray leeFichero(const QString& nombre) const
    {
        QFile fi(enCarpeta(nombre));
        // An empty array comes back for a file that cannot be opened, so callers need no separate
        // check.
        return fi.open(QIODevice::ReadOnly) ? fi.readAll() : QByteArray();
    }
    // Chooses Fichero (and Vali for the validation file, when asked) in the
    // open dialog and presses "&Lee Disco".
    void leeDisco(const QString& fichero, std::initializer_list<int> resp = {}, const QString& vali = {})
    {
        // The college file is queued first. The validation file follows, for the second open
        // dialog that a Yes to the import question brings.
        elegidos.push_back(fichero);
        if (!vali.isEmpty())
            elegidos.push_back(vali);
        // Replaces any earlier answers rather than adding to them.
        respuestas.assign(resp.begin(), resp.end());
        // Cleared so avisos() reports only what this press shows.
        nrv::ModalScript::ClearShown();
        f->BLee->click();
    }
    void comparaDisco(const QString& fichero, std::initializer_list<int> resp = {})
    {
        elegidos.push_back(fichero);
        respuestas.assign(resp.begin(), resp.end());
        nrv::ModalScript::ClearShown();
        // Cleared first, so a grid left by an earlier compare cannot pass for this one's.
        rejilla.clear();
        f->BCompara->click();
    }

    void receta(const Fila& l)
    {
        // Appends one prescription through the data module. The price text's comma becomes a dot
        // for parseDecimal, so 12,34 is read as 12.34.
        d->Recetas.append();
        pon(d->Recetas, {{"TipoReceta", l.tipo},
                         {"Paquete", l.paquete},
                         {"Orden", l.orden},
                         {"Codigo", l.codigo},
                         {"Envases", l.envases},
                         {"PVP", nrv::Currency::parseDecimal(QString(l.pvp).replace(u',', u'.'))},
                         {"Moneda", l.moneda},
                         {"TSI", l.tsi},
                         {"NumReceta", l.numReceta},
                         {"TAIR", l.tair},
                         {"NReceta", l.nreceta},
                         {"Entrega", l.entrega}});
        d->Recetas.post();
    }
    std::vector<Fila> filas()
    {
        std::vector<Fila> out;
        // Reads recetas.DB through a table of its own rather than d->Recetas, so what is checked
        // is what was posted. Prices and contributions come back as CurrToStr text to match Fila's
        // fields.
        eng::Table t(d->BaseDeDatos, QStringLiteral("recetas.DB"));
        t.open();
        auto s = [&](const char* n) { return t.field(QString::fromLatin1(n)).asString(); };
        auto i = [&](const char* n) { return int(t.field(QString::fromLatin1(n)).asInt()); };
        for (t.first(); !t.eof(); t.next())
            out.push_back({i("TipoReceta"), i("Paquete"), i("Orden"), i("Codigo"), i("Envases"),
                           nrv::CurrToStr(t.field(QStringLiteral("PVP")).asCurrency()), s("Moneda"), s("TSI"),
                           s("NumReceta"), s("TAIR"), s("NReceta"), i("Entrega"), s("Nombre"),
                           nrv::CurrToStr(t.field(QStringLiteral("Aport")).asCurrency())});
        t.close();
        return out;
    }
    void vacia(eng::Table& t)
    {
        // Leaves the table open or closed, as it was found.
        const bool abierta = t.active();
        if (!abierta)
            t.open();
        t.emptyTable();
        if (!abierta)
            t.close();
    }
    // A pending record for medicine 654321 (G1, 3,5) in the month of fecha.
    void validacion(const QString& receta, const QString& presc, const QString& gpresc, double pvppresc,
                    const QDate& fecha, bool valido)
    {
        // The period passed is characters 3 to 9 of the date's text, so 07/05/2002 gives 05/2002,
        // the Periodo the history later holds.
        DiscoVentana::validacion({receta, presc, gpresc, pvppresc, QStringLiteral("654321"), QStringLiteral("G1"), 3.5,
                                  fecha, nrv::DateToStr(fecha).mid(3, 7), valido});
    }
    std::vector<QByteArray> historico()
    {
        // Writes each history record back as a validation line and sorts the lines. Storage order
        // then does not matter, and a doubled record shows as two equal lines.
        std::vector<QByteArray> out;
        eng::Table t(d->BaseDeDatos, QStringLiteral("validarecH.DB"));
        t.open();
        for (t.first(); !t.eof(); t.next())
            out.push_back(colegio::EscribeLineavalirec(t));
        t.close();
        std::sort(out.begin(), out.end());
        return out;
    }

    // Paths the open dialogs answer with, front first.
    std::deque<QString> elegidos;
    // The folder each open dialog started in, one entry per dialog, so a test can count the
    // dialogs.
    QStringList carpetasDelDialogo;
    QStringList filtros;
    // Header and rows of the differences dialog, as responde last copied them.
    Celdas cabecera;
    std::vector<Celdas> rejilla;
};

// ---- the reading layouts ----

// R1: the 45-column line of the key columns' example.
const QByteArray kR1 = "01230100010112345681001234EX12345123456789012";

struct CasoLectura {
    const char* nombre;
    // The bytes written as CD050123.001 before the read.
    QByteArray fichero;
    // The rows the read must leave in recetas.DB, in table order.
    std::vector<Fila> esperadas;
    int recetas; // prescriptions of the delivery afterwards
};

// Runs ReadsEachLineAsItsLengthSays once per CasoLectura, and the lambda at the end names each
// run.
class LayoutTest : public LecturaTest, public ::testing::WithParamInterface<CasoLectura> {};

// Whatever the layout, the read asks only the validation question, opens just one file dialog,
// stores the rows and keeps the button usable. That one dialog starts in Config->cDisco with the
// CD*.* filter.
TEST_P(LayoutTest, ReadsEachLineAsItsLengthSays)
{
    const CasoLectura& c = GetParam();
    // Starts at 0, so the 1 checked below shows the read changed it.
    Config->Entrega = 0;
    leeDisco(escribe(QStringLiteral("CD050123.001"), c.fichero));
    EXPECT_EQ(avisosEnTexto(), Textos{"¿Desea buscar e importar validaciones? / Disco Colegio"});
    EXPECT_EQ(filas(), c.esperadas);
    EXPECT_EQ(f->PEstado->text(), QStringLiteral("Fichero de recetas leido."));
    EXPECT_EQ(Config->Entrega, 1) << "the delivery read becomes the last closed one";
    // Counts prescriptions, not lines: the mutual case stores two lines of one prescription and
    // expects 1.
    EXPECT_EQ(f->NumRecetasEntrega(), c.recetas);
    EXPECT_EQ(carpetasDelDialogo, QStringList{Config->cDisco});
    EXPECT_EQ(filtros, QStringList{QStringLiteral("Fichero Colegio|CD*.*")});
    EXPECT_TRUE(f->BLee->isEnabled());
    expectSound(QStringLiteral("recetas.DB"));
}

// Name and contribution come from the catalogue and the type (40 %, or the
// key's 10 %); the file's price stays.
const Fila kFilaR1{10,
                   1,
                   1,
                   1234568,
                   1,
                   QStringLiteral("12,34"),
                   QStringLiteral("E"),
                   QStringLiteral("12345"),
                   QStringLiteral("123456789012"),
                   {},
                   {},
                   1,
                   QStringLiteral("ART 1234568"),
                   QStringLiteral("1,234")};

// Copies f, applies the change and returns the copy, so each case states only what differs from
// kFilaR1.
Fila con(Fila f, void (*cambia)(Fila&))
{
    cambia(f);
    return f;
}

// In kR1, columns 1 to 4 hold the pharmacy (0124 is refused as another pharmacy), 5 to 7 the type,
// 8 to 10 the bundle and 11 to 12 the order. Columns 13 to 19 hold the code, 20 the packs, 21 to
// 26 the price in cents, 27 the currency, 28 to 33 the key and 34 to 45 the prescription number.
// The 44-column line has a six-digit code, so everything after it moves one column left.
INSTANTIATE_TEST_SUITE_P(Casos, LayoutTest,
                         ::testing::Values(CasoLectura{"r1_45_columnas", kR1 + CRLF, {kFilaR1}, 1},
                                           CasoLectura{"r2_44_columnas_codigo_de_seis_cifras",
                                                       "0123010001011234561001234EX12345123456789012" + CRLF,
                                                       {kFilaR1},
                                                       1},
                                           CasoLectura{"r3_pesetas",
                                                       "01230100010112345681001234PX12345123456789012" + CRLF,
                                                       {con(kFilaR1,
                                                            [](Fila& f) {
                                                                // P keeps the price in whole pesetas, so 001234
                                                                // reads as 1234, and the key's 10 % gives 123,4.
                                                                f.pvp = QStringLiteral("1234");
                                                                f.moneda = QStringLiteral("P");
                                                                f.aport = QStringLiteral("123,4");
                                                            })},
                                                       1},
                                           CasoLectura{"r4_claves_xx_y_de_seis",
                                                       "01230100010112345681001234EXX1234123456789012" + CRLF +
                                                           "01230100010212345681001234E000123123456789012" + CRLF,
                                                       {con(kFilaR1, [](Fila& f) { f.tsi = QStringLiteral("1234"); }),
                                                        con(kFilaR1,
                                                            [](Fila& f) {
                                                                // A leading X is dropped from the key, so XX1234
                                                                // reads as key 1234, while 000123 stays whole.
                                                                f.orden = 2;
                                                                f.tsi = QStringLiteral("000123");
                                                            })},
                                                       2},
                                           CasoLectura{"r6_articulo_que_no_esta",
                                                       "01230100010176543211001234E000000000000000000" + CRLF,
                                                       {con(kFilaR1,
                                                            [](Fila& f) {
                                                                // No article holds 7654321, so the name stays empty
                                                                // and the contribution is 0. The all-zero key and
                                                                // number are read as they are, with no refusal.
                                                                f.codigo = 7654321;
                                                                f.tsi = QStringLiteral("000000");
                                                                f.numReceta = QStringLiteral("000000000000");
                                                                f.nombre.clear();
                                                                f.aport = QStringLiteral("0");
                                                            })},
                                                       1},
                                           CasoLectura{"codigo_hallado_sin_su_ultima_cifra",
                                                       "01230100010165432131000350E000000000000000000" + CRLF,
                                                       {con(kFilaR1,
                                                            [](Fila& f) {
                                                                // 6543213 is not an article, but 654321, its first
                                                                // six digits, is. The line keeps its own code and
                                                                // takes that article's name. With no key, the type's
                                                                // 40 % of 3,5 gives 1,4.
                                                                f.codigo = 6543213;
                                                                f.pvp = QStringLiteral("3,5");
                                                                f.tsi = QStringLiteral("000000");
                                                                f.numReceta = QStringLiteral("000000000000");
                                                                f.nombre = QStringLiteral("ART 654321");
                                                                f.aport = QStringLiteral("1,4");
                                                            })},
                                                       1},
                                           CasoLectura{"linea_llana_de_este_programa", kR1 + "0" + CRLF, {kFilaR1}, 1},
                                           CasoLectura{"linea_larga_con_etiquetas",
                                                       kR1 + QByteArray(54, ' ') + "ABC12345" + "987654321098" + CRLF,
                                                       {con(kFilaR1,
                                                            [](Fila& f) {
                                                                // A 119-column line adds the T.A.I.R. and
                                                                // prescription-number fields after 54 blanks: 45 +
                                                                // 54 + 8 + 12 = 119. A 46-column line ending in 0
                                                                // reads like a 45-column one. The tags are ignored
                                                                // when the file's first line has 45 columns.
                                                                f.tair = QStringLiteral("ABC12345");
                                                                f.nreceta = QStringLiteral("987654321098");
                                                            })},
                                                       1},
                                           CasoLectura{"etiquetas_no_leidas_si_la_primera_es_corta",
                                                       kR1 + CRLF + "01230100010212345681001234EX12345123456789012" +
                                                           QByteArray(54, ' ') + "ABC12345" + "987654321098" + CRLF,
                                                       {kFilaR1, con(kFilaR1, [](Fila& f) { f.orden = 2; })},
                                                       2},
                                           CasoLectura{"fin_de_linea_lf_y_ultima_sin_fin",
                                                       kR1 + "\n" + "01230100010212345681001234EX12345123456789012",
                                                       {kFilaR1, con(kFilaR1, [](Fila& f) { f.orden = 2; })},
                                                       2},
                                           CasoLectura{"tipo_que_no_existe_se_salta",
                                                       "01230200010112345681001234EX12345123456789012" + CRLF + kR1 +
                                                           CRLF,
                                                       {kFilaR1},
                                                       1},
                                           CasoLectura{"varias_lineas_de_una_receta_de_mutua",
                                                       "01231100010112345681001234EX12345123456789012" + CRLF +
                                                           "01231100010106543211000350EX12345123456789012" + CRLF,
                                                       {con(kFilaR1,
                                                            [](Fila& f) {
                                                                // A line of type 20, which is not stored, is skipped
                                                                // without refusal. Here two type 110 lines share
                                                                // bundle 1 and order 1, one prescription. Type 110
                                                                // gives 0 %, but key 12345's 10 % applies, so 12,34
                                                                // gives 1,234.
                                                                f.tipo = 110;
                                                                f.aport = QStringLiteral("1,234");
                                                            }),
                                                        con(kFilaR1,
                                                            [](Fila& f) {
                                                                f.tipo = 110;
                                                                f.codigo = 654321;
                                                                // Code 0654321 in columns 13 to 19 is article
                                                                // 654321, and 10 % of 3,5 gives 0,35.
                                                                f.pvp = QStringLiteral("3,5");
                                                                f.nombre = QStringLiteral("ART 654321");
                                                                f.aport = QStringLiteral("0,35");
                                                            })},
                                                       1}),
                         [](const auto& i) { return std::string(i.param.nombre); });

// A read line takes its name, family, Cicero mark and situation from its
// article, and its contribution by the Cicero rule when the article has
// the mark; a special code takes its own name and none of the article's
// fields, though the catalogue holds it.
class ArticuloLeidoTest : public LecturaTest {
protected:
    // The special-codes file lists 5001234 as OXIGENO under set E, the set type 12 names below.
    QByteArray codigosDat() const override { return "E,5001234,0,0,1,OXIGENO,False\r\n"; }
};

TEST_F(ArticuloLeidoTest, TheLineTakesTheFieldsOfItsArticle)
{
    // Type 12 takes 40 % by default and 10 % by the Cicero rule, with its special codes in set E.
    tipo(12, {{"Aport", 40}, {"AportCicero", 10}, {"CodigosEspeciales", QStringLiteral("E")}});
    // Situación BC is stored as its first letter, B, as the expected rows show.
    articulo(2345678, {{"Familia", 7}, {"Cicero", true}, {"Situación", QStringLiteral("BC")}});
    articulo(5001234, {{"Familia", 7}, {"Cicero", true}});
    // Type 12, bundle 1, orders 1 and 2, one pack of 10 euros each.
    leeDisco(escribe(QStringLiteral("CD050123.001"), "01230120010123456781001000E000000000000000000" + CRLF +
                                                         "01230120010250012341001000E000000000000000000" + CRLF));
    // Holds only the fields a read line takes from its article, plus the contribution.
    struct Leida {
        QString nombre;
        int familia;
        QString situacion;
        bool cicero;
        QString aport;
        bool operator==(const Leida&) const = default;
    };
    std::vector<Leida> leidas;
    eng::Table t(d->BaseDeDatos, QStringLiteral("recetas.DB"));
    t.open();
    for (t.first(); !t.eof(); t.next())
        leidas.push_back({t.field(QStringLiteral("Nombre")).asString(), t.field(QStringLiteral("Familia")).asInteger(),
                          t.field(QStringLiteral("Situacion")).asString(), t.field(QStringLiteral("Cicero")).asBool(),
                          nrv::CurrToStr(t.field(QStringLiteral("Aport")).asCurrency())});
    t.close();
    // Each line is worth 10 euros. The Cicero article gives 10 %, so 1. The special code gets the
    // type's 40 %, so 4, and none of its article's family, mark or situation.
    EXPECT_EQ(leidas,
              (std::vector<Leida>{{QStringLiteral("ART 2345678"), 7, QStringLiteral("B"), true, QStringLiteral("1")},
                                  {QStringLiteral("OXIGENO"), 0, QString(), false, QStringLiteral("4")}}));
}

// ---- refusals: nothing of the file is stored ----

struct CasoRechazo {
    const char* nombre;
    QByteArray fichero;
    Textos mensajes; // every message shown, in order
};

class RechazoLecturaTest : public LecturaTest, public ::testing::WithParamInterface<CasoRechazo> {};

// Every case must leave the state as it was before the read: rows unchanged, Entrega still 0, the
// error status showing and the button enabled.
TEST_P(RechazoLecturaTest, TheWholeFileIsRefused)
{
    const CasoRechazo& c = GetParam();
    // A line of delivery 0 already keyed, which no read may add to.
    receta({10,
            5,
            1,
            1234568,
            1,
            QStringLiteral("1"),
            QStringLiteral("E"),
            {},
            {},
            {},
            {},
            0,
            QStringLiteral("ART 1234568"),
            QStringLiteral("0,4")});
    // The snapshot is taken after the stored line, so the equality below shows that the read left
    // no row behind, not even one from a valid line before the bad one.
    const std::vector<Fila> antes = filas();
    Config->Entrega = 0;
    leeDisco(escribe(QStringLiteral("CD050123.001"), c.fichero));
    EXPECT_EQ(avisosEnTexto(), c.mensajes);
    EXPECT_EQ(filas(), antes);
    // A refused file does not move the last closed delivery.
    EXPECT_EQ(Config->Entrega, 0);
    EXPECT_EQ(f->PEstado->text(), QStringLiteral("Se ha producido un error."));
    EXPECT_TRUE(f->BLee->isEnabled());
    // No progress bar is left over after the failure.
    EXPECT_EQ(f->Progreso, nullptr);
    expectSound(QStringLiteral("recetas.DB"));
    // The data module goes on working after the rollback.
    receta({10, 6, 1, 1234568, 1, QStringLiteral("1"), QStringLiteral("E"), {}, {}, {}, {}, 0, {}, {}});
    // Bundle 6 collides with no stored line, so this post adds exactly one row.
    EXPECT_EQ(filas().size(), antes.size() + 1);
}

// The expected text of a refusal: the reading prefix, the detail and the Error caption, joined the
// way avisosEnTexto prints them.
std::string error(const char* detalle)
{
    return (kErrorLectura + QString::fromUtf8(detalle) + QStringLiteral(" / Error")).toStdString();
}

// kR1 with order 2 and with order 3, for files with several valid lines.
const QByteArray kR1orden2 = "01230100010212345681001234EX12345123456789012";
const QByteArray kR1orden3 = "01230100010312345681001234EX12345123456789012";

// Each error names the first bad line, counted from 1, and valid lines before it are not stored
// either. The accepted lengths are 44, 45 and 119, or 46 ending in 0, so the T.A.I.R. layout of 25
// + 54 + 20 = 99 columns is refused. A foreign pharmacy gets its own message before the error.
INSTANTIATE_TEST_SUITE_P(
    Casos, RechazoLecturaTest,
    ::testing::Values(
        CasoRechazo{"linea_corta",
                    kR1 + CRLF + kR1orden2.left(43) + CRLF,
                    {error("Línea 2: tiene 43 caracteres; las líneas de un fichero del Colegio tienen 44, 45 ó 119 "
                           "(o 46 acabadas en \"0\").")}},
        CasoRechazo{"linea_de_otra_longitud",
                    kR1 + CRLF + kR1orden2 + "00" + CRLF,
                    {error("Línea 2: tiene 47 caracteres; las líneas de un fichero del Colegio tienen 44, 45 ó 119 "
                           "(o 46 acabadas en \"0\").")}},
        CasoRechazo{"linea_de_46_que_no_acaba_en_cero",
                    kR1 + "1" + CRLF,
                    {error("Línea 1: tiene 46 caracteres; las líneas de un fichero del Colegio tienen 44, 45 ó 119 "
                           "(o 46 acabadas en \"0\").")}},
        CasoRechazo{"formato_tair_de_este_programa",
                    "0123100010112345681001234" + QByteArray(54, ' ') + "ABC12345123456789012" + CRLF,
                    {error("Línea 1: tiene 99 caracteres; las líneas de un fichero del Colegio tienen 44, 45 ó 119 "
                           "(o 46 acabadas en \"0\").")}},
        CasoRechazo{"letra_en_una_columna_numerica",
                    kR1 + CRLF + "0123010001021234568100A234EX12345123456789012" + CRLF,
                    {error("Línea 2: el campo precio (columnas 21 a 26) no es un número: \"00A234\".")}},
        CasoRechazo{"moneda_que_no_es_euros_ni_pesetas",
                    kR1 + CRLF + "01230100010212345681001234QX12345123456789012" + CRLF,
                    {error("Línea 2: el campo moneda (columna 27) no es \"E\" ni \"P\": \"Q\".")}},
        CasoRechazo{"moneda_en_blanco_de_una_linea_de_44",
                    "0123010001021234561001234 X12345123456789012" + CRLF,
                    {error("Línea 1: el campo moneda (columna 26) no es \"E\" ni \"P\": \" \".")}},
        CasoRechazo{"precio_negativo",
                    kR1 + CRLF + "01230100010212345681-01234EX12345123456789012" + CRLF,
                    {error("Línea 2: el campo precio (columnas 21 a 26) es negativo: \"-01234\".")}},
        CasoRechazo{"otra_farmacia",
                    "01240100010112345681001234EX12345123456789012" + CRLF,
                    {"El número de farmacia no coincide. / Error: Lectura del Disco",
                     error("Línea 1: El número de farmacia no coincide.")}},
        CasoRechazo{"otra_farmacia_mas_abajo",
                    kR1 + CRLF + "01240100010212345681001234EX12345123456789012" + CRLF,
                    {"El número de farmacia no coincide. / Error: Lectura del Disco",
                     error("Línea 2: El número de farmacia no coincide.")}},
        CasoRechazo{"fichero_vacio", "", {error("El fichero está vacío.")}},
        CasoRechazo{"linea_vacia", kR1 + CRLF + CRLF + kR1orden2 + CRLF, {error("Línea 2: está vacía.")}},
        CasoRechazo{"fines_de_linea_solo_cr",
                    kR1 + "\r" + kR1orden2 + "\r",
                    {error("Línea 1: contiene un retorno de carro sin salto de línea (las líneas acaban en CR LF).")}},
        CasoRechazo{"clave_que_no_existe",
                    kR1 + CRLF + "01230100010212345681001234E999999123456789012" + CRLF,
                    {error("Línea 2: La clave T.S.I. 999999 no existe.")}},
        CasoRechazo{"receta_ya_grabada_en_otra_entrega",
                    kR1 + CRLF + kR1orden2 + CRLF + "01230100050112345681001234EX12345123456789012" + CRLF,
                    {error("Línea 3: la receta del tipo 10, paquete 5, orden 1 ya está grabada en el mes actual.")}},
        CasoRechazo{"error_en_la_ultima_linea",
                    kR1 + CRLF + kR1orden2 + CRLF + "0123010001031234568x001234EX12345123456789012" + CRLF,
                    {error("Línea 3: el campo envases (columnas 20 a 20) no es un número: \"x\".")}}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST_F(LecturaTest, AFileThatCannotBeOpenedIsAReadingError)
{
    // CD050123.009 is never written, so opening it fails. The message goes on with the path, hence
    // the prefix match.
    leeDisco(carpeta() + QStringLiteral("/CD050123.009"));
    ASSERT_EQ(avisos().size(), 1);
    EXPECT_TRUE(avisos()[0].first.startsWith(kErrorLectura + QStringLiteral("No se puede abrir el fichero ")))
        << avisos()[0].first.toStdString();
    EXPECT_TRUE(filas().empty());
}

// ---- the button's checks come before the file dialog ----

struct CasoGuardaLee {
    const char* nombre;
    const char* entrega;
    QString mensaje;
    QString titulo;
};

class GuardaLeeTest : public LecturaTest, public ::testing::WithParamInterface<CasoGuardaLee> {};

// A delivery that already holds lines, or one outside 1 to 2, is refused before any file dialog
// opens, and the one stored row stays.
TEST_P(GuardaLeeTest, RefusesWithoutOpeningTheDialog)
{
    const CasoGuardaLee& c = GetParam();
    // Delivery 1 already holds this line, which is why the first case's read is refused.
    receta({10, 1, 1, 1234568, 1, QStringLiteral("1"), QStringLiteral("E"), {}, {}, {}, {}, 1, {}, {}});
    f->EEntrega->setText(QLatin1String(c.entrega));
    leeDisco(escribe(QStringLiteral("CD050123.002"), kR1orden2 + CRLF));
    ASSERT_EQ(avisos().size(), 1);
    EXPECT_EQ(avisos()[0].first, c.mensaje);
    EXPECT_EQ(avisos()[0].second, c.titulo);
    EXPECT_TRUE(carpetasDelDialogo.isEmpty()) << "no file dialog";
    EXPECT_EQ(filas().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, GuardaLeeTest,
    ::testing::Values(
        CasoGuardaLee{"r7_entrega_ya_leida", "1", QStringLiteral("El mes actual ya contiene datos de esa entrega"),
                      QStringLiteral("Leer disco")},
        CasoGuardaLee{"entrega_cero", "0", QStringLiteral("El número de la entrega debe estar entre 1 y 2"),
                      QStringLiteral("Error")},
        CasoGuardaLee{"entrega_tres", "3", QStringLiteral("El número de la entrega debe estar entre 1 y 2"),
                      QStringLiteral("Error")}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST_F(LecturaTest, WithoutAChosenFileNothingIsRead)
{
    // No path is queued, so responde cancels the open dialog. Nothing is stored or shown, and the
    // status keeps the text set before the dialog.
    f->BLee->click();
    EXPECT_TRUE(filas().empty());
    EXPECT_TRUE(avisos().isEmpty());
    EXPECT_EQ(carpetasDelDialogo.size(), 1);
    EXPECT_EQ(f->PEstado->text(), QStringLiteral("Leyendo fichero de recetas..."));
}

// ---- round trips: what the writer wrote reads back ----

struct CasoIdaYVuelta {
    const char* nombre;
    int mes;
    std::vector<Fila> lineas; // stored, delivery 1
    std::vector<Fila> leidas; // after reading the file back
};

class IdaYVueltaTest : public LecturaTest, public ::testing::WithParamInterface<CasoIdaYVuelta> {};

// Writes the stored delivery 1, compares the file with those lines, empties the table and reads
// the file. It then compares again and writes once more, expecting the same bytes.
TEST_P(IdaYVueltaTest, TheWrittenFileReadsBackAndComparesWithoutDifferences)
{
    const CasoIdaYVuelta& c = GetParam();
    Config->Mes = c.mes;
    for (const Fila& l : c.lineas)
        receta(l);
    // The one answer queued for writing is No.
    respuestas = {nrv::mrNo};
    ASSERT_TRUE(f->GeneraDiscoColegio(c.mes, 1));
    // The name the writer used, so compare and read open that same file.
    const QString nombre = f->NombreFichero(c.mes, 1);

    // The written file against its own source lines (the price stored with
    // four decimals, the plain line's final "0", lines counted at compare time).
    comparaDisco(nombre);
    EXPECT_EQ(avisosEnTexto(), Textos{"El fichero de recetas es correcto / Compara disco"});
    // A match is reported with the information icon.
    EXPECT_EQ(nrv::ModalScript::Shown().back().icon, nrv::ModalIcon::Information);
    EXPECT_EQ(f->PEstado->text(), QStringLiteral("Fichero de recetas correcto."));

    // Emptied so the rows checked below come only from the file.
    vacia(d->Recetas);
    leeDisco(nombre);
    // Only the validation question is expected.
    EXPECT_EQ(avisos().size(), 1) << avisos().value(0).first.toStdString();
    // The read fills in the names and contributions the stored lines lacked, and the key and
    // number come back zero-filled.
    EXPECT_EQ(filas(), c.leidas);

    comparaDisco(nombre);
    EXPECT_EQ(f->PEstado->text(), QStringLiteral("Fichero de recetas correcto."));
    // The file written from the lines read is the same file.
    const QByteArray primero = leeFichero(QFileInfo(nombre).fileName());
    respuestas = {nrv::mrNo};
    ASSERT_TRUE(f->GeneraDiscoColegio(c.mes, 1));
    EXPECT_EQ(leeFichero(QFileInfo(nombre).fileName()), primero);
}

// Builds a delivery 1 Fila with no T.A.I.R. or prescription-number tags. Money is given as text
// with comma decimals.
Fila fila(int tipo, int paquete, int orden, int codigo, int envases, const char* pvp, const char* moneda,
          const char* tsi, const char* num, const char* nombre, const char* aport)
{
    return {tipo,
            paquete,
            orden,
            codigo,
            envases,
            QString::fromLatin1(pvp),
            QString::fromLatin1(moneda),
            QString::fromLatin1(tsi),
            QString::fromLatin1(num),
            {},
            {},
            1,
            QString::fromLatin1(nombre),
            QString::fromUtf8(aport)};
}

// In euros, 12,345 is written as cents and reads back as 12,34, and an empty key and number come
// back as 000000 and 000000000000. Two packs of 3,5 at the key's 10 % give 0,7, while 10 with no
// key at type 10's 40 % gives 4. In pesetas, 1234,5 reads back as 1234, and 1500 with no key gives
// 40 %, which is 600.
INSTANTIATE_TEST_SUITE_P(
    Casos, IdaYVueltaTest,
    ::testing::Values(
        CasoIdaYVuelta{"euros",
                       200205,
                       {fila(10, 1, 1, 1234568, 1, "12,345", "E", "12345", "123456789012", "", ""),
                        fila(10, 1, 2, 654321, 2, "3,5", "E", "1234", "ABCDEFGHIJKL", "", ""),
                        fila(10, 2, 1, 1234568, 1, "10", "E", "", "", "", ""),
                        fila(110, 1, 1, 1234568, 1, "10", "E", "000123", "123456789012", "", ""),
                        fila(110, 1, 1, 654321, 3, "3,5", "E", "000123", "123456789012", "", "")},
                       {fila(10, 1, 1, 1234568, 1, "12,34", "E", "12345", "123456789012", "ART 1234568", "1,234"),
                        fila(10, 1, 2, 654321, 2, "3,5", "E", "1234", "ABCDEFGHIJKL", "ART 654321", "0,7"),
                        fila(10, 2, 1, 1234568, 1, "10", "E", "000000", "000000000000", "ART 1234568", "4"),
                        fila(110, 1, 1, 1234568, 1, "10", "E", "000123", "123456789012", "ART 1234568", "1"),
                        fila(110, 1, 1, 654321, 3, "3,5", "E", "000123", "123456789012", "ART 654321", "1,05")}},
        CasoIdaYVuelta{"pesetas",
                       200112,
                       {fila(10, 1, 1, 1234568, 1, "1234,5", "P", "12345", "123456789012", "", ""),
                        fila(10, 1, 2, 654321, 1, "1500", "P", "", "", "", "")},
                       {fila(10, 1, 1, 1234568, 1, "1234", "P", "12345", "123456789012", "ART 1234568", "123,4"),
                        fila(10, 1, 2, 654321, 1, "1500", "P", "000000", "000000000000", "ART 654321", "600")}}),
    [](const auto& i) { return std::string(i.param.nombre); });

// ---- the validation file ----

TEST_F(LecturaTest, TheFilesValidationsComeBackToTheHistoryWithoutRepeats)
{
    // Writing fails when there are no lines, so one is stored.
    receta({10, 1, 1, 1234568, 1, QStringLiteral("1"), QStringLiteral("E"), {}, {}, {}, {}, 1, {}, {}});
    validacion(QStringLiteral("R1"), QStringLiteral("123456"), QStringLiteral(" "), 9.5, QDate(2002, 5, 7), true);
    validacion(QStringLiteral("R2"), QStringLiteral("P12345"), QStringLiteral("G1"), 0, QDate(2002, 5, 8), false);
    // The same check stored twice.
    validacion(QStringLiteral("R2"), QStringLiteral("P12345"), QStringLiteral("G1"), 0, QDate(2002, 5, 8), false);
    // Writing moves all three pending records, the double included, into the history.
    respuestas = {nrv::mrNo};
    ASSERT_TRUE(f->GeneraDiscoColegio(200205, 1));
    const std::vector<QByteArray> enviadas = historico();
    ASSERT_EQ(enviadas.size(), 3u);
    const QString vali = carpeta() + QStringLiteral("/CD050123.Vali");

    // Every record is already in the history: nothing is added.
    f->LeeDiscovali(vali);
    EXPECT_EQ(historico(), enviadas);

    // One of the doubled check is left: the other comes back.
    {
        // Removes R1 and one of the two R2 records, leaving one R2.
        eng::Table h(d->BaseDeDatos, QStringLiteral("validarecH.DB"));
        h.open();
        ASSERT_TRUE(h.locate(QStringLiteral("Receta"), {QStringLiteral("R1")}));
        h.remove();
        ASSERT_TRUE(h.locate(QStringLiteral("Receta"), {QStringLiteral("R2")}));
        h.remove();
        h.close();
    }
    ASSERT_EQ(historico().size(), 1u);
    f->LeeDiscovali(vali);
    EXPECT_EQ(historico(), enviadas);
    // Checks the fields R1 came back with, each taken from its place in the fixed-width line.
    eng::Table h(d->BaseDeDatos, QStringLiteral("validarecH.DB"));
    h.open();
    ASSERT_TRUE(h.locate(QStringLiteral("Receta"), {QStringLiteral("R1")}));
    EXPECT_EQ(h.field(QStringLiteral("Presc")).asString(), QStringLiteral("123456"));
    EXPECT_EQ(h.field(QStringLiteral("Gpresc")).asString(), QString()) << "texts without surrounding blanks";
    EXPECT_DOUBLE_EQ(h.field(QStringLiteral("Pvppresc")).asFloat(), 9.5);
    EXPECT_EQ(h.field(QStringLiteral("Medica")).asString(), QStringLiteral("654321"));
    EXPECT_EQ(h.field(QStringLiteral("Gmedica")).asString(), QStringLiteral("G1"));
    EXPECT_DOUBLE_EQ(h.field(QStringLiteral("Pvpmedica")).asFloat(), 3.5);
    EXPECT_EQ(h.field(QStringLiteral("Fecha")).asDate(), QDate(2002, 5, 7));
    EXPECT_EQ(h.field(QStringLiteral("Periodo")).asString(), QStringLiteral("05/2002"));
    EXPECT_TRUE(h.field(QStringLiteral("Valido")).asBool());
    h.close();
    expectSound(QStringLiteral("validarecH.DB"));
}

// Through the button: Yes to the question, then the validation file.
TEST_F(LecturaTest, TheButtonReadsTheDiskThenTheValidations)
{
    // A 79-character validation line whose date holds the two-digit year 60.
    const QByteArray registro =
        QByteArray(18, ' ') + "R1123456" + QByteArray(10, ' ') + "9,50654321   G1     3,50" + "07/05/6005/2060True";
    ASSERT_EQ(registro.size(), 79);
    const QString vali = escribe(QStringLiteral("CD050123.Vali"), registro + CRLF);
    // A Yes to the import question opens a second file dialog, which is answered with vali.
    leeDisco(escribe(QStringLiteral("CD050123.001"), kR1 + CRLF), {nrv::mrYes}, vali);
    EXPECT_EQ(avisosEnTexto(), Textos{"¿Desea buscar e importar validaciones? / Disco Colegio"});
    EXPECT_EQ(filas(), std::vector<Fila>{kFilaR1});
    EXPECT_EQ(historico(), std::vector<QByteArray>{registro});
    // A two-digit year is of this century.
    eng::Table h(d->BaseDeDatos, QStringLiteral("validarecH.DB"));
    h.open();
    EXPECT_EQ(h.field(QStringLiteral("Fecha")).asDate(), QDate(2060, 5, 7));
    h.close();
    EXPECT_EQ(f->PEstado->text(), QStringLiteral("Fichero de recetas leido."));
    // Both dialogs open in Config->cDisco.
    EXPECT_EQ(carpetasDelDialogo, (QStringList{Config->cDisco, Config->cDisco}));
}

struct CasoVali {
    const char* nombre;
    QByteArray segunda; // the second line of the file
    // The text expected after the reading prefix and the line number.
    QString detalle;
};

class ValiMalaTest : public LecturaTest, public ::testing::WithParamInterface<CasoVali> {};

// A bad second line follows a good first one. No validation record is stored, while the college
// file read before it stays.
TEST_P(ValiMalaTest, NothingOfTheValidationFileIsStored)
{
    const CasoVali& c = GetParam();
    const QByteArray bueno =
        QByteArray(18, ' ') + "R1123456" + QByteArray(10, ' ') + "9,50654321   G1     3,50" + "07/05/0205/2002True";
    const QString vali = escribe(QStringLiteral("CD050123.Vali"), bueno + CRLF + c.segunda + CRLF);
    leeDisco(escribe(QStringLiteral("CD050123.001"), kR1 + CRLF), {nrv::mrYes}, vali);
    // The import question, then the error.
    ASSERT_EQ(avisos().size(), 2);
    EXPECT_EQ(avisos()[1].first.toStdString(),
              (kErrorLectura + QStringLiteral("Fichero de validación, línea 2: ") + c.detalle).toStdString());
    EXPECT_EQ(cuenta("validarecH.DB"), 0);
    EXPECT_EQ(filas().size(), 1u) << "the college file read stays";
    EXPECT_EQ(f->PEstado->text(), QStringLiteral("Se ha producido un error."));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ValiMalaTest,
    ::testing::Values(CasoVali{"otra_longitud", QByteArray(78, ' '),
                               QStringLiteral("tiene 78 caracteres, y las de un fichero de validación tienen 79.")},
                      CasoVali{"importe_que_no_es_numero",
                               QByteArray(18, ' ') + "R2123456" + QByteArray(10, ' ') + "9,5x654321   G1     3,50" +
                                   "07/05/0205/2002True",
                               QStringLiteral("el campo Pvppresc (columnas 32 a 40) no es un número: \"     9,5x\".")},
                      CasoVali{"fecha_que_no_es_fecha",
                               QByteArray(18, ' ') + "R2123456" + QByteArray(10, ' ') + "9,50654321   G1     3,50" +
                                   "31/02/0205/2002True",
                               QStringLiteral("el campo Fecha (columnas 61 a 68) no es una fecha: \"31/02/02\".")}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST_F(LecturaTest, AnEmptyValidationFileAddsNothing)
{
    // An empty validation file adds no record.
    f->LeeDiscovali(escribe(QStringLiteral("CD050123.Vali"), QByteArray()));
    EXPECT_EQ(cuenta("validarecH.DB"), 0);
}

// ---- comparing ----

struct CasoCompara {
    const char* nombre;
    // Changes the written file's lines (without line ends).
    void (*cambia)(QList<QByteArray>& lineas);
    // The rows expected in the dialog's grid, in order.
    std::vector<Celdas> rejilla;
    // Texto() of each difference, as the printed list shows them.
    Textos listado;
};

class ComparaTest : public LecturaTest, public ::testing::WithParamInterface<CasoCompara> {};

// Stores three lines, the third in delivery 2, so the written delivery 1 file holds two. The file
// is edited, written back with CRLF and compared, with Yes to reviewing.
TEST_P(ComparaTest, ListsEveryDifference)
{
    const CasoCompara& c = GetParam();
    receta(fila(10, 1, 1, 1234568, 1, "12,34", "E", "", "", "", ""));
    receta(fila(10, 1, 2, 1234568, 1, "12,34", "E", "", "", "", ""));
    Fila otra = fila(10, 1, 3, 654321, 1, "3,5", "E", "", "", "", "");
    otra.entrega = 2;
    receta(otra);
    respuestas = {nrv::mrNo};
    ASSERT_TRUE(f->GeneraDiscoColegio(200205, 1));
    const QString nombre = f->NombreFichero(200205, 1);
    // The file ends in CRLF, so splitting on LF leaves an empty last part, dropped here, and a CR
    // at the end of each line, chopped next.
    QList<QByteArray> lineas = leeFichero(QFileInfo(nombre).fileName()).split('\n');
    lineas.removeLast();
    for (QByteArray& l : lineas)
        l.chop(1);
    c.cambia(lineas);
    escribe(QFileInfo(nombre).fileName(), lineas.join("\r\n") + CRLF);

    comparaDisco(nombre, {nrv::IDYES});
    EXPECT_EQ(avisosEnTexto(), Textos{"El fichero de recetas contiene errores.\n\r¿Desea revisar las diferencias? / "
                                      "Diferencias"});
    // Shown holds the open dialog, the two-button question and the differences form, in that
    // order.
    ASSERT_EQ(nrv::ModalScript::Shown().size(), 3u);
    EXPECT_EQ(nrv::ModalScript::Shown()[1].icon, nrv::ModalIcon::Question);
    EXPECT_EQ(nrv::ModalScript::Shown()[1].buttons.size(), 2);
    EXPECT_EQ(nrv::ModalScript::Shown()[2].text, QStringLiteral("DlgDiferencias"));
    EXPECT_EQ(cabecera, (Celdas{"T.R.", "Paq", "Ord", "Código", "Campo", "Datos", "Fichero"}));
    EXPECT_EQ(rejilla, c.rejilla);
    Textos textos;
    for (const TDiferencia& dif : DlgDiferencias->Diferencias)
        textos.push_back(dif.Texto().toStdString());
    EXPECT_EQ(textos, c.listado);
    EXPECT_EQ(f->PEstado->text(), QStringLiteral("Fichero de recetas no coincide."));
}

// A 46-column plain line ending in 0, with order 3 and a zero key and number, like the lines the
// writer produces.
const QByteArray kLinea3 = "01230100010312345681001234E0000000000000000000";

// A row lists type, bundle, order, code, field, stored value and file value, and a zero row with
// Faltan recetas reports missing lines. The price edit puts 001235 at 0-based offset 20, which is
// columns 21 to 26, so the stored 12,34 meets 12,35 in the file. The code edit replaces columns 13
// to 19.
INSTANTIATE_TEST_SUITE_P(
    Casos, ComparaTest,
    ::testing::Values(CasoCompara{"r8_falta_una_linea",
                                  [](QList<QByteArray>& l) { l.removeLast(); },
                                  {{"0", "0", "0", "0", "Faltan recetas", "", ""}},
                                  {"0,0,0,0,Faltan recetas"}},
                      CasoCompara{"r9_linea_de_mas",
                                  [](QList<QByteArray>& l) { l << kLinea3; },
                                  {{"10", "1", "3", "1234568", "No se encuentra", "", ""},
                                   {"0", "0", "0", "0", "Faltan recetas", "", ""}},
                                  {"10,1,3,1234568,No se encuentra", "0,0,0,0,Faltan recetas"}},
                      CasoCompara{"precio_cambiado",
                                  [](QList<QByteArray>& l) { l[1].replace(20, 6, "001235"); },
                                  {{"10", "1", "2", "1234568", "Distinto PVP", "12,34", "12,35"}},
                                  {"10,1,2,1234568,\"Distinto PVP\"12,34,12,35"}},
                      CasoCompara{"codigo_cambiado",
                                  [](QList<QByteArray>& l) { l[0].replace(12, 7, "7654321"); },
                                  {{"10", "1", "1", "7654321", "No se encuentra", "", ""}},
                                  {"10,1,1,7654321,No se encuentra"}},
                      CasoCompara{"etiquetas_de_una_linea_larga",
                                  [](QList<QByteArray>& l) {
                                      // Each line becomes 119 columns: 45, then 54 blanks,
                                      // ABC12345, 11 blanks and 7, and the grid shows that number
                                      // as 7.
                                      for (QByteArray& x : l)
                                          x = x.left(45) + QByteArray(54, ' ') + "ABC12345" + QByteArray(11, ' ') + "7";
                                  },
                                  {{"10", "1", "1", "1234568", "T.A.I.R.", "", "ABC12345"},
                                   {"10", "1", "1", "1234568", "Nº receta", "", "7"},
                                   {"10", "1", "2", "1234568", "T.A.I.R.", "", "ABC12345"},
                                   {"10", "1", "2", "1234568", "Nº receta", "", "7"}},
                                  {"10,1,1,1234568,T.A.I.R.,,ABC12345", "10,1,1,1234568,Nº receta,,7",
                                   "10,1,2,1234568,T.A.I.R.,,ABC12345", "10,1,2,1234568,Nº receta,,7"}},
                      CasoCompara{"primera_de_45_compara_etiquetas_vacias",
                                  [](QList<QByteArray>& l) {
                                      l[0].chop(1);
                                      l[1] = l[1].left(45) + QByteArray(54, ' ') + "ABC12345" + QByteArray(12, ' ');
                                  },
                                  {{"10", "1", "2", "1234568", "T.A.I.R.", "", "ABC12345"}},
                                  {"10,1,2,1234568,T.A.I.R.,,ABC12345"}}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST_F(LecturaTest, WithoutReviewingNoDialogOpens)
{
    receta(fila(10, 1, 1, 1234568, 1, "12,34", "E", "", "", "", ""));
    const QString p = escribe(QStringLiteral("CD050123.001"), kLinea3 + CRLF);
    // With No to reviewing, the question is the only message and no grid is read, but the status
    // still reports the mismatch.
    comparaDisco(p, {nrv::IDNO});
    ASSERT_EQ(avisos().size(), 1);
    EXPECT_TRUE(rejilla.empty());
    EXPECT_EQ(f->PEstado->text(), QStringLiteral("Fichero de recetas no coincide."));
}

// "&Imprimir" of the differences dialog prints every row through the free
// listing, then closes the dialog with OK.
class ImprimeDiferenciasTest : public LecturaTest {
protected:
    void SetUp() override
    {
        LecturaTest::SetUp();
        // Templates for the free listing the dialog prints through.
        EscribeImpresosPorDefecto(env.dataDir() + QStringLiteral("Impresos.dat"));
        sink_ = env.dataDir() + QStringLiteral("impresas");
        qputenv("NRV_PRINT_TO_PDF", sink_.toUtf8());
        FijaListaImpresoras([] { return QStringList{QStringLiteral("Laser")}; },
                            [] { return QStringLiteral("Laser"); });
        // Replaces the base responder. The differences form presses Imprimir and keeps the result
        // it closes with. The print form prints once and then cancels, and anything else falls
        // back to responde.
        nrv::ModalScript::SetResponder([this](const nrv::ModalRequest& r) {
            if (r.kind == nrv::ModalKind::Form && r.widget == DlgDiferencias.data()) {
                DlgDiferencias->show();
                DlgDiferencias->BImprimir->click();
                resultado = DlgDiferencias->ModalResult();
                DlgDiferencias->hide();
                return nrv::ModalAnswer{resultado, {}};
            }
            // The print dialog: "Imprimir" once, then "Cancelar".
            if (r.widget && r.widget == FImpresora.data()) {
                // dialogos counts every print form shown, and every one after the first is
                // cancelled.
                if (dialogos++ > 0)
                    return nrv::ModalAnswer{nrv::mrCancel, {}};
                FImpresora->show();
                // The printer button is pressed only on the first print form, which gives the one
                // PDF.
                FImpresora->BImpresora->click();
                FImpresora->Close();
                return nrv::ModalAnswer{nrv::mrOk, {}};
            }
            return responde(r);
        });
    }
    void TearDown() override
    {
        delete FListados.data();
        delete FImpresora.data();
        FijaListaImpresoras(nullptr, nullptr);
        qunsetenv("NRV_PRINT_TO_PDF");
        LecturaTest::TearDown();
    }

    QString sink_;
    int dialogos = 0;
    int resultado = nrv::mrNone;
};

TEST_F(ImprimeDiferenciasTest, PrintsEveryRowAndClosesWithOk)
{
    // The stored 12,35 against the file's 12,34 gives a price difference, the file's extra order 3
    // is not found, and the stored lines count as missing.
    receta(fila(10, 1, 1, 1234568, 1, "12,35", "E", "", "", "", ""));
    const QString p = escribe(QStringLiteral("CD050123.001"), kR1 + CRLF + kLinea3 + CRLF);
    comparaDisco(p, {nrv::IDYES});
    EXPECT_EQ(f->PEstado->text(), QStringLiteral("Fichero de recetas no coincide."));
    EXPECT_EQ(resultado, nrv::mrOk);
    EXPECT_EQ(dialogos, 2) << "the print dialog shown, printed once and cancelled";
    const QStringList pdfs = QDir(sink_).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    ASSERT_EQ(pdfs, QStringList{QStringLiteral("Laser-1.pdf")});
    if (rt::pdftotext().isEmpty())
        GTEST_SKIP() << "pdftotext missing";
    const QString texto = rt::pdfText(sink_ + QStringLiteral("/Laser-1.pdf")).simplified();
    // Each row must appear after the previous one. desde never moves back, so a row that is not
    // found (index -1) fails without restarting the search.
    qsizetype desde = 0;
    for (const char* fila :
         {"DIFERENCIAS DETECTADAS EN EL FICHERO DE RECETAS", "10,1,1,1234568,\"Distinto PVP\"12,35,12,34",
          "10,1,3,1234568,No se encuentra", "0,0,0,0,Faltan recetas"}) {
        const qsizetype i = texto.indexOf(QString::fromUtf8(fila), desde);
        EXPECT_GE(i, desde) << fila << " in its order, in\n" << texto.toStdString();
        desde = std::max(desde, i);
    }
}

TEST_F(LecturaTest, ComparesAFileOfAnotherPharmacy)
{
    // Like a read, the compare stops at the pharmacy check, with its own message followed by the
    // comparing error.
    receta(fila(10, 1, 1, 1234568, 1, "12,34", "E", "", "", "", ""));
    const QString p = escribe(QStringLiteral("CD050123.001"), "01240100010112345681001234EX12345123456789012" + CRLF);
    const QString dir = QDir::currentPath();
    comparaDisco(p);
    EXPECT_EQ(avisosEnTexto(),
              (Textos{"El número de farmacia no coincide. / Error: Lectura del Disco",
                      (kErrorComparacion + QStringLiteral("Línea 1: El número de farmacia no coincide. / Error"))
                          .toStdString()}));
    EXPECT_EQ(f->PEstado->text(), QStringLiteral("Se ha producido un error."));
    // The compare leaves the working directory as it found it, and the button stays enabled after
    // the error.
    EXPECT_EQ(QDir::currentPath(), dir);
    EXPECT_TRUE(f->BCompara->isEnabled());
}

} // namespace

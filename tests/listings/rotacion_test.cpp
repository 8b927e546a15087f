// The rotation report: the articles of a range of months with their
// prescriptions per month and amounts, the current month's lines when it
// lies in the range, the currency, the minimum, and the print.
#include "common/Funciones.h"
#include "engine/FaultInjection.h"
#include "listings/ImpRotacion.h"
#include "tests/listings/InformesFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace informestest;

namespace {

// Checks a rotation report form against a fixed history of prescription lines. SetUp stores lines
// for four months, December 2001 in pesetas and the rest in euros, then creates the form; TearDown
// deletes it. The accumulation tests call Acumula and read its MT table back through filas, which
// splits each row into counts, compared as Fila values, and amount texts, compared as strings. The
// dialog tests fill the form's fields, click print, and check the text of the printed PDF, the
// boxes recorded by nrv::ModalScript, and the panel and progress bar left behind. One of them
// makes each engine call fail in turn.
struct Fila {
    int codigo;
    const char* pvp;
    const char* tpvp;
    int rec1, rec2, rec3, trecetas;
    bool operator==(const Fila&) const = default;
};

// gtest calls this overload to show a Fila when an EXPECT_EQ on rows fails.
void PrintTo(const Fila& f, std::ostream* os)
{
    *os << "{" << f.codigo << ", " << f.pvp << ", " << f.tpvp << ", " << f.rec1 << ", " << f.rec2 << ", " << f.rec3
        << ", " << f.trecetas << "}";
}

class RotacionTest : public InformesTest {
protected:
    void SetUp() override
    {
        // The base fixture runs first so that lineas has its tables to write into.
        InformesTest::SetUp();
        // December 2001 in pesetas; from January 2002 in euros. Type 150 is
        // a mutual insurer's: one prescription of two lines.
        lineas({{200112, 10, 1, 1, 654321, 2, "500"},
                {200112, 10, 1, 2, 712345, 1, "1000"},
                {200201, 10, 1, 1, 654321, 1, "3"},
                {200201, 10, 1, 2, 654321, 1, "3"},
                {200201, 10, 1, 3, 712345, 1, "6"},
                {200201, 150, 1, 1, 654321, 1, "3"},
                {200201, 150, 1, 1, 800001, 2, "10"},
                {200202, 10, 1, 1, 712345, 3, "6"},
                {200202, 10, 1, 2, 654321, 1, "3.2"},
                // The current month copied back from the history is also
                // in the history: the line is there twice.
                {200203, 10, 1, 1, 654321, 1, "3.2"},
                {0, 10, 1, 1, 654321, 1, "3.2"}});
        // Created after the lines are stored, so the form opens on this history.
        f = CreaFImpRotacion();
    }
    void TearDown() override
    {
        // The form is deleted through its global pointer before the base fixture tears down the
        // data it reads.
        delete FImpRotacion.data();
        InformesTest::TearDown();
    }
    // MT as the report reads it.
    std::vector<Fila> filas()
    {
        // pvp and tpvp are left null and their printed texts go to textos instead, so the
        // defaulted == compares codes and counts only (null equals null) and the amounts are
        // checked apart, in row order.
        std::vector<Fila> out;
        // Cleared so textos holds only this read's rows.
        textos.clear();
        for (f->MT.first(); !f->MT.eof(); f->MT.next()) {
            auto v = [&](const char* c) { return f->MT.field(QString::fromLatin1(c)); };
            textos << v("pvp").asCurrency().toPlainString() << v("tpvp").asCurrency().toPlainString();
            out.push_back({v("codigo").asInteger(), nullptr, nullptr, v("Rec1").asInteger(), v("Rec2").asInteger(),
                           v("Rec3").asInteger(), v("trecetas").asInteger()});
        }
        return out;
    }

    // Set in SetUp from CreaFImpRotacion and deleted in TearDown.
    TFImpRotacion* f = nullptr;
    QStringList textos; // pvp and tpvp of each row
};

TEST_F(RotacionTest, AccumulatesTheRangeByArticle)
{
    // minimo, ini and fin go to Acumula as given, with months as yyyymm; moneda is 1 where the
    // expected amounts are in euros and 0 where they are in pesetas.
    struct Caso {
        const char* nombre;
        int minimo, ini, fin;
        std::int8_t moneda;
        std::vector<Fila> esperado;
    };
    // Worked case one, 654321 from 200201 to 200202: three January lines at 3 and one February
    // line at 3.2 give tpvp 12.2 and four prescriptions, Rec1 = 1 for February (the last month)
    // and Rec2 = 3 for January. 800001, the second line of the type 150 prescription, adds 20 in
    // amount but no prescription. The minimum cases show the rule: at 3, 654321 with 4
    // prescriptions stays and 712345 with 2 goes.
    const Caso casos[] = {
        {"range inside the history",
         0,
         200201,
         200202,
         1,
         {{654321, "3", "12.2", 1, 3, 0, 4}, {712345, "6", "24", 1, 1, 0, 2}, {800001, "10", "20", 0, 0, 0, 0}}},
        // The line in both tables counts once, its units once.
        {"range with the current month",
         0,
         200202,
         200203,
         1,
         {{654321, "3.2", "6.4", 1, 1, 0, 2}, {712345, "6", "18", 0, 1, 0, 1}}},
        // Ties keep the order of the articles' first lines.
        {"one month", 0, 200202, 200202, 1, {{712345, "6", "18", 1, 0, 0, 1}, {654321, "3.2", "3.2", 1, 0, 0, 1}}},
        {"minimum keeps the most prescribed", 3, 200201, 200202, 1, {{654321, "3", "12.2", 1, 3, 0, 4}}},
        {"minimum that keeps nothing", 5, 200201, 200202, 1, {}},
        // Pesetas of December in euros: 500 / 166.386 to four decimals.
        {"pesetas printed in euros",
         0,
         200112,
         200201,
         1,
         {{654321, "3.0051", "15.0101", 3, 1, 0, 4},
          {712345, "6.0101", "12.0101", 1, 1, 0, 2},
          {800001, "10", "20", 0, 0, 0, 0}}},
        {"euros printed in pesetas",
         0,
         200112,
         200201,
         0,
         {{654321, "500", "2497.474", 3, 1, 0, 4},
          {712345, "1000", "1998.316", 1, 1, 0, 2},
          {800001, "1663.86", "3327.72", 0, 0, 0, 0}}},
    };
    // One form serves every case, so the exact row comparisons also show that each Acumula
    // replaces the previous case's rows.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        f->Acumula(c.minimo, c.ini, c.fin, c.moneda);
        const std::vector<Fila> vistas = filas();
        // The amounts move from the expected rows into importes in the same order in which filas
        // fills textos.
        std::vector<Fila> sinImportes = c.esperado;
        QStringList importes;
        for (Fila& x : sinImportes) {
            importes << QString::fromLatin1(x.pvp) << QString::fromLatin1(x.tpvp);
            x.pvp = x.tpvp = nullptr;
        }
        EXPECT_EQ(vistas, sinImportes);
        // In the peseta case, euro amounts are multiplied by 166.386: 654321's tpvp of 2497.474 is
        // 1000 pesetas from December plus 9 × 166.386 from January.
        EXPECT_EQ(textos, importes);
        // Mes1 is the range's last month, and Mes2 and Mes3 are the two before it; for fin 200201,
        // the previous month crosses the year to 200112.
        EXPECT_EQ(f->Mes1, c.fin);
        EXPECT_EQ(f->Mes2, MesAnterior(c.fin));
        EXPECT_EQ(f->Mes3, MesAnterior(MesAnterior(c.fin)));
        // Acumula must hand MT back with its controls enabled, or the report could not walk its
        // rows.
        EXPECT_FALSE(f->MT.controlsDisabled());
    }
}

TEST_F(RotacionTest, DialogProposesTheHistoryAndPrintsTheFigures)
{
    if (!hayPdf())
        GTEST_SKIP() << "pdftotext missing";
    f->show();
    // The months of the history holding ordinary types.
    EXPECT_EQ(f->EMesIni->text(), QStringLiteral("12/2001"));
    EXPECT_EQ(f->EMesFin->text(), QStringLiteral("3/2002"));
    EXPECT_EQ(f->cbMoneda->currentText(), QStringLiteral("Euros"));
    EXPECT_EQ(f->Query->recordCount(), 4);
    f->EUnidades->setText(QStringLiteral("1"));
    f->EMesIni->setText(QStringLiteral("1/2002"));
    f->EMesFin->setText(QStringLiteral("2/2002"));
    // The text is read back from the PDF. Amounts use a decimal comma, and the counts run Rec3,
    // Rec2, Rec1 and total, under the month headers checked below: 12/2001, 1/2002 and 2/2002.
    const QString texto = imprime([&] { f->BImprimir->click(); });
    EXPECT_EQ(fila(texto, QStringLiteral("654321")),
              (QStringList{"1", "654321", "ART", "654321", "3,00", "0", "3", "1", "4", "12,20"}))
        << texto.toStdString();
    EXPECT_EQ(fila(texto, QStringLiteral("712345")),
              (QStringList{"2", "712345", "ART", "712345", "6,00", "0", "1", "1", "2", "24,00"}));
    EXPECT_TRUE(fila(texto, QStringLiteral("800001")).isEmpty()) << "below the minimum";
    EXPECT_TRUE(texto.contains(QStringLiteral("De 1/2002 a 2/2002"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Artículos con 1 recetas o más")));
    // The totals add the two kept rows: 0; 3 + 1; 1 + 1; 6 prescriptions in all; and 12,20 + 24,00
    // = 36,20.
    EXPECT_EQ(fila(texto, QStringLiteral("Total:")),
              (QStringList{"Total:", "2", "artículos", "0", "4", "2", "6", "36,20"}));
    EXPECT_EQ(fila(texto, QStringLiteral("Recetas por mes")).size(), 3);
    EXPECT_EQ(fila(texto, QStringLiteral("Código")).mid(4, 3), (QStringList{"12/2001", "1/2002", "2/2002"}));
    // After printing, the panel is shown again and the bar is hidden and back at 0.
    EXPECT_TRUE(f->Panel->isVisible());
    EXPECT_FALSE(f->ProgressBar->isVisible());
    EXPECT_EQ(f->ProgressBar->value(), 0);
    f->Close();
}

TEST_F(RotacionTest, RefusalsPrintNothing)
{
    struct Caso {
        const char* nombre;
        const char* ini;
        const char* fin;
        nrv::ModalKind tipo;
        const char* texto;
        const char* titulo;
    };
    // A first month with no history lines gives an information box titled "Datos"; a month 13 or
    // text that is not a month gives the error box, whose text is not checked.
    const Caso casos[] = {
        {"first month without data", "1/1999", "2/2002", nrv::ModalKind::MessageBox, "No existen datos del mes 1/1999",
         "Datos"},
        {"month text that does not read", "13/2001", "2/2002", nrv::ModalKind::ErrorBox, nullptr, nullptr},
        {"last month text that does not read", "1/2002", "x", nrv::ModalKind::ErrorBox, nullptr, nullptr},
    };
    f->show();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        f->EMesIni->setText(QString::fromLatin1(c.ini));
        f->EMesFin->setText(QString::fromLatin1(c.fin));
        // A refused range must produce no printed text at all.
        EXPECT_EQ(imprime([&] { f->BImprimir->click(); }), QString());
        ASSERT_EQ(nrv::ModalScript::Shown().size(), 1u);
        const nrv::ModalRequest& q = nrv::ModalScript::Shown().front();
        EXPECT_EQ(q.kind, c.tipo);
        if (c.texto) {
            EXPECT_EQ(q.text, QString::fromUtf8(c.texto));
            EXPECT_EQ(q.caption, QString::fromUtf8(c.titulo));
            EXPECT_EQ(q.icon, nrv::ModalIcon::Information);
        }
        EXPECT_TRUE(f->Panel->isVisible());
    }
    f->Close();
}

// The engine failing at each of its calls from the click on: a fault while
// the lines are accumulated says "Error: " and its text, and every failure
// reaches the error box; the panel comes back with the bar at 0 and the
// report's rows are usable again.
TEST_F(RotacionTest, EngineFailureSaysErrorAndPutsThePanelBack)
{
    if (!hayPdf())
        GTEST_SKIP() << "pdftotext missing";
    f->show();
    f->EUnidades->setText(QStringLiteral("0"));
    f->EMesIni->setText(QStringLiteral("1/2002"));
    f->EMesFin->setText(QStringLiteral("3/2002"));
    int acumulando = 0;
    // failIoAfter(n) arms the fault for this click only, and failIoAfter(0) disarms it before
    // anything else runs. n grows until a click completes without the fault firing.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        const int disparados = eng::faults::fired();
        QString texto;
        texto = imprime([&] {
            eng::faults::failIoAfter(n);
            f->BImprimir->click();
            eng::faults::failIoAfter(0);
        });
        // An unchanged fired() count means the click never reached call n, so the report printed
        // and the loop stops.
        if (eng::faults::fired() == disparados) {
            EXPECT_FALSE(texto.isEmpty() && hayPdf()) << "printed once the engine works";
            break;
        }
        if (!texto.isEmpty())
            continue; // a probe of the engine's own that it does without
        QStringList vistos;
        for (const nrv::ModalRequest& q : nrv::ModalScript::Shown())
            vistos << q.text;
        ASSERT_FALSE(vistos.isEmpty());
        EXPECT_EQ(nrv::ModalScript::Shown().back().kind, nrv::ModalKind::ErrorBox);
        // Only faults during accumulation carry the "Error: " prefix; after them, the
        // prescriptions query must be closed and MT's controls enabled again.
        if (vistos.first().startsWith(QLatin1String("Error: "))) {
            ++acumulando;
            EXPECT_TRUE(vistos.first().contains(QLatin1String("I/O"))) << vistos.first().toStdString();
            EXPECT_FALSE(f->QRecetas->active());
            EXPECT_FALSE(f->MT.controlsDisabled());
        }
        EXPECT_TRUE(f->Panel->isVisible());
        EXPECT_FALSE(f->ProgressBar->isVisible());
        EXPECT_LE(f->ProgressBar->value(), 0); // -1: never started
    }
    // At least one n must have landed inside the accumulation, or the checks above never ran.
    EXPECT_GT(acumulando, 0) << "no fault reached the accumulation";
    f->Close();
}

TEST_F(RotacionTest, ReportVariables)
{
    f->EUnidades->setText(QStringLiteral("7"));
    // The range is 11/2001 to 2/2002 with minimum 7. The Mes variables count back from the last
    // month across the year end, down to 12/2001.
    f->Acumula(7, 200111, 200202, 1);
    const std::pair<const char*, const char*> casos[] = {{"MINIMO", "7"},
                                                         {"mesi", "11/2001"},
                                                         {"MESF", "2/2002"},
                                                         {"MES1", "2/2002"},
                                                         {"Mes2", "1/2002"},
                                                         {"MES3", "12/2001"},
                                                         {"NOMBREFARMACIA", "FARMACIA CENTRAL"}};
    // Each name is asked of frReportGetValue as the report would ask it, and the answer is
    // compared as text.
    for (const auto& [nombre, valor] : casos) {
        nrv::report::Value v;
        f->frReportGetValue(QString::fromLatin1(nombre), v);
        EXPECT_EQ(v.toString(), QString::fromUtf8(valor)) << nombre;
    }
}

} // namespace

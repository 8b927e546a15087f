// The galenic products calculator: its list from "nrvfm.ini" (read up to
// its first bad line, which is reported), the amounts at the edges of the
// quantity and of the container rules, and its printout.
#include "FormulacionFixture.h"

#include "formulation/CreaFM.h"
#include "formulation/Galenicos.h"
#include "formulation/NumEdit.h"

#include "common/Config.h"
#include "listings/Impresora.h"
#include "listings/templates/Impresos.h"
#include "platform/Format.h"
#include "tests/report/ReportTestUtil.h"

#include <QAction>
#include <QHeaderView>
#include <QTableWidget>

using namespace fm;
using fmtest::FormulacionTest;

namespace {

// Sets an IVA of 4, two container rules and five galenic products whose fourth line has a price
// that cannot be read, then opens the calculator.
class GalenicosTest : public FormulacionTest {
protected:
    QString ini() const override
    {
        return QStringLiteral("[Formulacion]\r\nIVA=4\r\n"
                              "[Envase]\r\n1=1,50,0.30,0.4,0.5,0.6\r\n2=51,100,1,2,3,4\r\n"
                              "[Galenicos]\r\n1=Alcohol 70º,0.012,uso externo,1\r\n2=Agua de rosas,0.05,,0\r\n"
                              "3=Glicerina,2.25E-2,,0\r\n4=Mal precio,0;05,x,0\r\n5=Vaselina,0.02,,0\r\n");
    }
    void SetUp() override
    {
        FormulacionTest::SetUp();
        g = Crea(FGalenicos);
        // Reading the ini happens while the form is created, so its report is kept here before
        // activa and the tests' own messages.
        avisos = mensajes();
        fmtest::activa(g);
    }
    // selectAll makes the typed text replace the quantity instead of being added to it.
    void cantidad(const QString& q)
    {
        g->ECantidad->setFocus();
        g->ECantidad->selectAll();
        QTest::keyClicks(g->ECantidad, q);
    }
    QStringList cajas()
    {
        QStringList out;
        // The boxes are read in a fixed order and each one is formatted with its own
        // DisplayFormat, so a currency box gives two decimals and a per-ml box six.
        for (TNumEdit* e : {g->EPrecioML, g->EPrecio, g->EEnvase, g->EIVA, g->EACobrar})
            out << nrv::FormatCurr(e->DisplayFormat(), e->Importe());
        return out;
    }
    TFGalenicos* g = nullptr;
    QStringList avisos;
};

// The grid's rows: name and price as shown, "" for an empty row.
QStringList filasDe(const QTableWidget* t)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r) {
        const QTableWidgetItem* n = t->item(r, 0);
        const QTableWidgetItem* p = t->item(r, 1);
        // A row without a name or price item gives an empty string.
        out << (n && p ? n->text() + u'|' + p->text() : QString());
    }
    return out;
}

// A bad line stops the reading: its row and the later ones stay empty.
TEST_F(GalenicosTest, ListOfProductsUpToItsFirstBadLine)
{
    EXPECT_EQ(g->Caption(), QStringLiteral("Productos Galénicos"));
    EXPECT_EQ(avisos,
              QStringList{QStringLiteral(
                  "Error leyendo Formas: línea 4 (Mal precio,0;05,x,0): '0;05' no es un número decimal válido")});
    EXPECT_EQ(g->SGGalenicos->horizontalHeaderItem(0)->text(), QStringLiteral("Nombre"));
    // Prices as written, with the decimal comma.
    EXPECT_EQ(filasDe(g->SGGalenicos),
              (QStringList{QStringLiteral("Alcohol 70º|0,012"), QStringLiteral("Agua de rosas|0,05"),
                           QStringLiteral("Glicerina|2,25E-2"), QString(), QString()}));
    // Only the three lines read before the bad one become products.
    ASSERT_EQ(g->Productos.size(), 3u);
    EXPECT_EQ(g->Productos[0].Nota, QStringLiteral("uso externo"));
    EXPECT_TRUE(g->Productos[0].Marca);
    EXPECT_FALSE(g->Productos[1].Marca);
    EXPECT_EQ(g->Productos[2].PrecioML, nrv::Currency::parseDecimal(QStringLiteral("0.0225")));
    // An empty row prices nothing.
    g->SGGalenicos->selectRow(4);
    cantidad(QStringLiteral("10"));
    // Row 4 holds no product, so even with a quantity of 10 every box stays at zero.
    EXPECT_EQ(cajas(), (QStringList{"0,000000", "0,000000", "0,000000", "0,00", "0,00"}));
}

class GalenicoCorto : public FormulacionTest {
protected:
    QString ini() const override
    {
        return QStringLiteral("[Formulacion]\r\nIVA=4\r\n[Galenicos]\r\n1=Agua de rosas,0.05,,0\r\n2=Corto,0.1\r\n"
                              "3=Glicerina,0.02,,0\r\n");
    }
};

TEST_F(GalenicoCorto, ALineOfFewerThanFourValuesStopsTheReading)
{
    TFGalenicos* g = Crea(FGalenicos);
    // A line with only two of its values is reported and stops the reading, so only Agua de rosas
    // is listed.
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("Error leyendo Formas: línea 2 (Corto,0.1): faltan valores")});
    EXPECT_EQ(filasDe(g->SGGalenicos), (QStringList{QStringLiteral("Agua de rosas|0,05"), QString(), QString()}));
    EXPECT_EQ(g->Productos.size(), 1u);
}

TEST_F(GalenicosTest, AmountsAtTheEdges)
{
    struct Caso {
        const char* cantidad;
        int producto;
        bool aviso;
        QStringList cajas; // price per ml, price, container, IVA, to charge
    };
    // Worked case: 50 ml of product 0 at 0,012 gives 0,60, the first container rule adds 0,30, and
    // 4 % IVA on 0,90 is 0,036, shown as 0,04, for 0,94 in all.
    const Caso casos[] = {
        {"0", 0, false, {"0,012000", "0,000000", "0,000000", "0,00", "0,00"}},
        {"50", 0, false, {"0,012000", "0,600000", "0,300000", "0,04", "0,94"}},
        {"50,5", 0, false, {"0,012000", "0,606000", "1,000000", "0,06", "1,67"}}, // the next rule's minimum is above it
        {"100", 1, false, {"0,050000", "5,000000", "1,000000", "0,24", "6,24"}},
        {"150", 1, false, {"0,050000", "7,500000", "0,000000", "0,30", "7,80"}}, // beyond the last rule
        {"250", 0, false, {"0,012000", "3,000000", "0,000000", "0,12", "3,12"}},
        {"250,5", 0, true, {"0,012000", "3,000000", "0,000000", "0,12", "3,12"}}, // refused: the last amounts stay
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.cantidad);
        g->SGGalenicos->selectRow(k.producto);
        // Cleared per case, so a warning found belongs to this quantity only.
        vistos.clear();
        cantidad(QString::fromUtf8(k.cantidad));
        if (k.aviso) {
            ASSERT_FALSE(vistos.empty());
            // Above 250 ml an error dialog is shown and the boxes keep the last accepted amounts.
            EXPECT_EQ(vistos.back().texto, QStringLiteral("El máximo permitido es de 250 ml"));
            EXPECT_EQ(vistos.back().icono, nrv::ModalIcon::Error);
        } else {
            EXPECT_TRUE(vistos.empty());
        }
        EXPECT_EQ(cajas(), k.cajas);
    }
    // Showing again starts from a quantity of 0.
    g->hide();
    fmtest::activa(g);
    // Hiding and showing again resets the quantity to 0 and the total with it.
    EXPECT_EQ(g->ECantidad->Valor(), 0);
    EXPECT_EQ(cajas().last(), QStringLiteral("0,00"));
}

class SinGalenicos : public FormulacionTest {
protected:
    QString ini() const override
    {
        // A container rule but no [Galenicos] section: the grid is empty.
        return QStringLiteral("[Formulacion]\r\nIVA=4\r\n[Envase]\r\n1=1,50,0.30,0.4,0.5,0.6\r\n");
    }
};

TEST_F(SinGalenicos, NoProductPricesNothing)
{
    TFGalenicos* g = Crea(FGalenicos);
    fmtest::activa(g);
    EXPECT_EQ(g->SGGalenicos->rowCount(), 0);
    g->ECantidad->setFocus();
    QTest::keyClicks(g->ECantidad, QStringLiteral("30"));
    for (TNumEdit* e : {g->EPrecio, g->EEnvase, g->EIVA, g->EACobrar})
        EXPECT_EQ(e->Importe(), nrv::Currency());
    EXPECT_TRUE(mensajes().isEmpty());
}

TEST_F(GalenicosTest, PrintsTheShownFigures)
{
    // The test reads the exported PDF with pdftotext, so it is skipped where that tool is absent.
    if (rt::pdftotext().isEmpty())
        GTEST_SKIP() << "pdftotext missing";
    TConfig cfg(nullptr);
    cfg.Nombre = QStringLiteral("FARMACIA DEL PUENTE");
    // The global Config points at this local object, so it is reset to null before the test ends
    // and cfg is destroyed.
    Config = &cfg;
    ::DirDatos = env.dataDir();
    // Default print templates are written into the data directory the printout reads.
    EscribeImpresosPorDefecto(env.path(QStringLiteral("Impresos.dat")));
    g->SGGalenicos->selectRow(0);
    cantidad(QStringLiteral("100"));
    g->SGGalenicos->setFocus(); // the quantity shows as the printout takes it
    const QString pdf = env.path(QStringLiteral("galenicos.pdf"));
    // The printer dialog is replaced by a function that prepares the report, exports it to the PDF
    // and answers Cancel.
    formas[QStringLiteral("FImpresora")] = [pdf](QWidget* w) {
        auto* d = static_cast<TFImpresora*>(w);
        d->Informe->prepare();
        d->Informe->exportPdf(pdf);
        return int(nrv::mrCancel);
    };
    vistos.clear();
    g->ActImprimir->trigger();
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("FImpresora")});
    const QString texto = rt::pdfText(pdf);
    // 100 ml at 0,012 gives 1,200000, the second container rule adds 1,000000, IVA 4 % of 2,20 is
    // 0,088, shown as 0,09, and the total 2,288 shows as 2,29.
    for (const char* t : {"FARMACIA DEL PUENTE", "Alcohol 70º", "100", "1,200000", "1,000000", "0,09", "2,29"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t << "\n" << texto.toStdString();
    Config = nullptr;
    ::DirDatos.clear();
}

} // namespace

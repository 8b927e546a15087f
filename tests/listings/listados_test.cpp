// The simple listings of the listings form over the ready data directory:
// prescription types and the titled free listing, printed through the print
// dialog to PDF and read back with pdftotext.
#include "listings/Impresora.h"
#include "listings/Listados.h"
#include "listings/templates/Impresos.h"
#include "tests/data/DatosFixture.h"
#include "tests/report/ReportTestUtil.h"

#include <QDir>
#include <QPushButton>

using namespace nrv;

namespace {

// Fixture over the demo data that writes the default template store and sends each print to PDF
// files in its own folder. It also answers the print dialog so that each listing is printed
// exactly once.
class ListadosTest : public datostest::DatosTest {
protected:
    bool datosDemo() const override { return true; }
    void SetUp() override
    {
        DatosTest::SetUp();
        // Each listing reads its template from this store.
        // MissingTemplateClearsTheLinesAndFailsToTheCaller deletes the file to make that read
        // fail.
        EscribeImpresosPorDefecto(env.path(QStringLiteral("Impresos.dat")));
        Config->Nombre = QStringLiteral("FARMACIA CENTRAL");
        sink_ = env.dataDir() + QStringLiteral("impresas");
        // impreso() reads the PDFs back from this same folder, so the variable and sink_ must name
        // one path.
        qputenv("NRV_PRINT_TO_PDF", sink_.toUtf8());
        // A single printer, "Laser", is both the whole list and the default, so the dialog has
        // only one choice.
        FijaListaImpresoras([] { return QStringList{QStringLiteral("Laser")}; },
                            [] { return QStringLiteral("Laser"); });
        // The print dialog: "Imprimir" once, then "Cancelar".
        ModalScript::SetResponder([this](const ModalRequest& r) {
            // Only the print dialog is scripted here. dialogos_ counts its openings: the first
            // opening clicks BImpresora and answers mrOk, and every later opening answers
            // mrCancel. This keeps a listing from producing a second PDF.
            if (r.widget && r.widget == FImpresora.data()) {
                if (dialogos_++ > 0)
                    return ModalAnswer{mrCancel, {}};
                FImpresora->show();
                FImpresora->BImpresora->click();
                FImpresora->Close();
                return ModalAnswer{mrOk, {}};
            }
            // Any other modal box is accepted with mrOk, so no message can block a test.
            return ModalAnswer{mrOk, {}};
        });
    }
    void TearDown() override
    {
        // Both forms are deleted before the base teardown, so the next test builds fresh ones.
        delete FListados.data();
        delete FImpresora.data();
        // Clears the printer-list hooks and the PDF variable so later tests print normally.
        FijaListaImpresoras(nullptr, nullptr);
        qunsetenv("NRV_PRINT_TO_PDF");
        DatosTest::TearDown();
    }
    // The text of the one PDF printed since the last call.
    QString impreso()
    {
        // Sorted by QDir::Time, newest first, so pdfs.first() is the file the latest listing
        // wrote.
        const QStringList pdfs = QDir(sink_).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time);
        // impresos_ is the running number of PDFs expected, one per call. After the second listing
        // of a test, exactly 2 files must exist.
        EXPECT_EQ(pdfs.size(), ++impresos_) << pdfs.join(u' ').toStdString();
        // Re-arms the dialog script so the next listing prints instead of cancelling.
        dialogos_ = 0;
        // An empty string stands for no PDF, so the content checks fail instead of crashing.
        return pdfs.isEmpty() ? QString() : rt::pdfText(sink_ + u'/' + pdfs.first());
    }

    QString sink_;
    int dialogos_ = 0;
    int impresos_ = 0;
};

TEST_F(ListadosTest, PrescriptionTypesOfTheDemoData)
{
    if (rt::pdftotext().isEmpty())
        GTEST_SKIP() << "pdftotext missing";
    CreaFListados()->TiposdeReceta();
    const QString texto = impreso();
    // Checks the title, two type names from the demo data, the pharmacy name set in SetUp and the
    // row count of 10.
    for (const char* t :
         {"Tipos de Receta", "ORDINARIA", "PENSIONISTA", "MUTUA ULTIMA", "FARMACIA CENTRAL", "Tipos de receta: 10"})
        EXPECT_TRUE(texto.contains(QString::fromLatin1(t))) << t << "\n" << texto.toStdString();
    // The listings form prints from its own copy of the types table: that copy is closed, while
    // the data module's table stays open.
    EXPECT_FALSE(FListados->TipoRec().active()) << "closed after the print";
    EXPECT_TRUE(d->TipoRec.active()) << "the data module's own table is left alone";

    // Over an empty table the listing prints with no row, never an error.
    d->TipoRec.emptyTable();
    CreaFListados()->TiposdeReceta();
    // This is the second PDF of the test, so impreso() now expects 2 files.
    const QString vacio = impreso();
    EXPECT_TRUE(vacio.contains(QStringLiteral("Tipos de receta: 0"))) << vacio.toStdString();
    EXPECT_FALSE(vacio.contains(QStringLiteral("ORDINARIA")));
}

TEST_F(ListadosTest, FreeListingShowsTheTitleAndEveryLine)
{
    if (rt::pdftotext().isEmpty())
        GTEST_SKIP() << "pdftotext missing";
    struct Caso {
        const char* nombre;
        const char* titulo;
        QStringList lineas;
        int paginas;
    };
    // 120 zero-padded lines, for example "Linea 007 del listado", are enough to spill onto a
    // second page.
    QStringList muchas;
    for (int i = 1; i <= 120; ++i)
        muchas << QStringLiteral("Linea %1 del listado").arg(i, 3, 10, QLatin1Char('0'));
    const Caso casos[] = {
        {"two lines",
         "Diferencias de PVP",
         {"6543214  ARTICULO B      5,00 ->  6,00", "1234568  ARTICULO A     10,00 ->  9,50"},
         1},
        {"many lines over pages", "Listado largo", muchas, 2},
        {"no line", "Sin diferencias", {}, 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        CreaFListados()->Listado(QString::fromUtf8(c.titulo), c.lineas);
        const QString texto = impreso();
        EXPECT_TRUE(texto.contains(QString::fromUtf8(c.titulo))) << texto.toStdString();
        // The lines replace the "[Texto]" memo, so neither the marker nor the word itself may
        // reach the page.
        EXPECT_FALSE(texto.contains(QStringLiteral("[Texto]")));
        EXPECT_FALSE(texto.contains(QStringLiteral("Texto")));
        // pdftotext gives the columns back with its own spacing.
        const QString plano = texto.simplified();
        qsizetype desde = 0;
        for (const QString& l : c.lineas) {
            const auto i = plano.indexOf(l.simplified(), desde);
            EXPECT_GE(i, 0) << l.toStdString() << " in its order";
            desde = std::max(desde, i);
        }
        // After the print the title is kept and Lineas is reset to nullptr. The page count is a
        // lower bound, 2 for the 120-line case.
        EXPECT_EQ(FListados->Titulo, QString::fromUtf8(c.titulo));
        EXPECT_EQ(FListados->Lineas, nullptr);
        EXPECT_GE(FListados->frReportListado.prepared().pageCount(), c.paginas);
    }
}

// Only a memo whose first line is exactly "[Texto]" takes the lines.
TEST_F(ListadosTest, TextMarkerMustBeTheWholeFirstLine)
{
    // Calls frReportEnterRect directly, with Lineas pointing at a local list and no print
    // involved.
    TFListados* l = CreaFListados();
    const QStringList lineas{QStringLiteral("uno"), QStringLiteral("dos")};
    l->Lineas = &lineas;
    struct Caso {
        const char* nombre;
        QStringList texto;
        QStringList queda;
    };
    // The memo is swapped for the lines only when its first line is exactly "[Texto]". A trailing
    // space, another letter case, the marker on a later line, or an empty memo all leave the text
    // as it was.
    const Caso casos[] = {
        {"marker", {"[Texto]"}, lineas},
        {"marker with more lines", {"[Texto]", "pie"}, lineas},
        {"trailing blank", {"[Texto] "}, {"[Texto] "}},
        {"other case", {"[TEXTO]"}, {"[TEXTO]"}},
        {"second line", {"titulo", "[Texto]"}, {"titulo", "[Texto]"}},
        {"empty", {}, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        QStringList t = c.texto;
        l->frReportEnterRect(t);
        EXPECT_EQ(t, c.queda);
    }
    // lineas is local, so the pointer is cleared before it goes out of scope.
    l->Lineas = nullptr;
}

TEST_F(ListadosTest, MissingTemplateClearsTheLinesAndFailsToTheCaller)
{
    QFile::remove(env.path(QStringLiteral("Impresos.dat")));
    // Without the store the listing throws to the caller, and Lineas must still be reset to
    // nullptr.
    EXPECT_ANY_THROW(CreaFListados()->Listado(QStringLiteral("T"), {QStringLiteral("x")}));
    EXPECT_EQ(FListados->Lineas, nullptr);
}

} // namespace

// The disk label that the college data file window prints after writing a
// delivery, when the settings ask for it.
#include "app/DiscoQel.h"
#include "app/Menu.h"

#include "common/Clave.h"
#include "common/Config.h"
#include "data/Datos.h"
#include "listings/Impresora.h"
#include "listings/Listados.h"
#include "listings/templates/Impresos.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"

#include "tests/data/DatosFixture.h"
#include "tests/disco/DiscoFixture.h"
#include "tests/report/ReportTestUtil.h"

#include <QAction>
#include <QDir>

namespace {

// Sends every print to PDF files in a folder of the data directory, with one printer, Laser, set
// as the only and default printer. A printed label therefore shows up as a file the test can list
// and read.
class EtiquetaDiscoTest : public DiscoFixture {
protected:
    void SetUp() override
    {
        DiscoFixture::SetUp();
        // The pharmacy name the first test looks for in the label's text.
        Config->Nombre = QStringLiteral("FARMACIA DEL PUENTE");
        sink_ = env.dataDir() + QStringLiteral("impresas");
        // Prints go as PDFs into sink_. The cases find the label there as Laser-1.pdf, named after
        // the one printer set on the next line.
        qputenv("NRV_PRINT_TO_PDF", sink_.toUtf8());
        FijaListaImpresoras([] { return QStringList{"Laser"}; }, [] { return QStringLiteral("Laser"); });
        linea(10, 1, 1, 1234568, 1);
        linea(10, 1, 2, 1234568, 2);
    }
    void TearDown() override
    {
        // Printing may create the listing and printer forms. Deleting them here keeps one test's
        // forms out of the next, and deleting a null pointer does nothing.
        delete FListados.data();
        delete FImpresora.data();
        // Clears the printer-list hooks and the PDF redirection, so later tests print as usual.
        FijaListaImpresoras(nullptr, nullptr);
        qunsetenv("NRV_PRINT_TO_PDF");
        DiscoFixture::TearDown();
    }
    // Lists the PDFs in the sink, sorted by name. The list is empty while the folder does not
    // exist, which is the state each case starts from.
    QStringList impresas() const { return QDir(sink_).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name); }

    QString sink_;
};

TEST_F(EtiquetaDiscoTest, LabelFollowsTheWrittenFileWhenAsked)
{
    // The label's text is checked only where pdftotext is installed. The PDF count is checked
    // everywhere.
    const bool hayPdftotext = !rt::pdftotext().isEmpty();
    struct Caso {
        const char* nombre;
        bool etiqueta;   // Config->EtiquetaDisco
        bool plantillas; // the template store is there
        int entrega;
        bool impresa;
        QStringList mensajes;
    };
    // With the label asked and templates present, one PDF is printed. With the label not asked,
    // none is. With the label asked but no Impresos.dat, no PDF appears, two messages (a reading
    // one and a printing one) are shown, and the disk is still written.
    const Caso casos[] = {
        {"label asked", true, true, 2, true, {}},
        {"label not asked", false, true, 1, false, {}},
        {"label asked, no template store",
         true,
         false,
         1,
         false,
         {QStringLiteral("Error leyendo impreso: "), QStringLiteral("Error imprimiendo la etiqueta")}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case starts with no PDFs, no written disk files and no template store, so the
        // counts below see only that case's output.
        QDir(sink_).removeRecursively();
        QDir(Config->cDisco).removeRecursively();
        QFile::remove(env.dataDir() + QStringLiteral("Impresos.dat"));
        if (c.plantillas)
            EscribeImpresosPorDefecto(env.dataDir() + QStringLiteral("Impresos.dat"));
        Config->EtiquetaDisco = c.etiqueta;
        // Forgets earlier messages, so mensajes() holds only this case's.
        nrv::ModalScript::ClearShown();

        // A label failure alone still counts as a written disk.
        EXPECT_TRUE(f->GeneraDiscoColegio(Config->Mes, c.entrega));
        // The written file ends in the delivery's number, so delivery 2 gives CD050123.002.
        const QString disco = QStringLiteral("CD050123.00%1").arg(c.entrega);
        // Only the delivery file and the validation file are in the folder, which was emptied
        // above.
        EXPECT_EQ(QDir(Config->cDisco).entryList(QDir::Files, QDir::Name),
                  (QStringList{disco, QStringLiteral("CD050123.Vali")}));
        const auto m = mensajes();
        ASSERT_EQ(m.size(), c.mensajes.size());
        for (qsizetype i = 0; i < m.size(); ++i) {
            // Prefix match, since the messages carry a detail after the expected start.
            EXPECT_TRUE(m[i].first.startsWith(c.mensajes[i])) << m[i].first.toStdString();
        }
        if (!c.mensajes.isEmpty()) {
            EXPECT_EQ(m.back().second, QStringLiteral("Disco Colegio"));
        }
        const QStringList pdfs = impresas();
        // When the count is wrong, ASSERT ends the whole test, not just this case.
        ASSERT_EQ(pdfs.size(), c.impresa ? 1 : 0);
        if (c.impresa && hayPdftotext) {
            const QString texto = rt::pdfText(sink_ + QStringLiteral("/Laser-1.pdf"));
            // The label shows the month as month/year, then the delivery and the pharmacy name.
            EXPECT_TRUE(texto.contains(QStringLiteral("Mes: 5/2002"))) << texto.toStdString();
            EXPECT_TRUE(texto.contains(QStringLiteral("Entrega: %1").arg(c.entrega))) << texto.toStdString();
            EXPECT_TRUE(texto.contains(QStringLiteral("FARMACIA DEL PUENTE")));
        }
    }
}

// Both calls return false: delivery 0, and a delivery with no stored lines. Neither prints a
// label, though one is asked for and the templates are there.
TEST_F(EtiquetaDiscoTest, NoLabelWhenNothingIsWritten)
{
    EscribeImpresosPorDefecto(env.dataDir() + QStringLiteral("Impresos.dat"));
    Config->EtiquetaDisco = true;
    struct Caso {
        const char* nombre;
        std::int32_t entrega;
    };
    const Caso casos[] = {{"delivery 0", 0}, {"delivery without lines", 3}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_FALSE(f->GeneraDiscoColegio(Config->Mes, c.entrega));
        EXPECT_TRUE(impresas().isEmpty());
    }
}

TEST_F(EtiquetaDiscoTest, HiddenWordOfTheMainMenuPrintsTheLabel)
{
    if (rt::pdftotext().isEmpty())
        GTEST_SKIP() << "pdftotext missing";
    EscribeImpresosPorDefecto(env.dataDir() + QStringLiteral("Impresos.dat"));
    // Answers OK to every modal and types the hidden word into any input box it asks for.
    nrv::ModalScript::SetResponder([](const nrv::ModalRequest& r) {
        return nrv::ModalAnswer{nrv::mrOk, r.kind == nrv::ModalKind::InputBox ? QStringLiteral("brosmave") : QString()};
    });
    // The application object must exist before CreateForm builds the main menu.
    auto app = std::make_unique<nrv::TApplication>();
    nrv::Application->CreateForm(FMenu);
    ASSERT_TRUE(FMenu);
    FMenu->Show();
    QAction* birra = FMenu->Item(QStringLiteral("ActBirra"));
    ASSERT_NE(birra, nullptr);
    // Triggering the ActBirra action asks for the word and, with this answer, prints the label.
    birra->trigger();
    ASSERT_EQ(impresas(), QStringList{QStringLiteral("Laser-1.pdf")});
    // Reading the text needs pdftotext, hence the skip at the top of the test.
    const QString texto = rt::pdfText(sink_ + QStringLiteral("/Laser-1.pdf"));
    EXPECT_TRUE(texto.contains(QStringLiteral("Mes: 10/2001"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Entrega: 2"))) << texto.toStdString();
}

} // namespace

// The college disk label of the listings form: its own report variables and
// the label printed at once on the current printer.
#include "common/Config.h"
#include "listings/Impresora.h"
#include "listings/Listados.h"
#include "listings/templates/Impresos.h"
#include "platform/Dialogs.h"
#include "report/TextLayout.h"
#include "tests/report/ReportTestUtil.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <memory>

using namespace nrv;
using namespace nrv::report;

namespace {

// Fixture for the label tests. SetUp points the globals DirDatos and Config at test data, answers
// every modal request with mrOk, sends prints to PDF files in sink_, installs a printer list and
// then builds the TFListados form. TearDown undoes the same steps.
class EtiquetaTest : public nrvtest::EnvTest {
protected:
    void SetUp() override
    {
        DirDatos = env.dataDir();
        ModalScript::SetResponder([](const ModalRequest&) { return ModalAnswer{mrOk, {}}; });
        cfg_ = std::make_unique<TConfig>(nullptr);
        cfg_->Nombre = QStringLiteral("FARMACIA CENTRAL");
        cfg_->NumeroFarmacia = 123;
        cfg_->Mes = 200509;
        cfg_->Entrega = 1;
        // Config only borrows the object owned by cfg_. TearDown sets Config back to nullptr so no
        // later code reads it after cfg_ is destroyed.
        Config = cfg_.get();
        sink_ = env.dataDir() + QStringLiteral("impresas");
        // With NRV_PRINT_TO_PDF set, each print job becomes a PDF file in this folder, named after
        // the printer and a running number (Laser-1.pdf, Laser-2.pdf, …).
        qputenv("NRV_PRINT_TO_PDF", sink_.toUtf8());
        // Two printers with "Laser" as the current one, so each label is expected as a Laser-N.pdf
        // file.
        FijaListaImpresoras([] { return QStringList{"Laser", "Etiquetas"}; }, [] { return QStringLiteral("Laser"); });
        l = std::make_unique<TFListados>(nullptr);
        l->AfterConstruction();
    }
    void TearDown() override
    {
        l.reset();
        // EtiquetaDisco leaves a print form in the global FImpresora (the missing-template test
        // asserts this). Deleting it here stops the next test from inheriting it.
        delete FImpresora.data();
        FijaListaImpresoras(nullptr, nullptr);
        qunsetenv("NRV_PRINT_TO_PDF");
        ModalScript::Reset();
        Config = nullptr;
        DirDatos.clear();
    }
    QStringList impresas() const { return QDir(sink_).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name); }
    QString valor(const char* nombre)
    {
        // The value is seeded with a marker so the test can tell when frReportEtiqGetValue leaves
        // it alone, as it does for the unknown name NOEXISTE.
        Value v(QStringLiteral("<sin tocar>"));
        l->frReportEtiqGetValue(QString::fromLatin1(nombre), v);
        return v.toString();
    }

    std::unique_ptr<TConfig> cfg_;
    std::unique_ptr<TFListados> l;
    QString sink_;
};

TEST_F(EtiquetaTest, VariablesOfTheLabel)
{
    struct Caso {
        std::int32_t mes, entrega;
        const char* nombre;
        const char* esperado;
    };
    // Names match whatever their case (MES, mes, Mes). A month stored as YYYYMM prints as M/YYYY
    // without a leading zero (200203 gives "3/2002"). Delivery 0 reads "Todas".
    const Caso casos[] = {{200110, 2, "MES", "10/2001"},        {200110, 2, "mes", "10/2001"},
                          {200203, 0, "Mes", "3/2002"},         {200110, 2, "ENTREGA", "2"},
                          {200110, 0, "entrega", "Todas"},      {200110, 1, "NOMBREFARMACIA", "FARMACIA CENTRAL"},
                          {200110, 1, "NUMEROFARMACIA", "123"}, {200110, 1, "NOEXISTE", "<sin tocar>"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The variables come from the form's own Mes and Entrega, not from Config, whose month
        // 200509 would give different text.
        l->Mes = c.mes;
        l->Entrega = c.entrega;
        EXPECT_EQ(valor(c.nombre), QString::fromUtf8(c.esperado));
    }
    // The delivery is a number, not a text, when there is one.
    l->Entrega = 2;
    Value v;
    l->frReportEtiqGetValue(QStringLiteral("ENTREGA"), v);
    EXPECT_EQ(v.kind(), Value::Kind::Int);
}

TEST_F(EtiquetaTest, PrintsOneLabelAtOnceOnTheCurrentPrinter)
{
    // The checks read the PDF back through pdftotext, so the test is skipped on machines without
    // it.
    if (rt::pdftotext().isEmpty())
        GTEST_SKIP() << "pdftotext missing";
    // Writes the default template store; without Impresos.dat the label cannot be read, as the
    // last test shows.
    EscribeImpresosPorDefecto(env.dataDir() + QStringLiteral("Impresos.dat"));
    struct Caso {
        std::int32_t mes, entrega;
        const char* mesTexto;
        const char* entregaTexto;
    };
    const Caso casos[] = {{200110, 2, "10/2001", "2"}, {200203, 0, "3/2002", "Todas"}, {199912, 1, "12/1999", "1"}};
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mesTexto);
        // Clears the list of shown dialogs so Shown() reports only what this one print displays.
        ModalScript::ClearShown();
        l->EtiquetaDisco(c.mes, c.entrega);
        EXPECT_TRUE(ModalScript::Shown().empty()) << "no dialog is shown";
        const QStringList pdfs = impresas();
        ASSERT_EQ(pdfs.size(), ++n);
        // The third job on the same printer is expected as Laser-3.pdf.
        const QString pdf = QStringLiteral("Laser-%1.pdf").arg(n);
        ASSERT_TRUE(pdfs.contains(pdf));
        const QString texto = rt::pdfText(sink_ + u'/' + pdf);
        EXPECT_TRUE(texto.contains(QStringLiteral("Mes: ") + QString::fromLatin1(c.mesTexto))) << texto.toStdString();
        EXPECT_TRUE(texto.contains(QStringLiteral("Entrega: ") + QString::fromLatin1(c.entregaTexto)))
            << texto.toStdString();
        EXPECT_TRUE(texto.contains(QStringLiteral("FARMACIA CENTRAL")));
        // A single "Entrega:" in the text means exactly one copy was printed.
        EXPECT_EQ(texto.count(QStringLiteral("Entrega:")), 1) << "one copy";
        // EtiquetaDisco keeps the month and delivery it was called with in the form's Mes and
        // Entrega.
        EXPECT_EQ(l->Mes, c.mes);
        EXPECT_EQ(l->Entrega, c.entrega);
    }
}

// Every text of the label stays inside its box, also the longest name.
TEST_F(EtiquetaTest, TextsFitTheirBoxes)
{
    EscribeImpresosPorDefecto(env.dataDir() + QStringLiteral("Impresos.dat"));
    // A fresh TConfig supplies the default name, which the next line checks is at least 40
    // characters long.
    cfg_->Nombre = TConfig(nullptr).Nombre; // the long default
    ASSERT_GE(cfg_->Nombre.size(), 40);
    l->EtiquetaDisco(200110, 2);
    const PreparedReport& p = l->frReportEtiq.prepared();
    ASSERT_EQ(p.pageCount(), 1);
    bool nombre = false;
    for (const PreparedItem& it : p.pages[0].items) {
        if (it.type != PreparedItem::Type::Text || it.lines.isEmpty())
            continue;
        // A long name may be wrapped over several lines. Joining the lines with spaces checks that
        // it still printed whole.
        nombre |= it.lines.join(u' ') == cfg_->Nombre;
        for (const QString& linea : it.lines)
            EXPECT_LE(textWidthMm(p.fontOf(it), linea), it.w - 2 * kMemoPadX) << linea.toStdString();
        // The 0.01 mm allows for rounding when the lines exactly fill the box height.
        EXPECT_LE(it.lines.size() * lineHeightMm(p.fontOf(it)), it.h - 2 * kMemoPadY + 0.01)
            << it.lines.join(u'|').toStdString();
    }
    EXPECT_TRUE(nombre);
}

TEST_F(EtiquetaTest, MissingTemplateFailsToTheCaller)
{
    // No Impresos.dat was written in this test, so reading the template fails. The error is shown
    // to the user and then thrown, no PDF is made, and the print form forgets its report.
    EXPECT_THROW(l->EtiquetaDisco(200110, 2), std::exception);
    ASSERT_FALSE(ModalScript::Shown().empty());
    EXPECT_TRUE(ModalScript::Shown().front().text.startsWith(QStringLiteral("Error leyendo impreso: ")));
    EXPECT_TRUE(impresas().isEmpty());
    ASSERT_TRUE(FImpresora);
    EXPECT_EQ(FImpresora->Informe, nullptr);
}

} // namespace

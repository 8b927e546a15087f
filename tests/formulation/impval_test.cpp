// The valuation printouts: the print form's variables for both families,
// and the default templates printed through the print dialog to PDF with
// the figures of a valuation.
#include "FormulacionFixture.h"

#include "formulation/CreaFM.h"
#include "formulation/ImpVal.h"
#include "formulation/Principalfm.h"
#include "formulation/Valora.h"
#include "formulation/Valorass.h"

#include "common/Config.h"
#include "formulation/Galenicos.h"
#include "listings/Impresora.h"
#include "listings/InformesImpresos.h"
#include "listings/templates/Impresos.h"
#include "platform/ClassRegistry.h"
#include "tests/report/ReportTestUtil.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace fm;
using fmtest::FormulacionTest;

namespace {

// Fixture for both print forms. On top of the shared formulation fixture it installs a pharmacy
// configuration, the default templates and a small second-family catalogue, and it answers both
// component choosers with yes so that adding a component never stalls on a dialog.
class ImpValTest : public FormulacionTest {
protected:
    void SetUp() override
    {
        FormulacionTest::SetUp();
        // The configuration is owned by cfg_, and the global Config only points at it. The name
        // set here is what NOMBREFARMACIA and the printed header are checked against.
        cfg_ = std::make_unique<TConfig>(nullptr);
        cfg_->Nombre = QStringLiteral("FARMACIA DEL PUENTE");
        cfg_->NumeroFarmacia = 321;
        cfg_->Telefono = QStringLiteral("988 000 000");
        Config = cfg_.get();
        ::DirDatos = env.dataDir();
        // The printouts render from the templates in Impresos.dat under the data directory, so the
        // defaults must be written there before any print form is built.
        EscribeImpresosPorDefecto(env.path(QStringLiteral("Impresos.dat")));
        // Two second-family components: the second-family test takes 11 by its id and the other
        // one through the text ALC.
        catalogo(QStringLiteral("ComponentesSS.db"),
                 {{11, "ACIDO BORICO", "0.02", "", true, true, 0}, {10, "ALCOHOL", "0.01", "", false, true, 0}});
        // Answering mrYes accepts the chooser's pick without a real modal run; tests that need to
        // watch a chooser replace these entries.
        formas[QStringLiteral("FEligeComponente")] = [](QWidget*) { return int(nrv::mrYes); };
        formas[QStringLiteral("FEligeComponenteSS")] = [](QWidget*) { return int(nrv::mrYes); };
    }
    void TearDown() override
    {
        // The base fixture is torn down before Config is reset, so Config no longer points at cfg_
        // once cfg_ is freed with the fixture.
        FormulacionTest::TearDown();
        Config = nullptr;
        ::DirDatos.clear();
    }
    // Fills every hand-entered field of the print form with fixed values. The report gives the
    // dates back as 04/03/2002 and 04/06/2002.
    static void particulares(TFImpValBase* p)
    {
        p->EDoctor->setText(QStringLiteral("Dra. Losada"));
        p->EFarmaceutico->setText(QStringLiteral("M. Vidal"));
        p->EPaciente->setText(QStringLiteral("Xoán Pérez"));
        p->ELibroRec->setText(QStringLiteral("118"));
        p->ENLote->setText(QStringLiteral("FM-0042"));
        p->DEFElab->setDate(QDate(2002, 3, 4));
        p->DEFCad->setDate(QDate(2002, 6, 4));
        p->EViaAdmin->setText(QStringLiteral("Tópica"));
        p->EConservacion->setText(QStringLiteral("Lugar fresco"));
        p->EObservaciones->setText(QStringLiteral("Agitar antes de usar"));
    }
    // Prints through the dialog: its first showing renders the prepared
    // report to a PDF and closes; the PDF's text.
    QString imprime(TFImpValBase* p, const QString& nombre)
    {
        const QString pdf = env.path(nombre + QStringLiteral(".pdf"));
        // Stands in for the dialog's modal run: it prepares the report, exports it to this call's
        // PDF path and answers mrCancel. Each call replaces the previous handler.
        formas[QStringLiteral("FImpresora")] = [pdf](QWidget* w) {
            auto* d = static_cast<TFImpresora*>(w);
            d->Informe->prepare();
            d->Informe->exportPdf(pdf);
            return int(nrv::mrCancel);
        };
        QTest::mouseClick(p->BImprimir, Qt::LeftButton);
        // The print dialog must be the only window recorded by the click since the last clear.
        EXPECT_EQ(mensajes(), QStringList{QStringLiteral("FImpresora")});
        return rt::pdfText(pdf);
    }
    static QString variable(TFImpValBase* p, const char* nombre)
    {
        // Asks the form directly for a value, as the report engine would. A null value becomes
        // <nada>, so that "no value" stays distinct from an empty string.
        nrv::report::Value v;
        p->frReportGetValue(QString::fromLatin1(nombre), v);
        return v.isNull() ? QStringLiteral("<nada>") : v.toString();
    }

    std::unique_ptr<TConfig> cfg_;
};

TEST_F(ImpValTest, FirstFamilyPrintsTheValuedFormula)
{
    TFValora* v = Crea(FValora);
    fmtest::activa(v);
    fmtest::forma(v, QStringLiteral("Pomadas"));
    fmtest::componente(v, "1", "5 %");
    fmtest::componente(v, "VAS", "csp 100 g");
    v->ENombre->setText(QStringLiteral("Pomada salicílica 5 %"));
    // Drops what building the valuation recorded, so the check inside imprime sees only the print
    // dialog.
    vistos.clear();
    v->Imprimir->trigger();
    // Imprimir leaves the first-family print form in the global FImpVal, already shown.
    ASSERT_TRUE(FImpVal);
    EXPECT_TRUE(FImpVal->isVisible());
    EXPECT_EQ(FImpVal->Caption(), QStringLiteral("Impresión de Formula"));
    particulares(FImpVal);
    struct Caso {
        const char* nombre;
        const char* valor;
    };
    // Money values carry no fixed decimals here. COSTE 1,2 plus HONORARIOS 15,75 plus PRECIOENVASE
    // 0 gives 16,95; IVA 0,678 is 4 % of that, and ACOBRAR 17,628 is the sum. The PDF shows them
    // rounded to 0,68 and 17,63. FORMAFAR has no value in this family.
    const Caso casos[] = {
        {"DOCTOR", "Dra. Losada"},
        {"nlote", "FM-0042"},
        {"FechaElab", "04/03/2002"},
        {"FECHACAD", "04/06/2002"},
        {"COSTE", "1,2"},
        {"HONORARIOS", "15,75"},
        {"PRECIOENVASE", "0"},
        {"IVA", "0,678"},
        {"ACOBRAR", "17,628"},
        {"FORMULA", "Pomada salicílica 5 %"},
        {"NOMBREFARMACIA", "FARMACIA DEL PUENTE"},
        {"FORMAFAR", "<nada>"},
    };
    for (const Caso& k : casos)
        EXPECT_EQ(variable(FImpVal, k.nombre), QString::fromUtf8(k.valor)) << k.nombre;
    // The variables are checked even without the pdftotext tool; only the printed part is skipped.
    if (rt::pdftotext().isEmpty())
        GTEST_SKIP() << "pdftotext missing";
    const QString texto = imprime(FImpVal, QStringLiteral("valoracion"));
    // 95,00 is the vaseline's csp remainder: 100 g less 5 % of acid. The quantities appear in
    // TCantidad's printed form, CSP 100,00 g and 5,00 %.
    for (const char* t : {"FARMACIA DEL PUENTE", "Pomada salicílica 5 %", "Xoán Pérez", "Dra. Losada", "FM-0042",
                          "04/03/2002", "04/06/2002", "Lugar fresco", "ACIDO SALICILICO", "5,00 %", "CSP 100,00 g",
                          "95,00", "0,0100", "0,95", "1,20", "15,75", "0,68", "17,63", "Etiqueta del envase"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t << "\n" << texto.toStdString();
}

TEST_F(ImpValTest, SecondFamilyPrintsFormAndInsurer)
{
    TFValorass* v = Crea(FValorass);
    fmtest::activa(v);
    fmtest::forma(v, QStringLiteral("Cremas"));
    fmtest::componente(v, "11", "2 g");
    fmtest::componente(v, "ALC", "csp 50 g");
    v->ENombre->setText(QStringLiteral("Alcohol bórico"));
    vistos.clear();
    v->Imprimir->trigger();
    ASSERT_TRUE(FImpValSS);
    EXPECT_EQ(FImpValSS->Caption(), QStringLiteral("Impresión de Formula KDV"));
    // The KDV button starts checked, which is what makes fmkdv read FKDV below.
    EXPECT_TRUE(FImpValSS->RBKDV->isChecked());
    particulares(FImpValSS);
    EXPECT_EQ(variable(FImpValSS, "FORMAFAR"), QStringLiteral("Soluciones, alcoholicas")); // group M
    EXPECT_EQ(variable(FImpValSS, "PRECIOEXCIPIENTE"), QStringLiteral("150"));
    // Both fmkdv and FMKDV are queried, and each follows the radio choice: FKDV with RBKDV, a
    // single space with RBmuface.
    EXPECT_EQ(variable(FImpValSS, "fmkdv"), QStringLiteral("FKDV"));
    QTest::mouseClick(FImpValSS->RBmuface, Qt::LeftButton);
    EXPECT_EQ(variable(FImpValSS, "FMKDV"), QStringLiteral(" "));
    // Back to KDV, so the PDF printed below carries FKDV.
    QTest::mouseClick(FImpValSS->RBKDV, Qt::LeftButton);
    // A letter outside the table gives no value.
    fmtest::forma(v, QStringLiteral("Sin regla"));
    // After the form change, the variables are read again from FImpValSS as the new trigger left
    // it.
    v->Imprimir->trigger();
    EXPECT_EQ(variable(FImpValSS, "FORMAFAR"), QStringLiteral("<nada>"));
    // Capsules are group G.
    fmtest::forma(v, QStringLiteral("Cápsulas"));
    v->Imprimir->trigger();
    EXPECT_EQ(variable(FImpValSS, "FORMAFAR"), QStringLiteral("Cápsulas"));
    // Cleared so that imprime's check counts only what its own click shows.
    vistos.clear();
    if (rt::pdftotext().isEmpty())
        GTEST_SKIP() << "pdftotext missing";
    const QString texto = imprime(FImpValSS, QStringLiteral("valoracionss"));
    for (const char* t : {"FKDV", "Cápsulas", "Alcohol bórico", "Excipientes", "ACIDO BORICO", "Xoán Pérez"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t << "\n" << texto.toStdString();
}

// From the valuation, modal over the main menu, "Imprimir" > "Formula":
// the print form takes the keys and the valuation behind it gets none
// (a key there would press "Guardar Formula" once more) until it closes.
TEST_F(ImpValTest, OpenedFromTheModalValuationItTakesTheKeys)
{
    // The entry form is built through the class registry by name, then AfterConstruction finishes
    // its setup.
    RegistraTFNRVFM();
    auto* entrada = dynamic_cast<TFNRVFM*>(nrv::FindClass(QStringLiteral("TFnrvfm"))(nrv::Application));
    ASSERT_NE(entrada, nullptr);
    entrada->AfterConstruction();
    bool eligeCentrada = false;
    // The chooser must come up centred on screen; the flag is checked after the menu entry
    // returns.
    formas[QStringLiteral("FEligeComponente")] = [&](QWidget* w) {
        w->show();
        eligeCentrada = fmtest::centrada(w);
        w->hide();
        return int(nrv::mrYes);
    };
    // -1 marks that the valuation handler never ran. After the single save it must be 1.
    int guardadas = -1;
    formas[QStringLiteral("FValora")] = [&](QWidget* w) {
        // The valuation as its modal run shows it.
        auto* v = static_cast<TFValora*>(w);
        // Application modality reproduces the modal run, so the print form opened from here must
        // take keys over a modal window.
        v->setWindowModality(Qt::ApplicationModal);
        fmtest::activa(v);
        fmtest::forma(v, QStringLiteral("Pomadas"));
        fmtest::componente(v, "1", "5 %");
        fmtest::componente(v, "VAS", "csp 100 g");
        v->ENombre->setText(QStringLiteral("Pomada salicílica"));
        QTest::mouseClick(v->BGuardaFormula, Qt::LeftButton);
        guardadas = filas(QStringLiteral("Formulas.db"), {QStringLiteral("IdFormula")}).size();
        // Focus stays on the save button after the click, so a Return key reaching the valuation
        // would save once more.
        EXPECT_EQ(QApplication::focusWidget(), v->BGuardaFormula);
        vistos.clear();

        v->Imprimir->trigger();
        EXPECT_TRUE(mensajes().isEmpty());
        // Waits until the print form is really on screen before keys are sent to its window.
        if (!FImpVal || !QTest::qWaitForWindowExposed(FImpVal)) {
            ADD_FAILURE() << "no print form";
        } else {
            EXPECT_TRUE(fmtest::centrada(FImpVal));
            FImpVal->EDoctor->setFocus();
            for (char c : std::string("Dra"))
                QTest::keyClick(FImpVal->windowHandle(), c);
            EXPECT_EQ(FImpVal->EDoctor->text(), QStringLiteral("Dra"));
            // Return and a click on the valuation's save button while the print form is open. If
            // either one got through, a second formula row would be written and the final count
            // would be 2.
            QTest::keyClick(v->windowHandle(), Qt::Key_Return);
            QTest::mouseClick(v->windowHandle(), Qt::LeftButton, {},
                              v->BGuardaFormula->mapTo(v, v->BGuardaFormula->rect().center()));
            EXPECT_TRUE(mensajes().isEmpty());
            // Button2 closes the print form.
            QTest::mouseClick(FImpVal->Button2, Qt::LeftButton);
            EXPECT_FALSE(FImpVal->isVisible());
        }
        // Closed, the valuation takes its keys again.
        QTest::keyClick(v->windowHandle(), Qt::Key_Escape);
        // Once the print form is gone, Escape reaches the valuation, and focus lands on
        // EComponente.
        EXPECT_EQ(v->focusWidget(), v->EComponente);
        // Hidden and made non-modal again, so nothing modal stays over the application after the
        // handler returns.
        v->hide();
        v->setWindowModality(Qt::NonModal);
        return int(nrv::mrCancel);
    };
    // Runs the valuation through the FValora handler above; the checks after this line read what
    // that handler recorded.
    entrada->findChild<QAction*>(QStringLiteral("MNuevaFormula"))->trigger();
    EXPECT_TRUE(eligeCentrada);
    EXPECT_EQ(guardadas, 1);
    EXPECT_EQ(filas(QStringLiteral("Formulas.db"), {QStringLiteral("IdFormula")}).size(), 1);
}

TEST(FormaFarmaceutica, LettersOfTheTable)
{
    struct Caso {
        const char* letra;
        const char* forma;
    };
    // Only the upper-case letters of the table are known. The unlisted X, the lower-case g and the
    // empty string all give an empty name.
    const Caso casos[] = {{"A", "Inyectables soluciones"},
                          {"C", "supositorios"},
                          {"G", "Cápsulas"},
                          {"M", "Soluciones, alcoholicas"},
                          {"W", "Jarabes suspensión"},
                          {"X", ""},
                          {"g", ""},
                          {"", ""}};
    for (const Caso& k : casos)
        EXPECT_EQ(FormaFarmaceutica(QString::fromUtf8(k.letra)), QString::fromUtf8(k.forma)) << k.letra;
}

} // namespace

namespace {

// The template list window designs the module's templates on the reports
// that print them, with their lines and variables.
TEST_F(ImpValTest, ListWindowDesignsOnThePrintingReports)
{
    struct Caso {
        const char* plantilla;
        std::function<nrv::report::Report*()> suyo;
        const char* fuente;   // "" none
        const char* variable; // one of its own names the picker offers
    };
    // Each template's report must be the very object owned by the form that prints it, compared by
    // pointer. Galenicos has no data source to check.
    const Caso casos[] = {
        {"Valoración", [] { return &Crea(FImpVal)->frReport; }, "frDBMForCom", "DOCTOR"},
        {"valoraciónss", [] { return &Crea(FImpValSS)->frReport; }, "frDBMForCom", "FMKDV"},
        {"Galenicos", [] { return &Crea(FGalenicos)->frReport; }, "", "COMPONENTE"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.plantilla);
        nrv::report::Report* r = InformeImpreso(QString::fromUtf8(c.plantilla));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r, c.suyo());
        if (*c.fuente) {
            EXPECT_NE(r->dataSource(QString::fromUtf8(c.fuente)), nullptr);
        }
        EXPECT_TRUE(r->variableNames().contains(QString::fromUtf8(c.variable)));
        // Every template also offers the pharmacy name.
        EXPECT_TRUE(r->variableNames().contains(QStringLiteral("NOMBREFARMACIA")));
    }
}

} // namespace

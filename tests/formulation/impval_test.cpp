// The valuation printouts: the print form's variables for both families,
// and the default templates printed through the print dialog to PDF with
// the figures of a valuation.
#include "FormulacionFixture.h"

#include "formulation/CreaFM.h"
#include "formulation/ImpVal.h"
#include "formulation/Valora.h"
#include "formulation/Valorass.h"

#include "common/Config.h"
#include "formulation/Galenicos.h"
#include "listings/Impresora.h"
#include "listings/InformesImpresos.h"
#include "listings/templates/Impresos.h"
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

class ImpValTest : public FormulacionTest {
protected:
    void SetUp() override
    {
        FormulacionTest::SetUp();
        cfg_ = std::make_unique<TConfig>(nullptr);
        cfg_->Nombre = QStringLiteral("FARMACIA DEL PUENTE");
        cfg_->NumeroFarmacia = 321;
        cfg_->Telefono = QStringLiteral("988 000 000");
        Config = cfg_.get();
        ::DirDatos = env.dataDir();
        EscribeImpresosPorDefecto(env.path(QStringLiteral("Impresos.dat")));
        catalogo(QStringLiteral("ComponentesSS.db"), {{11, "ACIDO BORICO", "0.02", "", true, true, 0},
                                                       {10, "ALCOHOL", "0.01", "", false, true, 0}});
        formas[QStringLiteral("FEligeComponente")] = [](QWidget*) { return int(nrv::mrYes); };
        formas[QStringLiteral("FEligeComponenteSS")] = [](QWidget*) { return int(nrv::mrYes); };
    }
    void TearDown() override
    {
        FormulacionTest::TearDown();
        Config = nullptr;
        ::DirDatos.clear();
    }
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
        formas[QStringLiteral("FImpresora")] = [pdf](QWidget* w) {
            auto* d = static_cast<TFImpresora*>(w);
            d->Informe->prepare();
            d->Informe->exportPdf(pdf);
            return int(nrv::mrCancel);
        };
        QTest::mouseClick(p->BImprimir, Qt::LeftButton);
        EXPECT_EQ(mensajes(), QStringList{QStringLiteral("FImpresora")});
        return rt::pdfText(pdf);
    }
    static QString variable(TFImpValBase* p, const char* nombre)
    {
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
    vistos.clear();
    v->Imprimir->trigger();
    ASSERT_TRUE(FImpVal);
    EXPECT_TRUE(FImpVal->isVisible());
    EXPECT_EQ(FImpVal->Caption(), QStringLiteral("Impresión de Formula"));
    particulares(FImpVal);
    struct Caso {
        const char* nombre;
        const char* valor;
    };
    const Caso casos[] = {
        {"DOCTOR", "Dra. Losada"}, {"nlote", "FM-0042"}, {"FechaElab", "04/03/2002"}, {"FECHACAD", "04/06/2002"},
        {"COSTE", "1,2"}, {"HONORARIOS", "15,75"}, {"PRECIOENVASE", "0"}, {"IVA", "0,678"}, {"ACOBRAR", "17,628"},
        {"FORMULA", "Pomada salicílica 5 %"}, {"NOMBREFARMACIA", "FARMACIA DEL PUENTE"}, {"FORMAFAR", "<nada>"},
    };
    for (const Caso& k : casos)
        EXPECT_EQ(variable(FImpVal, k.nombre), QString::fromUtf8(k.valor)) << k.nombre;
    if (rt::pdftotext().isEmpty())
        GTEST_SKIP() << "pdftotext missing";
    const QString texto = imprime(FImpVal, QStringLiteral("valoracion"));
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
    EXPECT_TRUE(FImpValSS->RBKDV->isChecked());
    particulares(FImpValSS);
    EXPECT_EQ(variable(FImpValSS, "FORMAFAR"), QStringLiteral("Soluciones, alcoholicas"));   // group M
    EXPECT_EQ(variable(FImpValSS, "PRECIOEXCIPIENTE"), QStringLiteral("150"));
    EXPECT_EQ(variable(FImpValSS, "fmkdv"), QStringLiteral("FKDV"));
    QTest::mouseClick(FImpValSS->RBmuface, Qt::LeftButton);
    EXPECT_EQ(variable(FImpValSS, "FMKDV"), QStringLiteral(" "));
    QTest::mouseClick(FImpValSS->RBKDV, Qt::LeftButton);
    // A letter outside the table gives no value.
    fmtest::forma(v, QStringLiteral("Sin regla"));
    v->Imprimir->trigger();
    EXPECT_EQ(variable(FImpValSS, "FORMAFAR"), QStringLiteral("<nada>"));
    // Capsules are group G.
    fmtest::forma(v, QStringLiteral("Cápsulas"));
    v->Imprimir->trigger();
    EXPECT_EQ(variable(FImpValSS, "FORMAFAR"), QStringLiteral("Cápsulas"));
    vistos.clear();
    if (rt::pdftotext().isEmpty())
        GTEST_SKIP() << "pdftotext missing";
    const QString texto = imprime(FImpValSS, QStringLiteral("valoracionss"));
    for (const char* t : {"FKDV", "Cápsulas", "Alcohol bórico", "Excipientes", "ACIDO BORICO", "Xoán Pérez"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t << "\n" << texto.toStdString();
}

TEST(FormaFarmaceutica, LettersOfTheTable)
{
    struct Caso {
        const char* letra;
        const char* forma;
    };
    const Caso casos[] = {{"A", "Inyectables soluciones"}, {"C", "supositorios"}, {"G", "Cápsulas"},
                          {"M", "Soluciones, alcoholicas"}, {"W", "Jarabes suspensión"}, {"X", ""}, {"g", ""}, {"", ""}};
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
        EXPECT_TRUE(r->variableNames().contains(QStringLiteral("NOMBREFARMACIA")));
    }
}

} // namespace

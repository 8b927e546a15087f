// The printed forms from the windows that print them: the statement from
// the deliveries window and the month control, the summaries from the month
// control (its bar and status), and the main menu's items: each prints
// through the print dialog into a PDF whose figures are checked.
#include "tests/listings/ImpresosMesFixture.h"
#include "tests/support/Guion.h"

#include "app/Entregas.h"
#include "app/Menu.h"
#include "app/Mes.h"
#include "common/Clave.h"
#include "common/Funciones.h"
#include "common/Mensaje.h"
#include "data/DefEnt.h"
#include "data/Rejilla.h"
#include "data/Splash.h"
#include "platform/Text1252.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

namespace {

using namespace impresostest;

// Prints the month's forms from the windows that offer them and checks the text of the single
// resulting PDF. SetUp stores kMes twice: in the current month, which the statement prints as
// 6/2010, and in 5/2010. By the checks, the last number is the line's delivery, and these totals
// are price times quantity: 2 × 10 gives 20,00 in delivery 1, and 3 × 3.33 gives 9,99 in delivery
// 2. MenuImpresosTest reuses this setup and fires menu items by name.
const std::vector<L> kMes = {
    {10, 1, 1, 6500019, 2, "10", "4", "0", "0", 1},
    {20, 1, 1, 6500033, 3, "3.33", "0", "0", "0", 2},
    {110, 1, 1, 6500019, 1, "7.5", "2.25", "0", "0", 2},
};

class VentanasTest : public ImpresosMesTest {
protected:
    void SetUp() override
    {
        ImpresosMesTest::SetUp();
        lineas(kMes);
        lineas(kMes, 201005);
        // A sealed users file with the zones at level 0 (security is off).
        const QStringList zonas{QStringLiteral("Estadillo Castrela"), QStringLiteral("Resumen Económico"),
                                QStringLiteral("Resumen Facturación"), QStringLiteral("Entrada")};
        QStringList l{QStringLiteral("[Zonas]")};
        QString sello;
        for (const QString& z : zonas) {
            l << z + QStringLiteral("=0");
            sello += z + QStringLiteral("0");
        }
        // The seal is the Sha of every zone name followed by its level, all joined: "Estadillo
        // Castrela0Resumen Económico0…".
        l << QStringLiteral("[Usuarios]") << QStringLiteral("[Hash]") << QStringLiteral("Zonas=") + Sha(sello);
        // Written in CP1252, since the zone names carry accented letters.
        env.writeFile(QStringLiteral("nrvusu.ini"), nrv::toCp1252(l.join(QStringLiteral("\r\n"))));
        nrv::Application->CreateForm(Dialogo);
        nrv::Application->CreateForm(FClave);
    }
    void TearDown() override
    {
        // Deleting a null pointer does nothing, so forms a test never created are skipped.
        delete FEntregas.data();
        delete FMes.data();
        delete FMenu.data();
        delete FDefEnt.data();
        delete Splash.data();
        ImpresosMesTest::TearDown();
    }
    QString unico()
    {
        const QStringList pdf = impresos();
        EXPECT_EQ(pdf.size(), 1);
        // Whitespace is collapsed so the checks can match across the PDF's line breaks.
        return pdf.value(0).simplified();
    }
    void muestraMes()
    {
        nrv::Application->CreateForm(FMes);
        FMes->Show();
        ASSERT_TRUE(nrvtest::esperaTexto(FMes->LEstado, QStringLiteral("Meses ya entregados.")));
        // Selects 5/2010, the month holding kMes's history copy, before any button is used.
        ASSERT_TRUE(FMes->MTable.locate(QStringLiteral("Mes"), {201005}));
        FMes->DBGrid->SigueCursor();
    }
};

TEST_F(VentanasTest, DeliveriesPrintTheStatementOfTheDelivery)
{
    nrv::Application->CreateForm(FEntregas);
    FEntregas->Show();
    ASSERT_TRUE(nrvtest::esperaTexto(FEntregas->LEstado, QStringLiteral("Gestión de entregas")));
    FEntregas->EEntrega->setText(QStringLiteral("2"));
    trabajos = 1;
    FEntregas->SBEstadillo->click();
    EXPECT_TRUE(avisos.contains(QStringLiteral("¿Desea imprimir estadillo de la entrega 2?|Estadillo")))
        << avisos.join(u'\n').toStdString() << errores.join(u'\n').toStdString();
    const QString t = unico();
    for (const char* s : {"Estadillo de Entrega", "6/2010", "PENSIONISTAS", "9,99", "MUFACE ACTIVOS", "7,50"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s << "\n" << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("20,00"))) << "delivery 1 is not in it";
    // The statement form keeps the delivery it printed.
    EXPECT_EQ(FEstCastrela->Entrega, 2);
    EXPECT_TRUE(errores.isEmpty()) << errores.join(u'\n').toStdString();
}

TEST_F(VentanasTest, MonthControlPrintsTheChosenMonth)
{
    muestraMes();
    // The text answered to the delivery prompt: "1" prints delivery 1 with 20,00 and no MUFACE
    // line.
    tecleo = QStringLiteral("1");
    trabajos = 1;
    FMes->BEstadillo->click();
    // The prompt's third part is "1" here and also when "2" is typed in the menu test, so it is
    // not the typed answer.
    EXPECT_EQ(entradas, QStringList{QStringLiteral("Estadillo|Entrega|1")});
    EXPECT_EQ(FMes->LEstado->text(), QStringLiteral("Estadillo completado."));
    QString t = unico();
    for (const char* s : {"Estadillo de Entrega", "5/2010", "ACTIVOS", "20,00"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s << "\n" << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("MUFACE")));

    // The whole month (delivery 2 accumulated), in the settings' currency.
    trabajos = 1;
    FMes->BResEcon->click();
    EXPECT_EQ(FMes->LEstado->text(), QStringLiteral("Res. Económico completado."));
    EXPECT_FALSE(FMes->ProgressBar->isVisible());
    EXPECT_EQ(FImpreso->Progreso, nullptr);
    t = unico();
    // 29,99 = 20,00 + 9,99 from delivery 1 and 2, and 37,49 adds the 7,50 of type 110.
    for (const char* s : {"RESUMEN ECONÓMICO", "5/2010", "SERVICIO DE SALUD", "29,99", "MUFACE ACTIVOS", "37,49"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s << "\n" << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("SOE"))) << "before June 2010";

    trabajos = 1;
    FMes->BResFac->click();
    EXPECT_EQ(FMes->LEstado->text(), QStringLiteral("Res. Facturación completado."));
    // After each summary, no progress target is left on the data module or the print form.
    EXPECT_EQ(Datos->Progreso, nullptr);
    EXPECT_EQ(FImpreso->Progreso, nullptr);
    t = unico();
    for (const char* s : {"RESUMEN DE FACTURACIÓN", "5/2010", "Tipo de receta 110: TIPO 110", "7,50"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s << "\n" << t.toStdString();
    EXPECT_TRUE(errores.isEmpty()) << errores.join(u'\n').toStdString();
}

// ---- the main menu ----

class MenuImpresosTest : public VentanasTest {
protected:
    void SetUp() override
    {
        VentanasTest::SetUp();
        nrv::Application->CreateForm(FMenu);
        FMenu->Show();
    }
    // Tries a menu action of that name first, then a tool button; failing both ends the test.
    void dispara(const char* nombre)
    {
        if (QAction* a = FMenu->Item(QString::fromLatin1(nombre))) {
            a->trigger();
            return;
        }
        auto* b = FMenu->findChild<QToolButton*>(QString::fromLatin1(nombre));
        ASSERT_NE(b, nullptr) << nombre;
        b->click();
    }
};

TEST_F(MenuImpresosTest, SummariesOpenTheirDialog)
{
    const std::pair<const char*, const char*> casos[] = {{"MEconomico", "R. Económico"},
                                                         {"MResumen", "R. Facturación"}};
    for (const auto& [item, titulo] : casos) {
        SCOPED_TRACE(item);
        QStringList captions;
        // When FImpreso is shown modally, the responder records its caption, prints from it and
        // answers cancel so the modal call returns. Every other box goes to the fixture's
        // responde.
        nrv::ModalScript::SetResponder([&](const nrv::ModalRequest& r) {
            if (r.widget && r.widget == FImpreso.data()) {
                captions << r.caption;
                FImpreso->show();
                trabajos = 1;
                FImpreso->BImprimir->click();
                FImpreso->hide();
                return nrv::ModalAnswer{nrv::mrCancel, {}};
            }
            return responde(r);
        });
        dispara(item);
        EXPECT_EQ(captions, QStringList{QString::fromUtf8(titulo)});
        const QString t = unico();
        // The dialog's defaults print the current month, 6/2010, including delivery 1's 20,00.
        EXPECT_TRUE(t.contains(QStringLiteral("6/2010"))) << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("20,00"))) << t.toStdString();
    }
}

TEST_F(MenuImpresosTest, StatementAndDefinitions)
{
    tecleo = QStringLiteral("2");
    trabajos = 1;
    dispara("ActEstCastrela");
    EXPECT_EQ(entradas, QStringList{QStringLiteral("Estadillo|Entrega|1")});
    const QString t = unico();
    EXPECT_TRUE(t.contains(QStringLiteral("PENSIONISTAS"))) << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("20,00"))) << "delivery 2 only";

    // Opening the definitions hides the menu, and closing them shows it again.
    dispara("SIDefImpresos");
    ASSERT_TRUE(FDefEnt);
    EXPECT_TRUE(FDefEnt->isVisible());
    EXPECT_FALSE(FMenu->isVisible());
    EXPECT_EQ(FDefEnt->SGCampos->rowCount(), 259);
    FDefEnt->Close();
    EXPECT_TRUE(FMenu->isVisible());
}

} // namespace

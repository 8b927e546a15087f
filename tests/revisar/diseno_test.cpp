// The template list window designs the reports of the rotation, the price
// brackets, the mutual insurers, the bundle review and the billed summary
// on the report of the form that prints each: the designer's preview shows
// that form's data, and what readying it opened or made is undone when the
// designer closes.
#include "app/Revisar.h"
#include "app/RevisarTR.h"
#include "listings/ImpMutuas.h"
#include "listings/ImpRotacion.h"
#include "listings/ImpTramos.h"
#include "listings/LImp.h"
#include "report/TemplateDesigner.h"

#include "tests/listings/ImpresosMesFixture.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace {

using nrv::report::Report;

class DisenoInformesTest : public impresostest::ImpresosMesTest {
protected:
    void TearDown() override
    {
        delete FImpRotacion.data();
        delete FImpTramos.data();
        delete FImprimeMutuas.data();
        delete FRevisar.data();
        delete FRevisarTR.data();
        ImpresosMesTest::TearDown();
    }
};

TEST_F(DisenoInformesTest, PreviewsWithThePrintingFormsData)
{
    // The month: two lines of type 10 and one of the mutual type 110; the
    // history: May 2010.
    lineas({{10, 1, 1, 6543210, 2, "12.50"}, {10, 1, 2, 7123450, 1, "3.00"}, {110, 1, 1, 7110001, 1, "8.00"}});
    lineas({{10, 1, 1, 6100001, 3, "12.50"}, {20, 1, 1, 6100002, 1, "3.00"}}, 201005);

    struct Caso {
        const char* plantilla;
        std::function<Report&()> informe;
        QStringList textos;             // in the preview's pages
        std::function<bool()> deshecho; // once the designer closed
    };
    const QString tramos = env.path(QStringLiteral("tramos.db"));
    const Caso casos[] = {
        {"Rotación",
         []() -> Report& { return FImpRotacion->frReport; },
         {QStringLiteral("De 5/2010 a 5/2010"), QStringLiteral("6100001"), QStringLiteral("ART 6100002")},
         [] { return true; }},
        {"Tramos",
         []() -> Report& { return FImpTramos->frReport; },
         {QStringLiteral("De 5/2010 a 5/2010"), QStringLiteral("15,50")},
         [&tramos] { return !QFile::exists(tramos); }},
        {"Mutuas",
         []() -> Report& { return FImprimeMutuas->frReport; },
         {QStringLiteral("7110001"), QStringLiteral("TIPO 110")},
         [] { return !FImprimeMutuas->Recetas().active() && !Datos->TipoRec.filtered(); }},
        {"Revisión",
         []() -> Report& { return FRevisar->frReport; },
         {QStringLiteral("Mes 6/2010"), QStringLiteral("6543210"), QStringLiteral("7110001")},
         [] { return true; }},
        {"Facturado",
         []() -> Report& { return FRevisarTR->frReport; },
         {QStringLiteral("TIPO 10"), QStringLiteral("TIPO 110"), QStringLiteral("28,00")},
         [] { return !FRevisarTR->MTable.active(); }},
    };

    TFLImp w(nullptr);
    w.AfterConstruction();
    w.show();
    QStringList vistas;
    nrv::ModalScript::SetResponder([&](const nrv::ModalRequest& r) {
        if (r.kind == nrv::ModalKind::Form && r.text == QLatin1String("TemplateDesigner")) {
            qobject_cast<nrv::report::TemplateDesigner*>(r.widget)->preview();
            return nrv::ModalAnswer{nrv::mrCancel, {}};
        }
        if (r.kind == nrv::ModalKind::Form && r.text == QLatin1String("PrintPreview")) {
            vistas << r.caption;
            return nrv::ModalAnswer{nrv::mrCancel, {}};
        }
        return responde(r);
    });
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.plantilla);
        vistas.clear();
        w.Edit->setText(QString::fromUtf8(c.plantilla));
        w.BDisena->click();
        ASSERT_EQ(vistas.size(), 1) << avisos.join(u'\n').toStdString() << errores.join(u'\n').toStdString();
        EXPECT_FALSE(vistas[0].contains(QStringLiteral("sin datos"))) << vistas[0].toStdString();
        const QString texto = rt::allText(c.informe().prepared()).join(u' ');
        for (const QString& t : c.textos)
            EXPECT_TRUE(texto.contains(t)) << t.toStdString() << "\n" << texto.toStdString();
        EXPECT_TRUE(c.deshecho());
    }
    EXPECT_EQ(avisos, QStringList());
    EXPECT_EQ(errores, QStringList());
}

} // namespace

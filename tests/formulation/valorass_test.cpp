// The second family's valuation window through its real controls: the
// three excipient modes, the container of the fee rule, the help key asked
// and the route shown, the formula stored in the second family's tables.
#include "FormulacionFixture.h"

#include "formulation/CreaFM.h"
#include "formulation/Formulas.h"
#include "formulation/NumEdit.h"
#include "formulation/Valorass.h"

#include "engine/MemTable.h"
#include "platform/Format.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace fm;
using fmtest::FormulacionTest;

namespace {

class ValorassTest : public FormulacionTest {
protected:
    void SetUp() override
    {
        FormulacionTest::SetUp();
        // Seeds ComponentesSS.db with five components that the tests refer to by code or name: 11
        // and 12 carry a prompt text, 10 and 12 a route, 13 and 14 neither, and only 13 and 14
        // carry a container code ("X", "O").
        catalogo(QStringLiteral("ComponentesSS.db"),
                 {{10, "ALCOHOL", "0.01", "", false, true, 0, "", "Tópica"},
                  {11, "ACIDO BORICO", "0.02", "", true, true, 0, "Precaución en niños", ""},
                  {12, "EFEDRINA", "0.5", "", true, true, 0, "Sustancia controlada", "Oral"},
                  {13, "AGUA PURIFICADA", "0.001", "X", false, true, 30},
                  {14, "JARABE SIMPLE", "0.003", "O", false, true, 60}});
        // Answers Yes to every FEligeComponenteSS form, so a partial search such as "ALC" in
        // borica resolves to ALCOHOL without asking the script.
        formas[QStringLiteral("FEligeComponenteSS")] = [](QWidget*) { return int(nrv::mrYes); };
        v = Crea(FValorass);
        fmtest::activa(v);
        // Clearing after creation and activation keeps messages raised while the window opens out
        // of every test's record.
        vistos.clear();
    }
    void escribe(QLineEdit* w, const QString& t) { fmtest::escribe(w, t); }
    void componente(const char* busca, const char* cantidad) { fmtest::componente(v, busca, cantidad); }
    void forma(const QString& nombre) { fmtest::forma(v, nombre); }
    // Boric acid (its help key answered Yes) and alcohol (its route shown)
    // up to 50 g.
    void borica()
    {
        // 2 g of boric acid at 0.02 plus "csp 50 g" of alcohol at 0.01 fills the rest: 48 g, so
        // the active ingredient is 2 × 0.02 + 48 × 0.01 = 0,52, the figure every
        // Pomadas/Cremas/Geles case expects.
        componente("11", "2 g");
        componente("ALC", "csp 50 g");
        // Drops the prompts these two entries raise, so callers see only the messages of their own
        // steps.
        vistos.clear();
    }
    // The composition rows of MForComSS as "name|quantity" strings, compared as whole lists.
    QStringList lineas() { return fmtest::lineasDe(DatosFM->MForComSS); }
    // The six totals in a fixed order (active ingredient, fees, excipients, container, VAT, to
    // charge), so each expectation is a single list comparison.
    QStringList cajas()
    {
        QStringList out;
        for (TNumEdit* e : {v->ETImporte, v->EArancel, v->EExcipiente, v->EEnvase, v->EIVA, v->EACobrar})
            out << e->text();
        return out;
    }

    TFValorass* v = nullptr;
};

// Checks the second-family layout right after SetUp: caption, relabelled boxes, visible excipient
// box, hidden insurance/private choice and extra amount, insurance preselected, first group
// "Cápsulas".
TEST_F(ValorassTest, WindowOfTheSecondFamily)
{
    EXPECT_EQ(v->Caption(), QStringLiteral("Valoración - v1.0 KDV, ISFAS y Muface"));
    EXPECT_EQ(v->LTImporte->text(), QStringLiteral("Principio Activo:"));
    EXPECT_EQ(v->LArancel->text(), QStringLiteral("Honorarios:"));
    EXPECT_TRUE(v->EExcipiente->isVisible());
    for (QWidget* w : {static_cast<QWidget*>(v->rbSeguro), static_cast<QWidget*>(v->rbParticular),
                       static_cast<QWidget*>(v->EACobrarE), static_cast<QWidget*>(v->LPta)})
        EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(v->rbSeguro->isChecked());
    EXPECT_EQ(v->cbGrupo->itemText(0), QStringLiteral("Cápsulas"));
}

TEST_F(ValorassTest, ExcipientModes)
{
    struct Caso {
        const char* forma;
        QStringList cajas; // Principio activo, honorarios, excipientes, envase, IVA, a cobrar
    };
    // In every case VAT is 4% of the first four boxes: Pomadas 13,52 → 0,54 and 14,06. Cremas adds
    // 3,00 per gram: 150,00, then 160,52 → 6,42. Geles also charges 1,00 per gram of container:
    // 50,00, then 209,52 → 8,38 and 217,90.
    const Caso casos[] = {
        {"Pomadas", {"0,52", "9,00", "3,00", "1,00", "0,54", "14,06"}},   // a fixed excipient
        {"Cremas", {"0,52", "9,00", "150,00", "1,00", "6,42", "166,94"}}, // per gram
        {"Geles", {"0,52", "9,00", "150,00", "50,00", "8,38", "217,90"}}, // and the container per gram
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.forma);
        // Each case starts from a new formula so the lines and totals of the previous form do not
        // carry over.
        v->NuevaFormulaExecute();
        vistos.clear();
        forma(QString::fromUtf8(k.forma));
        borica();
        EXPECT_EQ(lineas(), (QStringList{QStringLiteral("ACIDO BORICO|2"), QStringLiteral("ALCOHOL|48")}));
        EXPECT_EQ(v->EUniGra->text(), QStringLiteral("50,00"));
        EXPECT_EQ(cajas(), k.cajas);
    }
    // Units of the group: decimals refused as in the first family.
    v->NuevaFormulaExecute();
    vistos.clear();
    forma(QStringLiteral("Cápsulas"));
    componente("11", "0,2 g");
    EXPECT_EQ(v->EUniGra->text(), QStringLiteral("1,00"));
    EXPECT_EQ(v->EExcipiente->text(), QStringLiteral("0,10")); // 1 x 0.1
    escribe(v->EUniGra, QStringLiteral("2,5"));
    // Asserted so that back() is never called on an empty record.
    ASSERT_FALSE(vistos.empty());
    EXPECT_EQ(vistos.back().texto, QStringLiteral("Este grupo de arancel no permite decimales."));
    // 61 is over the limit of 60, so the box is clamped to 60 and the excipient follows it: 60 ×
    // 0,10 = 6,00.
    escribe(v->EUniGra, QStringLiteral("61"));
    EXPECT_EQ(vistos.back().texto, QStringLiteral("La cantidad máxima permitida es: 60."));
    EXPECT_EQ(v->EUniGra->text(), QStringLiteral("60,00"));
    EXPECT_EQ(v->EExcipiente->text(), QStringLiteral("6,00"));
}

TEST_F(ValorassTest, TheFeeRulesContainerReplacesTheContainerRules)
{
    // Water (container "X") and syrup (container "O") make a formula with no active ingredient.
    // Its container comes from the Pomadas fee rule, not from the components' codes.
    forma(QStringLiteral("Pomadas"));
    componente("13", "30 ml");
    componente("14", "20 ml");
    // The container rules would give 0,50 for code "O" and 50 ml.
    EXPECT_EQ(v->EEnvase->text(), QStringLiteral("1,00"));
    // 30 is the value seeded for component 13.
    EXPECT_EQ(v->ECaducidad->text(), QStringLiteral("30"));
    v->ENombre->setText(QStringLiteral("Jarabe"));
    // The first save is refused because neither seeded component so far has the active-ingredient
    // flag that 11 and 12 carry.
    QTest::mouseClick(v->BGuardaFormula, Qt::LeftButton);
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("No puede haber una formula sin Principio Activo.")});
    componente("11", "1 g");
    vistos.clear();
    QTest::mouseClick(v->BGuardaFormula, Qt::LeftButton);
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("Formula agregada con exito")});
    // The stored row keeps group A, container code O, expiry 30 and the insurance flag. All three
    // lines go to ForcomSS.db, and the first family's Formulas.db stays empty.
    EXPECT_EQ(filas(QStringLiteral("FormulasSS.db"),
                    {QStringLiteral("Nombre"), QStringLiteral("Grupo"), QStringLiteral("Envase"),
                     QStringLiteral("Caducidad"), QStringLiteral("Seguro")}),
              QStringList{QStringLiteral("Jarabe|A|O|30|True")});
    EXPECT_EQ(filas(QStringLiteral("ForcomSS.db"), {QStringLiteral("IdTComponente")}).size(), 3);
    EXPECT_TRUE(filas(QStringLiteral("Formulas.db"), {QStringLiteral("Nombre")}).isEmpty());
}

// The cases run in order over one formula, so each case's expected lines include what earlier
// cases added.
TEST_F(ValorassTest, HelpKeyAndRoute)
{
    forma(QStringLiteral("Pomadas"));
    struct Caso {
        const char* nombre;
        const char* componente;
        std::deque<int> respuestas;
        QStringList mensajes;
        QStringList lineas;
    };
    const Caso casos[] = {
        {"help key answered No: the route still shown, nothing added",
         "12",
         {nrv::mrNo},
         {"Sustancia controlada, ¿desea continuar?", "Atención solo para Oral"},
         {}},
        {"help key answered Yes, then the route",
         "12",
         {nrv::mrYes},
         {"Sustancia controlada, ¿desea continuar?", "Atención solo para Oral"},
         {"EFEDRINA|1"}},
        {"no help key: the route, then added", "10", {}, {"Atención solo para Tópica"}, {"EFEDRINA|1", "ALCOHOL|1"}},
        {"already there by name, No: unchanged",
         "10",
         {nrv::mrNo},
         {"Ya existe el componente, ¿desea sustituir?"},
         {"EFEDRINA|1", "ALCOHOL|1"}},
        {"help key and already there, Yes and Yes: replaced",
         "12",
         {nrv::mrYes, nrv::mrOk, nrv::mrYes},
         {"Sustancia controlada, ¿desea continuar?", "Atención solo para Oral",
          "Ya existe el componente, ¿desea sustituir?"},
         {"EFEDRINA|2", "ALCOHOL|1"}},
    };
    const char* cantidad = "1 g";
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nombre);
        // Only the last case switches to 2 g. The change sticks because that case is also the last
        // one, and the new quantity is what turns EFEDRINA|1 into EFEDRINA|2.
        if (QByteArray(k.nombre).startsWith("help key and"))
            cantidad = "2 g";
        escribe(v->EComponente, QString::fromUtf8(k.componente));
        // Answers are queued before the quantity is typed, because the prompts appear when the
        // quantity is entered, in the order: prompt text, route, replace question.
        respuestas = k.respuestas;
        escribe(v->ECantidad, QString::fromUtf8(cantidad));
        EXPECT_EQ(mensajes(), k.mensajes);
        EXPECT_EQ(lineas(), k.lineas);
        // The component box is emptied whether or not the line was added.
        EXPECT_TRUE(v->EComponente->text().isEmpty());
    }
    // Neither key nor route: added without a word.
    escribe(v->EComponente, QStringLiteral("13"));
    escribe(v->ECantidad, QStringLiteral("1 ml"));
    EXPECT_TRUE(mensajes().isEmpty());
    // An unknown code fails on the code entry alone, before any quantity is typed.
    escribe(v->EComponente, QStringLiteral("999"));
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("No se ha encontado el Identificador de componente KDV")});
}

TEST_F(ValorassTest, NewFormulaZeroesTheExcipientAndASavedOneComesBack)
{
    forma(QStringLiteral("Pomadas"));
    borica();
    v->ENombre->setText(QStringLiteral("Borica"));
    QTest::mouseClick(v->BGuardaFormula, Qt::LeftButton);
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("Formula agregada con exito")});
    // Button1 asks for confirmation before zeroing all six boxes.
    QTest::mouseClick(v->Button1, Qt::LeftButton);
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("¿Esta seguro de querer empezar una nueva Formula?")});
    EXPECT_EQ(cajas(), QStringList(6, QStringLiteral("0,00")));
    // Registered only after the save, so the FFormulasSS picker answers Yes just for the load,
    // which brings back the saved name, lines and Pomadas totals.
    formas[QStringLiteral("FFormulasSS")] = [](QWidget*) { return int(nrv::mrYes); };
    QTest::mouseClick(v->Button2, Qt::LeftButton);
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("FFormulasSS")});
    EXPECT_EQ(v->ENombre->text(), QStringLiteral("Borica"));
    EXPECT_EQ(lineas(), (QStringList{QStringLiteral("ACIDO BORICO|2"), QStringLiteral("ALCOHOL|48")}));
    EXPECT_EQ(cajas(), (QStringList{QStringLiteral("0,52"), QStringLiteral("9,00"), QStringLiteral("3,00"),
                                    QStringLiteral("1,00"), QStringLiteral("0,54"), QStringLiteral("14,06")}));
}

TEST_F(ValorassTest, AFailedStoreIsShownOnceAndNotAsASuccess)
{
    forma(QStringLiteral("Pomadas"));
    borica();
    // The same component twice breaks the composition's key.
    DatosFM->MForComSS.first();
    TComponente c;
    DatosFM->MForComACompSS(c);
    c.Nombre = QStringLiteral("OTRO NOMBRE");
    DatosFM->MForComSS.append();
    DatosFM->CompAMForComSS(c);
    DatosFM->MForComSS.post();
    v->ENombre->setText(QStringLiteral("Mala"));
    QTest::mouseClick(v->BGuardaFormula, Qt::LeftButton);
    const QStringList m = mensajes();
    // Exactly one message: the error, with no success text after it. All messages are joined into
    // the failure output.
    ASSERT_EQ(m.size(), 1) << m.join(u'|').toStdString();
    EXPECT_TRUE(m[0].startsWith(QStringLiteral("Error agregando formula: "))) << m[0].toStdString();
    // The failed store leaves no formula row behind.
    EXPECT_TRUE(filas(QStringLiteral("FormulasSS.db"), {QStringLiteral("Nombre")}).isEmpty());
}

} // namespace

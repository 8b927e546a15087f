// The first family's valuation window, driven through its real controls
// offscreen: whole valuations keyed in, saved and loaded back, bad input,
// keys, the Factor P, the help and the menu entries that open it.
#include "FormulacionFixture.h"

#include "formulation/Ayuda.h"
#include "formulation/CreaFM.h"
#include "formulation/Entradas.h"
#include "formulation/FactorP.h"
#include "formulation/Formulas.h"
#include "formulation/NumEdit.h"
#include "formulation/Valora.h"

#include "data/Rejilla.h"
#include "engine/MemTable.h"
#include "platform/Format.h"
#include "platform/Text1252.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace fm;
using fmtest::FormulacionTest;

namespace {

// Opens the first family's valuation window before each test. It gives the tests shorthand for
// typing into the window's fields and for reading back its rows, amount boxes and error boxes.
class ValoraTest : public FormulacionTest {
protected:
    void SetUp() override
    {
        FormulacionTest::SetUp();
        // The component chooser answers Yes, so typing part of a name picks a component without a
        // dialog waiting for input.
        formas[QStringLiteral("FEligeComponente")] = [](QWidget*) { return int(nrv::mrYes); };
        v = Crea(FValora);
        fmtest::activa(v);
        // Anything shown while creating and activating the window is dropped, so each test sees
        // only the boxes its own actions raise.
        vistos.clear();
    }
    void TearDown() override
    {
        // HelpOpensAtTheContext installs a viewer lambda that captures its locals by reference;
        // resetting the hook here keeps the lambda from outliving them.
        FijaVisorAyuda({});
        FormulacionTest::TearDown();
    }

    void escribe(QLineEdit* w, const QString& t) { fmtest::escribe(w, t); }
    void componente(const char* busca, const char* cantidad) { fmtest::componente(v, busca, cantidad); }
    void forma(const QString& nombre) { fmtest::forma(v, nombre); }
    // Salicylic ointment: 5 % of acid, vaseline up to 100 g.
    void pomada()
    {
        forma(QStringLiteral("Pomadas"));
        componente("1", "5 %");
        // csp fills up to 100 g, so once the acid's 5 % is resolved the vaseline takes 100 − 5 =
        // 95 g.
        componente("VAS", "csp 100 g");
        // Typing VAS goes through the chooser. Its record is cleared so that tests built on this
        // formula start with no messages.
        vistos.clear();
    }
    // The working rows as "name|ValorN" texts.
    QStringList lineas() { return fmtest::lineasDe(DatosFM->MForCom); }
    // The order is fixed because every expected list below is compared with it element by element.
    QStringList cajas()
    {
        QStringList out;
        for (TNumEdit* e : {v->EGrCC, v->EUniGra, v->ETImporte, v->EArancel, v->EEnvase, v->EIVA, v->EACobrar})
            out << e->text();
        return out;
    }
    // The peseta counterparts of five euro boxes, shown as whole numbers with '.' grouping
    // thousands.
    QStringList pesetas()
    {
        QStringList out;
        for (TNumEdit* e : {v->ETImporteE, v->EArancelE, v->EEnvaseE, v->EIVAE, v->EACobrarE})
            out << e->text();
        return out;
    }
    // Only error boxes are kept; plain message boxes and questions are left out.
    QStringList errores()
    {
        QStringList out;
        for (const Visto& x : vistos)
            if (x.kind == nrv::ModalKind::ErrorBox)
                out << x.texto;
        return out;
    }

    // Set in SetUp. The menu test expects FValora to still hold this same window.
    TFValora* v = nullptr;
};

// Pins the state the window opens in. Later tests rely on it; for example, the new-formula test
// expects Cápsulas to be selected again.
TEST_F(ValoraTest, WindowAsCreated)
{
    EXPECT_EQ(v->Caption(), QStringLiteral("Valoración - v1.0.0.9"));
    QStringList grupos;
    for (int i = 0; i < v->cbGrupo->count(); ++i)
        grupos << v->cbGrupo->itemText(i);
    EXPECT_EQ(grupos, (QStringList{QStringLiteral("Cápsulas"), QStringLiteral("Jarabes"), QStringLiteral("Pomadas"),
                                   QStringLiteral("Sin regla")}));
    EXPECT_EQ(v->cbGrupo->currentIndex(), 0);
    EXPECT_TRUE(v->rbSeguro->isChecked());
    EXPECT_EQ(v->EFactorP->text(), QStringLiteral("1,5000"));
    EXPECT_TRUE(v->EArancel->isReadOnly());
    EXPECT_EQ(v->Button1->text(), QStringLiteral("Nueva &Formula"));
    EXPECT_EQ(v->Button2->text(), QStringLiteral("Formula Guardada"));
    EXPECT_EQ(v->BGuardaFormula->text(), QStringLiteral("Guardar Formula"));
    EXPECT_EQ(v->NuevaFormula->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(v->Imprimir->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_FALSE(v->EExcipiente->isVisible());
    EXPECT_TRUE(v->EACobrarE->isVisible());
}

// Worked example for the ointment. Ingredients cost 5 × 0,05 + 95 × 0,01 = 1,20, and the fee is
// 1,5 × 10,5 = 15,75. VAT of 0,68 matches 4 % of 16,95 = 0,678, and the total is 17,63. Each
// peseta box is its euro amount times 166,386, rounded: 1,20 → 199,66 → 200.
TEST_F(ValoraTest, KeyedValuationInsuredThenPrivate)
{
    forma(QStringLiteral("Pomadas"));
    // A numeric id fills the name and price at once and moves focus to the quantity. After the
    // quantity, the entry line empties and focus returns to the component, ready for the next one.
    escribe(v->EComponente, QStringLiteral("1"));
    EXPECT_EQ(v->EComponente->text(), QStringLiteral("ACIDO SALICILICO"));
    EXPECT_EQ(v->EPrecio->text(), QStringLiteral("0,0500"));
    EXPECT_EQ(QApplication::focusWidget(), v->ECantidad);
    escribe(v->ECantidad, QStringLiteral("5 %"));
    EXPECT_EQ(QApplication::focusWidget(), v->EComponente);
    EXPECT_TRUE(v->EComponente->text().isEmpty());
    // Text that is not an id goes through the chooser, answered Yes in SetUp.
    escribe(v->EComponente, QStringLiteral("vas"));
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("FEligeComponente")});
    EXPECT_EQ(v->EComponente->text(), QStringLiteral("VASELINA"));
    escribe(v->ECantidad, QStringLiteral("csp 100 g"));

    EXPECT_EQ(lineas(), (QStringList{QStringLiteral("ACIDO SALICILICO|5"), QStringLiteral("VASELINA|95")}));
    EXPECT_EQ(cajas(), (QStringList{QStringLiteral("100,00"), QStringLiteral("100,00"), QStringLiteral("1,20"),
                                    QStringLiteral("15,75"), QStringLiteral("0,00"), QStringLiteral("0,68"),
                                    QStringLiteral("17,63")}));
    EXPECT_EQ(pesetas(), (QStringList{QStringLiteral("200"), QStringLiteral("2.621"), QStringLiteral("0"),
                                      QStringLiteral("113"), QStringLiteral("2.933")}));
    EXPECT_EQ(v->ECaducidad->text(), QStringLiteral("90"));

    // A smaller quantity to prepare: the first bracket, the rows scaled.
    escribe(v->EUniGra, QStringLiteral("50"));
    EXPECT_EQ(QApplication::focusWidget(), v->BGuardaFormula);
    // 50 halves every row (ingredients 0,60) and lowers the fee to 12,00. The total is 0,60 +
    // 12,00 + 0,504 = 13,10. Focus moves to the save button.
    EXPECT_EQ(cajas(), (QStringList{QStringLiteral("100,00"), QStringLiteral("50,00"), QStringLiteral("0,60"),
                                    QStringLiteral("12,00"), QStringLiteral("0,00"), QStringLiteral("0,50"),
                                    QStringLiteral("13,10")}));

    // Private: the other factor, fee and container open to a hand value.
    QTest::mouseClick(v->rbParticular, Qt::LeftButton);
    // The fee scales with the factor: 12,00 × 2 / 1,5 = 16,00. The total is 0,60 + 16,00 + 0,664 =
    // 17,26.
    EXPECT_EQ(v->EFactorP->text(), QStringLiteral("2,0000"));
    EXPECT_FALSE(v->EArancel->isReadOnly());
    EXPECT_EQ(v->EArancel->text(), QStringLiteral("16,00"));
    EXPECT_EQ(v->EACobrar->text(), QStringLiteral("17,26"));
    // A hand-keyed fee replaces the computed one: (0,60 + 20) × 1,04 = 21,42.
    escribe(v->EArancel, QStringLiteral("20"));
    EXPECT_EQ(QApplication::focusWidget(), v->EEnvase);
    EXPECT_EQ(v->EACobrar->text(), QStringLiteral("21,42"));
    // Above the last bracket a private customer is extrapolated.
    escribe(v->EUniGra, QStringLiteral("150"));
    // A private customer may go past the last bracket: the fee keeps growing (26 at 150), the
    // quantity is kept, and no message appears.
    EXPECT_EQ(QApplication::focusWidget(), v->EArancel);
    EXPECT_EQ(v->EArancel->Importe(), nrv::Currency::fromUnits(26));
    EXPECT_EQ(v->EUniGra->text(), QStringLiteral("150,00"));
    EXPECT_TRUE(mensajes().isEmpty());

    // Insured again: the maximum of the group, with its message.
    QTest::mouseClick(v->rbSeguro, Qt::LeftButton);
    // Switching back to insured re-checks the quantity. 150 exceeds the group's maximum, so it is
    // clamped to 100 and the amounts return to the first example's.
    EXPECT_EQ(errores(), QStringList{QStringLiteral("La cantidad máxima permitida es: 100.")});
    EXPECT_EQ(v->EUniGra->text(), QStringLiteral("100,00"));
    EXPECT_EQ(v->EArancel->text(), QStringLiteral("15,75"));
    EXPECT_EQ(v->EACobrar->text(), QStringLiteral("17,63"));
}

// Capsules are counted in units, so EGrCC holds the weight of one unit, 0,2 + 0,3 = 0,50 g, and
// one unit is prepared.
TEST_F(ValoraTest, UnitFormsAndTheirBrackets)
{
    forma(QStringLiteral("Cápsulas"));
    componente("1", "0,2 g");
    componente("2", "0,3 g");
    EXPECT_EQ(v->EGrCC->text(), QStringLiteral("0,50"));
    EXPECT_EQ(v->EUniGra->text(), QStringLiteral("1,00"));
    EXPECT_EQ(v->EArancel->text(), QStringLiteral("3,75"));
    struct Caso {
        const char* cantidad;
        const char* error;
        const char* uniGra;
        const char* arancel;
        const char* aCobrar;
    };
    // Cases run in order on the same window, each starting from what the previous one left. The
    // fee steps between brackets at 20 and 21 units. 61 is clamped to 60. 2,5 is refused and the
    // quantity is reset to 1,00, while the fee and total keep the previous case's values.
    const Caso casos[] = {
        {"20", nullptr, "20,00", "18,00", "18,99"},
        {"21", nullptr, "21,00", "18,38", "19,39"},
        {"60", nullptr, "60,00", "33,00", "35,13"},
        {"61", "La cantidad máxima permitida es: 60.", "60,00", "33,00", "35,13"},
        {"2,5", "Este grupo de arancel no permite decimales.", "1,00", "33,00", "35,13"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.cantidad);
        vistos.clear();
        escribe(v->EUniGra, QString::fromUtf8(k.cantidad));
        EXPECT_EQ(errores(), k.error ? QStringList{QString::fromUtf8(k.error)} : QStringList{});
        EXPECT_EQ(v->EUniGra->text(), QString::fromUtf8(k.uniGra));
        EXPECT_EQ(v->EArancel->text(), QString::fromUtf8(k.arancel));
        EXPECT_EQ(v->EACobrar->text(), QString::fromUtf8(k.aCobrar));
    }
}

TEST_F(ValoraTest, SavedFormulaLoadsBackAtTodaysPrices)
{
    pomada();
    // textos answers the name prompt, which is the first of the two messages checked next.
    textos = {QStringLiteral("Pomada salicilica")};
    QTest::mouseClick(v->BGuardaFormula, Qt::LeftButton);
    EXPECT_EQ(mensajes(),
              (QStringList{QStringLiteral("Introduzca nombre"), QStringLiteral("Formula agregada con exito")}));
    EXPECT_EQ(v->ENombre->text(), QStringLiteral("Pomada salicilica"));
    const QStringList campos = {QStringLiteral("IdFormula"), QStringLiteral("Nombre"),   QStringLiteral("Grupo"),
                                QStringLiteral("Cantidad"),  QStringLiteral("Unidades"), QStringLiteral("Precio"),
                                QStringLiteral("PA"),        QStringLiteral("Seguro"),   QStringLiteral("Caducidad")};
    // Stored fields: group letter A, quantity 100, price 1,2 (the ingredient cost), active
    // ingredient and insured both true, expiry 90.
    EXPECT_EQ(filas(QStringLiteral("Formulas.db"), campos),
              QStringList{QStringLiteral("1|Pomada salicilica|A|100|5|1,2|True|True|90")});
    // One row per component. The vaseline row keeps its csp flag and its typed 100 rather than the
    // resolved 95.
    EXPECT_EQ(filas(QStringLiteral("Forcom.db"),
                    {QStringLiteral("IdFormula"), QStringLiteral("IdTComponente"), QStringLiteral("Cantidad"),
                     QStringLiteral("Unidades"), QStringLiteral("CSP")}),
              (QStringList{QStringLiteral("1|1|5|6|False"), QStringLiteral("1|2|100|1|True")}));

    // A new formula asks first, then clears everything.
    QTest::mouseClick(v->Button1, Qt::LeftButton);
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("¿Esta seguro de querer empezar una nueva Formula?")});
    EXPECT_TRUE(lineas().isEmpty());
    // The first form is selected again: counted in units, one to prepare.
    EXPECT_EQ(v->cbGrupo->currentText(), QStringLiteral("Cápsulas"));
    EXPECT_EQ(cajas(), (QStringList{QStringLiteral("0,00"), QStringLiteral("1,00"), QStringLiteral("0,00"),
                                    QStringLiteral("0,00"), QStringLiteral("0,00"), QStringLiteral("0,00"),
                                    QStringLiteral("0,00")}));
    EXPECT_TRUE(v->ENombre->text().isEmpty());

    // Loaded back through the list: the same amounts.
    formas[QStringLiteral("FFormulas")] = [](QWidget*) { return int(nrv::mrYes); };
    // Loading back recomputes from the stored rows and gives the same amounts as before saving.
    QTest::mouseClick(v->Button2, Qt::LeftButton);
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("FFormulas")});
    EXPECT_EQ(v->cbGrupo->currentText(), QStringLiteral("Pomadas"));
    EXPECT_EQ(v->ENombre->text(), QStringLiteral("Pomada salicilica"));
    EXPECT_EQ(v->ECaducidad->text(), QStringLiteral("90"));
    EXPECT_EQ(lineas(), (QStringList{QStringLiteral("ACIDO SALICILICO|5"), QStringLiteral("VASELINA|95")}));
    EXPECT_EQ(cajas(), (QStringList{QStringLiteral("100,00"), QStringLiteral("100,00"), QStringLiteral("1,20"),
                                    QStringLiteral("15,75"), QStringLiteral("0,00"), QStringLiteral("0,68"),
                                    QStringLiteral("17,63")}));
    EXPECT_FALSE(DatosFM->QComponentes->active()); // the list's query is closed afterwards

    // A dearer vaseline: loading again asks, and prices at today's price.
    {
        eng::Table t(db(), QStringLiteral("Componentes.db"));
        t.open();
        ASSERT_TRUE(t.locate(QStringLiteral("IdComponente"), {2}));
        t.edit();
        t.field(QStringLiteral("Precio")).set(nrv::Currency::parseDecimal(QStringLiteral("0.02")));
        t.post();
    }
    // With a formula already loaded, loading again asks before discarding it. Prices are read from
    // Componentes.db at load time: 5 × 0,05 + 95 × 0,02 = 2,15, and the total is (2,15 + 15,75) ×
    // 1,04 = 18,616, shown as 18,62.
    QTest::mouseClick(v->Button2, Qt::LeftButton);
    EXPECT_EQ(mensajes(), (QStringList{QStringLiteral("FFormulas"),
                                       QStringLiteral("¿Esta seguro de querer borrar la formula actual?")}));
    EXPECT_EQ(v->ETImporte->text(), QStringLiteral("2,15"));
    EXPECT_EQ(v->EACobrar->text(), QStringLiteral("18,62"));

    // Saved again under its name in other capitals: asked, No keeps it.
    v->ENombre->setText(QStringLiteral("POMADA SALICILICA"));
    // The name match ignores case, so the capitalised name still finds the saved formula. No
    // leaves its row and price unchanged.
    respuestas = {nrv::mrNo};
    QTest::mouseClick(v->BGuardaFormula, Qt::LeftButton);
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("Ya existe una formula con ese nombre ¿Desea sustituir?")});
    EXPECT_EQ(filas(QStringLiteral("Formulas.db"), {QStringLiteral("IdFormula"), QStringLiteral("Precio")}),
              QStringList{QStringLiteral("1|1,2")});
    // Yes replaces it: one formula, a new id, its lines once.
    QTest::mouseClick(v->BGuardaFormula, Qt::LeftButton);
    // Yes removes the old formula and inserts it again under id 2 with the new price. Its
    // component rows are rewritten rather than added to the old ones.
    EXPECT_EQ(mensajes(), (QStringList{QStringLiteral("Ya existe una formula con ese nombre ¿Desea sustituir?"),
                                       QStringLiteral("Formula agregada con exito")}));
    EXPECT_EQ(filas(QStringLiteral("Formulas.db"),
                    {QStringLiteral("IdFormula"), QStringLiteral("Nombre"), QStringLiteral("Precio")}),
              QStringList{QStringLiteral("2|POMADA SALICILICA|2,15")});
    EXPECT_EQ(filas(QStringLiteral("Forcom.db"), {QStringLiteral("IdFormula"), QStringLiteral("IdTComponente")}),
              (QStringList{QStringLiteral("2|1"), QStringLiteral("2|2")}));
}

TEST_F(ValoraTest, EmptyNameIsRefused)
{
    pomada();
    textos = {QString()};
    QTest::mouseClick(v->BGuardaFormula, Qt::LeftButton);
    // The name prompt is the first record. An empty answer adds an error-icon box, and nothing is
    // written.
    ASSERT_EQ(vistos.size(), 2u);
    EXPECT_EQ(vistos[1].texto, QStringLiteral("Se debe introducir un nombre"));
    EXPECT_EQ(vistos[1].icono, nrv::ModalIcon::Error);
    EXPECT_TRUE(filas(QStringLiteral("Formulas.db"), {QStringLiteral("Nombre")}).isEmpty());
}

TEST_F(ValoraTest, InsuredFormulasNeedCoveredActiveIngredients)
{
    forma(QStringLiteral("Pomadas"));
    componente("2", "50 g");
    // These checks come before the name prompt, since neither refused save shows it. Vaseline
    // alone has no active ingredient, and adding CODEINA brings one that is refused by name for
    // insured formulas.
    QTest::mouseClick(v->BGuardaFormula, Qt::LeftButton);
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("No puede haber una formula sin Principio Activo.")});
    componente("5", "1 g");
    QTest::mouseClick(v->BGuardaFormula, Qt::LeftButton);
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("'CODEINA' no se puede usar en formulas para la S.S.")});
    EXPECT_TRUE(filas(QStringLiteral("Formulas.db"), {QStringLiteral("Nombre")}).isEmpty());
    // A private customer may have them.
    QTest::mouseClick(v->rbParticular, Qt::LeftButton);
    v->ENombre->setText(QStringLiteral("Particular"));
    vistos.clear();
    // With ENombre already filled, no prompt appears, and the saved row records PA true and Seguro
    // false.
    QTest::mouseClick(v->BGuardaFormula, Qt::LeftButton);
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("Formula agregada con exito")});
    EXPECT_EQ(filas(QStringLiteral("Formulas.db"),
                    {QStringLiteral("Nombre"), QStringLiteral("PA"), QStringLiteral("Seguro")}),
              QStringList{QStringLiteral("Particular|True|False")});
}

TEST_F(ValoraTest, BadInputLeavesTheFormulaAsItWas)
{
    pomada();
    const QStringList antes = lineas();
    const QStringList importes = cajas();
    vistos.clear();
    struct Caso {
        const char* nombre;
        const char* componente;
        const char* cantidad; // nullptr: only the component is keyed
        const char* mensaje;
        bool error; // an error box rather than a plain one
    };
    // Each case must show exactly one box and leave the rows, amounts and typed text untouched. Id
    // 3 resolves to AGUA CONSERVANTE before the bad quantity is keyed. Only the unknown id gives a
    // plain box instead of an error box.
    const Caso casos[] = {
        {"unknown id", "999", nullptr, "No se ha encontado el Identificador de componente", false},
        {"unknown unit", "3", "10 u", "No se reconoce la entrada.", true},
        {"no number", "3", "ml", "Falta indicar la cantidad.", true},
        {"no unit", "3", "100", "Falta indicar las unidades.", true},
        {"no quantity", "3", "", "No se reconoce la entrada.", true},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nombre);
        escribe(v->EComponente, QString::fromUtf8(k.componente));
        if (k.cantidad)
            escribe(v->ECantidad, QString::fromUtf8(k.cantidad));
        ASSERT_EQ(vistos.size(), 1u);
        EXPECT_EQ(vistos[0].texto, QString::fromUtf8(k.mensaje));
        EXPECT_EQ(vistos[0].kind, k.error ? nrv::ModalKind::ErrorBox : nrv::ModalKind::MessageBox);
        vistos.clear();
        EXPECT_EQ(lineas(), antes);
        EXPECT_EQ(cajas(), importes);
        // The entry line keeps what was typed.
        EXPECT_EQ(v->EComponente->text(),
                  k.cantidad ? QStringLiteral("AGUA CONSERVANTE") : QString::fromUtf8(k.componente));
        if (k.cantidad) {
            EXPECT_EQ(v->ECantidad->text(), QString::fromUtf8(k.cantidad));
        }
    }
    // A name the chooser is left without: nothing chosen.
    formas[QStringLiteral("FEligeComponente")] = [](QWidget*) { return int(nrv::mrCancel); };
    // Cancelling the chooser keeps the typed text and adds no component.
    escribe(v->EComponente, QStringLiteral("ZZZ"));
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("FEligeComponente")});
    EXPECT_EQ(v->EComponente->text(), QStringLiteral("ZZZ"));
    // A form whose group has no fee rule.
    forma(QStringLiteral("Sin regla"));
    // A form without a fee rule is reported in an error box, and the rows are left as they were.
    EXPECT_EQ(errores(), QStringList{QStringLiteral("Error grave: No se ha econtrado regla de arancel.")});
    EXPECT_EQ(lineas(), antes);
}

TEST_F(ValoraTest, KeysEntryLineReplaceAndDelete)
{
    forma(QStringLiteral("Pomadas"));
    componente("1", "10 g");
    componente("2", "30 g");
    // A double click brings the row into the entry line; Enter replaces it.
    DatosFM->MForCom.first();
    // SigueCursor moves the grid to the table's current row, so the double click acts on the first
    // component.
    v->RxDBGrid->SigueCursor();
    v->RxDBGridDblClick();
    EXPECT_EQ(v->EComponente->text(), QStringLiteral("ACIDO SALICILICO"));
    EXPECT_EQ(v->ECantidad->text(), QStringLiteral("10,00 g"));
    escribe(v->ECantidad, QStringLiteral("20 g"));
    // The component already exists, so Enter asks to replace it; the new 20 g raises the total to
    // 20 + 30 = 50.
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("Ya existe el componente, ¿desea sustituir?")});
    EXPECT_EQ(lineas(), (QStringList{QStringLiteral("ACIDO SALICILICO|20"), QStringLiteral("VASELINA|30")}));
    EXPECT_EQ(v->EUniGra->text(), QStringLiteral("50,00"));
    // "+" jumps to the quantity to prepare; Escape goes back.
    v->EComponente->setFocus();
    // '+' in the component box clears it and jumps to the quantity to prepare.
    QTest::keyClick(v->EComponente, Qt::Key_Plus);
    EXPECT_EQ(QApplication::focusWidget(), v->EUniGra);
    EXPECT_TRUE(v->EComponente->text().isEmpty());
    v->ECantidad->setText(QStringLiteral("1 g"));
    v->EComponente->setText(QStringLiteral("x"));
    v->ECantidad->setFocus();
    QTest::keyClick(v->ECantidad, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), v->EComponente);
    // Entering the quantity with no component goes back to the component.
    v->EComponente->clear();
    v->ECantidad->setFocus();
    // Focusing the quantity while the component box is empty sends focus straight back to the
    // component.
    EXPECT_EQ(QApplication::focusWidget(), v->EComponente);

    // Deleting the vaseline: asked; the formula and its quantity follow.
    DatosFM->MForCom.last();
    v->RxDBGrid->SigueCursor();
    QTest::mouseClick(v->BBBorrar, Qt::LeftButton);
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("¿Esta seguro de querer borrar el componente?")});
    // 20 g of acid remain: weight and quantity are 20,00, and ingredients cost 20 × 0,05 = 1,00.
    EXPECT_EQ(lineas(), QStringList{QStringLiteral("ACIDO SALICILICO|20")});
    EXPECT_EQ(v->EGrCC->text(), QStringLiteral("20,00"));
    EXPECT_EQ(v->EUniGra->text(), QStringLiteral("20,00"));
    EXPECT_EQ(v->ETImporte->text(), QStringLiteral("1,00"));
    // No keeps the row.
    respuestas = {nrv::mrNo};
    // The Delete key asks the same question as the button, and No keeps the row.
    QTest::keyClick(v->RxDBGrid, Qt::Key_Delete);
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("¿Esta seguro de querer borrar el componente?")});
    EXPECT_EQ(lineas().size(), 1);
    // Escape in the component box closes the window.
    v->EComponente->setFocus();
    QTest::keyClick(v->EComponente, Qt::Key_Escape);
    // Escape in the component box closes the window rather than just clearing the entry.
    EXPECT_FALSE(v->isVisible());
}

TEST_F(ValoraTest, ReplaceButtonValuesAtOnce)
{
    pomada();
    escribe(v->EComponente, QStringLiteral("2"));
    v->ECantidad->setText(QStringLiteral("csp 50 g"));
    // Sustituir replaces the vaseline row with csp 50 g and values at once: the acid's 5 % becomes
    // 2,5 g, vaseline 47,5 g, and the fee is the first bracket's 12,00.
    QTest::mouseClick(v->BBSustituir, Qt::LeftButton);
    EXPECT_EQ(lineas(), (QStringList{QStringLiteral("ACIDO SALICILICO|2,5"), QStringLiteral("VASELINA|47,5")}));
    EXPECT_EQ(v->EGrCC->text(), QStringLiteral("50,00"));
    EXPECT_EQ(v->EArancel->text(), QStringLiteral("12,00"));
}

TEST_F(ValoraTest, FactorPChangedFromTheWindow)
{
    pomada();
    // The factor window is driven directly: a new insured factor is set and its accept handler is
    // called before returning Ok.
    formas[QStringLiteral("FFactorP")] = [](QWidget* w) {
        auto* f = static_cast<TFFactorP*>(w);
        f->ESeguro->SetValor(1.25);
        f->Button1Click();
        return int(nrv::mrOk);
    };
    v->CambiaFactorP->trigger();
    EXPECT_EQ(v->EFactorP->text(), QStringLiteral("1,2500"));
    EXPECT_EQ(v->EArancel->text(), QStringLiteral("13,13")); // 1.25 x 10.5
    // The new factor is written to the ini file in Windows-1252, with a comma as decimal mark and
    // a CRLF ending.
    EXPECT_TRUE(
        nrv::fromCp1252(env.readFile(QStringLiteral("nrvfm.ini"))).contains(QStringLiteral("FPSeguro=1,25\r\n")));
}

TEST_F(ValoraTest, HelpOpensAtTheContext)
{
    QList<QUrl> abiertas;
    bool visor = true;
    // The hook records each URL and reports success while visor is true. F1 opens the help context
    // of the focused control.
    FijaVisorAyuda([&](const QUrl& u) {
        abiertas << u;
        return visor;
    });
    v->ECantidad->setFocus();
    QTest::keyClick(v->ECantidad, Qt::Key_F1);
    v->BBBorrar->setFocus();
    QTest::keyClick(v->BBBorrar, Qt::Key_F1);
    ASSERT_EQ(abiertas.size(), 2);
    EXPECT_EQ(abiertas[0].fragment(), QStringLiteral("contexto1"));
    EXPECT_EQ(abiertas[1].fragment(), QStringLiteral("contexto100"));
    // The first URL points at a local page that holds the anchors for all three contexts.
    QFile pagina(abiertas[0].toLocalFile());
    ASSERT_TRUE(pagina.open(QIODevice::ReadOnly));
    const QByteArray html = pagina.readAll();
    for (const char* id : {"id=\"contexto1\"", "id=\"contexto100\"", "id=\"contexto110\""})
        EXPECT_TRUE(html.contains(id)) << id;
    EXPECT_TRUE(mensajes().isEmpty());
    // A page in the data directory comes first; no viewer: said so.
    env.writeFile(QStringLiteral("Formulacion.html"), "<html></html>");
    visor = false;
    QTest::keyClick(v->BBBorrar, Qt::Key_F1);
    // A Formulacion.html in the data directory is opened instead. When the viewer fails, the
    // message names that file.
    EXPECT_EQ(abiertas.last().toLocalFile(),
              QFileInfo(env.path(QStringLiteral("Formulacion.html"))).absoluteFilePath());
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("No se ha podido abrir la ayuda ") +
                                      QFileInfo(env.path(QStringLiteral("Formulacion.html"))).absoluteFilePath() +
                                      QStringLiteral(": no hay visor de ayuda instalado.")});
}

TEST_F(ValoraTest, MenuEntriesOpenTheirWindows)
{
    // A bare form named FMenu is shown, so the entries' effect on the main menu can be observed.
    auto* menu = new nrv::TForm(nrv::Application);
    menu->SetName(QStringLiteral("FMenu"));
    menu->show();
    std::map<QString, bool> menuVisible;
    for (const char* n : {"FValora", "FGalenicos", "FValorass", "FFormulas", "FComponentes", "FFactorP"})
        formas[QString::fromLatin1(n)] = [&menuVisible, menu, n](QWidget*) {
            menuVisible[QString::fromLatin1(n)] = menu->isVisible();
            return int(nrv::mrCancel);
        };
    EXPECT_EQ(Entradas(),
              (QStringList{QStringLiteral("MNuevaFormula"), QStringLiteral("MPGalnicos"), QStringLiteral("N3"),
                           QStringLiteral("MFormulas"), QStringLiteral("MComponentes"), QStringLiteral("MFactorP")}));
    for (const QString& e : Entradas())
        EXPECT_TRUE(EjecutaEntrada(e)) << e.toStdString();
    // A name that is not in the list returns false and opens nothing.
    EXPECT_FALSE(EjecutaEntrada(QStringLiteral("MUtilidades")));
    EXPECT_EQ(mensajes(),
              (QStringList{QStringLiteral("FValora"), QStringLiteral("FGalenicos"), QStringLiteral("FValorass"),
                           QStringLiteral("FFormulas"), QStringLiteral("FComponentes"), QStringLiteral("FFactorP")}));
    // Only the valuations hide the main menu, and show it again.
    EXPECT_FALSE(menuVisible[QStringLiteral("FValora")]);
    EXPECT_FALSE(menuVisible[QStringLiteral("FValorass")]);
    EXPECT_TRUE(menuVisible[QStringLiteral("FGalenicos")]);
    EXPECT_TRUE(menuVisible[QStringLiteral("FFormulas")]);
    EXPECT_TRUE(menuVisible[QStringLiteral("FComponentes")]);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(FValora.data(), v); // kept, not made again
}

} // namespace

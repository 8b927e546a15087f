// The saved formula lists: the composition follows the current formula,
// deleting (refused for a formula inside another), and taking a formula
// into the valuation window.
#include "FormulacionFixture.h"

#include "formulation/CreaFM.h"
#include "formulation/Formulas.h"
#include "formulation/ImpVal.h"
#include "formulation/Navegador.h"
#include "formulation/NumEdit.h"
#include "formulation/Valora.h"

#include "data/Rejilla.h"
#include "engine/MemTable.h"
#include "engine/Query.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace fm;
using fmtest::FormulacionTest;

namespace {

// Saves two formulas, BASE and a COMPUESTA that holds BASE as a formula line, then opens the
// formula list on the first one; every test starts from that list shown.
class FormulasTest : public FormulacionTest {
protected:
    void SetUp() override
    {
        FormulacionTest::SetUp();
        TDatosFM* d = DatosConectados();
        // BASE: acid and vaseline; COMPUESTA: water and BASE.
        guarda(QStringLiteral("BASE"),
               {{ttComponente, 1, "ACIDO SALICILICO", "5 %"}, {ttComponente, 2, "VASELINA", "csp 100 g"}});
        // BASE's id is read from the Formulas cursor right after saving it, so COMPUESTA's
        // ttFormula line points at BASE by that id.
        const int base = d->Formulas->field(QStringLiteral("IdFormula")).asInteger();
        guarda(QStringLiteral("COMPUESTA"),
               {{ttComponente, 3, "AGUA CONSERVANTE", "20 ml"}, {ttFormula, base, "BASE", "30 g"}});
        // Emptied again so no line of COMPUESTA is left in the scratch composition table when the
        // list opens.
        d->MForCom.emptyTable();
        l = Crea(FFormulas);
        fmtest::activa(l);
        // Dialogs recorded while saving and opening are dropped, so each test checks only the
        // messages its own steps raise.
        vistos.clear();
    }
    // One composition line: its kind, the id of the component or formula it names, the name, and a
    // quantity text such as "csp 100 g" that Cantidad.Asigna parses.
    struct Linea {
        TTipo tipo;
        int id;
        const char* nombre;
        const char* cantidad;
    };
    // AgregaFormula is called only once MForCom holds the lines, and those lines later show as the
    // saved composition; every formula gets group "A", 100 cc and a caducidad of 60.
    void guarda(const QString& nombre, const std::vector<Linea>& lineas)
    {
        TDatosFM* d = DatosFM;
        // Without this, the lines of an earlier call would be added to this formula too.
        d->MForCom.emptyTable();
        for (const Linea& x : lineas) {
            TComponente c;
            c.Tipo = x.tipo;
            c.Id = x.id;
            c.Nombre = QString::fromUtf8(x.nombre);
            c.Cantidad.Asigna(QString::fromUtf8(x.cantidad));
            d->MForCom.append();
            d->CompAMForCom(c);
            d->MForCom.post();
        }
        TFormula f;
        f.Nombre = nombre;
        f.Grupo = QStringLiteral("A");
        f.Cantidad.Valor = 100;
        f.Cantidad.Unidad = ucc;
        // The 60 shows up again as the valuation's ECaducidad text.
        f.CaducidadFormula = 60;
        d->AgregaFormula(f);
    }
    // The composition grid's rows, its shown columns joined by "|".
    QStringList composicion()
    {
        QStringList out;
        TRejilla* g = l->RxDBGrid3;
        QHeaderView* h = g->horizontalHeader();
        for (int r = 0; r < g->model()->rowCount(); ++r) {
            QStringList fila;
            for (int v = 0; v < h->count(); ++v) {
                // logicalIndex walks the columns in their on-screen order, so a moved column is
                // still read where it is shown; hidden columns are skipped.
                const int c = h->logicalIndex(v);
                if (!g->isColumnHidden(c))
                    fila << g->model()->index(r, c).data().toString();
            }
            out << fila.join(u'|');
        }
        return out;
    }
    // Name on the record the Formulas cursor currently stands on.
    QString actual() { return DatosFM->Formulas->field(QStringLiteral("Nombre")).asString(); }

    TFFormulas* l = nullptr;
};

TEST_F(FormulasTest, CompositionFollowsTheCurrentFormula)
{
    EXPECT_EQ(l->Caption(), QStringLiteral("Formulas"));
    EXPECT_EQ(actual(), QStringLiteral("BASE"));
    // A component row reads name, an empty column, the quantity formatted with the decimal comma,
    // a number and "Comp".
    EXPECT_EQ(composicion(), (QStringList{QStringLiteral("ACIDO SALICILICO||5,00 %|0,05|Comp"),
                                          QStringLiteral("VASELINA||CSP 100,00 g|0,01|Comp")}));
    // Moving the list's cursor reloads the composition: COMPUESTA's water row has "X" in its
    // second column, and its BASE row shows kind "Form" with 0.
    QTest::mouseClick(l->DBNavigator->findChild<QToolButton*>(QStringLiteral("nbNext")), Qt::LeftButton);
    EXPECT_EQ(actual(), QStringLiteral("COMPUESTA"));
    EXPECT_EQ(composicion(), (QStringList{QStringLiteral("AGUA CONSERVANTE|X|20,00 ml|0,002|Comp"),
                                          QStringLiteral("BASE||30,00 g|0|Form")}));
    QTest::mouseClick(l->DBNavigator->findChild<QToolButton*>(QStringLiteral("nbFirst")), Qt::LeftButton);
    EXPECT_EQ(actual(), QStringLiteral("BASE"));
    EXPECT_EQ(composicion().size(), 2);
    // After Cierra the components query is no longer active.
    l->Cierra();
    EXPECT_FALSE(DatosFM->QComponentes->active());
    // The buttons answer the valuation window that opened the list.
    QTest::mouseClick(l->BAcepta, Qt::LeftButton);
    EXPECT_EQ(l->ModalResult(), nrv::mrYes);
    QTest::mouseClick(l->BCancela, Qt::LeftButton);
    EXPECT_EQ(l->ModalResult(), nrv::mrCancel);
}

TEST_F(FormulasTest, AFormulaInsideAnotherIsNotDeleted)
{
    // BASE is current and COMPUESTA uses it, so the Delete key brings only the refusal: no
    // confirmation is asked and both formulas remain.
    QTest::keyClick(l->RxDBGrid1, Qt::Key_Delete);
    EXPECT_EQ(mensajes(),
              QStringList{QStringLiteral("No se puede borrar una formula que forma parte de otra formula")});
    EXPECT_EQ(filas(QStringLiteral("Formulas.db"), {QStringLiteral("Nombre")}),
              (QStringList{QStringLiteral("BASE"), QStringLiteral("COMPUESTA")}));
    DatosFM->Formulas->last();
    // SigueCursor brings the grid to the record the cursor was moved to, COMPUESTA.
    l->RxDBGrid1->SigueCursor();
    // Only the first confirmation is answered No; the next trigger's confirmation is not, and
    // COMPUESTA is deleted.
    respuestas = {nrv::mrNo};
    l->Borra->trigger();
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("¿Esta seguro de querer borrar la Formula?")});
    EXPECT_EQ(filas(QStringLiteral("Formulas.db"), {QStringLiteral("Nombre")}).size(), 2);
    l->Borra->trigger();
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("¿Esta seguro de querer borrar la Formula?")});
    EXPECT_EQ(filas(QStringLiteral("Formulas.db"), {QStringLiteral("Nombre")}), QStringList{QStringLiteral("BASE")});
    // COMPUESTA's own composition rows went with it, leaving BASE's components 1 and 2.
    EXPECT_EQ(filas(QStringLiteral("Forcom.db"), {QStringLiteral("IdTComponente")}),
              (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    // Now nothing holds BASE.
    l->Borra->trigger();
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("¿Esta seguro de querer borrar la Formula?")});
    EXPECT_TRUE(filas(QStringLiteral("Formulas.db"), {QStringLiteral("Nombre")}).isEmpty());
    EXPECT_TRUE(filas(QStringLiteral("Forcom.db"), {QStringLiteral("IdTComponente")}).isEmpty());
    l->Borra->trigger(); // an empty list: nothing
    EXPECT_TRUE(mensajes().isEmpty());
}

TEST_F(FormulasTest, ValoraTakesTheFormulaIntoTheValuation)
{
    // The action is bound to Ctrl+Alt+V.
    EXPECT_EQ(l->Valora->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V));
    // Triggering hides the list and shows the valuation window, filled from the current formula,
    // BASE.
    l->Valora->trigger();
    ASSERT_TRUE(FValora);
    EXPECT_TRUE(FValora->isVisible());
    EXPECT_FALSE(l->isVisible());
    EXPECT_TRUE(mensajes().isEmpty()); // the list was on screen: not shown again
    EXPECT_EQ(FValora->ENombre->text(), QStringLiteral("BASE"));
    EXPECT_EQ(FValora->cbGrupo->currentText(), QStringLiteral("Pomadas"));
    // The scratch composition table now holds BASE's lines in order.
    eng::MemTable& m = DatosFM->MForCom;
    QStringList nombres;
    for (m.first(); !m.eof(); m.next())
        nombres << m.field(QStringLiteral("Nombre")).asString();
    EXPECT_EQ(nombres, (QStringList{QStringLiteral("ACIDO SALICILICO"), QStringLiteral("VASELINA")}));
    // The amount to charge shows two decimals here, while the printout below takes 17,628.
    EXPECT_EQ(FValora->EACobrar->text(), QStringLiteral("17,63"));
    // The caducidad comes from the 60 saved by guarda.
    EXPECT_EQ(FValora->ECaducidad->text(), QStringLiteral("60"));
}

// "&Imprimir": the formula into the valuation, then its printout; a formula
// the valuation refuses to print opens no print form.
TEST_F(FormulasTest, ImprimirTakesTheFormulaToItsPrintout)
{
    // The action is bound to Ctrl+P.
    EXPECT_EQ(l->Imprimir->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    l->Imprimir->trigger();
    EXPECT_TRUE(mensajes().isEmpty());
    EXPECT_FALSE(l->isVisible());
    ASSERT_TRUE(FValora);
    EXPECT_TRUE(FValora->isVisible());
    ASSERT_TRUE(FImpVal);
    EXPECT_TRUE(FImpVal->isVisible());
    auto variable = [](const char* n) {
        nrv::report::Value v;
        FImpVal->frReportGetValue(QString::fromLatin1(n), v);
        return v.toString();
    };
    EXPECT_EQ(variable("FORMULA"), QStringLiteral("BASE"));
    // The report variable keeps three decimals: the valuation window shows 17,63 for the same
    // amount.
    EXPECT_EQ(variable("ACOBRAR"), QStringLiteral("17,628"));
    FImpVal->Close();
    FValora->hide();

    // COMPUESTA holds no active ingredient.
    fmtest::activa(l);
    DatosFM->Formulas->last();
    l->RxDBGrid1->SigueCursor();
    vistos.clear();
    l->Imprimir->trigger();
    // COMPUESTA's only component line is water, so the valuation asks its confirmation and then
    // refuses the formula.
    EXPECT_EQ(mensajes(), (QStringList{QStringLiteral("¿Esta seguro de querer borrar la formula actual?"),
                                       QStringLiteral("No puede haber una formula sin Principio Activo.")}));
    EXPECT_EQ(FValora->ENombre->text(), QStringLiteral("COMPUESTA"));
    // The valuation still took COMPUESTA's name, but the print form stays hidden.
    EXPECT_FALSE(FImpVal->isVisible());
}

// Uses the plain fixture: the second family's list deletes with a single confirmation, asking
// nothing about other formulas.
TEST_F(FormulacionTest, SecondFamilyListDeletesWithoutTheUseTest)
{
    TFFormulasSS* l = Crea(FFormulasSS);
    EXPECT_EQ(l->Caption(), QStringLiteral("Formulas KDV"));
    {
        // The braces end the table object before the list is shown, so the row is written through
        // its own table.
        eng::Table t(db(), QStringLiteral("FormulasSS.db"));
        t.open();
        t.append();
        t.field(QStringLiteral("Nombre")).set(QStringLiteral("KDV"));
        t.post();
    }
    fmtest::activa(l);
    l->Borra->trigger();
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("¿Esta seguro de querer borrar la Formula?")});
    EXPECT_TRUE(filas(QStringLiteral("FormulasSS.db"), {QStringLiteral("Nombre")}).isEmpty());
    // The composition has no kind column.
    QStringList titulos;
    // Headers are read in on-screen order, skipping hidden columns, as composicion does for
    // values.
    QHeaderView* h = l->RxDBGrid3->horizontalHeader();
    for (int v = 0; v < h->count(); ++v)
        if (!l->RxDBGrid3->isColumnHidden(h->logicalIndex(v)))
            titulos << l->RxDBGrid3->model()->headerData(h->logicalIndex(v), Qt::Horizontal).toString();
    EXPECT_EQ(titulos, (QStringList{QStringLiteral("Nombre"), QStringLiteral("Env."), QStringLiteral("Cantidad"),
                                    QStringLiteral("Precio")}));
}

} // namespace

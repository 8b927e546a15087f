// The component catalogue, the two choosers and the Factor P dialog,
// driven through their real controls offscreen.
#include "FormulacionFixture.h"

#include "formulation/Ayuda.h"
#include "formulation/Componentes.h"
#include "formulation/CreaFM.h"
#include "formulation/EligeComponente.h"
#include "formulation/FactorP.h"
#include "formulation/NumEdit.h"

#include "data/Rejilla.h"
#include "engine/FaultInjection.h"
#include "engine/Query.h"
#include "platform/Text1252.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

using namespace fm;
using fmtest::FormulacionTest;

namespace {

// Opens the catalogue window through Crea and makes it the active window, so keys and focus behave
// as they do for the user.
class ComponentesTest : public FormulacionTest {
protected:
    void SetUp() override
    {
        FormulacionTest::SetUp();
        f = Crea(FComponentes);
        fmtest::activa(f);
        // Forgets the dialogs shown while opening, so each test's mensajes() sees only what the
        // test itself caused.
        vistos.clear();
    }
    void TearDown() override
    {
        // Removes a help viewer that a test may have installed, before the base teardown destroys
        // the application.
        FijaVisorAyuda({});
        FormulacionTest::TearDown();
    }
    eng::Table& cat() { return *DatosFM->Componentes; }
    // Moves the data module's catalogue to the id through the window's saved view, then lets the
    // grid follow the cursor. The assertion fails the test when the row reached has another id,
    // for example when the id does not exist.
    void situa(int id)
    {
        DatosFM->BuscaComponente(f->VistaAnterior, std::int32_t(id));
        f->RxDBGrid->SigueCursor();
        ASSERT_EQ(cat().field(QStringLiteral("IdComponente")).asInteger(), id);
    }
    // Right click with Ctrl and Alt near the window's corner: the only gesture that
    // DeliveredRowsAreProtected shows to set Desbloqueado.
    void desbloquea() { QTest::mouseClick(f, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier, QPoint(2, 2)); }
    // A first-family formula that holds the component id.
    void enFormula(int id)
    {
        eng::Table t(db(), QStringLiteral("Forcom.db"));
        t.open();
        t.append();
        t.field(QStringLiteral("IdFormula")).set(1.0);
        t.field(QStringLiteral("IdTipo")).set(0);
        t.field(QStringLiteral("IdTFormula")).set(0.0);
        t.field(QStringLiteral("IdTComponente")).set(double(id));
        t.field(QStringLiteral("Cantidad")).set(1.0);
        t.post();
    }
    // Notebook page 1 is the editing page; any other page counts as browsing.
    bool editando() const { return f->Notebook->currentIndex() == 1; }

    TFComponentes* f = nullptr;
};

TEST_F(ComponentesTest, DeliveredRowsAreProtected)
{
    struct Caso {
        const char* nombre;
        int id;
        bool desbloqueado;
        bool edita;
    };
    // The unlocked case comes last because Desbloqueado stays set once given. Only hiding and
    // showing the window again clears it, as checked further down.
    const Caso casos[] = {
        {"the last delivered id", 900000, false, false},
        {"a delivered row", 3, false, false},
        {"the first user id", 900001, false, true},
        {"unlocked: a delivered row", 900000, true, true},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nombre);
        if (k.desbloqueado)
            desbloquea();
        EXPECT_EQ(f->Desbloqueado, k.desbloqueado);
        situa(k.id);
        QTest::mouseClick(f->BEditar, Qt::LeftButton);
        if (k.edita) {
            EXPECT_TRUE(mensajes().isEmpty());
            EXPECT_TRUE(editando());
            EXPECT_EQ(cat().state(), eng::DataSet::Edit);
            EXPECT_TRUE(f->DBENombre->isEnabled());
            // The id box is enabled only when unlocked, but it is read-only in every case, so the
            // id is never typed.
            EXPECT_EQ(f->DBECodigo->isEnabled(), k.desbloqueado);
            EXPECT_TRUE(f->DBECodigo->isReadOnly());
            // While editing, the grid and the search box are disabled, so the cursor cannot leave
            // the row being edited.
            EXPECT_FALSE(f->RxDBGrid->isEnabled());
            EXPECT_FALSE(f->EBusca->isEnabled());
            QTest::mouseClick(f->BCancela, Qt::LeftButton);
            EXPECT_FALSE(editando());
            EXPECT_EQ(cat().state(), eng::DataSet::Browse);
        } else {
            EXPECT_EQ(mensajes(),
                      QStringList{QStringLiteral("Solo se pueden editar los componentes con Id mayor de 900000")});
            EXPECT_FALSE(editando());
            // A refused row also refuses deletion with its own message, and no confirmation is
            // asked first.
            QTest::mouseClick(f->BBorrar, Qt::LeftButton);
            EXPECT_EQ(mensajes(),
                      QStringList{QStringLiteral("Solo se pueden borrar los componentes con Id mayor de 900000")});
        }
    }
    // Unlocked, a delivered row takes a change; shown again, it is locked.
    situa(900000);
    QTest::mouseClick(f->BEditar, Qt::LeftButton);
    f->DBENombre->setText(QStringLiteral("CAMBIADO"));
    QTest::mouseClick(f->BAcepta, Qt::LeftButton);
    // The rows come back in key order, ids 1 to 6 then 900000, so index 6 is the row for 900000.
    EXPECT_EQ(filas(QStringLiteral("Componentes.db"), {QStringLiteral("IdComponente"), QStringLiteral("Nombre")})[6],
              QStringLiteral("900000|CAMBIADO"));
    // Showing the window again clears the unlock.
    f->hide();
    fmtest::activa(f);
    EXPECT_FALSE(f->Desbloqueado);
    situa(900000);
    QTest::mouseClick(f->BEditar, Qt::LeftButton);
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("Solo se pueden editar los componentes con Id mayor de 900000")});
    // Only the right click with Ctrl and Alt unlocks: no key does, nor a
    // right click without both.
    QTest::keyClick(f->RxDBGrid, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // A right click with Ctrl only, and a left click with Ctrl and Alt, both leave it locked.
    QTest::mouseClick(f, Qt::RightButton, Qt::ControlModifier, QPoint(2, 2));
    QTest::mouseClick(f, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, QPoint(2, 2));
    EXPECT_FALSE(f->Desbloqueado);
    desbloquea();
    EXPECT_TRUE(f->Desbloqueado);
}

TEST_F(ComponentesTest, AddingGivesTheNextUserIdAndTheChoosersSeeIt)
{
    // The new id is one past the highest in the catalogue: 900001 + 1 = 900002. PA starts checked,
    // Seguro unchecked, and focus goes to the name.
    QTest::mouseClick(f->BAgregar, Qt::LeftButton);
    EXPECT_TRUE(editando());
    EXPECT_EQ(f->DBECodigo->text(), QStringLiteral("900002"));
    EXPECT_TRUE(f->DBCPA->isChecked());
    EXPECT_FALSE(f->DBCBSeguro->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), f->DBENombre);
    QTest::keyClicks(f->DBENombre, QStringLiteral("BORAX"));
    f->DBPrecio->setFocus();
    f->DBPrecio->selectAll();
    QTest::keyClicks(f->DBPrecio, QStringLiteral("1.25")); // "." types the separator
    f->DBEEnvase->setText(QStringLiteral("X"));
    // Sets the expiry value directly instead of typing it.
    f->DBECaducidad->SetValor(30);
    QTest::mouseClick(f->BAcepta, Qt::LeftButton);
    EXPECT_FALSE(editando());
    EXPECT_TRUE(mensajes().isEmpty());
    // The stored price reads back with a comma decimal separator, and the flags read back as
    // True/False.
    EXPECT_EQ(
        filas(QStringLiteral("Componentes.db"),
              {QStringLiteral("IdComponente"), QStringLiteral("Nombre"), QStringLiteral("Precio"),
               QStringLiteral("Envase"), QStringLiteral("PA"), QStringLiteral("Seguro"), QStringLiteral("Caducidad")})
            .last(),
        QStringLiteral("900002|BORAX|1,25|X|True|False|30"));
    // The chooser's query finds the new name at once, without being reopened.
    EXPECT_TRUE(DatosFM->QForCom->locate(QStringLiteral("Nombre"), {QStringLiteral("BORAX")}));
    // Esc while adding cancels; Esc again closes.
    QTest::mouseClick(f->BAgregar, Qt::LeftButton);
    QTest::keyClick(f->DBENombre, Qt::Key_Escape);
    EXPECT_FALSE(editando());
    // Eight catalogue rows plus BORAX: the cancelled addition left nothing behind.
    EXPECT_EQ(filas(QStringLiteral("Componentes.db"), {QStringLiteral("IdComponente")}).size(), 9);
    QTest::keyClick(f->RxDBGrid, Qt::Key_Escape);
    EXPECT_FALSE(f->isVisible());
}

TEST_F(ComponentesTest, ComponentsOfAFormulaAreNotDeleted)
{
    // Both ids are referenced from Forcom.db. 900001 is refused while the window is still locked,
    // so the formula check applies to user ids too.
    enFormula(900001);
    enFormula(1);
    situa(900001);
    QTest::mouseClick(f->BBorrar, Qt::LeftButton);
    EXPECT_EQ(mensajes(),
              QStringList{QStringLiteral("No se puede borrar un componente que forma parte de una formula")});
    // Unlocking first lets id 1 get past the id rule, so the refusal seen is the formula one.
    desbloquea();
    situa(1);
    QTest::mouseClick(f->BBorrar, Qt::LeftButton);
    EXPECT_EQ(mensajes(),
              QStringList{QStringLiteral("No se puede borrar un componente que forma parte de una formula")});
    // An unused one is asked for; No keeps it, Yes deletes it.
    situa(900000);
    // The first confirmation is answered No. The second click gets the default Yes, because the
    // question offers a "Sí" button.
    respuestas = {nrv::mrNo};
    QTest::mouseClick(f->BBorrar, Qt::LeftButton);
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("¿Esta seguro de querer borrar el componente?")});
    EXPECT_EQ(filas(QStringLiteral("Componentes.db"), {QStringLiteral("IdComponente")}).size(), 8);
    QTest::mouseClick(f->BBorrar, Qt::LeftButton);
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("¿Esta seguro de querer borrar el componente?")});
    EXPECT_FALSE(
        filas(QStringLiteral("Componentes.db"), {QStringLiteral("IdComponente")}).contains(QStringLiteral("900000")));
}

// A post or delete that the engine fails at any of its storage calls: the
// standard error box, and the row stays as it was (being edited, or there).
// Faults after the change went through (the choosers' list read again)
// end the walk.
TEST_F(ComponentesTest, FailedPostOrDeleteLeavesTheRowInItsState)
{
    struct Caso {
        const char* nombre;
        // Pointer to the button that starts editing; a null pointer makes the case a deletion.
        QPushButton* TFComponentes::*edita; // starts editing; none: a deletion
    };
    const Caso casos[] = {
        {"a new component", &TFComponentes::BAgregar},
        {"an edited one", &TFComponentes::BEditar},
        {"a deletion", nullptr},
    };
    const QStringList campos = {QStringLiteral("IdComponente"), QStringLiteral("Nombre")};
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nombre);
        const bool borra = !k.edita;
        // The baseline is taken afresh for each case, since the previous case changed the table.
        const QStringList antes = filas(QStringLiteral("Componentes.db"), campos);
        int fallidos = 0;
        // On walk n, the n-th storage call of the click fails. The walk ends when no fault fires
        // (the operation needs fewer calls than n) or when the table changed before the fault.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            situa(900001);
            if (!borra) {
                QTest::mouseClick(f->*k.edita, Qt::LeftButton);
                ASSERT_TRUE(editando());
                f->DBENombre->setText(QStringLiteral("NUEVO NOMBRE"));
            }
            // The fired count from before the click tells, after it, whether the armed fault was
            // reached at all.
            const int disparados = eng::faults::fired();
            vistos.clear();
            // Yes answers the deletion's confirmation. Clearing the queue afterwards keeps a
            // leftover answer from answering a later box.
            respuestas = {nrv::mrYes};
            eng::faults::failIoAfter(n);
            QTest::mouseClick(borra ? f->BBorrar : f->BAcepta, Qt::LeftButton);
            // Disarmed right after the click, so the test's own reads through filas() do not fail.
            eng::faults::failIoAfter(0);
            respuestas.clear();
            if (eng::faults::fired() == disparados)
                break;
            ASSERT_FALSE(vistos.empty());
            EXPECT_EQ(vistos.back().kind, nrv::ModalKind::ErrorBox);
            // The table changed, so the row was written and the failure came after it. The walk
            // ends here, leaving the editor if it is still open.
            if (filas(QStringLiteral("Componentes.db"), campos) != antes) {
                // The engine wrote the row and failed after it.
                if (editando())
                    QTest::mouseClick(f->BCancela, Qt::LeftButton);
                break;
            }
            ++fallidos;
            // A failed post keeps the editor open with the typed name, and the dataset still in an
            // editing state. Cancelling then returns to browsing.
            if (!borra) {
                EXPECT_TRUE(editando());
                EXPECT_NE(cat().state(), eng::DataSet::Browse);
                EXPECT_EQ(f->DBENombre->text(), QStringLiteral("NUEVO NOMBRE"));
                QTest::mouseClick(f->BCancela, Qt::LeftButton);
            }
            EXPECT_FALSE(editando());
            EXPECT_EQ(cat().state(), eng::DataSet::Browse);
        }
        // At least one fault must hit the operation before it wrote anything.
        EXPECT_GT(fallidos, 0) << "no fault reached the post or delete";
        // Once the walk ends, the operation has gone through, so the table differs from the
        // baseline.
        EXPECT_NE(filas(QStringLiteral("Componentes.db"), campos), antes);
        EXPECT_FALSE(editando());
    }
}

TEST_F(ComponentesTest, SearchByIdOrNameAndTheIndexGoesBack)
{
    // The window keeps the catalogue's view from when it was shown, and that view uses the primary
    // index (empty name).
    EXPECT_TRUE(f->VistaAnterior.holds(cat()));
    EXPECT_EQ(cat().indexName(), QString());
    struct Caso {
        const char* texto;
        const char* nombre; // the row found
        const char* indice;
    };
    // Digits search by id on the primary index, and a missing id lands on the next one: 7 gives
    // 900000. Any other text searches by name on "IDX Nombre": "CA" sorts after ACIDO and AGUA, so
    // it lands on CODEINA. " 2 " counts as digits despite its spaces.
    const Caso casos[] = {
        {"3", "AGUA CONSERVANTE", ""},     {"7", "ENTREGADO ULTIMO", ""},   // the next id
        {"vas", "VASELINA", "IDX Nombre"}, {"CA", "CODEINA", "IDX Nombre"}, // the nearest name at or after it
        {" 2 ", "VASELINA", ""},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.texto);
        f->EBusca->setFocus();
        f->EBusca->setText(QString::fromUtf8(k.texto));
        QTest::keyClick(f->EBusca, Qt::Key_Return);
        EXPECT_EQ(cat().field(QStringLiteral("Nombre")).asString(), QString::fromUtf8(k.nombre));
        EXPECT_EQ(cat().indexName(), QString::fromUtf8(k.indice));
        // After each search focus goes to the grid, and the name box shows the row found.
        EXPECT_EQ(QApplication::focusWidget(), f->RxDBGrid);
        EXPECT_EQ(f->DBENombre->text(), QString::fromUtf8(k.nombre));
    }
    // A letter typed in the grid goes back to the search box, not into it.
    QTest::keyClick(f->RxDBGrid, Qt::Key_A);
    EXPECT_EQ(QApplication::focusWidget(), f->EBusca);
    EXPECT_EQ(f->EBusca->text(), QStringLiteral(" 2 "));
    // Too many digits for a number: the conversion's error.
    f->EBusca->setText(QStringLiteral("99999999999"));
    QTest::keyClick(f->EBusca, Qt::Key_Return);
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("'99999999999' no es un número entero válido.")});
    // Closing puts back the index of the showing.
    f->EBusca->setText(QStringLiteral("V"));
    QTest::keyClick(f->EBusca, Qt::Key_Return);
    EXPECT_EQ(cat().indexName(), QStringLiteral("IDX Nombre"));
    // Leaving restores the index the catalogue had when the window was shown.
    QTest::mouseClick(f->BSalir, Qt::LeftButton);
    EXPECT_EQ(cat().indexName(), QString());
}

TEST_F(ComponentesTest, HelpKeyOpensTheFormulary)
{
    {
        eng::Table& t = cat();
        situa(900001);
        t.edit();
        t.field(QStringLiteral("KeyAyuda")).set(QStringLiteral("Propio-1"));
        t.post();
    }
    QList<QUrl> abiertas;
    // Captures the URLs the help would open instead of opening them; returning true reports
    // success.
    FijaVisorAyuda([&](const QUrl& u) {
        abiertas << u;
        return true;
    });
    situa(2); // no key: nothing
    QTest::keyClick(f->RxDBGrid, Qt::Key_F1);
    EXPECT_TRUE(mensajes().isEmpty());
    situa(900001);
    QTest::keyClick(f->RxDBGrid, Qt::Key_F1);
    // The row has a key, but the data directory has no QELM.html yet, so only a message is shown.
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("No hay ayuda instalada (qelm.hlp).")});
    env.writeFile(QStringLiteral("QELM.html"), "<html></html>");
    QTest::keyClick(f->RxDBGrid, Qt::Key_F1);
    ASSERT_EQ(abiertas.size(), 1);
    // The URL points at the local QELM.html, with the row's KeyAyuda as its fragment.
    EXPECT_EQ(abiertas[0].fragment(), QStringLiteral("Propio-1"));
    EXPECT_TRUE(abiertas[0].toLocalFile().endsWith(QStringLiteral("QELM.html")));
}

// ---- choosers ----

class EligeTest : public FormulacionTest {
protected:
    void SetUp() override
    {
        FormulacionTest::SetUp();
        // Two second-family components, one with a Via and one mixed-case name, used by the
        // second-family chooser test.
        catalogo(QStringLiteral("ComponentesSS.db"), {{10, "ALCOHOL", "0.01", "", false, true, 0, "", "Tópica"},
                                                      {11, "Acido Borico", "0.02", "", true, true, 0}});
        {
            // A saved formula lists as "Form" with no id of its own.
            eng::Table t(db(), QStringLiteral("Formulas.db"));
            t.open();
            t.append();
            t.field(QStringLiteral("Nombre")).set(QStringLiteral("BASE"));
            t.post();
        }
        // Called after all the rows are written, once the data module already exists.
        DatosConectados();
    }
    // Visible column headers in on-screen order: the header maps each visual position to a logical
    // column, and hidden columns are skipped.
    static QStringList titulos(TRejilla* g)
    {
        QStringList out;
        QHeaderView* h = g->horizontalHeader();
        for (int v = 0; v < h->count(); ++v) {
            const int c = h->logicalIndex(v);
            if (!g->isColumnHidden(c))
                out << g->model()->headerData(c, Qt::Horizontal).toString();
        }
        return out;
    }
    // The visible cells of row r, in the same on-screen order as titulos().
    static QStringList fila(TRejilla* g, int r)
    {
        QStringList out;
        QHeaderView* h = g->horizontalHeader();
        for (int v = 0; v < h->count(); ++v) {
            const int c = h->logicalIndex(v);
            if (!g->isColumnHidden(c))
                out << g->model()->index(r, c).data().toString();
        }
        return out;
    }
};

TEST_F(EligeTest, FirstFamilyChooser)
{
    TFEligeComponente* e = Crea(FEligeComponente);
    EXPECT_EQ(e->Caption(), QStringLiteral("Componentes"));
    fmtest::activa(e);
    EXPECT_EQ(titulos(e->RxDBGrid),
              (QStringList{QStringLiteral("ID"), QStringLiteral("Nombre"), QStringLiteral("PA"), QStringLiteral("SS"),
                           QStringLiteral("Env"), QStringLiteral("Precio"), QStringLiteral("Tipo")}));
    // Name order, catalogue components and formulas.
    EXPECT_EQ(fila(e->RxDBGrid, 0)[1], QStringLiteral("ACIDO SALICILICO"));
    // Name order puts BASE third, after ACIDO SALICILICO and AGUA CONSERVANTE. It shows "---" as
    // its id, an empty container and the type Form; columns 2, 3 and 5 are compared with
    // themselves, so they are not checked.
    EXPECT_EQ(fila(e->RxDBGrid, 2),
              (QStringList{QStringLiteral("---"), QStringLiteral("BASE"), fila(e->RxDBGrid, 2)[2],
                           fila(e->RxDBGrid, 2)[3], QString(), fila(e->RxDBGrid, 2)[5], QStringLiteral("Form")}));
    EXPECT_EQ(fila(e->RxDBGrid, 0)[0], QStringLiteral("1"));
    EXPECT_EQ(fila(e->RxDBGrid, 0)[6], QStringLiteral("Comp"));
    struct Caso {
        const char* texto;
        bool hay;
        const char* nombre;
    };
    // Busca reports whether it found a match. A failed search ("zz") leaves the cursor on the
    // previous match, CODEINA.
    const Caso casos[] = {{"vas", true, "VASELINA"}, {"co", true, "CODEINA"}, {"zz", false, "CODEINA"}};
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.texto);
        EXPECT_EQ(e->Busca(QString::fromUtf8(k.texto)), k.hay);
        EXPECT_EQ(DatosFM->QForCom->field(QStringLiteral("Nombre")).asString(), QString::fromUtf8(k.nombre));
    }
    // Enter in the grid takes the row; Esc does not.
    e->RxDBGrid->setFocus();
    // Enter in the grid and the accept button both set mrYes; Esc sets mrCancel.
    QTest::keyClick(e->RxDBGrid, Qt::Key_Return);
    EXPECT_EQ(e->ModalResult(), nrv::mrYes);
    QTest::keyClick(e->RxDBGrid, Qt::Key_Escape);
    EXPECT_EQ(e->ModalResult(), nrv::mrCancel);
    QTest::mouseClick(e->BAcepta, Qt::LeftButton);
    EXPECT_EQ(e->ModalResult(), nrv::mrYes);
}

TEST_F(EligeTest, SecondFamilyChooserHidesTheInsurerAndContainer)
{
    TFEligeComponenteSS* e = Crea(FEligeComponenteSS);
    EXPECT_EQ(e->Caption(), QStringLiteral("Componentes KDV"));
    fmtest::activa(e);
    // No SS or Env columns, unlike the first-family chooser.
    EXPECT_EQ(titulos(e->RxDBGrid), (QStringList{QStringLiteral("ID"), QStringLiteral("Nombre"), QStringLiteral("PA"),
                                                 QStringLiteral("Precio"), QStringLiteral("Tipo")}));
    // The upper-case text finds "Acido Borico", whose id in the second-family query is 11.
    EXPECT_TRUE(e->Busca(QStringLiteral("ACIDO")));
    EXPECT_EQ(DatosFM->QKDVForCom->field(QStringLiteral("IdPA")).asInteger(), 11);
    EXPECT_FALSE(e->Busca(QStringLiteral("VASELINA"))); // first-family components are not listed
}

// ---- Factor P ----

TEST_F(FormulacionTest, FactorPDialogLoadsAndWritesBothFactors)
{
    TFFactorP* p = Crea(FFactorP);
    EXPECT_EQ(p->Caption(), QStringLiteral("Factor P"));
    fmtest::activa(p);
    EXPECT_EQ(QApplication::focusWidget(), p->Button1);
    // Loaded from the rules file's 1,5 and 2, and shown with four decimals.
    EXPECT_EQ(p->ESeguro->text(), QStringLiteral("1,5000"));
    EXPECT_EQ(p->EParticular->text(), QStringLiteral("2,0000"));
    // Cancelar writes nothing.
    p->ESeguro->SetValor(9);
    // Button2 closes without writing; showing the dialog again reloads 1,5000, so the typed 9 is
    // dropped.
    QTest::mouseClick(p->Button2, Qt::LeftButton);
    EXPECT_TRUE(
        nrv::fromCp1252(env.readFile(QStringLiteral("nrvfm.ini"))).contains(QStringLiteral("FPSeguro=1,5\r\n")));
    p->hide();
    fmtest::activa(p);
    EXPECT_EQ(p->ESeguro->text(), QStringLiteral("1,5000"));
    p->ESeguro->setFocus();
    p->ESeguro->selectAll();
    // "." types the decimal separator. All eight decimals are written to the file, not the four
    // shown, while 2.5 is written as 2,5.
    QTest::keyClicks(p->ESeguro, QStringLiteral("1.12345678"));
    p->EParticular->SetValor(2.5);
    QTest::mouseClick(p->Button1, Qt::LeftButton);
    EXPECT_EQ(p->ModalResult(), nrv::mrOk);
    const QString ini = nrv::fromCp1252(env.readFile(QStringLiteral("nrvfm.ini")));
    EXPECT_TRUE(ini.contains(QStringLiteral("FPSeguro=1,12345678\r\n"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("FPParticular=2,5\r\n"))) << ini.toStdString();
}

} // namespace

// The prescription-type window on a real data directory: finding a type by
// number and by name, the hidden unlock on "&Salir", edits stored through
// the engine, Ctrl+Del, the special-codes editor, the listing, and the main
// menu that opens it and comes back when it hides.
#include "app/TipoRec.h"

#include "app/Menu.h"
#include "common/Clave.h"
#include "common/Funciones.h"
#include "data/CodEsp.h"
#include "data/RejillaEdita.h"
#include "listings/Impresora.h"
#include "listings/Listados.h"
#include "listings/templates/Impresos.h"
#include "platform/Application.h"
#include "platform/Text1252.h"
#include "tests/articulos/Mantenimiento.h"
#include "tests/data/DatosFixture.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>

namespace {

class TipoRecTest : public datostest::DatosTest {
protected:
    void SetUp() override
    {
        DatosTest::SetUp();
        // Four types are seeded: two with low numbers and two named "MUTUA A" and "MUTUA B", so
        // the name search "mut" has more than one row starting with those letters and the tests
        // expect it to land on 150.
        tipo(10, {{"Nombre", QStringLiteral("ASISTENCIA")}});
        tipo(12, {{"Nombre", QStringLiteral("PENSIONISTAS")}});
        tipo(150, {{"Nombre", QStringLiteral("MUTUA A")}});
        tipo(151, {{"Nombre", QStringLiteral("MUTUA B")}});
        respuesta = [](const nrv::ModalRequest&) { return nrv::ModalAnswer{nrv::mrOk, {}}; };
        // The registered responder only forwards to the member `respuesta`, so a test can swap the
        // answer after SetUp without registering again; it captures `this` and is valid while the
        // fixture lives.
        nrv::ModalScript::SetResponder([this](const nrv::ModalRequest& r) { return respuesta(r); });
    }
    void TearDown() override
    {
        // Tests that delete the window themselves set `f` to nullptr, so this delete then does
        // nothing; the three forms below are deleted through `.data()` and likewise do nothing
        // when they were never created.
        delete f;
        delete FCodEsp.data();
        delete FListados.data();
        delete FImpresora.data();
        DatosTest::TearDown();
    }
    // The window made and shown as the menu shows it.
    void abre()
    {
        f = new TFTipoRec(nullptr);
        // AfterConstruction runs before show, as the menu does it, and the window must be active
        // before keys are sent to it.
        f->AfterConstruction();
        f->show();
        QApplication::setActiveWindow(f);
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
        // Dialogs from opening are forgotten here, so a later `Shown()` counts only those raised
        // by the test's own steps.
        nrv::ModalScript::ClearShown();
    }
    void busca(const char* texto)
    {
        // Cleared first, so the typed text replaces the previous search instead of being appended
        // to it.
        f->EBusca->clear();
        QTest::keyClicks(f->EBusca, QString::fromLatin1(texto));
        QTest::keyClick(f->EBusca, Qt::Key_Return);
    }
    // Opened on a type, unlocked or not.
    void abreEn(const char* tipo, bool abierto)
    {
        abre();
        busca(tipo);
        if (abierto)
            QTest::mouseClick(f->BSalir, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier);
    }
    // Reads the current record of the dataset itself, not the grid, so checks on the grid can be
    // made apart from it.
    int actual() { return d->TipoRec.field(QStringLiteral("TipoReceta")).asInteger(); }
    // The grid cell of the current type under that title.
    QModelIndex celda(const QString& titulo)
    {
        QAbstractItemModel* m = f->DBGrid->model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == titulo)
                return m->index(f->DBGrid->currentIndex().row(), c);
        // With no matching title the index is invalid, which the edit test asserts against before
        // typing.
        return {};
    }
    // The stored name of a type, read apart from the window ("" when none).
    QString guardado(int numero)
    {
        eng::Query q(d->BaseDeDatos);
        q.setSql(QStringLiteral("SELECT Nombre FROM TipoRec WHERE TipoReceta = :t"));
        q.setParam(QStringLiteral("t"), numero);
        q.open();
        // A missing row gives "-", the value the accepted Ctrl+Del case expects for type 10.
        return q.isEmpty() ? QStringLiteral("-") : q.field(QStringLiteral("Nombre")).asString();
    }
    bool editable() const
    {
        // Both conditions must hold: the grid accepts edit triggers and is not read-only.
        return f->DBGrid->editTriggers() != QAbstractItemView::NoEditTriggers && !f->DBGrid->EsSoloLectura();
    }

    std::function<nrv::ModalAnswer(const nrv::ModalRequest&)> respuesta;
    TFTipoRec* f = nullptr;
};

// All cases run in order on one window, so each failed search is checked against the previous
// result: "99" leaves type 12 from the first case, and "QQQ" leaves 150 from "mut".
TEST_F(TipoRecTest, FindsByNumberOrName)
{
    struct Caso {
        const char* nombre;
        const char* tecleo;
        int tipo;           // the current type after Enter
        const char* indice; // the index in use
    };
    const Caso casos[] = {
        {"number", "12", 12, ""},
        {"unknown number moves nothing", "99", 12, ""},
        {"name, typed in lower case", "mut", 150, "Index Nombre"},
        {"unknown name moves nothing", "QQQ", 150, "Index Nombre"},
        {"number after a name", "151", 151, ""},
    };
    abre();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        busca(c.tecleo);
        EXPECT_EQ(actual(), c.tipo);
        // A search of digits leaves the dataset on its key (empty index name), while a search of
        // letters switches it to "Index Nombre", and a later number switches it back.
        EXPECT_EQ(d->TipoRec.indexName(), QString::fromLatin1(c.indice));
        // The box keeps the text upper-cased, e.g. "mut" reads "MUT".
        EXPECT_EQ(f->EBusca->text(), QString::fromLatin1(c.tecleo).toUpper()) << "the text stays";
        EXPECT_TRUE(nrv::ModalScript::Shown().empty());
        // Column 0 of the current grid row holds the type number, so the grid is checked to sit on
        // the same record as the dataset.
        EXPECT_EQ(f->DBGrid->model()->index(f->DBGrid->currentIndex().row(), 0).data().toString(),
                  QString::number(c.tipo))
            << "the grid follows";
    }
}

TEST_F(TipoRecTest, OnlyARightClickWithCtrlAndAltUnlocks)
{
    struct Caso {
        const char* nombre;
        Qt::MouseButton boton;
        Qt::KeyboardModifiers teclas;
        bool abierto; // unlocked afterwards
    };
    const Caso casos[] = {
        {"plain right click", Qt::RightButton, {}, false},
        {"right click with Ctrl", Qt::RightButton, Qt::ControlModifier, false},
        {"right click with Alt", Qt::RightButton, Qt::AltModifier, false},
        {"middle click with Ctrl and Alt", Qt::MiddleButton, Qt::ControlModifier | Qt::AltModifier, false},
        {"right click with Ctrl and Alt", Qt::RightButton, Qt::ControlModifier | Qt::AltModifier, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case opens a new window, so one case's unlock cannot carry into the next.
        abre();
        EXPECT_FALSE(editable());
        EXPECT_FALSE(f->DBNavigator->isVisible());
        // None of these clicks closes the window, although it is the exit button.
        QTest::mouseClick(f->BSalir, c.boton, c.teclas);
        EXPECT_TRUE(f->isVisible()) << "the window stays";
        EXPECT_EQ(editable(), c.abierto);
        EXPECT_EQ(f->DBNavigator->isVisible(), c.abierto);
        // Shown again, it is locked.
        f->Close();
        EXPECT_FALSE(f->isVisible());
        f->show();
        EXPECT_FALSE(editable());
        EXPECT_FALSE(f->DBNavigator->isVisible());
        // Deleted here and set to nullptr, so TearDown does not delete it again.
        delete f;
        f = nullptr;
    }
}

TEST_F(TipoRecTest, EditsAreStoredThroughTheEngine)
{
    struct Caso {
        const char* nombre;
        bool abierto;
        TBotonNav tras; // the navigator button pressed after the edit
        const char* nombre12;
    };
    // Locked, no editor opens and Next stores nothing; unlocked, Next posts "GENERAL" and Cancel
    // discards it.
    const Caso casos[] = {
        {"locked: nothing is edited", false, TBotonNav::Next, "PENSIONISTAS"},
        {"moving on posts the row", true, TBotonNav::Next, "GENERAL"},
        {"cancel puts it back", true, TBotonNav::Cancel, "PENSIONISTAS"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        abreEn("12", c.abierto);
        // Typed into the cell as a user does.
        const QModelIndex i = celda(QStringLiteral("Nombre"));
        ASSERT_TRUE(i.isValid());
        f->DBGrid->setFocus();
        f->DBGrid->setCurrentIndex(i);
        QTest::keyClick(f->DBGrid, Qt::Key_F2);
        // The block runs only when F2 moved focus to an editor other than the grid.
        if (QWidget* editor = QApplication::focusWidget(); editor && editor != f->DBGrid) {
            if (auto* e = qobject_cast<QLineEdit*>(editor)) {
                // The old name is selected so that the typed text replaces it.
                e->selectAll();
                QTest::keyClicks(e, QStringLiteral("GENERAL"));
            }
            QTest::keyClick(editor, Qt::Key_Return);
            QApplication::processEvents(); // the editor commits after the key
        }
        // The dataset is in Edit exactly when the window was unlocked and the text was committed.
        EXPECT_EQ(d->TipoRec.state() == eng::DataSet::Edit, c.abierto);
        f->DBNavigator->Boton(c.tras)->click();
        EXPECT_EQ(d->TipoRec.state(), eng::DataSet::Browse);
        // Read through a separate query, so it shows what reached the database rather than the
        // dataset's buffer.
        EXPECT_EQ(guardado(12), QString::fromLatin1(c.nombre12));
        f->Close();
        expectSound(QStringLiteral("tiporec.db"));
        // The row edited back as it was, for the next case.
        d->TipoRec.open();
        ASSERT_TRUE(d->TipoRec.findKey({12}));
        d->TipoRec.edit();
        d->TipoRec.field(QStringLiteral("Nombre")).set(QStringLiteral("PENSIONISTAS"));
        d->TipoRec.post();
        delete f;
        f = nullptr;
    }
}

TEST_F(TipoRecTest, CtrlDelAsksBeforeDeletingWhenUnlocked)
{
    struct Caso {
        const char* nombre;
        bool abierto;
        int respuesta;
        bool pregunta;     // asked
        const char* queda; // the stored name of type 10 afterwards
    };
    const Caso casos[] = {
        {"locked", false, nrv::mrOk, false, "ASISTENCIA"},
        {"unlocked, cancelled", true, nrv::mrCancel, true, "ASISTENCIA"},
        {"unlocked, accepted", true, nrv::mrOk, true, "-"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        abreEn("10", c.abierto);
        // Captures `c` by reference, so each case answers the confirmation with its own result.
        respuesta = [&](const nrv::ModalRequest&) { return nrv::ModalAnswer{c.respuesta, {}}; };
        f->DBGrid->setFocus();
        QTest::keyClick(f->DBGrid, Qt::Key_Delete, Qt::ControlModifier);
        const auto& vistos = nrv::ModalScript::Shown();
        // The window was opened with an empty list of shown dialogs, so this counts only what
        // Ctrl+Del raised.
        ASSERT_EQ(vistos.size(), c.pregunta ? 1u : 0u);
        if (c.pregunta) {
            EXPECT_EQ(vistos[0].text, QStringLiteral("¿Borrar el registro?"));
        }
        EXPECT_EQ(guardado(10), QString::fromLatin1(c.queda));
        // Type 12 must survive in every case: only the current row is a candidate for deletion.
        EXPECT_EQ(guardado(12), QStringLiteral("PENSIONISTAS"));
        f->Close();
        delete f;
        f = nullptr;
    }
}

TEST_F(TipoRecTest, SpecialCodesEditorIsModal)
{
    bool modal = false;
    respuesta = [&](const nrv::ModalRequest& r) {
        // ORed in, so once a form request for FCodEsp is seen, later requests cannot reset the
        // flag; answering Cancel closes the editor.
        modal = modal || (r.kind == nrv::ModalKind::Form && FCodEsp && r.widget == FCodEsp.data());
        return nrv::ModalAnswer{nrv::mrCancel, {}};
    };
    abre();
    f->BCodEsp->click();
    EXPECT_TRUE(modal);
    EXPECT_TRUE(f->isVisible());
}

TEST_F(TipoRecTest, PrintsTheTypesAndKeepsTheGrid)
{
    // The default print templates are written into the test directory, and a single printer
    // "Laser" is set as the list and the default.
    EscribeImpresosPorDefecto(env.path(QStringLiteral("Impresos.dat")));
    FijaListaImpresoras([] { return QStringList{QStringLiteral("Laser")}; }, [] { return QStringLiteral("Laser"); });
    QString texto;
    // The responder from enPantalla is given `texto`, and the checks read the listing from it.
    respuesta = articulostest::enPantalla(texto);
    abre();
    busca("150");
    f->MImprimir->trigger();
    EXPECT_TRUE(texto.contains(QStringLiteral("MUTUA A"))) << texto.toStdString();
    // The listing holds PENSIONISTAS as well as the current type 150, so it covers the whole
    // table.
    EXPECT_TRUE(texto.contains(QStringLiteral("PENSIONISTAS")));
    EXPECT_TRUE(d->TipoRec.active());
    EXPECT_EQ(actual(), 150);
    // The printer list is reset so that later tests do not see "Laser".
    FijaListaImpresoras(nullptr, nullptr);
}

TEST_F(TipoRecTest, MenuOpensItAndComesBackWhenItHides)
{
    articulostest::aplicacionConEntrada(env);
    nrv::Application->CreateForm(FTipoRec);
    nrv::Application->CreateForm(FMenu);
    FMenu->Show();
    ASSERT_TRUE(FMenu->isVisible());
    nrv::ModalScript::ClearShown();
    // Triggering the menu item must show the window, hide the menu and raise no dialog.
    FMenu->Item(QStringLiteral("MTiposdeRecetas"))->trigger();
    ASSERT_TRUE(FTipoRec->isVisible());
    EXPECT_FALSE(FMenu->isVisible());
    EXPECT_TRUE(nrv::ModalScript::Shown().empty()) << "no zone is asked";
    EXPECT_EQ(FTipoRec->windowTitle(), QStringLiteral("Mantenimiento de Tipos de recetas"));
    QStringList titulos;
    for (int c = 0; c < FTipoRec->DBGrid->model()->columnCount(); ++c)
        titulos << FTipoRec->DBGrid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titulos,
              (QStringList{"T.R.", "Nombre", "Ap.", "Ap. Max", "Ap. Cic", "A.C.Max", "C. Dispen.", "En.", "In.",
                           "N. P.", "1º P. NT", "Fam.", "TLD", "G. I/X", "Grupo", "C. Esp.", "P.Ref", "R"}));
    // The four rows are the four seeded types.
    EXPECT_EQ(FTipoRec->DBGrid->model()->rowCount(), 4);
    QTest::keyClicks(FTipoRec->EBusca, QStringLiteral("MUT"));
    // The search leaves the dataset on the name index, so the checks after closing show that
    // hiding resets it.
    QTest::keyClick(FTipoRec->EBusca, Qt::Key_Return);
    ASSERT_EQ(d->TipoRec.indexName(), QStringLiteral("Index Nombre"));
    // Fixed at the size of its contents, the navigator shown or not: no
    // resize bar along its bottom.
    for (bool abierto : {false, true}) {
        if (abierto)
            QTest::mouseClick(FTipoRec->BSalir, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier);
        QApplication::processEvents();
        EXPECT_EQ(FTipoRec->DBNavigator->isVisible(), abierto);
        // Equal minimum and maximum sizes fix the window at one size.
        EXPECT_EQ(FTipoRec->minimumSize(), FTipoRec->maximumSize()) << abierto;
        EXPECT_EQ(FTipoRec->size(), FTipoRec->sizeHint()) << abierto;
    }

    // A plain click on the exit button hides the window, brings the menu back, closes the dataset
    // and clears its index name.
    FTipoRec->BSalir->click();
    EXPECT_FALSE(FTipoRec->isVisible());
    EXPECT_TRUE(FMenu->isVisible());
    EXPECT_FALSE(d->TipoRec.active());
    EXPECT_EQ(d->TipoRec.indexName(), QString()) << "left on its key for the other windows";
    delete FMenu.data();
    delete FTipoRec.data();
    delete nrv::Application;
    // The global is set to nullptr after deleting it, so later tests do not find the old
    // application.
    nrv::Application = nullptr;
}

} // namespace

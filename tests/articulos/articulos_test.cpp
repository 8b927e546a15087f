// The catalogue window on a real data directory: field checks on accept,
// searching, withdrawals, adding from another window, duplicate codes,
// deleting, the situations file, the catalogue listing and the menu item.
#include "app/Articulos.h"

#include "app/Menu.h"
#include "common/Clave.h"
#include "common/Config.h"
#include "common/Funciones.h"
#include "data/EligeFecha.h"
#include "data/Rejilla.h"
#include "engine/FaultInjection.h"
#include "listings/Impresora.h"
#include "listings/Listados.h"
#include "listings/templates/Impresos.h"
#include "platform/Application.h"
#include "platform/Text1252.h"
#include "tests/articulos/Mantenimiento.h"
#include "tests/data/DatosFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <functional>

// Makes gtest print QString values quoted and readable in failure messages instead of as raw
// bytes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using datostest::Campos;
using Mensajes = QList<std::pair<QString, QString>>;

// Parses a decimal written with a point, e.g. C("12.5"), while the window itself is typed with a
// comma such as "12,5".
nrv::Currency C(const char* texto)
{
    return nrv::Currency::parseDecimal(QString::fromLatin1(texto));
}

// Builds a (text, caption) pair in the same shape mensajes() returns; both strings are read as
// UTF-8 so accented Spanish messages compare equal.
std::pair<QString, QString> M(const char* texto, const char* titulo)
{
    return {QString::fromUtf8(texto), QString::fromUtf8(titulo)};
}

// A test name from a case's description.
const auto nombreCaso = [](const auto& i) {
    std::string n = i.param.nombre;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
};

class ArticulosTest : public datostest::DatosTest {
protected:
    // The situations file is written before any window is built, since the window reads it during
    // construction; the registered responder calls through respuesta, so a test can swap answers
    // midway without registering again.
    void SetUp() override
    {
        DatosTest::SetUp();
        env.writeFile(QStringLiteral("nrvdatos.ini"), situaciones());
        respuesta = [](const nrv::ModalRequest&) { return nrv::ModalAnswer{1, {}}; };
        nrv::ModalScript::SetResponder([this](const nrv::ModalRequest& r) { return respuesta(r); });
    }
    // The window and the date chooser are deleted before the base fixture's teardown; both may be
    // null, which delete accepts.
    void TearDown() override
    {
        delete f;
        delete FEligeFecha.data();
        DatosTest::TearDown();
    }
    // Two name/code pairs, Alta/AB then Baja/BA; virtual so SituacionesTest can write an empty
    // file instead.
    virtual QByteArray situaciones() const { return "[Situacion]\r\nN1=Alta\r\nC1=AB\r\nN2=Baja\r\nC2=BA\r\n"; }
    // The window made as the menu makes it, shown and active.
    void abre(bool mostrar = true)
    {
        // Builds the window as the menu does: construction, then AfterConstruction.
        f = new TFArticulos(nullptr);
        f->AfterConstruction();
        if (mostrar)
            muestra();
        // Dropping the modals shown so far means each test compares only the messages raised by
        // its own steps.
        nrv::ModalScript::ClearShown();
    }
    // The ASSERT ends only this helper if the window never becomes active; the failure is still
    // recorded.
    void muestra()
    {
        f->show();
        QApplication::setActiveWindow(f);
        f->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    }
    // Selecting all and pressing Backspace empties the edit, then each character arrives as a key
    // event, so the edit's own key handling runs as it does for a clerk.
    static void teclea(QLineEdit* e, const QString& texto)
    {
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, texto);
    }
    // (text, caption) of the message dialog's messages only.
    static Mensajes mensajes()
    {
        Mensajes out;
        for (const nrv::ModalRequest& r : nrv::ModalScript::Shown())
            if (r.kind == nrv::ModalKind::Custom)
                out.append({r.text, r.caption});
        return out;
    }
    int codigoActual() { return d->Nomenclator.field(QStringLiteral("Codigo")).asInteger(); }
    // Checks through its own query on the database rather than through the Nomenclator cursor the
    // window is showing.
    bool existe(int codigo)
    {
        eng::Query q(d->BaseDeDatos);
        q.setSql(QStringLiteral("SELECT Codigo FROM Nomenclator WHERE Codigo = :c"));
        q.setParam(QStringLiteral("c"), codigo);
        q.open();
        return !q.isEmpty();
    }

    // The answer given to every modal request; tests reassign it to script dialogs.
    std::function<nrv::ModalAnswer(const nrv::ModalRequest&)> respuesta;
    TFArticulos* f = nullptr;
};

// ---- checks on accept: only an existing article being edited is checked ----

struct CasoAcepta {
    const char* nombre;
    bool nuevo; // Add(code) instead of editing 1234568
    // Member pointers to the window's line edits, each with the text typed into it, in the order
    // given.
    std::vector<std::pair<QLineEdit * TFArticulos::*, const char*>> tecleo;
    // When false the edit is refused: the test cancels, then expects the stored value unchanged.
    bool aceptado; // left editing, stored
    Mensajes mensajes;
    const char* campo; // field checked afterwards
    // For refused cases this is the value seeded before editing, e.g. Familia 1 or PVP 10.
    eng::Value valor;
};

class AceptaTest : public ArticulosTest, public ::testing::WithParamInterface<CasoAcepta> {};

// Article 1234568 is seeded with Familia 1, PVP 10 and Envases 4, so each refused case can show
// that the old value survived.
TEST_P(AceptaTest, ChecksAndStores)
{
    const CasoAcepta& c = GetParam();
    articulo(1234568, {{"Familia", 1}, {"PVP", C("10")}, {"Envases", 4}});
    abre();
    if (c.nuevo) {
        f->Add(2222229);
    } else {
        ASSERT_TRUE(d->Nomenclator.findKey({1234568}));
        f->BModificarClick();
    }
    ASSERT_TRUE(f->Editando());
    // While editing, the list tab is disabled and the modify button hidden.
    EXPECT_FALSE(f->PageControl->isTabEnabled(f->PageControl->indexOf(f->TSLista)));
    EXPECT_TRUE(f->BModificar->isHidden());
    for (const auto& [control, texto] : c.tecleo)
        teclea(f->*control, QString::fromUtf8(texto));
    f->BAceptarClick();
    EXPECT_EQ(mensajes(), c.mensajes);
    EXPECT_EQ(f->Editando(), !c.aceptado);
    const int codigo = c.nuevo ? 2222229 : 1234568;
    // After cancelling, the new article 2222229 must not exist, while the edited 1234568 is still
    // there.
    if (!c.aceptado) {
        f->BCancelarClick();
        EXPECT_EQ(existe(codigo), !c.nuevo);
    }
    EXPECT_FALSE(f->Editando());
    EXPECT_TRUE(f->EBusca->isEnabled());
    ASSERT_TRUE(d->Nomenclator.findKey({codigo}));
    EXPECT_EQ(d->Nomenclator.field(QString::fromUtf8(c.campo)).value(), c.valor);
    // Every accepted article is expected with Estado "F".
    if (c.aceptado) {
        EXPECT_EQ(d->Nomenclator.field(QStringLiteral("Estado")).asString(), QStringLiteral("F"));
    }
}

// Family 7 passes for a new article but is refused when editing an existing one; prices of 500 and
// 600 warn with "Aviso" yet are stored; "0,4" is accepted while 0 and "-0,4" are refused.
INSTANTIATE_TEST_SUITE_P(
    Casos, AceptaTest,
    ::testing::Values(
        CasoAcepta{"new article with family 7 passes",
                   true,
                   {{&TFArticulos::DBFamilia, "7"}},
                   true,
                   {},
                   "Familia",
                   eng::Value(7)},
        CasoAcepta{"existing edited to family 7 refused",
                   false,
                   {{&TFArticulos::DBFamilia, "7"}},
                   false,
                   {M("La familia debe ser 1 o 3", "Error Familia")},
                   "Familia",
                   eng::Value(1)},
        CasoAcepta{"existing edited to family 2 accepted",
                   false,
                   {{&TFArticulos::DBFamilia, "2"}},
                   true,
                   {},
                   "Familia",
                   eng::Value(2)},
        CasoAcepta{
            "price below 1 accepted", false, {{&TFArticulos::DBPVP, "0,4"}}, true, {}, "PVP", eng::Value(C("0.4"))},
        CasoAcepta{"price 0 refused",
                   false,
                   {{&TFArticulos::DBPVP, "0"}},
                   false,
                   {M("El P.V.P. debe ser mayor de 0", "Error P.V.P.")},
                   "PVP",
                   eng::Value(nrv::Currency::fromUnits(10))},
        CasoAcepta{"negative price refused",
                   false,
                   {{&TFArticulos::DBPVP, "-0,4"}},
                   false,
                   {M("El P.V.P. debe ser mayor de 0", "Error P.V.P.")},
                   "PVP",
                   eng::Value(nrv::Currency::fromUnits(10))},
        CasoAcepta{"five units refused",
                   false,
                   {{&TFArticulos::DBEnvases, "5"}},
                   false,
                   {M("El número de envases debe estar entre 1 y 4", "Error Envases")},
                   "Envases",
                   eng::Value(4)},
        CasoAcepta{"empty situation refused",
                   false,
                   {{&TFArticulos::DBSituacion, ""}},
                   false,
                   {M("Se debe elegir la situación", "Error Situación")},
                   "Situación",
                   eng::Value("AB")},
        CasoAcepta{"a price of 500 warns and is stored",
                   false,
                   {{&TFArticulos::DBPVP, "500"}},
                   true,
                   {M("El P.V.P. parece muy alto para ser Euros. Por favor reviselo.", "Aviso")},
                   "PVP",
                   eng::Value(nrv::Currency::fromUnits(500))},
        CasoAcepta{"a price of 600 warns and is stored",
                   false,
                   {{&TFArticulos::DBPVP, "600"}},
                   true,
                   {M("El P.V.P. parece muy alto para ser Euros. Por favor reviselo.", "Aviso")},
                   "PVP",
                   eng::Value(nrv::Currency::fromUnits(600))},
        CasoAcepta{"name and decimal price typed are stored",
                   false,
                   {{&TFArticulos::DBNombre, "NUEVO NOMBRE"}, {&TFArticulos::DBPVP, "12,5"}},
                   true,
                   {},
                   "PVP",
                   eng::Value(C("12.5"))}),
    nombreCaso);

// Leaving the family edit runs its check at once and keeps the focus there.
TEST_F(ArticulosTest, LeavingFamilyRunsItsCheck)
{
    articulo(1234568, {{"Familia", 1}, {"PVP", C("10")}, {"Envases", 4}});
    abre();
    f->PageControl->setCurrentWidget(f->TSFicha);
    f->BModificarClick();
    f->DBFamilia->setFocus();
    teclea(f->DBFamilia, QStringLiteral("9"));
    // Moving the focus away and processing events lets the family edit's focus-out check run
    // before the messages are read.
    f->DBNombre->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(mensajes(), (Mensajes{M("La familia debe ser 1 o 3", "Error Familia")}));
    EXPECT_EQ(QApplication::focusWidget(), f->DBFamilia);
}

// A text that does not read as its field: a Spanish message naming the
// field, the focus kept there, the record still in editing.
TEST_F(ArticulosTest, UnreadableTextNamesItsFieldInSpanish)
{
    articulo(1234568, {{"Familia", 1}, {"PVP", C("10")}, {"Envases", 4}});
    abre();
    f->PageControl->setCurrentWidget(f->TSFicha);
    struct Caso {
        const char* nombre;
        QLineEdit* TFArticulos::*control;
        const char* texto;
        const char* mensaje;
    };
    // Each text fails the parse for its field's type: a letter for an integer, day 32 and month 13
    // for a date, two commas for an amount.
    const Caso casos[] = {
        {"a letter in the family", &TFArticulos::DBFamilia, "N",
         "\"N\" no es un número entero válido en el campo Familia."},
        {"letters in the units", &TFArticulos::DBEnvases, "x",
         "\"x\" no es un número entero válido en el campo Envases."},
        {"an impossible date", &TFArticulos::DBFechaBaja, "32/13/2026",
         "\"32/13/2026\" no es una fecha válida (dd/mm/aaaa) en el campo Fecha baja."},
        {"a price with two commas", &TFArticulos::DBPVP, "1,2,3",
         "\"1,2,3\" no es un importe válido en el campo P.V.P."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each pass starts editing again, since the previous pass ends with a cancel.
        f->BModificarClick();
        QLineEdit* e = f->*c.control;
        e->setFocus();
        teclea(e, QString::fromUtf8(c.texto));
        // Clearing here means only the message raised by tabbing out of the field is compared.
        nrv::ModalScript::ClearShown();
        QTest::keyClick(e, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(mensajes(), (Mensajes{M(c.mensaje, "Error")}));
        EXPECT_EQ(QApplication::focusWidget(), e);
        EXPECT_TRUE(f->Editando());
        // Accepting meets the same text again and does not store it.
        nrv::ModalScript::ClearShown();
        f->BAceptar->click();
        EXPECT_EQ(mensajes(), (Mensajes{M(c.mensaje, "Error")}));
        EXPECT_TRUE(f->Editando());
        // The bad text is reported only through the custom message, never as an error box.
        for (const nrv::ModalRequest& r : nrv::ModalScript::Shown())
            EXPECT_NE(r.kind, nrv::ModalKind::ErrorBox) << r.text.toStdString();
        f->BCancelarClick();
    }
    // Every pass cancels, so the stored article keeps Familia 1 and an empty Fecha baja.
    ASSERT_TRUE(d->Nomenclator.findKey({1234568}));
    EXPECT_EQ(d->Nomenclator.field(QStringLiteral("Familia")).asInteger(), 1);
    EXPECT_TRUE(d->Nomenclator.field(QStringLiteral("Fecha baja")).isNull());
}

// Tab runs down the record page as it reads.
TEST_F(ArticulosTest, TabFollowsTheRecordPage)
{
    articulo(1234568);
    abre();
    f->PageControl->setCurrentWidget(f->TSFicha);
    f->BModificarClick();
    // The expected focus order from the name field down to the situation code.
    const std::vector<QWidget*> orden = {f->DBNombre, f->DBFamilia, f->DBGrupo,   f->DBPVP,      f->DBEdit1,
                                         f->DBPVPB,   f->DBPVPM,    f->DBEnvases, f->DBSituacion};
    f->DBNombre->setFocus();
    QApplication::processEvents();
    // Starts at 1 because orden[0] already has the focus; a failure names the widget tabbed from.
    for (std::size_t i = 1; i < orden.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), orden[i]) << orden[i - 1]->objectName().toStdString();
    }
    f->BCancelarClick();
}

// The grid keeps its column order when the catalogue opens with the window,
// and the count follows an article added here.
TEST_F(ArticulosTest, ColumnsInOrderAndCountAfterAnAdd)
{
    articulo(1234568);
    articulo(6543214);
    // Closing the catalogue first makes the window open it itself, which is the case whose column
    // order is checked.
    d->Nomenclator.close();
    abre();
    f->PageControl->setCurrentWidget(f->TSLista);
    const QHeaderView* h = f->DBGrid->horizontalHeader();
    QStringList titulos;
    // Walks visual positions and maps each to its model column, skipping hidden columns, so
    // titulos holds the visible titles in on-screen order.
    for (int v = 0; v < h->count(); ++v)
        if (const int c = h->logicalIndex(v); !f->DBGrid->isColumnHidden(c))
            titulos << f->DBGrid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titulos, (QStringList{"Codigo", "Nombre", "F.", "Cic", "PVP", "PVP Ref.", "Env.", "Fac.", "Est.", "Grupo",
                                    "Sit.", "F. Baja", "F. Retirada", "PVPB", "PVPM"}));
    EXPECT_EQ(f->LNumero->text(), QStringLiteral("2 Articulos"));
    // Yes to the add confirmation box, OK to anything else.
    respuesta = [](const nrv::ModalRequest& r) {
        return nrv::ModalAnswer{r.kind == nrv::ModalKind::MessageBox ? int(nrv::IDYES) : int(nrv::mrOk), {}};
    };
    f->BAnadir->click();
    teclea(f->DBCodigo, QStringLiteral("7654322"));
    teclea(f->DBNombre, QStringLiteral("NUEVO"));
    teclea(f->DBPVP, QStringLiteral("3"));
    teclea(f->DBEnvases, QStringLiteral("1"));
    teclea(f->DBFamilia, QStringLiteral("1"));
    teclea(f->DBSituacion, QStringLiteral("AB"));
    f->BAceptar->click();
    // A refused accept prints the first message shown.
    ASSERT_FALSE(f->Editando()) << mensajes().value(0).first.toStdString();
    EXPECT_TRUE(existe(7654322));
    EXPECT_EQ(f->LNumero->text(), QStringLiteral("3 Articulos"));
}

// The record page shows the current article; editing shows prices plain.
TEST_F(ArticulosTest, RecordShownAsStored)
{
    // Code 1234568 is expected on screen as "123456.8" and a price of 1234.56 as "1.234,56" while
    // browsing, but without the thousands point while editing.
    articulo(1234568, {{"PVP", C("1234.56")}, {"Fecha baja", QDate(2024, 3, 5)}, {"Cicero", true}, {"Estado", "O"}});
    abre();
    struct Caso {
        const char* nombre;
        bool editando;
        const char* pvp;
    };
    // Browsing runs first, then editing on the same window, so the second pass sees the change of
    // mode.
    for (const Caso& c : {Caso{"browsing", false, "1.234,56"}, Caso{"editing", true, "1234,56"}}) {
        SCOPED_TRACE(c.nombre);
        if (c.editando)
            f->BModificarClick();
        EXPECT_EQ(f->DBCodigo->text(), QStringLiteral("123456.8"));
        EXPECT_EQ(f->DBPVP->text(), QString::fromLatin1(c.pvp));
        EXPECT_EQ(f->DBFechaBaja->text(), QStringLiteral("05/03/2024"));
        EXPECT_TRUE(f->DBFechaRetirada->text().isEmpty());
        EXPECT_TRUE(f->DBCBCicero->isChecked());
        EXPECT_EQ(f->DBEstado->text(), QStringLiteral("O"));
        EXPECT_TRUE(f->DBCodigo->isReadOnly());
        EXPECT_EQ(f->DBNombre->isReadOnly(), !c.editando);
        EXPECT_EQ(f->DBCBFacturable->isEnabled(), c.editando);
        EXPECT_EQ(f->Notebook->currentIndex(), c.editando ? 1 : 0);
        EXPECT_EQ(f->LEditando->isVisible(), c.editando);
        EXPECT_EQ(f->EBusca->isEnabled(), !c.editando);
    }
    f->BCancelarClick();
    // Cancelling returns the price to the browsing format.
    EXPECT_EQ(f->DBPVP->text(), QStringLiteral("1.234,56"));
}

// ---- searching ----

struct CasoBusca {
    const char* nombre;
    std::vector<std::pair<int, const char*>> articulos; // code, name
    const char* texto;
    // Expected Codigo after the search; searches that fail leave it on 6543214.
    int encontrado;      // current code afterwards
    const char* mensaje; // "" for none
    // Expected index name after the search: "" for code order, "Index Nombre" for name order.
    const char* indice;
};

class BuscaTest : public ArticulosTest, public ::testing::WithParamInterface<CasoBusca> {};

TEST_P(BuscaTest, FindsByCodeOrName)
{
    const CasoBusca& c = GetParam();
    for (const auto& [codigo, nombre] : c.articulos)
        articulo(codigo, {{"Nombre", QString::fromUtf8(nombre)}});
    abre();
    f->EBusca->setFocus();
    // Lowercase is typed and the edit is expected to show uppercase; Return starts the search and
    // the edit is expected empty afterwards.
    QTest::keyClicks(f->EBusca, QString::fromUtf8(c.texto).toLower());
    EXPECT_EQ(f->EBusca->text(), QString::fromUtf8(c.texto).toUpper());
    QTest::keyClick(f->EBusca, Qt::Key_Return);
    EXPECT_EQ(codigoActual(), c.encontrado);
    Mensajes esperados;
    // An empty mensaje expects no message at all; the test reads only its first character.
    if (*c.mensaje)
        esperados << M(c.mensaje, "Nomenclator");
    EXPECT_EQ(mensajes(), esperados);
    EXPECT_EQ(d->Nomenclator.indexName(), QString::fromUtf8(c.indice));
    EXPECT_TRUE(f->EBusca->text().isEmpty());
    // Closing goes back to code order on the article found.
    f->Close();
    EXPECT_TRUE(d->Nomenclator.indexName().isEmpty());
    EXPECT_EQ(codigoActual(), c.encontrado);
}

// Keys on the list page.
TEST_F(ArticulosTest, KeysOnTheList)
{
    // Two articles so the grid has rows to move through.
    articulo(1234568);
    articulo(6543214);
    abre();
    f->PageControl->setCurrentWidget(f->TSLista);
    const QHeaderView* h = f->DBGrid->horizontalHeader();
    EXPECT_EQ(f->DBGrid->model()->headerData(h->logicalIndex(0), Qt::Horizontal).toString(), QStringLiteral("Codigo"));
    EXPECT_EQ(f->DBGrid->model()->headerData(h->logicalIndex(14), Qt::Horizontal).toString(), QStringLiteral("PVPM"));
    using Control = std::function<QWidget*(TFArticulos&)>;
    const Control grid = [](TFArticulos& v) -> QWidget* { return v.DBGrid; };
    const Control busca = [](TFArticulos& v) -> QWidget* { return v.EBusca; };
    const Control salir = [](TFArticulos& v) -> QWidget* { return v.BSalir; };
    struct Caso {
        const char* nombre;
        Control desde;
        Qt::Key tecla;
        Control hasta;
        const char* texto; // EBusca afterwards
    };
    const Caso casos[] = {
        {"Down from a button", salir, Qt::Key_Down, grid, ""}, {"Up from a button", salir, Qt::Key_Up, grid, ""},
        {"a letter in the grid", grid, Qt::Key_A, busca, "A"}, {"a digit in the grid", grid, Qt::Key_7, busca, "7"},
        {"0 is no search key", grid, Qt::Key_0, grid, ""},     {"Enter in the grid", grid, Qt::Key_Return, busca, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The search box is cleared every pass, so texto reflects only the key pressed in that
        // pass.
        f->EBusca->clear();
        c.desde(*f)->setFocus();
        // Events are processed after setFocus so the focus has settled before the key is sent.
        QApplication::processEvents();
        QTest::keyClick(c.desde(*f), c.tecla);
        EXPECT_EQ(QApplication::focusWidget(), c.hasta(*f));
        EXPECT_EQ(f->EBusca->text(), QString::fromLatin1(c.texto));
    }
    EXPECT_TRUE(mensajes().isEmpty());
}

// Seven digits "1234567" find the six-digit 123456; six digits "123456" find 1234568; "654321.4"
// finds 6543214; name searches move to name order, where "ARTICULO" lands on "ARTICULO A"
// (7654322) before "ARTICULO B".
INSTANTIATE_TEST_SUITE_P(
    Casos, BuscaTest,
    ::testing::Values(
        CasoBusca{"exact code", {{1234568, "B"}, {6543214, "A"}}, "6543214", 6543214, "", ""},
        CasoBusca{"seven digits where six are stored",
                  {{111111, "A"}, {123456, "B"}, {6543214, "C"}},
                  "1234567",
                  123456,
                  "",
                  ""},
        CasoBusca{
            "six digits completed with the check digit", {{1234568, "B"}, {6543214, "A"}}, "123456", 1234568, "", ""},
        CasoBusca{"code typed as shown with its point", {{1234568, "B"}, {6543214, "A"}}, "654321.4", 6543214, "", ""},
        CasoBusca{
            "code missing", {{1234568, "B"}, {6543214, "A"}}, "2222229", 6543214, "No se ha encontrado el código", ""},
        CasoBusca{"partial name in name order",
                  {{1234568, "ZETA"}, {6543214, "ARTICULO B"}, {7654322, "ARTICULO A"}},
                  "ARTICULO",
                  7654322,
                  "",
                  "Index Nombre"},
        CasoBusca{"name missing",
                  {{1234568, "ZETA"}, {6543214, "ARTICULO B"}},
                  "NADA",
                  6543214,
                  "No se ha encontrado el nombre",
                  "Index Nombre"}),
    nombreCaso);

// Two searches in every order, on either page: the cursor, the grid's row
// and the record page all stand on the article found.
struct CasoOrden {
    const char* nombre;
    bool ficha; // searched from the record page
    std::vector<const char*> textos;
    std::vector<int> hallados; // current code after each search
};

class OrdenBusca : public ArticulosTest, public ::testing::WithParamInterface<CasoOrden> {};

TEST_P(OrdenBusca, EachSearchLandsOnItsArticle)
{
    const CasoOrden& c = GetParam();
    // Name order differs from code order.
    const std::pair<int, const char*> arts[] = {{6500101, "ZETA 10"}, {6500200, "ALFA 20"},  {6500309, "MEDIO 30"},
                                                {6500040, "BETA 4"},  {6500507, "OMEGA 50"}, {6500606, "ALFA 60"}};
    for (const auto& [codigo, nombre] : arts)
        articulo(codigo, {{"Nombre", QString::fromLatin1(nombre)}});
    abre();
    f->PageControl->setCurrentWidget(c.ficha ? f->TSFicha : f->TSLista);
    for (std::size_t i = 0; i < c.textos.size(); ++i) {
        SCOPED_TRACE(c.textos[i]);
        f->EBusca->setFocus();
        QTest::keyClicks(f->EBusca, QString::fromLatin1(c.textos[i]));
        QTest::keyClick(f->EBusca, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_TRUE(mensajes().isEmpty());
        EXPECT_EQ(codigoActual(), c.hallados[i]);
        // The record page and the current grid row are both compared with Codigo7, the code as
        // shown.
        const QString codigo7 = d->Nomenclator.field(QStringLiteral("Codigo7")).asString();
        EXPECT_EQ(f->DBCodigo->text(), codigo7) << "the record page";
        const QModelIndex actual = f->DBGrid->currentIndex();
        ASSERT_TRUE(actual.isValid());
        const int col = f->DBGrid->Columna(QStringLiteral("Codigo7"));
        EXPECT_EQ(f->DBGrid->model()->index(actual.row(), col).data().toString(), codigo7) << "the grid's row";
        // A click on the record page edits the article shown.
        f->PageControl->setCurrentWidget(f->TSFicha);
        EXPECT_EQ(f->DBCodigo->text(), codigo7);
        f->PageControl->setCurrentWidget(c.ficha ? f->TSFicha : f->TSLista);
    }
}

// Each case mixes name and code searches on one page, so a code search has to work after a name
// search changed the order, and the reverse.
INSTANTIATE_TEST_SUITE_P(
    Casos, OrdenBusca,
    ::testing::Values(
        CasoOrden{"lista nombre codigo", false, {"ALFA", "650010.1"}, {6500200, 6500101}},
        CasoOrden{"lista codigo nombre", false, {"6500309", "OMEGA"}, {6500309, 6500507}},
        CasoOrden{"lista nombre nombre", false, {"OMEGA", "BETA"}, {6500507, 6500040}},
        CasoOrden{"lista codigo codigo", false, {"6500606", "650004.0"}, {6500606, 6500040}},
        CasoOrden{"lista nombre codigo nombre", false, {"ZETA", "6500200", "MEDIO"}, {6500101, 6500200, 6500309}},
        CasoOrden{"ficha nombre codigo", true, {"ALFA", "650010.1"}, {6500200, 6500101}},
        CasoOrden{"ficha codigo nombre", true, {"6500309", "OMEGA"}, {6500309, 6500507}},
        CasoOrden{"ficha nombre nombre", true, {"OMEGA", "BETA"}, {6500507, 6500040}},
        CasoOrden{"ficha codigo codigo", true, {"6500606", "650004.0"}, {6500606, 6500040}},
        CasoOrden{"ficha nombre codigo nombre", true, {"ZETA", "6500200", "MEDIO"}, {6500101, 6500200, 6500309}}),
    nombreCaso);

// ---- withdrawals ----

TEST_F(ArticulosTest, WithdrawalsOfThisMonth)
{
    // The dates are built around the current month, so the cases hold whatever day the test runs.
    const QDate hoy = QDate::currentDate();
    const QDate primero(hoy.year(), hoy.month(), 1);
    const QDate ultimo = TFArticulos::UltimoDeMes(hoy);
    struct Caso {
        const char* nombre;
        std::vector<QDate> retiradas;
        int mostrados;
        Mensajes mensajes;
    };
    // A date one day before the first and one after the last day, and an empty date, are all
    // expected to be left out; the first and last days themselves count.
    const Caso casos[] = {
        {"nothing this month",
         {primero.addDays(-1), ultimo.addDays(1), QDate()},
         0,
         {M("No hay registro de articulos que vayan a darse de baja este mes.", "Bajas")}},
        {"first and last day count", {primero, ultimo, primero.addDays(-1), QDate()}, 2, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each pass starts from an empty table, with codes numbered from 1000001.
        d->Nomenclator.emptyTable();
        int codigo = 1000000;
        for (const QDate& fecha : c.retiradas)
            articulo(++codigo, {{"Fecha retirada", fecha}});
        // The window is built hidden and the catalogue closed, so Bajas opens it with its own
        // filter before the window is shown.
        abre(false);
        d->Nomenclator.close();
        f->Bajas();
        EXPECT_TRUE(f->ModoBajas());
        muestra();
        EXPECT_EQ(mensajes(), c.mensajes);
        EXPECT_EQ(d->Nomenclator.recordCount(), c.mostrados);
        EXPECT_EQ(f->LNumero->text(), QString::number(c.mostrados) + QStringLiteral(" Articulos"));
        EXPECT_TRUE(f->MFechaBaja->isVisible());
        EXPECT_TRUE(f->MImprimir->isVisible());
        EXPECT_EQ(f->PageControl->currentWidget(), f->TSLista);
        // After Close, reopening shows every seeded row again, e.g. three for "nothing this
        // month".
        f->Close();
        // Closing removes the filter; hiding closes what the window opened.
        EXPECT_FALSE(d->Nomenclator.active());
        EXPECT_FALSE(f->ModoBajas());
        d->Nomenclator.open();
        EXPECT_EQ(d->Nomenclator.recordCount(), qint64(c.retiradas.size()));
        // The window is deleted each pass and f cleared, so TearDown does not delete it a second
        // time.
        delete f;
        f = nullptr;
        nrv::ModalScript::ClearShown();
    }
}

TEST_F(ArticulosTest, WithdrawalDatesChosenCoverWholeMonths)
{
    // Dates at the edges of February and March 2024.
    articulo(1000001, {{"Fecha retirada", QDate(2024, 1, 31)}});
    articulo(1000002, {{"Fecha retirada", QDate(2024, 2, 1)}});
    articulo(1000003, {{"Fecha retirada", QDate(2024, 3, 31)}});
    articulo(1000004, {{"Fecha retirada", QDate(2024, 4, 1)}});
    abre();
    // The dates typed in "Elige Fechas" as a clerk types them.
    QString inicial, final;
    // Scripts "Elige Fechas": types both dates as keys, clicks accept and returns the dialog's own
    // result; resetting the result to none first means the value returned is the one the click
    // set.
    respuesta = [&](const nrv::ModalRequest& r) {
        if (r.kind == nrv::ModalKind::Form && r.text == QLatin1String("FEligeFecha")) {
            TFEligeFecha& e = *FEligeFecha;
            e.show();
            QApplication::setActiveWindow(&e);
            EXPECT_TRUE(QTest::qWaitForWindowActive(&e));
            QTest::keyClicks(e.deFechaI, inicial);
            QTest::keyClick(e.deFechaI, Qt::Key_Tab);
            QTest::keyClicks(e.deFechaF, final);
            e.SetModalResult(nrv::mrNone);
            QTest::mouseClick(e.SBAceptar, Qt::LeftButton);
            e.hide();
            return nrv::ModalAnswer{e.ModalResult(), {}};
        }
        return nrv::ModalAnswer{1, {}};
    };
    // From 20/02/2024 to "2/3/24" is expected to widen to 1 February through 31 March, keeping
    // 1000002 and 1000003 but not 31 January or 1 April.
    inicial = QStringLiteral("20/02/2024");
    final = QStringLiteral("2/3/24");
    f->MFechaBaja->trigger();
    EXPECT_EQ(mensajes(), Mensajes{});
    EXPECT_EQ(d->Nomenclator.recordCount(), 2);
    EXPECT_EQ(f->LNumero->text(), QStringLiteral("2 Articulos"));
    EXPECT_EQ(codigoActual(), 1000002);
    // A date that does not read is told, and the list stays as it was.
    inicial = QStringLiteral("31/02/2024");
    f->MFechaBaja->trigger();
    EXPECT_EQ(mensajes(),
              (Mensajes{M("\"31/02/2024\" no es una fecha válida\nen el campo Inicial (dd/mm/aaaa).", "Error")}));
    EXPECT_EQ(d->Nomenclator.recordCount(), 2);
    // Worked pairs for UltimoDeMes: February 2024 ends on the 29th, February 2023 on the 28th, the
    // last day maps to itself, and December ends on the 31st.
    const std::pair<QDate, QDate> ultimos[] = {{QDate(2024, 2, 10), QDate(2024, 2, 29)},
                                               {QDate(2023, 2, 1), QDate(2023, 2, 28)},
                                               {QDate(2024, 4, 30), QDate(2024, 4, 30)},
                                               {QDate(2024, 12, 5), QDate(2024, 12, 31)}};
    for (const auto& [fecha, ultimo] : ultimos)
        EXPECT_EQ(TFArticulos::UltimoDeMes(fecha), ultimo) << fecha.toString().toStdString();
}

// ---- adding from another window ----

struct CasoExterno {
    const char* nombre;
    // Acts on the shown window and must end with it hidden.
    std::function<void(TFArticulos&)> accion;
    int resultado;
    bool aceptado;
};

class ExternoTest : public ArticulosTest, public ::testing::WithParamInterface<CasoExterno> {};

TEST_P(ExternoTest, AddShowModalAceptado)
{
    const CasoExterno& c = GetParam();
    articulo(1234568);
    ASSERT_TRUE(d->Nomenclator.findKey({1234568}));
    abre(false);
    // When ShowModal asks for the form, the responder shows it, checks the add has started on code
    // 2222229 with the focus in the code, runs the action and returns the window's ModalResult.
    respuesta = [this, &c](const nrv::ModalRequest& r) {
        if (r.kind == nrv::ModalKind::Form && r.widget == f) {
            muestra();
            EXPECT_EQ(QApplication::focusWidget(), f->DBCodigo);
            EXPECT_EQ(f->LEditando->text(), QStringLiteral("Alta"));
            EXPECT_EQ(f->DBCodigo->text(), QStringLiteral("222222.9"));
            c.accion(*f);
            EXPECT_TRUE(f->isHidden());
            return nrv::ModalAnswer{f->ModalResult(), {}};
        }
        return nrv::ModalAnswer{1, {}};
    };
    // Add prepares the new article before ShowModal runs the scripted answer.
    f->Add(2222229);
    EXPECT_EQ(f->ShowModal(), c.resultado);
    EXPECT_EQ(f->Aceptado(), c.aceptado);
    EXPECT_FALSE(f->AltaExterna());
    EXPECT_EQ(f->PageControl->currentWidget(), f->TSLista);
    EXPECT_TRUE(d->Nomenclator.active()); // the caller's table stays open
    EXPECT_EQ(existe(2222229), c.aceptado);
    // An accepted external add is expected with Estado "F", Cicero off, Facturable on and the
    // typed name.
    if (c.aceptado) {
        // The caller finds the catalogue on the new article.
        EXPECT_EQ(codigoActual(), 2222229);
        EXPECT_EQ(d->Nomenclator.field(QStringLiteral("Estado")).asString(), QStringLiteral("F"));
        EXPECT_FALSE(d->Nomenclator.field(QStringLiteral("Cicero")).asBool());
        EXPECT_TRUE(d->Nomenclator.field(QStringLiteral("Facturable")).asBool());
        EXPECT_EQ(d->Nomenclator.field(QStringLiteral("Nombre")).asString(), QStringLiteral("NUEVO"));
    } else {
        EXPECT_EQ(codigoActual(), 1234568);
    }
    EXPECT_TRUE(mensajes().isEmpty());
}

// Esc in the code and Cancelar both return mrCancel without storing; Aceptar after typing a name
// returns mrOk.
INSTANTIATE_TEST_SUITE_P(
    Casos, ExternoTest,
    ::testing::Values(CasoExterno{"Esc", [](TFArticulos& v) { QTest::keyClick(v.DBCodigo, Qt::Key_Escape); },
                                  nrv::mrCancel, false},
                      CasoExterno{"Cancelar", [](TFArticulos& v) { v.BCancelar->click(); }, nrv::mrCancel, false},
                      CasoExterno{"Aceptar",
                                  [](TFArticulos& v) {
                                      QTest::keyClicks(v.DBNombre, QStringLiteral("NUEVO"));
                                      v.BAceptar->click();
                                  },
                                  nrv::mrOk, true}),
    nombreCaso);

// ---- adding here: the code typed is tested for duplicates ----

TEST_F(ArticulosTest, AddingHereRefusesDuplicateCodes)
{
    // The cases run one after another on the same window, so the "new code" case leaves 2222229
    // stored for the checks at the end.
    struct Caso {
        const char* nombre;
        int respuestaAlta;
        const char* codigo;
        // When true, the duplicate check on leaving the code edit is exercised instead of the one
        // on accept.
        bool sale; // leave the code edit before accepting
        Mensajes mensajes;
        bool editando; // still editing after accept
    };
    const Caso casos[] = {
        {"answer No", nrv::IDNO, "", false, {}, false},
        {"existing code on leaving", nrv::IDYES, "1234568", true, {M("El articulo ya existe", "Error")}, true},
        {"existing code on accepting", nrv::IDYES, "1234568", false, {M("El código ya existe", "Error")}, true},
        {"new code", nrv::IDYES, "2222229", true, {}, false},
    };
    articulo(1234568);
    abre();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        f->PageControl->setCurrentWidget(f->TSFicha);
        f->EBusca->setFocus();
        nrv::ModalScript::ClearShown();
        int cajas = 0;
        // Counts confirmation boxes, checks their caption and text, and gives the case's answer.
        respuesta = [&](const nrv::ModalRequest& r) {
            if (r.kind == nrv::ModalKind::MessageBox) {
                ++cajas;
                EXPECT_EQ(r.caption, QStringLiteral("Añadir articulo"));
                EXPECT_EQ(r.text, QStringLiteral("¿Esta seguro de querer añadir otro articulo?"));
                return nrv::ModalAnswer{c.respuestaAlta, {}};
            }
            return nrv::ModalAnswer{1, {}};
        };
        f->BAnadir->click();
        EXPECT_EQ(cajas, 1);
        nrv::ModalScript::ClearShown();
        EXPECT_EQ(f->AltaInterna(), c.respuestaAlta == nrv::IDYES);
        if (c.respuestaAlta != nrv::IDYES) {
            EXPECT_FALSE(f->Editando());
            continue;
        }
        EXPECT_EQ(QApplication::focusWidget(), f->DBCodigo);
        EXPECT_FALSE(f->DBCodigo->isReadOnly());
        teclea(f->DBCodigo, QString::fromLatin1(c.codigo));
        // Leaving the code with a repeated code is expected to send the focus back to the code
        // edit.
        if (c.sale) {
            f->DBNombre->setFocus();
            QApplication::processEvents();
            const bool repetido = !c.mensajes.isEmpty();
            EXPECT_EQ(QApplication::focusWidget(), repetido ? static_cast<QWidget*>(f->DBCodigo) : f->DBNombre);
        }
        // A duplicate already reported on leaving is not accepted again; leaving reports "El
        // articulo ya existe" while accepting reports "El código ya existe".
        if (c.mensajes.isEmpty() || !c.sale)
            f->BAceptar->click();
        EXPECT_EQ(mensajes(), c.mensajes);
        EXPECT_EQ(f->Editando(), c.editando);
        // When the code was left, Esc in the code ends the add; otherwise the Cancelar button
        // does.
        if (c.editando && c.sale)
            QTest::keyClick(f->DBCodigo, Qt::Key_Escape); // Esc in the code cancels too
        else if (c.editando)
            f->BCancelar->click();
        EXPECT_FALSE(f->AltaInterna());
        EXPECT_FALSE(f->Editando());
        EXPECT_TRUE(f->DBCodigo->isReadOnly());
    }
    EXPECT_TRUE(existe(2222229));
    // Seeded 1234568 plus the 2222229 added by the "new code" case.
    EXPECT_EQ(d->Nomenclator.recordCount(), 2);
}

// Ending an add here with the focus still in the code does not check the
// code once more on leaving it: the search gets the focus without a message.
// A click on "Cancelar" drops the new article whatever code it was given.
TEST_F(ArticulosTest, AddingHereEndsWithoutCheckingTheCodeAgain)
{
    enum Fin { Acepta, Esc, Cancelar }; // BAceptar, Esc in the code, the mouse on BCancelar
    struct Caso {
        const char* nombre;
        const char* codigo;
        Fin fin;
        bool guardado;
    };
    // Cancelar is expected to end quietly with a valid, invalid or already stored code alike.
    const Caso casos[] = {{"accepted", "2222229", Acepta, true},
                          {"Esc in the code", "2222229", Esc, false},
                          {"Cancelar, a national code", "2222229", Cancelar, false},
                          {"Cancelar, no national code", "6500409", Cancelar, false},
                          {"Cancelar, a code already stored", "1234568", Cancelar, false}};
    articulo(1234568);
    abre();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Yes to the add confirmation, 1 to anything else.
        respuesta = [](const nrv::ModalRequest& r) {
            return nrv::ModalAnswer{r.kind == nrv::ModalKind::MessageBox ? nrv::IDYES : 1, {}};
        };
        // Counted per case so each case is checked against its own starting row count.
        const qint64 antes = d->Nomenclator.recordCount();
        f->PageControl->setCurrentWidget(f->TSFicha);
        f->BAnadir->click();
        ASSERT_EQ(QApplication::focusWidget(), f->DBCodigo);
        teclea(f->DBCodigo, QString::fromLatin1(c.codigo));
        nrv::ModalScript::ClearShown();
        if (c.fin == Acepta)
            f->BAceptar->click();
        else if (c.fin == Esc)
            QTest::keyClick(f->DBCodigo, Qt::Key_Escape);
        else
            QTest::mouseClick(f->BCancelar, Qt::LeftButton);
        // Queued events run before the focus and messages are checked.
        QApplication::processEvents();
        EXPECT_EQ(mensajes(), Mensajes{});
        EXPECT_EQ(QApplication::focusWidget(), f->EBusca);
        EXPECT_FALSE(f->Editando());
        EXPECT_FALSE(f->AltaInterna());
        EXPECT_EQ(d->Nomenclator.recordCount(), antes + (c.guardado ? 1 : 0));
        // The stored article is removed so later cases using the same code do not find it already
        // stored.
        if (c.guardado) {
            ASSERT_TRUE(d->Nomenclator.findKey({QString::fromLatin1(c.codigo).toInt()}));
            d->Nomenclator.remove();
        }
    }
}

// "&Añadir" from the menu's catalogue, keyed as a clerk keys it: the code box
// starts empty, so the code typed is the one stored, and a code that is no
// national code is told once and never stored.
TEST_F(ArticulosTest, AddingHereStoresTheCodeAsTyped)
{
    struct Caso {
        const char* nombre;
        const char* tecleado;
        bool guardado;
    };
    // 6500392 and 123455 are stored; 6500409 and an empty code are refused with "No es código
    // nacional".
    const Caso casos[] = {
        {"a national code", "6500392", true},
        {"a wrong check digit", "6500409", false},
        {"a six-digit code", "123455", true},
        {"no code", "", false},
    };
    // A fresh application with a users file the menu's login accepts, then the catalogue and menu
    // created as the program creates them.
    articulostest::aplicacionConEntrada(env);
    nrv::Application->CreateForm(FArticulos);
    nrv::Application->CreateForm(FMenu);
    FMenu->Show();
    QAction* nomenclator = FMenu->findChild<QAction*>(QStringLiteral("MArticulos"));
    ASSERT_NE(nomenclator, nullptr);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const QString tecleado = QString::fromLatin1(c.tecleado);
        QString alEmpezar, tras;
        Mensajes dichos;
        bool editando = false;
        // The whole add runs inside the responder while the menu shows the catalogue modally; what
        // the test checks is copied into outer variables and compared once trigger returns.
        respuesta = [&](const nrv::ModalRequest& r) {
            if (r.kind == nrv::ModalKind::MessageBox)
                return nrv::ModalAnswer{nrv::IDYES, {}};
            if (r.kind != nrv::ModalKind::Form || r.widget != FArticulos.data())
                return nrv::ModalAnswer{1, {}};
            TFArticulos& v = *FArticulos;
            v.show();
            QApplication::setActiveWindow(&v);
            EXPECT_TRUE(QTest::qWaitForWindowActive(&v));
            v.PageControl->setCurrentWidget(v.TSFicha);
            v.BAnadir->click();
            EXPECT_EQ(QApplication::focusWidget(), v.DBCodigo);
            alEmpezar = v.DBCodigo->text();
            nrv::ModalScript::ClearShown();
            QTest::keyClicks(v.DBCodigo, tecleado);
            tras = v.DBCodigo->text();
            QTest::mouseClick(v.BAceptar, Qt::LeftButton);
            dichos = mensajes();
            editando = v.Editando();
            // A refused code leaves the add open with the focus in the code, and Esc ends it.
            if (editando) {
                EXPECT_EQ(QApplication::focusWidget(), v.DBCodigo);
                QTest::keyClick(v.DBCodigo, Qt::Key_Escape);
            }
            v.Close();
            return nrv::ModalAnswer{nrv::mrCancel, {}};
        };
        nomenclator->trigger();
        EXPECT_EQ(alEmpezar, QString());
        EXPECT_EQ(tras, tecleado);
        EXPECT_EQ(dichos, c.guardado ? Mensajes{} : Mensajes{M("No es código nacional", "Error")});
        EXPECT_EQ(editando, !c.guardado);
        // The catalogue starts empty in this test, so one row means the typed code was stored; it
        // is removed and the table closed so the next case starts the same way.
        d->Nomenclator.open();
        EXPECT_EQ(d->Nomenclator.recordCount(), c.guardado ? 1 : 0);
        if (c.guardado) {
            EXPECT_TRUE(existe(tecleado.toInt()));
            ASSERT_TRUE(d->Nomenclator.findKey({tecleado.toInt()}));
            d->Nomenclator.remove();
        }
        d->Nomenclator.close();
    }
    // Forms and application are deleted here; clearing the pointer leaves no dangling application
    // behind.
    delete FMenu.data();
    delete FArticulos.data();
    delete nrv::Application;
    nrv::Application = nullptr;
}

// ---- a failing post keeps the record in editing ----

struct CasoPost {
    const char* nombre;
    int codigo;  // Add(code); 0 edits the stored 1234568
    int falloIo; // storage call that fails (0: none)
    nrv::ModalKind kind;
    const char* texto;
    bool focoCodigo; // the code edit gets the focus
};

class PostTest : public ArticulosTest, public ::testing::WithParamInterface<CasoPost> {
protected:
    // Fault injection is switched off even when an assertion ended the test early.
    void TearDown() override
    {
        eng::faults::failIoAfter(0);
        ArticulosTest::TearDown();
    }
};

TEST_P(PostTest, FailureShownEditingGoesOn)
{
    const CasoPost& c = GetParam();
    articulo(1234568, {{"Familia", 1}, {"PVP", C("10")}, {"Envases", 4}});
    abre();
    if (c.codigo) {
        f->Add(c.codigo);
    } else {
        ASSERT_TRUE(d->Nomenclator.findKey({1234568}));
        f->BModificarClick();
    }
    f->DBNombre->setFocus();
    teclea(f->DBNombre, QStringLiteral("NUEVO"));
    // The fault is armed only around the accept, so the seeding and the typing before it are not
    // affected.
    eng::faults::failIoAfter(c.falloIo);
    f->BAceptarClick();
    eng::faults::failIoAfter(0);
    const auto& shown = nrv::ModalScript::Shown();
    // Exactly one modal is expected: the duplicate's message or the I/O error box.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, c.kind);
    EXPECT_EQ(shown[0].text, QString::fromUtf8(c.texto));
    if (c.kind == nrv::ModalKind::Custom) {
        EXPECT_EQ(shown[0].caption, QStringLiteral("Error"));
        EXPECT_EQ(shown[0].icon, nrv::ModalIcon::Error);
    }
    EXPECT_TRUE(f->Editando());
    EXPECT_NE(d->Nomenclator.state(), eng::DataSet::Browse);
    EXPECT_EQ(QApplication::focusWidget(), c.focoCodigo ? f->DBCodigo : f->DBNombre);
    EXPECT_EQ(f->DBNombre->text(), QStringLiteral("NUEVO"));
    // Accepting again once the fault is gone stores what was typed.
    nrv::ModalScript::ClearShown();
    f->BAceptarClick();
    // With no fault injected, the second accept meets the duplicate code again and fails the same
    // way.
    const bool repetido = c.falloIo == 0;
    EXPECT_EQ(f->Editando(), repetido);
    if (repetido)
        f->BCancelarClick();
    // Worked: the I/O fault on a new article ends with 2 rows and 2222229 named "NUEVO"; on an
    // edit, 1 row with 1234568 renamed; the duplicate case cancels back to 1 row with "ART
    // 1234568".
    EXPECT_EQ(d->Nomenclator.recordCount(), c.codigo && !repetido ? 2 : 1);
    ASSERT_TRUE(d->Nomenclator.findKey({c.codigo && !repetido ? c.codigo : 1234568}));
    EXPECT_EQ(d->Nomenclator.field(QStringLiteral("Nombre")).asString(),
              repetido ? QStringLiteral("ART 1234568") : QStringLiteral("NUEVO"));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, PostTest,
    ::testing::Values(CasoPost{"duplicate code", 1234568, 0, nrv::ModalKind::Custom, "El código ya existe", true},
                      CasoPost{"I/O fault posting a new article", 2222229, 1, nrv::ModalKind::ErrorBox, "I/O error.",
                               false},
                      CasoPost{"I/O fault posting an edit", 0, 1, nrv::ModalKind::ErrorBox, "I/O error.", false}),
    nombreCaso);

// ---- deleting ----

TEST_F(ArticulosTest, DeleteAsksFirst)
{
    struct Caso {
        const char* nombre;
        bool tecla; // Delete in the grid instead of the button
        int respuesta;
        bool borrado;
    };
    const Caso casos[] = {
        {"button, No", false, nrv::IDNO, false},
        {"Delete key, Yes", true, nrv::IDYES, true},
    };
    // Each case empties the table and builds a new window, so the first case's refusal cannot
    // leave state behind.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        d->Nomenclator.emptyTable();
        articulo(1234568);
        articulo(6543214);
        abre();
        ASSERT_TRUE(d->Nomenclator.findKey({6543214}));
        QStringList pedido;
        // Records caption and text of each confirmation box; every request gets the case's answer.
        respuesta = [&](const nrv::ModalRequest& r) {
            if (r.kind == nrv::ModalKind::MessageBox)
                pedido << r.caption << r.text;
            return nrv::ModalAnswer{c.respuesta, {}};
        };
        if (c.tecla) {
            f->PageControl->setCurrentWidget(f->TSLista);
            f->DBGrid->setFocus();
            QTest::keyClick(f->DBGrid, Qt::Key_Delete);
        } else {
            f->BBorrar->click();
        }
        // The question names the article by its code as shown, with the point.
        EXPECT_EQ(pedido, (QStringList{QStringLiteral("Borrar articulo"),
                                       QStringLiteral("¿Esta seguro de querer eliminar el articulo 654321.4?")}));
        EXPECT_EQ(existe(6543214), !c.borrado);
        EXPECT_TRUE(existe(1234568));
        // Deleted each pass and cleared, so TearDown does not delete it again.
        delete f;
        f = nullptr;
    }
}

// ---- situations ----

struct CasoSituaciones {
    const char* nombre;
    // A file's contents; a folder of that name makes the file unreadable.
    QByteArray fichero; // "" for none; "/" makes a folder of that name
    QStringList nombres;
    QStringList codigos;
    bool error;
};

class SituacionesTest : public ArticulosTest, public ::testing::WithParamInterface<CasoSituaciones> {
protected:
    // Empty, so SetUp leaves no situations that each case would have to undo.
    QByteArray situaciones() const override { return {}; }
};

TEST_P(SituacionesTest, ReadInPairs)
{
    const CasoSituaciones& c = GetParam();
    // The file from SetUp is removed, then replaced by a folder, by the case's contents, or by
    // nothing.
    QFile::remove(env.path(QStringLiteral("nrvdatos.ini")));
    if (c.fichero == "/")
        QDir().mkpath(env.path(QStringLiteral("nrvdatos.ini")));
    else if (!c.fichero.isEmpty())
        env.writeFile(QStringLiteral("nrvdatos.ini"), c.fichero);
    nrv::ModalScript::ClearShown();
    // Built directly instead of through abre, which would clear the message shown while reading
    // the file.
    f = new TFArticulos(nullptr);
    f->AfterConstruction();
    EXPECT_EQ(mensajes(), c.error ? Mensajes{M("Error leyendo situaciones", "Nomenclator")} : Mensajes{});
    QStringList nombres, codigos;
    // Column 0 of each visible row is the name and column 1 the code; the combo must list the same
    // names in the same order, with the codes as item data.
    for (const eng::Row& r : f->MTSituacion->visibleRows()) {
        const QStringList t = f->MTSituacion->rowTexts(r);
        nombres << t.value(0);
        codigos << t.value(1);
    }
    EXPECT_EQ(nombres, c.nombres);
    EXPECT_EQ(codigos, c.codigos);
    ASSERT_EQ(f->DBLCBSituacion->count(), c.nombres.size());
    for (int i = 0; i < c.nombres.size(); ++i) {
        EXPECT_EQ(f->DBLCBSituacion->itemText(i), c.nombres[i]);
        EXPECT_EQ(f->DBLCBSituacion->itemData(i).toString(), c.codigos[i]);
    }
}

// Values under [Situacion] are taken in file order as name then code, whatever their keys; other
// sections are ignored, an unpaired last value is dropped, and "SUX" is expected cut to "SU".
INSTANTIATE_TEST_SUITE_P(
    Casos, SituacionesTest,
    ::testing::Values(
        CasoSituaciones{"pairs in file order, odd last ignored",
                        "[Otra]\r\nX=1\r\n[Situacion]\r\nz=Alta\r\na=AL\r\nz=Suspendido\xe9\r\nb=SUX\r\nsola=Nada\r\n",
                        {"Alta", QString::fromUtf8("Suspendidoé")},
                        {"AL", "SU"},
                        false},
        CasoSituaciones{"no section", "[Otra]\r\nX=1\r\n", {}, {}, false},
        CasoSituaciones{"no file", "", {}, {}, false}, CasoSituaciones{"unreadable", "/", {}, {}, true}),
    nombreCaso);

// Choosing a situation in the box writes its code.
TEST_F(ArticulosTest, SituationChosenInTheBox)
{
    articulo(1234568, {{"Familia", 1}, {"PVP", C("10")}, {"Envases", 4}});
    abre();
    f->BModificarClick();
    EXPECT_EQ(f->DBLCBSituacion->currentText(), QStringLiteral("Alta"));
    // Setting the index alone does not emit activated, so the signal is emitted by hand as a
    // user's choice would.
    f->DBLCBSituacion->setCurrentIndex(1);
    emit f->DBLCBSituacion->activated(1);
    EXPECT_EQ(f->DBSituacion->text(), QStringLiteral("BA"));
    f->BAceptarClick();
    EXPECT_FALSE(f->Editando());
    ASSERT_TRUE(d->Nomenclator.findKey({1234568}));
    EXPECT_EQ(d->Nomenclator.field(QStringLiteral("Situación")).asString(), QStringLiteral("BA"));
}

// ---- the catalogue listing ----

TEST_F(ArticulosTest, ListingPrintsTheCatalogueAndRestoresIt)
{
    // Default templates and a single printer "Laser" give the print dialog something to print to.
    EscribeImpresosPorDefecto(env.path(QStringLiteral("Impresos.dat")));
    FijaListaImpresoras([] { return QStringList{QStringLiteral("Laser")}; }, [] { return QStringLiteral("Laser"); });
    articulo(1234568, {{"Nombre", QStringLiteral("ARTICULO A")}});
    articulo(6543214, {{"Nombre", QStringLiteral("ARTICULO B")}});
    struct Caso {
        const char* nombre;
        bool abierto;
    };
    // The listing must leave the catalogue as it found it: open on 6543214, or closed.
    for (const Caso& c : {Caso{"catalogue open", true}, Caso{"catalogue closed", false}}) {
        SCOPED_TRACE(c.nombre);
        if (c.abierto) {
            d->Nomenclator.open();
            ASSERT_TRUE(d->Nomenclator.findKey({6543214}));
        } else {
            d->Nomenclator.close();
        }
        QString texto;
        // Answers the print dialog with "Pantalla" and keeps the previewed report's text in texto.
        respuesta = articulostest::enPantalla(texto);
        CreaFListados()->Articulos();
        EXPECT_TRUE(texto.contains(QStringLiteral("ARTICULO A"))) << texto.toStdString();
        EXPECT_TRUE(texto.contains(QStringLiteral("ARTICULO B")));
        EXPECT_EQ(d->Nomenclator.active(), c.abierto);
        EXPECT_FALSE(d->Nomenclator.controlsDisabled());
        if (c.abierto) {
            EXPECT_EQ(codigoActual(), 6543214);
        }
    }
    // The listing forms are deleted and the printer list returned to its default.
    delete FListados.data();
    delete FImpresora.data();
    FijaListaImpresoras(nullptr, nullptr);
}

// ---- the main menu's "Bajas" ----

TEST_F(ArticulosTest, MenuBajasOpensWithdrawalsHidingTheMenu)
{
    articulostest::aplicacionConEntrada(env);
    bool menuVisible = true;
    bool modoBajas = false;
    // Records, while the catalogue is shown modally, whether the menu is visible and whether the
    // window is in withdrawals mode.
    respuesta = [&](const nrv::ModalRequest& r) {
        if (r.kind == nrv::ModalKind::Form && FArticulos && r.widget == FArticulos.data()) {
            menuVisible = FMenu->isVisible();
            modoBajas = FArticulos->ModoBajas();
        }
        return nrv::ModalAnswer{nrv::mrCancel, {}};
    };
    nrv::Application->CreateForm(FArticulos);
    nrv::Application->CreateForm(FMenu);
    FMenu->Show();
    auto* accion = FMenu->findChild<QAction*>(QStringLiteral("MBajas"));
    ASSERT_NE(accion, nullptr);
    accion->trigger();
    EXPECT_TRUE(modoBajas);
    EXPECT_FALSE(menuVisible);
    // The menu is expected hidden while the catalogue is modal and visible again once it returns.
    EXPECT_TRUE(FMenu->isVisible());
    delete FMenu.data();
    delete FArticulos.data();
    delete nrv::Application;
    nrv::Application = nullptr;
}

} // namespace

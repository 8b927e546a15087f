// The about box, the special-operations window and its SQL console, opened
// from the main menu, and the comparison options dialog the application
// offers by class name.
#include "app/Acerca.h"
#include "app/Birra.h"
#include "app/ComparaOp.h"
#include "app/Fondo.h"
#include "app/Menu.h"
#include "common/Funciones.h"
#include "data/RejillaEdita.h"

#include "platform/ClassRegistry.h"

#include "tests/data/DatosFixture.h"
#include "tests/support/AplicacionTest.h"
#include "tests/support/Puesto.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <functional>

using namespace nrv;

namespace {

class Especiales : public datostest::DatosTest {
protected:
    void SetUp() override
    {
        nrvtest::NuevaAplicacion();
        DatosTest::SetUp();
        ModalScript::SetResponder([this](const ModalRequest& r) {
            if (r.kind == ModalKind::Form && enVentana && r.widget) {
                auto* f = static_cast<TForm*>(r.widget);
                f->show();
                enVentana(f);
                f->Close();
            }
            return ModalAnswer{mrOk, QString()};
        });
        // The background form (whose table makes the about box) and the menu;
        // the settings are the fixture's.
        TFondo::SetCreadorConfig([] {});
        Application->CreateForm(Fondo);
        Application->CreateForm(FMenu);
        // Five lines of bundle 1 of type 10, the first three delivered.
        d->Recetas.open();
        for (int orden = 1; orden <= 5; ++orden) {
            d->Recetas.append();
            d->Recetas.field(QStringLiteral("TipoReceta")).set(10);
            d->Recetas.field(QStringLiteral("Paquete")).set(1);
            d->Recetas.field(QStringLiteral("Orden")).set(orden);
            d->Recetas.field(QStringLiteral("Entrega")).set(orden <= 3 ? 1 : 0);
            d->Recetas.post();
        }
        ModalScript::ClearShown();
    }
    void TearDown() override
    {
        delete FMenu.data();
        delete FAcerca.data();
        delete Fondo.data();
        TFondo::SetCreadorConfig({});
        DatosTest::TearDown();
    }
    void varios()
    {
        auto* b = FMenu->findChild<QToolButton*>(QStringLiteral("SIVarios"));
        ASSERT_NE(b, nullptr);
        b->click();
    }
    static QStringList rejilla(QTableView* v)
    {
        QStringList filas;
        if (!v->model())
            return filas;
        for (int r = 0; r < v->model()->rowCount(); ++r) {
            QStringList celdas;
            for (int c = 0; c < v->model()->columnCount(); ++c)
                celdas << v->model()->index(r, c).data().toString();
            filas << celdas.join(QLatin1Char(','));
        }
        return filas;
    }
    QStringList entregas()
    {
        QStringList r;
        for (d->Recetas.first(); !d->Recetas.eof(); d->Recetas.next())
            r << d->Recetas.field(QStringLiteral("Entrega")).asString();
        return r;
    }
    std::vector<ModalRequest> cajas() const
    {
        std::vector<ModalRequest> r;
        for (const ModalRequest& m : ModalScript::Shown())
            if (m.kind == ModalKind::MessageBox)
                r.push_back(m);
        return r;
    }

    std::function<void(TForm*)> enVentana;
};

TEST_F(Especiales, AboutBoxShowsTheVersionAndScrollsOnCredits)
{
    FMenu->Item(QStringLiteral("MAcerca"))->trigger();
    ASSERT_TRUE(FAcerca);
    EXPECT_EQ(FAcerca->Caption(), QStringLiteral("Acerca de Norvela"));
    EXPECT_EQ(FAcerca->Version->text(), VersionAsString());
    EXPECT_EQ(FAcerca->ProductName->text(), QStringLiteral("Norvela"));
    EXPECT_EQ(FAcerca->LVersion->text(), QStringLiteral("Version"));
    EXPECT_TRUE(FAcerca->OKButton->isDefault());
    EXPECT_FALSE(FAcerca->Panel->Activo());

    FAcerca->Button1->click();
    EXPECT_TRUE(FAcerca->Panel->Activo());
    EXPECT_TRUE(QTest::qWaitFor([] { return FAcerca->Panel->Desplazamiento() >= 2; }, 2000));

    // Kept for the next use; a double click on the panel also starts it.
    TFAcerca* antes = FAcerca;
    FMenu->Item(QStringLiteral("MAcerca"))->trigger();
    EXPECT_EQ(FAcerca.data(), antes);
    delete FAcerca.data();
    FMenu->Item(QStringLiteral("MAcerca"))->trigger();
    QTest::mouseDClick(FAcerca->Panel, Qt::LeftButton);
    EXPECT_TRUE(FAcerca->Panel->Activo());
}

// Both windows open in the middle of the screen, at the size they show with.
TEST_F(Especiales, AboutBoxAndSpecialOperationsOpenCentred)
{
    const struct {
        const char* nombre;
        std::function<void()> abre;
    } casos[] = {
        {"special operations", [this] { varios(); }},
        // Last: the menu shown again after it asks this fixture's users file
        // for a login, which ends the application.
        {"about box", [] { FMenu->Item(QStringLiteral("MAcerca"))->trigger(); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        QRect zona, marco;
        enVentana = [&](TForm* f) {
            QApplication::processEvents();
            zona = f->screen()->availableGeometry();
            marco = f->frameGeometry();
        };
        c.abre();
        enVentana = nullptr;
        ASSERT_FALSE(marco.isEmpty()) << "not shown";
        EXPECT_LE(std::abs(marco.center().x() - zona.center().x()), 1);
        EXPECT_LE(std::abs(marco.center().y() - zona.center().y()), 1);
    }
}

// The console, statement after statement, in one showing of the window.
struct PasoSql {
    QString sql;
    QStringList filas;   // DBGrid1 afterwards
    const char* aviso;   // the message shown ("Error en SQL" and its reason), nullptr none
};

struct CasoSql {
    const char* nombre;
    std::vector<PasoSql> pasos;
    QStringList entregas; // of Recetas afterwards
};
void PrintTo(const CasoSql& c, std::ostream* os) { *os << c.nombre; }

class Consola : public Especiales, public ::testing::WithParamInterface<CasoSql> {};

const QStringList kCinco = {"10,1", "10,2", "10,3", "10,4", "10,5"};
const QStringList kSinCambio = {"1", "1", "1", "0", "0"};

TEST_P(Consola, RunsOneStatementAtATime)
{
    enVentana = [](TForm* f) {
        auto* b = static_cast<TBirra*>(f);
        for (const PasoSql& p : GetParam().pasos) {
            SCOPED_TRACE(p.sql.toStdString());
            ModalScript::ClearShown();
            b->Memo->setPlainText(p.sql);
            b->ExeSQL->click();
            EXPECT_EQ(rejilla(b->DBGrid1), p.filas);
            QStringList avisos;
            for (const ModalRequest& m : ModalScript::Shown())
                if (m.kind == ModalKind::MessageBox && m.icon == ModalIcon::Information)
                    avisos << m.text;
            EXPECT_EQ(avisos, p.aviso ? QStringList{QString::fromUtf8(p.aviso)} : QStringList());
        }
    };
    varios();
    EXPECT_EQ(entregas(), GetParam().entregas);
}

const char* const kError = "Error en SQL";

INSTANTIATE_TEST_SUITE_P(
    Birra, Consola,
    ::testing::Values(
        CasoSql{"SelectFillsTheGrid", {{"SELECT TipoReceta, Orden FROM Recetas", kCinco, nullptr}}, kSinCambio},
        CasoSql{"UpdateChangesOnceAndEmptiesTheGrid",
                {{"SELECT TipoReceta, Orden FROM Recetas", kCinco, nullptr},
                 {"UPDATE Recetas SET Entrega=0 WHERE Entrega=1", {}, nullptr}},
                {"0", "0", "0", "0", "0"}},
        CasoSql{"EngineDialectDelete",
                {{"DELETE Recetas WHERE Orden > 3", {}, nullptr},
                 {"SELECT TipoReceta, Orden FROM Recetas;", {"10,1", "10,2", "10,3"}, nullptr}},
                {"1", "1", "1"}},
        CasoSql{"WrongStatementKeepsTheRows",
                {{"SELECT TipoReceta, Orden FROM Recetas WHERE Orden < 3", {"10,1", "10,2"}, nullptr},
                 {"SELEC x", {"10,1", "10,2"}, kError},
                 {"SELECT Nada FROM Recetas", {"10,1", "10,2"}, kError},
                 {"UPDATE Recetas SET Entrega='x' WHERE Entrega=", {"10,1", "10,2"}, kError}},
                kSinCambio},
        // Amounts as the system prints them, computed ones too.
        CasoSql{"AmountsShowAsPrinted",
                {{"UPDATE Recetas SET PVP = 145420, Envases = 2", {}, nullptr},
                 {"SELECT TipoReceta, Entrega, count(*), sum(PVP*Envases) FROM Recetas GROUP BY TipoReceta, Entrega",
                  {"10,0,2,58,17", "10,1,3,87,25"},
                  nullptr},
                 {"SELECT sum(PVP*Envases) AS Total, avg(PVP), max(Envases) FROM Recetas", {"145,42,14,54,2"}, nullptr},
                 {"SELECT Orden, PVP, PVP * PVP FROM Recetas WHERE Orden = 1", {"1,14,54,21146976400"}, nullptr}},
                kSinCambio},
        CasoSql{"OneStatementAtATime",
                {{"UPDATE Recetas SET Entrega=2; DELETE FROM Recetas",
                  {},
                  "Error en SQL\n\nSolo se puede ejecutar una sentencia cada vez."},
                 {"SELECT COUNT(*) FROM Recetas WHERE Nombre = 'a;b'", {"0"}, nullptr},
                 {"CREATE TEMP TRIGGER t AFTER UPDATE ON Recetas BEGIN SELECT 1; END",
                  {"0"},
                  "Error en SQL\n\nLos disparadores y las tablas virtuales cambiarían lo que hace el programa: no se "
                  "pueden crear desde aquí."}},
                kSinCambio},
        // Any other single statement runs, but those that change which files
        // the engine reaches, what code it runs or the program's own tables.
        CasoSql{"OtherStatementsRun",
                {{"CREATE INDEX PorNombre ON Recetas (Nombre, Orden)", {}, nullptr},
                 {"DROP INDEX PorNombre", {}, nullptr},
                 {"DROP INDEX PorNombre", {}, kError},
                 {"PRAGMA journal_mode", {"delete"}, nullptr},
                 {"PRAGMA quick_check", {"ok"}, nullptr},
                 {"CREATE TABLE Mia (a INTEGER)", {}, nullptr},
                 {"INSERT INTO Mia VALUES (7)", {}, nullptr},
                 {"SELECT a FROM Mia", {"7"}, nullptr},
                 {"ALTER TABLE Mia ADD COLUMN b INTEGER", {}, nullptr},
                 {"SELECT a FROM Mia", {"7"}, nullptr}},
                kSinCambio},
        CasoSql{
            "RefusedSayingWhy",
            {{"ALTER TABLE Recetas ADD COLUMN Nuevo INTEGER",
              {},
              "Error en SQL\n\nLa estructura de la tabla recetas es la del programa: no se puede cambiar desde aquí."},
             {"ALTER TABLE Recetas RENAME TO Otra",
              {},
              "Error en SQL\n\nLa estructura de la tabla recetas es la del programa: no se puede cambiar desde aquí."},
             {"DROP TABLE Recetas",
              {},
              "Error en SQL\n\nLa estructura de la tabla recetas es la del programa: no se puede cambiar desde aquí."},
             {"DROP INDEX \"recetas$pk\"",
              {},
              "Error en SQL\n\nLos índices recetas$... son los del programa: no se pueden crear ni borrar desde "
              "aquí."},
             {"CREATE TABLE recetas.Otra (a INTEGER)",
              {},
              "Error en SQL\n\nEl fichero de una tabla guarda solo esa tabla y sus índices."},
             {"DELETE FROM recetas._meta",
              {},
              "Error en SQL\n\nLa descripción de la tabla la lleva el programa: no se puede cambiar desde aquí."},
             {"ATTACH 'x.db' AS x",
              {},
              "Error en SQL\n\nLas tablas las abre el programa: ATTACH y DETACH no se pueden ejecutar."},
             {"PRAGMA journal_mode=WAL", {}, "Error en SQL\n\nSolo se pueden ejecutar los PRAGMA que consultan."},
             {"BEGIN",
              {},
              "Error en SQL\n\nLas transacciones las lleva el programa: no se pueden empezar ni terminar desde "
              "aquí."},
             {"SELECT load_extension('x')", {}, "Error en SQL\n\nNo se pueden cargar extensiones."},
             {"VACUUM INTO 'copia.db'",
              {},
              "Error en SQL\n\nVACUUM no se puede ejecutar desde aquí: las tablas se empaquetan desde el menú."},
             {"VACUUM recetas",
              {},
              "Error en SQL\n\nVACUUM no se puede ejecutar desde aquí: las tablas se empaquetan desde el menú."},
             {"SELECT TipoReceta, Orden FROM Recetas", kCinco, nullptr}},
            kSinCambio}),
    [](const ::testing::TestParamInfo<CasoSql>& i) { return std::string(i.param.nombre); });

// The window opens the two tables it shows and closes only those it opened;
// each use makes a fresh window and frees it.
struct CasoTablas {
    const char* nombre;
    bool recetasAbierta, historicoAbierta;
};
void PrintTo(const CasoTablas& c, std::ostream* os) { *os << c.nombre; }

class TablasBirra : public Especiales, public ::testing::WithParamInterface<CasoTablas> {};

TEST_P(TablasBirra, LeavesEachTableAsItFoundIt)
{
    const CasoTablas& c = GetParam();
    if (!c.recetasAbierta)
        d->Recetas.close();
    if (c.historicoAbierta)
        d->RecetasH.open();
    else
        d->RecetasH.close();
    QPointer<TBirra> vista;
    enVentana = [&](TForm* f) {
        vista = static_cast<TBirra*>(f);
        EXPECT_EQ(f, Birra.data());
        EXPECT_EQ(f->Caption(), QStringLiteral("Operaciones Especiales"));
        EXPECT_TRUE(d->Recetas.active());
        EXPECT_TRUE(d->RecetasH.active());
        EXPECT_EQ(vista->PageControl->tabPosition(), QTabWidget::South);
        QStringList tabs;
        for (int i = 0; i < vista->PageControl->count(); ++i)
            tabs << vista->PageControl->tabText(i);
        EXPECT_EQ(tabs, (QStringList{"Recetas", "Histórico", "SQL"}));
        EXPECT_EQ(vista->DBGrid2->model()->rowCount(), 5);
        EXPECT_EQ(vista->DBGrid2->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("TipoReceta"));
        EXPECT_EQ(vista->DBGrid3->model()->rowCount(), 0);
        EXPECT_TRUE(vista->ExeSQL->isDefault());
    };
    varios();
    EXPECT_FALSE(vista) << "freed after the modal";
    EXPECT_FALSE(Birra);
    EXPECT_EQ(d->Recetas.active(), c.recetasAbierta);
    EXPECT_EQ(d->RecetasH.active(), c.historicoAbierta);

    // The next use builds a new window.
    varios();
    EXPECT_FALSE(Birra);
    EXPECT_EQ(d->Recetas.active(), c.recetasAbierta);
}

INSTANTIATE_TEST_SUITE_P(Birra, TablasBirra,
                         ::testing::Values(CasoTablas{"BothClosed", false, false},
                                           CasoTablas{"RecetasOpenByAnEntryWindow", true, false},
                                           CasoTablas{"BothOpen", true, true}),
                         [](const ::testing::TestParamInfo<CasoTablas>& i) { return std::string(i.param.nombre); });

TEST_F(Especiales, NavigatorEditsTheTableDirectly)
{
    enVentana = [this](TForm* f) {
        auto* b = static_cast<TBirra*>(f);
        auto* nav = b->findChild<TNavegador*>(QStringLiteral("DBNavigator1"));
        ASSERT_NE(nav, nullptr);
        nav->Pulsa(TBotonNav::Last);
        nav->Pulsa(TBotonNav::Delete);
        EXPECT_EQ(b->DBGrid2->model()->rowCount(), 4);
        datostest::expectSoundIn(d->BaseDeDatos, QStringLiteral("recetas.DB"));
    };
    varios();
    EXPECT_EQ(entregas(), (QStringList{"1", "1", "1", "0"}));
}

// A line another workstation is editing: the console's writes that would
// touch it change nothing and say why, and that workstation's post then
// stores its own change over the line as it was.
TEST_F(Especiales, ConsoleLeavesALineAnotherWorkstationIsEditing)
{
    nrvtest::Puesto otro(env.dataDir());
    eng::Table t(*otro.db, QStringLiteral("recetas.DB"));
    t.open();
    t.first();
    t.edit();
    t.field(QStringLiteral("Nombre")).set(QStringLiteral("PUESTO 1"));
    QStringList avisos;
    enVentana = [&](TForm* f) {
        auto* b = static_cast<TBirra*>(f);
        for (const char* sql : {"UPDATE recetas SET Nombre='SQL', PVP=1 WHERE SOrden=1", "DELETE FROM Recetas",
                                "UPDATE Recetas SET Entrega = 2 WHERE SOrden = 2"}) {
            ModalScript::ClearShown();
            b->Memo->setPlainText(QString::fromLatin1(sql));
            b->ExeSQL->click();
            avisos << (cajas().empty() ? QString() : cajas().front().text);
        }
    };
    varios();
    const QString bloqueo =
        QStringLiteral("Error en SQL\n\nRegistro bloqueado por otro puesto de trabajo.\nTabla: recetas.DB");
    EXPECT_EQ(avisos, (QStringList{bloqueo, bloqueo, QString()}));
    t.post();
    EXPECT_EQ(entregas(), (QStringList{"1", "2", "1", "0", "0"}));
    d->Recetas.first();
    EXPECT_EQ(d->Recetas.field(QStringLiteral("Nombre")).asString(), QStringLiteral("PUESTO 1"));
    EXPECT_TRUE(d->Recetas.field(QStringLiteral("PVP")).isNull());
}

TEST(ComparaOp, OfferedByClassNameWithItsOptions)
{
    nrvtest::NuevaAplicacion();
    ComponentFactory crea = GetClass(QStringLiteral("TFComparaOp"));
    ASSERT_NE(crea, nullptr);
    TComponent* c = crea(Application);
    c->AfterConstruction();
    auto* f = dynamic_cast<TFComparaOp*>(c);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), QStringLiteral("Comprueba recetas"));
    QStringList cajas;
    for (QCheckBox* b : f->findChildren<QCheckBox*>())
        cajas << b->objectName() + QLatin1Char('=') + b->text();
    EXPECT_EQ(cajas, (QStringList{"chkPrecinto=Precinto", "chkPVP=PVP", "chkAport=Aportación", "chkEnvases=Envases",
                                  "chkSinCorrespR=Recetas sin correspondencia",
                                  "chkNofacturadoR=Recetas no facturadas",
                                  "chkDistNum=Paquetes distinta numeración",
                                  "chkSinCorrespP=Paquetes sin correspondencia",
                                  "chkNoFacturadoP=Paquetes no facturados",
                                  "chkMismoTR=Forzar mismo Tipo Receta"}));
    // Laid out without overlaps: the deviation under every box.
    f->show();
    QApplication::processEvents();
    const QRect error(f->EError->mapTo(f, QPoint()), f->EError->size());
    for (QCheckBox* b : f->findChildren<QCheckBox*>())
        EXPECT_FALSE(QRect(b->mapTo(f, QPoint()), b->size()).intersects(error)) << b->objectName().toStdString();
    f->hide();
    f->SetError(1234.5);
    EXPECT_EQ(f->EError->text(), QStringLiteral("1.234,5"));
    EXPECT_DOUBLE_EQ(f->Error(), 1234.5);
    f->EError->setText(QStringLiteral("2,75"));
    EXPECT_DOUBLE_EQ(f->Error(), 2.75);

    ModalScript::SetResponder([](const ModalRequest& r) {
        auto* d = static_cast<TFComparaOp*>(r.widget);
        d->BCancela->click();
        return ModalAnswer{d->ModalResult(), QString()};
    });
    EXPECT_EQ(f->ShowModal(), mrCancel);
    c->Free();
    ModalScript::Reset();
}

} // namespace

// The module's entry form: where its menu "&Formulación" lands in a host's
// menu bar and that it leaves it as it was; each entry opening its window;
// and the demo rules a new data directory gets, valued through them.
#include "FormulacionFixture.h"

#include "formulation/CreaFM.h"
#include "formulation/Galenicos.h"
#include "formulation/NumEdit.h"
#include "formulation/Principalfm.h"
#include "formulation/Valora.h"
#include "formulation/Valorass.h"
#include "formulation/tools/DemoFM.h"

#include "platform/ClassRegistry.h"
#include "platform/Text1252.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>

using namespace fm;
using fmtest::FormulacionTest;

namespace {

// A host main menu form: "FMenu" owned by the application, its bar named
// barName with top menus of these names.
struct Anfitrion {
    nrv::TForm* form = nullptr;
    QMenuBar* bar = nullptr;
};

// The form is owned by the application object. Each menu's title gets an & accelerator, while its
// object name stays the bare name that nombres reads back.
Anfitrion anfitrion(const QString& formName, const QString& barName, const QStringList& menus)
{
    Anfitrion h;
    h.form = new nrv::TForm(nrv::Application);
    h.form->SetName(formName);
    h.bar = new QMenuBar(h.form);
    h.bar->setObjectName(barName);
    for (const QString& m : menus) {
        QMenu* menu = h.bar->addMenu(QLatin1Char('&') + m);
        menu->setObjectName(m);
    }
    return h;
}

// Lists the bar's top entries by object name: the submenu's name where there is one, the action's
// otherwise. A grafted menu therefore shows up as MFormulacion.
QStringList nombres(QMenuBar* bar)
{
    QStringList n;
    for (QAction* a : bar->actions())
        n << (a->menu() ? a->menu()->objectName() : a->objectName());
    return n;
}

// Builds the entry form as a host loads it: register the class, look up its factory by name,
// construct it over the application and run AfterConstruction. The result is null if the built
// object is not a TFNRVFM.
TFNRVFM* creaEntrada()
{
    RegistraTFNRVFM();
    nrv::TComponent* c = nrv::FindClass(QStringLiteral("TF") + QStringLiteral("nrvfm"))(nrv::Application);
    c->AfterConstruction();
    return dynamic_cast<TFNRVFM*>(c);
}

struct CasoInjerto {
    const char* nombre;
    QString form, bar;
    QStringList menus;
    QStringList conInjerto; // the bar while the module is loaded
};
// Gives each parameter its case name in test output.
void PrintTo(const CasoInjerto& c, std::ostream* os)
{
    *os << c.nombre;
}

class ConAplicacion : public ::testing::Test {
protected:
    // Each test gets a fresh application object, so host forms and menus owned by the old one
    // never outlive their test.
    void SetUp() override
    {
        delete nrv::Application;
        nrv::Application = new nrv::TApplication();
    }
    void TearDown() override
    {
        delete nrv::Application;
        nrv::Application = nullptr;
    }
};

class Injerto : public ConAplicacion, public ::testing::WithParamInterface<CasoInjerto> {};

TEST_P(Injerto, LandsBeforeUtilidadesAndLeavesTheBarAsItWas)
{
    const CasoInjerto& c = GetParam();
    const Anfitrion h = anfitrion(c.form, c.bar, c.menus);
    TFNRVFM* f = creaEntrada();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(f->MainMenuF->actions().isEmpty()) << "detached from its own menu";
    EXPECT_EQ(nombres(h.bar), c.conInjerto);

    // Freeing the entry form must take MFormulacion out again, leaving the bar's names as the host
    // built them.
    f->Free();
    EXPECT_EQ(nombres(h.bar), c.menus);
}

const QStringList kMenus = {"MRecetas", "MInformes", "MMantenimientos", "MUtilidades", "MAyuda"};

// The graft needs a form named FMenu with a bar named MainMenu and a menu named exactly
// MUtilidades, and it goes before the first such menu. Other capitals, another bar name or another
// form name all leave the bar untouched.
INSTANTIATE_TEST_SUITE_P(
    Entrada, Injerto,
    ::testing::Values(
        CasoInjerto{"MainMenu",
                    "FMenu",
                    "MainMenu",
                    kMenus,
                    {"MRecetas", "MInformes", "MMantenimientos", "MFormulacion", "MUtilidades", "MAyuda"}},
        CasoInjerto{"FirstOfTwoUtilidades",
                    "FMenu",
                    "MainMenu",
                    {"MRecetas", "MUtilidades", "MUtilidades"},
                    {"MRecetas", "MFormulacion", "MUtilidades", "MUtilidades"}},
        CasoInjerto{
            "UtilidadesOfOtherCapitals", "FMenu", "MainMenu", {"MRecetas", "Mutilidades"}, {"MRecetas", "Mutilidades"}},
        CasoInjerto{"BarOfAnotherName", "FMenu", "OtroMenu", kMenus, kMenus},
        CasoInjerto{"NoMenuForm", "FOtro", "MainMenu", kMenus, kMenus}),
    [](const ::testing::TestParamInfo<CasoInjerto>& i) { return std::string(i.param.nombre); });

// The host is freed first. The entry form must notice, with MenuHost becoming null, so that its
// own Free does not reach a deleted bar.
TEST_F(ConAplicacion, TheHostGoingFirstLeavesNothingToUndo)
{
    Anfitrion h = anfitrion(QStringLiteral("FMenu"), QStringLiteral("MainMenu"), kMenus);
    TFNRVFM* f = creaEntrada();
    ASSERT_EQ(nombres(h.bar).count(QStringLiteral("MFormulacion")), 1);
    h.form->Free();
    EXPECT_EQ(f->MenuHost, nullptr);
    f->Free(); // nothing left to touch
}

// Each entry through the grafted menu, as the user picks it; its window
// opens in the middle of the screen.
struct CasoEntrada {
    const char* entrada;
    QString ventana;
    bool menuOculto;
};
void PrintTo(const CasoEntrada& c, std::ostream* os)
{
    *os << c.entrada;
}

class EntradaMenu : public FormulacionTest, public ::testing::WithParamInterface<CasoEntrada> {};

TEST_P(EntradaMenu, OpensItsWindowModally)
{
    const CasoEntrada& c = GetParam();
    const Anfitrion h = anfitrion(QStringLiteral("FMenu"), QStringLiteral("MainMenu"), kMenus);
    // The host is shown first, so the handler can see whether opening a window hides it.
    h.form->show();
    bool visible = true;
    bool centrada = false;
    // Records, while the window runs, whether the host is still visible and whether the window is
    // centred.
    formas[c.ventana] = [&](QWidget* w) {
        visible = h.form->isVisible();
        w->show();
        centrada = fmtest::centrada(w);
        w->hide();
        return int(nrv::mrCancel);
    };
    TFNRVFM* f = creaEntrada();
    QAction* a = f->findChild<QAction*>(QLatin1String(c.entrada));
    ASSERT_NE(a, nullptr);
    vistos.clear();
    a->trigger();

    EXPECT_EQ(mensajes(), QStringList{c.ventana});
    // Only the two valuations hide the host while they run; every entry leaves it visible
    // afterwards.
    EXPECT_EQ(visible, !c.menuOculto);
    EXPECT_TRUE(centrada);
    EXPECT_TRUE(h.form->isVisible());
    // Whichever entry runs, the data module DatosFM exists afterwards.
    EXPECT_TRUE(DatosFM);
}

INSTANTIATE_TEST_SUITE_P(
    Entrada, EntradaMenu,
    ::testing::Values(CasoEntrada{"MNuevaFormula", "FValora", true}, CasoEntrada{"N3", "FValorass", true},
                      CasoEntrada{"MPGalnicos", "FGalenicos", false}, CasoEntrada{"MFormulas", "FFormulas", false},
                      CasoEntrada{"MComponentes", "FComponentes", false}, CasoEntrada{"MFactorP", "FFactorP", false}),
    [](const ::testing::TestParamInfo<CasoEntrada>& i) { return std::string(i.param.entrada); });

// ---- The demo rules of a new data directory ----

class Demo : public FormulacionTest {
protected:
    QString ini() const override { return IniDemoFM(); }
};

TEST_F(Demo, RulesReadAndValueAFormula)
{
    // The demo rules must fit in code page 1252.
    ASSERT_TRUE(nrv::fitsCp1252(IniDemoFM()));
    TFValora* v = Crea(FValora);
    fmtest::activa(v);
    EXPECT_EQ(v->cbGrupo->count(), 9);
    fmtest::forma(v, QStringLiteral("Pomadas"));
    fmtest::componente(v, "1", "5 %");
    // The chooser handler is set only here. Component 1 is taken by id without it, while VAS goes
    // through the chooser.
    formas[QStringLiteral("FEligeComponente")] = [](QWidget*) { return int(nrv::mrYes); };
    fmtest::componente(v, "VAS", "csp 100 g");
    QStringList cajas;
    for (TNumEdit* e : {v->EGrCC, v->ETImporte, v->EArancel, v->EEnvase, v->EIVA, v->EACobrar})
        cajas << e->text();
    // 5 g of acid and 95 g of vaseline; the fee 7 + (100 - 50) x 0.03; 4 % IVA.
    EXPECT_EQ(cajas, (QStringList{"100,00", "1,20", "8,50", "0,00", "0,39", "10,09"}));

    TFGalenicos* g = Crea(FGalenicos);
    EXPECT_EQ(g->SGGalenicos->rowCount(), 5);
    QStringList avisos;
    // The chooser is expected. Any other recorded message counts as a failure here.
    for (const QString& m : mensajes())
        if (m != QLatin1String("FEligeComponente"))
            avisos << m;
    EXPECT_TRUE(avisos.isEmpty()) << avisos.join(QLatin1Char('\n')).toStdString();
}

// A new data directory: both catalogues hold delivered demo components, so
// the second family's valuation has something to choose.
class DatosNuevos : public Demo {
protected:
    // Also seeds both catalogues with the delivered demo components.
    bool semilla() const override { return true; }
};

TEST_F(DatosNuevos, BothFamiliesHaveDemoComponents)
{
    for (const QString& tabla : {QStringLiteral("Componentes.db"), QStringLiteral("ComponentesSS.db")}) {
        SCOPED_TRACE(tabla.toStdString());
        const QStringList ids = filas(tabla, {QStringLiteral("IdComponente")});
        EXPECT_GE(ids.size(), 5);
        for (const QString& id : ids)
            EXPECT_LE(id.toInt(), 900000) << "delivered, so protected";
    }
    TFValorass* v = Crea(FValorass);
    fmtest::activa(v);
    fmtest::forma(v, QStringLiteral("Pomadas"));
    fmtest::componente(v, "2001", "5 %");
    formas[QStringLiteral("FEligeComponenteSS")] = [](QWidget*) { return int(nrv::mrYes); };
    fmtest::componente(v, "VASELINA", "csp 100 g");
    // Only the name VASELINA opens the chooser; 2001 is found by id.
    EXPECT_EQ(mensajes(), QStringList{QStringLiteral("FEligeComponenteSS")});
    QStringList cajas;
    for (TNumEdit* e : {v->EGrCC, v->ETImporte, v->EArancel, v->EExcipiente, v->EEnvase, v->EIVA, v->EACobrar})
        cajas << e->text();
    // 5 g of acid and 95 g of vaseline; fee 5,20, excipient 100 x 0,02,
    // container 0,60; 4 % IVA.
    EXPECT_EQ(cajas, (QStringList{"100,00", "1,27", "5,20", "2,00", "0,60", "0,36", "9,43"}));
}

} // namespace

// Every item of the main menu, every speed button and every access word,
// through the start-up over the ready data directory: the real window class
// each one opens, the way it opens, or the not-available message of an
// operation that is not built yet. One row per item: a window built later
// changes its row, and a row that still calls a built window "not built", or
// a built window the menu cannot reach, fails. The names of Carga's table
// are checked the same way. The data directory holds the formulation module,
// so its menu "&Formulación" is grafted and its entries have rows too.
#include "app/Articulos.h"
#include "app/DiscoQel.h"
#include "app/Fondo.h"
#include "app/Intro.h"
#include "app/Menu.h"
#include "data/Avisos.h"
#include "data/Datos.h"
#include "platform/Application.h"
#include "platform/ClassRegistry.h"
#include "platform/Dialogs.h"
#include "platform/Sound.h"
#include "tests/support/AplicacionTest.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

using namespace nrv;

enum class Abre {
    NoModal,        // shown, the menu hides and comes back when it closes
    NoModalConMenu, // shown, the menu stays
    Ocultando,      // modal with the menu hidden
    Modal,          // modal with the menu shown
    Nada,           // no window (a page, a tone, a pack, a question)
    NoConstruida,   // says it is not available yet, before anything else
};

struct Fila {
    const char* disparo; // menu item, action or speed button; "=word" types an access word
    Abre abre;
    const char* clase; // the window class; for NoConstruida the global of the window not built ("" none)
};
void PrintTo(const Fila& f, std::ostream* os)
{
    *os << f.disparo;
}

struct Modal {
    QString clase;
    bool menuVisible;
};

// One start-up per suite (the splash alone takes four seconds).
class EnElMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        entorno_ = std::make_unique<nrvtest::TempEnv>();
        qputenv("NRV_PRINT_TO_PDF", (entorno_->dataDir() + QStringLiteral("impresas")).toUtf8());
        nrvtest::NuevaAplicacion();
        TRegistry().WriteString(QStringLiteral("Datos"), entorno_->dataDir());
        entorno_->writeFile(QStringLiteral("actualiza.ini"), QByteArray());
        SetToneSink([](const ToneRecord&) {});
        ModalScript::SetResponder(&responde);
        if (entorno_->seedReadyData() && entorno_->seedFormulacion())
            nrvtest::ArrancaConClic();
    }
    static void TearDownTestSuite()
    {
        if (!faltan_.isEmpty())
            std::cout << "Sin construir todavía: " << faltan_.join(QStringLiteral(", ")).toStdString() << '\n';
        faltan_.clear();
        Application->DestroyComponents();
        ModalScript::Reset();
        SetToneSink({});
        qunsetenv("NRV_PRINT_TO_PDF");
        entorno_.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(FMenu) << "the start-up did not reach the menu";
        ASSERT_FALSE(Application->Terminated());
        modales_.clear();
        ModalScript::ClearShown();
    }
    void TearDown() override
    {
        // Whatever the row left open closes; the menu is back on its first page.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<TForm*>(w); f && f != FMenu && f->isVisible())
                f->Close();
        if (FMenu && !FMenu->isVisible())
            FMenu->Show();
        if (FMenu)
            FMenu->Notebook->setCurrentIndex(0);
    }

    static ModalAnswer responde(const ModalRequest& r)
    {
        if (r.kind == ModalKind::Form) {
            modales_.push_back({r.widget ? QString::fromLatin1(r.widget->metaObject()->className()) : r.text,
                                FMenu && FMenu->isVisible()});
            return {mrCancel, QString()};
        }
        if (r.kind == ModalKind::InputBox)
            return {mrOk, palabra_};
        if (r.kind == ModalKind::Custom)
            return {mrOk, QString()};
        return {mrCancel, QString()};
    }
    // The window shown outside a modal run, of that class.
    static QWidget* visible(const QString& clase)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && QLatin1String(w->metaObject()->className()) == clase)
                return w;
        return nullptr;
    }
    // Nothing makes a form of that global: no component, no creator, no class.
    static bool sinConstruir(const QString& global)
    {
        return global.isEmpty() || (!Application->FindComponent(global) && !TFondo::CreadorDe(global) &&
                                    !GetClass(QLatin1Char('T') + global));
    }

    static std::unique_ptr<nrvtest::TempEnv> entorno_;
    static std::vector<Modal> modales_;
    static QString palabra_;
    static QStringList faltan_;
};

std::unique_ptr<nrvtest::TempEnv> EnElMenu::entorno_;
std::vector<Modal> EnElMenu::modales_;
QString EnElMenu::palabra_;
QStringList EnElMenu::faltan_;

class Alcance : public EnElMenu, public ::testing::WithParamInterface<Fila> {
protected:
    // An item of the menu form, or of a menu a module grafted into its bar.
    static QAction* item(const QString& nombre)
    {
        if (QAction* a = FMenu->Item(nombre))
            return a;
        for (QAction* top : FMenu->MainMenu->actions())
            if (QAction* a = top->menu() ? top->menu()->findChild<QAction*>(nombre) : nullptr)
                return a;
        return nullptr;
    }
    void dispara(const QString& disparo)
    {
        if (disparo.startsWith(u'=')) {
            palabra_ = disparo.mid(1);
            FMenu->ActBirra->trigger();
        } else if (QAction* a = item(disparo)) {
            a->trigger();
        } else {
            auto* b = FMenu->findChild<QToolButton*>(disparo);
            ASSERT_NE(b, nullptr) << "no item or button " << disparo.toStdString();
            if (FMenu->harl->isAncestorOf(b))
                FMenu->Notebook->setCurrentWidget(FMenu->harl->parentWidget());
            b->click();
        }
        QApplication::processEvents();
    }
};

TEST_P(Alcance, OpensItsRealWindow)
{
    const Fila& f = GetParam();
    const QString clase = QString::fromLatin1(f.clase);
    dispara(QString::fromLatin1(f.disparo));
    // What the operation showed (an access word's own prompt left out).
    std::vector<ModalRequest> vistos = ModalScript::Shown();
    if (f.disparo[0] == '=' && !vistos.empty() && vistos.front().kind == ModalKind::InputBox)
        vistos.erase(vistos.begin());
    auto dijoNoDisponible = [&] {
        for (const ModalRequest& r : vistos)
            if (r.kind == ModalKind::Custom && r.text == TextoNoDisponible())
                return true;
        return false;
    };

    switch (f.abre) {
    case Abre::NoModal:
    case Abre::NoModalConMenu: {
        QWidget* w = visible(clase);
        ASSERT_NE(w, nullptr) << clase.toStdString() << " did not open";
        EXPECT_TRUE(modales_.empty());
        EXPECT_EQ(FMenu->isVisible(), f.abre == Abre::NoModalConMenu);
        dynamic_cast<TForm*>(w)->Close();
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(FMenu->isVisible()) << "the menu comes back";
        break;
    }
    case Abre::Ocultando:
    case Abre::Modal:
        ASSERT_EQ(modales_.size(), 1u) << clase.toStdString() << " was not shown modally";
        EXPECT_EQ(modales_[0].clase, clase);
        EXPECT_EQ(modales_[0].menuVisible, f.abre == Abre::Modal);
        EXPECT_TRUE(FMenu->isVisible());
        break;
    case Abre::Nada:
        EXPECT_TRUE(modales_.empty());
        EXPECT_FALSE(dijoNoDisponible());
        EXPECT_TRUE(FMenu->isVisible());
        break;
    case Abre::NoConstruida:
        ASSERT_FALSE(vistos.empty());
        EXPECT_EQ(vistos.front().kind, ModalKind::Custom) << "nothing is asked before the message";
        EXPECT_EQ(vistos.front().text, TextoNoDisponible());
        EXPECT_EQ(vistos.size(), 1u);
        EXPECT_TRUE(modales_.empty());
        EXPECT_TRUE(sinConstruir(clase)) << clase.toStdString() << " is built: give its row the window it opens";
        EXPECT_TRUE(FMenu->isVisible());
        faltan_ << QString::fromLatin1(f.disparo);
        break;
    }
    EXPECT_FALSE(Application->Terminated());
}

INSTANTIATE_TEST_SUITE_P(
    Menu, Alcance,
    ::testing::Values(
        // Recetas
        Fila{"MIntroduccin", Abre::NoModal, "TFIntro"}, Fila{"MEntrega", Abre::NoModal, "TFEntregas"},
        Fila{"Validacin1", Abre::NoModal, "TFValida"}, Fila{"MTiras", Abre::Modal, "TFImprimeTiras"},
        Fila{"MListarGrupos", Abre::Modal, "TFImprimeTiras"}, Fila{"MMutuas", Abre::Modal, "TFImprimeMutuas"},
        Fila{"MDisco", Abre::Ocultando, "TFDiscoQel"}, Fila{"MControlMeses", Abre::NoModal, "TFMes"},
        // Informes
        Fila{"MEconomico", Abre::Modal, "TFImpreso"}, Fila{"MResumen", Abre::Modal, "TFImpreso"},
        Fila{"ValidacionesdeRecetas1", Abre::NoModal, "TFValreccons"}, Fila{"MRotacion", Abre::Modal, "TFImpRotacion"},
        Fila{"MTramos", Abre::Modal, "TFImpTramos"}, Fila{"MFacturado", Abre::Modal, "TFRevisarTR"},
        Fila{"MRevision", Abre::NoModal, "TFRevisar"},
        // Mantenimientos
        Fila{"MArticulos", Abre::Ocultando, "TFArticulos"}, Fila{"MBajas", Abre::Ocultando, "TFArticulos"},
        Fila{"MRevisaPVP", Abre::Nada, ""}, Fila{"MTiposdeRecetas", Abre::NoModal, "TFTipoRec"},
        Fila{"MCodigosEspeciales", Abre::Modal, "TFCodEsp"},
        // Utilidades
        Fila{"MCompara", Abre::Nada, ""}, Fila{"MLeeHistorico", Abre::Modal, "TFLeeF3"},
        Fila{"MControldeUsuarios", Abre::Ocultando, "TFControlUsu"}, Fila{"MCierraSesion", Abre::Nada, ""},
        Fila{"MCambiarClave", Abre::Ocultando, "TFClave"}, Fila{"MPaquetes", Abre::NoModalConMenu, "TFPaquetes"},
        Fila{"MConfiguracion", Abre::Ocultando, "TFConfig"}, Fila{"MSeguridad", Abre::Modal, "TFCopia"},
        Fila{"MReconstruccin", Abre::Modal, "TFUtiles"}, Fila{"MPackRecetas", Abre::Nada, ""},
        Fila{"MPackRecetasH", Abre::Nada, ""}, Fila{"MPackNomen", Abre::Nada, ""},
        // Ayuda
        Fila{"MContenido", Abre::Nada, ""}, Fila{"MAcerca", Abre::Modal, "TFAcerca"},
        // Formulación, grafted by the module before Utilidades
        Fila{"MNuevaFormula", Abre::Ocultando, "fm::TFValora"}, Fila{"MPGalnicos", Abre::Modal, "fm::TFGalenicos"},
        Fila{"N3", Abre::Ocultando, "fm::TFValorass"}, Fila{"MFormulas", Abre::Modal, "fm::TFFormulas"},
        Fila{"MComponentes", Abre::Modal, "fm::TFComponentes"}, Fila{"MFactorP", Abre::Modal, "fm::TFFactorP"},
        // Actions without an item
        // The statement of a delivery the ready data directory does not hold: nothing to print.
        Fila{"ActEstCastrela", Abre::Nada, ""},
        // Speed bar of page "Principal"
        Fila{"SIIntroduccion", Abre::NoModal, "TFIntro"}, Fila{"SIEntregas", Abre::NoModal, "TFEntregas"},
        Fila{"SIControlMeses", Abre::NoModal, "TFMes"}, Fila{"SIConfiguracion", Abre::Ocultando, "TFConfig"},
        Fila{"SISalida", Abre::Nada, ""},
        // Speed bar of page "Birra"
        Fila{"SIVarios", Abre::Modal, "TBirra"}, Fila{"SIDefImpresos", Abre::NoModal, "TFDefEnt"},
        Fila{"SpeedItem6", Abre::Nada, ""}, Fila{"SpeedItem7", Abre::Nada, ""}, Fila{"SpeedItem5", Abre::Nada, ""},
        // Access words
        Fila{"=vostem", Abre::Nada, ""}, Fila{"=pelquor", Abre::NoModalConMenu, "TFEstCastrela"},
        Fila{"=galdirun", Abre::NoModalConMenu, "TFLImp"}, Fila{"=brosmave", Abre::Nada, ""},
        Fila{"=tulk", Abre::Nada, ""}),
    [](const ::testing::TestParamInfo<Fila>& i) {
        std::string n = i.param.disparo;
        return n[0] == '=' ? "Palabra_" + n.substr(1) : n;
    });

// The entry window's items and pop-up items, on a bundle of type 10 that
// holds a line: the window each opens modally (the entry window stays), or
// the not-available message.
class AlcanceIntro : public EnElMenu, public ::testing::WithParamInterface<Fila> {};

TEST_P(AlcanceIntro, OpensItsRealWindow)
{
    const Fila& f = GetParam();
    const QString clase = QString::fromLatin1(f.clase);
    FMenu->Item(QStringLiteral("MIntroduccin"))->trigger();
    QApplication::processEvents();
    TFIntro* w = FIntro.data();
    ASSERT_TRUE(w && w->isVisible());
    QApplication::setActiveWindow(w);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->ETipoReceta->setFocus();
    w->ETipoReceta->selectAll();
    QTest::keyClicks(w->ETipoReceta, QStringLiteral("10"));
    QTest::keyClick(w->ETipoReceta, Qt::Key_Return);
    ASSERT_TRUE(w->TipoAceptado);
    if (Datos->Recetas.isEmpty()) {
        QTest::keyClicks(w->ECodigo, QStringLiteral("650001"));
        QTest::keyClick(w->ECodigo, Qt::Key_Return);
    }
    ASSERT_FALSE(Datos->Recetas.isEmpty());
    modales_.clear();
    ModalScript::ClearShown();

    auto* a = w->findChild<QAction*>(QString::fromLatin1(f.disparo));
    ASSERT_NE(a, nullptr) << f.disparo;
    ASSERT_TRUE(a->isEnabled());
    a->trigger();
    QApplication::processEvents();
    const std::vector<ModalRequest>& vistos = ModalScript::Shown();
    switch (f.abre) {
    case Abre::Modal:
        ASSERT_EQ(modales_.size(), 1u) << clase.toStdString() << " was not shown modally";
        EXPECT_EQ(modales_[0].clase, clase);
        break;
    case Abre::Nada:
        // A question at most, answered with no.
        EXPECT_TRUE(modales_.empty());
        for (const ModalRequest& r : vistos)
            EXPECT_NE(r.text, TextoNoDisponible());
        break;
    case Abre::NoConstruida:
        ASSERT_EQ(vistos.size(), 1u);
        EXPECT_EQ(vistos.front().text, TextoNoDisponible());
        EXPECT_TRUE(modales_.empty());
        EXPECT_TRUE(sinConstruir(clase)) << clase.toStdString() << " is built: give its row the window it opens";
        faltan_ << QStringLiteral("FIntro.") + QString::fromLatin1(f.disparo);
        break;
    default: FAIL() << "no such row for the entry window";
    }
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(Datos->Recetas.isEmpty()) << "nothing was deleted";
}

INSTANTIATE_TEST_SUITE_P(Intro, AlcanceIntro,
                         ::testing::Values(Fila{"MEliminar", Abre::Nada, ""}, Fila{"PEliminar", Abre::Nada, ""},
                                           Fila{"MSustituir", Abre::Modal, "TFSustituir"},
                                           Fila{"PSustituir", Abre::Modal, "TFSustituir"},
                                           Fila{"MBorrarPaquete", Abre::Nada, ""},
                                           Fila{"PBorrarPaquete", Abre::Nada, ""},
                                           Fila{"MTirasdeGrupo", Abre::Modal, "TFImprimeTiras"},
                                           Fila{"MListarrecetas", Abre::Modal, "TFImprimeTiras"},
                                           Fila{"MRecetasMutuas", Abre::Modal, "TFImprimeMutuas"},
                                           Fila{"Validacinon", Abre::Modal, "TFValida"}),
                         [](const ::testing::TestParamInfo<Fila>& i) { return std::string(i.param.disparo); });

// The college file window's reading buttons, in the window the menu's
// "&Disco del Colegio" made: each asks for a college file, none says it is
// not available.
TEST_F(EnElMenu, CollegeFileWindowReadsAndCompares)
{
    FMenu->Item(QStringLiteral("MDisco"))->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(FDiscoQel);
    FDiscoQel->EEntrega->setText(QStringLiteral("1"));
    for (QPushButton* b : {FDiscoQel->BLee, FDiscoQel->BCompara}) {
        SCOPED_TRACE(b->objectName().toStdString());
        ModalScript::ClearShown();
        b->click();
        const std::vector<ModalRequest>& vistos = ModalScript::Shown();
        ASSERT_EQ(vistos.size(), 1u);
        EXPECT_EQ(vistos.front().kind, ModalKind::OpenFile);
        EXPECT_EQ(vistos.front().text, QStringLiteral("Fichero Colegio|CD*.*"));
    }
}

// The catalogue record's situations come with the ready data directory.
TEST_F(EnElMenu, CatalogueSituationsComeWithTheReadyDataDirectory)
{
    FMenu->Item(QStringLiteral("MArticulos"))->trigger();
    ASSERT_TRUE(FArticulos);
    QStringList codigos;
    for (int i = 0; i < FArticulos->DBLCBSituacion->count(); ++i)
        codigos << FArticulos->DBLCBSituacion->itemData(i).toString();
    EXPECT_EQ(codigos, (QStringList{"AB", "AG", "BN", "BV"}));
}

// ---- the background form's Carga ----

struct FilaCarga {
    const char* nombre;
    const char* clase; // nullptr: not built yet
};
void PrintTo(const FilaCarga& f, std::ostream* os)
{
    *os << f.nombre;
}

class CargaReal : public EnElMenu, public ::testing::WithParamInterface<FilaCarga> {};

TEST_P(CargaReal, CreatesTheRealFormHidden)
{
    const FilaCarga& f = GetParam();
    const QString nombre = QString::fromLatin1(f.nombre);
    ASSERT_TRUE(Fondo);
    Fondo->Carga(nombre);
    TComponent* c = Application->FindComponent(nombre);
    if (!f.clase) {
        EXPECT_EQ(c, nullptr);
        EXPECT_TRUE(sinConstruir(nombre)) << f.nombre << " is built: give its row its class";
        faltan_ << nombre;
        return;
    }
    ASSERT_NE(c, nullptr) << f.nombre << " made nothing";
    auto* w = dynamic_cast<QWidget*>(c);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->metaObject()->className(), f.clase);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(c->Owner(), Application);
}

INSTANTIATE_TEST_SUITE_P(
    Fondo, CargaReal,
    ::testing::Values(FilaCarga{"FTipoRec", "TFTipoRec"}, FilaCarga{"FArticulos", "TFArticulos"},
                      FilaCarga{"FRevisar", "TFRevisar"}, FilaCarga{"FDiscoQel", "TFDiscoQel"},
                      FilaCarga{"FDefEnt", "TFDefEnt"}, FilaCarga{"FEntregas", "TFEntregas"},
                      FilaCarga{"FConfig", "TFConfig"}, FilaCarga{"FMes", "TFMes"}, FilaCarga{"FImpreso", "TFImpreso"},
                      FilaCarga{"FImpresora", "TFImpresora"}, FilaCarga{"FAcerca", "TFAcerca"},
                      FilaCarga{"FImprimeTiras", "TFImprimeTiras"}, FilaCarga{"FImpRotacion", "TFImpRotacion"},
                      FilaCarga{"FImpTramos", "TFImpTramos"}, FilaCarga{"FImprimeMutuas", "TFImprimeMutuas"},
                      FilaCarga{"FUtiles", "TFUtiles"}, FilaCarga{"FCopia", "TFCopia"}, FilaCarga{"FLeeF3", "TFLeeF3"}),
    [](const ::testing::TestParamInfo<FilaCarga>& i) { return std::string(i.param.nombre); });

} // namespace

// The staged start-up opens the entry window from the main menu; a bundle
// is keyed from the first line to full with the keyboard alone.
#include "app/Fondo.h"
#include "app/Intro.h"
#include "app/Menu.h"
#include "common/Dialogo.h"
#include "data/Datos.h"
#include "engine/Table.h"
#include "platform/Application.h"
#include "platform/ClassRegistry.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "platform/Sound.h"
#include "tests/intro/IntroFixture.h"
#include "tests/support/AplicacionTest.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace nrv;

// Every modal the start-up or the entry window raises is answered here: each form named "Dialogo"
// is counted in avisos and gets mrAsterisco, each custom modal's text is kept in mensajes for
// failure output, and anything else gets IDOK.
class MenuIntro : public nrvtest::AplicacionTest {
protected:
    void SetUp() override
    {
        AplicacionTest::SetUp();
        ModalScript::SetResponder([this](const ModalRequest& r) {
            if (r.kind == ModalKind::Form && r.text == QLatin1String("Dialogo")) {
                ++avisos;
                return ModalAnswer{mrAsterisco, QString()};
            }
            if (r.kind == ModalKind::Custom)
                mensajes << r.text;
            return ModalAnswer{IDOK, QString()};
        });
        // Tones go to a sink that drops them, so keying in the test plays nothing.
        SetToneSink([](const ToneRecord&) {});
    }
    void TearDown() override
    {
        AplicacionTest::TearDown();
        SetToneSink({});
        // The responder captures this, so it is reset before the fixture object goes away.
        ModalScript::Reset();
    }
    // Type 10 as an ordinary type and one article, in the started data module.
    static void datos()
    {
        Datos->AbreFicheros();
        eng::Table& t = Datos->TipoRec;
        // An existing type 10 is edited rather than appended, so seeding over ready data rewrites
        // its fields instead of adding a second record with key 10.
        if (t.findKey({10}))
            t.edit();
        else
            t.append();
        const std::pair<const char*, eng::Value> tipo[] = {
            {"TipoReceta", 10},  {"Nombre", QStringLiteral("ORDINARIA")},
            {"Paquete", 1},      {"PaqueteN", 0},
            {"Aport", 40},       {"Entrega", 1},
            {"Incompleto", 1},   {"CodigosDispensables", QStringLiteral("0123456789")},
            {"Familia", 0},      {"SNTSI", false},
            {"SnNumRec", false}, {"SnPB", false}};
        for (const auto& [campo, valor] : tipo)
            t.field(QString::fromLatin1(campo)).set(valor);
        // Rama is cleared explicitly so that a value on an existing type 10 record does not
        // survive the edit.
        t.field(QStringLiteral("Rama")).clear();
        t.post();
        eng::Table& n = Datos->Nomenclator;
        // The article is appended only when code 1234568 is missing; an existing one keeps its own
        // fields.
        if (!n.findKey({1234568})) {
            n.append();
            const std::pair<const char*, eng::Value> art[] = {
                {"Codigo", 1234568}, {"Nombre", QStringLiteral("ARTICULO A")}, {"PVP", 10.0},       {"Familia", 1},
                {"Envases", 4},      {"Situación", QStringLiteral("AB")},      {"Facturable", true}};
            for (const auto& [campo, valor] : art)
                n.field(QString::fromUtf8(campo)).set(valor);
            n.post();
        }
        // The files are closed again after seeding; the test later expects TipoRec to be inactive
        // once the window is left.
        Datos->CierraFicheros();
    }
    static void teclas(const QString& s) { introtest::Teclea(s); }

    int avisos = 0;
    QStringList mensajes;
};

TEST_F(MenuIntro, MenuOpensTheEntryWindowAndABundleIsKeyedToFull)
{
    // A first start: the settings are sealed anew.
    env.writeFile(QStringLiteral("actualiza.ini"), QByteArray());
    ASSERT_TRUE(env.seedReadyData());
    // The data must be seeded before start-up, and datos() can only run after it, because it uses
    // the started data module.
    nrvtest::ArrancaConClic();
    ASSERT_FALSE(Application->Terminated());
    ASSERT_TRUE(FMenu);
    ASSERT_TRUE(FIntro);
    // The entry window must also be registered with the application under the name "FIntro".
    EXPECT_EQ(Application->FindComponent(QStringLiteral("FIntro")), static_cast<TComponent*>(FIntro.data()));
    datos();

    // Triggering the menu action shows the entry window and hides the menu.
    FMenu->ActIntroduccion->trigger();
    ASSERT_TRUE(FIntro->isVisible());
    EXPECT_FALSE(FMenu->isVisible());
    // The window is made active so that the simulated keys reach the focused widget, which must be
    // ETipoReceta.
    QApplication::setActiveWindow(FIntro);
    FIntro->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FIntro));
    ASSERT_EQ(QApplication::focusWidget(), FIntro->ETipoReceta);

    // Selecting all first lets the typed "10" replace whatever the type field already shows.
    FIntro->ETipoReceta->selectAll();
    teclas(QStringLiteral("10\r"));
    ASSERT_TRUE(FIntro->TipoAceptado) << mensajes.join(QLatin1Char('\n')).toStdString();
    // Each pass keys one line with the six-digit code 123456, which is stored as 1234568. On the
    // fourth pass, "2\r" first sets 2 units and then the full code is keyed. This is why order 4
    // is the only stored line with 2 units.
    for (int i = 0; i < 25; ++i)
        teclas(i == 3 ? QStringLiteral("2\r1234568\r") : QStringLiteral("123456\r"));
    // Exactly one Dialogo form is expected across all 25 lines. Afterwards the window has moved on
    // to bundle 2, order 1.
    EXPECT_EQ(avisos, 1);
    EXPECT_EQ(FIntro->EPaquete->text(), QStringLiteral("2"));
    EXPECT_EQ(FIntro->EOrden->text(), QStringLiteral("1"));

    // A separate table object reads back what the window stored, in key order.
    eng::Table t(Datos->BaseDeDatos, QStringLiteral("recetas.DB"));
    t.open();
    ASSERT_EQ(t.recordCount(), 25);
    int orden = 0;
    for (t.first(); !t.eof(); t.next()) {
        ++orden;
        EXPECT_EQ(t.field(QStringLiteral("TipoReceta")).asInteger(), 10);
        EXPECT_EQ(t.field(QStringLiteral("Paquete")).asInteger(), 1);
        EXPECT_EQ(t.field(QStringLiteral("Orden")).asInteger(), orden);
        EXPECT_EQ(t.field(QStringLiteral("Codigo")).asInteger(), 1234568);
        EXPECT_EQ(t.field(QStringLiteral("Envases")).asInteger(), orden == 4 ? 2 : 1);
        EXPECT_EQ(t.field(QStringLiteral("Entrega")).asInteger(), 0);
        EXPECT_EQ(t.field(QStringLiteral("Nombre")).asString(), QStringLiteral("ARTICULO A"));
    }
    EXPECT_EQ(orden, 25);
    t.close();

    // Esc leaves the entry window, shows the menu again and leaves TipoRec closed.
    teclas(QStringLiteral("\x1b"));
    EXPECT_FALSE(FIntro->isVisible());
    EXPECT_TRUE(FMenu->isVisible());
    EXPECT_FALSE(Datos->TipoRec.active());
}

} // namespace

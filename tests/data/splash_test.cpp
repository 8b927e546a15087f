// The splash window: it may close after a click or the first timer tick,
// and every other attempt to close it before then is refused.
#include "data/Splash.h"

#include "common/Funciones.h"
#include "platform/Application.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace nrv;

namespace {

// Each test gets a new application and a shown splash, which are deleted in reverse order.
class SplashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_ = std::make_unique<TApplication>(); // a fresh one: a terminated one stays so
        Application->CreateForm(Splash);
        Splash->Show();
    }
    void TearDown() override
    {
        // The form is deleted before the application it was created from.
        delete Splash.data();
        app_.reset();
    }
    std::unique_ptr<TApplication> app_;
};

TEST_F(SplashTest, TextsSizeAndTimer)
{
    EXPECT_EQ(Splash->LVersion->text(), QStringLiteral("NORVELA v"));
    EXPECT_EQ(Splash->Version->text(), VersionAsString());
    EXPECT_TRUE(Splash->Version->alignment() & Qt::AlignRight);
    EXPECT_EQ(Splash->Label2->text(), QStringLiteral("Colegio Oficial de Farmacéuticos de la Region de Velmora"));
    EXPECT_EQ(Splash->size(), QSize(385, 172));
    EXPECT_TRUE(Splash->windowFlags() & Qt::FramelessWindowHint);
    // The timer runs at 4000 ms from the start, and PuedeCerrar stays false until a click or a
    // tick.
    EXPECT_EQ(Splash->Timer->interval(), 4000);
    EXPECT_TRUE(Splash->Timer->isActive());
    EXPECT_FALSE(Splash->PuedeCerrar);
}

struct CasoCierre {
    const char* nombre;
    std::function<void()> intento; // a way of closing before any click or tick
};

class SplashRehusa : public SplashTest, public ::testing::WithParamInterface<CasoCierre> {};

TEST_P(SplashRehusa, ClosingBeforeClickOrTickIsRefused)
{
    EXPECT_FALSE(Splash->CloseQuery());
    GetParam().intento();
    // Handles any events the attempt posted before the window is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Splash->isVisible());
    EXPECT_FALSE(Splash->CloseQuery());
}

// Three ways of closing: the form's Close, the widget's close and the Escape key. The name
// function turns each case's name into the test name suffix.
INSTANTIATE_TEST_SUITE_P(Cierres, SplashRehusa,
                         ::testing::Values(CasoCierre{"Close", [] { Splash->Close(); }},
                                           CasoCierre{"BotonDeCierre", [] { Splash->close(); }},
                                           CasoCierre{"Tecla", [] { QTest::keyClick(Splash.data(), Qt::Key_Escape); }}),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

struct CasoClick {
    const char* nombre;
    std::function<QWidget*()> donde;
};

class SplashClick : public SplashTest, public ::testing::WithParamInterface<CasoClick> {};

TEST_P(SplashClick, AClickLetsItCloseAtOnce)
{
    // A click on the window or on either child sets PuedeCerrar at once, so Close hides the splash
    // without waiting for the timer.
    QTest::mouseClick(GetParam().donde(), Qt::LeftButton);
    EXPECT_TRUE(Splash->PuedeCerrar);
    EXPECT_TRUE(Splash->CloseQuery());
    Splash->Close();
    EXPECT_FALSE(Splash->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Clicks, SplashClick,
                         ::testing::Values(CasoClick{"Ventana", [] { return static_cast<QWidget*>(Splash.data()); }},
                                           CasoClick{"Imagen", [] { return static_cast<QWidget*>(Splash->Image1); }},
                                           CasoClick{"Texto", [] { return static_cast<QWidget*>(Splash->Label2); }}),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(SplashTest, TheFirstTickLetsItClose)
{
    // Changing the interval of a running QTimer restarts it, so the tick is due 120 ms from here.
    Splash->Timer->setInterval(120); // restarts the timer
    QElapsedTimer t;
    t.start();
    QTest::qWait(40);
    // At 40 ms no tick has come, so the refusal still holds.
    EXPECT_FALSE(Splash->CloseQuery());
    EXPECT_TRUE(QTest::qWaitFor([] { return Splash->CloseQuery(); }, 3000));
    // The wait allows up to 3000 ms for the tick. The 100 ms floor leaves room for timer
    // imprecision below 120.
    EXPECT_GE(t.elapsed(), 100);
    // Closed, it stays hidden while the timer goes on ticking.
    Splash->Close();
    // Waits beyond one more tick, so a tick after Close would have had a chance to show the splash
    // again.
    QTest::qWait(150);
    EXPECT_FALSE(Splash->isVisible());
}

} // namespace

// Common main of every test executable: the host's locale, an offscreen
// QApplication and the platform's application object, then GoogleTest.
#include "platform/Application.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("NRV_BUILD_BIN"))
        qputenv("NRV_BUILD_BIN", NRV_TEST_BIN);
    if (qEnvironmentVariableIsEmpty("NRV_STAGE"))
        qputenv("NRV_STAGE", NRV_TEST_STAGE);
    if (qEnvironmentVariableIsEmpty("NRV_FIXTURES"))
        qputenv("NRV_FIXTURES", NRV_TEST_FIXTURES);
    if (qEnvironmentVariableIsEmpty("NRV_FIXTURES_SHARED"))
        qputenv("NRV_FIXTURES_SHARED", NRV_TEST_FIXTURES_SHARED);
    // The locale the host program sets: tests see what the pharmacy sees.
    nrv::UseSpanishLocale();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

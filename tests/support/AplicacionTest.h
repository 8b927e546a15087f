// The start-up's fixture: a fresh application object per test (a terminated
// one stays terminated) and a temporary data directory the registry names;
// every dialog answered OK. Header only: the windows' libraries are not
// linked here.
#pragma once

#include "app/Fondo.h"
#include "data/Splash.h"
#include "platform/Application.h"
#include "platform/ClassRegistry.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "tests/support/TestEnv.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <vector>

namespace nrvtest {

// Replaces the application object by a fresh one (a terminated one stays
// terminated).
inline void NuevaAplicacion()
{
    delete nrv::Application;
    nrv::Application = nullptr;
    auto* a = new nrv::TApplication();
    if (!nrv::Application)
        nrv::Application = a;
}

// The application's real start-up, with the clerk's click on the splash as
// soon as it shows: without it the splash holds the start-up for its four
// seconds. Gives what the start-up made.
inline nrv::TComponent* ArrancaConClic()
{
    QTimer::singleShot(0, [] {
        if (Splash)
            QTest::mouseClick(Splash.data(), Qt::LeftButton);
    });
    return nrv::FindClass(QStringLiteral("TAplicacion"))(nullptr);
}

class AplicacionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NuevaAplicacion();
        nrv::ModalScript::SetResponder([](const nrv::ModalRequest&) { return nrv::ModalAnswer{nrv::IDOK, QString()}; });
        nrv::TRegistry().WriteString(QStringLiteral("Datos"), env.dataDir());
    }
    void TearDown() override
    {
        nrv::Application->DestroyComponents();
        TFondo::SetCreadorConfig({});
    }

    // The requests of that kind shown so far, in order.
    static std::vector<nrv::ModalRequest> mostrados(nrv::ModalKind kind)
    {
        std::vector<nrv::ModalRequest> r;
        for (const nrv::ModalRequest& m : nrv::ModalScript::Shown())
            if (m.kind == kind)
                r.push_back(m);
        return r;
    }

    TempEnv env;
};

} // namespace nrvtest

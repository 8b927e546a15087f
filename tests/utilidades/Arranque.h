// The staged application started on a ready data directory, with the
// windows it shows modally answered by the test: a test names what to do
// with each form; file and folder choosers answer the path set for them.
// Header only: the windows' libraries are not linked here.
#pragma once

#include "app/Menu.h"
#include "data/Splash.h"
#include "platform/Application.h"
#include "platform/ClassRegistry.h"
#include "platform/Dialogs.h"
#include "tests/support/AplicacionTest.h"

#include <QAction>
#include <QDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace utiltest {

class Arranque : public nrvtest::AplicacionTest {
protected:
    void SetUp() override
    {
        AplicacionTest::SetUp();
        cwd_ = QDir::currentPath();
        QDir::setCurrent(env.dataDir());
        env.writeFile(QStringLiteral("actualiza.ini"), QByteArray());
        ASSERT_TRUE(env.seedReadyData());
        nrv::ModalScript::SetResponder([this](const nrv::ModalRequest& r) { return responde(r); });
        // The splash may close at once, as after a click on it.
        QTimer::singleShot(0, [] {
            if (Splash)
                Splash->PuedeCerrar = true;
        });
        nrv::FindClass(QStringLiteral("TAplicacion"))(nullptr);
        ASSERT_FALSE(nrv::Application->Terminated());
        ASSERT_TRUE(FMenu);
        vistos.clear();
    }
    void TearDown() override
    {
        AplicacionTest::TearDown();
        QDir::setCurrent(cwd_);
        nrv::ModalScript::Reset();
    }

    nrv::ModalAnswer responde(const nrv::ModalRequest& r)
    {
        if (r.kind == nrv::ModalKind::Form) {
            formas << r.text;
            const auto f = alMostrar.find(r.text);
            return {f == alMostrar.end() ? nrv::mrCancel : f->second(), {}};
        }
        vistos.push_back(r);
        if (r.kind == nrv::ModalKind::OpenFile || r.kind == nrv::ModalKind::SelectDirectory)
            return {elegido.isEmpty() ? nrv::mrCancel : nrv::mrOk, elegido};
        return {nrv::mrOk, {}};
    }
    // Runs the main menu's item (or action) named nombre.
    void menu(const char* nombre)
    {
        QAction* a = FMenu->Item(QString::fromLatin1(nombre));
        ASSERT_NE(a, nullptr) << nombre;
        a->trigger();
    }

    // What to do when a form shows modally (by its name); the answer is its result.
    std::map<QString, std::function<int()>> alMostrar;
    QStringList formas;
    std::vector<nrv::ModalRequest> vistos;
    QString elegido;

private:
    QString cwd_;
};

} // namespace utiltest

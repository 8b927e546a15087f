// The staged start-up opens the report dialogs from the main menu's items
// and the mutual-insurer listing from the entry window's "&Mutuas", each
// modal with the values its caller gives.
#include "app/Intro.h"
#include "app/Menu.h"
#include "data/Datos.h"
#include "listings/ImpMutuas.h"
#include "listings/ImpRotacion.h"
#include "listings/ImpTramos.h"
#include "platform/Application.h"
#include "platform/ClassRegistry.h"
#include "platform/Dialogs.h"
#include "tests/support/AplicacionTest.h"

#include <QAction>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <map>

namespace {

using namespace nrv;

class InformesMenu : public nrvtest::AplicacionTest {
protected:
    void SetUp() override
    {
        AplicacionTest::SetUp();
        ModalScript::SetResponder([this](const ModalRequest& r) {
            if (r.kind == ModalKind::Form && r.widget &&
                (r.widget == FImprimeMutuas.data() || r.widget == FImpTramos.data() ||
                 r.widget == FImpRotacion.data())) {
                abiertos[r.text] = true;
                if (r.widget == FImprimeMutuas.data())
                    rango = {FImprimeMutuas->ERecIni->text(), FImprimeMutuas->ERecFin->text()};
                if (r.widget == FImpTramos.data())
                    filasTramos = FImpTramos->Tramos().size() / 2;
                return ModalAnswer{mrCancel, QString()};
            }
            return ModalAnswer{IDOK, QString()};
        });
    }

    std::map<QString, bool> abiertos; // forms shown modally, by name
    std::pair<QString, QString> rango;
    qsizetype filasTramos = 0;
};

TEST_F(InformesMenu, MenuItemsAndTheEntryWindowOpenTheReportDialogs)
{
    // A first start: the settings are sealed anew.
    env.writeFile(QStringLiteral("actualiza.ini"), QByteArray());
    ASSERT_TRUE(env.seedReadyData());
    nrvtest::ArrancaConClic();
    ASSERT_FALSE(Application->Terminated());
    ASSERT_TRUE(FMenu);
    FMenu->Show();

    struct Caso {
        const char* item;
        const char* global;
    };
    const Caso casos[] = {{"MRotacion", "FImpRotacion"}, {"MTramos", "FImpTramos"}, {"MMutuas", "FImprimeMutuas"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.item);
        QAction* a = FMenu->Item(QLatin1String(c.item));
        ASSERT_NE(a, nullptr);
        a->trigger();
        EXPECT_EQ(abiertos.count(QLatin1String(c.global)), 1u) << "shown modally";
        EXPECT_NE(Application->FindComponent(QLatin1String(c.global)), nullptr) << "owned by the application";
        EXPECT_TRUE(FMenu->isVisible());
    }
    // The mutual-insurer types of the ready data directory.
    EXPECT_EQ(rango, (std::pair<QString, QString>{QStringLiteral("110"), QStringLiteral("299")}));
    // The default brackets.
    EXPECT_EQ(filasTramos, 5);

    // From the entry window, with no type chosen: 110 to 196.
    ASSERT_TRUE(FIntro);
    QAction* mutuas = FIntro->findChild<QAction*>(QStringLiteral("MRecetasMutuas"));
    ASSERT_NE(mutuas, nullptr);
    abiertos.clear();
    rango = {};
    mutuas->trigger();
    EXPECT_EQ(abiertos.count(QStringLiteral("FImprimeMutuas")), 1u);
    EXPECT_EQ(rango, (std::pair<QString, QString>{QStringLiteral("110"), QStringLiteral("196")}));
    // With a mutual type chosen, that type alone.
    FIntro->TipoReceta = 120;
    mutuas->trigger();
    EXPECT_EQ(rango, (std::pair<QString, QString>{QStringLiteral("120"), QStringLiteral("120")}));
}

} // namespace

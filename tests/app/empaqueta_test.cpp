// The main menu's hidden packing items pack the data module's tables.
#include "app/Menu.h"
#include "tests/data/DatosFixture.h"
#include "tests/support/AplicacionTest.h"
#include "tests/support/Puesto.h"

#include <QAction>

namespace {

// A fresh application is made before the data fixture's SetUp, and the menu after it; TearDown
// deletes the menu before the data fixture is torn down.
class MenuEmpaqueta : public datostest::DatosTest {
protected:
    void SetUp() override
    {
        nrvtest::NuevaAplicacion();
        DatosTest::SetUp();
        nrv::Application->CreateForm(FMenu);
    }
    void TearDown() override
    {
        delete FMenu.data();
        DatosTest::TearDown();
    }
};

TEST_F(MenuEmpaqueta, EachItemPacksItsTable)
{
    // Pairs a hidden menu item's name with the TDatos member for the table it packs.
    const std::pair<const char*, eng::Table TDatos::*> casos[] = {
        {"MPackRecetas", &TDatos::Recetas}, {"MPackRecetasH", &TDatos::RecetasH}, {"MPackNomen", &TDatos::Nomenclator}};
    for (const auto& [item, tabla] : casos) {
        SCOPED_TRACE(item);
        eng::Table& t = d->*tabla;
        // Another workstation holding the table open makes the exclusive open fail.
        const nrvtest::Puesto otra(env.dataDir(), QStringLiteral("Otra"));
        eng::Database& db = *otra.db;
        eng::Table ajena(db, t.tableName());
        ajena.open();
        nrv::ModalScript::ClearShown();
        QAction* a = FMenu->Item(QLatin1String(item));
        ASSERT_NE(a, nullptr);
        a->trigger();
        EXPECT_FALSE(nrv::ModalScript::Shown().empty()) << "the error is shown";
        EXPECT_FALSE(t.exclusive());

        ajena.close();
        nrv::ModalScript::ClearShown();
        a->trigger();
        EXPECT_TRUE(nrv::ModalScript::Shown().empty());
        EXPECT_FALSE(t.exclusive());
    }
}

} // namespace

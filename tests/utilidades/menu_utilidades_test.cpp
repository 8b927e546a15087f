// The staged application's main menu opens the settings dialog, the user
// administration window and the table repair window; each works there on
// the application's own data directory, settings, login and data module.
#include "common/Clave.h"
#include "common/Config.h"
#include "common/ControlUsu.h"
#include "common/Utiles.h"
#include "data/Configura.h"
#include "data/Datos.h"
#include "platform/IniFile.h"

#include "tests/utilidades/Arranque.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

using namespace nrv;

class MenuUtilidades : public utiltest::Arranque {
protected:
    // Starts true so that the check after each menu call passes only if the form's callback
    // actually ran and saw the menu hidden.
    bool menuVisible = true;
};

TEST_F(MenuUtilidades, ConfiguracionStoresTheSettingsAndGivesTheMenuBack)
{
    // The callback registered under the form's name runs when the menu shows FConfig, and its
    // return value is taken as the form's modal result; formas afterwards lists the forms shown in
    // order.
    alMostrar[QStringLiteral("FConfig")] = [this] {
        menuVisible = FMenu->isVisible();
        FConfig->Show();
        // The data folder field must show the application's own data directory, not an empty or
        // default path.
        EXPECT_EQ(FConfig->EDDatos->text(), env.dataDir());
        FConfig->ETelefono->setText(QStringLiteral("961234567"));
        // Writing the settings is what stores the phone number; the test never closes through an
        // OK button.
        FConfig->BEscribe->click();
        FConfig->Hide();
        return FConfig->ModalResult();
    };
    menu("MConfiguracion");
    // Exactly one form was shown, so the menu item opened nothing besides the settings dialog.
    EXPECT_EQ(formas, QStringList{QStringLiteral("FConfig")});
    EXPECT_FALSE(menuVisible);
    EXPECT_TRUE(FMenu->isVisible());
    EXPECT_EQ(Config->Telefono, QStringLiteral("961234567"));
    // Reading nrv.ini back from the data directory proves the value reached disk and not only the
    // in-memory Config object.
    const TIniFile ini(env.path(QStringLiteral("nrv.ini")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Configuracion"), QStringLiteral("Telefono"), QString()),
              QStringLiteral("961234567"));
}

TEST_F(MenuUtilidades, ControlDeUsuariosWorksOnTheLoginsLists)
{
    alMostrar[QStringLiteral("FControlUsu")] = [this] {
        menuVisible = FMenu->isVisible();
        FControlUsu->Show();
        // The zone grid gets one row per entry of FClave->Zonas, so with the 19 zones asserted
        // below it holds 19 rows, the first labelled "Entrada".
        EXPECT_EQ(FControlUsu->sgZonas->rowCount(), int(FClave->Zonas.size()));
        EXPECT_EQ(FControlUsu->sgZonas->item(0, 0)->text(), QStringLiteral("Entrada"));
        // The user grid starts empty because no logins exist in the fresh data.
        EXPECT_EQ(FControlUsu->StringGrid->rowCount(), 0);
        FControlUsu->Hide();
        return int(mrOk);
    };
    menu("ActControlUsuarios");
    EXPECT_EQ(formas, QStringList{QStringLiteral("FControlUsu")});
    EXPECT_FALSE(menuVisible);
    EXPECT_TRUE(FMenu->isVisible());
    // Opening and closing the window must leave the zone list at 19 entries, neither adding to it
    // nor dropping any.
    EXPECT_EQ(FClave->Zonas.size(), 19u);
}

// The data module holds the prescriptions table open: it lets go of it for
// the rebuild and has it open again afterwards.
TEST_F(MenuUtilidades, ReconstruccionRebuildsATableTheDataModuleHasOpen)
{
    // Opening the data module's files first makes Recetas active, so the rebuild has to deal with
    // a table that is already in use.
    Datos->AbreFicheros();
    ASSERT_TRUE(Datos->Recetas.active());
    std::vector<ModalRequest> cajas;
    alMostrar[QStringLiteral("FUtiles")] = [this, &cajas] {
        FUtiles->Show();
        EXPECT_EQ(FUtiles->FileListBox->currentItem()->text(), QStringLiteral("recetas.DB"));
        // Clearing vistos just before the click leaves in it only the message boxes the rebuild
        // itself raised.
        vistos.clear();
        FUtiles->BRecontruye->click();
        // Copied out of the callback because the assertions on the boxes run only after menu() has
        // returned.
        cajas = vistos;
        FUtiles->Hide();
        return int(mrOk);
    };
    menu("MReconstruccin");
    EXPECT_EQ(formas, QStringList{QStringLiteral("FUtiles")});
    ASSERT_EQ(cajas.size(), 1u);
    EXPECT_EQ(cajas[0].text, QStringLiteral("Reconstrucción realizada con exito."));
    // The rebuild leaves Backup.Db in the data directory.
    EXPECT_TRUE(env.exists(QStringLiteral("Backup.Db")));
    // Recetas is active again after the rebuild, and the table it reopened holds no rows here.
    EXPECT_TRUE(Datos->Recetas.active());
    EXPECT_EQ(Datos->Recetas.recordCount(), 0);
    EXPECT_TRUE(FMenu->isVisible());
}

} // namespace

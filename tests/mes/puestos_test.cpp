// Two workstations on one data directory: one closes the month through the
// month control window, the other leaves afterwards and writes its
// settings; the close is not undone, and the next close goes through.
#include "app/Mes.h"

#include "common/Config.h"
#include "data/Datos.h"
#include "platform/Application.h"
#include "platform/IniFile.h"

#include "tests/data/DatosFixture.h"
#include "tests/support/CasoHijo.h"
#include "tests/support/Guion.h"
#include "tests/support/Zonas.h"

#include <QProcess>
#include <QPushButton>

namespace {

const char* const kCierre =
    "Este proceso transfiere las recetas al historico para empezar un nuevo mes\n\r¿Desea continuar?";

bool esperaLista()
{
    return nrvtest::esperaTexto(FMes->LEstado, QStringLiteral("Meses ya entregados."));
}

// Workstation A: starts on the data directory the registry names, closes
// the month in the month control window and leaves, writing its settings.
TEST(PuestoHijo, DISABLED_ClosesTheMonthAndLeaves)
{
    new nrv::TApplication();
    Config = new TConfig(nrv::Application);
    Config->Lee();
    ASSERT_FALSE(nrv::Application->Terminated());
    DirExe = DirDatos + QStringLiteral("exe");
    Datos = new TDatos(nullptr);
    Datos->AfterConstruction();
    Datos->AbreFicheros();
    nrv::ModalScript::SetResponder([](const nrv::ModalRequest&) { return nrv::ModalAnswer{nrv::mrYes, {}}; });
    nrv::Application->CreateForm(FMes);
    FMes->Show();
    ASSERT_TRUE(esperaLista());
    FMes->SBCerrarMes->click();
    ASSERT_EQ(FMes->LEstado->text(), QStringLiteral("Mes cerrado."));
    Config->Escribe(); // the exit
}

class PuestosTest : public datostest::DatosTest, public nrvtest::Guion {
protected:
    void SetUp() override
    {
        DatosTest::SetUp();
        new nrv::TApplication();
        env.writeFile(QStringLiteral("nrvusu.ini"), nrvtest::usuariosConZonas({QStringLiteral("Opciones Avanzadas")}));
        nrv::ModalScript::SetResponder([this](const nrv::ModalRequest& r) {
            return nrv::ModalAnswer{responde(r, nrv::mrYes), {}};
        });
    }
    void TearDown() override
    {
        delete nrv::Application;
        nrv::Application = nullptr;
        DatosTest::TearDown();
    }
    int escrito(const char* clave) const
    {
        return nrv::TIniFile(env.path(QStringLiteral("nrv.ini")))
            .ReadInteger(QStringLiteral("Configuracion"), QString::fromLatin1(clave), -1);
    }
};

TEST_F(PuestosTest, AnotherWorkstationLeavingDoesNotUndoTheMonthClose)
{
    Config->Mes = 202612;
    Config->Entrega = 2;
    Config->Escribe(); // the registry names the data directory, the file is sealed
    linea(10, 1, 1, 1000001, 1);
    linea(10, 1, 2, 1000002, 2);
    // Workstation B starts: it reads the settings as they are now.
    Config->Lee();
    ASSERT_FALSE(nrv::Application->Terminated());

    QProcess a;
    a.setProcessChannelMode(QProcess::MergedChannels);
    nrvtest::lanzaCaso(a, QStringLiteral("PuestoHijo.DISABLED_ClosesTheMonthAndLeaves"));
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_EQ(a.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(a.exitCode(), 0) << a.readAll().toStdString();
    ASSERT_EQ(escrito("Mes"), 202701);

    // B leaves after A: its old month and delivery stay in its memory only.
    Config->Escribe();
    EXPECT_EQ(escrito("Mes"), 202701);
    EXPECT_EQ(escrito("Entrega"), 0);

    // The next start closes the new month without the refusal.
    Config->Lee();
    EXPECT_EQ(Config->Mes, 202701);
    linea(10, 1, 1, 1000003, 1);
    nrv::Application->CreateForm(FMes);
    FMes->Show();
    ASSERT_TRUE(esperaLista());
    vistos.clear();
    FMes->SBCerrarMes->click();
    EXPECT_EQ(vistos, std::vector<nrvtest::Visto>{nrvtest::pregunta(kCierre, "Cerrar Mes")});
    EXPECT_EQ(FMes->LEstado->text(), QStringLiteral("Mes cerrado."));
    EXPECT_EQ(escrito("Mes"), 202702);
    FMes->Hide();
}

} // namespace

// The start-up, run as the host runs it, after a month close killed between
// its commit and its settings step: the close is finished before the data
// module opens the tables, and the pharmacist is told.
#include "app/Fondo.h"
#include "common/Config.h"
#include "data/Datos.h"
#include "data/Semilla.h"
#include "engine/Table.h"
#include "platform/Application.h"
#include "platform/ClassRegistry.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"

#include "tests/support/AplicacionTest.h"
#include "tests/support/CasoHijo.h"
#include "tests/support/Puesto.h"
#include "tests/support/Zonas.h"

#include <QProcess>

namespace {

using namespace nrv;

// Runs a month close in a child process that crashes just after its commit, leaving "cierre.mes"
// behind, then starts the application in this process. The seeded settings are December 2026 with
// both deliveries made, so the restart must move the month to 1/2027 and Entrega back to 0, both
// in Config and in "nrv.ini". The marker must also be gone. A modal responder records the "Cerrar
// Mes" message and whether Datos existed when it was shown.
class ArranqueTrasCierre : public nrvtest::AplicacionTest {};

TEST_F(ArranqueTrasCierre, FinishesTheCloseBeforeOpeningTheTables)
{
    ASSERT_FALSE(SiembraDatos(env.dataDir()).isEmpty());
    env.writeFile(QStringLiteral("nrvusu.ini"), nrvtest::usuariosConZonas({}));
    env.writeFile(QStringLiteral("actualiza.ini"), QByteArray());
    {
        // December 2026, both deliveries made, two delivered lines.
        TConfig c(nullptr);
        // The global Config points at this local object only while the settings are written, and
        // is reset before c goes out of scope.
        Config = &c;
        c.Lee();
        c.Mes = 202612;
        c.Entrega = 2;
        c.Escribe();
        Config = nullptr;
        const nrvtest::Puesto p(env.dataDir());
        eng::Table t(*p.db, QStringLiteral("recetas.DB"));
        t.open();
        for (int orden : {1, 2}) {
            t.append();
            t.field(QStringLiteral("TipoReceta")).set(10);
            t.field(QStringLiteral("Paquete")).set(1);
            t.field(QStringLiteral("Orden")).set(orden);
            t.field(QStringLiteral("Codigo")).set(1000000 + orden);
            t.field(QStringLiteral("Entrega")).set(orden);
            t.post();
        }
    }
    QProcess hijo;
    // NRV_MES_HIJO names the point where the child dies. The crash exit and the leftover
    // "cierre.mes" confirm it died there, and the child's output is printed if it did not crash.
    nrvtest::lanzaCaso(hijo, QStringLiteral("MesHijo.DISABLED_DiesAtAPoint"),
                       {{QStringLiteral("NRV_MES_HIJO"), QStringLiteral("cierre:hecho")}});
    ASSERT_TRUE(hijo.waitForFinished(60000));
    ASSERT_EQ(hijo.exitStatus(), QProcess::CrashExit) << hijo.readAllStandardOutput().toStdString();
    ASSERT_TRUE(env.exists(QStringLiteral("cierre.mes")));

    QStringList avisos;
    bool conDatos = true;
    ModalScript::SetResponder([&](const ModalRequest& r) {
        if (r.caption == QLatin1String("Cerrar Mes")) {
            avisos << r.text;
            conDatos = Datos;
        }
        // Every box is answered IDOK, so start-up never waits on a dialog.
        return ModalAnswer{IDOK, QString()};
    });
    nrvtest::ArrancaConClic();

    EXPECT_FALSE(Application->Terminated());
    EXPECT_EQ(avisos, QStringList{QStringLiteral("El cierre del mes 12/2026 no llegó a terminar: sus recetas ya "
                                                 "estaban en el histórico.\n\rSe ha terminado el cierre. Mes actual: "
                                                 "1/2027.")});
    EXPECT_FALSE(conDatos) << "told before the data module opened the tables";
    ASSERT_NE(Config, nullptr);
    EXPECT_EQ(Config->Mes, 202701);
    // 202612 rolls over to January of the next year, 202701, with the delivery count back to 0.
    EXPECT_EQ(Config->Entrega, 0);
    TIniFile ini(env.path(QStringLiteral("nrv.ini")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Configuracion"), QStringLiteral("Mes"), 0), 202701);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Configuracion"), QStringLiteral("Entrega"), -1), 0);
    EXPECT_FALSE(env.exists(QStringLiteral("cierre.mes")));
    EXPECT_TRUE(Datos);
}

} // namespace

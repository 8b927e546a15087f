// The users file a new data directory starts with is sealed and names
// every access zone of the application.
#include "common/Clave.h"
#include "common/Config.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"

#include "tests/support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

#include <memory>

using namespace nrv;

// Creates the users form over the seed file shipped with the build. It checks that the form opens
// without any dialog, lists every zone in order and holds no user.
TEST(SemillaUsuarios, SealedWithEveryZoneAndNoUser)
{
    nrvtest::TempEnv env;
    auto app = std::make_unique<TApplication>();
    ASSERT_FALSE(Application->Terminated());
    // The seed is read from the data/seed directory next to the build output and copied into a
    // temporary data directory.
    const QString semilla = nrvtest::buildBin() + QStringLiteral("/../data/seed/nrvusu.ini");
    ASSERT_TRUE(QFile::copy(semilla, env.path(QStringLiteral("nrvusu.ini")))) << semilla.toStdString();
    DirDatos = env.dataDir();
    // Every dialog would be answered OK, so a shown one could not block; the empty Shown() list
    // proves none appeared.
    ModalScript::SetResponder([](const ModalRequest&) { return ModalAnswer{mrOk, QString()}; });

    Application->CreateForm(FClave);

    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(ModalScript::Shown().empty());
    QStringList zonas;
    for (const auto& z : FClave->Zonas)
        zonas << z->Nombre;
    EXPECT_EQ(zonas, (QStringList{"Entrada", "Introducción", "Entrega de Recetas", "Control Meses", "Configuración",
                                  "Resumen Económico", "Resumen Facturación", "Estadillo Castrela", "Tiras de Grupos",
                                  "Informe de Rotación", "Informe Por Tramos", "Mantenimiento Nomenclator", "Revisión",
                                  "Genera Disco Colegio", "Facturado", "Copia de Seguridad", "Control de Usuarios",
                                  "Revisa PVP", "Opciones Avanzadas"}));
    EXPECT_TRUE(FClave->Usuarios.empty());
    // The form and DirDatos are cleared so later tests do not see this temporary directory.
    delete FClave.data();
    DirDatos.clear();
}

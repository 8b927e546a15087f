// A plug-in library of the tests (never shipped), built as nrv<NOMBRE>.dll,
// with "Inicio" only when CON_INICIO is defined. Each call and its unloading
// append a line to the file $NRV_PRUEBA_TRAZA; $NRV_PRUEBA_FALLA
// ("Inicio:A", "IniMenu:B") makes that export of that library throw.
#include "app/nrvplugin.h"
#include "common/Config.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "tests/app/modulos/Traza.h"

#include <QAction>
#include <QMenuBar>

namespace {

const QString kNombre = QStringLiteral(NOMBRE);

void fallaSiToca(const QString& exportacion)
{
    if (qEnvironmentVariable("NRV_PRUEBA_FALLA") == exportacion + QLatin1Char(':') + kNombre)
        throw nrv::Exception(QStringLiteral("Fallo en %1 de %2").arg(exportacion, kNombre));
}

struct Descarga {
    ~Descarga() { nrvtest::Traza(QStringLiteral("Descarga ") + kNombre); }
} descarga;

} // namespace

#ifdef CON_INICIO
void Inicio(nrv::TApplication* app, TConfig* config, QString& nombre)
{
    nrvtest::Traza(QStringLiteral("Inicio %1 app=%2 config=%3")
                       .arg(kNombre)
                       .arg(app && app == nrv::Application)
                       .arg(config && config == Config));
    fallaSiToca(QStringLiteral("Inicio"));
    nombre = kNombre;
}
#endif

void IniMenu(QMenuBar* mainMenu)
{
    nrvtest::Traza(QStringLiteral("IniMenu ") + kNombre);
    fallaSiToca(QStringLiteral("IniMenu"));
    QAction* a = mainMenu->addAction(QStringLiteral("Plugin ") + kNombre);
    a->setObjectName(QStringLiteral("Plugin") + kNombre);
}

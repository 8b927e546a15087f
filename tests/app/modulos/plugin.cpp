// A plug-in library of the tests (never shipped), built as nrv<NOMBRE>.dll,
// with "Inicio" only when CON_INICIO is defined. Each call and its unloading
// append a line to the file $NRV_PRUEBA_TRAZA; $NRV_PRUEBA_FALLA
// ("Inicio:A", "IniMenu:B") makes that export of that library throw.
#include "app/nrvplugin.h"
#include "common/Config.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"

#include <QAction>
#include <QFile>
#include <QMenuBar>

namespace {

const QString kNombre = QStringLiteral(NOMBRE);

void traza(const QString& linea)
{
    const QString fichero = qEnvironmentVariable("NRV_PRUEBA_TRAZA");
    if (fichero.isEmpty())
        return;
    QFile f(fichero);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write((linea + QLatin1Char('\n')).toUtf8());
}

void fallaSiToca(const QString& exportacion)
{
    if (qEnvironmentVariable("NRV_PRUEBA_FALLA") == exportacion + QLatin1Char(':') + kNombre)
        throw nrv::Exception(QStringLiteral("Fallo en %1 de %2").arg(exportacion, kNombre));
}

struct Descarga {
    ~Descarga() { traza(QStringLiteral("Descarga ") + kNombre); }
} descarga;

} // namespace

#ifdef CON_INICIO
void Inicio(nrv::TApplication* app, TConfig* config, QString& nombre)
{
    traza(QStringLiteral("Inicio %1 app=%2 config=%3")
              .arg(kNombre)
              .arg(app && app == nrv::Application)
              .arg(config && config == Config));
    fallaSiToca(QStringLiteral("Inicio"));
    nombre = kNombre;
}
#endif

void IniMenu(QMenuBar* mainMenu)
{
    traza(QStringLiteral("IniMenu ") + kNombre);
    fallaSiToca(QStringLiteral("IniMenu"));
    QAction* a = mainMenu->addAction(QStringLiteral("Plugin ") + kNombre);
    a->setObjectName(QStringLiteral("Plugin") + kNombre);
}

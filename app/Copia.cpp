// The backup window as the application has it: opened by the main menu
// through the background form's table, and the data module letting go of
// its tables while a restore puts new files in their place.
#include "common/Copia.h"

#include "app/Fondo.h"
#include "data/Datos.h"

#include <QFileInfo>
#include <vector>

namespace {

std::vector<eng::Table*>& cerradas()
{
    static std::vector<eng::Table*> tablas;
    return tablas;
}

void sueltaTablas(const QStringList& ficheros)
{
    if (!Datos)
        return;
    for (eng::Table* t : {&Datos->Recetas, &Datos->RecetasH}) {
        if (t->active() && ficheros.contains(QFileInfo(t->path()).absoluteFilePath())) {
            t->close();
            cerradas().push_back(t);
        }
    }
    for (const QString& f : ficheros)
        Datos->BaseDeDatos.detach(f);
}

void recogeTablas()
{
    for (eng::Table* t : cerradas()) {
        if (!Datos)
            break;
        t->open();
        t->first();
    }
    cerradas().clear();
}

[[maybe_unused]] const bool registrado = [] {
    TFondo::AsignaCarga(QStringLiteral("FCopia"), &TFondo::CargaForm<&FCopia>);
    TFCopia::SueltaTablas = &sueltaTablas;
    TFCopia::RecogeTablas = &recogeTablas;
    return true;
}();

} // namespace

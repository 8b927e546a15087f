#include "app/Aplicacion.h"

#include "app/Fondo.h"
#include "app/Intro.h"
#include "app/Menu.h"
#include "app/Mes.h"
#include "app/Paquetes.h"
#include "common/Clave.h"
#include "common/Copia.h"
#include "common/Dialogo.h"
#include "data/Datos.h"
#include "data/Splash.h"

#include "platform/Application.h"
#include "platform/ClassRegistry.h"

NRV_REGISTER_CLASS(TAplicacion)

TAplicacion::TAplicacion(nrv::TComponent* /*owner*/) : nrv::TComponent(nullptr)
{
    nrv::TApplication* app = nrv::Application;
    auto terminado = [app] { return app->Terminated(); };

    // 1. Splash window, owned by the application, shown and painted.
    // Not through CreateForm: the background form is the first form made
    // that way, so the main form.
    Splash = new TSplash(app);
    Splash->AfterConstruction();
    Splash->Show();
    app->ProcessMessages();
    if (terminado())
        return;

    // 2. The background form: the first form, so the main form. Its
    // creation makes and reads Config and loads the plug-ins.
    app->CreateForm(Fondo);
    if (terminado())
        return;
    // A backup or restore killed half-way is settled before any table opens.
    TFCopia::Recupera();
    app->ProcessMessages();
    if (terminado())
        return;

    // 3. Login for "Entrada"; a refusal ends the application here.
    if (!FClave)
        app->CreateForm(FClave); // reads the users file; a broken seal terminates
    if (terminado())
        return;
    if (!FClave->pide(QStringLiteral("Entrada"))) {
        app->Terminate();
        return;
    }
    app->ProcessMessages();
    if (terminado())
        return;

    // 4. In this order, each only while not terminating:
    app->CreateForm(Dialogo);
    if (terminado())
        return;
    // A month close killed before its settings step is finished first.
    TerminaCierrePendiente();
    // The data module opens the database and applies a pending catalogue update.
    app->CreateForm(Datos);
    if (terminado())
        return;
    // The menu's creation waits for the splash, closes it and grafts the
    // plug-in and menu-file items.
    app->CreateForm(FMenu);
    if (terminado())
        return;
    app->CreateForm(FIntro);
    if (terminado())
        return;
    // The package manager loads the module packages, which graft their menus.
    app->CreateForm(FPaquetes);
    if (terminado())
        return;

    // 5. Place, repaint and show the main menu (showing asks for "Entrada").
    FMenu->Posiciona();
    FMenu->repaint();
    FMenu->Show();
}

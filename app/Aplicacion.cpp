#include "app/Aplicacion.h"

#include "app/Fondo.h"

#include "platform/Application.h"
#include "platform/ClassRegistry.h"

NRV_REGISTER_CLASS(TAplicacion)

TAplicacion::TAplicacion(nrv::TComponent* /*owner*/)
    : nrv::TComponent(nullptr)
{
    nrv::TApplication* app = nrv::Application;
    auto terminado = [app] { return app->Terminated(); };

    // 1. Splash window, owned by the application, shown and painted.
    // [Splash: create, Show, then ProcessMessages]
    app->ProcessMessages();
    if (terminado())
        return;

    // 2. The background form: the first form, so the main form. Its
    // creation makes and reads Config and loads the plug-ins.
    app->CreateForm(Fondo);
    if (terminado())
        return;
    app->ProcessMessages();
    if (terminado())
        return;

    // 3. Login for "Entrada"; a refusal ends the application here.
    // [FClave: create when nil; if (!FClave->pide("Entrada")) { app->Terminate(); return; }]
    app->ProcessMessages();
    if (terminado())
        return;

    // 4. In this order, each only while not terminating:
    // [Dialogo: app->CreateForm(Dialogo)]
    // [Datos: app->CreateForm(Datos) - opens the database, applies a pending catalogue update]
    // [FMenu: app->CreateForm(FMenu) - waits for the splash, closes it, grafts plug-in and menu-file items]
    // [FIntro: app->CreateForm(FIntro)]
    // [FPaquetes: app->CreateForm(FPaquetes) - loads the module packages]

    // 5. Place, repaint and show the main menu (showing asks for "Entrada").
    // [FMenu->Posiciona(); FMenu->repaint(); FMenu->Show()]
    //
    // Until the menu exists the application stays up with its background
    // form, which is never shown.
}

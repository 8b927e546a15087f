// TAplicacion: the application. The host creates one through the class
// registry by the name "TAplicacion"; its constructor is the whole start-up
// (splash, background form with the settings, login, message dialog, data
// module, main menu, entry form, package manager). It has no owner and is
// never freed: what it creates is owned by the application object.
#pragma once

#include "platform/Component.h"

class TAplicacion : public nrv::TComponent {
public:
    // Runs the start-up and returns; the owner plays no part. The start-up
    // stops creating as soon as the application is terminating (refused
    // login, broken settings seal, settings that cannot be made).
    explicit TAplicacion(nrv::TComponent* owner);
};

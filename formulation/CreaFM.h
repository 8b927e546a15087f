// Creation of the module's forms and data module on first use: through the
// application (which owns them and runs their creation handler guarded) or,
// without one, made here the same way.
#pragma once

#include "formulation/DatosFM.h"

#include "platform/Application.h"

#include <QPointer>

namespace fm {

// Creates the form (or data module) into global when it is nil; returns it.
template <class T>
T* Crea(QPointer<T>& global)
{
    if (!global) {
        if (nrv::Application) {
            nrv::Application->CreateForm(global);
        } else {
            global = new T(nullptr);
            global->AfterConstruction();
        }
    }
    return global;
}

// DatosFM, created when nil and connected when not connected (a failed
// connection has shown its message and passes on).
TDatosFM* DatosConectados();

} // namespace fm

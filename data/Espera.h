// The hourglass for the life of the object, and one round of pending
// messages, for long operations of the data module and its windows.
#pragma once

#include "platform/Application.h"
#include "platform/WaitCursor.h"

using TEspera = nrv::WaitCursor;

inline void ProcesaMensajes()
{
    if (nrv::Application)
        nrv::Application->ProcessMessages();
}

// The hourglass for the life of the object, and one round of pending
// messages, for long operations of the data module and its windows.
#pragma once

#include "platform/Application.h"

#include <QGuiApplication>

struct TEspera {
    TEspera() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TEspera() { QGuiApplication::restoreOverrideCursor(); }
    TEspera(const TEspera&) = delete;
    TEspera& operator=(const TEspera&) = delete;
};

inline void ProcesaMensajes()
{
    if (nrv::Application)
        nrv::Application->ProcessMessages();
}

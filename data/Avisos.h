// The data module's messages: through the system's message dialog, which is
// made (owned by the application) when nobody has made it yet.
#pragma once

#include "common/Dialogo.h"

#include <QString>

// Dialogo->Mensaje(Texto, Titulo, Flags); returns its modal result.
int Aviso(const QString& Texto, const QString& Titulo, TTDialogos Flags);

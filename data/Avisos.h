// The data module's messages: through the system's message dialog, which is
// made (owned by the application) when nobody has made it yet.
#pragma once

#include "common/Dialogo.h"

#include <QString>

// Dialogo->Mensaje(Texto, Titulo, Flags); returns its modal result.
int Aviso(const QString& Texto, const QString& Titulo, TTDialogos Flags);

// The one message of an operation that is not built yet: "Esta opción
// todavía no está disponible." under the caption Titulo, with Aceptar.
void NoDisponible(const QString& Titulo);
// Its text, for the callers' tests.
QString TextoNoDisponible();

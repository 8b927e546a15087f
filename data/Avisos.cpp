/*
 * Shows the data module's messages through one shared dialog, which is created and given
 * AfterConstruction on first use, and gives the standard notice for an option not yet available.
 */
#include "data/Avisos.h"

#include "platform/Application.h"

int Aviso(const QString& Texto, const QString& Titulo, TTDialogos Flags)
{
    if (!Dialogo) {
        Dialogo = new TDialogo(nrv::Application);
        Dialogo->AfterConstruction();
    }
    return Dialogo->Mensaje(Texto, Titulo, Flags);
}

QString TextoNoDisponible()
{
    return QStringLiteral("Esta opción todavía no está disponible.");
}

void NoDisponible(const QString& Titulo)
{
    Aviso(TextoNoDisponible(), Titulo, {tdAceptar, tdExclamacion});
}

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

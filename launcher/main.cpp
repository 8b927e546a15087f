// nrv: the launcher. No window of its own: message boxes and the folder
// chooser only. It ends at once after starting the host.
#include "launcher/Lanzador.h"

#include "platform/FileNames.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return nrv::TLanzador(nrv::runningProgramDir()).Ejecuta();
}

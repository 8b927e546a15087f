/*
 * Finds the folder that holds the host program, stores it in the registry and starts the host.
 * Ejecuta drives the other methods. ReadProgramDir gives the first folder, or the launcher's own
 * "/Datos" is used. HostPath builds the path checked on each pass. WriteProgramDir saves the
 * folder only once the host is found there, and BrowseProgramDir replaces folder_ for the next
 * pass. Starting the host goes through the Arranque callable, by default a detached process.
 */
#include "launcher/Lanzador.h"

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/Registry.h"
#include "platform/SystemNames.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace nrv {

namespace {

void arranqueNormal(const QString& path)
{
    // Detached, so the launcher can exit at once while the host keeps running.
    QProcess::startDetached(path, {}, QDir::currentPath());
}

} // namespace

// An empty Arranque is replaced with arranqueNormal, so arranque_ is always callable.
TLanzador::TLanzador(const QString& ownDir, Arranque arranque)
    : ownDir_(ownDir), arranque_(arranque ? std::move(arranque) : Arranque(arranqueNormal))
{
}

bool TLanzador::ReadProgramDir()
{
    folder_.clear();
    try {
        TRegistry reg(RegistryKey);
        if (reg.ValueExists(QStringLiteral("Datos")))
            folder_ = reg.ReadString(QStringLiteral("Datos"));
    } catch (const std::exception&) {
        folder_.clear();
    }
    // A stored empty value counts as no value.
    return !folder_.isEmpty();
}

bool TLanzador::WriteProgramDir()
{
    try {
        TRegistry reg(RegistryKey);
        reg.WriteString(QStringLiteral("Datos"), folder_);
        return true;
    } catch (const std::exception&) {
        MessageBox(QStringLiteral("No se pudo escribir el directorio de datos en el registro"), QStringLiteral("Error"),
                   MB_OK | MB_ICONERROR);
        return false;
    }
}

bool TLanzador::BrowseProgramDir()
{
    const QString chosen = SelectDirectory(QStringLiteral("Indique el directorio del Programa Norvela para Windows"));
    // On cancel, folder_ keeps the folder that failed.
    if (chosen.isEmpty())
        return false;
    folder_ = chosen;
    return true;
}

QString TLanzador::HostPath() const
{
    return folder_ + QLatin1Char('/') + HostProgramName;
}

int TLanzador::Ejecuta()
{
    // For example, an ownDir of "/opt/nrv" gives "/opt/nrv/Datos".
    if (!ReadProgramDir())
        folder_ = ownDir_ + QStringLiteral("/Datos");
    for (;;) {
        // A folder with a final "/" gives "//", which the file system takes.
        const QString host = resolvePath(QDir::cleanPath(HostPath()));
        // Only a regular file counts; a directory with the host's name does not.
        if (QFileInfo(host).isFile()) {
            // The folder is saved before the start; if saving fails, the host is not started.
            if (!WriteProgramDir())
                return 1;
            arranque_(host);
            return 0;
        }
        MessageBox(QStringLiteral("No se pudo encontrar el programa Norvela en el directorio ") + folder_ +
                       QStringLiteral("\n\r") + QStringLiteral("Por Favor indique la dirección correcta"),
                   QStringLiteral("Error"), MB_OK | MB_ICONERROR);
        // A chosen folder is tried on the next pass; a cancel ends with 0 and nothing started.
        if (!BrowseProgramDir())
            return 0;
    }
}

} // namespace nrv

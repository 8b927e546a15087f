// The launcher's work: find the installation folder (registry value "Datos",
// else the launcher's own folder + "/Datos"), check that the host program is
// there, remember the folder and start the host; when the host is missing,
// say so and let the user choose another folder until it is found or the
// choice is cancelled.
#pragma once

#include <QString>
#include <functional>

namespace nrv {

class TLanzador {
public:
    // Starts the host program at path (working directory: the current one);
    // the result is not examined.
    using Arranque = std::function<void(const QString& path)>;

    // ownDir: the launcher's own folder, without a final "/".
    explicit TLanzador(const QString& ownDir, Arranque arranque = {});

    // The whole run. Returns the exit code: 0 when the host was started or
    // the user cancelled the chooser, 1 when the folder could not be written.
    int Ejecuta();

    // Reads "Datos" into the folder to try; true when it is not empty. A
    // missing key, value or unreadable store reads as empty.
    bool ReadProgramDir();
    // Writes "Datos" with the folder being tried. Shows "No se pudo escribir
    // el directorio de datos en el registro" and returns false on failure.
    bool WriteProgramDir();
    // The folder chooser; on a choice the folder becomes the one to try.
    bool BrowseProgramDir();

    const QString& Folder() const { return folder_; }
    // The host program's path in the folder being tried.
    QString HostPath() const;

private:
    QString ownDir_;
    QString folder_;
    Arranque arranque_;
};

} // namespace nrv

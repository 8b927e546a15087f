// File names and paths. The system's paths are Windows paths; on Linux the
// "\" separator is "/" and names are case-sensitive, so every lookup of a file
// of the data directory or of a legacy folder goes through resolvePath, which
// finds an existing file whatever the case of its name.
#pragma once

#include "platform/nrv_platform_export.h"

#include <QString>

namespace nrv {

// The existing path that matches path without regard to case, component by
// component; when some component does not exist, the path with the existing
// leading components resolved and the rest spelt as given (so a new file is
// created with the name as the caller spells it).
NRV_PLATFORM_EXPORT QString resolvePath(const QString& path);
// True when a file or folder matching path without regard to case exists.
NRV_PLATFORM_EXPORT bool pathExists(const QString& path);
// A Windows path in the system's spelling made a Linux path: "\" becomes "/",
// a path on a drive goes under driveRoot() ("c:\tmp\backup" becomes
// driveRoot() + "/c/tmp/backup", a bare drive "a:" or "A:\" driveRoot() +
// "/a"), "LPT1:" "/dev/lp0". Nothing is created: a missing drive folder is
// a drive with no disk in it.
NRV_PLATFORM_EXPORT QString fromWindowsPath(const QString& path);
// fromWindowsPath(path), made owner-only (0700) when missing: the engine
// session's private folder "C:\". An existing folder is left as it is.
NRV_PLATFORM_EXPORT QString makePrivateDir(const QString& path);
// The folder that holds the drives: the registry value "Unidades" of
// "\Software\Norvela" when it names an absolute folder, else $HOME/Norvela.
// Without a final "/". Never under /tmp by default: systems empty it.
NRV_PLATFORM_EXPORT QString driveRoot();
// A folder as an absolute path with a trailing "/": a Windows path is
// mapped (fromWindowsPath), an empty or relative one is taken against the
// current folder.
NRV_PLATFORM_EXPORT QString absoluteDir(const QString& dir);
// The path with a trailing "/" (unchanged when it has one or is empty).
NRV_PLATFORM_EXPORT QString withSlash(const QString& dir);
// The path without a trailing "/" (the root stays "/").
NRV_PLATFORM_EXPORT QString withoutSlash(const QString& dir);
// True when Nombre is an existing folder.
NRV_PLATFORM_EXPORT bool DirectoryExists(const QString& Nombre);
// Creates Dir with every missing parent; true when it exists afterwards.
NRV_PLATFORM_EXPORT bool ForceDirectories(const QString& Dir);
// The folder of the running program (/proc/self/exe), without a trailing "/".
NRV_PLATFORM_EXPORT QString runningProgramDir();
NRV_PLATFORM_EXPORT QString runningProgramPath();
// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config.
NRV_PLATFORM_EXPORT QString userConfigDir();

} // namespace nrv

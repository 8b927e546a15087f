// File names of the installation that several programs share.
#pragma once

#include <QString>

namespace nrv {

inline const QString HostProgramName = QStringLiteral("nrvshell.exe");
inline const QString ApplicationLibrary = QStringLiteral("libOrbane.so");
inline const QString ModulePackagePattern = QStringLiteral("nrv*.bpl");
inline const QString PluginLibraryPattern = QStringLiteral("nrv*.dll");
inline const QString PluginLibraryFolder = QStringLiteral("dll");
inline const QString RegistryKey = QStringLiteral("\\Software\\Norvela");

} // namespace nrv

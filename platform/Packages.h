// Module packages and plug-in libraries: ELF shared objects loaded by
// absolute path with dlopen(RTLD_NOW | RTLD_LOCAL).
//
// A package exports extern "C" Initialize() and Finalize(). LoadPackage
// opens it and runs Initialize, which registers the package's classes.
// UnloadPackage runs Finalize, drops the classes the package registered and
// closes it. A package's code stays mapped after that (RTLD_NODELETE): Qt
// keeps, for the whole process, pointers to the type descriptions that a
// library's code registered first, and unmapping a Qt module would leave
// them dangling. Its objects are freed and its classes gone, so nothing
// reaches it; loading it again runs Initialize again, which is why classes
// are registered there and not from static initialisers (those run only
// once per mapping). Packages are built with -fvisibility=hidden, so that
// their symbols never interpose on the application's.
//
// Whether an object's class lives in a module is told by its vtable: the
// shared object that holds the vtable is the one whose code the class is.
//
// Code and menu files are taken only from files that no one but their owner
// could have changed: LoadRefusal says why a file is refused, and LoadModule
// refuses such a file too.
#pragma once

#include "platform/nrv_platform_export.h"

#include <QString>

namespace nrv {

class TComponent;

// Why the file at path may not be loaded or honoured; "" when it may. It
// must be a regular file, not a symbolic link, owned by root or by the user
// running the program and writable by no one else; the folder it really lies
// in must be owned by root or that user and not writable by others (its
// group may write it: a data folder the workstations share).
NRV_PLATFORM_EXPORT QString LoadRefusal(const QString& path);

// dlopen of path (made absolute) with RTLD_NOW | RTLD_LOCAL (and
// RTLD_NODELETE when keepMapped); nullptr on failure, with the loader's
// text in *error, or the refusal when LoadRefusal refuses the file.
NRV_PLATFORM_EXPORT void* LoadModule(const QString& path, QString* error, bool keepMapped = false);
// The address of the C export name of module; nullptr when it has none.
NRV_PLATFORM_EXPORT void* ModuleExport(void* module, const char* name);
// dlclose.
NRV_PLATFORM_EXPORT void FreeModule(void* module);
// The absolute file of a loaded module ("" when unknown).
NRV_PLATFORM_EXPORT QString ModuleFileName(void* module);

// Loads the package (kept mapped) and runs its Initialize. Throws Exception with the
// loader's text when it cannot be loaded, or when it exports no Initialize
// (then it is closed again).
NRV_PLATFORM_EXPORT void* LoadPackage(const QString& path);
// Runs Finalize (when exported), unregisters the classes the package
// registered and closes it; an exception from Finalize passes on after that.
NRV_PLATFORM_EXPORT void UnloadPackage(void* module);

// True when the class of obj (the code of its vtable) lies in module.
NRV_PLATFORM_EXPORT bool ObjectInModule(const TComponent* obj, void* module);

} // namespace nrv

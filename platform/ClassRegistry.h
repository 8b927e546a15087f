// The class registry: libraries register their classes by name from static
// initialisers, the host and the package manager create them by name.
// Names compare without regard to case. Each class remembers the shared
// object that registered it, so a package's classes go when it is unloaded.
#pragma once

#include "platform/nrv_platform_export.h"

#include <QString>
#include <QStringList>

namespace nrv {

class TComponent;
using ComponentFactory = TComponent* (*)(TComponent* owner);

// Registers factory under name; a second registration of the same name
// replaces the first. The module is found from the factory's address.
NRV_PLATFORM_EXPORT void RegisterClass(const QString& name, ComponentFactory factory);
// The factory registered under name, or nullptr.
NRV_PLATFORM_EXPORT ComponentFactory GetClass(const QString& name);
// As GetClass, but throws nrv::Exception "Class <name> not found".
NRV_PLATFORM_EXPORT ComponentFactory FindClass(const QString& name);
// The file of the shared object (or program) that registered name; "" if unknown.
NRV_PLATFORM_EXPORT QString ClassModule(const QString& name);
// Drops every class registered by the shared object at modulePath.
NRV_PLATFORM_EXPORT void UnRegisterModuleClasses(const QString& modulePath);
NRV_PLATFORM_EXPORT QStringList RegisteredClasses();

} // namespace nrv

// Registers class T by its own name at load time.
#define NRV_REGISTER_CLASS(T)                                                                                          \
    namespace {                                                                                                        \
    const bool nrvRegistered_##T =                                                                                     \
        (::nrv::RegisterClass(QStringLiteral(#T),                                                                      \
                              [](::nrv::TComponent* owner) -> ::nrv::TComponent* { return new T(owner); }),            \
         true);                                                                                                        \
    }

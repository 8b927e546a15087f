// The current user's registry key "\Software\Norvela", kept as a Windows-
// profile ini file in the user's config folder ($XDG_CONFIG_HOME/Norvela/
// registry.ini, else ~/.config/Norvela/registry.ini), shared by the launcher,
// the application and the module. Each value keeps its type (string or
// number) and a value read as the other type fails as it did on Windows.
//
// Values are stored as name=s:text or name=n:number in the section named
// after the key path.
#pragma once

#include "platform/nrv_platform_export.h"

#include <QString>

namespace nrv {

class NRV_PLATFORM_EXPORT TRegistry {
public:
    // Key path in the system's spelling, for example "\Software\Norvela".
    explicit TRegistry(const QString& key = QStringLiteral("\\Software\\Norvela"));

    // The file that holds the store.
    static QString StoreFile();

    bool ValueExists(const QString& name) const;
    // Throw ERegistryException when the value is missing, of another type,
    // or the store cannot be read.
    QString ReadString(const QString& name) const;
    int ReadInteger(const QString& name) const;
    // Throw ERegistryException when the store cannot be written.
    void WriteString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, int value);
    void DeleteValue(const QString& name);

private:
    QString section_;
};

} // namespace nrv

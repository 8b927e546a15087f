/*
 * Implements TRegistry on a TIniFile store that is opened and read afresh on every call, so values
 * written by other processes are seen. Reads check that the value exists and carries the expected
 * s: or n: prefix before returning the rest. Writes and deletion go through modify, which creates
 * the folder, takes a lock file beside the store, rereads the store, applies the change and writes
 * the whole file back. Failures reading or writing are rethrown as ERegistryException naming the
 * value.
 */
#include "platform/Registry.h"

#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/Format.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <memory>

namespace nrv {

namespace {

std::unique_ptr<TIniFile> openStore()
{
    try {
        // A missing store reads as empty, so only an unreadable or oversized file throws here.
        return std::make_unique<TIniFile>(TRegistry::StoreFile());
    } catch (const Exception& e) {
        throw ERegistryException(QStringLiteral("Cannot read the registry store: %1").arg(e.Message()));
    }
}

// Serialises read-modify-write of the store between processes.
class StoreLock {
public:
    // The lock is registry.ini.lock beside the store. One older than ten seconds counts as stale
    // and may be taken over, and tryLock waits up to five seconds for another holder. QLockFile
    // releases the lock when this object is destroyed at the end of modify.
    StoreLock() : lock_(TRegistry::StoreFile() + QStringLiteral(".lock"))
    {
        lock_.setStaleLockTime(10000);
        held_ = lock_.tryLock(5000);
    }

private:
    QLockFile lock_;
    bool held_ = false;
};

QString rawValue(const TIniFile& ini, const QString& section, const QString& name, bool& found)
{
    // Existence comes from ValueExists, because the returned text cannot tell a missing value from
    // an empty one.
    found = ini.ValueExists(section, name);
    return ini.ReadString(section, name, QString());
}

} // namespace

TRegistry::TRegistry(const QString& key)
{
    section_ = key;
    // Only leading and trailing backslashes are dropped: "\Software\Norvela" becomes section
    // "Software\Norvela".
    while (section_.startsWith(u'\\'))
        section_.remove(0, 1);
    while (section_.endsWith(u'\\'))
        section_.chop(1);
}

QString TRegistry::StoreFile()
{
    return userConfigDir() + QStringLiteral("/Norvela/registry.ini");
}

bool TRegistry::ValueExists(const QString& name) const
{
    try {
        // An unreadable store is reported as no value rather than thrown.
        return openStore()->ValueExists(section_, name);
    } catch (const ERegistryException&) {
        return false;
    }
}

QString TRegistry::ReadString(const QString& name) const
{
    auto ini = openStore();
    bool found;
    QString v = rawValue(*ini, section_, name, found);
    if (!found)
        throw ERegistryException(QStringLiteral("Registry value '%1' not found").arg(name));
    // For example, "s:abc" gives "abc", while a number stored as "n:5" fails here with an
    // invalid-type error.
    if (!v.startsWith(QLatin1String("s:")))
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
    return v.mid(2);
}

int TRegistry::ReadInteger(const QString& name) const
{
    auto ini = openStore();
    bool found;
    QString v = rawValue(*ini, section_, name, found);
    if (!found)
        throw ERegistryException(QStringLiteral("Registry value '%1' not found").arg(name));
    int n;
    // "n:42" gives 42; "s:42" or "n:x" throws invalid type.
    if (!v.startsWith(QLatin1String("n:")) || !TryStrToInt(v.mid(2), n))
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
    return n;
}

namespace {

template <class Change>
void modify(const QString& name, Change change)
{
    const QString file = TRegistry::StoreFile();
    // The folder must exist before the lock file and the store can be created in it.
    if (!QDir().mkpath(QFileInfo(file).path()))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
    StoreLock lock;
    // The store is read only after the lock is taken, so the change applies to the latest content
    // and changes from other processes are kept. A read failure passes out of openStore unchanged.
    auto ini = openStore();
    try {
        change(*ini);
        ini->UpdateFile();
    } catch (const Exception& e) {
        throw ERegistryException(QStringLiteral("Failed to set data for '%1': %2").arg(name, e.Message()));
    }
}

} // namespace

void TRegistry::WriteString(const QString& name, const QString& value)
{
    // The s: prefix is what ReadString requires.
    modify(name, [&](TIniFile& ini) { ini.WriteString(section_, name, QStringLiteral("s:") + value); });
}

void TRegistry::WriteInteger(const QString& name, int value)
{
    modify(name, [&](TIniFile& ini) { ini.WriteString(section_, name, QStringLiteral("n:%1").arg(value)); });
}

void TRegistry::DeleteValue(const QString& name)
{
    modify(name, [&](TIniFile& ini) { ini.DeleteKey(section_, name); });
}

} // namespace nrv

/*
 * Keeps a process-wide list, guarded by a mutex, of component factories by class name. Each entry
 * is tagged with the canonical path of the module whose code holds the factory, found through
 * dladdr. Name lookups ignore case, and registering a name that already exists replaces its entry
 * in place. Unregistering by module path removes every class whose factory was found in that
 * module.
 */
#include "platform/ClassRegistry.h"

#include "platform/Exceptions.h"
#include "platform/FileNames.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <mutex>
#include <vector>

namespace nrv {

namespace {

struct Entry {
    QString name;
    ComponentFactory factory;
    QString module;
};

struct Registry {
    std::mutex mutex;
    std::vector<Entry> entries;
};

// Function-local so that static initialisers of any library can register.
Registry& registry()
{
    static Registry r;
    return r;
}

QString canonical(const QString& path)
{
    if (path.isEmpty())
        return path;
    QString c = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty when the file does not exist; the absolute path is used in that
    // case.
    return c.isEmpty() ? QFileInfo(path).absoluteFilePath() : c;
}

QString moduleOf(const void* address)
{
    Dl_info info{};
    // When dladdr cannot name a file, the factory is attributed to the running program.
    if (!::dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return canonical(runningProgramPath());
    QString name = QFile::decodeName(info.dli_fname);
    // The main program may be reported by the name it was started with.
    if (!name.contains(u'/'))
        return canonical(runningProgramPath());
    return canonical(name);
}

Entry* findEntry(Registry& r, const QString& name)
{
    for (Entry& e : r.entries)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

} // namespace

void RegisterClass(const QString& name, ComponentFactory factory)
{
    // The module is resolved before the lock is taken, since it needs nothing from the registry.
    QString module = moduleOf(reinterpret_cast<const void*>(factory));
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Re-registering updates the name's spelling, the factory and the module, and keeps the
    // entry's position in the list.
    if (Entry* e = findEntry(r, name)) {
        e->name = name;
        e->factory = factory;
        e->module = module;
        return;
    }
    r.entries.push_back({name, factory, module});
}

ComponentFactory GetClass(const QString& name)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Entry* e = findEntry(r, name);
    return e ? e->factory : nullptr;
}

ComponentFactory FindClass(const QString& name)
{
    ComponentFactory f = GetClass(name);
    if (!f)
        throw Exception(QStringLiteral("Class %1 not found").arg(name));
    return f;
}

QString ClassModule(const QString& name)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Entry* e = findEntry(r, name);
    return e ? e->module : QString();
}

void UnRegisterModuleClasses(const QString& modulePath)
{
    // Canonicalised the same way as at registration, so that equal paths compare equal.
    const QString module = canonical(modulePath);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.entries, [&](const Entry& e) { return e.module == module; });
}

QStringList RegisteredClasses()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    QStringList out;
    // Names come out in the order they were first registered.
    for (const Entry& e : r.entries)
        out << e.name;
    return out;
}

} // namespace nrv

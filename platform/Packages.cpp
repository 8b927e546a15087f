/*
 * Loads shared objects with dlopen, but only after LoadRefusal has checked the ownership and write
 * permissions of the file and of the folder it really lies in. The remaining functions wrap dlsym,
 * dlclose and the loader's link map. LoadPackage opens a module through LoadModule with the module
 * kept mapped, then calls its exported Initialize. UnloadPackage calls Finalize, then, through a
 * scope guard, unregisters the classes recorded under the module's file name and closes the
 * handle. ObjectInModule finds which shared object holds an object's vtable and compares its link
 * map with the module's.
 */
#include "platform/Packages.h"

#include "platform/ClassRegistry.h"
#include "platform/Component.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nrv {

namespace {

using EntryPoint = void (*)();

// Gives the loader's link_map entry for a dlopen handle, or nullptr for a null handle or when
// dlinfo fails.
link_map* linkMapOf(void* module)
{
    link_map* map = nullptr;
    if (!module || ::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0)
        return nullptr;
    return map;
}

QString lastError()
{
    // Reading dlerror also clears it; a null result (no error pending) gives an empty text.
    const char* e = ::dlerror();
    return e ? QString::fromLocal8Bit(e) : QString();
}

bool trustedOwner(uid_t uid)
{
    // Accepts root or the effective user of this process.
    return uid == 0 || uid == ::geteuid();
}

} // namespace

QString LoadRefusal(const QString& path)
{
    const QFileInfo info(path);
    const QString file = info.absoluteFilePath();
    struct stat st {};
    // lstat does not follow links, so a symbolic link fails S_ISREG and is refused like a missing
    // file.
    if (::lstat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QStringLiteral("%1 no es un fichero normal").arg(file);
    if (!trustedOwner(st.st_uid))
        return QStringLiteral("%1 pertenece a otro usuario").arg(file);
    // Any group or other write bit on the file refuses it, while the folder check below tolerates
    // group write.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("%1 puede ser modificado por otros usuarios").arg(file);

    // The folder where it really is, whatever links its path goes through.
    QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // canonicalFilePath is empty when the folder cannot be resolved, and the plain path is checked
    // instead, so stat then fails and refuses the file.
    if (folder.isEmpty())
        folder = info.absolutePath();
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QStringLiteral("%1 no está en una carpeta normal").arg(file);
    if (!trustedOwner(st.st_uid))
        return QStringLiteral("la carpeta %1 pertenece a otro usuario").arg(folder);
    if (st.st_mode & S_IWOTH)
        return QStringLiteral("la carpeta %1 puede ser modificada por otros usuarios").arg(folder);
    return QString();
}

void* LoadModule(const QString& path, QString* error, bool keepMapped)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (const QString refusal = LoadRefusal(absolute); !refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return nullptr;
    }
    ::dlerror();
    void* module =
        ::dlopen(QFile::encodeName(absolute).constData(), RTLD_NOW | RTLD_LOCAL | (keepMapped ? RTLD_NODELETE : 0));
    if (!module && error)
        *error = lastError();
    return module;
}

void* ModuleExport(void* module, const char* name)
{
    return module ? ::dlsym(module, name) : nullptr;
}

void FreeModule(void* module)
{
    if (module)
        ::dlclose(module);
}

QString ModuleFileName(void* module)
{
    const link_map* map = linkMapOf(module);
    if (!map || !map->l_name || !*map->l_name)
        return QString();
    // l_name is the path the loader used; links are resolved when possible, else the absolute path
    // is returned.
    const QString name = QFile::decodeName(map->l_name);
    const QString canonical = QFileInfo(name).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(name).absoluteFilePath() : canonical;
}

void* LoadPackage(const QString& path)
{
    QString error;
    void* module = LoadModule(path, &error, true);
    if (!module)
        throw Exception(error);
    auto initialize = reinterpret_cast<EntryPoint>(ModuleExport(module, "Initialize"));
    if (!initialize) {
        // The handle is closed before throwing so a module without Initialize leaves no open
        // reference.
        FreeModule(module);
        throw Exception(QStringLiteral("%1 no es un paquete válido").arg(QFileInfo(path).fileName()));
    }
    initialize();
    return module;
}

void UnloadPackage(void* module)
{
    if (!module)
        return;
    // The file name is taken before Finalize runs. The guard runs on return and when Finalize
    // throws, so classes are unregistered and the handle closed either way before the exception
    // passes on.
    const auto close = qScopeGuard([module, file = ModuleFileName(module)] {
        UnRegisterModuleClasses(file);
        FreeModule(module);
    });
    if (auto finalize = reinterpret_cast<EntryPoint>(ModuleExport(module, "Finalize")))
        finalize();
}

bool ObjectInModule(const TComponent* obj, void* module)
{
    const link_map* mine = linkMapOf(module);
    if (!obj || !mine)
        return false;
    // The vtable pointer of the most derived object.
    const void* vtable = *static_cast<const void* const*>(dynamic_cast<const void*>(obj));
    Dl_info info{};
    link_map* holder = nullptr;
    // RTLD_DL_LINKMAP makes dladdr1 store the link_map of the object containing the address; zero
    // means no loaded object holds it.
    if (!::dladdr1(vtable, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP))
        return false;
    return holder == mine;
}

} // namespace nrv

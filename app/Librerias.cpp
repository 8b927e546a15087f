#include "app/Librerias.h"

#include "app/Fondo.h"
#include "app/nrvplugin.h"
#include "common/Config.h"
#include "common/Dialogo.h"
#include "data/Datos.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/Packages.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The folder the host started in.
QString dirInicio()
{
    const QString dir = nrv::Application ? nrv::Application->StartDir() : QString();
    return dir.isEmpty() ? QDir::currentPath() : dir;
}

// Ordinary files of dir matching pattern, by name without regard to case.
QFileInfoList ficheros(const QString& dir, const QString& pattern)
{
    return QDir(dir).entryInfoList({pattern}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

void cajaError(const QString& texto)
{
    nrv::MessageBox(texto, QStringLiteral("Error Libreria"), nrv::MB_OK);
}

// A file the loading rule refuses: the box and a line in "nrv.log".
bool rechazado(const QString& path, const QString& linea)
{
    const QString motivo = nrv::LoadRefusal(path);
    if (motivo.isEmpty())
        return false;
    TDatos::Log(linea + motivo);
    cajaError(motivo);
    return true;
}

// The program of a command line: absolute as given; relative, in DirExe
// first, then (a bare name) in PATH. "" when not found.
QString buscaPrograma(const QString& programa)
{
    if (QFileInfo(programa).isAbsolute())
        return programa;
    const QFileInfo enExe(QDir(DirExe).absoluteFilePath(programa));
    if (enExe.isFile() && enExe.isExecutable())
        return enExe.absoluteFilePath();
    if (programa.contains(QLatin1Char('/')))
        return QString();
    return QStandardPaths::findExecutable(programa);
}

} // namespace

void LoadPluginLibraries()
{
    IdLibs.clear();
    const QString dir = dirInicio();
    for (const QFileInfo& f : ficheros(dir, QStringLiteral("nrv*.dll")))
        LoadPluginLibrary(f.absoluteFilePath());
    for (const QFileInfo& f : ficheros(dir + QStringLiteral("/dll"), QStringLiteral("nrv*.dll")))
        LoadPluginLibrary(f.absoluteFilePath());
}

void LoadPluginLibrary(const QString& path)
{
    const QFileInfo f(path);
    if (rechazado(f.absoluteFilePath(), QStringLiteral("Librería rechazada: ")))
        return;
    QString error;
    void* handle = nrv::LoadModule(f.absoluteFilePath(), &error);
    if (!handle) {
        cajaError(error);
        return;
    }
    TDatos::Log(QStringLiteral("Librería cargada: ") + f.absoluteFilePath());
    auto inicio = reinterpret_cast<InicioFn>(nrv::ModuleExport(handle, "Inicio"));
    if (!inicio)
        return; // stays loaded, never listed
    TLibDin lib;
    lib.Handle = handle;
    inicio(nrv::Application, Config, lib.Nombre);
    IdLibs.push_back(lib);
}

void UnloadPluginLibraries()
{
    while (!IdLibs.empty()) {
        nrv::FreeModule(IdLibs.back().Handle);
        IdLibs.pop_back();
    }
    MenuUtil.clear();
}

void ReadExternalMenus()
{
    MenuUtil.clear();
    for (const QFileInfo& f : ficheros(dirInicio(), QStringLiteral("nrv*.ini")))
        ReadExternalMenu(f.fileName());
}

void ReadExternalMenu(const QString& fileName)
{
    TMenuUtil m;
    QString fichero;
    try {
        const nrv::TIniFile ini(DirExe + QLatin1Char('/') + fileName);
        fichero = ini.FileName();
        m.Nombre = ini.ReadString(QStringLiteral("Menu"), QStringLiteral("Nombre"), QString());
        m.Exe = ini.ReadString(QStringLiteral("Menu"), QStringLiteral("Exe"), QString());
    } catch (...) {
        return;
    }
    // Only a file that gives an item is held to the rule: the settings
    // files of the folder match "nrv*.ini" too.
    if (m.Nombre.isEmpty() || m.Exe.isEmpty() || rechazado(fichero, QStringLiteral("Menú rechazado: ")))
        return;
    MenuUtil.push_back(m);
}

void EjecutaMenuUtil(int tag)
{
    if (tag < 0 || tag >= int(MenuUtil.size()))
        return;
    const TMenuUtil& m = MenuUtil[std::size_t(tag)];
    QStringList args = QProcess::splitCommand(m.Exe);
    const QString programa = args.isEmpty() ? QString() : buscaPrograma(args.takeFirst());
    if (!programa.isEmpty() && QProcess::startDetached(programa, args))
        return;
    TDatos::Log(QStringLiteral("No se pudo ejecutar: ") + m.Exe);
    Aviso(QStringLiteral("No se pudo ejecutar ") + m.Exe, m.Nombre, {tdAceptar, tdStop});
}

/*
 * Resolves a help file name to an HTML page and opens it, at a topic when one is given. It tries a
 * page named after the help file's base name in the data directory, then the help file itself,
 * then a page embedded as a Qt resource, which is copied into the cache directory so an external
 * viewer can open it as a file. The replaceable viewer and the last URL opened are function-local
 * statics shared by AbreAyuda, UltimaAyuda and FijaVisorAyuda; with no viewer set,
 * QDesktopServices opens the page.
 */
#include "formulation/Ayuda.h"

#include "formulation/ConfigFM.h"

#include "platform/Dialogs.h"
#include "platform/FileNames.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace fm {

namespace {

// A function-local static is built on first use, so it exists before any caller touches it.
std::function<bool(const QUrl&)>& visor()
{
    static std::function<bool(const QUrl&)> v;
    return v;
}

QUrl& ultima()
{
    static QUrl u;
    return u;
}

// The page built into the module for that help file, copied where the
// viewer can read it; empty when there is none.
QString incorporada(const QString& base)
{
    // The resource is looked up by the lowercased base name, for example
    // ":/ayuda/formulacion.html".
    QFile recurso(QStringLiteral(":/ayuda/") + base + QStringLiteral(".html"));
    if (!recurso.open(QIODevice::ReadOnly))
        return {};
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Norvela/ayuda");
    QDir().mkpath(dir);
    const QString destino = dir + u'/' + base + QStringLiteral(".html");
    QFile f(destino);
    // The copy is rewritten on every call; a failure to open or write it returns empty, and
    // AbreAyuda then reports that no help is installed.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(recurso.readAll()) < 0)
        return {};
    return destino;
}

QString pagina(const QString& fichero)
{
    const QString base = QFileInfo(fichero).completeBaseName();
    // For "formulacion.hlp" this tries "formulacion.html", then "formulacion.hlp" under DirDatos,
    // and only then the embedded page.
    for (const QString& nombre : {base + QStringLiteral(".html"), fichero}) {
        const QString ruta = nrv::resolvePath(DirDatos + nombre);
        if (QFileInfo(ruta).isFile())
            return QFileInfo(ruta).absoluteFilePath();
    }
    return incorporada(base.toLower());
}

} // namespace

void AbreAyuda(const QString& fichero, const QString& tema)
{
    const QString ruta = pagina(fichero);
    if (ruta.isEmpty()) {
        nrv::ShowMessage(QStringLiteral("No hay ayuda instalada (") + fichero + QStringLiteral(")."));
        return;
    }
    QUrl url = QUrl::fromLocalFile(ruta);
    if (!tema.isEmpty())
        url.setFragment(tema);
    // The URL is recorded before opening, so UltimaAyuda reports it even when the viewer fails.
    ultima() = url;
    const bool abierta = visor() ? visor()(url) : QDesktopServices::openUrl(url);
    if (!abierta)
        nrv::ShowMessage(QStringLiteral("No se ha podido abrir la ayuda ") + ruta +
                         QStringLiteral(": no hay visor de ayuda instalado."));
}

QUrl UltimaAyuda()
{
    return ultima();
}

void FijaVisorAyuda(std::function<bool(const QUrl&)> v)
{
    visor() = std::move(v);
}

} // namespace fm

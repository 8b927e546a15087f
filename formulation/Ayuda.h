// The help files of the formulation module ("formulacion.hlp" with its
// contexts, "qelm.hlp" with its topics), shown as the platform can: an HTML
// page with the help file's base name in the data directory, else the help
// file itself, else (for "formulacion.hlp") the page built into the module,
// opened in the desktop's viewer at the context or topic. When there is no
// page or no viewer a message says so.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace fm {

// Opens fichero ("formulacion.hlp") at tema (a context number or topic key;
// empty: the start). Shows "No hay ayuda instalada (" + fichero + ")." when
// there is no page, and "No se ha podido abrir la ayuda " + page + ": no
// hay visor de ayuda instalado." when the viewer cannot be started.
void AbreAyuda(const QString& fichero, const QString& tema = QString());

// The page opened (as a URL with the topic as its fragment) by the last
// AbreAyuda; for tests. The viewer may be replaced (tests); a null function
// restores the desktop's.
QUrl UltimaAyuda();
void FijaVisorAyuda(std::function<bool(const QUrl&)> visor);

} // namespace fm

// The exports of a plug-in library "nrv*.dll" (an ELF shared object that
// links against the application's own libraries and Qt).
//
//   Inicio   required to be listed: called once when the library is loaded,
//            with the application object, the settings object Config and
//            a text that the library sets to its name. An exception thrown
//            here is shown with the standard error box and stops the rest
//            of the loading (no further libraries, no menu files).
//   IniMenu  optional: called once when the main menu is made, with its
//            menu bar (object name "MainMenu"), so that the library adds
//            its own items. The menu form is "FMenu" among the application's
//            components, its "Utilidades" menu "MUtilidades". An exception
//            thrown here is swallowed and no further library is asked.
#pragma once

#include <QString>

class QMenuBar;
class TConfig;
namespace nrv {
class TApplication;
}

extern "C" {
__attribute__((visibility("default"))) void Inicio(nrv::TApplication* app, TConfig* config, QString& nombre);
__attribute__((visibility("default"))) void IniMenu(QMenuBar* mainMenu);
}

using InicioFn = decltype(&Inicio);
using IniMenuFn = decltype(&IniMenu);

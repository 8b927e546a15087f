// Plug-in libraries "nrv*.dll" and external menu files "nrv*.ini", both
// searched in the current directory the host started in (the application's
// StartDir). The background form loads them at its creation and frees the
// libraries at its destruction; the main menu grafts their items.
//
// A plug-in is loaded only by its absolute path and a menu file is honoured
// only when the loading rule (nrv::LoadRefusal) accepts it: anyone who could
// change such a file would run code in the application. A refused file says
// why in the box "Error Libreria" and in "nrv.log"; each load is written to
// "nrv.log" too. See app/nrvplugin.h for the exports.
#pragma once

#include <QString>

// IdLibs := empty; every "nrv*.dll" of the current directory, then of its
// folder "dll", sorted by name without regard to case, through
// LoadPluginLibrary. An exception thrown by a library's Inicio passes on
// (the libraries after it are not loaded).
void LoadPluginLibraries();
// Loads one library. A failure to load shows the loader's text in a box
// captioned "Error Libreria" and skips the file; a library without "Inicio"
// stays loaded, unlisted; otherwise Inicio(Application, Config, name) runs
// and the library joins IdLibs under the name it gave.
void LoadPluginLibrary(const QString& path);
// Frees the libraries of IdLibs, last first, then empties MenuUtil.
void UnloadPluginLibraries();

// MenuUtil := empty; for every "nrv*.ini" of the current directory (sorted
// as above) the file of that name in DirExe is read: section "Menu", keys
// "Nombre" and "Exe"; an entry joins MenuUtil only when both are non-empty.
// Files that cannot be read give no entry; a file that would give one but
// that the loading rule refuses gives none, with its box and log line.
void ReadExternalMenus();
void ReadExternalMenu(const QString& fileName);

// Runs the command line of MenuUtil[tag], without a shell: split as a
// command line, a relative program found in DirExe first, then in PATH
// (never in the current directory). A program that cannot start is logged
// and reported to the user. Out of range tags do nothing.
void EjecutaMenuUtil(int tag);

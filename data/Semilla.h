// A ready data directory: every declared table, empty except a small demo
// catalogue, a set of prescription types covering the billing rules, a few
// health-card keys, two paying entities with their billing concepts, the
// statement groups and the demo types mapped to them, and a "codigos.dat"
// with some special codes.
#pragma once

#include "data/dravon_export.h"

#include <QString>
#include <QStringList>

// True when dir already holds a table or the settings file ("*.db", "*.dbf",
// "*.px", "*.mb", "nrv.ini", any case).
DRAVON_EXPORT bool TieneTablas(const QString& dir);
// Fills dir (created when missing). Throws nrv::Exception without touching
// anything when dir already holds tables; engine errors pass on. Returns the
// files made.
DRAVON_EXPORT QStringList SiembraDatos(const QString& dir);

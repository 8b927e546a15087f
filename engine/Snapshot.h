// Consistent copies of table files, for a backup.
//
// snapshotTables opens an SQLite connection of its own, attaches every
// source, begins a transaction and reads each file's schema: it then holds
// SQLite's shared lock on every file at once, so no commit of any
// workstation (a transaction over several of the files included) lands
// while the files are read, and a hot journal left by a crashed workstation
// is rolled back before the copy. Writers wait meanwhile (up to their busy
// timeout), so the copy is one plain sequential read of each file; callers
// compress afterwards, from the copies, with no lock held.
//
// The bytes are read through SQLite's own handle of each file (a descriptor
// of ours would drop the process's locks on the file when closed), so each
// copy is the file byte for byte.
#pragma once

#include "engine/nrv_engine_export.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace eng {

// Copies each (source, target) pair; the targets must not exist. progress
// gets the bytes copied so far and answers false to stop. Throws
// EDatabaseError: Io for a source that is missing, not a table file or
// unreadable, or a target that cannot be made or written; TableBusy when a
// writer holds a file past the busy timeout; Aborted when progress stops
// it. Targets written before a failure stay; the caller removes them.
NRV_ENGINE_EXPORT void snapshotTables(const QList<QPair<QString, QString>>& files,
                                      const std::function<bool(qint64 bytes)>& progress = {});

} // namespace eng

// File version of a program or library. ELF has no version resource, so the
// build writes a note section ".note.nrv" into every program and library
// (four 16-bit parts, a description and comments); ReadFileVersion reads it
// from any file.
#pragma once

#include "platform/nrv_platform_export.h"

#include <QString>

namespace nrv {

struct FileVersion {
    bool present = false;
    int major = 0, minor = 0, release = 0, build = 0;
    QString description;
    QString comments;
};

// The version note of the file at path; present false when it has none.
NRV_PLATFORM_EXPORT FileVersion ReadFileVersion(const QString& path);
// The version note of the running program (/proc/self/exe).
NRV_PLATFORM_EXPORT FileVersion RunningVersion();

} // namespace nrv

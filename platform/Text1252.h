// Conversion between program text (QString) and the single-byte code pages
// of the data files: Windows-1252 for everything the system writes, and the
// DOS pages 850 and 437 found in old dBase files. A character the code page
// cannot hold is refused with EEncodingError, never written as UTF-8.
#pragma once

#include "platform/nrv_platform_export.h"

#include <QByteArray>
#include <QString>

namespace nrv {

// Windows-1252 bytes of text; throws EEncodingError naming the character.
NRV_PLATFORM_EXPORT QByteArray toCp1252(const QString& text);
// Like toCp1252, but a character that cannot be held becomes "?" (the way the
// original runtime converted typed text such as a password before digesting it).
NRV_PLATFORM_EXPORT QByteArray toCp1252Lossy(const QString& text);
NRV_PLATFORM_EXPORT QString fromCp1252(const QByteArray& bytes);
// True when every character of text has a Windows-1252 byte.
NRV_PLATFORM_EXPORT bool fitsCp1252(const QString& text);

// Any code page the system meets, by name: "windows-1252", "IBM850", "IBM437".
NRV_PLATFORM_EXPORT QByteArray toCodePage(const QString& text, const char* codePage);
NRV_PLATFORM_EXPORT QString fromCodePage(const QByteArray& bytes, const char* codePage);

} // namespace nrv

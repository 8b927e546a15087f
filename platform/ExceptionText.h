// The text of an exception, for a message box or a log line.
#pragma once

#include "platform/Exceptions.h"

#include <QString>
#include <exception>

namespace nrv {

// The message of the platform's exceptions; else what(), read as UTF-8.
inline QString ExceptionText(const std::exception& e)
{
    if (const auto* n = dynamic_cast<const Exception*>(&e))
        return n->Message();
    return QString::fromUtf8(e.what());
}

} // namespace nrv

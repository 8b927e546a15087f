// Exception classes of the platform runtime.
//
// Exception is the general exception class that every library derives its
// own from; it carries a message text (QString) the way the original
// runtime's exceptions did. EAbort is the silent exception: the standard
// error box never shows it.
#pragma once

#include "platform/nrv_platform_export.h"

#include <QString>
#include <exception>

namespace nrv {

class NRV_PLATFORM_EXPORT Exception : public std::exception {
public:
    explicit Exception(QString message) : msg_(std::move(message)), utf8_(msg_.toUtf8()) {}
    const QString& Message() const noexcept { return msg_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString msg_;
    QByteArray utf8_;
};

// Raised by the number and date parsers for text that does not read.
class NRV_PLATFORM_EXPORT EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A character that Windows-1252 (or the file's code page) cannot hold.
class NRV_PLATFORM_EXPORT EEncodingError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be read or written.
class NRV_PLATFORM_EXPORT EInOutError : public Exception {
public:
    using Exception::Exception;
};

// Registry value missing or of another type.
class NRV_PLATFORM_EXPORT ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// Silent abort: unwinds an operation without any message.
class NRV_PLATFORM_EXPORT EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

} // namespace nrv

// The hourglass for the life of the object (nothing without an application).
#pragma once

#include <QGuiApplication>

namespace nrv {

class WaitCursor {
public:
    WaitCursor()
    {
        if (qApp)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (qApp)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace nrv

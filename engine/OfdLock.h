// Open-file-description locks on byte ranges, and the engine's clock for
// waits. Internal to the engine.
#pragma once

#include <QElapsedTimer>
#include <QtGlobal>
#include <cstring>
#include <fcntl.h>

namespace eng {

// One lock request of type (F_RDLCK, F_WRLCK, F_UNLCK) on len bytes of fd
// from start (len 0: to the end), cmd F_OFD_SETLK or F_OFD_GETLK: fcntl's
// result. For F_OFD_GETLK, type becomes the type of a conflicting lock, or
// F_UNLCK when there is none.
inline int ofdLock(int fd, int cmd, short& type, qint64 start, qint64 len)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    const int rc = ::fcntl(fd, cmd, &fl);
    type = fl.l_type;
    return rc;
}

// Milliseconds on a monotonic clock (busy waits, read-ahead ages).
inline qint64 monotonicMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace eng

// A whole buffer through the -lh5- compressor or expander. Header only:
// the support library does not link the components' library.
#pragma once

#include "components/VXStreamRoutines.h"

#include <QBuffer>
#include <QByteArray>

namespace nrvtest {

inline QByteArray lhaCompress(const QByteArray& plain)
{
    QByteArray src = plain, out;
    QBuffer in(&src), dst(&out);
    in.open(QIODevice::ReadOnly);
    dst.open(QIODevice::WriteOnly);
    nrv::LHACompress(in, dst);
    return out;
}

inline QByteArray lhaExpand(const QByteArray& packed)
{
    QByteArray src = packed, out;
    QBuffer in(&src), dst(&out);
    in.open(QIODevice::ReadOnly);
    dst.open(QIODevice::WriteOnly);
    nrv::LHAExpand(in, dst);
    return out;
}

} // namespace nrvtest

// A whole buffer through the -lh5- compressor or expander. Header only:
// the support library does not link the components' library.
#pragma once

#include "components/VXStreamRoutines.h"

#include <QBuffer>
#include <QByteArray>

namespace nrvtest {

// What codec writes when it reads bytes from their start.
inline QByteArray porLha(void (*codec)(QIODevice&, QIODevice&), const QByteArray& bytes)
{
    QByteArray src = bytes, out;
    QBuffer in(&src), dst(&out);
    in.open(QIODevice::ReadOnly);
    dst.open(QIODevice::WriteOnly);
    codec(in, dst);
    return out;
}

inline QByteArray lhaCompress(const QByteArray& plain)
{
    return porLha(nrv::LHACompress, plain);
}
inline QByteArray lhaExpand(const QByteArray& packed)
{
    return porLha(nrv::LHAExpand, packed);
}

} // namespace nrvtest

// Expands arbitrary bytes: damage must end in ECorruptFile, never in a crash
// or an out-of-bounds access; what expands has exactly the stored count and
// compresses and expands back to itself.
#include "components/VXStreamRoutines.h"

#include <QBuffer>
#include <QtEndian>
#include <cstdlib>

namespace {

QByteArray run(bool compress, const QByteArray& bytes)
{
    QByteArray src = bytes, out;
    QBuffer in(&src), dst(&out);
    in.open(QIODevice::ReadOnly);
    dst.open(QIODevice::WriteOnly);
    if (compress)
        nrv::LHACompress(in, dst);
    else
        nrv::LHAExpand(in, dst);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Counts above a few MB only cost time; the limit itself is unit-tested.
    if (size >= 4 && qFromLittleEndian<qint32>(data) > (1 << 20))
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray plain;
    try {
        plain = run(false, input);
    } catch (const nrv::ECorruptFile&) {
        return 0;
    }
    if (plain.size() != qFromLittleEndian<qint32>(data))
        std::abort();
    if (plain.size() <= (1 << 16) && run(false, run(true, plain)) != plain)
        std::abort();
    return 0;
}

// Loads arbitrary bytes as a container file: damage must end in ECorruptFile
// with the previous content kept; what loads saves and loads back the same.
#include "components/VXStreamCol.h"

#include <QBuffer>
#include <QtEndian>
#include <cstdlib>

namespace {

// Takes the bytes by value because QBuffer needs a non-const array to point at; an ECorruptFile
// thrown by LoadFromStream goes on to the caller.
void load(nrv::TVXStreams& c, QByteArray bytes)
{
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    c.LoadFromStream(&b);
}

QByteArray save(nrv::TVXStreams& c)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    c.SaveToStream(&b);
    return out;
}

// Equal only when both stream lists have the same count and, index by index, the same name and the
// same data, so the same streams in another order count as different.
bool same(const nrv::TVXStreams& a, const nrv::TVXStreams& b)
{
    const auto& x = a.StreamList();
    const auto& y = b.StreamList();
    if (x.Count() != y.Count())
        return false;
    for (int i = 0; i < x.Count(); ++i)
        if (x.Strings(i) != y.Strings(i) || x.Data(i) != y.Data(i))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Skips an input whose first byte is 0x26 and whose little-endian 32-bit value at offset 2 is
    // above 1 << 20 (1048576); the six-byte minimum keeps that four-byte read inside the input.
    if (size >= 6 && data[0] == 0x26 && qFromLittleEndian<qint32>(data + 2) > (1 << 20))
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    nrv::TVXStreams c;
    // The stream added before loading is what a failed load must leave: after ECorruptFile the
    // container must hold exactly one stream whose data is "previo", or the run aborts.
    c.SetKey(QStringLiteral("clave"));
    {
        QByteArray previous("previo");
        QBuffer b(&previous);
        b.open(QIODevice::ReadOnly);
        c.AddStream(QStringLiteral("Previo"), &b);
    }
    try {
        load(c, input);
    } catch (const nrv::ECorruptFile&) {
        if (c.StreamList().Count() != 1 || c.StreamList().Data(0) != "previo")
            std::abort();
        return 0;
    }
    // A second container with the same key loads what the first one saves; any difference in names
    // or data aborts the run.
    nrv::TVXStreams back;
    back.SetKey(QStringLiteral("clave"));
    load(back, save(c));
    if (!same(c, back))
        std::abort();
    return 0;
}

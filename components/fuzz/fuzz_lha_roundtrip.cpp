// Compresses arbitrary bytes and expands them again: the result must be the input.
#include "components/VXStreamRoutines.h"

#include <QBuffer>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray plain(reinterpret_cast<const char*>(data), qsizetype(size)), packed, back;
    {
        QBuffer in(&plain), dst(&packed);
        in.open(QIODevice::ReadOnly);
        dst.open(QIODevice::WriteOnly);
        nrv::LHACompress(in, dst);
    }
    {
        QBuffer in(&packed), dst(&back);
        in.open(QIODevice::ReadOnly);
        dst.open(QIODevice::WriteOnly);
        nrv::LHAExpand(in, dst);
    }
    if (back != plain)
        std::abort();
    return 0;
}

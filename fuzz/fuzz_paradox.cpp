// Fuzz target: a hostile Paradox table parsed by the read-only reader.
#include "engine/ParadoxFile.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray in = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)eng::ParadoxFile::sniff(in.left(2048));
    try {
        auto p = eng::ParadoxFile::parse(in, QStringLiteral("fuzz.db"));
        (void)p->fieldDefs();
    } catch (const eng::EDatabaseError&) {
    }
    return 0;
}

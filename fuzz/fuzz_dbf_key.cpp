// Fuzz target: index key expressions compiled and evaluated over a fixed
// record of every dBase field kind.
#include "engine/DbfIndex.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One field of each kind C, N, D, L and M, with width and decimals. Being static, the list is
    // built once for all inputs.
    static const QList<eng::DbfField> fields = {{QStringLiteral("NOMBRE"), 'C', 10, 0},
                                                {QStringLiteral("PVP"), 'N', 8, 2},
                                                {QStringLiteral("ALTA"), 'D', 8, 0},
                                                {QStringLiteral("SI"), 'L', 1, 0},
                                                {QStringLiteral("NOTA"), 'M', 10, 0}};
    // The values line up with the fields in order; the memo is left null, and "Peña" puts a
    // non-ASCII character into key evaluation.
    static const QList<eng::Value> rec = {eng::Value(QStringLiteral("Peña")), eng::Value(12.5),
                                          eng::Value(QDate(2002, 3, 31)), eng::Value(true), eng::Value()};
    eng::DbfTag tag;
    tag.name = QStringLiteral("T");
    // The input bytes are read as UTF-8, and invalid sequences become replacement characters.
    tag.expression = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (tag.expression.isEmpty())
        return 0;
    try {
        // The constructor compiles the expression. keyOf then runs on the full record and on an
        // empty one, and an EDatabaseError from either step is accepted as a rejection.
        eng::DbfKey key(tag, fields);
        (void)key.keyOf(rec);
        (void)key.keyOf({});
    } catch (const eng::EDatabaseError&) {
    }
    return 0;
}

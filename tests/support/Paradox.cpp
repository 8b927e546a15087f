/*
 * Lays out Paradox table files byte by byte for tests. The px* encoders return one value as a data
 * block holds it: big-endian, with the sign bit flipped so bytes compare in numeric order, and
 * all-zero bytes left for null. makeParadox sizes one zero-filled buffer for the 0x800-byte header
 * and whole 2 KB blocks. It writes the little-endian header words through put16 and put32, then
 * the field list and names, then the rows along the block chain.
 */
#include "tests/support/Paradox.h"

#include "platform/Text1252.h"

#include <cstring>

namespace nrvtest {

namespace {

void put16(QByteArray& b, int at, quint32 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
void put32(QByteArray& b, int at, quint32 v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}
QByteArray beBytes(quint64 v, int n)
{
    QByteArray out(n, '\0');
    for (int i = n - 1; i >= 0; --i, v >>= 8)
        out[i] = char(v & 0xFF);
    return out;
}

} // namespace

QByteArray pxAlpha(const QByteArray& s, int size)
{
    return s.leftJustified(size, '\0', true);
}
QByteArray pxText(const QString& s, int size)
{
    return pxAlpha(nrv::toCp1252(s), size);
}
QByteArray pxShort(int v)
{
    // 5 becomes 80 05 and -1 becomes 7F FF, so negatives sort below positives; zero is 80 00,
    // which never collides with the all-zero null.
    return beBytes(quint16(v) ^ 0x8000u, 2);
}
QByteArray pxLong(qint32 v)
{
    return beBytes(quint32(v) ^ 0x80000000u, 4);
}
QByteArray pxDate(qint32 day)
{
    return pxLong(day);
}
QByteArray pxBool(bool v)
{
    return QByteArray(1, char(v ? 0x81 : 0x80));
}
QByteArray pxDouble(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    QByteArray b = beBytes(bits, 8);
    // A positive value gets its top bit set, so 1.0 (3F F0 …) gives BF F0 …. A negative value has
    // every byte inverted, so -1.0 (BF F0 …) gives 40 0F FF … and larger magnitudes sort lower.
    if (v >= 0)
        b[0] = char(b[0] | 0x80);
    else
        for (auto& c : b)
            c = char(~c);
    return b;
}
QByteArray pxNull(int size)
{
    return QByteArray(size, '\0');
}

QByteArray makeParadox(const PxTable& t)
{
    const int n = int(t.cols.size());
    int recSize = 0;
    for (const auto& c : t.cols)
        recSize += c.size;
    const int headerSize = 0x800;
    const int blockKb = 2;
    const int blockSize = blockKb * 1024;
    // A 100-byte record allows (2048 - 6) / 100 = 20 records after the 6-byte block header.
    const int perBlock = qMin(t.perBlock, (blockSize - 6) / recSize);
    const int blocks = qMax(1, int((t.rows.size() + perBlock - 1) / perBlock));
    QByteArray b(headerSize + blocks * blockSize, '\0');
    put16(b, 0x00, quint32(recSize));
    put16(b, 0x02, headerSize);
    b[0x04] = char(t.keyFields ? 0 : 2);
    b[0x05] = char(blockKb);
    put32(b, 0x06, quint32(t.rows.size()));
    put16(b, 0x0A, quint32(blocks));
    put16(b, 0x0C, quint32(blocks));
    put16(b, 0x0E, t.reverseChain ? quint32(blocks) : 1);
    put16(b, 0x10, t.reverseChain ? 1 : quint32(blocks));
    put16(b, 0x21, quint32(n));
    put16(b, 0x23, quint32(t.keyFields));
    put32(b, 0x25, 0xFF00FF00u);
    b[0x39] = char(t.version);
    int pos = 0x58;
    if (t.version >= 5) {
        put16(b, 0x6A, quint32(t.codePage));
        pos = 0x78;
    }
    for (const auto& c : t.cols) {
        b[pos++] = char(c.type);
        b[pos++] = char(c.size);
    }
    pos += 4 + 4 * n;
    b.replace(pos, t.name.size(), t.name);
    pos += t.version >= 12 ? 261 : 79;
    for (const auto& c : t.cols) {
        b.replace(pos, c.name.size(), c.name);
        pos += int(c.name.size()) + 1;
    }
    for (int i = 0; i < n; ++i) {
        put16(b, pos, quint32(i + 1));
        pos += 2;
    }
    b.replace(pos, t.sortOrder.size(), t.sortOrder);
    // Rows fill the blocks in chain order.
    for (int k = 0; k < blocks; ++k) {
        // Maps chain position k to a physical block. Reversed with 3 blocks, k = 0, 1, 2 map to
        // blocks 3, 2, 1, and block 3 gets next 2 and prev 0, with 0 ending the chain.
        const int physical = t.reverseChain ? blocks - k : k + 1;
        const int at = headerSize + (physical - 1) * blockSize;
        const int next = k + 1 < blocks ? (t.reverseChain ? physical - 1 : physical + 1) : 0;
        const int prev = k > 0 ? (t.reverseChain ? physical + 1 : physical - 1) : 0;
        put16(b, at, quint32(next));
        put16(b, at + 2, quint32(prev));
        const int first = k * perBlock;
        const int count = qMin(perBlock, int(t.rows.size()) - first);
        // Offset of the block's last record: 20 records of 100 bytes give 1900.
        put16(b, at + 4, quint32(qint16((count - 1) * recSize)) & 0xFFFF);
        int rp = at + 6;
        for (int r = first; r < first + count; ++r)
            for (const QByteArray& cell : t.rows[r]) {
                // Cells go back to back, so each must already be exactly its column's size, as the
                // px* encoders make it.
                b.replace(rp, cell.size(), cell);
                rp += int(cell.size());
            }
    }
    return b;
}

} // namespace nrvtest

// The read-only Paradox reader against the genuine catalogue update and
// hand-made tables of every version and field type it reads.
#include "engine/ParadoxFile.h"

#include "tests/support/TestEnv.h"

#include <QFile>
#include <cstring>

using namespace eng;

using ParadoxFileTest = nrvtest::EnvTest;

namespace {

QByteArray fixtureBytes(const QString& rel)
{
    QFile f(nrvtest::fixturePath(rel));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A value as the writer's dump prints it: dates as day numbers.
QString dumpText(const Value& v, const ParadoxField& f)
{
    if (v.isNull())
        return f.type == 0x01 ? QString() : QStringLiteral("null");
    switch (v.kind()) {
    case Value::Kind::Date: return QString::number(v.toDate().toJulianDay() - 1721425);
    case Value::Kind::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case Value::Kind::Currency: return v.toCurrency().toPlainString();
    default: return v.toString();
    }
}

// Hand-made Paradox tables, laid out independently of the reader.
void put16(QByteArray& b, int at, quint32 v) { b[at] = char(v & 0xFF); b[at + 1] = char((v >> 8) & 0xFF); }
void put32(QByteArray& b, int at, quint32 v) { put16(b, at, v & 0xFFFF); put16(b, at + 2, v >> 16); }
QByteArray beBytes(quint64 v, int n)
{
    QByteArray out(n, '\0');
    for (int i = n - 1; i >= 0; --i, v >>= 8)
        out[i] = char(v & 0xFF);
    return out;
}
QByteArray pxAlpha(const QByteArray& s, int size) { return s.leftJustified(size, '\0', true); }
QByteArray pxShort(int v) { return beBytes(quint16(v) ^ 0x8000u, 2); }
QByteArray pxLong(qint32 v) { return beBytes(quint32(v) ^ 0x80000000u, 4); }
QByteArray pxDate(qint32 day) { return pxLong(day); }
QByteArray pxBool(bool v) { return QByteArray(1, char(v ? 0x81 : 0x80)); }
QByteArray pxDouble(double v)
{
    quint64 bits;
    memcpy(&bits, &v, 8);
    QByteArray b = beBytes(bits, 8);
    if (v >= 0)
        b[0] = char(b[0] | 0x80);
    else
        for (auto& c : b)
            c = char(~c);
    return b;
}
QByteArray pxNull(int size) { return QByteArray(size, '\0'); }

struct PxCol {
    QByteArray name;
    quint8 type;
    int size;
};

struct PxTable {
    int version = 12;
    QList<PxCol> cols;
    QList<QList<QByteArray>> rows;
    int codePage = 1252;
    QByteArray sortOrder = "ANSIINTL";
    int keyFields = 0;
    int perBlock = 1000;   // records per block
    bool reverseChain = false;
};

QByteArray makeParadox(const PxTable& t)
{
    const int n = int(t.cols.size());
    int recSize = 0;
    for (const auto& c : t.cols)
        recSize += c.size;
    const int headerSize = 0x800;
    const int blockKb = 2;
    const int blockSize = blockKb * 1024;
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
    const QByteArray tableName = "tabla";
    b.replace(pos, tableName.size(), tableName);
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
        const int physical = t.reverseChain ? blocks - k : k + 1;
        const int at = headerSize + (physical - 1) * blockSize;
        const int next = k + 1 < blocks ? (t.reverseChain ? physical - 1 : physical + 1) : 0;
        const int prev = k > 0 ? (t.reverseChain ? physical + 1 : physical - 1) : 0;
        put16(b, at, quint32(next));
        put16(b, at + 2, quint32(prev));
        const int first = k * perBlock;
        const int count = qMin(perBlock, int(t.rows.size()) - first);
        put16(b, at + 4, quint32(qint16((count - 1) * recSize)) & 0xFFFF);
        int rp = at + 6;
        for (int r = first; r < first + count; ++r)
            for (const QByteArray& cell : t.rows[r]) {
                b.replace(rp, cell.size(), cell);
                rp += int(cell.size());
            }
    }
    return b;
}

} // namespace

TEST(ParadoxGenuine, NomenRowsAsTheWriterListsThem)
{
    const QByteArray bytes = fixtureBytes(QStringLiteral("paradox/nomen.db"));
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(ParadoxFile::sniff(bytes.left(2048)));
    auto p = ParadoxFile::parse(bytes, QStringLiteral("nomen.db"));
    EXPECT_EQ(p->fileVersion(), 12);
    EXPECT_STREQ(p->codePage(), "windows-1252");
    EXPECT_EQ(p->keyFieldCount(), 0);

    QFile f(nrvtest::fixturePath(QStringLiteral("paradox/nomen.expected.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(p->rows().size(), size_t(lines.size()));
    for (int r = 0; r < lines.size(); ++r) {
        SCOPED_TRACE(r + 1);
        QStringList want = lines[r].split(u'|');
        want.removeAll(QString());
        ASSERT_EQ(want.size(), p->fields().size());
        for (int c = 0; c < want.size(); ++c) {
            const QString got = p->fields()[c].name + u'=' + dumpText(p->rows()[r][c], p->fields()[c]);
            EXPECT_EQ(got, want[c]);
        }
    }
    // The engine's field kinds.
    const QList<FieldDef> defs = p->fieldDefs();
    EXPECT_EQ(defs[0].type, FieldType::Integer);
    EXPECT_EQ(defs[1].type, FieldType::Text);
    EXPECT_EQ(defs[1].size, 40);
    EXPECT_EQ(defs[2].type, FieldType::SmallInt);
    EXPECT_EQ(defs[3].type, FieldType::Bool);
    EXPECT_EQ(defs[6].type, FieldType::Date);
    EXPECT_EQ(defs[11].type, FieldType::Currency);
    EXPECT_EQ(p->rows()[2][6].toDate(), QDate(2002, 3, 31));
}

TEST(ParadoxVariants, EveryVersionAndFieldType)
{
    const QList<PxCol> cols = {{"Id", 0x16, 4},     {"Nombre", 0x01, 12}, {"Corto", 0x03, 2}, {"Largo", 0x04, 4},
                               {"Numero", 0x06, 8}, {"Precio", 0x05, 8},  {"Activo", 0x09, 1}, {"Fecha", 0x02, 4}};
    struct Case {
        const char* name;
        int version;
        int codePage;
        QByteArray sortOrder;
        QByteArray nameBytes;  // "Señal" in the page the case expects
        const char* expectPage;
    };
    const Case cases[] = {
        {"3.0, no code page field", 3, 0, "ascii", "Se\xA4" "al", "IBM437"},
        {"3.5", 4, 0, "intl", "Se\xA4" "al", "IBM437"},
        {"4.0, page 850", 5, 850, "intl", "Se\xA4" "al", "IBM850"},
        {"5.0, page 437", 10, 437, "ascii", "Se\xA4" "al", "IBM437"},
        {"7, ANSI sort order", 12, 850, "ANSIINTL", "Se\xF1" "al", "windows-1252"},
        {"7, page 1252", 12, 1252, "spanish", "Se\xF1" "al", "windows-1252"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxTable t;
        t.version = c.version;
        t.codePage = c.codePage;
        t.sortOrder = c.sortOrder;
        t.cols = cols;
        t.keyFields = 1;
        t.perBlock = 2;
        t.reverseChain = true;
        t.rows = {
            {pxLong(1), pxAlpha(c.nameBytes, 12), pxShort(-32767), pxLong(-2000000000), pxDouble(-0.5), pxDouble(1234.5678),
             pxBool(true), pxDate(730940)},
            {pxLong(2), pxNull(12), pxNull(2), pxNull(4), pxNull(8), pxNull(8), pxNull(1), pxNull(4)},
            {pxLong(3), pxAlpha("doce letras!", 12), pxShort(32767), pxLong(2147483647), pxDouble(0.0), pxDouble(-2.35),
             pxBool(false), pxDate(1)},
        };
        auto p = ParadoxFile::parse(makeParadox(t), QStringLiteral("t.db"));
        EXPECT_STREQ(p->codePage(), c.expectPage);
        EXPECT_EQ(p->keyFieldCount(), 1);
        ASSERT_EQ(p->rows().size(), 3u);
        ASSERT_EQ(p->fields().size(), cols.size());
        EXPECT_EQ(p->fields()[4].name, QStringLiteral("Numero"));
        const auto& r = p->rows();
        EXPECT_EQ(r[0][0].toInt(), 1);
        EXPECT_EQ(r[0][1].toString(), QStringLiteral("Señal"));
        EXPECT_EQ(r[0][2].toInt(), -32767);
        EXPECT_EQ(r[0][3].toInt(), -2000000000);
        EXPECT_EQ(r[0][4].toDouble(), -0.5);
        EXPECT_EQ(r[0][5].toCurrency(), nrv::Currency::parseDecimal(QStringLiteral("1234.5678")));
        EXPECT_EQ(r[0][6].toBool(), true);
        EXPECT_EQ(r[0][7].toDate(), QDate(2002, 3, 31));
        for (int i = 1; i < cols.size(); ++i)
            EXPECT_TRUE(r[1][i].isNull()) << i;
        EXPECT_EQ(r[2][0].toInt(), 3);
        EXPECT_EQ(r[2][1].toString(), QStringLiteral("doce letras!"));
        EXPECT_EQ(r[2][2].toInt(), 32767);
        EXPECT_EQ(r[2][3].toInt(), 2147483647);
        EXPECT_FALSE(r[2][4].isNull());
        EXPECT_EQ(r[2][4].toDouble(), 0.0);
        EXPECT_EQ(r[2][5].toCurrency(), nrv::Currency::parseDecimal(QStringLiteral("-2.35")));
        EXPECT_EQ(r[2][6].toBool(), false);
        EXPECT_EQ(r[2][7].toDate(), QDate(1, 1, 1));
        const QList<FieldDef> defs = p->fieldDefs();
        EXPECT_EQ(defs[0].type, FieldType::AutoInc);
        EXPECT_EQ(defs[4].type, FieldType::Float);
        EXPECT_EQ(defs[5].type, FieldType::Currency);
    }
}

TEST(ParadoxVariants, EmptyTable)
{
    PxTable t;
    t.cols = {{"A", 0x01, 3}};
    auto p = ParadoxFile::parse(makeParadox(t), QStringLiteral("e.db"));
    EXPECT_TRUE(p->rows().empty());
}

// Damaged or hostile variants of the genuine file give the engine error.
TEST(ParadoxDamaged, RefusedCleanly)
{
    const QByteArray good = fixtureBytes(QStringLiteral("paradox/nomen.db"));
    ASSERT_EQ(good.size(), 5120);
    auto patched = [&](int at, QByteArray bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    const struct { const char* name; QByteArray bytes; } cases[] = {
        {"empty", QByteArray()},
        {"header cut", good.left(0x60)},
        {"field names cut", good.left(0x200)},
        {"data block cut", good.left(2048 + 100)},
        {"header size beyond the file", patched(0x02, QByteArray("\x00\x40", 2))},
        {"header size too small", patched(0x02, QByteArray("\x10\x00", 2))},
        {"index file, not a table", patched(0x04, "\x01")},
        {"unknown version", patched(0x39, "\x02")},
        {"block size 5 KB", patched(0x05, "\x05")},
        {"no fields", patched(0x21, QByteArray("\0\0", 2))},
        {"too many fields", patched(0x21, QByteArray("\x10\0", 2))},
        {"more key fields than fields", patched(0x23, QByteArray("\x20\0", 2))},
        {"memo field type", patched(0x78 + 2, "\x0C")},
        {"record size disagrees", patched(0x00, QByteArray("\x63\x00", 2))},
        {"record count too high", patched(0x06, QByteArray("\x05\0\0\0", 4))},
        {"record count huge", patched(0x06, QByteArray("\xff\xff\xff\x0f", 4))},
        {"record count low", patched(0x06, QByteArray("\x02\0\0\0", 4))},
        {"first block beyond the file", patched(0x0E, QByteArray("\x09\0", 2))},
        {"chain loops", patched(2048, QByteArray("\x01\0", 2))},
        {"block record count not whole", patched(2048 + 4, QByteArray("\x27\x01", 2))},
        {"block overfull", patched(2048 + 4, QByteArray("\x00\x7f", 2))},
        {"encrypted", patched(0x5C, QByteArray("\x01\x02\x03\x04", 4))},
        {"field name not terminated", [&] {
             QByteArray b = good;
             for (int i = 0x1db; i < 2048; ++i)
                 if (b[i] == '\0')
                     b[i] = 'x';
             return b;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            auto p = ParadoxFile::parse(c.bytes, QStringLiteral("nomen.db"));
            ADD_FAILURE() << "parsed";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.kind(), ErrKind::Io);
            EXPECT_TRUE(e.Message().contains(QLatin1String("nomen.db"))) << e.Message().toStdString();
        }
    }
}

TEST_F(ParadoxFileTest, OpenMissingFile)
{
    try {
        ParadoxFile::open(env.path(QStringLiteral("nada.db")));
        ADD_FAILURE() << "opened";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), ErrKind::NotFound);
    }
    const QString path = nrvtest::copyFixture(QStringLiteral("paradox/nomen.db"), env.dataDir());
    EXPECT_EQ(ParadoxFile::open(path)->rows().size(), 4u);
}

// The read-only Paradox reader against the genuine catalogue update and
// hand-made tables of every version and field type it reads.
#include "engine/ParadoxFile.h"

#include "tests/support/Paradox.h"
#include "tests/support/TestEnv.h"

#include <QFile>

using namespace eng;
using namespace nrvtest;

using ParadoxFileTest = nrvtest::EnvTest;

namespace {

// Reads a fixture whole. A missing or unreadable file gives an empty array, which the callers stop
// on through ASSERT on its emptiness or its size rather than parsing it.
QByteArray fixtureBytes(const QString& rel)
{
    QFile f(nrvtest::fixturePath(rel));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A value as the writer's dump prints it: dates as day numbers.
QString dumpText(const Value& v, const ParadoxField& f)
{
    // A null in an alpha field prints as an empty value, and any other null prints as the word
    // null. Type 0x01 is the one the variants test fills with pxAlpha. So "Nombre=" and
    // "Fecha=null" stay distinct in the expected text.
    if (v.isNull())
        return f.type == 0x01 ? QString() : QStringLiteral("null");
    switch (v.kind()) {
    // A date goes out as its Julian day less a fixed offset, to match the dump's own day
    // numbering. Currency prints as plain decimal text and booleans as 1 or 0.
    case Value::Kind::Date: return QString::number(v.toDate().toJulianDay() - 1721425);
    case Value::Kind::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case Value::Kind::Currency: return v.toCurrency().toPlainString();
    default: return v.toString();
    }
}

} // namespace

TEST(ParadoxGenuine, NomenRowsAsTheWriterListsThem)
{
    const QByteArray bytes = fixtureBytes(QStringLiteral("paradox/nomen.db"));
    ASSERT_FALSE(bytes.isEmpty());
    // Only the first 2048 bytes go to sniff, so recognising the format must not need the data
    // blocks.
    EXPECT_TRUE(ParadoxFile::sniff(bytes.left(2048)));
    auto p = ParadoxFile::parse(bytes, QStringLiteral("nomen.db"));
    EXPECT_EQ(p->fileVersion(), 12);
    EXPECT_STREQ(p->codePage(), "windows-1252");
    EXPECT_EQ(p->keyFieldCount(), 0);

    // Each non-empty line of the expected text is one row, and the table must hold exactly as many
    // rows as there are lines.
    QFile f(nrvtest::fixturePath(QStringLiteral("paradox/nomen.expected.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(p->rows().size(), size_t(lines.size()));
    for (int r = 0; r < lines.size(); ++r) {
        SCOPED_TRACE(r + 1);
        // The dump separates name=value pairs with bars. Empty pieces from leading or trailing
        // bars are dropped before the field count is compared.
        QStringList want = lines[r].split(u'|');
        want.removeAll(QString());
        ASSERT_EQ(want.size(), p->fields().size());
        for (int c = 0; c < want.size(); ++c) {
            // Name and value are compared together. A field read under the wrong name or in the
            // wrong position fails even when its value matches.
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
    // The same date is also read as a real QDate, not only through the dump's day number.
    EXPECT_EQ(p->rows()[2][6].toDate(), QDate(2002, 3, 31));
}

TEST(ParadoxVariants, EveryVersionAndFieldType)
{
    // There is one column per field type the reader takes. The fieldDefs checks below show 0x16
    // read as AutoInc, 0x06 as Float and 0x05 as Currency.
    const QList<PxCol> cols = {{"Id", 0x16, 4},     {"Nombre", 0x01, 12}, {"Corto", 0x03, 2},  {"Largo", 0x04, 4},
                               {"Numero", 0x06, 8}, {"Precio", 0x05, 8},  {"Activo", 0x09, 1}, {"Fecha", 0x02, 4}};
    struct Case {
        const char* name;
        int version;
        int codePage;
        QByteArray sortOrder;
        QByteArray nameBytes; // "Señal" in the page the case expects
        const char* expectPage;
    };
    // The name literals are split because in "\xA4al" the a would be read as one more hex digit of
    // the escape. The bytes differ between cases, but each must decode to "Señal" in the expected
    // page. The ANSI sort order case gets windows-1252 even though its code page field says 850.
    const Case cases[] = {
        {"3.0, no code page field", 3, 0, "ascii",
         "Se\xA4"
         "al",
         "IBM437"},
        {"3.5", 4, 0, "intl",
         "Se\xA4"
         "al",
         "IBM437"},
        {"4.0, page 850", 5, 850, "intl",
         "Se\xA4"
         "al",
         "IBM850"},
        {"5.0, page 437", 10, 437, "ascii",
         "Se\xA4"
         "al",
         "IBM437"},
        {"7, ANSI sort order", 12, 850, "ANSIINTL",
         "Se\xF1"
         "al",
         "windows-1252"},
        {"7, page 1252", 12, 1252, "spanish",
         "Se\xF1"
         "al",
         "windows-1252"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxTable t;
        t.version = c.version;
        t.codePage = c.codePage;
        t.sortOrder = c.sortOrder;
        t.cols = cols;
        // There is one key field, which keyFieldCount must report in every version.
        t.keyFields = 1;
        // Two records per block for three rows forces a second data block, so the reader must
        // follow the block chain. reverseChain is set in every case, and the rows must still come
        // back as 1, 2, 3.
        t.perBlock = 2;
        t.reverseChain = true;
        // Row 1 holds ordinary values, and row 2 holds nulls in every field but Id. Row 3 holds
        // the edges: an alpha of exactly 12 letters with no room for a terminator, the largest
        // short and long, a float of 0.0 that must not read as null, and day 1, read as 1 January
        // of year 1.
        t.rows = {
            {pxLong(1), pxAlpha(c.nameBytes, 12), pxShort(-32767), pxLong(-2000000000), pxDouble(-0.5),
             pxDouble(1234.5678), pxBool(true), pxDate(730940)},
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
        // The loop starts at 1 because row 2's Id is written as pxLong(2), not as a null.
        for (int i = 1; i < cols.size(); ++i)
            EXPECT_TRUE(r[1][i].isNull()) << i;
        EXPECT_EQ(r[2][0].toInt(), 3);
        EXPECT_EQ(r[2][1].toString(), QStringLiteral("doce letras!"));
        EXPECT_EQ(r[2][2].toInt(), 32767);
        EXPECT_EQ(r[2][3].toInt(), 2147483647);
        // Zero is first told apart from null, then its value is checked.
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
    // A default table with one three-wide alpha column and no rows parses to an empty row list
    // instead of failing.
    t.cols = {{"A", 0x01, 3}};
    auto p = ParadoxFile::parse(makeParadox(t), QStringLiteral("e.db"));
    EXPECT_TRUE(p->rows().empty());
}

// Damaged or hostile variants of the genuine file give the engine error.
TEST(ParadoxDamaged, RefusedCleanly)
{
    const QByteArray good = fixtureBytes(QStringLiteral("paradox/nomen.db"));
    // The offsets patched below point into this exact fixture, so its size is pinned first.
    ASSERT_EQ(good.size(), 5120);
    // Overwrites as many bytes as given, starting at offset at. Each variant keeps the file's
    // length unless it is cut on purpose.
    auto patched = [&](int at, QByteArray bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // Each case damages one thing: a cut in the header, the field names or the first data block,
    // or one header value, field type, block link or block count set out of range.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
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
        {"field name not terminated",
         [&] {
             // Every zero byte from 0x1db up to the first data block at 2048 becomes x, so no
             // field name ends before the header does.
             QByteArray b = good;
             for (int i = 0x1db; i < 2048; ++i)
                 if (b[i] == '\0')
                     b[i] = 'x';
             return b;
         }()},
    };
    // Every case must throw EDatabaseError of kind Io, with the file name in its message. A parse
    // that returns counts as a failure, and any other exception type escapes and fails the test.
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
        // A missing path is reported as NotFound, unlike the Io given for damaged contents.
        ParadoxFile::open(env.path(QStringLiteral("nada.db")));
        ADD_FAILURE() << "opened";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), ErrKind::NotFound);
    }
    const QString path = nrvtest::copyFixture(QStringLiteral("paradox/nomen.db"), env.dataDir());
    // The fixture copied to disk opens with four rows, the same count the first test requires of
    // the expected dump.
    EXPECT_EQ(ParadoxFile::open(path)->rows().size(), 4u);
}

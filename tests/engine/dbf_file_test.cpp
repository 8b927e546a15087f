// The dBase driver against genuine files and files it writes itself.
#include "engine/DbfFile.h"
#include "engine/FaultInjection.h"

#include "tests/support/TestEnv.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>

#include <sys/resource.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csignal>
#include <functional>
#include <random>

using namespace eng;

using DbfFileTest = nrvtest::EnvTest;

namespace {

using nrvtest::readAll;
using nrvtest::writeAll;

// A value as the writer's dumps print it.
QString dumpText(const Value& v, const DbfField& f)
{
    // Formats a value as the reference dumps do: null as "(NULL)", a numeric field with decimals
    // in fixed notation to that many places (12.5 in a 2-decimal field gives "12.50"), and
    // anything else through toString.
    if (v.isNull())
        return QStringLiteral("(NULL)");
    if (f.type == 'N' && f.decimals > 0)
        return QString::number(v.toDouble(), 'f', f.decimals);
    return v.toString();
}

// A dump line with every run of blanks made one blank (the dump pads its
// columns, and a cell may be wider than its column).
QString squeeze(const QString& line)
{
    // simplified() trims both ends and turns each run of whitespace into one blank, so dump lines
    // and built lines compare regardless of column padding.
    return line.simplified();
}

// One record of a dump: its squeezed text and whether the dump marked it deleted.
struct DumpRow {
    QString text;
    bool deleted = false;
};

// The first line gives the field names, and each later non-empty line is a record. A trailing "
// (DELETED)", ten characters, is removed and kept as the deleted flag.
QList<DumpRow> readDump(const QString& path, QStringList& names)
{
    QFile f(path);
    // A failed open leaves the read empty, which the caller's check for an empty dump then
    // reports.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    names = lines.value(0).split(u' ', Qt::SkipEmptyParts);
    QList<DumpRow> rows;
    for (int i = 1; i < lines.size(); ++i) {
        DumpRow r;
        r.text = squeeze(lines[i]);
        if (r.text.endsWith(QLatin1String(" (DELETED)"))) {
            r.deleted = true;
            r.text.chop(10);
        }
        rows << r;
    }
    return rows;
}

} // namespace

class DbfGenuine : public nrvtest::EnvTest, public ::testing::WithParamInterface<const char*> {};

// Checks a real file against the dump made of it: code page, field names in order, record count,
// deleted marks, and each record's values formatted and squeezed like its dump line.
TEST_P(DbfGenuine, RecordsReadAsTheWriterDumpsThem)
{
    const QString name = QString::fromLatin1(GetParam());
    const QString path = nrvtest::copyFixture(QStringLiteral("dbase/") + name + QStringLiteral(".DBF"), env.dataDir());
    QStringList names;
    const QList<DumpRow> dump =
        readDump(nrvtest::fixturePath(QStringLiteral("dbase/") + name + QStringLiteral(".expected.txt")), names);
    ASSERT_FALSE(dump.isEmpty());

    auto t = DbfFile::open(path, true);
    EXPECT_STREQ(t->codePage(), "IBM850");
    ASSERT_EQ(t->fields().size(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(t->fields()[i].name, names[i]);
    ASSERT_EQ(t->recordCount(), quint32(dump.size()));
    for (int r = 0; r < dump.size(); ++r) {
        SCOPED_TRACE(r + 1);
        EXPECT_EQ(t->isDeleted(quint32(r + 1)), dump[r].deleted);
        const QList<Value> values = t->readRecord(quint32(r + 1));
        QStringList cells;
        for (int c = 0; c < names.size(); ++c)
            cells << dumpText(values[c], t->fields()[c]);
        EXPECT_EQ(squeeze(cells.join(u' ')), dump[r].text);
    }
}

// Runs the test once for each fixture pair NAME.DBF and NAME.expected.txt.
INSTANTIATE_TEST_SUITE_P(Fixtures, DbfGenuine, ::testing::Values("FACAR", "FACRE"));

TEST_F(DbfFileTest, GenuineFieldKinds)
{
    auto t = DbfFile::open(nrvtest::copyFixture(QStringLiteral("dbase/FACAR.DBF"), env.dataDir()), true);
    const auto& f = t->fields();
    // Small integers, floats and texts as the history import reads them.
    EXPECT_TRUE(f[t->fieldIndex(QStringLiteral("factvtipov"))].isSmallInteger());
    EXPECT_TRUE(f[t->fieldIndex(QStringLiteral("FACARUNI"))].isSmallInteger());
    EXPECT_FALSE(f[t->fieldIndex(QStringLiteral("FACATPVP"))].isInteger());
    const QList<Value> r1 = t->readRecord(1);
    // The first field reads as an integer value and the seventh as a float, 250.0 in record 1.
    EXPECT_EQ(r1[0].kind(), Value::Kind::Int);
    EXPECT_EQ(r1[6].kind(), Value::Kind::Float);
    EXPECT_EQ(r1[6].toDouble(), 250.0);
    // Field 5 of record 2 is text decoded from the file's code page into accented characters.
    EXPECT_EQ(t->readValue(2, 5).toString(), QStringLiteral("ESPAÑA PEDIÁTRICO JARABE"));
}

// The driver writes a level-4 file byte for byte as dBase lays it out.
TEST_F(DbfFileTest, CreatedFileBytesExact)
{
    const QString path = env.path(QStringLiteral("NUEVA.DBF"));
    QList<DbfField> fields = {{QStringLiteral("codigo"), 'N', 6, 0},
                              {QStringLiteral("NOMBRE"), 'C', 5, 0},
                              {QStringLiteral("PVP"), 'N', 8, 2},
                              {QStringLiteral("ALTA"), 'D', 8, 0},
                              {QStringLiteral("ACTIVO"), 'L', 1, 0}};
    {
        auto t = DbfFile::create(path, fields);
        EXPECT_EQ(t->appendRecord({Value(qint64(123)), Value(QStringLiteral("Peñas")), Value(12.5),
                                   Value(QDate(2002, 3, 31)), Value(true)}),
                  1u);
        EXPECT_EQ(t->appendRecord({Value(), Value(QStringLiteral("abcdefgh")), Value(-0.004), Value(), Value(false)}),
                  2u);
    }
    const QByteArray b = readAll(path);
    // Header size is the 32-byte header, one 32-byte descriptor per field and a one-byte
    // terminator: 32 + 160 + 1 = 193. Record size is the deletion flag plus the field widths: 1 +
    // 6 + 5 + 8 + 8 + 1 = 29. With the end mark the file is 193 + 2 * 29 + 1 = 252 bytes.
    const int headerSize = 32 + 5 * 32 + 1;
    const int recordSize = 1 + 6 + 5 + 8 + 8 + 1;
    ASSERT_EQ(b.size(), headerSize + 2 * recordSize + 1);
    // The header carries the date of the last write as years after 1900, month and day, so the
    // expected bytes are built from today's date.
    const QDate today = QDate::currentDate();
    QByteArray head(32, '\0');
    head[0] = 0x03;
    head[1] = char(today.year() - 1900);
    head[2] = char(today.month());
    head[3] = char(today.day());
    // The expected header has the record count 2 little-endian at byte 4, the header size at bytes
    // 8 and 9, the record size's single byte at 10, 0x03 at byte 29, and zeros elsewhere.
    head[4] = 2;
    head[8] = char(headerSize & 0xFF);
    head[9] = char(headerSize >> 8);
    head[10] = char(recordSize);
    head[29] = 0x03;
    EXPECT_EQ(b.left(32).toHex(' '), head.toHex(' '));
    const struct {
        const char* name;
        char type;
        int len, dec;
    } desc[] = {
        {"CODIGO", 'N', 6, 0}, {"NOMBRE", 'C', 5, 0}, {"PVP", 'N', 8, 2}, {"ALTA", 'D', 8, 0}, {"ACTIVO", 'L', 1, 0}};
    for (int i = 0; i < 5; ++i) {
        // Each descriptor holds the name, upper-cased and zero-padded, in its first bytes, the
        // type letter at 11, the length at 16 and the decimals at 17, with every other byte zero.
        QByteArray d(32, '\0');
        memcpy(d.data(), desc[i].name, strlen(desc[i].name));
        d[11] = desc[i].type;
        d[16] = char(desc[i].len);
        d[17] = char(desc[i].dec);
        EXPECT_EQ(b.mid(32 + 32 * i, 32).toHex(' '), d.toHex(' ')) << desc[i].name;
    }
    // The byte before the first record is the 0x0D terminator of the descriptors.
    EXPECT_EQ(b[headerSize - 1], char(0x0D));
    // Record 1 holds a blank deletion flag, 123 right-justified in 6, "Peñas" as five single-byte
    // code-page characters, 12.5 as "   12.50", the date as YYYYMMDD, and T.
    EXPECT_EQ(b.mid(headerSize, recordSize), QByteArray("    123Pe\xF1"
                                                        "as   12.5020020331T"));
    // In record 2 the null number and null date stay blank, "abcdefgh" is cut to its first 5
    // characters, -0.004 rounds to "0.00" with no sign, and false is F.
    EXPECT_EQ(b.mid(headerSize + recordSize, recordSize), QByteArray("       abcde    0.00        F"));
    EXPECT_EQ(b.back(), char(0x1A));

    // Read back through a fresh open.
    auto t = DbfFile::open(path, true);
    // Reading back gives the upper-cased name and the values written, nulls included.
    EXPECT_EQ(t->fields()[0].name, QStringLiteral("CODIGO"));
    const QList<Value> r = t->readRecord(1);
    EXPECT_EQ(r[0].toInt(), 123);
    EXPECT_EQ(r[1].toString(), QStringLiteral("Peñas"));
    EXPECT_EQ(r[2].toDouble(), 12.5);
    EXPECT_EQ(r[3].toDate(), QDate(2002, 3, 31));
    EXPECT_EQ(r[4].toBool(), true);
    EXPECT_TRUE(t->readRecord(2)[0].isNull());
    EXPECT_TRUE(t->readRecord(2)[3].isNull());
}

// Text written to a code-page-850 file goes in that page; a character the
// page lacks is refused and leaves the file as it was.
TEST_F(DbfFileTest, CodePage850Writes)
{
    const QString path = nrvtest::copyFixture(QStringLiteral("dbase/FACAR.DBF"), env.dataDir());
    const QByteArray before = readAll(path);
    auto t = DbfFile::open(path, false);
    const int nom = t->fieldIndex(QStringLiteral("FACATNOM"));
    QList<Value> r = t->readRecord(1);
    r[nom] = Value(QStringLiteral("ÑANDÚ"));
    t->writeRecord(1, r);
    const QByteArray after = readAll(path);
    // The offset skips the header, the deletion flag, and the widths 3, 4, 5, 2 and 10 of the
    // fields before FACATNOM.
    const qint64 off = t->headerSize() + 1 + 3 + 4 + 5 + 2 + 10;
    // Each accented letter is stored as one code-page byte, so the five letters take five bytes.
    EXPECT_EQ(after.mid(off, 5), QByteArray("\xA5"
                                            "AND\xE9"));
    EXPECT_EQ(t->readValue(1, nom).toString(), QStringLiteral("ÑANDÚ"));

    // The euro sign has no code in this page, so writing record 2 throws and its bytes stay those
    // of the original file.
    r[nom] = Value(QStringLiteral("precio €"));
    EXPECT_THROW(t->writeRecord(2, r), EDatabaseError);
    EXPECT_EQ(readAll(path).mid(t->headerSize() + t->recordSize(), t->recordSize()),
              before.mid(t->headerSize() + t->recordSize(), t->recordSize()));
}

TEST_F(DbfFileTest, ValuesThatDoNotFitAreRefused)
{
    auto t = DbfFile::create(env.path(QStringLiteral("T.DBF")),
                             {{QStringLiteral("N"), 'N', 4, 1}, {QStringLiteral("D"), 'D', 8, 0}});
    // A numeric field of width 4 with 1 decimal takes "99.9" and "-9.9" but not "100.0" or the
    // five digits of 12345, and text that is no date is refused. Only the two accepted rows are
    // appended, so the count is 2.
    const struct {
        Value n, d;
        bool ok;
    } cases[] = {
        {Value(99.9), Value(), true},
        {Value(100.0), Value(), false}, // "100.0" needs 5 characters
        {Value(-9.9), Value(), true},
        {Value(qint64(12345)), Value(), false},
        {Value(), Value(QStringLiteral("no es fecha")), false},
    };
    for (const auto& c : cases) {
        if (c.ok)
            EXPECT_NO_THROW(t->appendRecord({c.n, c.d})) << c.n.toString().toStdString();
        else
            EXPECT_THROW(t->appendRecord({c.n, c.d}), EDatabaseError) << c.n.toString().toStdString();
    }
    EXPECT_EQ(t->recordCount(), 2u);
}

TEST_F(DbfFileTest, DeleteAndPack)
{
    const QString path = nrvtest::copyFixture(QStringLiteral("dbase/FACAR.DBF"), env.dataDir());
    auto t = DbfFile::open(path, false);
    t->setDeleted(2, true);
    EXPECT_TRUE(t->isDeleted(2));
    // The raw bytes of the other records are kept, deletion flag included, to compare after the
    // pack.
    const QByteArray r1 = t->rawRecord(1), r3 = t->rawRecord(3), r4 = t->rawRecord(4), r5 = t->rawRecord(5);
    // Pack moves each later record one slot down unchanged and shortens the file to the header,
    // four records and the end mark.
    t->pack();
    EXPECT_EQ(t->recordCount(), 4u);
    EXPECT_EQ(t->rawRecord(1), r1);
    EXPECT_EQ(t->rawRecord(2), r3);
    EXPECT_EQ(t->rawRecord(3), r4);
    EXPECT_EQ(t->rawRecord(4), r5);
    EXPECT_EQ(QFile(path).size(), t->headerSize() + 4 * t->recordSize() + 1);
    auto again = DbfFile::open(path, true);
    EXPECT_EQ(again->recordCount(), 4u);
}

// Memo texts in both memo layouts: the level-4 file the driver writes and a
// dBase III file with its text ended by 0x1A.
TEST_F(DbfFileTest, Memos)
{
    const QString path = env.path(QStringLiteral("NOTAS.DBF"));
    QString big(700, u'x');
    {
        auto t = DbfFile::create(path, {{QStringLiteral("ID"), 'N', 4, 0}, {QStringLiteral("NOTA"), 'M', 10, 0}});
        // A table with a memo field is created as version 0x8B, with a memo file beside it.
        EXPECT_EQ(t->version(), 0x8B);
        t->appendRecord({Value(qint64(1)), Value(QStringLiteral("Primera línea\r\nsegunda"))});
        t->appendRecord({Value(qint64(2)), Value(big)});
        t->appendRecord({Value(qint64(3)), Value()});
        // Deleting and packing record 1 shifts the rows down, so after a fresh open record 1 holds
        // the 700-character text and record 2 the null memo.
        t->setDeleted(1, true);
        t->pack();
    }
    auto t = DbfFile::open(path, true);
    ASSERT_EQ(t->recordCount(), 2u);
    EXPECT_EQ(t->readValue(1, 1).toString(), big);
    EXPECT_TRUE(t->readValue(2, 1).isNull());

    // dBase III: version 0x83, memo blocks of 512 with the text ended by 0x1A.
    QByteArray dbf = readAll(path);
    // The copy keeps the records but is relabelled dBase III: version 0x83, byte 29 set to 0x02,
    // and record 1's memo cell, after the deletion flag and the 4-wide ID, pointing to block 1 as
    // right-justified text.
    dbf[0] = char(0x83);
    dbf[29] = 0x02;
    const qint64 cell = t->headerSize() + 1 + 4;
    dbf.replace(cell, 10, "         1");
    writeAll(env.path(QStringLiteral("VIEJA.DBF")), dbf);
    // The memo file has block 0 starting with the byte 2 and block 1 holding the text ended by two
    // 0x1A bytes, padded to two 512-byte blocks. The text's code-page byte must read back as ñ.
    QByteArray dbt(512, '\0');
    dbt[0] = 2;
    dbt.append(QByteArray("Se\xA4or\x1A\x1A"));
    dbt.resize(1024, '\0');
    writeAll(env.path(QStringLiteral("VIEJA.DBT")), dbt);
    auto old = DbfFile::open(env.path(QStringLiteral("VIEJA.DBF")), true);
    EXPECT_EQ(old->readValue(1, 1).toString(), QStringLiteral("Señor"));
}

// Damaged and hostile files are refused at open with the engine error, and
// never written to.
TEST_F(DbfFileTest, DamagedFilesRefused)
{
    const QByteArray good = readAll(nrvtest::fixturePath(QStringLiteral("dbase/FACAR.DBF")));
    ASSERT_FALSE(good.isEmpty());
    // Returns a copy of the genuine file with bytes replaced from offset at; for example, at 8 is
    // the header-size field.
    auto patched = [&](int at, QByteArray bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"header only", good.left(20)},
        {"records cut", good.left(good.size() - 100)},
        {"unknown version", patched(0, "\x30")},
        {"header size beyond the file", patched(8, QByteArray("\xff\xff", 2))},
        {"header size too small", patched(8, QByteArray("\x21\x00", 2))},
        {"record size below the fields", patched(10, QByteArray("\x10\x00", 2))},
        {"huge record count", patched(4, QByteArray("\xff\xff\xff\x7f", 4))},
        {"unknown field type", patched(32 + 11, "X")},
        {"zero-length field", patched(32 + 16, QByteArray("\0", 1))},
        {"no field terminator", patched(480, " ")},
        {"encrypted", patched(15, "\x01")},
    };
    // Each case is written to BAD.DBF and opened for writing. The open must fail with an Io error
    // that carries a message, and the file's bytes must stay as written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = env.path(QStringLiteral("BAD.DBF"));
        writeAll(p, c.bytes);
        try {
            auto t = DbfFile::open(p, false);
            ADD_FAILURE() << "opened";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.kind(), ErrKind::Io);
            EXPECT_FALSE(e.Message().isEmpty());
        }
        EXPECT_EQ(readAll(p), c.bytes);
    }
    // A memo table without its memo file.
    auto t = DbfFile::create(env.path(QStringLiteral("M.DBF")), {{QStringLiteral("NOTA"), 'M', 10, 0}});
    // Closing through reset before deleting the .DBT makes the memo file absent at the next open.
    t.reset();
    QFile::remove(env.path(QStringLiteral("M.DBT")));
    EXPECT_THROW(DbfFile::open(env.path(QStringLiteral("M.DBF")), true), EDatabaseError);
}

// A table whose size is not the one its header gives is damaged: the
// counted records, then the end mark 0x1A or nothing, are a sound file.
TEST_F(DbfFileTest, CheckSizeRefusesACountThatDisagreesWithTheFile)
{
    const QByteArray facar = readAll(nrvtest::fixturePath(QStringLiteral("dbase/FACAR.DBF")));
    const QByteArray facre = readAll(nrvtest::fixturePath(QStringLiteral("dbase/FACRE.DBF")));
    ASSERT_TRUE(facar.endsWith('\x1a'));
    // Rewrites the 32-bit record count at bytes 4 to 7, low byte first.
    auto cuenta = [&](quint32 n) {
        QByteArray b = facar;
        for (int i = 0; i < 4; ++i)
            b[4 + i] = char((n >> (8 * i)) & 0xFF);
        return b;
    };
    const struct {
        const char* name;
        QByteArray bytes;
        bool sound;
    } cases[] = {
        {"genuine, with its end mark", facar, true},
        {"genuine group table", facre, true},
        {"without the end mark", facar.chopped(1), true},
        {"counts half of the records", cuenta(3), false},
        {"counts none of them", cuenta(0), false},
        {"a byte after the end mark", facar + "\x1a", false},
        {"another byte where the end mark goes", facar.chopped(1) + " ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = env.path(QStringLiteral("SIZE.DBF"));
        writeAll(p, c.bytes);
        // The open itself succeeds in every case, and only checkSize judges the size. A count
        // below the records present, a byte after the end mark or another byte in its place leaves
        // the size disagreeing with the header.
        auto t = DbfFile::open(p, true);
        if (c.sound) {
            EXPECT_NO_THROW(t->checkSize());
            continue;
        }
        try {
            t->checkSize();
            ADD_FAILURE() << "taken as sound";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.kind(), ErrKind::Io);
            EXPECT_TRUE(e.Message().contains(QStringLiteral("is damaged"))) << e.Message().toStdString();
        }
    }
}

// A stored value that does not read as its field's kind reads as null and
// is reported with its text; a blank value is null and no fault.
TEST_F(DbfFileTest, ValuesThatDoNotReadAsTheirKindAreReported)
{
    const QString path = env.path(QStringLiteral("MALOS.DBF"));
    const QList<DbfField> campos = {{QStringLiteral("CANT"), 'N', 6, 0},
                                    {QStringLiteral("PVP"), 'F', 8, 2},
                                    {QStringLiteral("FECHA"), 'D', 8, 0},
                                    {QStringLiteral("OK"), 'L', 1, 0},
                                    {QStringLiteral("NOM"), 'C', 4, 0}};
    // Each case puts some bytes into one field of a one-record file. Unreadable bytes give null
    // plus an entry with the field number and the trimmed text, while blanks and the no-value
    // forms give their value with no entry.
    const struct {
        const char* name;
        int field;
        QByteArray stored;
        Value value;
        bool unreadable;
    } cases[] = {
        {"letters in an integer", 0, "   ABC", Value(), true},
        {"letters in a float", 1, "     ABC", Value(), true},
        {"a decimal comma", 1, "    1,50", Value(), true},
        {"decimals in an integer read rounded", 0, "   2.6", Value(qint64(3)), false},
        {"a blank number", 0, "      ", Value(), false},
        {"a date that is none", 2, "20011332", Value(), true},
        {"zeros for no date", 2, "00000000", Value(), false},
        {"a logical of another letter", 3, "X", Value(), true},
        {"a logical not set", 3, "?", Value(), false},
        {"any text", 4, "A\x01 ", Value(QStringLiteral("A\x01")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // A fresh file for each case, so earlier patches do not carry over.
            auto t = DbfFile::create(path, campos);
            t->appendRecord({Value(qint64(1)), Value(2.5), Value(QDate(2001, 2, 3)), Value(true), Value("ab")});
        }
        QByteArray bytes = readAll(path);
        // The field's byte offset is the header size, the deletion flag and the widths of the
        // fields before it; for example, FECHA sits at header + 1 + 6 + 8.
        int at = 1;
        for (int i = 0; i < c.field; ++i)
            at += campos[i].length;
        {
            auto t = DbfFile::open(path, true);
            at += t->headerSize();
        }
        // The replacement overwrites exactly the stored length, and each case gives the field's
        // full width.
        bytes.replace(at, c.stored.size(), c.stored);
        writeAll(path, bytes);

        auto t = DbfFile::open(path, true);
        const QList<DbfUnreadable> esperado =
            c.unreadable ? QList<DbfUnreadable>{{c.field, QString::fromLatin1(c.stored.trimmed())}}
                         : QList<DbfUnreadable>{};
        // Starting with an entry for field 9 checks that readRecord replaces the list rather than
        // appending to it.
        QList<DbfUnreadable> malos{{9, QStringLiteral("left from before")}};
        const QList<Value> v = t->readRecord(1, &malos);
        EXPECT_EQ(v[c.field], c.value);
        EXPECT_EQ(malos, esperado);
        int visitados = 0;
        // A checked scan visits the single record and hands it the same values and unreadable list
        // that readRecord gave.
        t->scanChecked([&](quint32, bool, const QList<Value>& valores, const QList<DbfUnreadable>& m) {
            ++visitados;
            EXPECT_EQ(valores, v);
            EXPECT_EQ(m, esperado);
        });
        EXPECT_EQ(visitados, 1);
        // The other fields read as they were written.
        EXPECT_EQ(v[4].toString(), c.field == 4 ? c.value.toString() : QStringLiteral("ab"));
    }
}

// A scan of some fields gives each record's values of those fields as a
// whole read of the record gives them, and their unreadable ones: values
// repeated from one record to the next, changing, not reading, not
// reading again with other bytes, then reading again; a visitor that
// keeps the lists it is handed keeps each record's own.
TEST_F(DbfFileTest, AScanOfSomeFieldsReadsAsWholeRecordsDo)
{
    const QString path = env.path(QStringLiteral("PARTE.DBF"));
    {
        auto t = DbfFile::create(path, {{QStringLiteral("CANT"), 'N', 4, 0},
                                        {QStringLiteral("PVP"), 'F', 8, 2},
                                        {QStringLiteral("NOM"), 'C', 6, 0},
                                        {QStringLiteral("FECHA"), 'D', 8, 0},
                                        {QStringLiteral("OK"), 'L', 1, 0}});
        // Values repeat in runs: CANT is i/3 (0, 0, 0, 1, …), PVP is 1.25 * (i/2), NOM changes
        // after the sixth record, FECHA changes every four records, and OK is true for records 1,
        // 6 and 11.
        for (int i = 0; i < 12; ++i)
            t->appendRecord({Value(qint64(i / 3)), Value(1.25 * (i / 2)), Value(i < 6 ? "ÑU" : "ab"),
                             Value(QDate(2001, 2, 1 + i / 4)), Value(i % 5 == 0)});
        t->setDeleted(4, true);
    }
    // Stored bytes that do not read, in runs of equal and of other bytes.
    QByteArray bytes = readAll(path);
    {
        auto t = DbfFile::open(path, true);
        // Overwrites bytes in the copied file at offset at within record recno, which is header +
        // (recno - 1) * record size + at.
        const auto pon = [&](quint32 recno, int at, const QByteArray& b) {
            bytes.replace(int(t->headerSize() + qint64(recno - 1) * t->recordSize() + at), b.size(), b);
        };
        // CANT (offset 1) of records 5 and 6 gets the same unreadable bytes and record 8 different
        // ones. PVP (offset 5) of records 6 and 7 gets the same unreadable bytes, and FECHA
        // (offset 1 + 4 + 8 + 6 = 19) of record 10 gets a date that is none.
        for (quint32 r : {5u, 6u, 8u})
            pon(r, 1, r == 8 ? " X2 " : " X1 ");
        for (quint32 r : {6u, 7u})
            pon(r, 5, "   ABCDE");
        pon(10, 19, "20011332");
    }
    writeAll(path, bytes);

    auto t = DbfFile::open(path, true);
    // The reference is a whole read of each record together with its unreadable list.
    std::vector<QList<Value>> enteros;
    std::vector<QList<DbfUnreadable>> malosEnteros;
    for (quint32 r = 1; r <= t->recordCount(); ++r) {
        QList<DbfUnreadable> m;
        enteros.push_back(t->readRecord(r, &m));
        malosEnteros.push_back(m);
    }
    const struct {
        const char* nombre;
        QList<int> campos;
    } casos[] = {{"every field", {0, 1, 2, 3, 4}}, {"one", {0}}, {"out of order, one twice", {3, 1, 3}}, {"none", {}}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        std::vector<QList<Value>> guardados;
        std::vector<QList<DbfUnreadable>> malosGuardados;
        std::vector<bool> borrados;
        quint32 siguiente = 1;
        // The visitor stores copies of what it is handed, so later records must not change the
        // lists kept for earlier ones, and record numbers must come in order from 1.
        t->scanColumns(c.campos,
                       [&](quint32 recno, bool borrado, const QList<Value>& v, const QList<DbfUnreadable>& m) {
                           EXPECT_EQ(recno, siguiente++);
                           guardados.push_back(v);
                           malosGuardados.push_back(m);
                           borrados.push_back(borrado);
                       });
        ASSERT_EQ(guardados.size(), enteros.size());
        for (std::size_t i = 0; i < enteros.size(); ++i) {
            SCOPED_TRACE(i + 1);
            // Only record 4, at index 3, is deleted.
            EXPECT_EQ(borrados[i], i == 3);
            // Fields not asked for are expected as default null values at their positions. Asked
            // fields and their unreadable entries equal those of the whole read, and a field asked
            // twice counts once.
            QList<Value> esperado(enteros[i].size());
            QList<DbfUnreadable> malos;
            for (int f = 0; f < esperado.size(); ++f)
                if (c.campos.contains(f))
                    esperado[f] = enteros[i][f];
            for (const DbfUnreadable& m : malosEnteros[i])
                if (c.campos.contains(m.field))
                    malos << m;
            EXPECT_EQ(guardados[i], esperado);
            EXPECT_EQ(malosGuardados[i], malos);
        }
    }
    // A field number past the five fields is refused.
    EXPECT_THROW(t->scanColumns({5}, [](quint32, bool, const QList<Value>&, const QList<DbfUnreadable>&) {}),
                 EDatabaseError);
}

// A number with decimals reads as the full parser reads its text, to the
// last bit: plain decimals of up to fifteen digits and every other form.
TEST_F(DbfFileTest, DecimalsReadAsTheFullParserReadsThem)
{
    // The fixed texts cover signs, leading zeros, 15 and 16 digits, a tiny fraction, a bare or
    // leading point, an exponent and malformed forms. The random ones add 3000 decimals of 1 to 17
    // digits, a quarter of them negative, with the point placed before digit punto when punto is
    // above 0.
    QList<QByteArray> textos = {"0",
                                "-0",
                                "0.1",
                                "-0.00",
                                "1234.5",
                                "00012.50",
                                "99999999999999.9",
                                "999999999999999",
                                "1234567890123456",
                                "0.000000000000001",
                                "1.",
                                ".5",
                                "+1",
                                "1e5",
                                "-",
                                "--1",
                                "1.2.3",
                                "12 3",
                                "1-"};
    // A fixed seed gives the same texts on every run.
    std::mt19937 azar(20);
    for (int i = 0; i < 3000; ++i) {
        QByteArray t = azar() % 4 == 0 ? "-" : "";
        const int cifras = 1 + int(azar() % 17);
        const int punto = int(azar() % (cifras + 1));
        for (int d = 0; d < cifras; ++d) {
            if (d == punto && d > 0)
                t += '.';
            t += char('0' + azar() % 10);
        }
        textos << t;
    }
    const QString path = env.path(QStringLiteral("DECIMAL.DBF"));
    {
        // An F field of width 20 with 4 decimals. Every record starts null, and its text is
        // written into the cell afterwards, right-justified to 20 bytes.
        auto t = DbfFile::create(path, {{QStringLiteral("V"), 'F', 20, 4}});
        for (int i = 0; i < textos.size(); ++i)
            t->appendRecord({Value()});
    }
    QByteArray bytes = readAll(path);
    {
        auto t = DbfFile::open(path, true);
        for (int i = 0; i < textos.size(); ++i)
            bytes.replace(int(t->headerSize() + qint64(i) * t->recordSize() + 1), 20, textos[i].rightJustified(20));
    }
    writeAll(path, bytes);
    auto t = DbfFile::open(path, true);
    for (int i = 0; i < textos.size(); ++i) {
        SCOPED_TRACE(textos[i].constData());
        bool ok = false;
        const double d = QByteArrayView(textos[i]).toDouble(&ok);
        const Value v = t->readValue(quint32(i + 1), 0);
        if (!ok || !std::isfinite(d)) {
            EXPECT_TRUE(v.isNull());
            continue;
        }
        ASSERT_EQ(v.kind(), Value::Kind::Float);
        // Comparing bit patterns demands the same double to the last bit and tells 0 apart from
        // -0.
        EXPECT_EQ(std::bit_cast<quint64>(v.toDouble()), std::bit_cast<quint64>(d)) << v.toDouble() << " " << d;
    }
}

TEST_F(DbfFileTest, InvalidDescriptorsRefused)
{
    const struct {
        const char* name;
        DbfField f;
    } cases[] = {
        {"name too long", {QStringLiteral("NOMBRELARGO"), 'C', 5, 0}},
        {"name with a blank", {QStringLiteral("MI CAMPO"), 'C', 5, 0}},
        {"text too long", {QStringLiteral("T"), 'C', 255, 0}},
        {"numeric too wide", {QStringLiteral("N"), 'N', 21, 0}},
        {"decimals too many", {QStringLiteral("N"), 'N', 4, 3}},
        {"date of 6", {QStringLiteral("D"), 'D', 6, 0}},
        {"unknown type", {QStringLiteral("X"), 'I', 4, 0}},
    };
    // Each bad descriptor is refused at create, and no file is left behind.
    for (const auto& c : cases) {
        EXPECT_THROW(DbfFile::create(env.path(QStringLiteral("X.DBF")), {c.f}), EDatabaseError) << c.name;
        EXPECT_FALSE(env.exists(QStringLiteral("X.DBF"))) << c.name;
    }
    // Two field names that differ only in case are refused as duplicates.
    EXPECT_THROW(DbfFile::create(env.path(QStringLiteral("X.DBF")),
                                 {{QStringLiteral("A"), 'C', 1, 0}, {QStringLiteral("a"), 'C', 1, 0}}),
                 EDatabaseError);
}

// Another workstation's append shows after refresh().
TEST_F(DbfFileTest, RefreshSeesOtherAppends)
{
    const QString path = nrvtest::copyFixture(QStringLiteral("dbase/FACRE.DBF"), env.dataDir());
    auto reader = DbfFile::open(path, true);
    // Two DbfFile objects on one path, one read-only and one writable.
    auto writer = DbfFile::open(path, false);
    QList<Value> r = writer->readRecord(1);
    writer->appendRecord(r);
    // The reader keeps the count it read at open until refresh re-reads the header.
    EXPECT_EQ(reader->recordCount(), 4u);
    reader->refresh();
    EXPECT_EQ(reader->recordCount(), 5u);
    EXPECT_EQ(reader->readRecord(5)[3].toString(), QStringLiteral("ORDINARIAS"));
}

// With the file size capped, as a full disk does, an append that does not
// fit raises the engine error and leaves the files as they were: every
// append that returned is in the file under its own number, and nothing else.
TEST_F(DbfFileTest, AppendsPastAFileSizeCapRaise)
{
    const struct {
        const char* name;
        QList<DbfField> fields;
    } cases[] = {
        {"record", {{QStringLiteral("ID"), 'N', 6, 0}, {QStringLiteral("TEXTO"), 'C', 100, 0}}},
        {"memo", {{QStringLiteral("ID"), 'N', 6, 0}, {QStringLiteral("NOTA"), 'M', 10, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = env.path(QStringLiteral("LLENO.DBF"));
        auto t = DbfFile::create(path, c.fields);
        // "Nota 4;" repeated eight times is 56 characters, which fits the 100-wide text field.
        auto value = [](int i) { return Value(QStringLiteral("Nota %1;").arg(i).repeated(8)); };
        for (int i = 1; i <= 3; ++i)
            t->appendRecord({Value(qint64(i)), value(i)});
        // For the record-only table the memo path names no file and QFile::size gives 0, so
        // biggest is then the .DBF size.
        const qint64 biggest = std::max(QFile(path).size(), QFile(DbfFile::memoPath(path)).size());

        std::vector<quint32> returned;
        int refused = 0;
        {
            // Room for about ten more records (or memo blocks).
            rlimit keep{};
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &keep), 0);
            rlimit cap = keep;
            // The cap leaves 5120 bytes beyond the larger of the two files.
            cap.rlim_cur = rlim_t(biggest + 10 * 512);
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cap), 0);
            // A write past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process.
            // With the signal ignored, the write fails instead, and the driver must report that as
            // an Io error. The scope guard restores the limit and handler when the block ends,
            // even if an assertion returns early.
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            const auto restore = qScopeGuard([&] {
                setrlimit(RLIMIT_FSIZE, &keep);
                std::signal(SIGXFSZ, oldHandler);
            });
            // 250 appends, far more than the cap admits, so the later ones are refused.
            for (int i = 4; i < 4 + 50 * 5; ++i) {
                try {
                    returned.push_back(t->appendRecord({Value(qint64(i)), value(i)}));
                } catch (const EDatabaseError& e) {
                    EXPECT_EQ(e.kind(), ErrKind::Io);
                    ++refused;
                }
            }
        }
        EXPECT_GT(refused, 0);
        ASSERT_FALSE(returned.empty());
        for (size_t k = 0; k < returned.size(); ++k)
            EXPECT_EQ(returned[k], 4 + k) << "each append its own number";
        t.reset();
        auto again = DbfFile::open(path, true);
        // After reopening, the header counts 3 plus the accepted appends, no records lie past the
        // count, and the size is exactly the header, the records and the end mark.
        EXPECT_EQ(again->recordCount(), 3 + returned.size());
        EXPECT_EQ(again->uncountedRecords(), 0u);
        EXPECT_EQ(QFile(path).size(), again->headerSize() + qint64(again->recordCount()) * again->recordSize() + 1);
        for (quint32 r = 1; r <= again->recordCount(); ++r) {
            const QList<Value> v = again->readRecord(r);
            // Each record's ID equals its number, and its text is the one its append wrote.
            EXPECT_EQ(v[0].toInt(), r);
            EXPECT_EQ(v[1].toString(), value(int(r)).toString());
        }
    }
}

// Every read and write of the driver is one call of the engine's fault
// seam: a fault at each call of a write in turn raises the engine error and
// leaves the table file as it was, until the write needs no more calls.
TEST_F(DbfFileTest, AFaultAtAnyCallLeavesTheTableAsItWas)
{
    const QString path = env.path(QStringLiteral("SEAM.DBF"));
    const struct {
        const char* name;
        std::function<void(DbfFile&)> act;
    } cases[] = {
        {"append",
         [](DbfFile& t) {
             t.appendRecord({Value(qint64(3)), Value(QStringLiteral("nueva"))});
         }},
        {"write",
         [](DbfFile& t) {
             t.writeRecord(1, {Value(qint64(1)), Value(QStringLiteral("otra nota"))});
         }},
        {"delete", [](DbfFile& t) { t.setDeleted(2, true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // n counts which driver call fails. Each round builds a fresh two-record table, arms a
        // fault at call n, runs the write, and calls failIoAfter with 0 before the checks.
        int n = 1;
        for (;; ++n) {
            SCOPED_TRACE(n);
            // Bounds the search so that a write that never completes cannot loop forever.
            ASSERT_LT(n, 50);
            auto t = DbfFile::create(path, {{QStringLiteral("ID"), 'N', 4, 0}, {QStringLiteral("NOTA"), 'M', 10, 0}});
            t->appendRecord({Value(qint64(1)), Value(QStringLiteral("uno"))});
            t->appendRecord({Value(qint64(2)), Value(QStringLiteral("dos"))});
            const QByteArray before = readAll(path);
            const int fired = faults::fired();
            faults::failIoAfter(n);
            bool threw = false;
            try {
                c.act(*t);
            } catch (const EDatabaseError& e) {
                threw = true;
                EXPECT_EQ(e.kind(), ErrKind::Io);
            }
            faults::failIoAfter(0);
            // fired() rising by exactly one means call n was reached and failed; the write must
            // then have thrown, and otherwise it must have completed.
            const bool fault = faults::fired() == fired + 1;
            EXPECT_EQ(threw, fault);
            t.reset();
            auto again = DbfFile::open(path, true);
            // Either way, the reopened file has no uncounted records and each record's ID equals
            // its number.
            EXPECT_EQ(again->uncountedRecords(), 0u);
            for (quint32 r = 1; r <= again->recordCount(); ++r)
                EXPECT_EQ(again->readRecord(r)[0].toInt(), r);
            // The first n by which the write completes ends the loop. Every earlier n must leave
            // the table file byte for byte as before.
            if (!fault)
                break;
            EXPECT_EQ(readAll(path), before);
        }
        // n above 1 means at least one fault was actually injected into the write.
        EXPECT_GT(n, 1) << "the first call of the write failed";
    }
}

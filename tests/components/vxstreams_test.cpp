// Named-stream container: file bytes, names, operations, damage and saving.
#include "components/VXStreamCol.h"

#include "tests/support/Lha.h"
#include "tests/support/TestEnv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace nrv;
using nrvtest::lhaCompress;
using nrvtest::lhaExpand;

namespace {

// Tests for TVXStreams, a container of named byte streams, covering what its saved files look
// like, how streams are added, read, removed and looked up, and how damaged or unreadable input is
// handled. A saved file starts with two flag bytes: '&' first for compressed and '*' second for
// enciphered, otherwise a space. The plain body follows: the 8 Goodbytes signature, a 32-bit
// little-endian entry count, then one record per stream. The helpers build expected plain bodies
// byte by byte and pass data through QBuffer. Each test uses its own container; file tests get a
// data directory from the EnvTest fixture.
QByteArray le32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Builds one record: 16-bit little-endian name length, name bytes, 32-bit little-endian data size,
// then the data. For example, entry("a", "1") gives 01 00 61 01 00 00 00 31, eight bytes.
QByteArray entry(const QByteArray& name, const QByteArray& data)
{
    QByteArray b(2, '\0');
    qToLittleEndian(quint16(name.size()), b.data());
    return b + name + le32(qint32(data.size())) + data;
}

// Records are appended in the order given and are not sorted, so callers list them as the
// container would write them. A count of 0 or more replaces the real entry count, which lets tests
// claim more entries than are present.
QByteArray plainOf(const QList<QPair<QByteArray, QByteArray>>& entries, qint32 count = -1)
{
    QByteArray b = QByteArray(Goodbytes, 8) + le32(count < 0 ? qint32(entries.size()) : count);
    for (const auto& e : entries)
        b += entry(e.first, e.second);
    return b;
}

// The data is taken by value so the QBuffer has its own array to read from.
void add(TVXStreams& c, const QString& name, QByteArray data)
{
    QBuffer b(&data);
    b.open(QIODevice::ReadOnly);
    c.AddStream(name, &b);
}

// The buffer is opened read-write and empty, so GetStream writes from position 0.
QByteArray get(TVXStreams& c, const QString& name)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::ReadWrite);
    c.GetStream(name, &b);
    return out;
}

QByteArray save(TVXStreams& c)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    c.SaveToStream(&b);
    return out;
}

void load(TVXStreams& c, QByteArray bytes)
{
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    c.LoadFromStream(&b);
}

// EXPECT is used instead of ASSERT because gtest's fatal assertions can only be used in functions
// that return void.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

} // namespace

TEST(VXStreams, EmptyContainerFile)
{
    TVXStreams c;
    // A new container defaults to compressed and not enciphered.
    EXPECT_TRUE(c.Compressed());
    EXPECT_FALSE(c.Encrypted());
    const QByteArray file = save(c);
    ASSERT_GE(file.size(), 6);
    // The two flag bytes are '&' and a space. The next four bytes read as little-endian 12, which
    // is the size of the empty plain body: 8 signature bytes plus a zero count.
    EXPECT_EQ(file.left(6), QByteArray::fromHex("26200C000000"));
    EXPECT_EQ(lhaExpand(file.mid(2)), plainOf({}));

    TVXStreams back;
    add(back, "previo", "x");
    // Loading replaces what was already there, so the "previo" stream is gone afterwards.
    load(back, file);
    EXPECT_EQ(back.StreamList().Count(), 0);
    EXPECT_TRUE(back.Compressed());
}

TEST(VXStreams, PlainContainerBytes)
{
    TVXStreams c;
    add(c, "b", "22");
    add(c, QStringLiteral("Artículos"), "art");
    add(c, "Vacio", QByteArray());
    add(c, "a", "1");
    QByteArray plain;
    QBuffer b(&plain);
    b.open(QIODevice::WriteOnly);
    // SaveToStreamNor writes only the plain body. Entries are sorted by name ignoring case ("a",
    // "Artículos", "b", "Vacio"), and names are stored as single bytes, so í becomes ED.
    c.SaveToStreamNor(&b);
    EXPECT_EQ(plain, plainOf({{"a", "1"},
                              {"Art\xED"
                               "culos",
                               "art"},
                              {"b", "22"},
                              {"Vacio", ""}}));

    c.SetCompressed(false);
    const QByteArray file = save(c);
    // With compression off, the file is just the two space flags followed by the plain body
    // unchanged.
    EXPECT_EQ(file, QByteArray("  ") + plain);
}

TEST(VXStreams, RoundTripsKeepStreamsAndFlags)
{
    struct Case {
        const char* name;
        bool compressed;
        bool encrypted;
        QString key;
        QByteArray flags; // as written
    };
    // In the last case encryption is requested but there is no key, so the file is written with a
    // space in the cipher flag and is read back as not enciphered.
    const Case cases[] = {
        {"compressed", true, false, QString(), "& "},
        {"plain", false, false, QString(), "  "},
        {"compressed and enciphered", true, true, QStringLiteral("clave"), "&*"},
        {"plain and enciphered", false, true, QStringLiteral("otra clave"), " *"},
        {"cipher asked without a key", true, true, QString(), "& "},
    };
    // A 1 MiB buffer with a varying byte pattern, so compression and the cipher are tested on a
    // large payload that is not constant.
    QByteArray big(1024 * 1024, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((quint32(i) * 7919u) >> 5);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TVXStreams c;
        c.SetCompressed(k.compressed);
        c.SetEncrypted(k.encrypted);
        c.SetKey(k.key);
        add(c, QStringLiteral("Rotación"), "plantilla de rotación");
        add(c, "Tipos de Receta", big);
        add(c, "Vacio", QByteArray());
        const QByteArray file = save(c);
        EXPECT_EQ(file.left(2), k.flags);

        TVXStreams back;
        // The reader is given the same key up front, so loading can decipher without calling the
        // ask-for-key callback.
        back.SetKey(k.key);
        load(back, file);
        EXPECT_EQ(back.StreamList().Names(), (QStringList{QStringLiteral("Rotación"), "Tipos de Receta", "Vacio"}));
        // The lookup succeeds because names match ignoring case, and that includes accented
        // letters such as Ó.
        EXPECT_EQ(get(back, QStringLiteral("ROTACIÓN")), QByteArray("plantilla de rotación"));
        EXPECT_EQ(get(back, "tipos de receta"), big);
        EXPECT_EQ(get(back, "Vacio"), QByteArray());
        EXPECT_EQ(back.Compressed(), k.compressed);
        // The cipher state after loading follows the flag that was written, not the one that was
        // requested.
        EXPECT_EQ(back.Encrypted(), k.flags.at(1) == '*');
        EXPECT_EQ(save(back).left(2), k.flags);
    }
}

TEST(VXStreams, EncipheredBodyAndAskedKey)
{
    TVXStreams c;
    c.SetEncrypted(true);
    c.SetKey("clave");
    add(c, "Listado", "contenido");
    const QByteArray file = save(c);
    // The enciphered body is padded to a multiple of 8 bytes.
    EXPECT_EQ((file.size() - 2) % 8, 0);

    // The body is the padded, enciphered compressed form.
    QByteArray body = file.mid(2);
    DecryptStream(body, "clave");
    EXPECT_EQ(lhaExpand(body), plainOf({{"Listado", "contenido"}}));

    int asked = 0;
    TVXStreams back;
    back.SetKey("ignorada");
    // The callback is still called once even though a key was already set. The key it returns
    // replaces the stored key.
    back.SetOnAskForKey([&](TVXStreams* sender) {
        EXPECT_EQ(sender, &back);
        ++asked;
        return QStringLiteral("clave");
    });
    load(back, file);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(back.Key(), QStringLiteral("clave"));
    EXPECT_EQ(get(back, "listado"), QByteArray("contenido"));
}

TEST(VXStreams, NamesIgnoreCaseAndKeepFirstSpelling)
{
    TVXStreams c;
    add(c, "Listado", "uno");
    // A name that differs only in case replaces the data but keeps the spelling it was first added
    // with, so the count stays at 3.
    add(c, "LISTADO", "dos");
    add(c, "mutuas", "m");
    add(c, "Artículos", "a");
    ASSERT_EQ(c.StreamList().Count(), 3);
    EXPECT_EQ(c.StreamList().Names(), (QStringList{QStringLiteral("Artículos"), "Listado", "mutuas"}));
    EXPECT_EQ(get(c, "listado"), QByteArray("dos"));
    // IndexOf gives the position in the sorted list, ignoring case: Artículos 0, Listado 1, mutuas
    // 2.
    EXPECT_EQ(c.StreamList().IndexOf("MUTUAS"), 2);
    EXPECT_EQ(c.StreamList().IndexOf("otro"), -1);
    // Text ends every name with a newline, including the last one.
    EXPECT_EQ(c.StreamList().Text(), QStringLiteral("Artículos\nListado\nmutuas\n"));
}

TEST(VXStreams, AddGetRemoveEdgeCases)
{
    TVXStreams c;
    // AddStream copies the whole source, whatever its position.
    QByteArray src = "completo";
    QBuffer in(&src);
    in.open(QIODevice::ReadOnly);
    in.seek(5);
    // Even though the source is positioned at 5, the whole "completo" is stored.
    c.AddStream("A", &in);
    EXPECT_EQ(get(c, "A"), QByteArray("completo"));
    // An empty name and a null device are both ignored, so only "A" is stored.
    c.AddStream("", &in);
    c.AddStream("B", nullptr);
    EXPECT_EQ(c.StreamList().Count(), 1);

    struct GetCase {
        const char* name;
        QString key;
        QByteArray before;
        int position;
        QByteArray after;
    };
    // GetStream writes at the device's current position and overwrites bytes there. For example,
    // at position 2 in a 16-byte buffer the 8 bytes "completo" replace positions 2 to 9. An absent
    // name or an empty name writes nothing.
    const GetCase gets[] = {
        {"present, written at the position", "a", "xyz", 3, "xyzcompleto"},
        {"present, over the middle", "A", "0123456789abcdef", 2, "01completoabcdef"},
        {"absent", "nada", "xyz", 2, "xyz"},
        {"empty name", "", "xyz", 2, "xyz"},
    };
    for (const GetCase& g : gets) {
        SCOPED_TRACE(g.name);
        QByteArray dest = g.before;
        QBuffer b(&dest);
        b.open(QIODevice::ReadWrite);
        b.seek(g.position);
        c.GetStream(g.key, &b);
        EXPECT_EQ(dest, g.after);
        // With any non-empty name, even an absent one, the device position ends at 0. With an
        // empty name the position is left where it was.
        EXPECT_EQ(b.pos(), QString(g.key).isEmpty() ? g.position : 0);
    }

    // Removing a name that is absent or empty does nothing.
    c.RemoveStream("nada");
    c.RemoveStream("");
    EXPECT_EQ(c.StreamList().Count(), 1);
    c.RemoveStream("a");
    EXPECT_EQ(c.StreamList().Count(), 0);
    add(c, "x", "1");
    add(c, "y", "2");
    c.ClearStreams();
    EXPECT_EQ(c.StreamList().Count(), 0);
}

TEST(VXStreams, NamesThatCannotBeStored)
{
    TVXStreams c;
    add(c, "bueno", "1");
    // Ω has no single-byte Windows-1252 form. A 65536-character name does not fit the 16-bit
    // length field, but 65535 characters do.
    EXPECT_THROW(add(c, QStringLiteral("Ω"), "x"), EEncodingError);
    EXPECT_THROW(add(c, QString(65536, u'a'), "x"), Exception);
    add(c, QString(65535, u'a'), "largo");
    EXPECT_EQ(c.StreamList().Count(), 2);
}

TEST(VXStreams, UncompressedFileStaysUncompressed)
{
    const QByteArray file = QByteArray("  ") + plainOf({{"Tramos", "t"}});
    TVXStreams c;
    load(c, file);
    EXPECT_FALSE(c.Compressed());
    EXPECT_EQ(save(c), file);
    // Turning compression on after loading a plain file compresses the same plain body.
    c.SetCompressed(true);
    const QByteArray again = save(c);
    EXPECT_EQ(again.left(2), QByteArray("& "));
    EXPECT_EQ(lhaExpand(again.mid(2)), file.mid(2));

    // Any flag byte but 26h / 2Ah reads as "not".
    TVXStreams other;
    // 'x' and '!' count as neither compressed nor enciphered, so the body is read as plain.
    load(other, QByteArray("x!") + plainOf({{"Tramos", "t"}}));
    EXPECT_FALSE(other.Compressed());
    EXPECT_FALSE(other.Encrypted());
    EXPECT_EQ(get(other, "tramos"), QByteArray("t"));
}

TEST(VXStreams, NameBytesSurviveLoadAndSave)
{
    // 81h has no character in Windows-1252; the stored bytes are written back.
    const QByteArray file = QByteArray("  ") + plainOf({{"a\x81"
                                                         "b",
                                                         "1"},
                                                        {"Mutuas", "2"}});
    TVXStreams c;
    load(c, file);
    // The raw stored name bytes come back out exactly, so the saved file matches the loaded one
    // byte for byte.
    EXPECT_EQ(save(c), file);
}

TEST(VXStreams, DamagedFilesAreReportedAndChangeNothing)
{
    struct Case {
        const char* name;
        QByteArray file;
        QString askedKey;
    };
    const QByteArray good = plainOf({{"Mutuas", "datos de mutuas"}, {"Tramos", "tramos"}});
    QByteArray badBits = QByteArray("& ") + lhaCompress(good);
    // Byte 8 is the seventh byte of the compressed data; XOR with 5A corrupts it.
    badBits[8] = char(badBits[8] ^ 0x5A);
    QByteArray enciphered;
    {
        TVXStreams e;
        e.SetEncrypted(true);
        e.SetKey("clave");
        add(e, "Mutuas", "datos");
        enciphered = save(e);
    }
    QByteArray badLength = enciphered;
    // Cutting 3 bytes makes the enciphered body no longer a multiple of 8.
    badLength.chop(3);
    QByteArray badSize = plainOf({{"Mutuas", "datos"}});
    // Offset 20 is 12 header bytes plus the 2-byte name length plus the 6 bytes of "Mutuas", which
    // is where the data size field sits; it is set to -5.
    qToLittleEndian(qint32(-5), badSize.data() + 12 + 2 + 6);

    // Each case must throw ECorruptFile with the fixed message and fire OnCorrupt exactly once.
    // The earlier stream, the compression setting and the key "antes" must all be unchanged, even
    // when a different key was supplied through the callback.
    const Case cases[] = {
        {"empty file", QByteArray(), {}},
        {"one byte", QByteArray("&"), {}},
        {"flags only, compressed", QByteArray("& "), {}},
        {"flags only, plain", QByteArray("  "), {}},
        {"body under 8 bytes", QByteArray("  ") + QByteArray(Goodbytes, 7), {}},
        {"signature only", QByteArray("  ") + QByteArray(Goodbytes, 8), {}},
        {"wrong signature, plain", QByteArray("  ") + QByteArray(8, '\x01') + le32(0), {}},
        {"wrong signature, compressed", QByteArray("& ") + lhaCompress(QByteArray(8, '\x07') + le32(0)), {}},
        {"entries missing", QByteArray("  ") + plainOf({{"Mutuas", "x"}}, 2), {}},
        {"data beyond the end", QByteArray("  ") + plainOf({{"Mutuas", "xyz"}}).chopped(1), {}},
        {"name beyond the end",
         QByteArray("  ") + plainOf({}, 1) +
             QByteArray("\x09\x00"
                        "abc",
                        5),
         {}},
        {"negative size", QByteArray("  ") + badSize, {}},
        {"damaged compressed bits", badBits, {}},
        {"compressed but not expandable", QByteArray("& ") + good, {}},
        {"wrong key", enciphered, "mala"},
        {"empty asked key", enciphered, ""},
        {"enciphered length cut", badLength, "clave"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TVXStreams c;
        // Compression is set to something other than the default, so any change made by a failed
        // load would show up.
        c.SetCompressed(false);
        c.SetKey("antes");
        add(c, "Previo", "contenido previo");
        int corrupt = 0;
        c.SetOnCorrupt([&](TVXStreams* sender) {
            EXPECT_EQ(sender, &c);
            ++corrupt;
        });
        c.SetOnAskForKey([&](TVXStreams*) { return k.askedKey; });
        try {
            load(c, k.file);
            ADD_FAILURE() << "loaded";
        } catch (const ECorruptFile& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("File is corrupt."));
        }
        EXPECT_EQ(corrupt, 1);
        EXPECT_EQ(c.StreamList().Names(), QStringList{"Previo"});
        EXPECT_EQ(get(c, "previo"), QByteArray("contenido previo"));
        EXPECT_FALSE(c.Compressed());
        EXPECT_EQ(c.Key(), QStringLiteral("antes"));
    }
}

TEST(VXStreams, CheckGoodAndStrings)
{
    TVXStreams c;
    int corrupt = 0;
    c.SetOnCorrupt([&](TVXStreams*) { ++corrupt; });
    QByteArray good = QByteArray(Goodbytes, 8) + "resto";
    QBuffer g(&good);
    g.open(QIODevice::ReadOnly);
    g.seek(6);
    // This passes even though the device is at 6 with only 7 bytes left, so the signature is
    // checked from the start of the device, not from the current position.
    c.CheckGood(&g);
    EXPECT_EQ(corrupt, 0);
    QByteArray bad = QByteArray(Goodbytes, 7) + 'x';
    QBuffer b(&bad);
    b.open(QIODevice::ReadOnly);
    EXPECT_THROW(c.CheckGood(&b), ECorruptFile);
    EXPECT_EQ(corrupt, 1);

    QByteArray s;
    QBuffer w(&s);
    w.open(QIODevice::ReadWrite);
    TVXStreams::WriteStr(&w, QStringLiteral("Año"));
    // The length 3 is written in 16-bit little-endian form, and ñ is stored as the single byte F1.
    EXPECT_EQ(s, QByteArray("\x03\x00"
                            "A\xF1o",
                            5));
    w.seek(0);
    EXPECT_EQ(TVXStreams::ReadStr(&w), QStringLiteral("Año"));
    // A second read at the end of the device fails with an I/O error, not a corruption error.
    EXPECT_THROW(TVXStreams::ReadStr(&w), EInOutError);
}

// The fixture supplies env, with a data directory and path helpers.
class VXStreamsFile : public nrvtest::EnvTest {};

TEST_F(VXStreamsFile, SaveAndLoadTheStoreFile)
{
    TVXStreams c;
    add(c, "Estadillo", "e");
    c.SaveToFile(env.path("Impresos.dat"));
    EXPECT_EQ(fileBytes(env.path("Impresos.dat")), save(c));

    // Names of the data directory are found without regard to case.
    TVXStreams back;
    // A name with different case still finds the existing file.
    back.LoadFromFile(env.path("IMPRESOS.DAT"));
    EXPECT_EQ(get(back, "estadillo"), QByteArray("e"));
    add(back, "Galenicos", "g");
    back.SaveToFile(env.path("impresos.dat"));
    // Saving under a lowercase name writes over the existing "Impresos.dat" instead of creating a
    // second file.
    EXPECT_EQ(QDir(env.dataDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"Impresos.dat"});
    EXPECT_EQ(fileBytes(env.path("Impresos.dat")), save(back));
}

TEST_F(VXStreamsFile, SavingKeepsModeAndLeavesNoTemporaryFile)
{
    TVXStreams c;
    add(c, "Revisión", "r");
    c.SaveToFile(env.path("Impresos.dat"));
    ASSERT_EQ(::chmod(QFile::encodeName(env.path("Impresos.dat")).constData(), 0664), 0);
    add(c, "Facturado", "f");
    c.SaveToFile(env.path("Impresos.dat"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(env.path("Impresos.dat")).constData(), &st), 0);
    // The mode set between the two saves is kept after the second save.
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    // Only the store itself is left in the directory, with no other files, hidden ones included.
    EXPECT_EQ(QDir(env.dataDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"Impresos.dat"});
}

TEST_F(VXStreamsFile, FailuresLeaveTheStoreAsItWas)
{
    TVXStreams c;
    add(c, "Mutuas", "m");
    c.SaveToFile(env.path("Impresos.dat"));
    const QByteArray before = fileBytes(env.path("Impresos.dat"));

    // A missing file is the file error; the content stays.
    EXPECT_THROW(c.LoadFromFile(env.path("falta.dat")), EInOutError);
    EXPECT_EQ(c.StreamList().Names(), QStringList{"Mutuas"});

    // A folder that cannot be written: the old file is untouched.
    const QString dir = env.dataDir();
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0500), 0);
    add(c, "Tramos", "t");
    // Root ignores directory permissions, so the failure is only checked for other users.
    if (::geteuid() != 0) {
        EXPECT_THROW(c.SaveToFile(env.path("Impresos.dat")), EInOutError);
        EXPECT_EQ(fileBytes(env.path("Impresos.dat")), before);
    }
    ::chmod(QFile::encodeName(dir).constData(), 0700);

    // A save into a missing folder fails the same way.
    EXPECT_THROW(c.SaveToFile(env.path("no/existe/Impresos.dat")), EInOutError);

    // A damaged store on disk stays as it is after a failed load.
    const QByteArray damaged = before.left(5);
    // Five bytes pass the flag check but are too short to be a valid body.
    env.writeFile("Impresos.dat", damaged);
    EXPECT_THROW(c.LoadFromFile(env.path("Impresos.dat")), ECorruptFile);
    EXPECT_EQ(fileBytes(env.path("Impresos.dat")), damaged);
    // The failed load leaves both the file on disk and the streams in memory unchanged.
    EXPECT_EQ(c.StreamList().Names(), (QStringList{"Mutuas", "Tramos"}));
}

TEST(VXStreams, DevicesThatCannotBeReadAreNoDamage)
{
    TVXStreams c;
    add(c, "Previo", "p");
    int corrupt = 0;
    c.SetOnCorrupt([&](TVXStreams*) { ++corrupt; });
    QByteArray bytes = QByteArray("  ") + plainOf({{"Nuevo", "n"}});
    // The buffer is never opened. All three calls report an I/O error, none of them reports
    // corruption, and the content is unchanged.
    QBuffer closed(&bytes);
    EXPECT_THROW(c.AddStream("Nuevo", &closed), EInOutError);
    EXPECT_THROW(c.LoadFromStream(&closed), EInOutError);
    EXPECT_THROW(c.LoadFromStreamNor(&closed), EInOutError);
    EXPECT_EQ(corrupt, 0);
    EXPECT_EQ(c.StreamList().Names(), QStringList{"Previo"});
}

TEST_F(VXStreamsFile, SavingThroughALinkReplacesItsTarget)
{
    QDir(env.dataDir()).mkdir("real");
    TVXStreams c;
    add(c, "Listado", "1");
    c.SaveToFile(env.path("real/Impresos.dat"));
    ASSERT_TRUE(QFile::link(env.path("real/Impresos.dat"), env.path("Impresos.dat")));
    add(c, "Mutuas", "2");
    c.SaveToFile(env.path("Impresos.dat"));
    // Saving through the link keeps the link as a link, and the new bytes end up in the file it
    // points to.
    EXPECT_TRUE(QFileInfo(env.path("Impresos.dat")).isSymLink());
    EXPECT_EQ(fileBytes(env.path("real/Impresos.dat")), save(c));
}

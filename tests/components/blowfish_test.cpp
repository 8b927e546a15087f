// Blowfish block transform, key schedule rules and the stream padding.
#include "components/VXStreamRoutines.h"

#include <QByteArray>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>

using namespace nrv;

namespace {

// Qt's fromHex skips characters that are not hex digits, so each table entry must be written as
// plain digit pairs.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The published vectors are big-endian halves; the routines read each half
// little-endian, so each 4-byte half is reversed on the way in and out.
QByteArray swapHalves(QByteArray block)
{
    // Only whole 4-byte halves are reversed; a tail shorter than 4 bytes is left as it is. For an
    // 8-byte vector, bytes 0–3 and 4–7 are each turned round.
    for (int off = 0; off + 4 <= block.size(); off += 4)
        std::reverse(block.begin() + off, block.begin() + off + 4);
    return block;
}

// Keys the shared Blowfish state that ecb, the ECB/CBC calls and Blowfish_Done all use. A null
// boxes pointer means the published tables. The tests show it returns false for a refused key and
// throws for a length outside 1..255.
bool init(const QByteArray& key, int rounds = 16, const TBlowfishBoxes* boxes = nullptr)
{
    return Blowfish_Init(reinterpret_cast<const quint8*>(key.constData()), int(key.size()), boxes, rounds);
}

// Takes its argument by value and enciphers that copy with whatever key the last init set. Only
// whole 8-byte blocks change.
QByteArray ecb(QByteArray data)
{
    Blowfish_ECBEncrypt(data.data(), data.size());
    return data;
}

class BlowfishTest : public ::testing::Test {
protected:
    void TearDown() override { Blowfish_Done(); }
};

struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Each entry holds key, plaintext and ciphertext in hex. The first nine use 8-byte keys, and the
// last four test how the key schedule handles other key lengths.
const Vector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    // Keys of other lengths: the schedule repeats the key bytes.
    {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
    {"F0E1", "FEDCBA9876543210", "E91D21C1D961A6D6"},
    {"F0E1D2C3", "FEDCBA9876543210", "BE1E639408640F05"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F", "FEDCBA9876543210", "93142887EE3BE15C"},
};

} // namespace

TEST_F(BlowfishTest, PublishedVectorsWithLittleEndianHalves)
{
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.key);
        ASSERT_TRUE(init(hex(v.key)));
        QByteArray block = swapHalves(hex(v.plain));
        Blowfish_ECBEncrypt(block.data(), block.size());
        // Both sides are compared as upper-case hex, so a mismatch prints as readable digits.
        EXPECT_EQ(block.toHex().toUpper(), swapHalves(hex(v.cipher)).toHex().toUpper());
        // Deciphering with the same schedule must give back the swapped plaintext, which checks
        // the inverse path for every vector.
        Blowfish_ECBDecrypt(block.data(), block.size());
        EXPECT_EQ(block, swapHalves(hex(v.plain)));
    }
}

TEST_F(BlowfishTest, EcbTouchesWholeBlocksOnly)
{
    ASSERT_TRUE(init("clave"));
    // 13 bytes are one 8-byte block plus a 5-byte tail. The tail must come out unchanged, as must
    // a 5-byte input with no whole block.
    const QByteArray plain = "0123456789abc"; // one block and a 5-byte tail
    const QByteArray out = ecb(plain);
    EXPECT_NE(out.left(8), plain.left(8));
    EXPECT_EQ(out.mid(8), plain.mid(8));
    EXPECT_EQ(ecb("short"), QByteArray("short"));
    // The first block enciphered alone gives the same bytes, so in ECB mode each block does not
    // depend on the others.
    EXPECT_EQ(out.left(8), ecb(plain.left(8)));
}

TEST_F(BlowfishTest, CbcChainsAcrossCalls)
{
    ASSERT_TRUE(init("clave"));
    const QByteArray plain = "ABCDEFGHijklmnop"; // two blocks
    // The chaining words are passed by reference and updated, so a message can be fed in pieces.
    quint32 c0 = 0x01234567, c1 = 0x89ABCDEF;

    QByteArray once = plain;
    quint32 a0 = c0, a1 = c1;
    Blowfish_CBCEncrypt(once.data(), once.size(), a0, a1);

    QByteArray twice = plain;
    quint32 b0 = c0, b1 = c1;
    // Two 8-byte calls that carry b0/b1 forward must match one 16-byte call, both in the output
    // and in the final chaining words.
    Blowfish_CBCEncrypt(twice.data(), 8, b0, b1);
    Blowfish_CBCEncrypt(twice.data() + 8, 8, b0, b1);
    EXPECT_EQ(once, twice);
    EXPECT_EQ(a0, b0);
    EXPECT_EQ(a1, b1);

    // The first block is the plain block XOR the chaining words, enciphered.
    QByteArray first = plain.left(8);
    // The XOR reads each half little-endian, the same byte order the routines use.
    qToLittleEndian(qFromLittleEndian<quint32>(first.constData()) ^ c0, first.data());
    qToLittleEndian(qFromLittleEndian<quint32>(first.constData() + 4) ^ c1, first.data() + 4);
    EXPECT_EQ(once.left(8), ecb(first));

    quint32 d0 = c0, d1 = c1;
    // Decrypting from the same starting words restores the plaintext. It also leaves d0/d1 equal
    // to a0/a1, the words that follow the last ciphertext block.
    Blowfish_CBCDecrypt(once.data(), once.size(), d0, d1);
    EXPECT_EQ(once, plain);
    EXPECT_EQ(d0, a0);
    EXPECT_EQ(d1, a1);
}

TEST_F(BlowfishTest, RoundsAreClampedAndMadeEven)
{
    struct Case {
        int rounds;
        int effective;
    };
    // Counts outside 2..32 fall back to 16, and odd counts in range are raised by one. So 3 runs
    // as 4, 31 as 32, and 1 or 33 as 16.
    const Case cases[] = {{0, 16},  {1, 16},  {2, 2},   {3, 4},    {15, 16},
                          {31, 32}, {32, 32}, {33, 16}, {255, 16}, {256, 16}};
    const QByteArray key = "clave", block = "12345678";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rounds);
        ASSERT_TRUE(init(key, c.rounds));
        const QByteArray got = ecb(block);
        // Each case is re-keyed with the effective count to compare results. It is then re-keyed
        // with the original count before decrypting, because each init replaces the schedule.
        ASSERT_TRUE(init(key, c.effective));
        EXPECT_EQ(got, ecb(block));
        QByteArray back = got;
        ASSERT_TRUE(init(key, c.rounds));
        Blowfish_ECBDecrypt(back.data(), back.size());
        EXPECT_EQ(back, block);
    }
    // Without this check, a count that had no effect at all would still pass the cases above.
    ASSERT_TRUE(init(key, 4));
    const QByteArray four = ecb(block);
    ASSERT_TRUE(init(key, 16));
    EXPECT_NE(four, ecb(block));
}

TEST_F(BlowfishTest, BoxesGivenOrPublishedAndDoneRestores)
{
    // The pointer goes to the live tables, 18 P words and 4×256 S words, that keying overwrites.
    // Their first and last words are checked against the published tables.
    TBlowfishBoxes* boxes = Blowfish_GetBoxPointer();
    EXPECT_EQ(boxes->P[0], 0x243F6A88u);
    EXPECT_EQ(boxes->P[17], 0x8979FB1Bu);
    EXPECT_EQ(boxes->S[0][0], 0xD1310BA6u);
    EXPECT_EQ(boxes->S[3][255], 0x3AC372E6u);
    const TBlowfishBoxes published = *boxes;

    ASSERT_TRUE(init("clave"));
    const QByteArray withDefault = ecb("12345678");
    EXPECT_NE(boxes->P[0], 0x243F6A88u);
    // Giving the published copy explicitly yields the same cipher as the default, so the default
    // start really is the published tables.
    ASSERT_TRUE(init("clave", 16, &published));
    EXPECT_EQ(ecb("12345678"), withDefault);

    TBlowfishBoxes other = published;
    // A single flipped bit in one S word must change the result. This shows the given boxes are
    // actually used.
    other.S[2][7] ^= 1;
    ASSERT_TRUE(init("clave", 16, &other));
    EXPECT_NE(ecb("12345678"), withDefault);

    Blowfish_Done();
    EXPECT_EQ(std::memcmp(boxes, &published, sizeof published), 0);
}

TEST_F(BlowfishTest, UnusableKeysAreRefused)
{
    const quint8 k = 1;
    // A zero key length is refused even with a valid pointer. Together with the two lines below,
    // this gives an accepted range of 1..255 bytes.
    EXPECT_THROW(Blowfish_Init(&k, 0, nullptr, 16), Exception);
    EXPECT_THROW(init(QByteArray(256, 'x')), Exception);
    EXPECT_TRUE(init(QByteArray(255, 'x')));
    QByteArray s = "datos";
    // An empty password throws before touching the data, so the stream stays as it was.
    EXPECT_THROW(EncryptStream(s, QString()), Exception);
    EXPECT_EQ(s, QByteArray("datos"));
}

TEST_F(BlowfishTest, StreamPaddingCases)
{
    struct Case {
        int size;
        int padded;
        int n;
    };
    // At least one filler byte of 0x01 follows the data, then one count byte. The filler makes the
    // total a multiple of 8. Size 6: 6+1+1 = 8. Size 7: only the count would fit, so 8 fillers are
    // used, giving 7+8+1 = 16.
    const Case cases[] = {{1, 8, 6}, {6, 8, 1}, {7, 16, 8}, {8, 16, 7}, {14, 16, 1}, {15, 24, 8}, {16, 24, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        QByteArray plain;
        for (int i = 0; i < c.size; ++i)
            plain.append(char('a' + i));
        QByteArray s = plain;
        EncryptStream(s, QStringLiteral("clave"));
        ASSERT_EQ(s.size(), c.padded);

        QByteArray raw = s;
        // A plain init with the password and an ECB decrypt recovers the padded block. This shows
        // that EncryptStream enciphers the padded data with the password as the Blowfish key.
        ASSERT_TRUE(init("clave"));
        Blowfish_ECBDecrypt(raw.data(), raw.size());
        EXPECT_EQ(raw.left(c.size), plain);
        EXPECT_EQ(raw.mid(c.size, c.n), QByteArray(c.n, '\x01'));
        EXPECT_EQ(int(quint8(raw.back())), c.n);

        DecryptStream(s, QStringLiteral("clave"));
        EXPECT_EQ(s, plain);
    }
}

TEST_F(BlowfishTest, EmptyStreamsAndWeakKeysStayUnchanged)
{
    QByteArray empty;
    // An empty stream gets no padding block at all, in either direction.
    EncryptStream(empty, QStringLiteral("clave"));
    EXPECT_TRUE(empty.isEmpty());
    DecryptStream(empty, QStringLiteral("clave"));
    EXPECT_TRUE(empty.isEmpty());

    // "k69185" gives an S-box with a repeated word.
    EXPECT_FALSE(init("k69185"));
    EXPECT_TRUE(init("k69184"));
    QByteArray s = "datos de la plantilla";
    EncryptStream(s, QStringLiteral("k69185"));
    EXPECT_EQ(s, QByteArray("datos de la plantilla"));
    DecryptStream(s, QStringLiteral("k69185"));
    EXPECT_EQ(s, QByteArray("datos de la plantilla"));
}

TEST_F(BlowfishTest, PaddingCountBeyondTheDataIsDamage)
{
    struct Case {
        const char* name;
        QByteArray plainBlocks; // enciphered as they are, no padding
        bool damaged;
        int remaining;
    };
    // DecryptStream removes count+1 bytes and throws ECorruptFile when that is more than the data.
    // Count 8 in one block needs 9 bytes, so it throws. Count 3 in 16 removes 4 and leaves 12. The
    // 'x' fillers pass, so filler bytes are not checked.
    const Case cases[] = {
        {"count 7 in one block", QByteArray(7, '\x01') + '\x07', false, 0},
        {"count 8 in one block", QByteArray(7, '\x01') + '\x08', true, 0},
        {"count 200 in two blocks", QByteArray(15, 'x') + char(200), true, 0},
        {"count 15 in two blocks", QByteArray(15, 'x') + char(15), false, 0},
        {"count 3 in two blocks", QByteArray(15, 'x') + char(3), false, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(init("clave"));
        // ecb adds no padding, so the last byte deciphers to exactly the count chosen in the case.
        QByteArray s = ecb(c.plainBlocks);
        if (c.damaged) {
            EXPECT_THROW(DecryptStream(s, QStringLiteral("clave")), ECorruptFile);
        } else {
            DecryptStream(s, QStringLiteral("clave"));
            EXPECT_EQ(s, c.plainBlocks.left(c.remaining));
        }
    }
}

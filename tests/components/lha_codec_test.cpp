// -lh5- compressor and expander: round trips, framing, a stream made by
// another encoder, streams built by hand from the method, and damage.
#include "components/LhaHuffman.h"
#include "components/VXStreamRoutines.h"

#include "tests/support/Lha.h"

#include <QBuffer>
#include <QByteArray>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace nrv;
using nrvtest::lhaCompress;
using nrvtest::lhaExpand;

namespace {

// Deterministic pseudo-random bytes: the same seed always gives the same content, so a failing
// case can be rerun. Each byte keeps only the low 8 bits of one draw.
QByteArray randomBytes(int size, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray b(size, '\0');
    for (char& c : b)
        c = char(rng() & 0xFF);
    return b;
}

// Builds text from seven fixed pieces picked by the seeded generator. The modulus 7 must match the
// array's size, so adding a piece needs both changed. The accented pieces add multi-byte
// sequences, so the input is not plain ASCII.
QByteArray words(int count, unsigned seed)
{
    static const char* const w[] = {"receta ", "farmacia ", "paquete ", "Artículos ", "aportación ", "\r\n", "12345 "};
    std::mt19937 rng(seed);
    QByteArray b;
    for (int i = 0; i < count; ++i)
        b.append(w[rng() % 7]);
    return b;
}

// Reads the first four bytes as a little-endian signed count. Every framed stream in this file
// starts with this count, ahead of the bit data.
qint32 countOf(const QByteArray& packed)
{
    return qFromLittleEndian<qint32>(packed.constData());
}

// MSB-first bit packer for streams built by hand.
class Bits {
public:
    // Appends the low n bits of v, highest first, to acc_. Each time eight bits gather, they leave
    // as one byte. For example, put(3, 5) adds the bits 1, 0, 1. After put(16, x), k_ is back at 0
    // with two whole bytes in out_.
    Bits& put(int n, unsigned v)
    {
        for (int i = n - 1; i >= 0; --i) {
            acc_ = (acc_ << 1) | ((v >> i) & 1);
            if (++k_ == 8) {
                out_.append(char(acc_));
                acc_ = 0;
                k_ = 0;
            }
        }
        return *this;
    }
    // Prefixes the 4-byte little-endian count, then appends the whole bytes. A partial last byte
    // is shifted left and zero-filled. For example, with k_ = 3 and acc_ = 0b101, the last byte is
    // 0b10100000. The packer is left as it was, so the same bits can be framed under different
    // counts.
    QByteArray framed(qint32 count) const
    {
        QByteArray b(4, '\0');
        qToLittleEndian(count, b.data());
        b.append(out_);
        if (k_)
            b.append(char(acc_ << (8 - k_)));
        return b;
    }

private:
    // Completed bytes, in the order they were filled.
    QByteArray out_;
    // Bits not yet forming a byte, held in the low k_ bits; always below 256.
    unsigned acc_ = 0;
    // Number of bits waiting in acc_, from 0 to 7.
    int k_ = 0;
};

// A block header whose three tables are single symbols (no bits per code).
Bits singleTables(unsigned codes, unsigned c, unsigned p)
{
    Bits b;
    // Fields in order: the 16-bit code count; T as count 0 plus a 5-bit symbol 0; C as count 0
    // plus the 9-bit symbol c; P as count 0 plus the 4-bit symbol p. That totals 16 + 10 + 18 + 8
    // = 52 bits. Because every table is a single symbol, each code then takes no bits.
    b.put(16, codes).put(5, 0).put(5, 0).put(9, 0).put(9, c).put(4, 0).put(4, p);
    return b;
}

// Made by an independent -lh5- encoder from kKnownPlain.
const char kKnownPlain[] = "Receta receta RECETA: farmacia de guardia, farmacia de guardia.\r\n"
                           "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n"
                           "0123456789 0123456789 0123456789 fin.\r\n";
// Holds only the block data, without the leading count. knownFramed adds the count, so the damage
// cases can change the count or chop the tail independently.
const unsigned char kKnownStream[] = {0x00, 0x3D, 0x4B, 0x76, 0xB1, 0x99, 0xED, 0x7D, 0x26, 0xBF, 0xD6, 0x34, 0x40,
                                      0x01, 0x4F, 0x44, 0xD6, 0x74, 0x59, 0xFC, 0xDB, 0xB2, 0x75, 0x02, 0x86, 0x87,
                                      0x8E, 0xC9, 0x16, 0x91, 0xE0, 0xA2, 0x10, 0x09, 0x30, 0xDE, 0x70, 0x3E, 0x41,
                                      0x4F, 0xC6, 0x7B, 0xB4, 0x76, 0xAD, 0xCC, 0xA4, 0x27, 0xB8, 0x82, 0x02, 0x89,
                                      0x96, 0xDD, 0x09, 0xC5, 0x03, 0x3D, 0xC9, 0x42, 0xD4, 0xDF, 0xC5, 0xAA, 0x9A,
                                      0xAB, 0xB2, 0xDB, 0xAF, 0xC3, 0x1C, 0x8B, 0xE9, 0x49, 0x38, 0xEF, 0xD0};

QByteArray knownFramed()
{
    QByteArray b(4, '\0');
    // sizeof counts the literal's terminating NUL, so subtracting 1 gives the number of text bytes
    // actually encoded.
    qToLittleEndian(qint32(sizeof kKnownPlain - 1), b.data());
    b.append(reinterpret_cast<const char*>(kKnownStream), int(sizeof kKnownStream));
    return b;
}

} // namespace

TEST(LhaCodec, RoundTrips)
{
    struct Case {
        const char* name;
        std::function<QByteArray()> make;
        double maxRatio; // compressed size / plain size at most
    };
    // Each of the 256 byte values once, so every literal symbol is used exactly once.
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));
    // maxRatio bounds the output relative to the input. Compressible cases get tight bounds;
    // random data may grow slightly.
    const Case cases[] = {
        {"one byte", [] { return QByteArray("x"); }, 12.0},
        {"small text", [] { return QByteArray("hola hola hola, mundo; hola mundo\r\n"); }, 1.2},
        {"every byte value", [&] { return allBytes; }, 1.2},
        {"3 MB of zeros", [] { return QByteArray(3 * 1024 * 1024, '\0'); }, 0.002},
        {"repeated pair", [] { return QByteArray("ab").repeated(500000); }, 0.002},
        {"repeated 21 bytes", [] { return QByteArray("0123456789abcdefghijk").repeated(20000); }, 0.01},
        {"words, 1.5 MB", [] { return words(200000, 7); }, 0.3},
        {"random, 2 MB", [] { return randomBytes(2 * 1024 * 1024, 11); }, 1.01},
        {"far repeats near the window size",
         [] {
             // Each copy begins 8150 bytes after the previous one, a distance the case name places
             // near the window size. A ratio of 0.3 therefore requires those far matches to be
             // found.
             const QByteArray r = randomBytes(8150, 3);
             return r + r + r + r;
         },
         0.3},
        {"random just beyond the window",
         [] {
             // The copies are 8300 bytes apart, a distance the case name places beyond the window.
             // The 1.1 bound allows the second copy to be stored as literals.
             const QByteArray r = randomBytes(8300, 5);
             return r + r;
         },
         1.1},
        {"long runs of each byte value",
         [&] {
             QByteArray b;
             // Runs grow from 300 to 555 bytes, one per byte value, so long matches at distance 1
             // appear for every literal.
             for (int i = 0; i < 256; ++i)
                 b.append(QByteArray(300 + i, char(i)));
             return b;
         },
         0.1},
    };
    for (const Case& c : cases) {
        // Labels any failure below with the case name, since all cases share one loop.
        SCOPED_TRACE(c.name);
        const QByteArray plain = c.make();
        const QByteArray packed = lhaCompress(plain);
        // ASSERT ends the whole test on a wrong count, because the size and content checks below
        // are meaningless without it.
        ASSERT_EQ(countOf(packed), plain.size());
        // The +8 allows for fixed overhead on tiny inputs. For example, the one-byte case may take
        // up to 12.0 * 1 + 8 = 20 bytes.
        EXPECT_LE(double(packed.size()), c.maxRatio * double(plain.size()) + 8);
        EXPECT_EQ(lhaExpand(packed), plain);
    }
}

// The count 0, then one block of no codes: its 16-bit count 0, the
// code-length table and the literal table each as a single code 0 (5 + 5
// and 9 + 9 bits), the position table likewise (4 + 4 bits), 52 bits of
// zeros padded to 7 bytes, as a standard encoder writes it.
TEST(LhaCodec, EmptySourceIsTheCountAndAnEmptyBlock)
{
    const QByteArray packed = lhaCompress(QByteArray());
    // The 52 header bits padded to 56 make 7 bytes, which follow the 4-byte count; all of them are
    // zero.
    EXPECT_EQ(packed, QByteArray(4 + 7, '\0'));
    EXPECT_TRUE(lhaExpand(packed).isEmpty());
    EXPECT_TRUE(lhaExpand(QByteArray(4, '\0')).isEmpty()) << "the count alone still reads as no data";
}

TEST(LhaCodec, WorksFromAndToTheCurrentPositions)
{
    // "PREFIJO-" and "cabecera" are both 8 bytes, so seeking to 8 skips exactly the prefix on
    // input and the header on output.
    QByteArray src = "PREFIJO-datos que se comprimen", out = "cabecera";
    QBuffer in(&src), dst(&out);
    in.open(QIODevice::ReadOnly);
    dst.open(QIODevice::ReadWrite);
    in.seek(8);
    // The output is positioned after "cabecera"; the compressed data must be appended there and
    // leave the header intact.
    dst.seek(out.size());
    LHACompress(in, dst);
    EXPECT_TRUE(out.startsWith("cabecera"));
    const QByteArray packed = out.mid(8);
    // The count covers only the bytes from the input's position onward: the 30-byte source less
    // the 8 skipped.
    EXPECT_EQ(countOf(packed), src.size() - 8);
    EXPECT_EQ(lhaExpand(packed), src.mid(8));

    // Expanding from the middle reads from there and writes at the position.
    QByteArray framed = "xyz" + packed, result = "12345";
    QBuffer in2(&framed), dst2(&result);
    in2.open(QIODevice::ReadOnly);
    dst2.open(QIODevice::ReadWrite);
    // Skips "xyz" so that the expander's read begins at the count.
    in2.seek(3);
    // Output starts after "12345"; the expected result shows those bytes kept and the plain text
    // following them.
    dst2.seek(5);
    LHAExpand(in2, dst2);
    EXPECT_EQ(result, "12345" + src.mid(8));
}

TEST(LhaCodec, ExpandsAStreamOfAnotherEncoder)
{
    EXPECT_EQ(lhaExpand(knownFramed()), QByteArray(kKnownPlain));
    // A shorter count stops early.
    QByteArray shorter = knownFramed();
    // Only the count changes; the stream still encodes the full text. The expander must stop after
    // 20 bytes.
    qToLittleEndian(qint32(20), shorter.data());
    EXPECT_EQ(lhaExpand(shorter), QByteArray(kKnownPlain).left(20));
}

TEST(LhaCodec, ExpandsStreamsBuiltByHand)
{
    struct Case {
        const char* name;
        QByteArray stream;
        QByteArray plain;
    };
    // A two-symbol C table ('a' and 'b', length 1 each) coded through T.
    Bits twoLiterals;
    // This block holds four codes, one per letter of "abba".
    twoLiterals.put(16, 4);
    // T table: n = 4, lengths T0=1, T1=2, T2=3, T3=3, zero run of 0 after the third.
    twoLiterals.put(5, 4).put(3, 1).put(3, 2).put(3, 3).put(2, 0).put(3, 3);
    // Canonical T codes: T0 "0", T1 "10", T2 "110", T3 "111".
    // C lengths: 97 zeros (T2, 9 bits 77), len 1 ('a'), len 1 ('b').
    twoLiterals.put(9, 99).put(3, 0b110).put(9, 77).put(3, 0b111).put(3, 0b111);
    // P table as count 0 plus single symbol 0. No match appears, but the block header still
    // carries P.
    twoLiterals.put(4, 0).put(4, 0);
    // Codes: 'a' = 0, 'b' = 1.
    twoLiterals.put(1, 0).put(1, 1).put(1, 1).put(1, 0);

    const Case cases[] = {
        {"one literal", singleTables(1, 'A', 0).framed(1), "A"},
        {"match before the first byte reads blanks", singleTables(1, 256, 0).framed(3), "   "},
        {"single-symbol match repeated",
         [] {
             // Each zero-bit code repeats the same match, so two codes of 5 bytes make the 10
             // blanks counted.
             Bits b = singleTables(2, 256 + 2, 0); // two matches of 5 at distance 1
             return b.framed(10);
         }(),
         "          "},
        {"two literals", twoLiterals.framed(4), "abba"},
        {"count stops inside a block", singleTables(100, 'q', 0).framed(3), "qqq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lhaExpand(c.stream), c.plain);
    }
}

TEST(LhaCodec, DamageIsReportedNeverRead)
{
    struct Case {
        const char* name;
        QByteArray stream;
    };
    QByteArray negative = lhaCompress("datos");
    // Overwrites the count in place with -1; the stream after it is valid.
    qToLittleEndian(qint32(-1), negative.data());
    QByteArray longer = lhaCompress("datos de prueba, datos de prueba");
    // 100000 is far more than this short stream encodes, so the data runs out before the count is
    // met.
    qToLittleEndian(qint32(100000), longer.data());
    QByteArray huge = singleTables(1, 'A', 0).framed(0);
    // framed(0) only reserves the count, which is then set one past LHAMaxExpandedSize. The block
    // itself is valid.
    qToLittleEndian(qint32(LHAMaxExpandedSize + 1), huge.data());
    QByteArray cut = knownFramed();
    // Removes the last 30 bytes of the other encoder's stream, so the codes end mid-stream.
    cut.chop(30);

    const Case cases[] = {
        {"no count", QByteArray("\x05\x00\x00", 3)},
        {"negative count", negative},
        {"count over the limit", huge},
        {"count beyond the data", longer},
        {"truncated stream", cut},
        {"no stream after the count", Bits().framed(5)},
        {"block of no codes",
         [] {
             Bits b;
             // The block holds zero codes while the count still needs one byte.
             b.put(16, 0).put(5, 0).put(5, 0).put(9, 0).put(9, 'A').put(4, 0).put(4, 0);
             return b.framed(1);
         }()},
        {"T table longer than its alphabet",
         [] {
             Bits b;
             // Announces 20 T lengths, more than the T alphabet holds, since symbol 19 is already
             // out of range below.
             b.put(16, 1).put(5, 20);
             return b.framed(1);
         }()},
        {"T single symbol out of range",
         [] {
             Bits b;
             b.put(16, 1).put(5, 0).put(5, 19);
             return b.framed(1);
         }()},
        {"C single symbol out of range", singleTables(1, 510, 0).framed(1)},
        {"P single symbol out of range", singleTables(1, 300, 14).framed(50)},
        {"T length beyond 16",
         [] {
             Bits b;
             // A 3-bit length of 7 is extended by each following 1 bit. Twelve of them, ended by
             // the zero padding, give 7 + 12 = 19, beyond the 16 limit.
             b.put(16, 1).put(5, 1).put(3, 7);
             for (int i = 0; i < 12; ++i)
                 b.put(1, 1);
             return b.framed(1);
         }()},
        {"incomplete T table",
         [] {
             Bits b;
             b.put(16, 1).put(5, 2).put(3, 1).put(3, 2); // lengths 1 and 2 leave a gap
             return b.framed(1);
         }()},
        {"over-full T table",
         [] {
             Bits b;
             // Three codes of length 1 would need three halves of the code space: over-full. The
             // trailing two bits are the zero-run field read after the third T length.
             b.put(16, 1).put(5, 3).put(3, 1).put(3, 1).put(3, 1).put(2, 0);
             return b.framed(1);
         }()},
        {"C zero run past the alphabet",
         [] {
             Bits b;
             b.put(16, 1).put(5, 3).put(3, 1).put(3, 2).put(3, 2).put(2, 0); // T0 "0", T1 "10", T2 "11"
             // T2 reads 9 bits and adds 20, as the hand-built stream above also does (77 gives
             // 97). Here 500 + 20 zeros run past the 510 C symbols.
             b.put(9, 510).put(2, 0b11).put(9, 500);                         // 520 zeros
             return b.framed(1);
         }()},
        {"C table of one code",
         [] {
             Bits b;
             b.put(16, 1).put(5, 0).put(5, 3); // every C length listed is 1
             b.put(9, 1);                      // one length only: not complete
             return b.framed(1);
         }()},
        {"decoding from an empty C table",
         [] {
             Bits b;
             b.put(16, 1).put(5, 0).put(5, 0); // T always says "one zero"
             b.put(9, 5).put(4, 0).put(4, 0);  // five zero lengths: no C code
             return b.framed(1);
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output buffer is pre-filled so the check below can show that nothing was written
        // when the stream is damaged.
        QByteArray out = "untouched", src = c.stream;
        QBuffer in(&src), dst(&out);
        in.open(QIODevice::ReadOnly);
        dst.open(QIODevice::ReadWrite);
        try {
            LHAExpand(in, dst);
            ADD_FAILURE() << "no error";
        } catch (const ECorruptFile& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Compressed file is corrupt"));
        }
        // Damage must be detected before any output, leaving the destination exactly as it was.
        EXPECT_EQ(out, QByteArray("untouched"));
    }
}

TEST(LhaCodec, FlippedBitsNeverCrash)
{
    // A valid stream of varied text, compressed once and then damaged anew each round.
    const QByteArray good = lhaCompress(words(3000, 9));
    // A fixed seed makes the 300 damaged streams the same on every run.
    std::mt19937 rng(21);
    for (int round = 0; round < 300; ++round) {
        QByteArray bad = good;
        const int flips = 1 + int(rng() % 4);
        for (int i = 0; i < flips; ++i) {
            // Offsets start at 4, so the count is never flipped and the size check below compares
            // against the original count.
            const int at = 4 + int(rng() % unsigned(bad.size() - 4));
            bad[at] = char(bad[at] ^ (1 << (rng() % 8)));
        }
        try {
            const QByteArray out = lhaExpand(bad);
            // When damage goes unnoticed, the output must still be exactly as long as the count.
            EXPECT_EQ(out.size(), countOf(bad));
        } catch (const ECorruptFile&) {
        }
    }
}

TEST(LhaCodec, HuffmanLengthsAreCompleteAndLimited)
{
    struct Case {
        const char* name;
        std::vector<quint32> freq;
    };
    // Thirty Fibonacci weights would give an unlimited Huffman tree a depth of 29. That forces the
    // 16-bit limit to reshape the code.
    std::vector<quint32> fib{1, 1};
    while (fib.size() < 30)
        fib.push_back(fib[fib.size() - 1] + fib[fib.size() - 2]);
    // Three used symbols among 510, at the start, middle and end of the range.
    std::vector<quint32> sparse(510, 0);
    sparse[3] = 5;
    sparse[400] = 1;
    sparse[509] = 9;
    std::vector<quint32> flat(510, 7);
    const Case cases[] = {
        {"Fibonacci weights", fib}, {"three of many", sparse}, {"all equal", flat}, {"two", {0, 4, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asks for code lengths of at most 16 bits, one per input weight.
        const auto lens = lha_detail::HuffmanLengths(c.freq, 16);
        ASSERT_EQ(lens.size(), c.freq.size());
        // Adds 2^(16 - length) for each used symbol. A complete code sums exactly to 2^16. For
        // example, the case "two" gives lengths 1 and 1, so 2^15 + 2^15.
        quint64 kraft = 0;
        for (std::size_t i = 0; i < lens.size(); ++i) {
            // A symbol gets a length exactly when its weight is nonzero.
            EXPECT_EQ(lens[i] == 0, c.freq[i] == 0) << i;
            EXPECT_LE(lens[i], 16);
            if (lens[i])
                kraft += quint64(1) << (16 - lens[i]);
        }
        EXPECT_EQ(kraft, quint64(1) << 16);
    }
    // A single used symbol gets no length at all. This is the single-symbol table form the
    // hand-built streams write with zero-bit codes.
    EXPECT_EQ(lha_detail::HuffmanLengths({0, 0, 3, 0}, 16), (std::vector<quint8>{0, 0, 0, 0}));
}

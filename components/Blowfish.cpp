// Blowfish block cipher and the container's stream padding.
//
// A block's halves are the two 32-bit words of its 8 bytes in little-endian
// order, the first word being the left half. The working state is one
// process-wide set of boxes and a round count, reset by Blowfish_Done.
#include "components/VXStreamRoutines.h"

#include "components/BlowfishBoxes.h"
#include "platform/Text1252.h"

#include <cstring>
#include <set>

namespace nrv {

namespace {

// State read by every function here; Blowfish_Init sets it, and Blowfish_Done puts back the
// published boxes and 16 rounds.
struct State {
    TBlowfishBoxes boxes;
    int rounds = 16;
};

void loadPublished(TBlowfishBoxes& b)
{
    std::memset(b.P, 0, sizeof b.P); // words 18..33 start at zero
    std::memcpy(b.P, blowfish_detail::kInitialP, sizeof blowfish_detail::kInitialP);
    std::memcpy(b.S, blowfish_detail::kInitialS, sizeof b.S);
}

State& state()
{
    // Built on first use; every later call returns the same object, so one Blowfish_Init changes
    // the boxes for all callers until the next Init or Done.
    static State s = [] {
        State st;
        loadPublished(st.boxes);
        return st;
    }();
    return s;
}

inline quint32 F(const TBlowfishBoxes& b, quint32 x)
{
    return ((b.S[0][x >> 24] + b.S[1][(x >> 16) & 0xFF]) ^ b.S[2][(x >> 8) & 0xFF]) + b.S[3][x & 0xFF];
}

// The rounds use P[0] to P[rounds-1]; the last swap is then undone and P[rounds] and P[rounds+1]
// are mixed into the halves, so 16 rounds use P[0..17].
void encipher(const State& s, quint32& left, quint32& right)
{
    quint32 l = left, r = right;
    for (int i = 0; i < s.rounds; ++i) {
        l ^= s.boxes.P[i];
        r ^= F(s.boxes, l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= s.boxes.P[s.rounds];
    l ^= s.boxes.P[s.rounds + 1];
    left = l;
    right = r;
}

// Takes the P words in reverse, from P[rounds+1] down to P[0], which undoes encipher under the
// same boxes and round count.
void decipher(const State& s, quint32& left, quint32& right)
{
    quint32 l = left, r = right;
    for (int i = s.rounds + 1; i > 1; --i) {
        l ^= s.boxes.P[i];
        r ^= F(s.boxes, l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= s.boxes.P[1];
    l ^= s.boxes.P[0];
    left = l;
    right = r;
}

inline quint32 loadLE(const quint8* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

inline void storeLE(quint8* p, quint32 v)
{
    p[0] = quint8(v);
    p[1] = quint8(v >> 8);
    p[2] = quint8(v >> 16);
    p[3] = quint8(v >> 24);
}

QByteArray keyBytes(const QString& key)
{
    QByteArray bytes = toCp1252(key);
    if (bytes.size() > 255)
        throw Exception(QStringLiteral("Cipher key too long."));
    return bytes;
}

} // namespace

bool Blowfish_Init(const quint8* key, int length, const TBlowfishBoxes* initial, int rounds)
{
    if (length <= 0 || key == nullptr)
        throw Exception(QStringLiteral("Cipher key is empty."));
    if (length > 255)
        throw Exception(QStringLiteral("Cipher key too long."));
    State& s = state();
    if (initial)
        s.boxes = *initial;
    else
        loadPublished(s.boxes);

    // Counts from 2 to 32 are rounded up to even (5 gives 6, 16 stays 16); any other count, 0, 1
    // or 33 included, gives 16. An even count keeps the rounds + 2 P words in whole pairs for the
    // pair loop below.
    quint8 r = quint8(rounds);
    if (quint8(r - 2) > 30)
        r = 16;
    else
        r = quint8((r + 1) & ~1);
    s.rounds = r;

    const int words = s.rounds + 2;
    int k = 0;
    // The key, cycled from its first byte, is XORed into the first rounds + 2 P words four bytes
    // to a word, first byte highest: a 3-byte key abc gives abca, bcab, cabc and so on.
    for (int i = 0; i < words; ++i) {
        quint32 w = 0;
        for (int j = 0; j < 4; ++j) {
            w = (w << 8) | key[k];
            k = (k + 1) % length;
        }
        s.boxes.P[i] ^= w;
    }

    // A block that starts at zero is enciphered again and again. Each pair overwrites the next two
    // P words and then every S box in order, so later entries come from boxes that have already
    // changed.
    quint32 l = 0, rr = 0;
    for (int i = 0; i < words; i += 2) {
        encipher(s, l, rr);
        s.boxes.P[i] = l;
        s.boxes.P[i + 1] = rr;
    }
    for (auto& box : s.boxes.S) {
        for (int i = 0; i < 256; i += 2) {
            encipher(s, l, rr);
            box[i] = l;
            box[i + 1] = rr;
        }
    }

    for (const auto& box : s.boxes.S) {
        std::set<quint32> seen;
        for (quint32 v : box)
            if (!seen.insert(v).second)
                return false;
    }
    return true;
}

void Blowfish_Done()
{
    State& s = state();
    loadPublished(s.boxes);
    s.rounds = 16;
}

// Only whole 8-byte blocks are enciphered; a tail of 1 to 7 bytes stays as it was, here and in the
// three routines below.
void Blowfish_ECBEncrypt(void* data, qint64 size)
{
    const State& s = state();
    auto* p = static_cast<quint8*>(data);
    for (qint64 off = 0; off + 8 <= size; off += 8) {
        quint32 l = loadLE(p + off), r = loadLE(p + off + 4);
        encipher(s, l, r);
        storeLE(p + off, l);
        storeLE(p + off + 4, r);
    }
}

void Blowfish_ECBDecrypt(void* data, qint64 size)
{
    const State& s = state();
    auto* p = static_cast<quint8*>(data);
    for (qint64 off = 0; off + 8 <= size; off += 8) {
        quint32 l = loadLE(p + off), r = loadLE(p + off + 4);
        decipher(s, l, r);
        storeLE(p + off, l);
        storeLE(p + off + 4, r);
    }
}

// chain0 and chain1 come in as the starting value and go out as the last ciphertext block, so a
// buffer may be done in several calls.
void Blowfish_CBCEncrypt(void* data, qint64 size, quint32& chain0, quint32& chain1)
{
    const State& s = state();
    auto* p = static_cast<quint8*>(data);
    for (qint64 off = 0; off + 8 <= size; off += 8) {
        quint32 l = loadLE(p + off) ^ chain0, r = loadLE(p + off + 4) ^ chain1;
        encipher(s, l, r);
        storeLE(p + off, l);
        storeLE(p + off + 4, r);
        chain0 = l;
        chain1 = r;
    }
}

void Blowfish_CBCDecrypt(void* data, qint64 size, quint32& chain0, quint32& chain1)
{
    const State& s = state();
    auto* p = static_cast<quint8*>(data);
    for (qint64 off = 0; off + 8 <= size; off += 8) {
        const quint32 c0 = loadLE(p + off), c1 = loadLE(p + off + 4);
        quint32 l = c0, r = c1;
        decipher(s, l, r);
        storeLE(p + off, l ^ chain0);
        storeLE(p + off + 4, r ^ chain1);
        chain0 = c0;
        chain1 = c1;
    }
}

TBlowfishBoxes* Blowfish_GetBoxPointer()
{
    return &state().boxes;
}

void EncryptStream(QByteArray& stream, const QString& key)
{
    if (stream.isEmpty())
        return;
    const QByteArray k = keyBytes(key);
    if (!Blowfish_Init(reinterpret_cast<const quint8*>(k.constData()), int(k.size()), nullptr, 16))
        return;
    // n runs from 1 to 8 so that the total is a multiple of 8: 10 bytes give n = 8 - 11 % 8 = 5,
    // so five bytes of 1 and a last byte 5 are added, 16 bytes in all; 7 bytes give n = 8.
    const int n = 8 - int((stream.size() + 1) % 8);
    stream.append(QByteArray(n, '\x01'));
    stream.append(char(n));
    Blowfish_ECBEncrypt(stream.data(), stream.size());
}

void DecryptStream(QByteArray& stream, const QString& key)
{
    if (stream.isEmpty())
        return;
    const QByteArray k = keyBytes(key);
    if (!Blowfish_Init(reinterpret_cast<const quint8*>(k.constData()), int(k.size()), nullptr, 16))
        return;
    Blowfish_ECBDecrypt(stream.data(), stream.size());
    // The last byte counts the padding; a count past the data throws, otherwise the count and its
    // own byte are cut off.
    const qint64 n = quint8(stream.back());
    if (n + 1 > stream.size())
        throw ECorruptFile(QStringLiteral("Enciphered data is corrupt"));
    stream.truncate(stream.size() - n - 1);
}

} // namespace nrv

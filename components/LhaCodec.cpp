// -lh5- compressor and expander.
//
// The method: LZSS over an 8192-byte dictionary with match lengths 3..256,
// coded in blocks. A block is a 16-bit count of codes, then three Huffman
// tables (the code-length code T of 19 symbols, the literal/length code C of
// 510 symbols coded through T, the position code P of 14 symbols), then the
// codes. Bits are packed most significant first; the codes are canonical
// (shorter first, then by symbol), and every table must be a complete prefix
// code. A table of one symbol is written as a count of 0 and the symbol, which
// then takes no bits at all.
//
// Framing: a signed 32-bit little-endian count of plain bytes, then the bit
// stream; the expander stops once count bytes are out. Every read of the
// expander is bounded: input past the end reads as zero bits up to 8 bytes,
// further reads, bad tables and out-of-range counts are damage.
//
// Cost: linear in the input; the encoder's hash chains are cut at 128 tries.
#include "components/LhaHuffman.h"
#include "components/VXStreamRoutines.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <queue>

namespace nrv {

namespace {

// The window is 2^13 = 8192 bytes, so every distance of a match fits in 13 bits.
constexpr int kDicBits = 13;
constexpr int kMaxMatch = 256;
constexpr int kThreshold = 3;
// 256 literals plus one symbol for each match length 3..256 (254 lengths) give 510 literal/length
// symbols.
constexpr int kNC = 256 + kMaxMatch - kThreshold + 1; // 510
constexpr int kNT = 19;
// A position symbol is the bit length of distance − 1, from 0 for distance 1 up to 13, so 14
// symbols.
constexpr int kNP = kDicBits + 1; // 14
// The widths of the table counts: 5 bits hold 19, 9 bits hold 510 and 4 bits hold 14.
constexpr int kTBit = 5;
constexpr int kCBit = 9;
constexpr int kPBit = 4;
constexpr int kMaxCodeLen = 16;
constexpr int kMaxDistance = (1 << kDicBits) - 1;
// The encoder writes a block once this many codes have gathered; the number stays inside the
// 16-bit count of a block.
constexpr int kBlockCodes = 32768;
// The zero bits the reader may supply past the end before the input counts as damaged.
constexpr qint64 kOverrunBytes = 8;

[[noreturn]] void corrupt()
{
    throw ECorruptFile(QStringLiteral("Compressed file is corrupt"));
}

// The number of significant bits: bitLength(0) is 0, bitLength(6) is 3.
int bitLength(unsigned v)
{
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// ---------------------------------------------------------------- reading

class BitReader {
public:
    BitReader(const quint8* data, qint64 size) : p_(data), n_(size) {}

    // fill leaves at most k + 7 bits in the 64-bit buffer, so reads of up to 16 bits at a time
    // never overflow it.
    unsigned get(int k)
    {
        if (k == 0)
            return 0;
        fill(k);
        cnt_ -= k;
        return unsigned(buf_ >> cnt_) & ((1u << k) - 1);
    }
    // The next k bits (1..16) without taking them.
    unsigned peek(int k)
    {
        fill(k);
        return unsigned(buf_ >> (cnt_ - k)) & ((1u << k) - 1);
    }
    void skip(int k)
    {
        fill(k);
        cnt_ -= k;
    }
    // Bits taken beyond the end of the input, as damage once too many.
    void checkOverrun() const
    {
        // pos_ also counts the zero bytes supplied past the end, so taken is the number of bits
        // really used: with 10 input bytes, more than (10 + 8) × 8 = 144 throws.
        const qint64 taken = pos_ * 8 - cnt_;
        if (taken > (n_ + kOverrunBytes) * 8)
            corrupt();
    }

private:
    void fill(int k)
    {
        while (cnt_ < k) {
            // Past the end the reader supplies zero bytes instead of failing; checkOverrun decides
            // later whether too many were used.
            buf_ = (buf_ << 8) | (pos_ < n_ ? p_[pos_] : 0u);
            ++pos_;
            cnt_ += 8;
        }
    }

    const quint8* p_;
    qint64 n_;
    qint64 pos_ = 0;
    quint64 buf_ = 0;
    int cnt_ = 0;
};

// A canonical decoding table indexed by the next bits of its longest code.
class DecodeTable {
public:
    explicit DecodeTable(int symbols) : lens_(std::size_t(symbols), 0) {}

    int symbols() const { return int(lens_.size()); }
    std::vector<quint8>& lens() { return lens_; }

    // A one-symbol table decodes without reading bits, so its lengths are cleared and build is not
    // run.
    void setSingle(int sym)
    {
        single_ = sym;
        std::fill(lens_.begin(), lens_.end(), 0);
    }

    // Builds from lens(); throws for lengths that are no complete prefix code.
    void build()
    {
        // build also clears any earlier single symbol, so a table reused from the previous block
        // takes the new lengths.
        single_ = -1;
        std::array<int, kMaxCodeLen + 1> count{};
        for (quint8 l : lens_) {
            if (l > kMaxCodeLen)
                corrupt();
            ++count[l];
        }
        // An all-zero table is allowed here but throws in decode, so it can be present but never
        // used.
        empty_ = count[0] == int(lens_.size());
        if (empty_)
            return;
        quint32 kraft = 0;
        bits_ = 0;
        for (int l = 1; l <= kMaxCodeLen; ++l) {
            // Kraft sum in units of 2^-16: lengths {1, 2, 2} give 32768 + 16384 + 16384 = 65536, a
            // complete code. A single code of length 1 gives only 32768 and is refused.
            kraft += quint32(count[l]) << (kMaxCodeLen - l);
            if (count[l])
                bits_ = l;
        }
        if (kraft != (1u << kMaxCodeLen))
            corrupt();
        // One entry per bits_-bit prefix: the longest code fills one entry.
        table_.resize(std::size_t(1) << bits_);
        quint32 code = 0;
        for (int l = 1; l <= bits_; ++l) {
            // Codes are handed out shortest first and by symbol within a length, as canonicalCodes
            // does. With {1, 2, 2}, bits_ is 2 and the four entries go to symbols 0, 0, 1, 2.
            const quint32 span = 1u << (bits_ - l);
            for (int s = 0; s < int(lens_.size()); ++s) {
                if (lens_[std::size_t(s)] != l)
                    continue;
                const Entry e{quint16(s), quint8(l)};
                // Because the Kraft sum is exact, code + span never passes the end of the table
                // and every entry is filled.
                std::fill(table_.begin() + code, table_.begin() + code + span, e);
                code += span;
            }
        }
    }

    int decode(BitReader& in) const
    {
        if (single_ >= 0)
            return single_;
        if (empty_)
            corrupt();
        // A full bits_-bit window is peeked but only the matched code's length is taken, so the
        // bits after a short code stay for the next read.
        const Entry e = table_[in.peek(bits_)];
        in.skip(e.len);
        return e.sym;
    }

private:
    struct Entry {
        quint16 sym = 0;
        quint8 len = 0;
    };
    std::vector<quint8> lens_;
    std::vector<Entry> table_;
    int bits_ = 0;
    int single_ = -1;
    bool empty_ = true;
};

// The T or P table: a count, then 3-bit lengths (7 and up continue in unary).
void readPtLen(BitReader& in, DecodeTable& t, int nbit, int special)
{
    const int nn = t.symbols();
    // A count of 0 means a one-symbol table whose symbol follows in another nbit bits.
    const int n = int(in.get(nbit));
    if (n == 0) {
        const int s = int(in.get(nbit));
        if (s >= nn)
            corrupt();
        t.setSingle(s);
        return;
    }
    if (n > nn)
        corrupt();
    auto& lens = t.lens();
    std::fill(lens.begin(), lens.end(), 0);
    int i = 0;
    while (i < n) {
        // Lengths 0..6 take 3 bits. A 7 goes on in unary: each further 1 bit adds one and a 0 ends
        // it, so 111 1 1 0 is 9.
        int c = int(in.get(3));
        if (c == 7) {
            while (in.get(1)) {
                if (++c > kMaxCodeLen)
                    corrupt();
            }
        }
        lens[std::size_t(i++)] = quint8(c);
        // For the T table (special 3) a 2-bit count of zero lengths follows the third length, and
        // the skipped lengths stay 0 from the fill above. The P table passes −1 and never has one.
        if (i == special) {
            int z = int(in.get(2));
            while (z-- > 0 && i < nn)
                lens[std::size_t(i++)] = 0;
        }
    }
    in.checkOverrun();
    t.build();
}

void readCLen(BitReader& in, const DecodeTable& tt, DecodeTable& c)
{
    const int n = int(in.get(kCBit));
    if (n == 0) {
        const int s = int(in.get(kCBit));
        if (s >= kNC)
            corrupt();
        c.setSingle(s);
        return;
    }
    if (n > kNC)
        corrupt();
    auto& lens = c.lens();
    std::fill(lens.begin(), lens.end(), 0);
    int i = 0;
    while (i < n) {
        const int t = tt.decode(in);
        if (t <= 2) {
            // T symbol 0 is one zero length, 1 is 3..18 zeros (4 extra bits), 2 is 20..531 zeros
            // (9 extra bits). Symbols 3..18 are the lengths 1..16.
            const int run = t == 0 ? 1 : t == 1 ? int(in.get(4)) + 3 : int(in.get(kCBit)) + 20;
            // A run that would pass the 510 symbols is damage.
            if (i + run > kNC)
                corrupt();
            i += run; // already zero
        } else {
            lens[std::size_t(i++)] = quint8(t - 2);
        }
        in.checkOverrun();
    }
    c.build();
}

std::vector<char> expand(const quint8* data, qint64 size)
{
    if (size < 4)
        corrupt();
    // The count is read as a signed little-endian 32-bit number, so bytes with the top bit set
    // give a negative count, which is refused.
    const qint32 count =
        qint32(quint32(data[0]) | quint32(data[1]) << 8 | quint32(data[2]) << 16 | quint32(data[3]) << 24);
    // The count must be between 0 and LHAMaxExpandedSize.
    if (count < 0 || count > LHAMaxExpandedSize)
        corrupt();
    std::vector<char> out;
    // Each code takes a bit at least and gives 256 bytes at most.
    out.reserve(std::size_t(std::min<qint64>(count, (size + 64) * 2048)));
    // An empty result reads no bits at all, so the encoder's empty block is never looked at.
    if (count == 0)
        return out;

    BitReader in(data + 4, size - 4);
    DecodeTable tt(kNT), ct(kNC), pt(kNP);
    const std::size_t want = std::size_t(count);
    while (out.size() < want) {
        in.checkOverrun();
        unsigned blockCodes = in.get(16);
        if (blockCodes == 0)
            corrupt();
        // Each block sends fresh tables: T (with the special gap after three lengths) is needed
        // first to read the C lengths.
        readPtLen(in, tt, kTBit, 3);
        readCLen(in, tt, ct);
        readPtLen(in, pt, kPBit, -1);
        // A block is cut short once count bytes are out, so codes beyond the count are never read.
        while (blockCodes-- > 0 && out.size() < want) {
            const int c = ct.decode(in);
            if (c < 256) {
                out.push_back(char(c));
            } else {
                const std::size_t len = std::size_t(c - 256 + kThreshold);
                const int p = pt.decode(in);
                // Position symbol p gives distance p + 1 for p ≤ 1 and 2^(p−1) + extra + 1
                // otherwise: p 3 with extra bits 10 gives 4 + 2 + 1 = 7.
                const std::size_t dist = (p <= 1 ? std::size_t(p) : (std::size_t(1) << (p - 1)) + in.get(p - 1)) + 1;
                std::size_t at = out.size();
                const std::size_t end = std::min(want, at + len);
                // The output is resized first and its pointer taken afterwards, because resizing
                // may move the storage.
                out.resize(end);
                char* o = out.data();
                // Before the start the window holds blanks.
                for (; at < end && at < dist; ++at)
                    o[at] = ' ';
                // Short distances copy byte by byte, so an overlapping match repeats its pattern:
                // distance 1 copies one byte for the whole length.
                if (dist < 16) {
                    for (; at < end; ++at)
                        o[at] = o[at - dist];
                } else {
                    // Pieces no longer than the distance do not overlap their source.
                    while (at < end) {
                        // Each piece is at most dist bytes, so the memcpy source ends where its
                        // destination starts.
                        const std::size_t k = std::min(dist, end - at);
                        std::memcpy(o + at, o + at - dist, k);
                        at += k;
                    }
                }
            }
            // The check runs after every code, so damaged input stops within one code of the
            // limit.
            in.checkOverrun();
        }
    }
    return out;
}

// ---------------------------------------------------------------- writing

class BitWriter {
public:
    explicit BitWriter(QByteArray& out) : out_(out) {}
    void put(int k, unsigned v)
    {
        for (int i = k - 1; i >= 0; --i) {
            // Bits go out most significant first, one at a time, and every eight form a byte.
            acc_ = quint8((acc_ << 1) | ((v >> i) & 1u));
            if (++n_ == 8) {
                out_.append(char(acc_));
                acc_ = 0;
                n_ = 0;
            }
        }
    }
    void flush()
    {
        // The last partial byte is padded with zero bits at the bottom.
        if (n_ > 0)
            out_.append(char(acc_ << (8 - n_)));
        acc_ = 0;
        n_ = 0;
    }

private:
    QByteArray& out_;
    quint8 acc_ = 0;
    int n_ = 0;
};

struct Code {
    // The sym field is 256 + length − 3 for a match, as the expander decodes it.
    quint16 sym; // literal, or 256 + length - 3
    quint16 pos; // distance - 1 for a match
};

// Canonical codes for lens (code values right-aligned).
std::vector<quint16> canonicalCodes(const std::vector<quint8>& lens)
{
    std::vector<quint16> codes(lens.size(), 0);
    unsigned code = 0;
    for (int l = 1; l <= kMaxCodeLen; ++l) {
        for (std::size_t s = 0; s < lens.size(); ++s)
            if (lens[s] == l)
                codes[s] = quint16(code++);
        // After each length the next code gets one more bit: lengths {1, 2, 2} get 0, 10 and 11,
        // the same order as DecodeTable::build.
        code <<= 1;
    }
    return codes;
}

// Returns the highest symbol in use and puts the number of symbols in use into count; with none in
// use it returns 0.
int usedSymbol(const std::vector<quint32>& freq, int* count)
{
    int sym = 0;
    *count = 0;
    for (std::size_t i = 0; i < freq.size(); ++i)
        if (freq[i]) {
            ++*count;
            sym = int(i);
        }
    return sym;
}

void writePtLen(BitWriter& w, const std::vector<quint8>& lens, int nbit, int special)
{
    int n = int(lens.size());
    // Trailing zero lengths are not sent; the reader leaves them at 0.
    while (n > 0 && lens[std::size_t(n - 1)] == 0)
        --n;
    w.put(nbit, unsigned(n));
    int i = 0;
    while (i < n) {
        const int k = lens[std::size_t(i++)];
        // Lengths above 6 are 111, then k − 7 ones and a closing zero: 7 is 1110 and 9 is 111110,
        // the unary form readPtLen expects.
        if (k <= 6)
            w.put(3, unsigned(k));
        else
            w.put(k - 3, (1u << (k - 3)) - 2);
        if (i == special) {
            const int from = i;
            // Zeros after the third length are skipped only up to index 6, so at most three, the
            // most that the 2-bit count holds.
            while (i < std::min(6, n) && lens[std::size_t(i)] == 0)
                ++i;
            w.put(2, unsigned(i - from));
        }
    }
}

// Walks the run-length form of the C lengths: f(tSymbol, extraBits, extra).
template <class F>
void walkCLen(const std::vector<quint8>& clen, int n, F f)
{
    int i = 0;
    while (i < n) {
        const int k = clen[std::size_t(i++)];
        if (k != 0) {
            f(k + 2, 0, 0u);
            continue;
        }
        int run = 1;
        while (i < n && clen[std::size_t(i)] == 0) {
            ++i;
            ++run;
        }
        // One or two zeros are cheaper as single symbol-0 codes; runs of 3..18 use symbol 1 and
        // runs of 20 or more use symbol 2.
        if (run <= 2) {
            for (int j = 0; j < run; ++j)
                f(0, 0, 0u);
        } else if (run <= 18) {
            f(1, 4, unsigned(run - 3));
        } else if (run == 19) {
            f(0, 0, 0u);
            f(1, 4, 15u);
        } else {
            f(2, kCBit, unsigned(run - 20));
        }
    }
}

void writeBlock(BitWriter& w, const std::vector<Code>& codes)
{
    std::vector<quint32> cfreq(kNC, 0), pfreq(kNP, 0);
    for (const Code& c : codes) {
        ++cfreq[c.sym];
        // A match adds to the count of its position symbol, the bit length of distance − 1.
        if (c.sym >= 256)
            ++pfreq[std::size_t(bitLength(c.pos))];
    }
    w.put(16, unsigned(codes.size()));

    int cUsed = 0;
    const int cOnly = usedSymbol(cfreq, &cUsed);
    std::vector<quint8> clen(kNC, 0);
    // With at most one C symbol used, a one-symbol T table (symbol 0) and a one-symbol C table are
    // sent, and the codes then take no C bits. An empty block takes this path with symbol 0.
    if (cUsed <= 1) {
        w.put(kTBit, 0);
        w.put(kTBit, 0);
        w.put(kCBit, 0);
        w.put(kCBit, unsigned(cOnly));
    } else {
        clen = lha_detail::HuffmanLengths(cfreq, kMaxCodeLen);
        // n is the C count that readCLen reads; lengths after it stay 0.
        int n = kNC;
        while (n > 0 && clen[std::size_t(n - 1)] == 0)
            --n;
        std::vector<quint32> tfreq(kNT, 0);
        // The first pass over the run-length form only counts T symbols so that their Huffman
        // lengths can be built.
        walkCLen(clen, n, [&](int t, int, unsigned) { ++tfreq[std::size_t(t)]; });
        int tUsed = 0;
        const int tOnly = usedSymbol(tfreq, &tUsed);
        std::vector<quint8> tlen(kNT, 0);
        if (tUsed <= 1) {
            w.put(kTBit, 0);
            w.put(kTBit, unsigned(tOnly));
        } else {
            tlen = lha_detail::HuffmanLengths(tfreq, kMaxCodeLen);
            writePtLen(w, tlen, kTBit, 3);
        }
        // With a one-symbol T table tlen is all 0, so the put calls below write no bits for the T
        // symbol, matching the reader, which decodes a single symbol without reading.
        const auto tcode = canonicalCodes(tlen);
        w.put(kCBit, unsigned(n));
        walkCLen(clen, n, [&](int t, int bits, unsigned extra) {
            w.put(tlen[std::size_t(t)], tcode[std::size_t(t)]);
            w.put(bits, extra);
        });
    }

    int pUsed = 0;
    const int pOnly = usedSymbol(pfreq, &pUsed);
    std::vector<quint8> plen(kNP, 0);
    // With no matches in the block pfreq is empty and symbol 0 is sent as the single position
    // symbol; it is never used.
    if (pUsed <= 1) {
        w.put(kPBit, 0);
        w.put(kPBit, unsigned(pOnly));
    } else {
        plen = lha_detail::HuffmanLengths(pfreq, kMaxCodeLen);
        writePtLen(w, plen, kPBit, -1);
    }

    const auto ccode = canonicalCodes(clen);
    const auto pcode = canonicalCodes(plen);
    for (const Code& c : codes) {
        w.put(clen[c.sym], ccode[c.sym]);
        if (c.sym >= 256) {
            const int ps = bitLength(c.pos);
            w.put(plen[std::size_t(ps)], pcode[std::size_t(ps)]);
            // Position symbols 0 and 1 stand for a distance alone; from 2 up the low ps − 1 bits
            // of distance − 1 follow as extra bits.
            if (ps > 1)
                w.put(ps - 1, c.pos & ((1u << (ps - 1)) - 1));
        }
    }
}

class Matcher {
public:
    // head_ keeps the newest position for each of the 2^15 hashes, and prev_ links each position
    // to the previous one with the same hash, indexed modulo the window.
    Matcher(const quint8* data, qint64 size) : d_(data), n_(size), head_(1u << kHashBits, -1), prev_(1u << kDicBits, -1)
    {
    }

    void insert(qint64 pos)
    {
        // The hash reads three bytes, so the last two positions are never inserted.
        if (pos + 2 >= n_)
            return;
        const unsigned h = hash(pos);
        prev_[std::size_t(pos) & kWindowMask] = head_[h];
        head_[h] = qint32(pos);
    }

    // Longest earlier match at pos (length 0 when none of 3 or more).
    std::pair<int, int> find(qint64 pos) const
    {
        // Near the end of the input the longest match is cut to the bytes left, and fewer than 3
        // means no match.
        const int maxLen = int(std::min<qint64>(kMaxMatch, n_ - pos));
        if (maxLen < kThreshold)
            return {0, 0};
        int bestLen = 0, bestDist = 0, tries = kChainTries;
        // The walk stops at the chain's end, at a candidate beyond the window or after 128 tries,
        // which bounds the cost of each position.
        for (qint64 cand = head_[hash(pos)]; cand >= 0 && pos - cand <= kMaxDistance && tries-- > 0;
             cand = prev_[std::size_t(cand) & kWindowMask]) {
            // A candidate that differs at the current best length cannot beat it, so it is passed
            // over without a full compare.
            if (d_[cand + bestLen] != d_[pos + bestLen])
                continue;
            int len = 0;
            while (len < maxLen && d_[cand + len] == d_[pos + len])
                ++len;
            if (len > bestLen) {
                bestLen = len;
                bestDist = int(pos - cand);
                if (len == maxLen)
                    break;
            }
        }
        if (bestLen < kThreshold)
            return {0, 0};
        return {bestLen, bestDist};
    }

private:
    static constexpr int kHashBits = 15;
    static constexpr std::size_t kWindowMask = (1u << kDicBits) - 1;
    static constexpr int kChainTries = 128;

    unsigned hash(qint64 pos) const
    {
        // The three-byte hash is masked to the 15 bits that index head_.
        return ((unsigned(d_[pos]) << 10) ^ (unsigned(d_[pos + 1]) << 5) ^ d_[pos + 2]) & ((1u << kHashBits) - 1);
    }

    const quint8* d_;
    qint64 n_;
    std::vector<qint32> head_;
    std::vector<qint32> prev_;
};

void compress(const quint8* d, qint64 n, QByteArray& out)
{
    // The count is written as 4 little-endian bytes; LHACompress has already refused sizes over
    // 0x7FFFFFFF.
    const quint32 count = quint32(n);
    for (int i = 0; i < 4; ++i)
        out.append(char(count >> (8 * i)));

    BitWriter w(out);
    Matcher m(d, n);
    std::vector<Code> block;
    block.reserve(kBlockCodes);
    // A block is written as soon as it holds kBlockCodes codes, so the encoder keeps at most one
    // block of codes in memory.
    auto addCode = [&](Code c) {
        block.push_back(c);
        if (int(block.size()) == kBlockCodes) {
            writeBlock(w, block);
            block.clear();
        }
    };
    // Matches of 32 bytes or more are taken at once, without trying the next position.
    constexpr int kLazy = 32;

    qint64 pos = 0;
    auto cur = m.find(pos);
    while (pos < n) {
        if (cur.first < kThreshold) {
            addCode({quint16(d[pos]), 0});
            m.insert(pos);
            ++pos;
            cur = m.find(pos);
            continue;
        }
        // pos is inserted before pos + 1 is searched, so the next position can match it at
        // distance 1.
        m.insert(pos);
        // Lazy matching: when pos + 1 has a longer match, a literal is sent for pos and that
        // longer match is taken instead. Example: 5 bytes at pos but 9 at pos + 1 give a literal
        // and then the 9-byte match.
        if (cur.first < kLazy && pos + 1 < n) {
            const auto next = m.find(pos + 1);
            if (next.first > cur.first) {
                addCode({quint16(d[pos]), 0});
                ++pos;
                cur = next;
                continue;
            }
        }
        addCode({quint16(256 + cur.first - kThreshold), quint16(cur.second - 1)});
        // Every position a match covers goes into the chains, so later data can match inside it.
        for (int k = 1; k < cur.first; ++k)
            m.insert(pos + k);
        pos += cur.first;
        cur = m.find(pos);
    }
    // No data still makes one block, of no codes: the method's stream for
    // an empty source.
    if (!block.empty() || n == 0)
        writeBlock(w, block);
    // Pads the last byte; the expander stops on its count, so the padding bits are never read as
    // codes.
    w.flush();
}

QByteArray readRest(QIODevice& source)
{
    if (!source.isReadable())
        throw EInOutError(QStringLiteral("Stream read error"));
    return source.readAll();
}

void writeAll(QIODevice& dest, const char* data, qint64 size)
{
    // A short or failing write throws; an empty write is not attempted.
    if (size > 0 && dest.write(data, size) != size)
        throw EInOutError(QStringLiteral("Stream write error"));
}

} // namespace

namespace lha_detail {

std::vector<quint8> HuffmanLengths(const std::vector<quint32>& freq, int maxLen)
{
    const std::size_t n = freq.size();
    std::vector<quint8> lens(n, 0);
    // The frequencies are copied into 64-bit values so that the halving retries leave the caller's
    // table untouched and merged sums cannot overflow.
    std::vector<quint64> f(freq.begin(), freq.end());
    std::size_t used = 0;
    for (quint64 v : f)
        used += v ? 1 : 0;
    // With fewer than two symbols in use every length stays 0; writeBlock sends such tables as
    // single symbols instead.
    if (used < 2)
        return lens;

    for (;;) {
        // Tree over the used symbols; ties go to the lower node number, so
        // the result is the same on every run.
        using Item = std::pair<quint64, std::size_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
        // Internal nodes are numbered from n up, so every parent has a higher number than its
        // children.
        std::vector<std::size_t> parent(2 * n, 0);
        for (std::size_t s = 0; s < n; ++s)
            if (f[s])
                heap.push({f[s], s});
        std::size_t next = n;
        while (heap.size() > 1) {
            const Item a = heap.top();
            heap.pop();
            const Item b = heap.top();
            heap.pop();
            parent[a.second] = next;
            parent[b.second] = next;
            heap.push({a.first + b.first, next});
            ++next;
        }
        const std::size_t root = heap.top().second;
        std::vector<int> depth(next, 0);
        // Walking the internal nodes from highest to lowest reaches each parent before its
        // children; the root stays at depth 0.
        for (std::size_t node = next; node-- > n;)
            if (node != root)
                depth[node] = depth[parent[node]] + 1;
        int deepest = 0;
        for (std::size_t s = 0; s < n; ++s)
            if (f[s]) {
                depth[s] = depth[parent[s]] + 1;
                deepest = std::max(deepest, depth[s]);
            }
        // With codes of at most maxLen bits the lengths are returned. Otherwise every frequency is
        // halved, rounded up so that none becomes 0, and the tree is built again.
        if (deepest <= maxLen) {
            for (std::size_t s = 0; s < n; ++s)
                lens[s] = f[s] ? quint8(depth[s]) : 0;
            return lens;
        }
        // Too deep: flatten the frequencies and build again.
        for (quint64& v : f)
            if (v)
                v = (v + 1) / 2;
    }
}

} // namespace lha_detail

void LHACompress(QIODevice& source, QIODevice& dest)
{
    const QByteArray plain = readRest(source);
    // The plain size must fit the signed 32-bit count at the head of the stream.
    if (plain.size() > qint64(0x7FFFFFFF))
        throw EInOutError(QStringLiteral("Stream too large to compress"));
    QByteArray packed;
    // The whole source is read into memory and the stream is built in memory before anything is
    // written to dest.
    compress(reinterpret_cast<const quint8*>(plain.constData()), plain.size(), packed);
    writeAll(dest, packed.constData(), packed.size());
}

void LHAExpand(QIODevice& source, QIODevice& dest)
{
    const QByteArray packed = readRest(source);
    const std::vector<char> plain = expand(reinterpret_cast<const quint8*>(packed.constData()), packed.size());
    writeAll(dest, plain.data(), qint64(plain.size()));
}

} // namespace nrv

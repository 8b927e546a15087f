// Case-insensitive comparison of Spanish names. QCollator (es_ES, case
// insensitive) gives the order. Names made of printable ASCII and Latin-1
// letters (nearly all of them) are compared by a table drawn from the
// collator once per process: each character's primary weight (the letter,
// "ñ" its own) and secondary weight (the accent), compared level by level as
// the collator does, without allocating. Anything else (other characters,
// combining marks, characters that expand, such as "æ" or "ß") goes to the
// collator itself.
#include "platform/Format.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <array>
#include <vector>

namespace nrv {

namespace {

QCollator spanishCollator()
{
    QCollator c{QLocale(QLocale::Spanish, QLocale::Spain)};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(false);
    return c;
}

// "ñ" sorts after "n" and before "o" only with a real Spanish collation.
bool isSpanish(const QCollator& c)
{
    return c.compare(QStringLiteral("n"), QStringLiteral("ñ")) < 0 &&
           c.compare(QStringLiteral("ñ"), QStringLiteral("o")) < 0 &&
           c.compare(QStringLiteral("a"), QStringLiteral("A")) == 0;
}

struct Collation {
    QCollator collator = spanishCollator();
    bool usable = isSpanish(collator);
};

Collation& collation()
{
    thread_local Collation c;
    return c;
}

int sign(int c)
{
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Weights of U+0000..U+00FF; a primary weight of 0 = not in the table.
struct Weights {
    std::array<quint16, 256> primary{};
    std::array<quint8, 256> secondary{};
    bool usable = false;
};

Weights drawWeights()
{
    Weights w;
    const QCollator c = spanishCollator();
    if (!isSpanish(c))
        return w;
    std::vector<char16_t> chars;
    for (char16_t u = 0x20; u < 0x7f; ++u)
        chars.push_back(u);
    // Latin-1 letters; "Æ", "æ" and "ß" expand to two letters.
    for (char16_t u = 0xc0; u <= 0xff; ++u)
        if (u != 0xc6 && u != 0xe6 && u != 0xdf && u != 0xd7 && u != 0xf7)
            chars.push_back(u);
    auto text = [](char16_t u, char16_t tail = 0) {
        QString s(1, QChar(u));
        if (tail)
            s += QChar(tail);
        return s;
    };
    // Characters the collator ignores have no place in the table.
    std::erase_if(chars, [&](char16_t u) { return c.compare(text(u), QString()) == 0; });
    std::stable_sort(chars.begin(), chars.end(),
                     [&](char16_t a, char16_t b) { return c.compare(text(a), text(b)) < 0; });
    // Equal letters (primary level): a difference after them still decides.
    auto sameLetter = [&](char16_t a, char16_t b) {
        return c.compare(text(a, u'b'), text(b, u'a')) > 0 && c.compare(text(a, u'a'), text(b, u'b')) < 0;
    };
    quint16 primary = 0;
    quint8 secondary = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        const char16_t u = chars[i];
        if (i == 0 || !sameLetter(chars[i - 1], u)) {
            ++primary;
            secondary = 0;
        } else if (c.compare(text(chars[i - 1]), text(u)) != 0) {
            ++secondary;
        }
        w.primary[u] = primary;
        w.secondary[u] = secondary;
    }
    // The table must give the collator's answer for every pair of characters.
    for (char16_t a : chars)
        for (char16_t b : chars) {
            const int want = sign(c.compare(text(a), text(b)));
            const int got = w.primary[a] != w.primary[b] ? (w.primary[a] < w.primary[b] ? -1 : 1)
                                                         : sign(int(w.secondary[a]) - int(w.secondary[b]));
            if (want != got)
                return Weights();
        }
    w.usable = true;
    return w;
}

const Weights& weights()
{
    static const Weights w = drawWeights();
    return w;
}

// Code points of a text: a value below 0x100, -1 at the end, -2 for anything
// else (which the table does not know).
struct Utf8Chars {
    const unsigned char* p;
    const unsigned char* end;
    int next()
    {
        if (p == end)
            return -1;
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            return int(c);
        }
        if ((c & 0xe0) == 0xc0 && end - p >= 2 && (p[1] & 0xc0) == 0x80) {
            const unsigned u = ((c & 0x1f) << 6) | (p[1] & 0x3f);
            if (u >= 0x80 && u < 0x100) {
                p += 2;
                return int(u);
            }
        }
        return -2;
    }
};

struct Utf16Chars {
    const char16_t* p;
    const char16_t* end;
    int next()
    {
        if (p == end)
            return -1;
        const char16_t c = *p++;
        return c < 0x100 ? int(c) : -2;
    }
};

// The order of a and b by the table; false in known when a character is
// not in it (the collator must decide).
template <class Chars>
int compareByTable(const Weights& w, Chars a, Chars b, bool& known)
{
    known = false;
    auto inTable = [&](int c) { return c == -1 || (c >= 0 && w.primary[size_t(c)] != 0); };
    int accents = 0; // the first difference of accents, decisive when the letters are equal
    int ca = a.next(), cb = b.next();
    for (;;) {
        if (!inTable(ca) || !inTable(cb))
            return 0;
        if (ca < 0 && cb < 0) {
            known = true;
            return accents;
        }
        const int pa = ca < 0 ? 0 : w.primary[size_t(ca)];
        const int pb = cb < 0 ? 0 : w.primary[size_t(cb)];
        const int na = ca < 0 ? -1 : a.next();
        const int nb = cb < 0 ? -1 : b.next();
        if (pa != pb) {
            // A following character outside the table (a combining mark)
            // could still change this letter.
            if (!inTable(na) || !inTable(nb))
                return 0;
            known = true;
            return pa < pb ? -1 : 1;
        }
        if (accents == 0 && w.secondary[size_t(ca)] != w.secondary[size_t(cb)])
            accents = w.secondary[size_t(ca)] < w.secondary[size_t(cb)] ? -1 : 1;
        ca = na;
        cb = nb;
    }
}

int compareSlow(const QString& a, const QString& b)
{
    Collation& c = collation();
    if (c.usable)
        return c.collator.compare(a, b);
    return QString::compare(a.toCaseFolded(), b.toCaseFolded());
}

} // namespace

int CompareText(const QString& a, const QString& b)
{
    const Weights& w = weights();
    if (w.usable) {
        bool known = false;
        const auto* pa = reinterpret_cast<const char16_t*>(a.utf16());
        const auto* pb = reinterpret_cast<const char16_t*>(b.utf16());
        const int r = compareByTable(w, Utf16Chars{pa, pa + a.size()}, Utf16Chars{pb, pb + b.size()}, known);
        if (known)
            return r;
    }
    return sign(compareSlow(a, b));
}

int CompareTextUtf8(const char* a, qsizetype la, const char* b, qsizetype lb)
{
    const Weights& w = weights();
    if (w.usable) {
        bool known = false;
        const auto* pa = reinterpret_cast<const unsigned char*>(a);
        const auto* pb = reinterpret_cast<const unsigned char*>(b);
        const int r = compareByTable(w, Utf8Chars{pa, pa + la}, Utf8Chars{pb, pb + lb}, known);
        if (known)
            return r;
    }
    return sign(compareSlow(QString::fromUtf8(a, la), QString::fromUtf8(b, lb)));
}

bool SameText(const QString& a, const QString& b)
{
    return CompareText(a, b) == 0;
}

} // namespace nrv

#include "platform/Text1252.h"

#include "platform/Exceptions.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace nrv {

namespace {

// One converter per code page and thread: making an ICU converter costs far
// more than converting a short field, and the data files convert millions.
// The pages are single-byte, so a stateless converter can be used again;
// one that met an error is made anew (resetting it keeps the error).
template <class Converter>
Converter& converter(const char* codePage)
{
    thread_local std::vector<std::pair<QByteArray, std::unique_ptr<Converter>>> cache;
    for (auto& [name, c] : cache)
        if (name == codePage) {
            if (c->hasError())
                c = std::make_unique<Converter>(codePage, QStringConverter::Flag::Stateless);
            return *c;
        }
    cache.emplace_back(QByteArray(codePage), std::make_unique<Converter>(codePage, QStringConverter::Flag::Stateless));
    return *cache.back().second;
}

QString describe(char32_t cp)
{
    QString hex = QString::number(uint(cp), 16).toUpper().rightJustified(4, u'0');
    return QStringLiteral("'%1' (U+%2)").arg(QString::fromUcs4(&cp, 1), hex);
}

// Encodes text; on the first character the page cannot hold, either throws
// (lossy false) or writes "?" for it and goes on.
QByteArray encode(const QString& text, const char* codePage, bool lossy)
{
    QStringEncoder& enc = converter<QStringEncoder>(codePage);
    if (!enc.isValid())
        throw EEncodingError(QStringLiteral("Unknown code page %1").arg(QLatin1String(codePage)));
    QByteArray whole = enc.encode(text);
    if (!enc.hasError())
        return whole;
    // Slow path: one code point at a time to find (or replace) the culprits.
    QByteArray out;
    out.reserve(text.size());
    const auto ucs4 = text.toUcs4();
    for (uint u : ucs4) {
        char32_t cp = char32_t(u);
        QStringEncoder one(codePage);
        QByteArray b = one.encode(QString::fromUcs4(&cp, 1));
        if (one.hasError()) {
            if (!lossy)
                throw EEncodingError(QStringLiteral("The character %1 cannot be written in %2")
                                         .arg(describe(cp), QLatin1String(codePage)));
            out.append('?');
        } else {
            out.append(b);
        }
    }
    return out;
}

} // namespace

QByteArray toCp1252(const QString& text)
{
    return encode(text, "windows-1252", false);
}
QByteArray toCp1252Lossy(const QString& text)
{
    return encode(text, "windows-1252", true);
}

QString fromCp1252(const QByteArray& bytes)
{
    return fromCodePage(bytes, "windows-1252");
}

bool fitsCp1252(const QString& text)
{
    QStringEncoder& enc = converter<QStringEncoder>("windows-1252");
    QByteArray unused = enc.encode(text);
    Q_UNUSED(unused);
    return !enc.hasError();
}

QByteArray toCodePage(const QString& text, const char* codePage)
{
    return encode(text, codePage, false);
}

namespace {

// The character of each byte of a single-byte page, asked of its converter
// once per thread: a short field is then read without a call into it. A
// byte the page does not read, and every byte of a page whose bytes are
// not one character each, goes through the converter.
struct ByteTable {
    bool usable = false;
    std::array<char16_t, 256> chars{};
    std::array<bool, 256> bad{};
};

const ByteTable& byteTable(const char* codePage)
{
    thread_local std::vector<std::pair<QByteArray, std::unique_ptr<ByteTable>>> cache;
    for (const auto& [name, t] : cache)
        if (name == codePage)
            return *t;
    auto t = std::make_unique<ByteTable>();
    t->usable = QStringDecoder(codePage, QStringConverter::Flag::Stateless).isValid();
    for (int b = 0; t->usable && b < 256; ++b) {
        QStringDecoder one(codePage, QStringConverter::Flag::Stateless);
        const char c = char(b);
        const QString s = one.decode(QByteArrayView(&c, 1));
        t->bad[std::size_t(b)] = one.hasError() || s.size() != 1;
        t->chars[std::size_t(b)] = t->bad[std::size_t(b)] ? u'\0' : s.front().unicode();
    }
    // A page with state (or of several bytes a character) reads its bytes
    // together otherwise than one by one.
    if (t->usable) {
        QByteArray good;
        QString each;
        for (int b = 0; b < 256; ++b)
            if (!t->bad[std::size_t(b)]) {
                good += char(b);
                each += QChar(t->chars[std::size_t(b)]);
            }
        QStringDecoder whole(codePage, QStringConverter::Flag::Stateless);
        const QString s = whole.decode(good);
        t->usable = !whole.hasError() && s == each;
    }
    cache.emplace_back(QByteArray(codePage), std::move(t));
    return *cache.back().second;
}

} // namespace

QString fromCodePage(const QByteArray& bytes, const char* codePage)
{
    if (!bytes.isEmpty()) {
        const ByteTable& t = byteTable(codePage);
        if (t.usable) {
            QString out(bytes.size(), Qt::Uninitialized);
            char16_t* p = reinterpret_cast<char16_t*>(out.data());
            bool ok = true;
            for (qsizetype i = 0; ok && i < bytes.size(); ++i) {
                const auto b = std::size_t(uchar(bytes[i]));
                ok = !t.bad[b];
                p[i] = t.chars[b];
            }
            if (ok)
                return out;
        }
    }
    QStringDecoder& dec = converter<QStringDecoder>(codePage);
    if (!dec.isValid())
        throw EEncodingError(QStringLiteral("Unknown code page %1").arg(QLatin1String(codePage)));
    return dec.decode(bytes);
}

} // namespace nrv

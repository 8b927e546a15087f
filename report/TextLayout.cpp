/*
 * Measures text in millimetres for a FontSpec and wraps it to a width. The metrics come from a
 * small QImage set to 1200 dpi, so results come from that device's resolution and not from a
 * screen's. A function-local static holds the device and one cached QFontMetricsF per font spec.
 * wrapText splits paragraphs at newlines, fills lines word by word and breaks words wider than the
 * line.
 */
#include "report/TextLayout.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <memory>

namespace nrv::report {

namespace {

// One dot is 25.4 / 1200 ≈ 0.0212 mm, so an advance of 100 dots is about 2.12 mm.
constexpr double kDpi = 1200.0;
constexpr double kMmPerDot = 25.4 / kDpi;

// The measuring device and the metrics of the fonts asked for so far.
struct Measure {
    QImage device;
    QHash<QString, std::shared_ptr<QFontMetricsF>> metrics;

    Measure() : device(4, 4, QImage::Format_RGB32)
    {
        // 1200 / 0.0254 ≈ 47244.09, rounded to 47244 dots per metre.
        int dpm = int(kDpi / 0.0254 + 0.5);
        device.setDotsPerMeterX(dpm);
        device.setDotsPerMeterY(dpm);
    }
    const QFontMetricsF& of(const FontSpec& s)
    {
        // The key is family, size and the three flags. For example, bold 10-point DejaVu Sans
        // gives "DejaVu Sans|10|100".
        const QString key = QStringLiteral("%1|%2|%3%4%5")
                                .arg(s.family)
                                .arg(s.size)
                                .arg(int(s.bold))
                                .arg(int(s.italic))
                                .arg(int(s.underline));
        auto it = metrics.find(key);
        if (it == metrics.end()) {
            // Once more than 64 specs are cached, the whole cache is dropped before the new one is
            // inserted.
            if (metrics.size() > 64)
                metrics.clear();
            it = metrics.insert(key, std::make_shared<QFontMetricsF>(toQFont(s), &device));
        }
        return **it;
    }
};

Measure& measure()
{
    static Measure m;
    return m;
}

} // namespace

QFont toQFont(const FontSpec& spec)
{
    QFont f(spec.family);
    // A size of zero or less falls back to 10 points.
    f.setPointSizeF(spec.size > 0 ? spec.size : 10);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

double lineHeightMm(const FontSpec& spec)
{
    return measure().of(spec).height() * kMmPerDot;
}

double textWidthMm(const FontSpec& spec, const QString& text)
{
    return measure().of(spec).horizontalAdvance(text) * kMmPerDot;
}

QStringList wrapText(const FontSpec& spec, const QString& text, double widthMm, bool wordWrap)
{
    QString t = text;
    // Dropping CR makes CRLF text split into the same paragraphs as LF text.
    t.remove(u'\r');
    const QStringList paragraphs = t.split(u'\n');
    // Without wrapping or without a positive width, each paragraph is one line, however long.
    if (!wordWrap || widthMm <= 0)
        return paragraphs;
    QStringList out;
    auto width = [&](const QString& s) { return textWidthMm(spec, s); };
    for (const QString& para : paragraphs) {
        // A paragraph that fits is kept whole; an empty one gives one empty line.
        if (width(para) <= widthMm) {
            out << para;
            continue;
        }
        QString cur;
        bool curEmpty = true;
        // Splitting is at single spaces, so two spaces in a row give an empty word that is joined
        // back with its spaces.
        for (QString w : para.split(u' ')) {
            QString cand = curEmpty ? w : cur + u' ' + w;
            if (width(cand) <= widthMm) {
                cur = cand;
                curEmpty = false;
                continue;
            }
            if (!curEmpty)
                out << cur;
            // A word wider than the line is cut into the longest prefixes that fit, at least one
            // character each. If only three characters of "abcdefgh" fit, "abc" and "def" are
            // emitted and "gh" starts the next line.
            while (w.size() > 1 && width(w) > widthMm) {
                int k = 1;
                while (k < w.size() && width(w.left(k + 1)) <= widthMm)
                    ++k;
                out << w.left(k);
                w = w.mid(k);
            }
            cur = w;
            curEmpty = false;
        }
        // The last line of each paragraph is always emitted.
        out << cur;
    }
    return out;
}

} // namespace nrv::report

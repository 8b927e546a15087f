// Small builders for report templates in tests.
#pragma once

#include "report/Report.h"
#include "report/TemplateKit.h"
#include "report/TextLayout.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace rt {

using namespace nrv::report;

using kit::band;
using kit::memo;

// A band with one full-width memo.
inline Band textBand(BandKind kind, const QString& text, const QString& dataset = QString(), double height = 6)
{
    return band(kind, {memo(0, 0, 180, height, text)}, height, dataset);
}

// The PNG file bytes of a w x h picture of one colour.
inline QByteArray pngBytes(int w, int h, QColor color)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// All text of all pages, page after page.
inline QStringList allText(const PreparedReport& p)
{
    QStringList out;
    for (int i = 0; i < p.pageCount(); ++i)
        out << p.pageText(i);
    return out;
}

inline QString pdftotext()
{
    return QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
}

// The text of a PDF file, pages separated by form feeds; empty on failure.
inline QString pdfText(const QString& path)
{
    QProcess p;
    p.start(pdftotext(), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The floor of PDF output: the prepared pages drawn straight on QPdfWriter
// at the resolution writePdf uses, every text line and line at its place,
// fonts made once, nothing clipped, no painter state saved.
inline void drawStraight(const PreparedReport& p, const QString& path)
{
    QPdfWriter w(path);
    w.setResolution(600);
    const PageSetup& ps = p.page;
    w.setPageLayout(QPageLayout(
        QPageSize(QSizeF(std::min(ps.width, ps.height), std::max(ps.width, ps.height)), QPageSize::Millimeter),
        ps.width > ps.height ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
        QPageLayout::Millimeter));
    QPainter painter(&w);
    const double s = 600 / 25.4;
    QHash<int, std::pair<QFont, std::shared_ptr<QFontMetricsF>>> fonts;
    QPen pen(Qt::black);
    for (int i = 0; i < p.pageCount(); ++i) {
        if (i > 0)
            w.newPage();
        for (const PreparedItem& it : p.pages[std::size_t(i)].items) {
            if (it.type == PreparedItem::Type::Line) {
                pen.setWidthF(std::max(it.lineWidth, 0.05) * s);
                painter.setPen(pen);
                painter.drawLine(QPointF(it.x * s, it.y * s), QPointF((it.x + it.w) * s, (it.y + it.h) * s));
                continue;
            }
            if (it.type != PreparedItem::Type::Text)
                continue;
            auto f = fonts.find(it.font);
            if (f == fonts.end()) {
                const QFont q = toQFont(p.fontOf(it));
                f = fonts.insert(it.font, {q, std::make_shared<QFontMetricsF>(q, &w)});
            }
            painter.setFont(f->first);
            painter.setPen(Qt::black);
            const QFontMetricsF& fm = *f->second;
            for (int l = 0; l < it.lines.size(); ++l) {
                double x = it.x + kMemoPadX;
                if (it.hAlign != HAlign::Left) {
                    const double free = it.w - 2 * kMemoPadX - fm.horizontalAdvance(it.lines[l]) / s;
                    x += it.hAlign == HAlign::Right ? free : free / 2;
                }
                painter.drawText(QPointF(x * s, (it.y + kMemoPadY + l * it.lineHeight) * s + fm.ascent()), it.lines[l]);
            }
        }
    }
}

} // namespace rt

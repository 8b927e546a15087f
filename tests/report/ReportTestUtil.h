// Small builders for report templates in tests.
#pragma once

#include "report/Report.h"

#include <QProcess>
#include <QStandardPaths>

namespace rt {

using namespace nrv::report;

inline ReportObject memo(double x, double y, double w, double h, const QString& text)
{
    ReportObject o;
    o.type = ReportObject::Type::Memo;
    o.x = x;
    o.y = y;
    o.w = w;
    o.h = h;
    o.text = text;
    return o;
}

inline Band band(BandKind kind, std::vector<ReportObject> objects, double height = 6, const QString& dataset = QString())
{
    Band b;
    b.kind = kind;
    b.height = height;
    b.dataset = dataset;
    b.objects = std::move(objects);
    return b;
}

// A band with one full-width memo.
inline Band textBand(BandKind kind, const QString& text, const QString& dataset = QString(), double height = 6)
{
    return band(kind, {memo(0, 0, 180, height, text)}, height, dataset);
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

} // namespace rt

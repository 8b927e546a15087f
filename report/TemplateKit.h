// Building templates in code: memo, line and picture objects from their box
// and a style, and bands that name their objects by place as they take them
// (Memo1, Line2, ...). The default templates and the tests build with it.
// Nothing here reads or writes a file; every function only makes values.
#pragma once

#include "report/Template.h"
#include "report/nrv_report_export.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace nrv::report::kit {

// How a memo prints. The defaults are a new memo's (ReportObject's).
struct MemoStyle {
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    HAlign align = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    bool stretch = false; // grows with its text
    Frame frame{};
    QString format{}; // display picture ("" = plain)
    QString family = QStringLiteral("DejaVu Sans");
};

// A memo in the w x h mm box at (x, y) showing text as style says; unnamed.
NRV_REPORT_EXPORT ReportObject memo(double x, double y, double w, double h, const QString& text,
                                    const MemoStyle& style = {});
// A line from (x, y) to (x + w, y + h), width mm thick; unnamed.
NRV_REPORT_EXPORT ReportObject line(double x, double y, double w, double h = 0, double width = 0.3);
// A picture of image file bytes (PNG, JPEG) in the w x h mm box at (x, y); unnamed.
NRV_REPORT_EXPORT ReportObject picture(double x, double y, double w, double h, const QByteArray& image,
                                       bool keepAspect = true);
// A band of that kind and height over dataset ("" none) holding objects as
// they are, names untouched.
NRV_REPORT_EXPORT Band band(BandKind kind, std::vector<ReportObject> objects, double height = 6,
                            const QString& dataset = QString());

// A band built object by object. Each object added is named by its place in
// the band: lines linePrefix + n, memos and pictures memoPrefix + n.
class NRV_REPORT_EXPORT BandBuilder {
public:
    BandBuilder(BandKind kind, double height, const QString& dataset = QString());

    // The prefixes for the objects added from now on ("Memo" and "Line" until set).
    BandBuilder& objectNames(const QString& memoPrefix, const QString& linePrefix);
    BandBuilder& name(const QString& name);
    BandBuilder& condition(const QString& condition); // a GroupHeader's
    BandBuilder& group(const QString& group);         // a GroupFooter's header
    BandBuilder& stretch();

    // Appends o under its place name, replacing any name it had.
    BandBuilder& add(ReportObject o);
    BandBuilder& memo(double x, double y, double w, double h, const QString& text, const MemoStyle& style = {});
    // A memo over the band's whole height at x.
    BandBuilder& cell(double x, double w, const QString& text, const MemoStyle& style = {});
    BandBuilder& line(double x, double y, double w, double h = 0, double width = 0.3);

    double height() const { return b_.height; }
    // The band as built so far.
    Band band() const { return b_; }

private:
    Band b_;
    QString memoPrefix_ = QStringLiteral("Memo");
    QString linePrefix_ = QStringLiteral("Line");
};

} // namespace nrv::report::kit

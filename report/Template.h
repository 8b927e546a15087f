// A report template: page setup and a list of bands, each holding memo,
// line and picture objects placed in millimetres from the band's top left
// corner. Serialised as JSON bytes (the bytes a template store keeps under
// the template's name).
//
// Bands and how preparation uses them:
//   Title         once, on the first page below the page header
//   PageHeader    top of each page (onFirstPage: also the first)
//   PageFooter    bottom of each page (onLastPage: also the last)
//   ColumnHeader  each page, above the first master row placed on it
//   MasterHeader  before the first master row
//   MasterData    once per row of its dataset (once when it names none)
//   MasterFooter  after the last master row
//   GroupHeader   when its condition's value changes between master rows
//                 (nested in template order, outermost first)
//   GroupFooter   closes the group whose header is named in `group`
//   DetailHeader/DetailData/DetailFooter  per master row, over the detail
//                 dataset (its source follows the master row)
//   Summary       once at the end
#pragma once

#include "report/Expression.h"
#include "report/nrv_report_export.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace nrv::report {

enum class BandKind {
    Title,
    PageHeader,
    PageFooter,
    ColumnHeader,
    MasterHeader,
    MasterData,
    MasterFooter,
    DetailHeader,
    DetailData,
    DetailFooter,
    GroupHeader,
    GroupFooter,
    Summary
};

NRV_REPORT_EXPORT QString bandKindName(BandKind kind); // "masterData", ...
bool bandKindFromName(const QString& name, BandKind& kind);

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

struct Frame {
    bool left = false, top = false, right = false, bottom = false;
    double width = 0.2; // mm
    bool operator==(const Frame&) const = default;
};

struct ReportObject {
    enum class Type { Memo, Line, Picture };
    Type type = Type::Memo;
    QString name;
    // Memo and picture: box. Line: from (x, y) to (x + w, y + h).
    double x = 0, y = 0, w = 40, h = 5;
    // Memo.
    QString text;
    QString fontFamily = QStringLiteral("DejaVu Sans");
    double fontSize = 10; // points
    bool bold = false, italic = false, underline = false;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    bool stretch = false; // grows with its text (and makes its band grow)
    Frame frame;
    QString format; // display picture for numbers and dates ("" = plain)
    // Line.
    double lineWidth = 0.3; // mm
    // Picture: image file bytes (PNG, JPEG).
    QByteArray image;
    bool keepAspect = true;

    bool operator==(const ReportObject&) const = default;
};

struct Band {
    BandKind kind = BandKind::MasterData;
    QString name;
    double height = 6;    // mm (the least height of a stretching band)
    QString dataset;      // data bands: registered data source name
    QString condition;    // GroupHeader: expression whose change starts a group
    QString group;        // GroupFooter: name of its GroupHeader
    bool stretch = false; // grows with its stretching memos
    bool startNewPage = false;
    bool onFirstPage = true; // PageHeader, PageFooter
    bool onLastPage = true;  // PageFooter
    std::vector<ReportObject> objects;

    bool operator==(const Band&) const = default;
};

struct PageSetup {
    double width = 210, height = 297; // mm; width > height is landscape
    double left = 10, top = 10, right = 10, bottom = 10;
    bool operator==(const PageSetup&) const = default;
};

class NRV_REPORT_EXPORT ReportTemplate {
public:
    PageSetup page;
    QString title;
    std::vector<Band> bands;

    // JSON bytes of the template.
    QByteArray toJson() const;
    // Reads bytes that toJson wrote. Throws EReportError "formato no
    // reconocido" for empty or foreign bytes, and a message naming the
    // fault for a damaged template.
    static ReportTemplate fromJson(const QByteArray& bytes);

    // The first band of that kind, or nullptr.
    const Band* find(BandKind kind) const;
    Band* find(BandKind kind);

    bool operator==(const ReportTemplate&) const = default;
};

} // namespace nrv::report

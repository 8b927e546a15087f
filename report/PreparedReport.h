// The fixed pages a prepared report is made of, and the three ways they are
// output: preview, printer and PDF. Every way draws the pages with
// renderPage, so they all look alike. Positions are millimetres from the top
// left corner of the sheet; text is already broken into lines.
#pragma once

#include "report/Template.h"
#include "report/nrv_report_export.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;
class QWidget;

namespace nrv::report {

struct FontSpec {
    QString family = QStringLiteral("DejaVu Sans");
    double size = 10;
    bool bold = false, italic = false, underline = false;
    bool operator==(const FontSpec&) const = default;
};

// One item of a page, kept small: fonts and pictures are held once by the
// report and named by their index.
struct PreparedItem {
    enum class Type : std::uint8_t { Text, Line, Picture };
    Type type = Type::Text;
    bool keepAspect = true;       // Picture
    HAlign hAlign = HAlign::Left; // Text
    VAlign vAlign = VAlign::Top;
    int font = 0;                      // Text: index into PreparedReport::fonts
    int image = -1;                    // Picture: index into PreparedReport::images
    double x = 0, y = 0, w = 0, h = 0; // box (Line: from (x, y) to (x + w, y + h))
    QStringList lines;                 // Text
    Frame frame;                       // Text
    double lineHeight = 0;             // Text, mm
    double lineWidth = 0.3;            // Line, mm
};

struct PreparedPage {
    std::vector<PreparedItem> items;
};

class NRV_REPORT_EXPORT PreparedReport {
public:
    PageSetup page;
    std::vector<PreparedPage> pages;
    std::vector<FontSpec> fonts; // the fonts text items name
    std::vector<QImage> images;  // the pictures picture items name

    int pageCount() const { return int(pages.size()); }
    // The index of font in fonts, added when new.
    int addFont(const FontSpec& font);
    // The index of a new picture.
    int addImage(QImage image);
    const FontSpec& fontOf(const PreparedItem& it) const { return fonts.at(std::size_t(it.font)); }
    // The picture of an item; a null image when it has none.
    const QImage& imageOf(const PreparedItem& it) const;
    // The text lines of a page, top to bottom, left to right.
    QStringList pageText(int index) const;

    // Draws page index on the painter's device (origin at the sheet's
    // corner, scaled by the device's resolution). Text is clipped to its
    // box only where it does not fit it.
    void renderPage(QPainter& painter, int index) const;

    // Writes every page to a PDF file of the template's paper size.
    // Throws EReportError when the file cannot be written.
    void writePdf(const QString& path) const;

    // Prints pages first..last (1-based, cut to the page count) on the named
    // printer (empty: the system's default), copies times, collated or not.
    // Fewer than one copy prints nothing and returns false. Throws
    // EReportError when the printer cannot be opened. When the environment
    // variable NRV_PRINT_TO_PDF names a folder, the job goes to a new PDF
    // file there instead (copies drawn out), for machines without printers.
    bool print(const QString& printerName, int copies, int first = 1, int last = 9999, bool collate = true) const;
    // The same job into the PDF file path (copies drawn out). Throws
    // EReportError when the file cannot be written.
    bool printToPdf(const QString& path, int copies, int first = 1, int last = 9999, bool collate = true) const;

    // Asks for a PDF file to write (the platform's save chooser with that
    // caption); ".pdf" is added when missing, "" when cancelled.
    static QString askPdfPath(const QString& caption);

    // The modal preview (its own window, texts in Spanish) through the
    // platform's modal entry point (ModalKind::Form, caption title). Its
    // "Imprimir" runs the print action (below), else prints one copy on the
    // system's default printer; "Guardar PDF" writes the pages to a PDF
    // file the user chooses.
    void showPreview(QWidget* parent, const QString& title) const;

    // What the preview's "Imprimir" does with the pages, given the preview
    // window; the listings set the system's print dialog here. A null
    // function goes back to the default.
    using PrintAction = std::function<void(const PreparedReport&, QWidget* preview)>;
    static void setPreviewPrintAction(PrintAction action);
};

} // namespace nrv::report

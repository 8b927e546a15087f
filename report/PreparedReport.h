// The fixed pages a prepared report is made of, and the three ways they are
// output: preview, printer and PDF. Every way draws the pages with
// renderPage, so they all look alike. Positions are millimetres from the top
// left corner of the sheet; text is already broken into lines.
#pragma once

#include "report/Template.h"

#include <QImage>
#include <QString>
#include <QStringList>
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

struct PreparedItem {
    enum class Type { Text, Line, Picture };
    Type type = Type::Text;
    double x = 0, y = 0, w = 0, h = 0;  // box (Line: from (x, y) to (x + w, y + h))
    // Text.
    QStringList lines;
    FontSpec font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    Frame frame;
    double lineHeight = 0;              // mm
    // Line.
    double lineWidth = 0.3;
    // Picture.
    QImage image;
    bool keepAspect = true;
};

struct PreparedPage {
    std::vector<PreparedItem> items;
};

class PreparedReport {
public:
    PageSetup page;
    std::vector<PreparedPage> pages;

    int pageCount() const { return int(pages.size()); }
    // The text lines of a page, top to bottom, left to right.
    QStringList pageText(int index) const;

    // Draws page index on the painter's device (origin at the sheet's
    // corner, scaled by the device's resolution).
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

    // The modal preview (its own window, texts in Spanish) through the
    // platform's modal entry point (ModalKind::Form, caption title). Its
    // "Imprimir" runs the print action (below), else prints one copy on the
    // system's default printer.
    void showPreview(QWidget* parent, const QString& title) const;

    // What the preview's "Imprimir" does with the pages, given the preview
    // window; the listings set the system's print dialog here. A null
    // function goes back to the default.
    using PrintAction = std::function<void(const PreparedReport&, QWidget* preview)>;
    static void setPreviewPrintAction(PrintAction action);
};

} // namespace nrv::report

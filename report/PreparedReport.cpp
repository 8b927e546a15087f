/*
 * Draws a prepared report's pages, which hold text, line and picture items placed in millimetres,
 * onto Qt paint devices: a PDF writer, a printer or a print preview. Each output path builds a
 * list of page indices, begins a QPainter on its device and passes both to paintPages. paintPages
 * makes a single PageRenderer, so fonts, font metrics and text widths are built once per device
 * and reused on every page. The preview dialog connects its toolbar to the preview widget, to
 * printing and to PDF saving, and its print button can be replaced process-wide through
 * setPreviewPrintAction.
 */
#include "report/PreparedReport.h"

#include "platform/Component.h"
#include "platform/Dialogs.h"
#include "report/TextLayout.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>
#include <QVarLengthArray>
#include <algorithm>
#include <memory>

namespace nrv::report {

namespace {

QPageLayout layoutOf(const PageSetup& ps)
{
    // The page size is always given shorter side first, and the orientation is Landscape only when
    // width exceeds height. So 297 × 210 mm becomes a 210 × 297 page in Landscape. Margins are
    // zero because item positions are absolute on the page.
    QSizeF portrait(std::min(ps.width, ps.height), std::max(ps.width, ps.height));
    QPageSize size(portrait, QPageSize::Millimeter);
    return QPageLayout(size, ps.width > ps.height ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Draws pages of one report on one device: the fonts, their metrics and
// the widths of the texts drawn are made once for all pages.
class PageRenderer {
public:
    // sx_ and sy_ convert millimetres to device units from the device's logical DPI; at 600 dpi
    // that is about 23.62 units per mm.
    PageRenderer(const PreparedReport& r, QPaintDevice* dev)
        : r_(r), sx_(dev->logicalDpiX() / 25.4), sy_(dev->logicalDpiY() / 25.4), dev_(dev)
    {
    }

    void draw(QPainter& painter, int index);

private:
    struct Font {
        QFont font;
        std::unique_ptr<QFontMetricsF> metrics;
        QHash<QString, double> widths; // device units
    };
    Font& font(int i)
    {
        // Fonts are made lazily on first use and cached by index, and the vector grows to reach
        // the index. The index must exist in r_.fonts, since at() throws otherwise.
        if (fonts_.size() <= std::size_t(i))
            fonts_.resize(std::size_t(i) + 1);
        Font& f = fonts_[std::size_t(i)];
        if (!f.metrics) {
            f.font = toQFont(r_.fonts.at(std::size_t(i)));
            // The metrics are tied to dev_, so every measured width is in that device's units, the
            // same units as innerW in drawText.
            f.metrics = std::make_unique<QFontMetricsF>(f.font, dev_);
        }
        return f;
    }
    static double width(Font& f, const QString& text)
    {
        auto it = f.widths.constFind(text);
        if (it != f.widths.constEnd())
            return *it;
        // Once more than 50000 widths are cached, the whole cache is emptied before the new entry
        // is added, which bounds its memory on long reports.
        if (f.widths.size() > 50000)
            f.widths.clear();
        const double w = f.metrics->horizontalAdvance(text);
        f.widths.insert(text, w);
        return w;
    }
    QPointF pt(double x, double y) const { return QPointF(x * sx_, y * sy_); }
    void drawText(QPainter& painter, const PreparedItem& it);

    const PreparedReport& r_;
    const double sx_, sy_;
    QPaintDevice* dev_;
    std::vector<Font> fonts_;
    QPen pen_{Qt::black};
};

void PageRenderer::drawText(QPainter& painter, const PreparedItem& it)
{
    Font& f = font(it.font);
    painter.setFont(f.font);
    painter.setPen(Qt::black);
    const QFontMetricsF& fm = *f.metrics;
    const double textH = it.lines.size() * it.lineHeight;
    double top = it.y + kMemoPadY;
    const double inner = it.h - 2 * kMemoPadY;
    // Alignment works in millimetres within the box less the vertical padding. The offset is
    // clamped at zero, so text taller than the box stays top-aligned.
    if (it.vAlign == VAlign::Center)
        top += std::max(0.0, (inner - textH) / 2);
    else if (it.vAlign == VAlign::Bottom)
        top += std::max(0.0, inner - textH);
    const double innerW = (it.w - 2 * kMemoPadX) * sx_;
    // Text is clipped to its box only where it does not fit: a clip costs
    // a saved state and a path in every page description.
    bool fits = top + textH <= it.y + it.h + 1e-6;
    QVarLengthArray<double, 4> widths;
    for (const QString& line : it.lines) {
        widths.append(width(f, line));
        // fits allows one device unit of slack in width and 1e-6 mm in height, so text that
        // exactly fills its box is not clipped.
        fits = fits && widths.back() <= innerW + 1;
    }
    if (!fits) {
        painter.save();
        // The clip is one device unit larger on each side, so glyph edges that touch the box
        // border are not cut.
        painter.setClipRect(QRectF(pt(it.x, it.y), pt(it.x + it.w, it.y + it.h)).adjusted(-1, -1, 1, 1));
    }
    for (int i = 0; i < it.lines.size(); ++i) {
        double x = it.x * sx_ + kMemoPadX * sx_;
        // Centre and right alignment use each line's measured width. A line wider than the box
        // gets a negative offset and starts left of the padding, and the clip then cuts it.
        if (it.hAlign == HAlign::Center)
            x += (innerW - widths[i]) / 2;
        else if (it.hAlign == HAlign::Right)
            x += innerW - widths[i];
        // The y given to drawText is the baseline, so the font's ascent is added to the line's
        // top.
        painter.drawText(QPointF(x, (top + i * it.lineHeight) * sy_ + fm.ascent()), it.lines[i]);
    }
    if (!fits)
        painter.restore();
    const Frame& fr = it.frame;
    // The frame is drawn after the clip is restored, with at least 0.05 mm of width, so a frame
    // whose width is zero still shows.
    if (fr.left || fr.top || fr.right || fr.bottom) {
        pen_.setWidthF(std::max(fr.width, 0.05) * sx_);
        pen_.setCapStyle(Qt::SquareCap);
        painter.setPen(pen_);
        const QPointF tl = pt(it.x, it.y), tr = pt(it.x + it.w, it.y);
        const QPointF bl = pt(it.x, it.y + it.h), br = pt(it.x + it.w, it.y + it.h);
        if (fr.top)
            painter.drawLine(tl, tr);
        if (fr.bottom)
            painter.drawLine(bl, br);
        if (fr.left)
            painter.drawLine(tl, bl);
        if (fr.right)
            painter.drawLine(tr, br);
    }
}

void PageRenderer::draw(QPainter& painter, int index)
{
    // An index out of range draws nothing and does not throw.
    if (index < 0 || index >= r_.pageCount())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const PreparedItem& it : r_.pages[std::size_t(index)].items) {
        switch (it.type) {
        case PreparedItem::Type::Text: drawText(painter, it); break;
        case PreparedItem::Type::Line:
            pen_.setWidthF(std::max(it.lineWidth, 0.05) * sx_);
            pen_.setCapStyle(Qt::SquareCap);
            painter.setPen(pen_);
            painter.drawLine(pt(it.x, it.y), pt(it.x + it.w, it.y + it.h));
            break;
        case PreparedItem::Type::Picture: {
            const QImage& image = r_.imageOf(it);
            if (image.isNull())
                break;
            const QRectF box(pt(it.x, it.y), pt(it.x + it.w, it.y + it.h));
            QRectF target = box;
            // The image is scaled to fit inside the box and centred in it; without keepAspect it
            // is stretched to the whole box.
            if (it.keepAspect) {
                const QSizeF s = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
                target = QRectF(box.center() - QPointF(s.width() / 2, s.height() / 2), s);
            }
            painter.drawImage(target, image);
            break;
        }
        }
    }
    painter.restore();
}

// Draws the pages in order onto a device that is already begun.
void paintPages(QPainter& painter, QPagedPaintDevice& device, const PreparedReport& r, const std::vector<int>& order)
{
    // One renderer serves every page, so its font caches carry over from page to page. newPage
    // comes between pages and not before the first, because a begun device already stands on a
    // page.
    PageRenderer renderer(r, &device);
    bool firstPage = true;
    for (int index : order) {
        if (!firstPage)
            device.newPage();
        firstPage = false;
        renderer.draw(painter, index);
    }
}

// Turns the one-based range first..last, clamped to 1..count, into zero-based indices. Collated
// output repeats the whole range for each copy; uncollated output repeats each page. With count 3,
// copies 2 and range 1..2 it gives 0,1,0,1 collated and 0,0,1,1 uncollated. An empty range gives
// an empty list.
std::vector<int> pageOrder(int count, int copies, int first, int last, bool collate)
{
    std::vector<int> out;
    first = std::max(first, 1);
    last = std::min(last, count);
    if (collate) {
        for (int c = 0; c < copies; ++c)
            for (int p = first; p <= last; ++p)
                out.push_back(p - 1);
    } else {
        for (int p = first; p <= last; ++p)
            for (int c = 0; c < copies; ++c)
                out.push_back(p - 1);
    }
    return out;
}

} // namespace

QStringList PreparedReport::pageText(int index) const
{
    QStringList out;
    if (index < 0 || index >= pageCount())
        return out;
    std::vector<const PreparedItem*> items;
    for (const PreparedItem& it : pages[std::size_t(index)].items)
        if (it.type == PreparedItem::Type::Text)
            items.push_back(&it);
    // Items are ordered top to bottom, and left to right when their tops are within 0.01 mm.
    // stable_sort keeps page order for items at the same spot.
    std::stable_sort(items.begin(), items.end(), [](const PreparedItem* a, const PreparedItem* b) {
        if (std::abs(a->y - b->y) > 0.01)
            return a->y < b->y;
        return a->x < b->x;
    });
    for (const PreparedItem* it : items)
        out << it->lines;
    return out;
}

int PreparedReport::addFont(const FontSpec& font)
{
    // Searches linearly for an equal font and returns its index, so repeated fonts share one entry
    // and one renderer cache.
    for (std::size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i] == font)
            return int(i);
    fonts.push_back(font);
    return int(fonts.size()) - 1;
}

int PreparedReport::addImage(QImage image)
{
    images.push_back(std::move(image));
    return int(images.size()) - 1;
}

const QImage& PreparedReport::imageOf(const PreparedItem& it) const
{
    // A static empty image answers any index out of range, so the returned reference stays valid
    // and draw skips that item.
    static const QImage none;
    return it.image >= 0 && std::size_t(it.image) < images.size() ? images[std::size_t(it.image)] : none;
}

void PreparedReport::renderPage(QPainter& painter, int index) const
{
    // Makes a new renderer on each call, so its font and width caches last only for that one page.
    PageRenderer(*this, painter.device()).draw(painter, index);
}

namespace {

// The pages in that order into a new PDF file.
void paintPdf(const PreparedReport& r, const QString& path, int resolution, const std::vector<int>& order)
{
    QPdfWriter writer(path);
    writer.setResolution(resolution);
    writer.setPageLayout(layoutOf(r.page));
    writer.setCreator(QStringLiteral("Norvela"));
    QPainter painter;
    // begin fails when the writer cannot start, e.g. when the file cannot be created. The message
    // shows the path with native separators.
    if (!painter.begin(&writer))
        throw EReportError(QStringLiteral("No se puede escribir %1").arg(QDir::toNativeSeparators(path)));
    paintPages(painter, writer, r, order);
    painter.end();
}

} // namespace

void PreparedReport::writePdf(const QString& path) const
{
    std::vector<int> order;
    for (int i = 0; i < pageCount(); ++i)
        order.push_back(i);
    // Writes every page in order at 600 dpi; printToPdf uses 300 dpi and honours copies and the
    // page range.
    paintPdf(*this, path, 600, order);
}

bool PreparedReport::print(const QString& printerName, int copies, int first, int last, bool collate) const
{
    // Returns false without any output for fewer than one copy or an empty report. first and last
    // are clamped later by pageOrder.
    if (copies < 1 || pageCount() == 0)
        return false;
    // When NRV_PRINT_TO_PDF names a directory, output goes to the first unused file printer-n.pdf
    // there instead of a printer. An empty printer name becomes default, '/' becomes '_', and the
    // directory is created if it is missing.
    QString sink = qEnvironmentVariable("NRV_PRINT_TO_PDF");
    if (!sink.isEmpty()) {
        QDir dir(sink);
        dir.mkpath(QStringLiteral("."));
        QString base = printerName.isEmpty() ? QStringLiteral("default") : printerName;
        base.replace(u'/', u'_');
        int n = 1;
        while (dir.exists(QStringLiteral("%1-%2.pdf").arg(base).arg(n)))
            ++n;
        return printToPdf(dir.filePath(QStringLiteral("%1-%2.pdf").arg(base).arg(n)), copies, first, last, collate);
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!printerName.isEmpty())
        printer.setPrinterName(printerName);
    if (!printer.isValid())
        throw EReportError(QStringLiteral("No se puede abrir la impresora %1").arg(printerName));
    printer.setFullPage(true);
    printer.setPageLayout(layoutOf(page));
    printer.setCopyCount(copies);
    printer.setCollateCopies(collate);
    printer.setDocName(QStringLiteral("Norvela"));
    // The printer makes the copies when it can; otherwise they are drawn out.
    int drawnCopies = printer.supportsMultipleCopies() ? 1 : copies;
    QPainter painter;
    if (!painter.begin(&printer))
        throw EReportError(QStringLiteral("No se puede abrir la impresora %1").arg(printer.printerName()));
    // When drawnCopies is 1, each page is sent once and the printer repeats the pages itself, as
    // set by setCopyCount and setCollateCopies.
    paintPages(painter, printer, *this, pageOrder(pageCount(), drawnCopies, first, last, collate));
    return true;
}

bool PreparedReport::printToPdf(const QString& path, int copies, int first, int last, bool collate) const
{
    if (copies < 1 || pageCount() == 0)
        return false;
    paintPdf(*this, path, 300, pageOrder(pageCount(), copies, first, last, collate));
    return true;
}

namespace {

PreparedReport::PrintAction& previewPrintAction()
{
    // A single action shared by every preview in the process. It is empty until
    // setPreviewPrintAction installs one.
    static PreparedReport::PrintAction action;
    return action;
}

} // namespace

void PreparedReport::setPreviewPrintAction(PrintAction action)
{
    previewPrintAction() = std::move(action);
}

QString PreparedReport::askPdfPath(const QString& caption)
{
    QString ruta = nrv::GetSaveFileName(caption, QDir::homePath() + QStringLiteral("/Norvela.pdf"),
                                        QStringLiteral("Archivos PDF|*.pdf"));
    if (!ruta.isEmpty() && !ruta.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        ruta += QStringLiteral(".pdf");
    return ruta;
}

void PreparedReport::showPreview(QWidget* parent, const QString& title) const
{
    // Builds a modal dialog around a QPrintPreviewWidget that asks for pages through
    // paintRequested. If ModalScript::Intercept takes the request, the dialog is never shown.
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageLayout(layoutOf(page));
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("PrintPreview"));
    dlg.setWindowTitle(title);
    auto* vista = new QPrintPreviewWidget(&printer, &dlg);
    vista->setObjectName(QStringLiteral("Vista"));
    // The preview asks for pages whenever it needs them; each request begins a painter on the
    // preview's printer and draws every page in order.
    QObject::connect(vista, &QPrintPreviewWidget::paintRequested, &dlg, [this](QPrinter* p) {
        QPainter painter;
        if (!painter.begin(p))
            return;
        std::vector<int> order;
        for (int i = 0; i < pageCount(); ++i)
            order.push_back(i);
        paintPages(painter, *p, *this, order);
    });

    auto* barra = new QToolBar(&dlg);
    barra->setObjectName(QStringLiteral("Barra"));
    barra->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* pagina = new QLabel(&dlg);
    auto rotula = [vista, pagina] {
        pagina->setText(QStringLiteral("  Página %1 de %2  ").arg(vista->currentPage()).arg(vista->pageCount()));
    };
    auto accion = [barra](const char* nombre, const QString& texto, auto&& hace) {
        QAction* a = barra->addAction(texto);
        a->setObjectName(QString::fromLatin1(nombre));
        QObject::connect(a, &QAction::triggered, barra, hace);
        return a;
    };
    // Print runs the installed preview action, passing this report and the dialog, when one is
    // set. Otherwise it prints one copy on the default printer with print's default page range.
    accion("Imprimir", QStringLiteral("&Imprimir"), [this, &dlg] {
        nrv::RunGuarded([this, &dlg] {
            if (previewPrintAction())
                previewPrintAction()(*this, &dlg);
            else
                print(QString(), 1);
        });
    });
    accion("GuardarPDF", QStringLiteral("&Guardar PDF..."), [this] {
        nrv::RunGuarded([this] {
            // An empty path means the user cancelled, and nothing is written. askPdfPath adds a
            // .pdf suffix when the chosen name lacks one.
            const QString ruta = askPdfPath(QStringLiteral("Guardar como PDF"));
            if (!ruta.isEmpty())
                writePdf(ruta);
        });
    });
    barra->addSeparator();
    accion("Primera", QStringLiteral("Primera"), [vista] { vista->setCurrentPage(1); });
    accion("Anterior", QStringLiteral("Anterior"), [vista] { vista->setCurrentPage(vista->currentPage() - 1); });
    barra->addWidget(pagina);
    accion("Siguiente", QStringLiteral("Siguiente"), [vista] { vista->setCurrentPage(vista->currentPage() + 1); });
    accion("Ultima", QStringLiteral("Última"), [vista] { vista->setCurrentPage(vista->pageCount()); });
    barra->addSeparator();
    accion("Ampliar", QStringLiteral("Ampliar"), [vista] { vista->zoomIn(); });
    accion("Reducir", QStringLiteral("Reducir"), [vista] { vista->zoomOut(); });
    accion("Ancho", QStringLiteral("Ajustar al ancho"), [vista] { vista->fitToWidth(); });
    accion("Entera", QStringLiteral("Página entera"), [vista] { vista->fitInView(); });
    barra->addSeparator();
    accion("Cerrar", QStringLiteral("&Cerrar"), [&dlg] { dlg.reject(); });
    // The page label is filled only on previewChanged, so it stays empty until the widget first
    // produces its preview.
    QObject::connect(vista, &QPrintPreviewWidget::previewChanged, pagina, rotula);

    auto* l = new QVBoxLayout(&dlg);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(barra);
    l->addWidget(vista, 1);
    if (const QScreen* s = dlg.screen()) {
        const QRect zona = s->availableGeometry();
        // The dialog takes 80% of the screen's available width and 90% of its height, offset by
        // 10% and 5% so it sits centred.
        dlg.resize(zona.width() * 4 / 5, zona.height() * 9 / 10);
        dlg.move(zona.x() + zona.width() / 10, zona.y() + zona.height() / 20);
    }

    nrv::ModalRequest req;
    req.kind = nrv::ModalKind::Form;
    req.caption = title;
    req.text = dlg.objectName();
    req.widget = &dlg;
    if (nrv::ModalScript::Intercept(req))
        return;
    dlg.exec();
}

} // namespace nrv::report

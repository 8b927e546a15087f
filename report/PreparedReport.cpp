#include "report/PreparedReport.h"

#include "platform/Component.h"
#include "platform/Dialogs.h"
#include "report/TextLayout.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>
#include <QPrinter>
#include <algorithm>

namespace nrv::report {

namespace {

QPageLayout layoutOf(const PageSetup& ps)
{
    QSizeF portrait(std::min(ps.width, ps.height), std::max(ps.width, ps.height));
    QPageSize size(portrait, QPageSize::Millimeter);
    return QPageLayout(size, ps.width > ps.height ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Draws the pages in order onto a device that is already begun.
void paintPages(QPainter& painter, QPagedPaintDevice& device, const PreparedReport& r, const std::vector<int>& order)
{
    bool firstPage = true;
    for (int index : order) {
        if (!firstPage)
            device.newPage();
        firstPage = false;
        r.renderPage(painter, index);
    }
}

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
    std::stable_sort(items.begin(), items.end(), [](const PreparedItem* a, const PreparedItem* b) {
        if (std::abs(a->y - b->y) > 0.01)
            return a->y < b->y;
        return a->x < b->x;
    });
    for (const PreparedItem* it : items)
        out << it->lines;
    return out;
}

void PreparedReport::renderPage(QPainter& painter, int index) const
{
    if (index < 0 || index >= pageCount())
        return;
    QPaintDevice* dev = painter.device();
    const double sx = dev->logicalDpiX() / 25.4;
    const double sy = dev->logicalDpiY() / 25.4;
    auto pt = [&](double x, double y) { return QPointF(x * sx, y * sy); };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const PreparedItem& it : pages[std::size_t(index)].items) {
        switch (it.type) {
        case PreparedItem::Type::Text: {
            QFont f = toQFont(it.font);
            painter.setFont(f);
            painter.setPen(Qt::black);
            QFontMetricsF fm(f, dev);
            double textH = it.lines.size() * it.lineHeight;
            double top = it.y + kMemoPadY;
            double inner = it.h - 2 * kMemoPadY;
            if (it.vAlign == VAlign::Center)
                top += std::max(0.0, (inner - textH) / 2);
            else if (it.vAlign == VAlign::Bottom)
                top += std::max(0.0, inner - textH);
            painter.save();
            painter.setClipRect(QRectF(pt(it.x, it.y), pt(it.x + it.w, it.y + it.h)).adjusted(-1, -1, 1, 1));
            for (int i = 0; i < it.lines.size(); ++i) {
                const QString& line = it.lines[i];
                double wmm = fm.horizontalAdvance(line) / sx;
                double x = it.x + kMemoPadX;
                double innerW = it.w - 2 * kMemoPadX;
                if (it.hAlign == HAlign::Center)
                    x += (innerW - wmm) / 2;
                else if (it.hAlign == HAlign::Right)
                    x += innerW - wmm;
                QPointF base = pt(x, top + i * it.lineHeight);
                base.ry() += fm.ascent();
                painter.drawText(base, line);
            }
            painter.restore();
            const Frame& fr = it.frame;
            if (fr.left || fr.top || fr.right || fr.bottom) {
                QPen pen(Qt::black);
                pen.setWidthF(std::max(fr.width, 0.05) * sx);
                pen.setCapStyle(Qt::SquareCap);
                painter.setPen(pen);
                QPointF tl = pt(it.x, it.y), tr = pt(it.x + it.w, it.y);
                QPointF bl = pt(it.x, it.y + it.h), br = pt(it.x + it.w, it.y + it.h);
                if (fr.top) painter.drawLine(tl, tr);
                if (fr.bottom) painter.drawLine(bl, br);
                if (fr.left) painter.drawLine(tl, bl);
                if (fr.right) painter.drawLine(tr, br);
            }
            break;
        }
        case PreparedItem::Type::Line: {
            QPen pen(Qt::black);
            pen.setWidthF(std::max(it.lineWidth, 0.05) * sx);
            painter.setPen(pen);
            painter.drawLine(pt(it.x, it.y), pt(it.x + it.w, it.y + it.h));
            break;
        }
        case PreparedItem::Type::Picture: {
            if (it.image.isNull())
                break;
            QRectF box(pt(it.x, it.y), pt(it.x + it.w, it.y + it.h));
            QRectF target = box;
            if (it.keepAspect) {
                QSizeF s = QSizeF(it.image.size()).scaled(box.size(), Qt::KeepAspectRatio);
                target = QRectF(box.center() - QPointF(s.width() / 2, s.height() / 2), s);
            }
            painter.drawImage(target, it.image);
            break;
        }
        }
    }
    painter.restore();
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
    paintPdf(*this, path, 600, order);
}

bool PreparedReport::print(const QString& printerName, int copies, int first, int last, bool collate) const
{
    if (copies < 1 || pageCount() == 0)
        return false;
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
    static PreparedReport::PrintAction action;
    return action;
}

} // namespace

void PreparedReport::setPreviewPrintAction(PrintAction action)
{
    previewPrintAction() = std::move(action);
}

void PreparedReport::showPreview(QWidget* parent, const QString& title) const
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageLayout(layoutOf(page));
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("PrintPreview"));
    dlg.setWindowTitle(title);
    auto* vista = new QPrintPreviewWidget(&printer, &dlg);
    vista->setObjectName(QStringLiteral("Vista"));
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
    accion("Imprimir", QStringLiteral("&Imprimir"), [this, &dlg] {
        nrv::RunGuarded([this, &dlg] {
            if (previewPrintAction())
                previewPrintAction()(*this, &dlg);
            else
                print(QString(), 1);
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
    QObject::connect(vista, &QPrintPreviewWidget::previewChanged, pagina, rotula);

    auto* l = new QVBoxLayout(&dlg);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(barra);
    l->addWidget(vista, 1);
    if (const QScreen* s = dlg.screen()) {
        const QRect zona = s->availableGeometry();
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

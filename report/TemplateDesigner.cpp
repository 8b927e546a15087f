/*
 * Implements a modal editor for report templates: a toolbar, a tree of bands and objects, a field
 * picker, a drawn page canvas and a stacked property panel, all editing a private copy of the
 * report's template held in work_. Each edit path (property controls, canvas drags, toolbar
 * actions) first calls pushUndo to snapshot work_, then changes it and refreshes the tree, canvas
 * or controls that show it. The selection is a pair of indices (band_, object_), with -1 meaning
 * none. select normalises that pair, and loadProperties picks the panel page and fills its
 * controls while loading_ keeps their change signals from writing back. Preview and store place
 * work_ into the report, and Report::design copies it back only when the dialog is accepted.
 */
#include "report/TemplateDesigner.h"

#include "platform/Component.h"
#include "platform/Dialogs.h"
#include "platform/Form.h"
#include "report/TemplateKit.h"
#include "report/TextLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <set>

namespace nrv::report {

namespace {

// Every millimetre coordinate of the template maps to canvas pixels through this factor, so an A4
// width of 210 mm becomes 630 px.
constexpr double kPx = 3.0;      // screen pixels per millimetre
// Each band takes this much extra vertical space on the canvas for its label. The strip is not
// counted in the band's own height.
constexpr double kCaption = 4.5; // mm of the caption strip above each band
// Half-width, in mm, of the square centred on an object's far corner where a press starts a resize
// instead of a move.
constexpr double kHandle = 1.5;  // mm around the resize handle that grabs it
// Number of snapshots kept in undo_. pushUndo drops the oldest once a push goes past this count.
constexpr std::size_t kUndoDepth = 200;

// Spanish caption for each band kind, shown in the combo boxes, the tree and the canvas. A value
// outside the enumeration yields an empty string.
const char* bandCaption(BandKind k)
{
    switch (k) {
    case BandKind::Title: return "Título";
    case BandKind::PageHeader: return "Cabecera de página";
    case BandKind::PageFooter: return "Pie de página";
    case BandKind::ColumnHeader: return "Cabecera de columnas";
    case BandKind::MasterHeader: return "Cabecera maestra";
    case BandKind::MasterData: return "Datos maestros";
    case BandKind::MasterFooter: return "Pie maestro";
    case BandKind::DetailHeader: return "Cabecera de detalle";
    case BandKind::DetailData: return "Datos de detalle";
    case BandKind::DetailFooter: return "Pie de detalle";
    case BandKind::GroupHeader: return "Cabecera de grupo";
    case BandKind::GroupFooter: return "Pie de grupo";
    case BandKind::Summary: return "Resumen";
    }
    return "";
}

// Order of the band kinds in both kind combo boxes. Items carry int(kind) as their data, so
// lookups go through findData or currentData rather than the row index.
const BandKind kAllKinds[] = {BandKind::Title,        BandKind::PageHeader,   BandKind::PageFooter,
                              BandKind::ColumnHeader, BandKind::MasterHeader, BandKind::MasterData,
                              BandKind::MasterFooter, BandKind::DetailHeader, BandKind::DetailData,
                              BandKind::DetailFooter, BandKind::GroupHeader,  BandKind::GroupFooter,
                              BandKind::Summary};

// A listed paper size stored in portrait, with width no larger than height. Orientation is applied
// separately in applyPage.
struct Paper {
    const char* name;
    double w, h; // mm, portrait
};
// Row order here equals the item order in the paper combo box, so a combo index below kCustomPaper
// indexes this array directly.
const Paper kPapers[] = {
    {"A4", 210, 297}, {"A5", 148, 210}, {"A3", 297, 420}, {"Carta", 215.9, 279.4}, {"Oficio", 215.9, 355.6}};
// Index of the extra "Personalizado" item appended after the listed papers in the combo; with five
// papers it is 5.
constexpr int kCustomPaper = int(std::size(kPapers)); // "Personalizado"

// The paper of a page setup, kCustomPaper for none of the list.
int paperOf(const PageSetup& p)
{
    // Comparing shorter side to shorter and longer to longer makes the match independent of
    // orientation. A 297 × 210 page gives a = 210 and b = 297, which matches A4 at index 0.
    const double a = std::min(p.width, p.height), b = std::max(p.width, p.height);
    // Sides within 0.05 mm of a listed size count as equal, so sizes held with one decimal still
    // match.
    for (int i = 0; i < kCustomPaper; ++i)
        if (std::abs(kPapers[i].w - a) < 0.05 && std::abs(kPapers[i].h - b) < 0.05)
            return i;
    return kCustomPaper;
}

// Millimetre spin box from 0 to max in 0.5 mm steps with one decimal. Callers change the minimum
// where another lower bound applies.
QDoubleSpinBox* mmSpin(double max)
{
    auto* s = new QDoubleSpinBox;
    s->setRange(0, max);
    s->setDecimals(1);
    s->setSingleStep(0.5);
    s->setSuffix(QStringLiteral(" mm"));
    return s;
}

// A form layout at the top of page, the rest of it blank.
QFormLayout* formOf(QWidget* page)
{
    auto* outer = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    // The trailing stretch pushes the form rows to the top of the property page.
    outer->addLayout(form);
    outer->addStretch(1);
    return form;
}

// Band caption, followed by ": name" only when the band has a name, e.g. "Resumen: totales".
QString bandLabel(const Band& b)
{
    return QString::fromUtf8(bandCaption(b.kind)) + (b.name.isEmpty() ? QString() : QStringLiteral(": ") + b.name);
}

// A data source the report lacks, in the preview: no rows, every field
// empty.
class NoRows : public RowSource {
public:
    // Cursor moves do nothing, since there is never a current row.
    void first() override {}
    void next() override {}
    // Reports end of data from the start, so data bands bound to this source print no rows.
    bool eof() const override { return true; }
    // Claims every field, so expressions naming fields of this source still resolve. Each such
    // field reads as a default Value.
    bool hasField(const QString&) const override { return true; }
    Value value(const QString&) const override { return {}; }
};

// Collects, depth first, the lower-cased name of every Field node in an expression tree. preview
// treats these names as data sources to look up.
void datasetsOf(const ExprNode& n, std::set<QString>& out)
{
    if (n.type == ExprNode::Type::Field)
        out.insert(n.name.toLower());
    for (const auto& a : n.args)
        datasetsOf(*a, out);
}

// The names a picker entry puts into a memo: ds.Campo, ds."Campo largo".
QString fieldExpression(const QString& dataset, const QString& field)
{
    // A name is plain when it starts with a letter or underscore and holds only letters, digits
    // and underscores. An empty name is never plain, so it is quoted.
    bool plain = !field.isEmpty() && (field[0].isLetter() || field[0] == u'_');
    for (QChar c : field)
        plain = plain && (c.isLetterOrNumber() || c == u'_');
    // Example: ("ventas", "Total") gives [ventas.Total], while ("ventas", "Campo largo") gives
    // [ventas."Campo largo"].
    return QStringLiteral("[") + dataset + u'.' + (plain ? field : u'"' + field + u'"') + u']';
}

} // namespace

// The page with its bands, drawn at kPx pixels per millimetre.
class DesignCanvas : public QWidget {
public:
    // Holds a reference to the dialog and reads its working template and selection on every paint
    // and mouse event; the canvas keeps no template of its own.
    explicit DesignCanvas(TemplateDesigner& d) : QWidget(nullptr), d_(d)
    {
        setObjectName(QStringLiteral("Canvas"));
        // Mouse tracking delivers moves with no button held, which mouseMoveEvent uses to show the
        // resize cursor over the handle.
        setMouseTracking(true);
        setAutoFillBackground(true);
        updateSize();
    }

    // Height sums both vertical margins, every band's caption strip and its height, and the canvas
    // is never shorter than one page. Example: margins 10 + 10 and bands of 20 and 30 mm give 79
    // mm, which is under A4's 297, so the canvas is 297 × 3 + 2 = 893 px high and 210 × 3 + 2 =
    // 632 px wide.
    void updateSize()
    {
        const ReportTemplate& t = d_.workingTemplate();
        double h = t.page.top + t.page.bottom;
        for (const Band& b : t.bands)
            h += kCaption + b.height;
        setFixedSize(int(t.page.width * kPx) + 2, int(std::max(h, t.page.height) * kPx) + 2);
    }

    // Top of band i's body, mm.
    double bandTop(int i) const
    {
        const ReportTemplate& t = d_.workingTemplate();
        // Bands stack down from the top margin with no gap, each preceded by its caption strip.
        // With a 10 mm margin, band 0's body starts at 14.5 mm, and after a 20 mm band 0, band 1's
        // body starts at 39 mm.
        double y = t.page.top;
        for (int k = 0; k < i; ++k)
            y += kCaption + t.bands[std::size_t(k)].height;
        return y + kCaption;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ReportTemplate& t = d_.workingTemplate();
        QPainter p(this);
        // Grey shows outside the page width. The page strip itself is white for the full canvas
        // height, not just the paper height.
        p.fillRect(rect(), QColor(0xd0, 0xd0, 0xd0));
        p.fillRect(QRectF(0, 0, t.page.width * kPx, height()), Qt::white);
        const double left = t.page.left, width = t.page.width - t.page.left - t.page.right;
        // The margins.
        p.setPen(QPen(QColor(0xe0, 0xb0, 0xb0), 1, Qt::DotLine));
        // Dotted lines mark the left and right margins. Band boxes span only the width between
        // them.
        p.drawLine(QPointF(left * kPx, 0), QPointF(left * kPx, height()));
        p.drawLine(QPointF((left + width) * kPx, 0), QPointF((left + width) * kPx, height()));
        for (std::size_t i = 0; i < t.bands.size(); ++i) {
            const Band& b = t.bands[i];
            double top = bandTop(int(i));
            QRectF cap(left * kPx, (top - kCaption) * kPx, width * kPx, kCaption * kPx);
            // A band's caption is highlighted only when the band itself, not one of its objects,
            // is selected.
            bool bandSel = d_.selectedBand() == int(i) && d_.selectedObject() < 0;
            p.fillRect(cap, bandSel ? QColor(0x9c, 0xc3, 0xe6) : QColor(0xe8, 0xe8, 0xe8));
            p.setPen(Qt::darkGray);
            // Captions use a fixed 7 pt copy of the widget font, independent of the memo fonts
            // drawn later.
            QFont f = font();
            f.setPointSizeF(7);
            p.setFont(f);
            QString label = bandLabel(b);
            // The suffixes show the settings that change where the band prints: group expression,
            // condition, dataset and the first and last page exclusions.
            if (!b.group.isEmpty())
                label += QStringLiteral(" (") + b.group + u')';
            if (!b.condition.isEmpty())
                label += QStringLiteral(" = ") + b.condition;
            if (!b.dataset.isEmpty())
                label += QStringLiteral(" [") + b.dataset + u']';
            if ((b.kind == BandKind::PageHeader || b.kind == BandKind::PageFooter) && !b.onFirstPage)
                label += QStringLiteral(" · no en la primera");
            if (b.kind == BandKind::PageFooter && !b.onLastPage)
                label += QStringLiteral(" · no en la última");
            p.drawText(cap.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
            p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 1, Qt::DashLine));
            p.drawRect(QRectF(left * kPx, top * kPx, width * kPx, b.height * kPx));
            for (std::size_t j = 0; j < b.objects.size(); ++j) {
                const ReportObject& o = b.objects[j];
                bool sel = d_.selectedBand() == int(i) && d_.selectedObject() == int(j);
                // Object coordinates are relative to the left margin and to the top of the band
                // body. Width and height may be negative for lines.
                QRectF box((left + o.x) * kPx, (top + o.y) * kPx, o.w * kPx, o.h * kPx);
                switch (o.type) {
                case ReportObject::Type::Memo: {
                    QFont mf = toQFont(FontSpec{o.fontFamily, o.fontSize, o.bold, o.italic, o.underline});
                    // Converts the memo's point size to its size on the canvas: points to mm (×
                    // 25.4/72), mm to px (× kPx), then px back to points at the screen's DPI. At
                    // 96 dpi a 10 pt memo gives 10 × 3 × 25.4 / 72 ≈ 10.58 px, set as about 7.94
                    // pt, so text scales with the 3 px/mm grid.
                    mf.setPointSizeF(o.fontSize * kPx * 25.4 / 72.0 / logicalDpiY() * 72.0);
                    p.setFont(mf);
                    p.setPen(Qt::black);
                    int align = (o.hAlign == HAlign::Left     ? Qt::AlignLeft
                                 : o.hAlign == HAlign::Center ? Qt::AlignHCenter
                                                              : Qt::AlignRight) |
                                (o.vAlign == VAlign::Top      ? Qt::AlignTop
                                 : o.vAlign == VAlign::Center ? Qt::AlignVCenter
                                                              : Qt::AlignBottom);
                    if (o.wordWrap)
                        align |= Qt::TextWordWrap;
                    // The clip keeps text that overflows its box from spilling onto neighbouring
                    // objects. save and restore drop the clip again before the frame lines are
                    // drawn.
                    p.save();
                    p.setClipRect(box);
                    // Text is laid out inside the memo padding, converted from mm to px in the
                    // same way as the box.
                    p.drawText(box.adjusted(kMemoPadX * kPx, kMemoPadY * kPx, -kMemoPadX * kPx, -kMemoPadY * kPx),
                               align, o.text);
                    p.restore();
                    p.setPen(QPen(Qt::black, 1));
                    if (o.frame.top)
                        p.drawLine(box.topLeft(), box.topRight());
                    if (o.frame.bottom)
                        p.drawLine(box.bottomLeft(), box.bottomRight());
                    if (o.frame.left)
                        p.drawLine(box.topLeft(), box.bottomLeft());
                    if (o.frame.right)
                        p.drawLine(box.topRight(), box.bottomRight());
                    // A faint dotted outline marks every memo's box on screen, whether or not it
                    // has a frame.
                    p.setPen(QPen(QColor(0xc0, 0xc0, 0xff), 1, Qt::DotLine));
                    p.drawRect(box);
                    break;
                }
                case ReportObject::Type::Line:
                    // The pen is at least 1 px wide, so thin lines stay visible. The line runs
                    // from the box origin by (w, h), so negative sizes draw up or to the left.
                    p.setPen(QPen(Qt::black, std::max(1.0, o.lineWidth * kPx)));
                    p.drawLine(box.topLeft(), box.topLeft() + QPointF(o.w * kPx, o.h * kPx));
                    break;
                case ReportObject::Type::Picture: {
                    // The image bytes are decoded again on every paint. Bytes that do not decode
                    // draw a light grey placeholder instead.
                    QImage img;
                    img.loadFromData(o.image);
                    if (img.isNull()) {
                        p.fillRect(box, QColor(0xf0, 0xf0, 0xf0));
                        break;
                    }
                    QRectF target = box;
                    // With keepAspect, the image is scaled to fit inside the box and centred,
                    // leaving empty strips on the short side.
                    if (o.keepAspect) {
                        const QSizeF s = QSizeF(img.size()).scaled(box.size(), Qt::KeepAspectRatio);
                        target = QRectF(box.center() - QPointF(s.width() / 2, s.height() / 2), s);
                    }
                    p.drawImage(target, img);
                    p.setPen(QPen(QColor(0xc0, 0xc0, 0xff), 1, Qt::DotLine));
                    p.drawRect(box);
                    break;
                }
                }
                if (sel) {
                    p.setPen(QPen(QColor(0x20, 0x60, 0xd0), 2));
                    p.setBrush(Qt::NoBrush);
                    // Lines get no selection rectangle, only the handle at their end point.
                    if (o.type != ReportObject::Type::Line)
                        p.drawRect(box.adjusted(-1, -1, 1, 1));
                    // The 6 px handle square is centred on the far corner, which is computed in mm
                    // and then converted to px.
                    const QPointF h = handleAt(o, left, top) * kPx;
                    p.fillRect(QRectF(h - QPointF(3, 3), QSizeF(6, 6)), QColor(0x20, 0x60, 0xd0));
                }
            }
        }
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        const ReportTemplate& t = d_.workingTemplate();
        // mx is in mm from the left margin, matching object x. my is in mm from the canvas top and
        // is compared against band tops below.
        const double mx = e->position().x() / kPx - t.page.left;
        const double my = e->position().y() / kPx;
        moved_ = false;
        // The handle test runs first and looks only at the object already selected. A press on its
        // handle therefore resizes it even where another object overlaps.
        if (onHandle(e->position())) {
            resizing_ = true;
            return;
        }
        for (std::size_t i = 0; i < t.bands.size(); ++i) {
            const Band& b = t.bands[i];
            double top = bandTop(int(i));
            // A band's hit area includes its caption strip, so clicking the caption selects the
            // band.
            if (my < top - kCaption || my > top + b.height)
                continue;
            double by = my - top;
            // Objects are tried from last to first, the reverse of paint order, so the object
            // drawn on top wins.
            for (int j = int(b.objects.size()) - 1; j >= 0; --j) {
                const ReportObject& o = b.objects[std::size_t(j)];
                // Normalising the box lets lines with negative width or height be hit. The 1 mm
                // slack on each side makes thin lines easy to grab.
                double x0 = std::min(o.x, o.x + o.w), x1 = std::max(o.x, o.x + o.w);
                double y0 = std::min(o.y, o.y + o.h), y1 = std::max(o.y, o.y + o.h);
                if (mx >= x0 - 1 && mx <= x1 + 1 && by >= y0 - 1 && by <= y1 + 1) {
                    d_.select(int(i), j);
                    dragging_ = true;
                    // grab_ keeps the pointer's offset inside the object, so a move does not jump
                    // the object's corner to the pointer.
                    grab_ = QPointF(mx - o.x, by - o.y);
                    return;
                }
            }
            d_.select(int(i), -1);
            return;
        }
        // A press outside every band clears the selection, which shows the page properties.
        d_.select(-1, -1);
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        // With no drag under way only the cursor changes: a diagonal resize cursor appears over
        // the selected object's handle.
        if (!dragging_ && !resizing_) {
            setCursor(onHandle(e->position()) ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
            return;
        }
        if (d_.selectedObject() < 0)
            return;
        // moved_ is cleared on each press. One undo snapshot is therefore taken at the first
        // movement of a drag, and a plain click takes none.
        if (!moved_) {
            d_.beginDrag();
            moved_ = true;
        }
        const ReportTemplate& t = d_.workingTemplate();
        // Snaps to the nearest half millimetre: 12.3 gives round(24.6) / 2 = 12.5.
        auto snap = [](double v) { return std::round(v * 2) / 2; };
        const double mx = e->position().x() / kPx - t.page.left;
        // my is now relative to the selected band's body, the frame in which object coordinates
        // are given.
        const double my = e->position().y() / kPx - bandTop(d_.selectedBand());
        if (resizing_) {
            const ReportObject& o = t.bands[std::size_t(d_.selectedBand())].objects[std::size_t(d_.selectedObject())];
            // Resizing puts the far corner at the pointer. Boxes keep at least 1 mm each way,
            // while lines may take negative sizes to point up or to the left.
            double w = snap(mx - o.x), h = snap(my - o.y);
            if (o.type != ReportObject::Type::Line) {
                w = std::max(w, 1.0);
                h = std::max(h, 1.0);
            }
            d_.resizeSelected(w, h);
            return;
        }
        // Moves are clamped at 0 on both axes, keeping the object's origin inside the band's left
        // and top edges. Nothing limits the far side.
        d_.moveSelected(std::max(0.0, snap(mx - grab_.x())), std::max(0.0, snap(my - grab_.y())));
    }

    // Release ends either mode. The next press decides again between resize, drag and selection.
    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = resizing_ = false; }

private:
    // The resize handle of an object: its box's far corner (a line's end).
    static QPointF handleAt(const ReportObject& o, double left, double top)
    {
        return QPointF(left + o.x + o.w, top + o.y + o.h);
    }
    // True when pos, in canvas pixels, lies within kHandle mm of the selected object's handle on
    // both axes. False when no object is selected.
    bool onHandle(const QPointF& pos) const
    {
        const ReportTemplate& t = d_.workingTemplate();
        const int b = d_.selectedBand(), j = d_.selectedObject();
        if (b < 0 || j < 0)
            return false;
        const ReportObject& o = t.bands[std::size_t(b)].objects[std::size_t(j)];
        const QPointF h = handleAt(o, t.page.left, bandTop(b));
        return std::abs(pos.x() / kPx - h.x()) <= kHandle && std::abs(pos.y() / kPx - h.y()) <= kHandle;
    }

    TemplateDesigner& d_;
    // Set by a press on an object and cleared on release.
    bool dragging_ = false;
    // Set by a press on the selected object's handle and cleared on release.
    bool resizing_ = false;
    // Whether the current press has moved yet, so that beginDrag runs once per drag.
    bool moved_ = false;
    // The pointer's offset from the object's origin, in mm, taken at press time.
    QPointF grab_;
};

// Copies the report's template into work_, and every edit goes to that copy. The report itself
// receives it only in preview, in store, or when design sees the dialog accepted.
TemplateDesigner::TemplateDesigner(Report& report, QWidget* parent, Report::StoreAction store)
    : QDialog(parent), report_(report), store_(std::move(store)), work_(report.templ())
{
    setObjectName(QStringLiteral("TemplateDesigner"));
    setWindowTitle(QStringLiteral("Diseño de informe"));
    buildUi();
    refreshTree();
    refreshFields();
    // Starts on the first band, or on the page properties when the template has no bands.
    select(work_.bands.empty() ? -1 : 0, -1);
}

TemplateDesigner::~TemplateDesigner() = default;

// Builds the toolbar, the two trees, the canvas in a scroll area, the stacked property pages and
// the button row. It must run before the constructor's refresh calls and select, which use
// canvas_, tree_ and pages_.
void TemplateDesigner::buildUi()
{
    auto* root = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    newBandKind_ = new QComboBox;
    newBandKind_->setObjectName(QStringLiteral("NewBandKind"));
    for (BandKind k : kAllKinds)
        newBandKind_->addItem(QString::fromUtf8(bandCaption(k)), int(k));
    // Helper that makes a named toolbar button, wires it to slot through nrv::conecta and adds it
    // to the toolbar row.
    auto button = [&](const char* name, const QString& caption, auto slot) {
        auto* b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        nrv::conecta(b, &QPushButton::clicked, this, slot);
        tools->addWidget(b);
        return b;
    };
    tools->addWidget(newBandKind_);
    // The new band's kind comes from the item data of the kind combo, not from its row.
    button("BAddBand", QStringLiteral("Añadir banda"),
           [this] { addBand(BandKind(newBandKind_->currentData().toInt())); });
    button("BAddMemo", QStringLiteral("Texto"), [this] { addMemo(); });
    button("BAddLine", QStringLiteral("Línea"), [this] { addLine(); });
    button("BAddPicture", QStringLiteral("Imagen"), [this] { choosePicture(); });
    button("BRemove", QStringLiteral("Eliminar"), [this] { removeSelected(); });
    // Undo starts disabled and is enabled by pushUndo once a snapshot exists.
    undoButton_ = button("BUndo", QStringLiteral("Deshacer"), [this] { undo(); });
    undoButton_->setShortcut(QKeySequence::Undo);
    // Selecting (-1, -1) shows the page properties.
    button("BPage", QStringLiteral("Página"), [this] { select(-1, -1); });
    button("BPreview", QStringLiteral("Vista previa"), [this] { preview(); });
    tools->addStretch();
    root->addLayout(tools);

    auto* split = new QSplitter;
    auto* left = new QSplitter(Qt::Vertical);
    tree_ = new QTreeWidget;
    tree_->setObjectName(QStringLiteral("Bands"));
    tree_->setHeaderLabel(QStringLiteral("Bandas"));
    // Tree items carry the band and object indices in two data roles, with object -1 on band rows,
    // so a click selects exactly what the row shows.
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) {
        select(it->data(0, Qt::UserRole).toInt(), it->data(0, Qt::UserRole + 1).toInt());
    });
    left->addWidget(tree_);
    fields_ = new QTreeWidget;
    fields_->setObjectName(QStringLiteral("Fields"));
    fields_->setHeaderLabel(QStringLiteral("Campos y variables"));
    fields_->setToolTip(QStringLiteral("Doble clic: al texto seleccionado, o un texto nuevo en la banda"));
    // Only leaves carry an expression. Group rows have none, so a double click on them does
    // nothing.
    nrv::conecta(fields_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
        const QString e = it->data(0, Qt::UserRole).toString();
        if (!e.isEmpty())
            insertField(e);
    });
    left->addWidget(fields_);
    split->addWidget(left);

    canvas_ = new DesignCanvas(*this);
    auto* scroll = new QScrollArea;
    scroll->setWidget(canvas_);
    split->addWidget(scroll);

    // Page order matters: loadProperties switches to index 0 for the page, 1 for a band and 2 for
    // an object.
    pages_ = new QStackedWidget;
    pages_->addWidget(buildPagePage());
    pages_->addWidget(buildBandPage());
    pages_->addWidget(buildObjectPage());
    auto* props = new QScrollArea;
    props->setWidget(pages_);
    props->setWidgetResizable(true);
    // The property column is at least as wide as the widest page plus 24 px.
    props->setMinimumWidth(pages_->sizeHint().width() + 24);
    split->addWidget(props);
    split->setStretchFactor(1, 1);
    // Initial widths are 190 px for the trees, the page width in px plus 24 for the canvas, and
    // the minimum width of the properties.
    split->setSizes({190, int(work_.page.width * kPx) + 24, props->minimumWidth()});
    root->addWidget(split, 1);

    auto* buttons = new QDialogButtonBox;
    // The Guardar button exists only when a store action was supplied.
    if (store_) {
        QPushButton* s = buttons->addButton(QStringLiteral("Guardar"), QDialogButtonBox::ActionRole);
        s->setObjectName(QStringLiteral("BStore"));
        nrv::conecta(s, &QPushButton::clicked, this, &TemplateDesigner::store);
    }
    QPushButton* ok = buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BOk"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BCancel"));
    // Aceptar and Cancelar only close the dialog; design decides what to keep from the result.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(buttons);
    undoButton_->setEnabled(false);
    resize(1260, 780);
}

// Page property controls. Each change goes to applyPage with the control as source, so repeated
// edits of one control merge into a single undo step.
QWidget* TemplateDesigner::buildPagePage()
{
    auto* page = new QWidget;
    auto* f = formOf(page);
    f->addRow(new QLabel(QStringLiteral("<b>Página</b>")));
    title_ = new QLineEdit;
    title_->setObjectName(QStringLiteral("PageTitle"));
    paper_ = new QComboBox;
    paper_->setObjectName(QStringLiteral("Paper"));
    // Items are added in kPapers order and then Personalizado, which keeps the combo index equal
    // to the array index.
    for (const Paper& p : kPapers)
        paper_->addItem(QStringLiteral("%1 (%2 × %3 mm)").arg(QString::fromUtf8(p.name)).arg(p.w).arg(p.h));
    paper_->addItem(QStringLiteral("Personalizado"));
    orientation_ = new QComboBox;
    orientation_->setObjectName(QStringLiteral("Orientation"));
    orientation_->addItems({QStringLiteral("Vertical"), QStringLiteral("Horizontal")});
    // Page sizes run from 20 to 2000 mm and margins from 0 to 500 mm.
    pageW_ = mmSpin(2000);
    pageW_->setObjectName(QStringLiteral("PageWidth"));
    pageW_->setMinimum(20);
    pageH_ = mmSpin(2000);
    pageH_->setObjectName(QStringLiteral("PageHeight"));
    pageH_->setMinimum(20);
    marginL_ = mmSpin(500);
    marginL_->setObjectName(QStringLiteral("MarginLeft"));
    marginT_ = mmSpin(500);
    marginT_->setObjectName(QStringLiteral("MarginTop"));
    marginR_ = mmSpin(500);
    marginR_->setObjectName(QStringLiteral("MarginRight"));
    marginB_ = mmSpin(500);
    marginB_->setObjectName(QStringLiteral("MarginBottom"));
    f->addRow(QStringLiteral("Título"), title_);
    f->addRow(QStringLiteral("Papel"), paper_);
    f->addRow(QStringLiteral("Orientación"), orientation_);
    f->addRow(QStringLiteral("Ancho"), pageW_);
    f->addRow(QStringLiteral("Alto"), pageH_);
    f->addRow(QStringLiteral("Margen izquierdo"), marginL_);
    f->addRow(QStringLiteral("Margen superior"), marginT_);
    f->addRow(QStringLiteral("Margen derecho"), marginR_);
    f->addRow(QStringLiteral("Margen inferior"), marginB_);
    f->addRow(new QLabel(QStringLiteral("Pulse una banda o un objeto\npara ver sus propiedades.")));

    // textEdited and activated fire only on user action. valueChanged also fires when
    // loadProperties sets values, and applyPage ignores those calls through loading_.
    connect(title_, &QLineEdit::textEdited, this, [this] { applyPage(title_); });
    for (QComboBox* c : {paper_, orientation_})
        connect(c, &QComboBox::activated, this, [this, c] { applyPage(c); });
    for (QDoubleSpinBox* s : {pageW_, pageH_, marginL_, marginT_, marginR_, marginB_})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, s] { applyPage(s); });
    return page;
}

// Band property controls, all routed to applyProperties with the control as the undo source.
QWidget* TemplateDesigner::buildBandPage()
{
    auto* page = new QWidget;
    auto* bf = formOf(page);
    bf->addRow(new QLabel(QStringLiteral("<b>Banda</b>")));
    bandKind_ = new QComboBox;
    bandKind_->setObjectName(QStringLiteral("BandKind"));
    for (BandKind k : kAllKinds)
        bandKind_->addItem(QString::fromUtf8(bandCaption(k)), int(k));
    auto* place = new QHBoxLayout;
    auto* up = new QPushButton(QStringLiteral("Subir"));
    up->setObjectName(QStringLiteral("BandUp"));
    auto* down = new QPushButton(QStringLiteral("Bajar"));
    down->setObjectName(QStringLiteral("BandDown"));
    connect(up, &QPushButton::clicked, this, [this] { moveBand(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveBand(1); });
    place->addWidget(up);
    place->addWidget(down);
    bandName_ = new QLineEdit;
    bandName_->setObjectName(QStringLiteral("BandName"));
    bandHeight_ = mmSpin(1000);
    bandHeight_->setObjectName(QStringLiteral("BandHeight"));
    bandDataset_ = new QComboBox;
    bandDataset_->setObjectName(QStringLiteral("BandDataset"));
    // Editable, so a band can name a data source the report does not list.
    bandDataset_->setEditable(true);
    bandCondition_ = new QLineEdit;
    bandCondition_->setObjectName(QStringLiteral("BandCondition"));
    bandGroup_ = new QLineEdit;
    bandGroup_->setObjectName(QStringLiteral("BandGroup"));
    bandStretch_ = new QCheckBox(QStringLiteral("Crece con el texto"));
    bandStretch_->setObjectName(QStringLiteral("BandStretch"));
    bandNewPage_ = new QCheckBox(QStringLiteral("Empieza página nueva"));
    bandNewPage_->setObjectName(QStringLiteral("BandNewPage"));
    bandFirst_ = new QCheckBox(QStringLiteral("En la primera página"));
    bandFirst_->setObjectName(QStringLiteral("BandFirstPage"));
    bandLast_ = new QCheckBox(QStringLiteral("En la última página"));
    bandLast_->setObjectName(QStringLiteral("BandLastPage"));
    bf->addRow(QStringLiteral("Tipo"), bandKind_);
    bf->addRow(QStringLiteral("Lugar"), place);
    bf->addRow(QStringLiteral("Nombre"), bandName_);
    bf->addRow(QStringLiteral("Altura"), bandHeight_);
    bf->addRow(QStringLiteral("Datos"), bandDataset_);
    bf->addRow(QStringLiteral("Condición"), bandCondition_);
    bf->addRow(QStringLiteral("Grupo"), bandGroup_);
    bf->addRow(bandStretch_);
    bf->addRow(bandNewPage_);
    bf->addRow(bandFirst_);
    bf->addRow(bandLast_);

    for (QLineEdit* e : {bandName_, bandCondition_, bandGroup_})
        connect(e, &QLineEdit::textEdited, this, [this, e] { applyProperties(e); });
    // currentTextChanged fires both on typing and on programmatic changes. The programmatic ones
    // from loadProperties are ignored through loading_.
    connect(bandDataset_, &QComboBox::currentTextChanged, this, [this] { applyProperties(bandDataset_); });
    connect(bandKind_, &QComboBox::activated, this, [this] { applyProperties(bandKind_); });
    connect(bandHeight_, &QDoubleSpinBox::valueChanged, this, [this] { applyProperties(bandHeight_); });
    for (QCheckBox* c : {bandStretch_, bandNewPage_, bandFirst_, bandLast_})
        connect(c, &QCheckBox::toggled, this, [this, c] { applyProperties(c); });
    return page;
}

// Object property controls shared by memos, lines and pictures. loadProperties enables only those
// the selected type uses.
QWidget* TemplateDesigner::buildObjectPage()
{
    auto* objPage = new QWidget;
    auto* of = formOf(objPage);
    of->addRow(new QLabel(QStringLiteral("<b>Objeto</b>")));
    text_ = new QPlainTextEdit;
    text_->setObjectName(QStringLiteral("MemoText"));
    text_->setFixedHeight(90);
    x_ = mmSpin(2000);
    x_->setObjectName(QStringLiteral("ObjX"));
    y_ = mmSpin(2000);
    y_->setObjectName(QStringLiteral("ObjY"));
    w_ = mmSpin(2000);
    // Width and height may be negative, which lines use to run left or up from their origin.
    w_->setMinimum(-2000);
    w_->setObjectName(QStringLiteral("ObjW"));
    h_ = mmSpin(2000);
    h_->setMinimum(-2000);
    h_->setObjectName(QStringLiteral("ObjH"));
    family_ = new QFontComboBox;
    family_->setObjectName(QStringLiteral("FontFamily"));
    family_->setMaximumWidth(220);
    size_ = new QDoubleSpinBox;
    size_->setObjectName(QStringLiteral("FontSize"));
    // Font sizes run from 4 to 96 points with one decimal.
    size_->setRange(4, 96);
    size_->setDecimals(1);
    bold_ = new QCheckBox(QStringLiteral("Negrita"));
    bold_->setObjectName(QStringLiteral("FontBold"));
    italic_ = new QCheckBox(QStringLiteral("Cursiva"));
    italic_->setObjectName(QStringLiteral("FontItalic"));
    underline_ = new QCheckBox(QStringLiteral("Subrayado"));
    underline_->setObjectName(QStringLiteral("FontUnderline"));
    hAlign_ = new QComboBox;
    hAlign_->setObjectName(QStringLiteral("HAlign"));
    hAlign_->addItems({QStringLiteral("Izquierda"), QStringLiteral("Centro"), QStringLiteral("Derecha")});
    vAlign_ = new QComboBox;
    vAlign_->setObjectName(QStringLiteral("VAlign"));
    vAlign_->addItems({QStringLiteral("Arriba"), QStringLiteral("Centro"), QStringLiteral("Abajo")});
    frameLeft_ = new QCheckBox(QStringLiteral("Izq."));
    frameLeft_->setObjectName(QStringLiteral("FrameLeft"));
    frameTop_ = new QCheckBox(QStringLiteral("Arriba"));
    frameTop_->setObjectName(QStringLiteral("FrameTop"));
    frameRight_ = new QCheckBox(QStringLiteral("Der."));
    frameRight_->setObjectName(QStringLiteral("FrameRight"));
    frameBottom_ = new QCheckBox(QStringLiteral("Abajo"));
    frameBottom_->setObjectName(QStringLiteral("FrameBottom"));
    wordWrap_ = new QCheckBox(QStringLiteral("Ajustar líneas"));
    wordWrap_->setObjectName(QStringLiteral("WordWrap"));
    stretch_ = new QCheckBox(QStringLiteral("Crece con el texto"));
    stretch_->setObjectName(QStringLiteral("Stretch"));
    format_ = new QLineEdit;
    format_->setObjectName(QStringLiteral("Format"));
    // Line width in mm, up to 10, with finer steps and more decimals than the other spin boxes.
    lineWidth_ = mmSpin(10);
    lineWidth_->setObjectName(QStringLiteral("LineWidth"));
    lineWidth_->setDecimals(2);
    lineWidth_->setSingleStep(0.1);
    keepAspect_ = new QCheckBox(QStringLiteral("Mantener proporción"));
    keepAspect_->setObjectName(QStringLiteral("KeepAspect"));
    picture_ = new QPushButton(QStringLiteral("Cambiar imagen..."));
    picture_->setObjectName(QStringLiteral("ChangePicture"));
    // Changing the picture uses the same file chooser as adding one. addPicture replaces the bytes
    // when a picture is selected.
    nrv::conecta(picture_, &QPushButton::clicked, this, &TemplateDesigner::choosePicture);
    auto* fontStyle = new QHBoxLayout;
    fontStyle->addWidget(bold_);
    fontStyle->addWidget(italic_);
    fontStyle->addWidget(underline_);
    auto* frame = new QHBoxLayout;
    frame->addWidget(frameLeft_);
    frame->addWidget(frameTop_);
    frame->addWidget(frameRight_);
    frame->addWidget(frameBottom_);
    auto* pos = new QHBoxLayout;
    pos->addWidget(x_);
    pos->addWidget(y_);
    auto* size = new QHBoxLayout;
    size->addWidget(w_);
    size->addWidget(h_);
    of->addRow(QStringLiteral("Texto"), text_);
    of->addRow(QStringLiteral("Posición"), pos);
    of->addRow(QStringLiteral("Tamaño"), size);
    of->addRow(QStringLiteral("Letra"), family_);
    of->addRow(QStringLiteral("Puntos"), size_);
    of->addRow(QString(), fontStyle);
    of->addRow(QStringLiteral("Horizontal"), hAlign_);
    of->addRow(QStringLiteral("Vertical"), vAlign_);
    of->addRow(QStringLiteral("Marco"), frame);
    of->addRow(wordWrap_);
    of->addRow(stretch_);
    of->addRow(QStringLiteral("Formato"), format_);
    of->addRow(QStringLiteral("Grosor de línea"), lineWidth_);
    of->addRow(keepAspect_);
    of->addRow(picture_);

    for (QLineEdit* e : {format_})
        connect(e, &QLineEdit::textEdited, this, [this, e] { applyProperties(e); });
    for (QDoubleSpinBox* s : {x_, y_, w_, h_, size_, lineWidth_})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, s] { applyProperties(s); });
    for (QCheckBox* c : {bold_, italic_, underline_, frameLeft_, frameTop_, frameRight_, frameBottom_, wordWrap_,
                         stretch_, keepAspect_})
        connect(c, &QCheckBox::toggled, this, [this, c] { applyProperties(c); });
    for (QComboBox* c : {hAlign_, vAlign_})
        connect(c, &QComboBox::activated, this, [this, c] { applyProperties(c); });
    connect(family_, &QFontComboBox::currentFontChanged, this, [this] { applyProperties(family_); });
    // textChanged also fires on setPlainText and on insertPlainText. The first is ignored while
    // loading; the second is how insertField edits the memo.
    connect(text_, &QPlainTextEdit::textChanged, this, [this] { applyProperties(text_); });
    return objPage;
}

// Rebuilds the band tree from work_, then resizes and repaints the canvas. The selection and the
// property controls are left as they are.
void TemplateDesigner::refreshTree()
{
    tree_->clear();
    for (std::size_t i = 0; i < work_.bands.size(); ++i) {
        const Band& b = work_.bands[i];
        auto* bi = new QTreeWidgetItem(tree_);
        bi->setText(0, bandLabel(b));
        bi->setData(0, Qt::UserRole, int(i));
        bi->setData(0, Qt::UserRole + 1, -1);
        for (std::size_t j = 0; j < b.objects.size(); ++j) {
            const ReportObject& o = b.objects[j];
            auto* oi = new QTreeWidgetItem(bi);
            // A memo is listed by its first text line, cut to 30 characters; lines and pictures
            // are listed by their type.
            QString label = o.type == ReportObject::Type::Memo   ? o.text.section(u'\n', 0, 0).left(30)
                            : o.type == ReportObject::Type::Line ? QStringLiteral("Línea")
                                                                 : QStringLiteral("Imagen");
            oi->setText(0, label);
            oi->setData(0, Qt::UserRole, int(i));
            oi->setData(0, Qt::UserRole + 1, int(j));
        }
        bi->setExpanded(true);
    }
    canvas_->updateSize();
    canvas_->update();
}

// Rebuilds the field picker: one group per data source with its fields, then the report's
// variables, then the built-in report values. Each leaf stores the bracketed expression that a
// double click inserts.
void TemplateDesigner::refreshFields()
{
    fields_->clear();
    auto leaf = [](QTreeWidgetItem* parent, const QString& text, const QString& expression) {
        auto* it = new QTreeWidgetItem(parent);
        it->setText(0, text);
        it->setData(0, Qt::UserRole, expression);
        return it;
    };
    // The report's sources, then those the template names that it lacks.
    QStringList names = report_.dataSourceNames();
    // Band datasets not among the report's sources, matched without regard to case, are appended
    // so they still get a group.
    for (const Band& b : work_.bands)
        if (!b.dataset.isEmpty() && !names.contains(b.dataset, Qt::CaseInsensitive))
            names << b.dataset;
    for (const QString& ds : names) {
        auto* top = new QTreeWidgetItem(fields_);
        top->setText(0, ds);
        RowSource* src = report_.dataSource(ds);
        // A name with no source, or a source that lists no fields, gets a group with no leaves and
        // a note in its caption.
        const QStringList fs = src ? src->fieldNames() : QStringList();
        if (fs.isEmpty())
            top->setText(0, ds + QStringLiteral(" (sin campos conocidos)"));
        for (const QString& f : fs)
            leaf(top, f, fieldExpression(ds, f));
    }
    auto* vars = new QTreeWidgetItem(fields_);
    vars->setText(0, QStringLiteral("Variables"));
    for (const QString& v : report_.variableNames())
        leaf(vars, v, QStringLiteral("[") + v + u']');
    auto* sys = new QTreeWidgetItem(fields_);
    sys->setText(0, QStringLiteral("Del informe"));
    const std::pair<const char*, const char*> system[] = {{"PAGE#", "Número de página"},
                                                          {"TOTALPAGES", "Total de páginas"},
                                                          {"LINE#", "Número de línea"},
                                                          {"DATE", "Fecha"},
                                                          {"TIME", "Hora"}};
    // Each built-in entry shows its caption with the name in parentheses and inserts [NAME].
    for (const auto& [name, caption] : system)
        leaf(sys, QString::fromUtf8(caption) + QStringLiteral(" (") + QLatin1String(name) + u')',
             QStringLiteral("[") + QLatin1String(name) + u']');
    fields_->expandAll();
}

// The selected band, or null when band_ is -1 or outside the range of work_.bands.
Band* TemplateDesigner::currentBand()
{
    if (band_ < 0 || band_ >= int(work_.bands.size()))
        return nullptr;
    return &work_.bands[std::size_t(band_)];
}

// The selected object, or null when there is no band or object_ is outside the range of its
// objects.
ReportObject* TemplateDesigner::currentObject()
{
    Band* b = currentBand();
    if (!b || object_ < 0 || object_ >= int(b->objects.size()))
        return nullptr;
    return &b->objects[std::size_t(object_)];
}

// Sets the selection and normalises it. An invalid band clears both indices, and an invalid object
// leaves only the band selected.
void TemplateDesigner::select(int band, int object)
{
    band_ = band;
    object_ = object;
    if (!currentBand())
        band_ = object_ = -1;
    else if (!currentObject())
        object_ = -1;
    // Clearing lastSource_ ends undo merging, so the first edit after any selection change takes a
    // fresh snapshot.
    lastSource_ = nullptr;
    loadProperties();
    canvas_->update();
}

// Fills the panel for the current selection: the object page when an object is selected, the band
// page for a band alone, and the page setup otherwise.
void TemplateDesigner::loadProperties()
{
    // loading_ stays true while the controls are set. The change signals they emit then return
    // early in applyPage and applyProperties instead of writing back and pushing undo.
    loading_ = true;
    Band* b = currentBand();
    ReportObject* o = currentObject();
    if (o) {
        pages_->setCurrentIndex(2);
        const bool memo = o->type == ReportObject::Type::Memo;
        text_->setPlainText(o->text);
        x_->setValue(o->x);
        y_->setValue(o->y);
        w_->setValue(o->w);
        h_->setValue(o->h);
        family_->setCurrentFont(QFont(o->fontFamily));
        size_->setValue(o->fontSize);
        bold_->setChecked(o->bold);
        italic_->setChecked(o->italic);
        underline_->setChecked(o->underline);
        hAlign_->setCurrentIndex(int(o->hAlign));
        vAlign_->setCurrentIndex(int(o->vAlign));
        frameLeft_->setChecked(o->frame.left);
        frameTop_->setChecked(o->frame.top);
        frameRight_->setChecked(o->frame.right);
        frameBottom_->setChecked(o->frame.bottom);
        wordWrap_->setChecked(o->wordWrap);
        stretch_->setChecked(o->stretch);
        format_->setText(o->format);
        lineWidth_->setValue(o->lineWidth);
        keepAspect_->setChecked(o->keepAspect);
        // Text, font, alignment, frame, wrap, stretch and format apply only to memos. They are
        // still filled for other types but disabled.
        for (QWidget* w : std::initializer_list<QWidget*>{text_, family_, size_, bold_, italic_, underline_, hAlign_,
                                                          vAlign_, frameLeft_, frameTop_, frameRight_, frameBottom_,
                                                          wordWrap_, stretch_, format_})
            w->setEnabled(memo);
        lineWidth_->setEnabled(o->type == ReportObject::Type::Line);
        keepAspect_->setEnabled(o->type == ReportObject::Type::Picture);
        picture_->setEnabled(o->type == ReportObject::Type::Picture);
    } else if (b) {
        pages_->setCurrentIndex(1);
        bandKind_->setCurrentIndex(bandKind_->findData(int(b->kind)));
        bandName_->setText(b->name);
        bandHeight_->setValue(b->height);
        // The dataset list is rebuilt on each load, with an empty first entry meaning no dataset.
        // The band's own text is set afterwards, so names outside the list still show.
        bandDataset_->clear();
        bandDataset_->addItem(QString());
        bandDataset_->addItems(report_.dataSourceNames());
        bandDataset_->setEditText(b->dataset);
        bandCondition_->setText(b->condition);
        bandGroup_->setText(b->group);
        bandStretch_->setChecked(b->stretch);
        bandNewPage_->setChecked(b->startNewPage);
        bandFirst_->setChecked(b->onFirstPage);
        bandLast_->setChecked(b->onLastPage);
        // First-page applies to page headers and footers, last-page only to footers, the dataset
        // to data bands, the condition to group headers and the group name to group footers.
        const bool page = b->kind == BandKind::PageHeader || b->kind == BandKind::PageFooter;
        bandFirst_->setEnabled(page);
        bandLast_->setEnabled(b->kind == BandKind::PageFooter);
        bandDataset_->setEnabled(b->kind == BandKind::MasterData || b->kind == BandKind::DetailData);
        bandCondition_->setEnabled(b->kind == BandKind::GroupHeader);
        bandGroup_->setEnabled(b->kind == BandKind::GroupFooter);
    } else {
        pages_->setCurrentIndex(0);
        const PageSetup& p = work_.page;
        title_->setText(work_.title);
        // customPaper_ keeps Personalizado selected once the user picks it, even when the typed
        // size equals a listed paper.
        const int paper = customPaper_ ? kCustomPaper : paperOf(p);
        paper_->setCurrentIndex(paper);
        // Orientation is read back from the size: landscape when the page is wider than tall.
        orientation_->setCurrentIndex(p.width > p.height ? 1 : 0);
        pageW_->setValue(p.width);
        pageH_->setValue(p.height);
        // Width and height can be typed only for a custom paper; listed papers take their sizes
        // from kPapers.
        pageW_->setEnabled(paper == kCustomPaper);
        pageH_->setEnabled(paper == kCustomPaper);
        marginL_->setValue(p.left);
        marginT_->setValue(p.top);
        marginR_->setValue(p.right);
        marginB_->setValue(p.bottom);
    }
    loading_ = false;
}

// Saves work_ before a change. A null source always takes a snapshot. A non-null source takes none
// when it repeats the last source on the same band and object, so typing into one field is a
// single undo step.
void TemplateDesigner::pushUndo(const QObject* source)
{
    if (source && source == lastSource_ && band_ == lastBand_ && object_ == lastObject_)
        return; // the same edit goes on
    // Once more than kUndoDepth snapshots exist the oldest is dropped, so at most 200 remain.
    undo_.push_back(work_);
    if (undo_.size() > kUndoDepth)
        undo_.erase(undo_.begin());
    lastSource_ = source;
    lastBand_ = band_;
    lastObject_ = object_;
    undoButton_->setEnabled(true);
}

// Called after work_ changes. The canvas size depends on the page and band heights, so it is
// recomputed before repainting.
void TemplateDesigner::changed()
{
    canvas_->updateSize();
    canvas_->update();
}

// Restores the last snapshot and reselects the same indices. select clamps them if the restored
// template has fewer bands or objects.
void TemplateDesigner::undo()
{
    if (undo_.empty())
        return;
    work_ = std::move(undo_.back());
    undo_.pop_back();
    undoButton_->setEnabled(!undo_.empty());
    const int b = band_, o = object_;
    refreshTree();
    // The fields are rebuilt too, since the restored bands may name other datasets.
    refreshFields();
    select(b, o);
}

// Rebuilds the whole page setup from the controls, whichever one changed.
void TemplateDesigner::applyPage(const QObject* source)
{
    if (loading_)
        return;
    pushUndo(source);
    PageSetup& p = work_.page;
    work_.title = title_->text();
    const int paper = paper_->currentIndex();
    customPaper_ = paper == kCustomPaper;
    const bool landscape = orientation_->currentIndex() == 1;
    double w = pageW_->value(), h = pageH_->value();
    // A listed paper overrides the spin boxes with its portrait size.
    if (paper >= 0 && paper < kCustomPaper) {
        w = kPapers[paper].w;
        h = kPapers[paper].h;
    }
    // A paper of the list, or a turn, follows the orientation; custom sizes
    // stand as typed.
    if ((source != pageW_ && source != pageH_) && landscape != (w > h))
        std::swap(w, h);
    // Example: A4 with Horizontal chosen starts at 210 × 297. Landscape is set and the width is
    // not greater than the height, so the sides swap to 297 × 210. An edit of the width or height
    // spin itself never swaps.
    p.width = w;
    p.height = h;
    p.left = marginL_->value();
    p.top = marginT_->value();
    p.right = marginR_->value();
    p.bottom = marginB_->value();
    // Reloading brings the controls in line with the result. For example, the spins show a listed
    // paper's size and the orientation follows the new sides.
    loadProperties();
    changed();
}

// Writes the panel's controls into the selected object, or else into the selected band. With
// neither selected, only the canvas refreshes.
void TemplateDesigner::applyProperties(const QObject* source)
{
    if (loading_)
        return;
    if (ReportObject* o = currentObject()) {
        pushUndo(source);
        // Compared before the assignment to learn whether the tree label needs rebuilding.
        bool textChanged = o->text != text_->toPlainText();
        // Only memos take the text. For other types the text control is disabled and its content
        // ignored.
        if (o->type == ReportObject::Type::Memo)
            o->text = text_->toPlainText();
        // Position and size apply to every object type.
        o->x = x_->value();
        o->y = y_->value();
        o->w = w_->value();
        o->h = h_->value();
        if (o->type == ReportObject::Type::Memo) {
            o->fontFamily = family_->currentFont().family();
            o->fontSize = size_->value();
            o->bold = bold_->isChecked();
            o->italic = italic_->isChecked();
            o->underline = underline_->isChecked();
            o->hAlign = HAlign(hAlign_->currentIndex());
            o->vAlign = VAlign(vAlign_->currentIndex());
            o->frame.left = frameLeft_->isChecked();
            o->frame.top = frameTop_->isChecked();
            o->frame.right = frameRight_->isChecked();
            o->frame.bottom = frameBottom_->isChecked();
            o->wordWrap = wordWrap_->isChecked();
            o->stretch = stretch_->isChecked();
            o->format = format_->text();
        }
        if (o->type == ReportObject::Type::Line)
            o->lineWidth = lineWidth_->value();
        if (o->type == ReportObject::Type::Picture)
            o->keepAspect = keepAspect_->isChecked();
        // refreshTree rebuilds only the tree and canvas, not the controls, so the text being typed
        // keeps its contents and cursor.
        if (textChanged) {
            int b = band_, j = object_;
            refreshTree();
            band_ = b;
            object_ = j;
        }
    } else if (Band* b = currentBand()) {
        pushUndo(source);
        const BandKind kind = BandKind(bandKind_->currentData().toInt());
        // The tree row and the enabled controls depend only on the name and kind, so only changes
        // to those trigger a rebuild.
        bool relabel = b->name != bandName_->text() || b->kind != kind;
        b->kind = kind;
        b->name = bandName_->text();
        b->height = bandHeight_->value();
        // Surrounding spaces in the dataset name are dropped.
        b->dataset = bandDataset_->currentText().trimmed();
        b->condition = bandCondition_->text();
        b->group = bandGroup_->text();
        b->stretch = bandStretch_->isChecked();
        b->startNewPage = bandNewPage_->isChecked();
        b->onFirstPage = bandFirst_->isChecked();
        b->onLastPage = bandLast_->isChecked();
        if (relabel) {
            int keep = band_;
            refreshTree();
            band_ = keep;
            loadProperties(); // the controls that the kind allows
        }
    }
    changed();
}

// Appends the band built by kit::band at the end of the list and selects it. The null-source
// snapshot makes this its own undo step.
void TemplateDesigner::addBand(BandKind kind)
{
    pushUndo();
    work_.bands.push_back(kit::band(kind, {}, 8));
    refreshTree();
    select(int(work_.bands.size()) - 1, -1);
}

void TemplateDesigner::addMemo(const QString& text)
{
    Band* b = currentBand();
    if (!b)
        return;
    pushUndo();
    // The new memo sits at the band's origin, 40 mm wide and as tall as the band but held between
    // 1 and 5 mm. A 3 mm band gives 3, a 0 mm band gives 1 and a 20 mm band gives 5.
    b->objects.push_back(kit::memo(0, 0, 40, std::min(5.0, std::max(b->height, 1.0)), text));
    int keep = band_;
    refreshTree();
    // b still points into work_.bands, since refreshTree does not change the template.
    select(keep, int(b->objects.size()) - 1);
}

void TemplateDesigner::addLine()
{
    Band* b = currentBand();
    if (!b)
        return;
    pushUndo();
    // The line spans the width between the margins: 210 − 10 − 10 = 190 mm on A4 with 10 mm
    // margins.
    b->objects.push_back(kit::line(0, 0, work_.page.width - work_.page.left - work_.page.right));
    int keep = band_;
    refreshTree();
    select(keep, int(b->objects.size()) - 1);
}

// Adds a picture to the selected band, or replaces the selected picture's image. Returns false,
// with nothing changed and no snapshot, when no band is selected or the bytes do not decode as an
// image.
bool TemplateDesigner::addPicture(const QByteArray& bytes)
{
    Band* b = currentBand();
    if (!b)
        return false;
    QImage img;
    if (!img.loadFromData(bytes) || img.isNull())
        return false;
    pushUndo();
    int keep = band_;
    // With a picture selected only its bytes change; its position and size stay.
    if (ReportObject* sel = currentObject(); sel && sel->type == ReportObject::Type::Picture) {
        sel->image = bytes;
    } else {
        // 30 mm wide, its height to the picture's proportions in half millimetres.
        const double h = std::max(std::round(30.0 * img.height() / std::max(1, img.width()) * 2) / 2, 1.0);
        // A 400 × 300 image gives 30 × 300/400 = 22.5 mm. A 1000 × 10 image gives 0.3, which
        // rounds to 0.5 and is raised to 1. std::max(1, width) avoids dividing by zero. The band
        // grows when it is shorter than the picture.
        if (b->height < h)
            b->height = h;
        b->objects.push_back(kit::picture(0, 0, 30, h, bytes));
        object_ = int(b->objects.size()) - 1;
    }
    // object_ is read before refreshTree and passed to select, which reloads the panel for the new
    // or changed picture.
    const int obj = object_;
    refreshTree();
    select(keep, obj);
    return true;
}

// Asks for an image file and hands its bytes to addPicture. The user is told when no band is
// selected, when the file cannot be opened, or when it is not an image.
void TemplateDesigner::choosePicture()
{
    if (!currentBand()) {
        nrv::MessageDlg(QStringLiteral("Seleccione antes la banda de la imagen."), nrv::TMsgDlgType::mtInformation,
                        nrv::mbOK);
        return;
    }
    const QString path =
        nrv::GetOpenFileName(QStringLiteral("Imagen"), QString(), QStringLiteral("Imágenes|*.png;*.jpg;*.jpeg;*.bmp"));
    if (path.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        nrv::MessageDlg(QStringLiteral("No se puede leer %1").arg(path), nrv::TMsgDlgType::mtError, nrv::mbOK);
        return;
    }
    if (!addPicture(f.readAll()))
        nrv::MessageDlg(QStringLiteral("%1 no es una imagen").arg(path), nrv::TMsgDlgType::mtError, nrv::mbOK);
}

// Deletes the selected object, or the selected band with all its objects when no object is
// selected.
void TemplateDesigner::removeSelected()
{
    Band* b = currentBand();
    if (!b)
        return;
    pushUndo();
    int keep = band_;
    if (object_ >= 0) {
        b->objects.erase(b->objects.begin() + object_);
        refreshTree();
        select(keep, -1);
    } else {
        work_.bands.erase(work_.bands.begin() + band_);
        refreshTree();
        // Selects the band now at the same index, or the new last band. After removing the only
        // band the index is -1, and select falls back to the page.
        select(std::min(keep, int(work_.bands.size()) - 1), -1);
    }
}

// Swaps the selected band with the band delta places away. Nothing happens with no band selected
// or when the target lies outside the list.
void TemplateDesigner::moveBand(int delta)
{
    const int to = band_ + delta;
    if (!currentBand() || to < 0 || to >= int(work_.bands.size()))
        return;
    pushUndo();
    std::swap(work_.bands[std::size_t(band_)], work_.bands[std::size_t(to)]);
    refreshTree();
    // The selection follows the moved band to its new index.
    select(to, -1);
}

void TemplateDesigner::insertField(const QString& expression)
{
    // A selected memo receives the expression at its cursor. insertPlainText fires textChanged,
    // which reaches applyProperties with text_ as source, so the insert merges into the same undo
    // step as typing in that memo.
    if (ReportObject* o = currentObject(); o && o->type == ReportObject::Type::Memo) {
        text_->insertPlainText(expression); // one edit of the memo's text
        return;
    }
    if (!currentBand()) {
        nrv::MessageDlg(QStringLiteral("Seleccione antes una banda o un texto."), nrv::TMsgDlgType::mtInformation,
                        nrv::mbOK);
        return;
    }
    // With only a band selected, the expression becomes the text of a new memo there.
    addMemo(expression);
}

// Called by the canvas at the first movement of each drag. The null source makes every drag a
// separate undo step.
void TemplateDesigner::beginDrag()
{
    pushUndo();
}

// Sets the selected object's origin during a drag without pushing undo, since beginDrag already
// took the snapshot. The panel reloads to show the new position.
void TemplateDesigner::moveSelected(double x, double y)
{
    ReportObject* o = currentObject();
    if (!o)
        return;
    o->x = x;
    o->y = y;
    loadProperties();
    canvas_->update();
}

// Sets the selected object's size during a resize drag, reloading the panel and calling changed as
// well.
void TemplateDesigner::resizeSelected(double w, double h)
{
    ReportObject* o = currentObject();
    if (!o)
        return;
    o->w = w;
    o->h = h;
    loadProperties();
    changed();
}

// Runs the report on work_ and shows its preview, then gives the report back its own template.
void TemplateDesigner::preview()
{
    // The report's template is held here so it can be restored at the end, whether the preview
    // succeeded or showed an error.
    ReportTemplate original = report_.templ();
    report_.setTemplate(work_);
    // The sources the template names that the report lacks preview empty.
    std::set<QString> named;
    // Gathers, lower-cased, every dataset a band names and every name that Field nodes use in memo
    // expressions.
    for (const Band& b : work_.bands) {
        if (!b.dataset.isEmpty())
            named.insert(b.dataset.toLower());
        for (const ReportObject& o : b.objects) {
            if (o.type != ReportObject::Type::Memo)
                continue;
            try {
                for (const MemoPart& part : parseMemoText(o.text))
                    if (part.isExpression && part.expr.root())
                        datasetsOf(*part.expr.root(), named);
            } catch (const EReportError&) {
                // found again below, with its object
            }
        }
    }
    // none lives on this stack frame. It is registered only for names with no source, and those
    // registrations are cleared below before it goes out of scope.
    NoRows none;
    QStringList missing;
    for (const QString& n : named)
        if (!report_.dataSource(n)) {
            report_.setDataSource(n, &none);
            missing << n;
        }
    try {
        report_.prepare();
        QString title = work_.title.isEmpty() ? QStringLiteral("Vista previa") : work_.title;
        // The title lists the names previewed without data.
        if (!missing.isEmpty())
            title += QStringLiteral(" (sin datos: ") + missing.join(QStringLiteral(", ")) + u')';
        report_.prepared().showPreview(this, title);
    } catch (const nrv::Exception& e) {
        // Name the object whose text does not read, and select it.
        QString where;
        // Searches the bands in order for the first group-header condition or memo text that fails
        // to parse, and stops there. where stays empty if none fails.
        for (std::size_t i = 0; i < work_.bands.size() && where.isEmpty(); ++i) {
            const Band& b = work_.bands[i];
            try {
                if (b.kind == BandKind::GroupHeader && !b.condition.trimmed().isEmpty()) {
                    QString c = b.condition.trimmed();
                    // A condition written in brackets is parsed without them.
                    if (c.startsWith(u'[') && c.endsWith(u']'))
                        c = c.mid(1, c.size() - 2);
                    Expression::parse(c);
                }
            } catch (const EReportError&) {
                where = QStringLiteral("Banda %1, condición «%2»").arg(bandLabel(b), b.condition);
                select(int(i), -1);
            }
            for (std::size_t j = 0; j < b.objects.size() && where.isEmpty(); ++j) {
                const ReportObject& o = b.objects[j];
                if (o.type != ReportObject::Type::Memo)
                    continue;
                try {
                    parseMemoText(o.text);
                } catch (const EReportError&) {
                    where = QStringLiteral("Banda %1, objeto «%2»").arg(bandLabel(b), o.text.section(u'\n', 0, 0));
                    select(int(i), int(j));
                }
            }
        }
        // Shows the exception message, with the location added when one was found.
        nrv::MessageDlg(where.isEmpty() ? e.Message() : e.Message() + QStringLiteral("\n") + where,
                        nrv::TMsgDlgType::mtError, nrv::mbOK);
    }
    // Unregisters the placeholder sources before restoring the template.
    for (const QString& n : missing)
        report_.setDataSource(n, nullptr);
    report_.setTemplate(original);
}

// Writes work_ into the report and runs the store action with it. Does nothing when no action was
// supplied.
void TemplateDesigner::store()
{
    if (!store_)
        return;
    report_.setTemplate(work_);
    try {
        // Exceptions derived from std::exception are caught here and the dialog stays open.
        store_(report_);
    } catch (const std::exception&) {
        // the store action has shown its failure
    }
}

// Runs the designer for this report and adopts the edited template only when the dialog is
// accepted. Returns whether it was.
bool Report::design(QWidget* parent, StoreAction store)
{
    TemplateDesigner dlg(*this, parent, std::move(store));
    nrv::ModalRequest req;
    req.kind = nrv::ModalKind::Form;
    req.caption = dlg.windowTitle();
    req.text = dlg.objectName();
    req.widget = &dlg;
    int result = 0;
    // ModalScript::Intercept may answer the request without the dialog being shown. Otherwise the
    // dialog runs modally through exec.
    if (auto answer = nrv::ModalScript::Intercept(req))
        result = answer->result;
    else
        result = dlg.exec();
    // Cancelling or closing leaves tmpl_ unchanged here and returns false.
    if (result != QDialog::Accepted)
        return false;
    // workingTemplate is the dialog's work_, copied out before the dialog is destroyed at the end
    // of this scope.
    tmpl_ = dlg.workingTemplate();
    return true;
}

} // namespace nrv::report

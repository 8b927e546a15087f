#include "report/TemplateDesigner.h"

#include "platform/Dialogs.h"
#include "report/TextLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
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

namespace nrv::report {

namespace {

constexpr double kPx = 3.0;        // screen pixels per millimetre
constexpr double kCaption = 4.5;   // mm of the caption strip above each band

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

const BandKind kAllKinds[] = {
    BandKind::Title, BandKind::PageHeader, BandKind::PageFooter, BandKind::ColumnHeader,
    BandKind::MasterHeader, BandKind::MasterData, BandKind::MasterFooter,
    BandKind::DetailHeader, BandKind::DetailData, BandKind::DetailFooter,
    BandKind::GroupHeader, BandKind::GroupFooter, BandKind::Summary};

QDoubleSpinBox* mmSpin(double max)
{
    auto* s = new QDoubleSpinBox;
    s->setRange(0, max);
    s->setDecimals(1);
    s->setSingleStep(0.5);
    s->setSuffix(QStringLiteral(" mm"));
    return s;
}

} // namespace

// The page with its bands, drawn at kPx pixels per millimetre.
class DesignCanvas : public QWidget {
public:
    explicit DesignCanvas(TemplateDesigner& d) : QWidget(nullptr), d_(d)
    {
        setObjectName(QStringLiteral("Canvas"));
        setMouseTracking(false);
        setAutoFillBackground(true);
        updateSize();
    }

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
        p.fillRect(rect(), QColor(0xd0, 0xd0, 0xd0));
        p.fillRect(QRectF(0, 0, t.page.width * kPx, height()), Qt::white);
        const double left = t.page.left, width = t.page.width - t.page.left - t.page.right;
        for (std::size_t i = 0; i < t.bands.size(); ++i) {
            const Band& b = t.bands[i];
            double top = bandTop(int(i));
            QRectF cap(left * kPx, (top - kCaption) * kPx, width * kPx, kCaption * kPx);
            bool bandSel = d_.selectedBand() == int(i) && d_.selectedObject() < 0;
            p.fillRect(cap, bandSel ? QColor(0x9c, 0xc3, 0xe6) : QColor(0xe8, 0xe8, 0xe8));
            p.setPen(Qt::darkGray);
            QFont f = font();
            f.setPointSizeF(7);
            p.setFont(f);
            QString label = QString::fromUtf8(bandCaption(b.kind));
            if (!b.name.isEmpty())
                label += QStringLiteral(": ") + b.name;
            if (!b.group.isEmpty())
                label += QStringLiteral(" (") + b.group + u')';
            if (!b.condition.isEmpty())
                label += QStringLiteral(" = ") + b.condition;
            if (!b.dataset.isEmpty())
                label += QStringLiteral(" [") + b.dataset + u']';
            p.drawText(cap.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
            p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 1, Qt::DashLine));
            p.drawRect(QRectF(left * kPx, top * kPx, width * kPx, b.height * kPx));
            for (std::size_t j = 0; j < b.objects.size(); ++j) {
                const ReportObject& o = b.objects[j];
                bool sel = d_.selectedBand() == int(i) && d_.selectedObject() == int(j);
                QRectF box((left + o.x) * kPx, (top + o.y) * kPx, o.w * kPx, o.h * kPx);
                switch (o.type) {
                case ReportObject::Type::Memo: {
                    QFont mf = toQFont(FontSpec{o.fontFamily, o.fontSize, o.bold, o.italic, o.underline});
                    mf.setPointSizeF(o.fontSize * kPx * 25.4 / 72.0 / logicalDpiY() * 72.0);
                    p.setFont(mf);
                    p.setPen(Qt::black);
                    int align = (o.hAlign == HAlign::Left ? Qt::AlignLeft : o.hAlign == HAlign::Center ? Qt::AlignHCenter : Qt::AlignRight)
                        | (o.vAlign == VAlign::Top ? Qt::AlignTop : o.vAlign == VAlign::Center ? Qt::AlignVCenter : Qt::AlignBottom);
                    if (o.wordWrap)
                        align |= Qt::TextWordWrap;
                    p.save();
                    p.setClipRect(box);
                    p.drawText(box.adjusted(kMemoPadX * kPx, kMemoPadY * kPx, -kMemoPadX * kPx, -kMemoPadY * kPx), align, o.text);
                    p.restore();
                    p.setPen(QPen(Qt::black, 1));
                    if (o.frame.top) p.drawLine(box.topLeft(), box.topRight());
                    if (o.frame.bottom) p.drawLine(box.bottomLeft(), box.bottomRight());
                    if (o.frame.left) p.drawLine(box.topLeft(), box.bottomLeft());
                    if (o.frame.right) p.drawLine(box.topRight(), box.bottomRight());
                    p.setPen(QPen(QColor(0xc0, 0xc0, 0xff), 1, Qt::DotLine));
                    p.drawRect(box);
                    break;
                }
                case ReportObject::Type::Line:
                    p.setPen(QPen(Qt::black, std::max(1.0, o.lineWidth * kPx)));
                    p.drawLine(box.topLeft(), box.topLeft() + QPointF(o.w * kPx, o.h * kPx));
                    break;
                case ReportObject::Type::Picture: {
                    QImage img;
                    img.loadFromData(o.image);
                    if (!img.isNull())
                        p.drawImage(box, img);
                    else
                        p.fillRect(box, QColor(0xf0, 0xf0, 0xf0));
                    break;
                }
                }
                if (sel) {
                    p.setPen(QPen(QColor(0x20, 0x60, 0xd0), 2));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(box.adjusted(-1, -1, 1, 1));
                }
            }
        }
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        const ReportTemplate& t = d_.workingTemplate();
        const double mx = e->position().x() / kPx - t.page.left;
        const double my = e->position().y() / kPx;
        for (std::size_t i = 0; i < t.bands.size(); ++i) {
            const Band& b = t.bands[i];
            double top = bandTop(int(i));
            if (my < top - kCaption || my > top + b.height)
                continue;
            double by = my - top;
            for (int j = int(b.objects.size()) - 1; j >= 0; --j) {
                const ReportObject& o = b.objects[std::size_t(j)];
                double x0 = std::min(o.x, o.x + o.w), x1 = std::max(o.x, o.x + o.w);
                double y0 = std::min(o.y, o.y + o.h), y1 = std::max(o.y, o.y + o.h);
                if (mx >= x0 - 1 && mx <= x1 + 1 && by >= y0 - 1 && by <= y1 + 1) {
                    d_.select(int(i), j);
                    dragging_ = true;
                    grab_ = QPointF(mx - o.x, by - o.y);
                    return;
                }
            }
            d_.select(int(i), -1);
            return;
        }
        d_.select(-1, -1);
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!dragging_ || d_.selectedObject() < 0)
            return;
        const ReportTemplate& t = d_.workingTemplate();
        double x = e->position().x() / kPx - t.page.left - grab_.x();
        double y = e->position().y() / kPx - bandTop(d_.selectedBand()) - grab_.y();
        auto snap = [](double v) { return std::max(0.0, std::round(v * 2) / 2); };
        d_.moveSelected(snap(x), snap(y));
    }

    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }

private:
    TemplateDesigner& d_;
    bool dragging_ = false;
    QPointF grab_;
};

TemplateDesigner::TemplateDesigner(Report& report, QWidget* parent)
    : QDialog(parent), report_(report), work_(report.templ())
{
    setObjectName(QStringLiteral("TemplateDesigner"));
    setWindowTitle(QStringLiteral("Diseño de informe"));
    buildUi();
    refreshTree();
    select(work_.bands.empty() ? -1 : 0, -1);
}

TemplateDesigner::~TemplateDesigner() = default;

void TemplateDesigner::buildUi()
{
    auto* root = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    newBandKind_ = new QComboBox;
    newBandKind_->setObjectName(QStringLiteral("NewBandKind"));
    for (BandKind k : kAllKinds)
        newBandKind_->addItem(QString::fromUtf8(bandCaption(k)), int(k));
    auto button = [&](const char* name, const QString& caption, auto slot) {
        auto* b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, slot);
        tools->addWidget(b);
        return b;
    };
    tools->addWidget(newBandKind_);
    button("BAddBand", QStringLiteral("Añadir banda"), [this] { addBand(BandKind(newBandKind_->currentData().toInt())); });
    button("BAddMemo", QStringLiteral("Añadir texto"), [this] { addMemo(); });
    button("BAddLine", QStringLiteral("Añadir línea"), [this] { addLine(); });
    button("BRemove", QStringLiteral("Eliminar"), [this] { removeSelected(); });
    button("BPreview", QStringLiteral("Vista previa"), [this] { preview(); });
    tools->addStretch();
    root->addLayout(tools);

    auto* split = new QSplitter;
    tree_ = new QTreeWidget;
    tree_->setObjectName(QStringLiteral("Bands"));
    tree_->setHeaderLabel(QStringLiteral("Bandas"));
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) {
        select(it->data(0, Qt::UserRole).toInt(), it->data(0, Qt::UserRole + 1).toInt());
    });
    split->addWidget(tree_);

    canvas_ = new DesignCanvas(*this);
    auto* scroll = new QScrollArea;
    scroll->setWidget(canvas_);
    split->addWidget(scroll);

    pages_ = new QStackedWidget;
    pages_->addWidget(new QLabel(QStringLiteral("Seleccione una banda o un objeto")));

    auto* bandPage = new QWidget;
    auto* bf = new QFormLayout(bandPage);
    bandName_ = new QLineEdit;
    bandName_->setObjectName(QStringLiteral("BandName"));
    bandHeight_ = mmSpin(1000);
    bandHeight_->setObjectName(QStringLiteral("BandHeight"));
    bandDataset_ = new QLineEdit;
    bandDataset_->setObjectName(QStringLiteral("BandDataset"));
    bandCondition_ = new QLineEdit;
    bandCondition_->setObjectName(QStringLiteral("BandCondition"));
    bandGroup_ = new QLineEdit;
    bandGroup_->setObjectName(QStringLiteral("BandGroup"));
    bandStretch_ = new QCheckBox(QStringLiteral("Crece con el texto"));
    bandStretch_->setObjectName(QStringLiteral("BandStretch"));
    bandNewPage_ = new QCheckBox(QStringLiteral("Empieza página nueva"));
    bandNewPage_->setObjectName(QStringLiteral("BandNewPage"));
    bf->addRow(QStringLiteral("Nombre"), bandName_);
    bf->addRow(QStringLiteral("Altura"), bandHeight_);
    bf->addRow(QStringLiteral("Datos"), bandDataset_);
    bf->addRow(QStringLiteral("Condición"), bandCondition_);
    bf->addRow(QStringLiteral("Grupo"), bandGroup_);
    bf->addRow(bandStretch_);
    bf->addRow(bandNewPage_);
    pages_->addWidget(bandPage);

    auto* objPage = new QWidget;
    auto* of = new QFormLayout(objPage);
    text_ = new QPlainTextEdit;
    text_->setObjectName(QStringLiteral("MemoText"));
    text_->setFixedHeight(90);
    x_ = mmSpin(2000);
    x_->setObjectName(QStringLiteral("ObjX"));
    y_ = mmSpin(2000);
    y_->setObjectName(QStringLiteral("ObjY"));
    w_ = mmSpin(2000);
    w_->setMinimum(-2000);
    w_->setObjectName(QStringLiteral("ObjW"));
    h_ = mmSpin(2000);
    h_->setMinimum(-2000);
    h_->setObjectName(QStringLiteral("ObjH"));
    family_ = new QFontComboBox;
    family_->setObjectName(QStringLiteral("FontFamily"));
    size_ = new QDoubleSpinBox;
    size_->setObjectName(QStringLiteral("FontSize"));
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
    auto* fontStyle = new QHBoxLayout;
    fontStyle->addWidget(size_);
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
    of->addRow(QString(), fontStyle);
    of->addRow(QStringLiteral("Horizontal"), hAlign_);
    of->addRow(QStringLiteral("Vertical"), vAlign_);
    of->addRow(QStringLiteral("Marco"), frame);
    of->addRow(wordWrap_);
    of->addRow(stretch_);
    of->addRow(QStringLiteral("Formato"), format_);
    pages_->addWidget(objPage);
    pages_->setMaximumWidth(380);
    split->addWidget(pages_);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 660, 320});
    root->addWidget(split, 1);

    auto apply = [this] { applyProperties(); };
    for (QLineEdit* e : {bandName_, bandDataset_, bandCondition_, bandGroup_, format_})
        connect(e, &QLineEdit::textEdited, this, apply);
    for (QDoubleSpinBox* s : {bandHeight_, x_, y_, w_, h_, size_})
        connect(s, &QDoubleSpinBox::valueChanged, this, apply);
    for (QCheckBox* c : {bandStretch_, bandNewPage_, bold_, italic_, underline_, frameLeft_, frameTop_, frameRight_,
                         frameBottom_, wordWrap_, stretch_})
        connect(c, &QCheckBox::toggled, this, apply);
    for (QComboBox* c : {hAlign_, vAlign_})
        connect(c, &QComboBox::activated, this, apply);
    connect(family_, &QFontComboBox::currentFontChanged, this, apply);
    connect(text_, &QPlainTextEdit::textChanged, this, apply);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Guardar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(buttons);
    resize(1100, 700);
}

void TemplateDesigner::refreshTree()
{
    tree_->clear();
    for (std::size_t i = 0; i < work_.bands.size(); ++i) {
        const Band& b = work_.bands[i];
        auto* bi = new QTreeWidgetItem(tree_);
        bi->setText(0, QString::fromUtf8(bandCaption(b.kind)) + (b.name.isEmpty() ? QString() : QStringLiteral(": ") + b.name));
        bi->setData(0, Qt::UserRole, int(i));
        bi->setData(0, Qt::UserRole + 1, -1);
        for (std::size_t j = 0; j < b.objects.size(); ++j) {
            const ReportObject& o = b.objects[j];
            auto* oi = new QTreeWidgetItem(bi);
            QString label = o.type == ReportObject::Type::Memo ? o.text.section(u'\n', 0, 0).left(30)
                : o.type == ReportObject::Type::Line ? QStringLiteral("Línea") : QStringLiteral("Imagen");
            oi->setText(0, label);
            oi->setData(0, Qt::UserRole, int(i));
            oi->setData(0, Qt::UserRole + 1, int(j));
        }
        bi->setExpanded(true);
    }
    canvas_->updateSize();
    canvas_->update();
}

Band* TemplateDesigner::currentBand()
{
    if (band_ < 0 || band_ >= int(work_.bands.size()))
        return nullptr;
    return &work_.bands[std::size_t(band_)];
}

ReportObject* TemplateDesigner::currentObject()
{
    Band* b = currentBand();
    if (!b || object_ < 0 || object_ >= int(b->objects.size()))
        return nullptr;
    return &b->objects[std::size_t(object_)];
}

void TemplateDesigner::select(int band, int object)
{
    band_ = band;
    object_ = object;
    if (!currentBand())
        band_ = object_ = -1;
    else if (!currentObject())
        object_ = -1;
    loadProperties();
    canvas_->update();
}

void TemplateDesigner::loadProperties()
{
    loading_ = true;
    Band* b = currentBand();
    ReportObject* o = currentObject();
    if (o) {
        pages_->setCurrentIndex(2);
        text_->setPlainText(o->text);
        text_->setEnabled(o->type == ReportObject::Type::Memo);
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
    } else if (b) {
        pages_->setCurrentIndex(1);
        bandName_->setText(b->name);
        bandHeight_->setValue(b->height);
        bandDataset_->setText(b->dataset);
        bandCondition_->setText(b->condition);
        bandGroup_->setText(b->group);
        bandStretch_->setChecked(b->stretch);
        bandNewPage_->setChecked(b->startNewPage);
    } else {
        pages_->setCurrentIndex(0);
    }
    loading_ = false;
}

void TemplateDesigner::applyProperties()
{
    if (loading_)
        return;
    if (ReportObject* o = currentObject()) {
        bool textChanged = o->text != text_->toPlainText();
        if (o->type == ReportObject::Type::Memo)
            o->text = text_->toPlainText();
        o->x = x_->value();
        o->y = y_->value();
        o->w = w_->value();
        o->h = h_->value();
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
        if (textChanged) {
            int b = band_, j = object_;
            refreshTree();
            band_ = b;
            object_ = j;
        }
    } else if (Band* b = currentBand()) {
        bool renamed = b->name != bandName_->text();
        b->name = bandName_->text();
        b->height = bandHeight_->value();
        b->dataset = bandDataset_->text();
        b->condition = bandCondition_->text();
        b->group = bandGroup_->text();
        b->stretch = bandStretch_->isChecked();
        b->startNewPage = bandNewPage_->isChecked();
        if (renamed) {
            int keep = band_;
            refreshTree();
            band_ = keep;
        }
    }
    canvas_->updateSize();
    canvas_->update();
}

void TemplateDesigner::addBand(BandKind kind)
{
    Band b;
    b.kind = kind;
    b.height = 8;
    work_.bands.push_back(b);
    refreshTree();
    select(int(work_.bands.size()) - 1, -1);
}

void TemplateDesigner::addMemo()
{
    Band* b = currentBand();
    if (!b)
        return;
    ReportObject o;
    o.type = ReportObject::Type::Memo;
    o.text = QStringLiteral("Texto");
    o.w = 40;
    o.h = std::min(5.0, std::max(b->height, 1.0));
    b->objects.push_back(o);
    int keep = band_;
    refreshTree();
    select(keep, int(b->objects.size()) - 1);
}

void TemplateDesigner::addLine()
{
    Band* b = currentBand();
    if (!b)
        return;
    ReportObject o;
    o.type = ReportObject::Type::Line;
    o.w = work_.page.width - work_.page.left - work_.page.right;
    o.h = 0;
    b->objects.push_back(o);
    int keep = band_;
    refreshTree();
    select(keep, int(b->objects.size()) - 1);
}

void TemplateDesigner::removeSelected()
{
    Band* b = currentBand();
    if (!b)
        return;
    int keep = band_;
    if (object_ >= 0) {
        b->objects.erase(b->objects.begin() + object_);
        refreshTree();
        select(keep, -1);
    } else {
        work_.bands.erase(work_.bands.begin() + band_);
        refreshTree();
        select(std::min(keep, int(work_.bands.size()) - 1), -1);
    }
}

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

void TemplateDesigner::preview()
{
    ReportTemplate original = report_.templ();
    report_.setTemplate(work_);
    try {
        report_.prepare();
        report_.showPrepared(this);
    } catch (const nrv::Exception& e) {
        nrv::MessageDlg(e.Message(), nrv::TMsgDlgType::mtError, nrv::mbOK);
    }
    report_.setTemplate(original);
}

bool Report::design(QWidget* parent)
{
    TemplateDesigner dlg(*this, parent);
    nrv::ModalRequest req;
    req.kind = nrv::ModalKind::Form;
    req.caption = dlg.windowTitle();
    req.text = dlg.objectName();
    req.widget = &dlg;
    int result = 0;
    if (auto answer = nrv::ModalScript::Intercept(req))
        result = answer->result;
    else
        result = dlg.exec();
    if (result != QDialog::Accepted)
        return false;
    tmpl_ = dlg.workingTemplate();
    return true;
}

} // namespace nrv::report

/*
 * Builds the program's about box: a sunken text panel and the dialog that lays out an icon, the
 * product name and the version over that panel, with "Creditos" and OK buttons. Until it is
 * activated the panel paints only its frame; once activated, its timer moves a pixel offset every
 * 45 ms and repaints, and paintEvent draws the credit lines from the bottom of a fixed-height
 * band, clipped to that band, so they rise and then start again from below. The band's height is
 * set in the constructor before the layout reserves room for it. FormCreate fills in the version,
 * then fixes the window's size from the finished layout. The "Creditos" button and a double click
 * on the panel both only start the timer, and no code shown stops it.
 */
#include "app/Acerca.h"

#include "platform/FormKit.h"

#include "app/Fondo.h"
#include "common/Funciones.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

// Filled by the loader registered below; a QPointer becomes null by itself when the form is
// destroyed, so callers can test it before reuse.
QPointer<TFAcerca> FAcerca;

namespace {

// Runs at static initialization to register, under the name "FAcerca", a loader that creates the
// form into FAcerca; the variable exists only so that the call happens.
[[maybe_unused]] const TFondo::Creador carga =
    TFondo::AsignaCarga(QStringLiteral("FAcerca"), &TFondo::CargaForm<&FAcerca>);

// Height of the scrolling band, in text lines; AltoTexto is this times the line spacing.
constexpr int kLineasVisibles = 5;

} // namespace

// ---- TPanelTexto ----

TPanelTexto::TPanelTexto(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    timer_ = new QTimer(this);
    // One pixel of scrolling per tick.
    timer_->setInterval(45);
    connect(timer_, &QTimer::timeout, this, [this] {
        // The wrap limit is the band height plus the height of all lines. With a 16 px spacing,
        // AltoTexto 80 and 11 lines, the offset counts from 0 to 256 and then restarts, a round of
        // about 11.5 s.
        const int alto = fontMetrics().lineSpacing();
        // Round again once the last line has left the top.
        if (++desplazamiento_ > AltoTexto + alto * int(Lineas.size()))
            desplazamiento_ = 0;
        update();
    });
}

void TPanelTexto::Activa()
{
    // An already running timer is left alone, so further clicks keep the current offset rather
    // than restarting the scroll.
    if (!timer_->isActive())
        timer_->start();
}

bool TPanelTexto::Activo() const
{
    return timer_->isActive();
}

void TPanelTexto::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    // Before activation the band is left blank.
    if (!Activo())
        return;
    // The band is 8 px in from each side and 4 px above the bottom of the contents; the text
    // rectangle is its lowest AltoTexto pixels.
    const QRect zona = contentsRect().adjusted(8, 0, -8, -4);
    const QRect texto(zona.left(), zona.bottom() - AltoTexto, zona.width(), AltoTexto);
    QPainter p(this);
    p.setClipRect(texto);
    const int alto = fontMetrics().lineSpacing();
    // With offset 0 the first line starts at the band's bottom edge, just out of view; each tick
    // lifts every line by one pixel.
    int y = texto.bottom() - desplazamiento_;
    for (const QString& linea : Lineas) {
        p.drawText(QRect(texto.left(), y, texto.width(), alto), Qt::AlignHCenter | Qt::AlignVCenter, linea);
        y += alto;
    }
}

void TPanelTexto::mouseDoubleClickEvent(QMouseEvent* event)
{
    QFrame::mouseDoubleClickEvent(event);
    emit DobleClic();
}

// ---- TFAcerca ----

TFAcerca::TFAcerca(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FAcerca"));
    SetCaption(QStringLiteral("Acerca de Norvela"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    SetPosition(nrv::TPosition::poScreenCenter);

    Panel = nrv::crea<TPanelTexto>("Panel", this);
    Panel->Lineas = {QStringLiteral("Norvela"),
                     QStringLiteral("Facturación mensual de recetas"),
                     QStringLiteral("al Colegio Oficial de Farmacéuticos"),
                     QStringLiteral("de la Región de Velmora"),
                     QString(),
                     QStringLiteral("Introducción, revisión y entregas"),
                     QStringLiteral("Disco del Colegio y listados"),
                     QStringLiteral("Formulación magistral"),
                     QString(),
                     QStringLiteral("Gracias a todas las farmacias"),
                     QStringLiteral("que lo usan cada mes")};
    // Must be set before the layout below, which reserves this height with addSpacing.
    Panel->AltoTexto = Panel->fontMetrics().lineSpacing() * kLineasVisibles;

    // The labels are children of the panel, so they sit inside its frame above the reserved band.
    ProgramIcon = nrv::crea<QLabel>("ProgramIcon", Panel);
    ProgramIcon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
    ProductName = nrv::crea<QLabel>("ProductName", QStringLiteral("Norvela"), Panel);
    QFont grande = ProductName->font();
    grande.setPointSizeF(grande.pointSizeF() * 1.6);
    grande.setBold(true);
    ProductName->setFont(grande);
    LVersion = nrv::crea<QLabel>("LVersion", QStringLiteral("Version"), Panel);
    Version = nrv::crea<QLabel>("Version", Panel);

    auto* datos = new QGridLayout;
    datos->addWidget(ProgramIcon, 0, 0, 2, 1, Qt::AlignTop);
    datos->addWidget(ProductName, 0, 1, 1, 2);
    datos->addWidget(LVersion, 1, 1);
    datos->addWidget(Version, 1, 2);
    datos->setColumnStretch(2, 1);
    datos->setHorizontalSpacing(12);
    auto* panel = new QVBoxLayout(Panel);
    panel->setContentsMargins(12, 12, 12, 8);
    panel->addLayout(datos);
    // The spacing keeps the labels out of the band where paintEvent draws.
    panel->addSpacing(Panel->AltoTexto + 8);

    OKButton = nrv::crea<QPushButton>("OKButton", QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    Button1 = nrv::crea<QPushButton>("Button1", QStringLiteral("Creditos"), this);
    auto* botones = new QHBoxLayout;
    botones->addWidget(Button1);
    botones->addStretch();
    botones->addWidget(OKButton);
    auto* l = new QVBoxLayout(this);
    l->addWidget(Panel);
    l->addLayout(botones);
    // Wide enough for the longest credit line plus 48 px, so no line is clipped at the sides.
    Panel->setMinimumWidth(
        Panel->fontMetrics().horizontalAdvance(QStringLiteral("al Colegio Oficial de Farmacéuticos")) + 48);

    // OK only sets the modal result; the form framework ends the modal run from it.
    connect(OKButton, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrOk); });
    nrv::conecta(Button1, &QPushButton::clicked, this, &TFAcerca::Button1Click);
    nrv::conecta(Panel, &TPanelTexto::DobleClic, this, &TFAcerca::PanelDblClick);
}

void TFAcerca::FormCreate()
{
    Version->setText(VersionAsString());
    // Activating the layout now makes sizeHint include the version text just set, before the size
    // is fixed and the window centred on its screen's free area.
    layout()->activate();
    setFixedSize(sizeHint());
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TFAcerca::Button1Click()
{
    Panel->Activa();
}

void TFAcerca::PanelDblClick()
{
    Panel->Activa();
}

/*
 * Builds the start-up splash window. A drawn pixmap fills the frameless window, and the version
 * labels and bottom line are created after it, so they stack above it. Click only sets
 * PuedeCerrar, and CloseQuery reports that flag through FormCloseQuery. The window therefore
 * agrees to close only after the timer tick or a mouse press on the window or any of its labels.
 */
#include "data/Splash.h"

#include "platform/FormKit.h"

#include "common/Funciones.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

// As a QPointer, it becomes null once the window is deleted.
QPointer<TSplash> Splash;

namespace {

// Size of both the window and the pixmap.
constexpr int kAncho = 385;
constexpr int kAlto = 172;

// A green cross on a soft band, the white card to the right for the texts.
QPixmap dibujo()
{
    QPixmap pm(kAncho, kAlto);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 0, kAlto);
    band.setColorAt(0, QColor(0x2e, 0x8b, 0x57));
    band.setColorAt(1, QColor(0x1d, 0x5e, 0x3a));
    // The band is 120 px wide; the texts start to its right, at x 124 and beyond.
    p.fillRect(QRect(0, 0, 120, kAlto), band);
    QPainterPath cruz;
    // The two bars overlap; with winding fill the overlap is filled and the cross is solid, where
    // odd-even fill would leave its centre empty.
    cruz.setFillRule(Qt::WindingFill);
    cruz.addRoundedRect(QRectF(45, 34, 30, 84), 5, 5);
    cruz.addRoundedRect(QRectF(18, 61, 84, 30), 5, 5);
    p.fillPath(cruz, Qt::white);
    p.setPen(QPen(QColor(0x2e, 0x8b, 0x57), 1));
    p.drawLine(136, kAlto - 34, kAncho - 14, kAlto - 34);
    return pm;
}

} // namespace

TSplash::TSplash(nrv::TComponent* owner) : TForm(owner)
{
    SetName(QStringLiteral("Splash"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFixedSize(kAncho, kAlto);

    Image1 = nrv::crea<QLabel>("Image1", this);
    Image1->setGeometry(0, 0, kAncho, kAlto);
    Image1->setPixmap(dibujo());
    // The labels cover the whole window, so presses land on them rather than on the form; the
    // filter sends those presses to Click.
    Image1->installEventFilter(this);
    construyeVersion();
    construyePie();
    arranca();
}

// The product name and version, right-aligned in green.
void TSplash::construyeVersion()
{
    QFont titulo = font();
    titulo.setPointSize(15);
    titulo.setBold(true);
    const QColor verde(0x1d, 0x5e, 0x3a);

    LVersion = nrv::crea<QLabel>("LVersion", QStringLiteral("NORVELA v"), this);
    Version = nrv::crea<QLabel>("Version", VersionAsString(), this);
    Version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {LVersion, Version}) {
        l->setFont(titulo);
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, verde);
        l->setPalette(lp);
        l->adjustSize();
        l->installEventFilter(this);
    }
    // The version ends at the right margin; the product name runs into it.
    Version->move(kAncho - 16 - Version->width(), 62);
    LVersion->move(Version->x() - LVersion->width(), 62);
}

// The college line along the bottom.
void TSplash::construyePie()
{
    Label2 =
        nrv::crea<QLabel>("Label2", QStringLiteral("Colegio Oficial de Farmacéuticos de la Region de Velmora"), this);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // One line along the bottom, in the largest size that fits.
    const int anchoPie = kAncho - 124 - 12;
    QFont pie = font();
    // Tries 8, 7 and 6 pt and stops at the first that fits; if none fits, the loop ends with 6 pt
    // set.
    for (int pt = 8; pt > 5; --pt) {
        pie.setPointSize(pt);
        if (QFontMetrics(pie).horizontalAdvance(Label2->text()) <= anchoPie)
            break;
    }
    Label2->setFont(pie);
    Label2->setGeometry(124, kAlto - 28, anchoPie, 20);
    Label2->installEventFilter(this);
}

// Closes itself after four seconds; centred on its screen.
void TSplash::arranca()
{
    Timer = nrv::crea<QTimer>("Timer", this);
    Timer->setInterval(4000);
    nrv::conecta(Timer, &QTimer::timeout, this, &TSplash::Click);
    Timer->start();

    if (QScreen* s = screen()) {
        const QRect g = s->availableGeometry();
        // Moves the window so its centre sits on the centre of the screen's available area.
        move(g.center() - rect().center());
    }
}

bool TSplash::CloseQuery()
{
    bool canClose = true;
    FormCloseQuery(canClose);
    return canClose;
}

void TSplash::FormCloseQuery(bool& canClose)
{
    // False until Click has run, so every earlier close is refused.
    canClose = PuedeCerrar;
}

void TSplash::Click()
{
    PuedeCerrar = true;
}

void TSplash::mousePressEvent(QMouseEvent* event)
{
    Click();
    TForm::mousePressEvent(event);
}

bool TSplash::eventFilter(QObject* watched, QEvent* event)
{
    // Presses on the form itself already reach Click through mousePressEvent, so only those on
    // watched labels are handled here.
    if (event->type() == QEvent::MouseButtonPress && watched != this)
        Click();
    return TForm::eventFilter(watched, event);
}

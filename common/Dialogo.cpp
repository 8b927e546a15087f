/*
 * Builds the system's one modal message window and shows texts through it. The constructor stacks
 * two pairs of pages: message or asterisk notice above, Aceptar or Si/No below. Mensaje switches
 * to the message page with the chosen buttons and icon, lets the platform's modal hook answer or
 * else runs ShowModal, and then Inactivo returns the window to the notice. The stored flag set
 * decides in FormKeyPress which keys end the dialog. Aviso and NoDisponible reach the window
 * through the shared Dialogo pointer and make it on first use.
 */
#include "common/Dialogo.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"
#include "platform/Sound.h"

#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// A guarded pointer that becomes null when the dialog is destroyed, so Aviso then makes a new
// dialog instead of using a dangling one.
QPointer<TDialogo> Dialogo;

namespace {

QToolButton* boton(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    // Speed buttons never take the focus: a focused button would answer
    // the space key by itself.
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumSize(88, 28);
    return b;
}

} // namespace

// The pages must exist before the layout takes Notebook1, before the clicks are connected and
// before Inactivo picks the starting pages. Each click sets the modal result that ends ShowModal.
TDialogo::TDialogo(nrv::TComponent* owner) : TForm(owner)
{
    SetName(QStringLiteral("Dialogo"));
    // The window has only a title and a close box; closing it that way gives the cancel result, 2.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetKeyPreview(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 10);
    root->setSpacing(10);

    Notebook = nrv::crea<QStackedWidget>("Notebook", this);

    construyeMensajes();
    construyeBotones();

    root->addWidget(Notebook, 1);
    root->addWidget(Notebook1);

    connect(SBAceptar, &QToolButton::clicked, this, [this] { SetModalResult(nrv::mrOk); });
    connect(SBSi, &QToolButton::clicked, this, [this] { SetModalResult(nrv::mrYes); });
    connect(SBNo, &QToolButton::clicked, this, [this] { SetModalResult(nrv::mrNo); });

    setMinimumSize(340, 150);
    // Sized to its text each time, fixed, centred.
    root->setSizeConstraint(QLayout::SetFixedSize);
    SetPosition(nrv::TPosition::poScreenCenter);
    Inactivo();
}

// The message page (icon and text) and the page that waits for an asterisk.
void TDialogo::construyeMensajes()
{
    pagMensaje_ = nrv::crea<QWidget>("Mensaje", Notebook);
    auto* lm = new QHBoxLayout(pagMensaje_);
    lm->setContentsMargins(0, 0, 0, 0);
    lm->setSpacing(14);
    Image = nrv::crea<QLabel>("Image", pagMensaje_);
    Image->setFixedSize(40, 40);
    Image->setAlignment(Qt::AlignCenter);
    LMensaje = nrv::crea<QLabel>("LMensaje", pagMensaje_);
    LMensaje->setAlignment(Qt::AlignCenter);
    LMensaje->setWordWrap(true);
    LMensaje->setMinimumWidth(260);
    lm->addWidget(Image, 0, Qt::AlignTop);
    lm->addWidget(LMensaje, 1);

    pagPrincipal_ = nrv::crea<QWidget>("Principal", Notebook);
    auto* lp = new QVBoxLayout(pagPrincipal_);
    lp->setContentsMargins(0, 0, 0, 0);
    auto* aviso = new QLabel(QStringLiteral("Para continuar pulse asterisco"), pagPrincipal_);
    aviso->setAlignment(Qt::AlignCenter);
    auto* asterisco = new QLabel(QStringLiteral("*"), pagPrincipal_);
    asterisco->setAlignment(Qt::AlignCenter);
    QFont grande = asterisco->font();
    grande.setPointSize(grande.pointSize() * 4);
    grande.setBold(true);
    asterisco->setFont(grande);
    lp->addWidget(aviso);
    lp->addWidget(asterisco);

    Notebook->addWidget(pagMensaje_);
    Notebook->addWidget(pagPrincipal_);
}

// The Aceptar page and the Si / No page.
void TDialogo::construyeBotones()
{
    Notebook1 = nrv::crea<QStackedWidget>("Notebook1", this);
    pagAceptar_ = nrv::crea<QWidget>("Aceptar", Notebook1);
    auto* la = new QHBoxLayout(pagAceptar_);
    la->setContentsMargins(0, 0, 0, 0);
    SBAceptar = boton(pagAceptar_, QStringLiteral("SBAceptar"), QStringLiteral("&Aceptar"));
    la->addStretch();
    la->addWidget(SBAceptar);
    la->addStretch();
    pagSiNo_ = nrv::crea<QWidget>("SiNo", Notebook1);
    auto* ls = new QHBoxLayout(pagSiNo_);
    ls->setContentsMargins(0, 0, 0, 0);
    SBSi = boton(pagSiNo_, QStringLiteral("SBSi"), QStringLiteral("&Si"));
    SBNo = boton(pagSiNo_, QStringLiteral("SBNo"), QStringLiteral("&No"));
    ls->addStretch();
    ls->addWidget(SBSi);
    ls->addSpacing(16);
    ls->addWidget(SBNo);
    ls->addStretch();
    Notebook1->addWidget(pagAceptar_);
    Notebook1->addWidget(pagSiNo_);
    Notebook1->setFixedHeight(32);
}

void TDialogo::Inactivo()
{
    SetCaption(QStringLiteral("Paquete Completo"));
    Notebook->setCurrentWidget(pagPrincipal_);
    Notebook1->setCurrentWidget(pagAceptar_);
    Image->clear();
}

int TDialogo::Mensaje(const QString& Texto, const QString& Titulo, TTDialogos Flags)
{
    // Stored first so that FormKeyPress, which runs while the dialog is modal, knows whether
    // space, "+" and "*" answer it. Inactivo leaves the set as it is.
    flags_ = Flags;

    // Warning is the default. tdStop is tested first, so {tdStop, tdInterrogacion} shows the stop
    // icon and reports the error kind.
    QStyle::StandardPixmap sp = QStyle::SP_MessageBoxWarning;
    nrv::ModalIcon icon = nrv::ModalIcon::Warning;
    if (Flags.Has(tdStop)) {
        sp = QStyle::SP_MessageBoxCritical;
        icon = nrv::ModalIcon::Error;
    } else if (Flags.Has(tdInterrogacion)) {
        sp = QStyle::SP_MessageBoxQuestion;
        icon = nrv::ModalIcon::Question;
    }
    Image->setPixmap(style()->standardIcon(sp).pixmap(32, 32));

    Notebook->setCurrentWidget(pagMensaje_);
    const bool siNo = Flags.Has(tdSiNo);
    Notebook1->setCurrentWidget(siNo ? pagSiNo_ : pagAceptar_);
    LMensaje->setText(Texto);
    SetCaption(Titulo);
    // With the layout's fixed-size constraint, this resizes the window to the new text before it
    // is shown.
    adjustSize();

    // Describes the same dialog to the platform's modal hook: its caption, its text, the visible
    // button captions in order, the icon and the window itself.
    nrv::ModalRequest req;
    req.kind = nrv::ModalKind::Custom;
    req.caption = Titulo;
    req.text = Texto;
    req.buttons = siNo ? QStringList{SBSi->text(), SBNo->text()} : QStringList{SBAceptar->text()};
    req.icon = icon;
    req.widget = this;

    int result;
    // When a test script answers the request, its result is returned as the user's and the window
    // is never shown.
    if (auto answer = nrv::ModalScript::Intercept(req))
        result = answer->result;
    else
        result = ShowModal();

    // On either path the window goes back to the notice page before returning, so a later plain
    // ShowModal shows the asterisk notice.
    Inactivo();
    return result;
}

void TDialogo::FormShow()
{
    // The system plays its exclamation sound for questions and its question
    // sound otherwise; here both are the desktop's warning tone.
    nrv::Beep();
}

void TDialogo::FormKeyPress(QKeyEvent* event, bool& handled)
{
    // Without tdAceptar in the stored set, no key ends the dialog here. The default set holds
    // tdAceptar, so the notice answers keys until a Mensaje call that leaves it out.
    if (!flags_.Has(tdAceptar))
        return;
    const QString t = event->text();
    // If the flags hold tdAceptar as well as tdSiNo, space and "+" still give 1 while the Si/No
    // page is showing.
    if (t == QLatin1String(" ") || t == QLatin1String("+")) {
        handled = true;
        SetModalResult(nrv::mrOk);
    } else if (t == QLatin1String("*") && Notebook->currentWidget() == pagPrincipal_) {
        handled = true;
        SetModalResult(mrAsterisco);
    }
}

int Aviso(const QString& Texto, const QString& Titulo, TTDialogos Flags)
{
    // The dialog is made once, with the application as owner; AfterConstruction runs only for a
    // newly made dialog.
    if (!Dialogo) {
        Dialogo = new TDialogo(nrv::Application);
        Dialogo->AfterConstruction();
    }
    return Dialogo->Mensaje(Texto, Titulo, Flags);
}

QString TextoNoDisponible()
{
    return QStringLiteral("Esta opción todavía no está disponible.");
}

void NoDisponible(const QString& Titulo)
{
    // The message shows the warning icon, because tdExclamacion selects no icon of its own.
    Aviso(TextoNoDisponible(), Titulo, {tdAceptar, tdExclamacion});
}

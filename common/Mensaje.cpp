/*
 * Implements the progress window. TBarraProgreso keeps its own step position and repaints only on
 * visible moves, and TFMensaje paints at once after each text or step, while the caller keeps the
 * event loop busy.
 */
#include "common/Mensaje.h"

#include "platform/FormKit.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

QPointer<TFMensaje> FMensaje;

TBarraProgreso::TBarraProgreso(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
}

void TBarraProgreso::StepIt()
{
    // Starts from Position, which includes a step not shown yet. Past the maximum it wraps: 95 +
    // 10 on 0..100 gives 0.
    int v = Position() + step_;
    if (v > maximum())
        v = minimum();
    pos_ = v;
    // A step is shown only after moving a thousandth of the range: on 0..100000 every 100th step
    // of 1 paints, on 0..100 every step does (threshold 1).
    if (std::abs(qint64(v) - shown_) >= std::max<qint64>(1, (qint64(maximum()) - minimum()) / 1000) || v == minimum() ||
        v == maximum()) {
        setValue(v);
        // Both are set to the value the bar accepted, so Position reads pos_ until the bar next
        // changes.
        pos_ = shown_ = value();
    }
}

TFMensaje::TFMensaje(nrv::TComponent* owner) : TForm(owner)
{
    SetName(QStringLiteral("FMensaje"));
    SetCaption(QStringLiteral("Proceso..."));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(6);
    Panel = nrv::crea<QLabel>("Panel", this);
    Panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Panel->setMinimumHeight(24);
    Panel->setIndent(4);
    ProgressBar = nrv::crea<TBarraProgreso>("ProgressBar", this);
    ProgressBar->setTextVisible(false);
    root->addWidget(Panel);
    root->addWidget(ProgressBar);
    setFixedSize(360, 80);
}

void TFMensaje::FormShow()
{
    Panel->clear();
    ProgressBar->SetPosition(ProgressBar->Min());
}

void TFMensaje::pinta(QWidget* w)
{
    if (!isVisible())
        return;
    // Repaints synchronously, then runs pending events while leaving out user input, so clicks and
    // keys wait until the operation ends.
    w->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFMensaje::Show()
{
    TForm::Show();
    pinta(this);
}

void TFMensaje::Mensaje(const QString& Texto)
{
    Panel->setText(Texto);
    pinta(Panel);
}

void TFMensaje::StepIt()
{
    ProgressBar->StepIt();
    pinta(ProgressBar);
}

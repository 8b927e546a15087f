/*
 * Builds the copy progress window: a file-name label about 48 average characters wide, a bar from
 * 0 to 100 and a centred Cancel button, in a vertical layout that fixes the window's size.
 */
#include "components/PrgForm.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TProgForm::TProgForm(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("ProgForm"));
    // The title bar is kept but its default buttons are dropped, so the window has no close button
    // and Cancel is the way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Lfilename = new QLabel(this);
    Lfilename->setObjectName(QStringLiteral("Lfilename"));
    Lfilename->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    BCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BCancelar->setObjectName(QStringLiteral("BCancelar"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(Lfilename);
    l->addWidget(ProgressBar1);
    l->addWidget(BCancelar, 0, Qt::AlignHCenter);
    l->setSizeConstraint(QLayout::SetFixedSize);
    // Clicking only records mrCancel as the modal result.
    connect(BCancelar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
}

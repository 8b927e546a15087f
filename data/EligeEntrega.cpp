/*
 * Dialog asking for a delivery number. A validator limits the text, Enter in the field only moves
 * the focus to the button, and BAceptarClick parses the text and checks its range before closing.
 */
#include "data/EligeEntrega.h"

#include "platform/FormKit.h"

#include "data/Avisos.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

QPointer<TFPideEntrega> FPideEntrega;

TFPideEntrega::TFPideEntrega(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FPideEntrega"));
    SetCaption(QStringLiteral("Elegir entrega"));
    EEntrega = nrv::crea<QLineEdit>("EEntrega", this);
    EEntrega->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9.]{0,9}")), EEntrega));
    EEntrega->setAlignment(Qt::AlignRight);
    BAceptar = nrv::crea<QPushButton>("BAceptar", QStringLiteral("Aceptar"), this);
    BCancelar = nrv::crea<QPushButton>("BCancelar", QStringLiteral("Cancelar"), this);
    auto* l = new QGridLayout(this);
    l->addWidget(new QLabel(QStringLiteral("Entrega:"), this), 0, 0);
    l->addWidget(EEntrega, 0, 1);
    l->addWidget(BAceptar, 1, 0);
    l->addWidget(BCancelar, 1, 1);
    // Enter in the number only moves on to "Aceptar", which a second Enter presses.
    EEntrega->installEventFilter(this);
    nrv::conecta(BAceptar, &QPushButton::clicked, this, &TFPideEntrega::BAceptarClick);
    connect(BCancelar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
    l->setSizeConstraint(QLayout::SetFixedSize);
    SetPosition(nrv::TPosition::poScreenCenter);
}

bool TFPideEntrega::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EEntrega && event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            BAceptar->setFocus();
            return true;
        }
    }
    return nrv::TForm::eventFilter(watched, event);
}

void TFPideEntrega::FormShow()
{
    EEntrega->setFocus();
}

void TFPideEntrega::BAceptarClick()
{
    QString t = EEntrega->text();
    // Dots are removed before parsing: "1.000" becomes 1000 and is rejected as greater than 2.
    // Empty text parses as 0 and gets the first message.
    t.remove(QLatin1Char('.'));
    Entrega = t.trimmed().toInt();
    if (Entrega <= 0) {
        Aviso(QStringLiteral("El número de la entrega no puede ser negativo, ni cero."),
              QStringLiteral("Error en Entrega"), {tdAceptar, tdStop});
        // The focus returns to the number so it can be corrected.
        EEntrega->setFocus();
    } else if (Entrega > 2) {
        Aviso(QStringLiteral("El número de la entrega no puede ser mayor de ") + QString::number(2),
              QStringLiteral("Error en Entrega"), {tdAceptar, tdStop});
        EEntrega->setFocus();
    } else {
        // Only 1 and 2 reach here.
        SetModalResult(nrv::mrOk);
    }
}

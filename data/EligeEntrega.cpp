#include "data/EligeEntrega.h"

#include "data/Avisos.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

QPointer<TFPideEntrega> FPideEntrega;

TFPideEntrega::TFPideEntrega(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FPideEntrega"));
    SetCaption(QStringLiteral("Elegir entrega"));
    EEntrega = new QLineEdit(this);
    EEntrega->setObjectName(QStringLiteral("EEntrega"));
    EEntrega->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9.]{0,9}")), EEntrega));
    EEntrega->setAlignment(Qt::AlignRight);
    BAceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    BAceptar->setObjectName(QStringLiteral("BAceptar"));
    BCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    BCancelar->setObjectName(QStringLiteral("BCancelar"));
    auto* l = new QGridLayout(this);
    l->addWidget(new QLabel(QStringLiteral("Entrega:"), this), 0, 0);
    l->addWidget(EEntrega, 0, 1);
    l->addWidget(BAceptar, 1, 0);
    l->addWidget(BCancelar, 1, 1);
    connect(EEntrega, &QLineEdit::returnPressed, this, [this] { BAceptar->setFocus(); });
    connect(BAceptar, &QPushButton::clicked, this, [this] { nrv::RunGuarded([this] { BAceptarClick(); }); });
    connect(BCancelar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
}

void TFPideEntrega::FormShow()
{
    EEntrega->setFocus();
}

void TFPideEntrega::BAceptarClick()
{
    QString t = EEntrega->text();
    t.remove(QLatin1Char('.'));
    Entrega = t.trimmed().toInt();
    if (Entrega <= 0) {
        Aviso(QStringLiteral("El número de la entrega no puede ser negativo, ni cero."), QStringLiteral("Error en Entrega"),
              {tdAceptar, tdStop});
        EEntrega->setFocus();
    } else if (Entrega > 2) {
        Aviso(QStringLiteral("El número de la entrega no puede ser mayor de ") + QString::number(2),
              QStringLiteral("Error en Entrega"), {tdAceptar, tdStop});
        EEntrega->setFocus();
    } else {
        SetModalResult(nrv::mrOk);
    }
}

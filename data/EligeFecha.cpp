#include "data/EligeFecha.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

QPointer<TFEligeFecha> FEligeFecha;

TFEligeFecha::TFEligeFecha(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FEligeFecha"));
    SetCaption(QStringLiteral("Elige Fechas"));
    auto fecha = [this](const char* nombre) {
        auto* e = new QDateEdit(this);
        e->setObjectName(QString::fromLatin1(nombre));
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        e->setCalendarPopup(true);
        e->setDate(QDate::currentDate());
        return e;
    };
    deFechaI = fecha("deFechaI");
    deFechaF = fecha("deFechaF");
    SBAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    SBAceptar->setObjectName(QStringLiteral("SBAceptar"));
    SBCancelar = new QPushButton(QStringLiteral("&Salir"), this);
    SBCancelar->setObjectName(QStringLiteral("SBCancelar"));
    auto* l = new QGridLayout(this);
    l->addWidget(new QLabel(QStringLiteral("Inicial"), this), 0, 0);
    l->addWidget(deFechaI, 0, 1);
    l->addWidget(new QLabel(QStringLiteral("Final"), this), 1, 0);
    l->addWidget(deFechaF, 1, 1);
    l->addWidget(SBAceptar, 2, 0);
    l->addWidget(SBCancelar, 2, 1);
    connect(SBAceptar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrOk); });
    connect(SBCancelar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
    l->setSizeConstraint(QLayout::SetFixedSize);
    SetPosition(nrv::TPosition::poScreenCenter);
}

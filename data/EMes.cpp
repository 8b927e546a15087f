/*
 * Dialog that edits the month as text and stores it in the settings. Enter and the button both run
 * Establece, which sets OK only after AsignarMes returns, so a thrown format error leaves the
 * dialog open.
 */
#include "data/EMes.h"

#include "platform/FormKit.h"

#include "common/Config.h"
#include "common/Funciones.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QPointer<TFEstableceMes> FEstableceMes;

TFEstableceMes::TFEstableceMes(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FEstableceMes"));
    SetCaption(QStringLiteral("Mes Actual"));
    MEMes = nrv::crea<QLineEdit>("MEMes", this);
    MEMes->setMaxLength(7);
    SBEstablece = nrv::crea<QPushButton>("SBEstablece", QStringLiteral("Establecer Mes"), this);
    SBCancelar = nrv::crea<QPushButton>("SBCancelar", QStringLiteral("Cancelar"), this);
    auto* l = new QGridLayout(this);
    l->addWidget(new QLabel(QStringLiteral("Nuevo Mes:"), this), 0, 0);
    l->addWidget(MEMes, 0, 1);
    l->addWidget(SBEstablece, 1, 0);
    l->addWidget(SBCancelar, 1, 1);
    nrv::conecta(MEMes, &QLineEdit::returnPressed, this, &TFEstableceMes::Establece);
    nrv::conecta(SBEstablece, &QPushButton::clicked, this, &TFEstableceMes::Establece);
    connect(SBCancelar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
    l->setSizeConstraint(QLayout::SetFixedSize);
    SetPosition(nrv::TPosition::poScreenCenter);
}

void TFEstableceMes::FormShow()
{
    // Without settings the field keeps whatever text it had before.
    if (Config)
        MEMes->setText(MesAStr(Config->Mes));
    MEMes->setFocus();
}

void TFEstableceMes::AsignarMes()
{
    // The text is parsed first, so a failing StrAMes changes neither Config->Mes nor the saved
    // settings.
    const std::int32_t mes = StrAMes(MEMes->text());
    Config->Mes = mes;
    Config->Escribe();
}

void TFEstableceMes::Establece()
{
    AsignarMes();
    SetModalResult(nrv::mrOk);
}

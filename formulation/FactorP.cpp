/*
 * Builds the Factor P dialog and moves its two values between the settings and the boxes. The
 * constructor makes two numeric boxes with eight decimals inside a fixed-size grid. FormCreate
 * sets their display format from the price format setting. FormShow loads "FPSeguro" and
 * "FPParticular" on every show, and Button1Click writes both back before answering mrOk.
 */
#include "formulation/FactorP.h"

#include "platform/FormKit.h"

#include "formulation/ConfigFM.h"
#include "formulation/NumEdit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace fm {

QPointer<TFFactorP> FFactorP;

TFFactorP::TFFactorP(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FFactorP"));
    SetCaption(QStringLiteral("Factor P"));
    SetPosition(nrv::TPosition::poScreenCenter);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    auto numero = [this](const char* nombre) {
        auto* e = new TNumEdit(this);
        e->setObjectName(QString::fromLatin1(nombre));
        e->SetDecimales(8);
        // A plain placeholder; FormCreate replaces it with "FormatoPrecio", or with an empty
        // format when there is no configuration.
        e->SetDisplayFormat(QStringLiteral("0"));
        return e;
    };
    ESeguro = numero("ESeguro");
    EParticular = numero("EParticular");
    Button1 = nrv::crea<QPushButton>("Button1", QStringLiteral("Aceptar"), this);
    // The default button, so Enter in a box accepts.
    Button1->setDefault(true);
    Button2 = nrv::crea<QPushButton>("Button2", QStringLiteral("Cancelar"), this);
    auto* l = new QGridLayout(this);
    l->addWidget(new QLabel(QStringLiteral("Seguro"), this), 0, 0);
    l->addWidget(ESeguro, 0, 1);
    l->addWidget(new QLabel(QStringLiteral("Particular"), this), 1, 0);
    l->addWidget(EParticular, 1, 1);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(Button1);
    botones->addWidget(Button2);
    l->addLayout(botones, 2, 0, 1, 2);
    l->setSizeConstraint(QLayout::SetFixedSize);
    nrv::conecta(Button1, &QPushButton::clicked, this, &TFFactorP::Button1Click);
    // Cancel only sets the result; FormShow reads the settings again on the next show, so the
    // edits are dropped.
    connect(Button2, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
}

void TFFactorP::FormCreate()
{
    const QString formato = Conf ? Conf->AsString(QStringLiteral("FormatoPrecio")) : QString();
    ESeguro->SetDisplayFormat(formato);
    EParticular->SetDisplayFormat(formato);
}

void TFFactorP::FormShow()
{
    Button1->setFocus();
    // Loaded on each show rather than at creation, because the window is kept between uses.
    ESeguro->SetValor(Conf->AsReal(QStringLiteral("FPSeguro")));
    EParticular->SetValor(Conf->AsReal(QStringLiteral("FPParticular")));
}

void TFFactorP::Button1Click()
{
    Conf->SetAsReal(QStringLiteral("FPSeguro"), ESeguro->Valor());
    Conf->SetAsReal(QStringLiteral("FPParticular"), EParticular->Valor());
    SetModalResult(nrv::mrOk);
}

} // namespace fm

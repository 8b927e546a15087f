/*
 * Builds and runs the strip printing dialog, which asks for a delivery, a range of prescription
 * types with their names shown beside them, and a range of bundles. CreaFImprimeTiras keeps one
 * instance in FImprimeTiras. FormShow opens Datos->TipoRec when it was closed and records that in
 * TipoRecAbierta, and FormClose closes the table only in that case. Enter walks the focus down the
 * fields to the print button. SBImprimirClick reads the five fields with Valor and passes them to
 * TDatos::TirasDeGrupo or to the listings form's Tiras, as Config->ImpresoraMatricial decides.
 */
#include "listings/ImpTiras.h"

#include "common/Config.h"
#include "data/Datos.h"
#include "data/Tiras.h"
#include "platform/Application.h"
#include "platform/FormKit.h"
#include "platform/Format.h"
#include "platform/WaitCursor.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <optional>

QPointer<TFImprimeTiras> FImprimeTiras;

TFImprimeTiras* CreaFImprimeTiras()
{
    // The QPointer becomes null once the form is destroyed, so a later call builds a new form
    // instead of returning a dangling one.
    if (!FImprimeTiras) {
        if (nrv::Application) {
            nrv::Application->CreateForm(FImprimeTiras);
        } else {
            // With no application object the form is built directly, and AfterConstruction has to
            // be called by hand.
            FImprimeTiras = new TFImprimeTiras(nullptr);
            FImprimeTiras->AfterConstruction();
        }
    }
    return FImprimeTiras;
}

QLineEdit* TFImprimeTiras::CampoNumero(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    // Typing is limited to 0..99999 and the field starts at "0", so an untouched field means "no
    // bound" or "all".
    e->setValidator(new QIntValidator(0, 99999, e));
    e->setAlignment(Qt::AlignRight);
    e->setText(QStringLiteral("0"));
    e->setMaximumWidth(70);
    return e;
}

QLineEdit* TFImprimeTiras::CampoNombre(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    // A whole type name (20 characters).
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(20, u'N')) + 12);
    return e;
}

TFImprimeTiras::TFImprimeTiras(nrv::TComponent* owner) : TForm(owner)
{
    SetName(QStringLiteral("FImprimeTiras"));
    SetCaption(QStringLiteral("Impresión de Tiras"));
    setWindowFlags(Qt::Dialog);
    SetPosition(nrv::TPosition::poScreenCenter);
    SetKeyPreview(true);

    auto* root = new QVBoxLayout(this);
    auto* g = new QGridLayout();
    EEntrega = CampoNumero(this, QStringLiteral("EEntrega"));
    ERecIni = CampoNumero(this, QStringLiteral("ERecIni"));
    TRecetaIni = CampoNombre(this, QStringLiteral("TRecetaIni"));
    ERecFin = CampoNumero(this, QStringLiteral("ERecFin"));
    TRecetaFin = CampoNombre(this, QStringLiteral("TRecetaFin"));
    EGrupIni = CampoNumero(this, QStringLiteral("EGrupIni"));
    EGrupFin = CampoNumero(this, QStringLiteral("EGrupFin"));
    g->addWidget(new QLabel(QStringLiteral("Entrega (0 todas)"), this), 0, 0);
    g->addWidget(EEntrega, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("T. Receta Inicial"), this), 1, 0);
    g->addWidget(ERecIni, 1, 1);
    g->addWidget(TRecetaIni, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("T. Receta Final"), this), 2, 0);
    g->addWidget(ERecFin, 2, 1);
    g->addWidget(TRecetaFin, 2, 2);
    g->addWidget(new QLabel(QStringLiteral("Grupo Inicial"), this), 3, 0);
    g->addWidget(EGrupIni, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("Grupo Final"), this), 4, 0);
    g->addWidget(EGrupFin, 4, 1);
    root->addLayout(g);

    auto* b = new QHBoxLayout();
    SBImprimir = nrv::crea<QPushButton>("SBImprimir", QStringLiteral("&Imprimir"), this);
    QFont negrita = SBImprimir->font();
    negrita.setBold(true);
    SBImprimir->setFont(negrita);
    SBCancelar = nrv::crea<QPushButton>("SBCancelar", QStringLiteral("&Salir"), this);
    b->addStretch(1);
    b->addWidget(SBImprimir);
    b->addWidget(SBCancelar);
    root->addLayout(b);
    root->setSizeConstraint(QLayout::SetFixedSize);

    nrv::conecta(SBImprimir, &QPushButton::clicked, this, &TFImprimeTiras::SBImprimirClick);
    connect(SBCancelar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
    nrv::conecta(ERecIni, &QLineEdit::editingFinished, this, [this] { ActualizaNombre(ERecIni, TRecetaIni); });
    nrv::conecta(ERecFin, &QLineEdit::editingFinished, this, [this] { ActualizaNombre(ERecFin, TRecetaFin); });
}

std::int32_t TFImprimeTiras::Valor(const QLineEdit* edit)
{
    QString t = edit->text();
    // Points are dropped so that text grouped by PonValor's ",0." format reads back as its number.
    // With a point as separator, "12.345" gives 12345. Empty or non-numeric text gives 0.
    t.remove(u'.');
    return nrv::StrToIntDef(t.trimmed(), 0);
}

void TFImprimeTiras::PonValor(QLineEdit* edit, std::int32_t valor)
{
    edit->setText(nrv::FormatFloat(QStringLiteral(",0."), double(valor)));
}

void TFImprimeTiras::ActualizaNombre(QLineEdit* tipo, QLineEdit* nombreTipo)
{
    // Without Datos the name field keeps whatever it showed.
    if (Datos)
        nombreTipo->setText(NombreTipoReceta(Datos->TipoRec, Valor(tipo)));
}

void TFImprimeTiras::FormShow()
{
    // The flag keeps the table's earlier state, so closing the dialog does not close a table that
    // another form opened.
    TipoRecAbierta = Datos && Datos->TipoRec.active();
    if (Datos && !TipoRecAbierta)
        Datos->TipoRec.open();
    EEntrega->setFocus();
    ActualizaNombre(ERecIni, TRecetaIni);
    ActualizaNombre(ERecFin, TRecetaFin);
    // TipoTiras is set by the caller before the dialog shows, so the caption follows the kind of
    // print requested.
    SetCaption(TipoTiras == ttNombre ? QStringLiteral("Impresión de Grupos") : QStringLiteral("Impresión de Tiras"));
}

void TFImprimeTiras::FormClose(nrv::TCloseAction&)
{
    if (Datos && !TipoRecAbierta)
        Datos->TipoRec.close();
}

void TFImprimeTiras::FormKeyPress(QKeyEvent* event, bool& handled)
{
    // Keys other than Return and Enter are left unhandled.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    QWidget* f = focusWidget();
    QWidget* siguiente = nullptr;
    if (f == EEntrega)
        siguiente = ERecIni;
    else if (f == ERecIni)
        siguiente = ERecFin;
    else if (f == ERecFin)
        siguiente = EGrupIni;
    else if (f == EGrupIni)
        siguiente = EGrupFin;
    else if (f == EGrupFin)
        siguiente = SBImprimir;
    // Enter on the print button or any other widget falls through, so the button still reacts to
    // it.
    if (!siguiente)
        return;
    if (f == ERecIni)
        ActualizaNombre(ERecIni, TRecetaIni);
    siguiente->setFocus();
    handled = true;
}

void TFImprimeTiras::SBImprimirClick()
{
    // The button is disabled during the print so a second click cannot start another one. The
    // scope guard enables it again on return and on an exception.
    SBImprimir->setEnabled(false);
    const auto habilita = qScopeGuard([this] { SBImprimir->setEnabled(true); });
    std::optional<nrv::WaitCursor> cursor;
    // The wait cursor exists only when Config->Imprimir is set. Leaving the optional's scope
    // restores the cursor, and this happens on exceptions too.
    if (Config && Config->Imprimir)
        cursor.emplace();
    const std::int32_t e = Valor(EEntrega), ti = Valor(ERecIni), tf = Valor(ERecFin), pi = Valor(EGrupIni),
                       pf = Valor(EGrupFin);
    if (Config && Config->ImpresoraMatricial) {
        // The matrix path needs the data module, while the listings path does not check for it.
        if (!Datos)
            throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
        TDatos::TirasDeGrupo(e, ti, tf, pi, pf);
    } else {
        CreaFListados()->Tiras(TipoTiras, e, ti, tf, pi, pf);
    }
}

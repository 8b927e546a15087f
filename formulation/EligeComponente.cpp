/*
 * Builds the component chooser dialogs of the two formulation families as one base form over
 * DatosFM's choice query: QForCom for the first family, QKDVForCom for the second (ss_). The form
 * holds a grid, a navigator and accept/cancel buttons. FormShow opens or refreshes the query,
 * Busca moves it to a name, and Return or Escape in the grid closes the dialog with yes or cancel.
 * The two subclasses only set name and caption.
 */
#include "formulation/EligeComponente.h"

#include "platform/FormKit.h"

#include "formulation/DatosFM.h"
#include "formulation/Navegador.h"
#include "formulation/RejillaFM.h"

#include "data/Rejilla.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace campos;

namespace fm {

// One pointer per family; QPointer turns null once that form is destroyed.
QPointer<TFEligeComponente> FEligeComponente;
QPointer<TFEligeComponenteSS> FEligeComponenteSS;

TFEligeBase::TFEligeBase(nrv::TComponent* owner, bool ss) : nrv::TForm(owner), ss_(ss)
{
    SetPosition(nrv::TPosition::poScreenCenter);
    MainMenu = nrv::crea<QMenuBar>("MainMenu", this);
    MImprimir = MainMenu->addAction(QStringLiteral("&Imprimir"));
    MImprimir->setObjectName(QStringLiteral("MImprimir"));
    RxDBGrid = nrv::crea<TRejilla>("RxDBGrid", this);
    RxDBGrid->installEventFilter(this);
    auto* l = new QVBoxLayout(this);
    l->setMenuBar(MainMenu);
    l->addWidget(RxDBGrid);
    l->addLayout(PieDeLista(this, DBNavigator, BAcepta, BCancela));
    resize(ss ? 520 : 600, 380);
}

// Null when the data module does not exist or ConectaBD has not run yet, since the datasets are
// null until then; every caller then does nothing.
eng::Query* TFEligeBase::Lista() const
{
    if (!DatosFM)
        return nullptr;
    return ss_ ? DatosFM->QKDVForCom.get() : DatosFM->QForCom.get();
}

void TFEligeBase::FormCreate()
{
    eng::Query* q = Lista();
    if (!q)
        return;
    // The second family has no Ident, SS or Env columns and shows IdPA as the identifier.
    if (ss_)
        AsignaColumnas(RxDBGrid, q,
                       {{memoria::IdPA, QStringLiteral("ID"), 8},
                        {componentes::Nombre, QStringLiteral("Nombre"), 40},
                        {componentes::PA, QStringLiteral("PA"), 5},
                        {componentes::Precio, QStringLiteral("Precio"), 10},
                        {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 5}});
    else
        AsignaColumnas(RxDBGrid, q,
                       {{consultas::Ident, QStringLiteral("ID"), 8},
                        {componentes::Nombre, QStringLiteral("Nombre"), 40},
                        {componentes::PA, QStringLiteral("PA"), 5},
                        {componentes::Seguro, QStringLiteral("SS"), 5},
                        {componentes::Envase, QStringLiteral("Env"), 4},
                        {componentes::Precio, QStringLiteral("Precio"), 10},
                        {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 5}});
    DBNavigator->Asigna(q, RxDBGrid);
}

bool TFEligeBase::Busca(const QString& texto)
{
    eng::Query* q = Lista();
    if (!q)
        return false;
    // Opened on demand, so Busca also works before the form has been shown.
    if (!q->active())
        q->open();
    // Case-insensitive partial match on Nombre: texto "asp" can land on "Aspirina".
    const bool hay = q->locate(componentes::Nombre, {texto}, eng::CaseInsensitive | eng::Partial);
    RxDBGrid->SigueCursor();
    return hay;
}

void TFEligeBase::FormShow()
{
    // An open query is refreshed, so formulas saved since the last showing appear.
    if (eng::Query* q = Lista()) {
        if (q->active())
            q->refresh();
        else
            q->open();
    }
    RxDBGrid->setFocus();
    RxDBGrid->SigueCursor();
}

bool TFEligeBase::eventFilter(QObject* watched, QEvent* event)
{
    // Enter and Escape are consumed here so the grid never handles them.
    if (watched == RxDBGrid && event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            SetModalResult(nrv::mrYes);
            return true;
        }
        if (k == Qt::Key_Escape) {
            SetModalResult(nrv::mrCancel);
            return true;
        }
    }
    return nrv::TForm::eventFilter(watched, event);
}

TFEligeComponente::TFEligeComponente(nrv::TComponent* owner) : TFEligeBase(owner, false)
{
    SetName(QStringLiteral("FEligeComponente"));
    SetCaption(QStringLiteral("Componentes"));
}

TFEligeComponenteSS::TFEligeComponenteSS(nrv::TComponent* owner) : TFEligeBase(owner, true)
{
    SetName(QStringLiteral("FEligeComponenteSS"));
    SetCaption(QStringLiteral("Componentes KDV"));
}

} // namespace fm

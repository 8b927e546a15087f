/*
 * Shows a family's saved formulas with the current formula's components below, and lets the user
 * delete a formula or send it to valuation. The shared base uses ss_ to pick the family's table
 * and composition query from the data module; the subclasses only name the window and choose the
 * valuation window. FormCreate sets up the grids' columns, FormShow opens the composition on the
 * first formula, and Cierra closes that query when the window is destroyed.
 */
#include "formulation/Formulas.h"

#include "formulation/CreaFM.h"
#include "formulation/EstructurasFM.h"
#include "formulation/Navegador.h"
#include "formulation/RejillaFM.h"
#include "formulation/Valora.h"
#include "formulation/Valorass.h"

#include "data/Rejilla.h"
#include "engine/Query.h"
#include "engine/Table.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace campos;

namespace fm {

QPointer<TFFormulas> FFormulas;
QPointer<TFFormulasSS> FFormulasSS;

TFFormulasBase::TFFormulasBase(nrv::TComponent* owner, bool ss) : nrv::TForm(owner), ss_(ss)
{
    SetPosition(nrv::TPosition::poScreenCenter);
    MainMenu = nrv::crea<QMenuBar>("MainMenu", this);
    auto accion = [this](QAction*& a, const char* nombre, const QString& texto, const QKeySequence& atajo,
                         void (TFFormulasBase::*m)()) {
        a = nrv::nombra(MainMenu->addAction(texto), nombre);
        a->setShortcut(atajo);
        addAction(a);
        // The action is added to the window as well, so its shortcut works wherever focus is
        // inside the window.
        nrv::conecta(a, &QAction::triggered, this, m);
    };
    accion(Borra, "Borra", QStringLiteral("&Borra"), {}, &TFFormulasBase::BorraExecute);
    accion(Valora, "Valora", QStringLiteral("&Valora"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V),
           &TFFormulasBase::ValoraExecute);
    Valora->setToolTip(QStringLiteral("Valora la formula"));
    Valora->setStatusTip(Valora->toolTip());
    accion(Imprimir, "Imprimir", QStringLiteral("&Imprimir"), QKeySequence(Qt::CTRL | Qt::Key_P),
           &TFFormulasBase::ImprimirExecute);

    RxDBGrid1 = nrv::crea<TRejilla>("RxDBGrid1", this);
    // The form watches the formula grid for the Delete key; see eventFilter.
    RxDBGrid1->installEventFilter(this);
    RxDBGrid3 = nrv::crea<TRejilla>("RxDBGrid3", this);
    auto* l = new QVBoxLayout(this);
    l->setMenuBar(MainMenu);
    // The formula grid gets three parts of the height to the composition grid's two.
    l->addWidget(RxDBGrid1, 3);
    l->addWidget(new QLabel(QStringLiteral("Componentes:"), this));
    l->addWidget(RxDBGrid3, 2);
    l->addLayout(PieDeLista(this, DBNavigator, BAcepta, BCancela));
    resize(640, 480);
}

TFFormulasBase::~TFFormulasBase() = default;

eng::Table* TFFormulasBase::Tabla() const
{
    if (!DatosFM)
        return nullptr;
    // Null when there is no data module, as with Composicion.
    return ss_ ? DatosFM->FormulasSS.get() : DatosFM->Formulas.get();
}

eng::Query* TFFormulasBase::Composicion() const
{
    if (!DatosFM)
        return nullptr;
    return ss_ ? DatosFM->QComponentesSS.get() : DatosFM->QComponentes.get();
}

void TFFormulasBase::FormCreate()
{
    DatosConectados();
    AsignaColumnas(RxDBGrid1, Tabla(),
                   {{formulas::Nombre, QStringLiteral("Nombre"), 36},
                    {formulas::Envase, QStringLiteral("Env"), 4},
                    {formulas::PA, QStringLiteral("PA"), 5},
                    {formulas::Seguro, QStringLiteral("SS"), 5},
                    {formulas::Cantidad, QStringLiteral("Cantidad"), 9},
                    {formulas::Precio, QStringLiteral("Precio"), 10},
                    {formulas::Caducidad, QStringLiteral("Cad."), 5}});
    QList<TColumna> columnas = {{componentes::Nombre, QStringLiteral("Nombre"), 36},
                                {componentes::Envase, QStringLiteral("Env."), 4},
                                {consultas::SCantidad, QStringLiteral("Cantidad"), 16, true},
                                {componentes::Precio, QStringLiteral("Precio"), 10}};
    // The Tipo column is shown only for the first family's composition.
    if (!ss_)
        columnas << TColumna{QStringLiteral("Tipo"), QStringLiteral("Tipo"), 5};
    AsignaColumnas(RxDBGrid3, Composicion(), columnas);
    DBNavigator->Asigna(Tabla(), RxDBGrid1);
}

void TFFormulasBase::FormShow()
{
    eng::Table* t = Tabla();
    // With no table, or a closed one, there is nothing to position and the composition stays
    // closed.
    if (!t || !t->active())
        return;
    t->first();
    // The composition is opened after moving to the first formula.
    DatosFM->AbreComposicion(ss_);
    RxDBGrid1->SigueCursor();
    RxDBGrid1->setFocus();
}

void TFFormulasBase::Cierra()
{
    if (eng::Query* q = Composicion())
        q->close();
}

void TFFormulasBase::FormDestroy()
{
    Cierra();
}

void TFFormulasBase::BorraExecute()
{
    eng::Table* t = Tabla();
    if (!t || !t->active() || t->isEmpty())
        return;
    // Only first-family formulas are checked for use inside another formula; a second-family
    // formula goes straight to confirmation.
    if (!ss_ && DatosFM->EstaEnFormula(ttFormula, t->field(formulas::IdFormula).asInteger())) {
        nrv::MessageDlg(QStringLiteral("No se puede borrar una formula que forma parte de otra formula"),
                        nrv::TMsgDlgType::mtWarning, nrv::mbOK);
        return;
    }
    if (nrv::MessageDlg(QStringLiteral("¿Esta seguro de querer borrar la Formula?"), nrv::TMsgDlgType::mtConfirmation,
                        nrv::mbYes | nrv::mbNo) != nrv::mrYes)
        return;
    // A failed deletion becomes nrv::EAbort, so the grid is not repositioned.
    try {
        if (ss_)
            DatosFM->BorraFormulaSS();
        else
            DatosFM->BorraFormula();
    } catch (const std::exception&) {
        // Shown and rolled back by the data module.
        throw nrv::EAbort();
    }
    RxDBGrid1->SigueCursor();
}

TFValoraBase* TFFormulasBase::valora()
{
    // The valuation window is created when missing and shown without blocking, while this list
    // stays modal.
    TFValoraBase* v = Valoracion();
    v->Show();
    // The valuation takes the current formula while the list is on screen
    // (so it is not shown again), then the list closes.
    v->V->Cajas.GrCC = 0;
    try {
        v->UsarFormulaExecute();
    } catch (...) {
        // The list closes whether or not the valuation took the formula, and the error still
        // reaches the caller.
        Close();
        throw;
    }
    Close();
    return v;
}

void TFFormulasBase::ValoraExecute()
{
    valora();
}

void TFFormulasBase::ImprimirExecute()
{
    // Prints through the same valuation window once it has taken the formula.
    if (TFValoraBase* v = valora())
        v->ImprimirExecute();
}

bool TFFormulasBase::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on key release, so the press has already reached the grid; the release is then
    // consumed.
    if (watched == RxDBGrid1 && event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // Runs through RunGuarded so that BorraExecute's exceptions, such as the EAbort of a
        // failed deletion, do not leave the filter.
        nrv::RunGuarded([this] { BorraExecute(); });
        return true;
    }
    return nrv::TForm::eventFilter(watched, event);
}

TFFormulas::TFFormulas(nrv::TComponent* owner) : TFFormulasBase(owner, false)
{
    SetName(QStringLiteral("FFormulas"));
    SetCaption(QStringLiteral("Formulas"));
}

TFValoraBase* TFFormulas::Valoracion()
{
    return Crea(FValora);
}

TFFormulasSS::TFFormulasSS(nrv::TComponent* owner) : TFFormulasBase(owner, true)
{
    SetName(QStringLiteral("FFormulasSS"));
    SetCaption(QStringLiteral("Formulas KDV"));
}

TFValoraBase* TFFormulasSS::Valoracion()
{
    return Crea(FValorass);
}

} // namespace fm

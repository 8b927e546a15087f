/*
 * The valuation form for the second insurer family. Each override gives TFValoraBase's shared
 * logic this family's tables, queries, chooser, list and print forms, mostly by calling DatosFM's
 * SS variants. Those calls work on this form's TFormulaSS or on the base's current Componente.
 * Formula is the single formula object that the search, add, replace, table-copy and print hooks
 * all use. AgregarExecute puts the help-key question and the route notice in front of the base's
 * add-or-replace path, and it ends with TrasAgregar on every branch.
 */
#include "formulation/Valorass.h"

#include "formulation/CreaFM.h"
#include "formulation/EligeComponente.h"
#include "formulation/Formulas.h"
#include "formulation/ImpVal.h"

#include "platform/Dialogs.h"

#include <QLineEdit>

namespace fm {

// QPointer reads as null once the form it points to is destroyed.
QPointer<TFValorass> FValorass;

// Formula is created here, and every formula hook below dereferences it.
TFValorass::TFValorass(nrv::TComponent* owner)
    : TFValoraBase(owner, TFamilia::Segunda), Formula(std::make_unique<TFormulaSS>())
{
    SetName(QStringLiteral("FValorass"));
    SetCaption(QStringLiteral("Valoración - v1.0 KDV, ISFAS y Muface"));
}

eng::MemTable& TFValorass::Filas() const
{
    return DatosFM->MForComSS;
}
eng::Query* TFValorass::ListaComponentes() const
{
    return DatosFM->QKDVForCom.get();
}
QString TFValorass::NoEncontrado() const
{
    return QStringLiteral("No se ha encontado el Identificador de componente KDV");
}
TFEligeBase* TFValorass::Elige()
{
    return Crea(FEligeComponenteSS);
}
void TFValorass::Rellena(std::int32_t id, TTipo tipo)
{
    // Fills the base's current Componente from the second family's catalogue, found by id and
    // tipo.
    DatosFM->RellenaComponentess(id, tipo, *Componente);
}
void TFValorass::CompAMForCom()
{
    DatosFM->CompAMForComSS(*Componente);
}
void TFValorass::MForComAComp()
{
    DatosFM->MForComACompSS(*Componente);
}
TFFormulasBase* TFValorass::Lista()
{
    return Crea(FFormulasSS);
}
void TFValorass::TablaAFormula()
{
    DatosFM->TablaAFormulaSS(*Formula);
}
eng::Query* TFValorass::Composicion() const
{
    return DatosFM->QComponentesSS.get();
}
bool TFValorass::BuscaFormula()
{
    return DatosFM->BuscaFormulaSS(*Formula);
}
void TFValorass::AgregaFormula()
{
    DatosFM->AgregaFormulass(*Formula);
}
void TFValorass::SustituyeFormula()
{
    DatosFM->SustituyeFormulaSS(*Formula);
}
void TFValorass::VentanAFormula()
{
    // Formula goes to V's VentanAFormula together with the text typed in ENombre.
    V->VentanAFormula(*Formula, ENombre->text());
}
void TFValorass::ImprimeFormula()
{
    Crea(FImpValSS)->Imprimir(*Formula);
}

void TFValorass::AvisaVia()
{
    // A component with no route gives no notice.
    if (!Componente->Via.isEmpty())
        nrv::MessageDlg(QStringLiteral("Atención solo para ") + Componente->Via, nrv::TMsgDlgType::mtConfirmation,
                        nrv::mbOK);
}

void TFValorass::AgregarExecute()
{
    const TComponente& c = *Componente;
    if (!c.KeyAyuda.isEmpty()) {
        // The answer is taken first, and the route notice then shows whatever the answer was. With
        // a help key and the route "vía oral", the user sees the question, then the notice, and
        // only a Yes goes on to add or replace.
        const bool sigue = nrv::MessageDlg(c.KeyAyuda + QStringLiteral(", ¿desea continuar?"),
                                           nrv::TMsgDlgType::mtConfirmation, nrv::mbYes | nrv::mbNo) == nrv::mrYes;
        AvisaVia();
        if (sigue) {
            if (YaExiste())
                PreguntaSustituir();
            else
                AnadirExecute();
        }
    } else if (YaExiste()) {
        // Without a help key, a formula that already exists goes to PreguntaSustituir with no
        // route notice; only a fresh add shows the notice.
        PreguntaSustituir();
    } else {
        AvisaVia();
        AnadirExecute();
    }
    // Also runs when the user answers No to the help-key question.
    TrasAgregar();
}

} // namespace fm

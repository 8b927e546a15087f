/*
 * Binds the shared valuation window to the first family's data. Each override hands TFValoraBase
 * the DatosFM table, query or call it needs. Components go through the base's Componente, and the
 * formula record is this window's own TFormula. The window is reached through the global QPointer
 * FValora, which becomes null once the window is destroyed.
 */
#include "formulation/Valora.h"

#include "formulation/CreaFM.h"
#include "formulation/EligeComponente.h"
#include "formulation/Formulas.h"
#include "formulation/ImpVal.h"

#include <QLineEdit>

namespace fm {

QPointer<TFValora> FValora;

TFValora::TFValora(nrv::TComponent* owner)
    : TFValoraBase(owner, TFamilia::Primera), Formula(std::make_unique<TFormula>())
{
    SetName(QStringLiteral("FValora"));
    SetCaption(QStringLiteral("Valoración - v1.0.0.9"));
}

eng::MemTable& TFValora::Filas() const
{
    return DatosFM->MForCom;
}
eng::Query* TFValora::ListaComponentes() const
{
    return DatosFM->QForCom.get();
}
QString TFValora::NoEncontrado() const
{
    return QStringLiteral("No se ha encontado el Identificador de componente");
}
TFEligeBase* TFValora::Elige()
{
    return Crea(FEligeComponente);
}
void TFValora::Rellena(std::int32_t id, TTipo tipo)
{
    DatosFM->RellenaComponente(id, tipo, *Componente);
}
void TFValora::CompAMForCom()
{
    DatosFM->CompAMForCom(*Componente);
}
void TFValora::MForComAComp()
{
    DatosFM->MForComAComp(*Componente);
}
TFFormulasBase* TFValora::Lista()
{
    return Crea(FFormulas);
}
void TFValora::TablaAFormula()
{
    DatosFM->TablaAFormula(*Formula);
}
eng::Query* TFValora::Composicion() const
{
    return DatosFM->QComponentes.get();
}
bool TFValora::BuscaFormula()
{
    return DatosFM->BuscaFormula(*Formula);
}
void TFValora::AgregaFormula()
{
    DatosFM->AgregaFormula(*Formula);
}
void TFValora::SustituyeFormula()
{
    DatosFM->SustituyeFormula(*Formula);
}

void TFValora::VentanAFormula()
{
    // GuardarFormulaExecute calls this before asking for a missing name. An empty ENombre can
    // therefore reach the formula here, and the base class then writes the typed name into
    // Registro().Nombre.
    V->VentanAFormula(*Formula, ENombre->text());
}

void TFValora::ImprimeFormula()
{
    Crea(FImpVal)->Imprimir(*Formula);
}

} // namespace fm

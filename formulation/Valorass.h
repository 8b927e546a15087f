// Unit valorass: the valuation of a formula for the second insurer family,
// KDV, ISFAS and Muface ("Valoración - v1.0 KDV, ISFAS y Muface"). The twin
// of TFValora on DatosFM.MForComSS, the second family's chooser, list and
// tables and the fee rules of "ArancelSS" (professional fee, excipient and
// container); always insured, no pesetas. A component's help key is asked
// as a question and its route of administration shown as a notice when it
// is added.
#pragma once

#include "formulation/ValoraBase.h"

#include <QPointer>

namespace fm {

class TFValorass : public TFValoraBase {
    Q_OBJECT
public:
    explicit TFValorass(nrv::TComponent* owner);

    std::unique_ptr<TFormulaSS> Formula;

    void AgregarExecute() override;
    void VentanAFormula() override;

protected:
    eng::MemTable& Filas() const override;
    eng::Query* ListaComponentes() const override;
    QString NoEncontrado() const override;
    TFEligeBase* Elige() override;
    void Rellena(std::int32_t id, TTipo tipo) override;
    void CompAMForCom() override;
    void MForComAComp() override;
    TFFormulasBase* Lista() override;
    void TablaAFormula() override;
    eng::Query* Composicion() const override;
    TComponente& Registro() override { return *Formula; }
    QString GrupoFormula() const override { return Formula->Grupo; }
    std::int32_t CaducidadFormula() const override { return Formula->CaducidadFormula; }
    bool BuscaFormula() override;
    void AgregaFormula() override;
    void SustituyeFormula() override;
    void ImprimeFormula() override;

private:
    // "Atención solo para " + the route, when the component has one.
    void AvisaVia();
};

extern QPointer<TFValorass> FValorass;

} // namespace fm

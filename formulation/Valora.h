// Unit valora: the valuation of a formula for the first insurer family and
// for private customers ("Valoración - v1.0.0.9"), on DatosFM.MForCom, the
// catalogue chooser FEligeComponente, the list FFormulas and the fee rules of
// section "Arancel"; amounts in euros and in pesetas.
#pragma once

#include "formulation/ValoraBase.h"

#include <QPointer>

namespace fm {

class TFValora : public TFValoraBase {
    Q_OBJECT
public:
    explicit TFValora(nrv::TComponent* owner);

    // The formula record saved and printed.
    std::unique_ptr<TFormula> Formula;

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
};

extern QPointer<TFValora> FValora;

} // namespace fm

// What the entries of the module's menu "&Formulación" do, by the entries'
// component names, for the menu graft to wire:
//
//   MNuevaFormula  "&Valoración MUGEJU"   FValora, modal, the main menu hidden
//   MPGalnicos     "P. &Galénicos"        FGalenicos, modal
//   N3             "Valoración KDV, ISFAS y Muface"
//                                         FValorass, modal, the main menu hidden
//   MFormulas      "&Formulas"            FFormulas, modal
//   MComponentes   "&Componentes"         FComponentes, modal, focus in EBusca
//   MFactorP       "Factor &P"            FFactorP, modal (no data module)
//
// Each creates the formulation data module and its window on first use
// (through the application) and keeps them.
#pragma once

#include <QString>
#include <QStringList>

namespace fm {

void MNuevaFormulaClick();
void MPGalnicosClick();
void N3Click();
void MFormulasClick();
void MComponentesClick();
void MFactorPClick();

// The entries' component names, in menu order.
QStringList Entradas();
// Runs the handler of the entry named componente (exact name); false when
// there is none of that name.
bool EjecutaEntrada(const QString& componente);

} // namespace fm

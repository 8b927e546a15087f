// TValoracion: the valuation of a compounded formula, without widgets. Both
// valuation windows (first and second insurer family) keep one and bind
// their boxes to Cajas; the rows are the working composition of the data
// module (MForCom / MForComSS), which the grid, the store and the printout
// read too.
//
// Quantities are doubles (250 mcg is 0.00025 g); amounts are exact
// currency, each product rounded half-even to four decimals where it is
// made (a row's Importe, the fee, the container price, the tax). The steps
// pass their results through Cajas, as the windows' boxes: a step reads
// what an earlier one left there.
//
// ValoraFormula = Recalcula (which ends with CalculaTotal and CalculaEnvCad),
// CalculaArancel, CalculaCantidad, CalculaACobrar; an exception stops the
// later steps. Errors are nrv::Exception with the system's texts; the
// plain notices ("No puede haber más del 100%", "Error interno Bookmark")
// are shown here and the step goes on.
#pragma once

#include "formulation/Registros.h"
#include "formulation/ReglasFM.h"

#include "platform/Currency.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace eng {
class MemTable;
}

namespace fm {

enum class TFamilia { Primera, Segunda };

// The number boxes of a valuation window.
struct TCajas {
    double GrCC = 0;            // EGrCC: quantity of the formula (g or ml)
    double UniGra = 0;          // EUniGra: quantity to prepare
    double FactorP = 0;         // EFactorP
    std::int32_t Caducidad = 0; // ECaducidad, days
    nrv::Currency TImporte;     // ETImporte
    nrv::Currency Arancel;      // EArancel
    nrv::Currency Envase;       // EEnvase
    nrv::Currency Excipiente;   // EExcipiente (second family)
    nrv::Currency IVA;          // EIVA
    nrv::Currency ACobrar;      // EACobrar
};

// The first family's peseta twins (whole pesetas are shown).
struct TPesetas {
    nrv::Currency TImporte, Arancel, Envase, IVA, ACobrar;
};

class TValoracion {
public:
    // filas: a memory table with the working composition's fields.
    TValoracion(TFamilia familia, eng::MemTable& filas);

    const TFamilia Familia;
    eng::MemTable& Filas;
    // The container rules (the data module's); none when null.
    const std::vector<TReglaEnvase>* ReglasEnvase = nullptr;

    // Pharmaceutical forms in name order (Spanish collation, case ignored)
    // and the selected one (-1: none).
    std::vector<TGrupo> Grupos;
    int GrupoActual = -1;
    // Fee rules in file order (Reglas: first family, ReglasSS: second).
    std::vector<TReglaArancel> Reglas;
    std::vector<TReglaArancelSS> ReglasSS;
    double FPSeguro = 0;
    double FPParticular = 0;
    double IVA = 0;
    // Insured customer (always, in the second family).
    bool Seguro = true;

    TCajas Cajas;
    TPesetas Pesetas;
    bool HayCSP = false;
    bool HayPorcentajes = false;
    bool HayPA = false;
    bool TodoSeguro = false;
    QString Envase; // container code of the formula
    double CantidadCSP = 0;
    double SumaPorcentajes = 0;
    double SumaResto = 0;

    // Section "Grupos" / "GruposSS" into Grupos, sorted. A failure shows
    // "Error leyendo Formas: " + its text; the forms read before it stay.
    void LeeGrupos();
    // Section "Arancel" / "ArancelSS" appended to the rules. A bad line
    // raises ("Regla de arancel erronea: " + items, or the conversion's
    // text); the rules before it stay.
    void LeeReglasArancel();
    // The selected form, or null.
    const TGrupo* Grupo() const;
    // Selects the first form whose letter is letra; false (selection kept)
    // when none has it.
    bool SeleccionaGrupo(const QString& letra);

    void Recalcula();
    void CalculaTotal();
    void CalculaEnvCad();
    void CalculaArancel();
    void CalculaCantidad();
    void CalculaACobrar();
    void ValoraFormula();
    // UniGra := 1 for a form counted in units, else GrCC (CantidadCaja).
    void RevisaCantidad();
    // FactorP from the customer type, then CalculaEnvCad, CalculaArancel,
    // CalculaACobrar.
    void SetFactorP();
    // Sets HayPA and TodoSeguro; for an insured formula raises "No puede
    // haber una formula sin Principio Activo" or, first family only, "'" +
    // the last uncovered row's name + "' no se puede usar en formulas para
    // la S.S.".
    void CompruebaPA();
    // Empties the rows, selects the first form, zeroes the boxes and the
    // flags, RevisaCantidad.
    void NuevaFormula();
    // Positions the rows on the component's row (first family: same kind
    // and id; second: same kind and name); false (position kept) if none.
    bool YaExiste(const TComponente& C);
    // The boxes into a formula record (amounts as currency).
    void VentanAFormula(TFormula& F, const QString& nombre) const;
    void VentanAFormula(TFormulaSS& F, const QString& nombre) const;

private:
    template <class F>
    void aFormula(F& f, const QString& nombre) const;
    template <class Paso>
    void recorre(Paso paso);
    void escribe(double valorN);
    void arancelPrimera(double q, const QString& g);
    void arancelSegunda(double q, const QString& g);
    [[noreturn]] void fueraDeRango(std::int32_t max);
    bool ajustando_ = false;
};

// c × num / den rounded half-even to four decimals (an amount times a
// quantity, or a percentage of an amount).
nrv::Currency Multiplica(nrv::Currency c, double num, double den = 1);
// A quantity to prepare as its box holds it: two decimals (so the fee and
// container brackets see the quantity shown, 100,00 and not a sum of
// doubles a hair above it).
double CantidadCaja(double q);

} // namespace fm

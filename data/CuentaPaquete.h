// The accounting of one bundle of prescription lines: its totals, its
// control sum and whether it is full. The entry window keeps one for the
// bundle being keyed: it recomputes it from the stored lines (Recalcula) and
// adds each line it stores (InsertaArticulo); the strip file adds its own
// control sum (ControlTira).
#pragma once

#include "data/dravon_export.h"
#include "platform/Currency.h"

#include <cstdint>

// The entry window's control sum of a line, the figure shown in "Suma"
// while keying: (Codigo × Envases) mod 1000 with a 32-bit signed product.
// The recomputation from the stored lines adds ControlRecalculo instead, so
// the figure changes when the bundle is recomputed. It checks the keying
// only and is kept as the system always computed it; the Colegio never sees
// it, so it need not match the strip's.
DRAVON_EXPORT std::int32_t ControlEntrada(std::int32_t Codigo, std::int32_t Envases);
// The recomputation's share of a line: the three characters from the 4th
// of Codigo's decimal text (for a seven-digit code, the three digits before
// the check digit); the units take no part.
DRAVON_EXPORT std::int32_t ControlRecalculo(std::int32_t Codigo);
// The strip's control sum of a line, printed under each bundle's strip that
// goes to the Colegio with the paper prescriptions: (Codigo mod 1000) ×
// Envases, the code's last three digits (check digit included) times the
// units. The Colegio adds the strip's column up against it, which is why it
// differs from the entry window's and must stay as it is.
DRAVON_EXPORT std::int32_t ControlTira(std::int32_t Codigo, std::int32_t Envases);

// Prescription types 110 to 299: several lines per prescription number,
// up to 100 numbers a bundle.
DRAVON_EXPORT bool EsTipoMutua(std::int32_t Tipo);

struct DRAVON_EXPORT TCuentaPaquete {
    nrv::Currency TotalPVP; // units × price
    nrv::Currency TotalAport;
    nrv::Currency TotalAportC;
    std::int32_t SumaControl = 0;
    std::int32_t Lineas = 0;
    std::int32_t MayorOrden = 0;

    void Limpia() { *this = TCuentaPaquete(); }
    // A stored line read back by the recomputation: amounts as the table
    // gives them in floating point, each rounded to currency.
    void SumaGuardada(std::int32_t Codigo, double Envases, double PVP, double Aport, double AportC, std::int32_t Orden);
    // A line as the entry window stores it: the running totals.
    void SumaNueva(std::int32_t Codigo, std::int32_t Envases, nrv::Currency PVP, nrv::Currency Aport,
                   nrv::Currency AportC);
    // The same line's share taken away (a substitution adds the new one).
    void Resta(std::int32_t Codigo, std::int32_t Envases, nrv::Currency PVP, nrv::Currency Aport, nrv::Currency AportC);
    // The recomputed bundle is complete: 25 lines or more, or for a mutual
    // type (by its number) a prescription number of 100 or more.
    bool Completo(std::int32_t Tipo) const;
    // After a line is stored with the next order Orden: the bundle is full
    // when that line was number 25 (Orden above 25), or for a mutual bundle
    // when Orden reached 100.
    static bool Lleno(bool Mutua, std::int32_t Orden);
};

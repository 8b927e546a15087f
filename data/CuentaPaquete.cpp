/*
 * Keeps running totals for one package: PVP times containers, the two contributions, a control sum
 * and, for stored lines, a line count and the highest order. SumaNueva and Resta use the same
 * ControlEntrada term, so Resta cancels SumaNueva exactly. Completo and Lleno end a package at
 * order 100 for Mutua types 110 to 299, and otherwise at 25 lines or past order 25.
 */
#include "data/CuentaPaquete.h"

#include <QString>
#include <algorithm>

std::int32_t ControlEntrada(std::int32_t Codigo, std::int32_t Envases)
{
    // The product wraps in unsigned arithmetic. For example, 5123456 × 2 = 10246912 gives 912.
    const auto producto = std::int32_t(std::uint32_t(Codigo) * std::uint32_t(Envases));
    return producto % 1000;
}

std::int32_t ControlRecalculo(std::int32_t Codigo)
{
    // Digits 4 to 6 of the decimal text: 5123456 gives 345. A shorter code gives fewer digits or
    // 0.
    return QString::number(Codigo).mid(3, 3).toInt();
}

std::int32_t ControlTira(std::int32_t Codigo, std::int32_t Envases)
{
    // 5123456 and 2 give 456 × 2 = 912.
    return (Codigo % 1000) * Envases;
}

bool EsTipoMutua(std::int32_t Tipo)
{
    return Tipo >= 110 && Tipo <= 299;
}

void TCuentaPaquete::SumaGuardada(std::int32_t Codigo, double Envases, double PVP, double Aport, double AportC,
                                  std::int32_t Orden)
{
    ++Lineas;
    // The count is multiplied by the price as doubles, before conversion to Currency.
    TotalPVP += nrv::Currency::fromDouble(Envases * PVP);
    TotalAport += nrv::Currency::fromDouble(Aport);
    TotalAportC += nrv::Currency::fromDouble(AportC);
    SumaControl += ControlRecalculo(Codigo);
    MayorOrden = std::max(MayorOrden, Orden);
}

void TCuentaPaquete::SumaNueva(std::int32_t Codigo, std::int32_t Envases, nrv::Currency PVP, nrv::Currency Aport,
                               nrv::Currency AportC)
{
    SumaControl += ControlEntrada(Codigo, Envases);
    TotalPVP += PVP * Envases;
    TotalAport += Aport;
    TotalAportC += AportC;
}

void TCuentaPaquete::Resta(std::int32_t Codigo, std::int32_t Envases, nrv::Currency PVP, nrv::Currency Aport,
                           nrv::Currency AportC)
{
    SumaControl -= ControlEntrada(Codigo, Envases);
    TotalPVP -= PVP * Envases;
    TotalAport -= Aport;
    TotalAportC -= AportC;
}

bool TCuentaPaquete::Completo(std::int32_t Tipo) const
{
    return EsTipoMutua(Tipo) ? MayorOrden >= 100 : Lineas >= 25;
}

bool TCuentaPaquete::Lleno(bool Mutua, std::int32_t Orden)
{
    return Mutua ? Orden >= 100 : Orden > 25;
}

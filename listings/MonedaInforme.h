// The currency of a report over a range of months: amounts are stored in
// the currency of their month (pesetas before 2002, euros from then on) and
// printed in the currency chosen in the report's dialog (0 pesetas, 1
// euros). PruebaMoneda decides each month; a conversion keeps four decimals
// (no rounding to whole units).
//
// The reports total their lines in SQL: Condicion gives the test that picks
// out the lines of the months that convert, so that only those are grouped
// by amount and converted one by one.
#pragma once

#include "engine/Query.h"
#include "platform/Currency.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <utility>

class TMonedaInforme {
public:
    explicit TMonedaInforme(std::int8_t Moneda) : moneda_(Moneda) {}

    // Importe, stored for month Mes, in the chosen currency.
    nrv::Currency Convierte(std::int32_t Mes, nrv::Currency Importe) const;
    // Whether the amounts of month Mes are converted.
    bool Convierte(std::int32_t Mes) const;

    // An SQL test on a month column that is true for the months that
    // convert ("0" when none does); the months are parameters ":mc0",
    // ":mc1"... that Asigna binds once the query has its text.
    struct Condicion {
        QString Texto;
        QList<std::pair<QString, std::int32_t>> Parametros;
        void Asigna(eng::Query& Q) const;
    };
    Condicion Convertidos(const QList<std::int32_t>& Meses, const QString& Campo) const;

    // The months of Tabla's column Mes from MesIni to MesFin, ascending.
    static QList<std::int32_t> Meses(eng::Database& Db, const QString& Tabla, std::int32_t MesIni, std::int32_t MesFin);

private:
    std::int8_t moneda_;
};

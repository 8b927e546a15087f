#include "listings/MonedaInforme.h"

#include "common/Funciones.h"

#include <QStringList>

bool TMonedaInforme::Convierte(std::int32_t Mes) const
{
    bool convertir = false, aPesetas = false;
    PruebaMoneda(Mes, moneda_, convertir, aPesetas);
    return convertir;
}

nrv::Currency TMonedaInforme::Convierte(std::int32_t Mes, nrv::Currency Importe) const
{
    bool convertir = false, aPesetas = false;
    PruebaMoneda(Mes, moneda_, convertir, aPesetas);
    if (!convertir)
        return Importe;
    return aPesetas ? CambiaMonedaP(Importe, false) : CambiaMonedaE(Importe, false);
}

QString TMonedaInforme::Condicion(const QList<std::int32_t>& Meses, const QString& Campo, eng::Query& Q) const
{
    QStringList nombres;
    for (std::int32_t m : Meses) {
        if (!Convierte(m))
            continue;
        const QString n = QStringLiteral("mc%1").arg(nombres.size());
        Q.setParam(n, m);
        nombres << QLatin1Char(':') + n;
    }
    if (nombres.isEmpty())
        return QStringLiteral("0");
    return Campo + QStringLiteral(" IN (") + nombres.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QList<std::int32_t> TMonedaInforme::Meses(eng::Database& Db, const QString& Tabla, std::int32_t MesIni,
                                          std::int32_t MesFin)
{
    eng::Query q(Db);
    q.setSql(QStringLiteral("SELECT Mes FROM %1 WHERE Mes>= :ini AND Mes<= :fin GROUP BY Mes ORDER BY Mes").arg(Tabla));
    q.setParam(QStringLiteral("ini"), MesIni);
    q.setParam(QStringLiteral("fin"), MesFin);
    q.open();
    QList<std::int32_t> out;
    for (q.first(); !q.eof(); q.next())
        out << q.field(QStringLiteral("Mes")).asInteger();
    q.close();
    return out;
}

/*
 * Converts report amounts month by month: PruebaMoneda tells whether a month converts and in which
 * direction, and Convertidos turns a list of months into an SQL IN test with one bound parameter
 * per converting month.
 */
#include "listings/MonedaInforme.h"

#include "common/Funciones.h"
#include "data/Estructuras.h"

#include <QStringList>

using namespace campos;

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

TMonedaInforme::Condicion TMonedaInforme::Convertidos(const QList<std::int32_t>& Meses, const QString& Campo) const
{
    Condicion c;
    QStringList nombres;
    for (std::int32_t m : Meses) {
        if (!Convierte(m))
            continue;
        // Parameters count converted months, not places in Meses: if only the second and third
        // convert, they get :mc0 and :mc1.
        const QString n = QStringLiteral("mc%1").arg(nombres.size());
        c.Parametros.append({n, m});
        nombres << QLatin1Char(':') + n;
    }
    // With no month converting the test is the constant 0.
    c.Texto = nombres.isEmpty()
                  ? QStringLiteral("0")
                  : Campo + QStringLiteral(" IN (") + nombres.join(QStringLiteral(", ")) + QLatin1Char(')');
    return c;
}

void TMonedaInforme::Condicion::Asigna(eng::Query& Q) const
{
    for (const auto& [nombre, mes] : Parametros)
        Q.setParam(nombre, mes);
}

QList<std::int32_t> TMonedaInforme::Meses(eng::Database& Db, const QString& Tabla, std::int32_t MesIni,
                                          std::int32_t MesFin)
{
    eng::Query q(Db);
    // Tabla goes into the text itself while the bounds are bound; GROUP BY returns each month
    // once.
    q.setSql(QStringLiteral("SELECT Mes FROM %1 WHERE Mes>= :ini AND Mes<= :fin GROUP BY Mes ORDER BY Mes").arg(Tabla));
    q.setParam(QStringLiteral("ini"), MesIni);
    q.setParam(QStringLiteral("fin"), MesFin);
    q.open();
    QList<std::int32_t> out;
    for (q.first(); !q.eof(); q.next())
        out << q.field(recetash::Mes).asInteger();
    q.close();
    return out;
}

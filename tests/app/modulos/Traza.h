// The trace that the test libraries and packages write and the tests read:
// one line per call, in the file $NRV_PRUEBA_TRAZA (nothing when unset).
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

namespace nrvtest {

inline void Traza(const QString& linea)
{
    const QString fichero = qEnvironmentVariable("NRV_PRUEBA_TRAZA");
    if (fichero.isEmpty())
        return;
    QFile f(fichero);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write((linea + QLatin1Char('\n')).toUtf8());
}

inline QStringList LeeTraza(const QString& fichero)
{
    QFile f(fichero);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace nrvtest

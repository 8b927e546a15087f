// A sealed users file ("nrvusu.ini") that opens the given zones at level 0
// and holds no user. Header only: Brena is not linked into the support
// library.
#pragma once

#include "common/Funciones.h"
#include "platform/Text1252.h"

#include <QByteArray>
#include <QStringList>

namespace nrvtest {

inline QByteArray usuariosConZonas(const QStringList& zonas)
{
    QStringList lineas{QStringLiteral("[Zonas]")};
    QString sello;
    for (const QString& z : zonas) {
        lineas << z + QStringLiteral("=0");
        sello += z + QStringLiteral("0");
    }
    lineas << QStringLiteral("[Usuarios]") << QStringLiteral("[Hash]") << QStringLiteral("Zonas=") + Sha(sello);
    return nrv::toCp1252(lineas.join(QStringLiteral("\r\n")));
}

} // namespace nrvtest

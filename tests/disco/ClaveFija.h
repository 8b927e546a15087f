// A login window for the college file tests: answers every zone as told
// (yes by default) and remembers the zones asked.
#pragma once

#include "common/Clave.h"

#include <QStringList>

class ClaveFija : public TFClave {
public:
    using TFClave::TFClave;
    bool pide(const QString& Zona) override
    {
        zonas << Zona;
        return permite;
    }
    bool permite = true;
    QStringList zonas;
};

// What the college file tests share: a login window that answers every
// zone as told, and the window made on a data directory with the pharmacy,
// the month and the college folder set.
#pragma once

#include "app/DiscoQel.h"
#include "common/Clave.h"
#include "common/Config.h"

#include "tests/data/DatosFixture.h"

#include <QDir>
#include <QStringList>

// Answers every zone as told (yes by default) and remembers the zones asked.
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

// Pharmacy 123, month 200205, the college folder "colegio" of the data
// directory; the working folder the window changes is given back.
class DiscoFixture : public datostest::DatosTest {
protected:
    void SetUp() override
    {
        cwd_ = QDir::currentPath();
        DatosTest::SetUp();
        Config->NumeroFarmacia = 123;
        Config->Mes = 200205;
        Config->cDisco = env.dataDir() + QStringLiteral("colegio");
        FClave = clave_ = new ClaveFija(nullptr);
        f = new TFDiscoQel(nullptr);
        f->AfterConstruction();
    }
    void TearDown() override
    {
        delete f;
        FClave = nullptr;
        delete clave_;
        DatosTest::TearDown();
        QDir::setCurrent(cwd_);
    }

    TFDiscoQel* f = nullptr;
    ClaveFija* clave_ = nullptr;

private:
    QString cwd_;
};

// What the college file tests share: a login window that answers every
// zone as told, the window made on a data directory with the pharmacy, the
// month and the college folder set, and the window's tests' settings,
// folder, table counts and pending validation records.
#pragma once

#include "app/DiscoQel.h"
#include "common/Clave.h"
#include "common/Config.h"
#include "data/FicheroColegio.h"
#include "engine/Table.h"
#include "platform/Dialogs.h"

#include "tests/data/DatosFixture.h"
#include "tests/support/Guion.h"

#include <QDate>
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

// One pending validation record.
using Validacion = colegio::TValidacion;

// The window as FDiscoQel, in euros, the first layout and no label; the
// dialogs take the queued answers (1 once they run out).
class DiscoVentana : public DiscoFixture, public nrvtest::Respuestas {
protected:
    void SetUp() override
    {
        DiscoFixture::SetUp();
        Config->Moneda = QLatin1Char('E');
        Config->FormatoDisco = 0;
        Config->EtiquetaDisco = false;
        FDiscoQel = f;
        nrv::ModalScript::SetResponder([this](const nrv::ModalRequest&) { return nrv::ModalAnswer{siguiente(1), {}}; });
    }

    QString carpeta() const { return Config->cDisco; }
    QString enCarpeta(const QString& nombre) const { return carpeta() + u'/' + nombre; }
    // Rows of a table of the data directory.
    qint64 cuenta(const char* tabla)
    {
        eng::Table t(d->BaseDeDatos, QString::fromLatin1(tabla));
        t.open();
        const qint64 n = t.recordCount();
        t.close();
        return n;
    }
    void validacion(const Validacion& v)
    {
        eng::Table t(d->BaseDeDatos, QStringLiteral("validarec.DB"));
        t.open();
        t.append();
        pon(t, {{"Receta", v.Receta},
                {"Presc", v.Presc},
                {"Gpresc", v.Gpresc},
                {"Pvppresc", v.Pvppresc},
                {"Medica", v.Medica},
                {"Gmedica", v.Gmedica},
                {"Pvpmedica", v.Pvpmedica},
                {"Fecha", v.Fecha},
                {"Periodo", v.Periodo},
                {"Valido", v.Valido}});
        t.post();
        t.close();
    }
};

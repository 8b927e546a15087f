// Shared fixture of the data module tests: a data directory with every
// declared table, the settings object, the data module made the way the
// start-up makes it, and every message scripted (answered Aceptar unless a
// test queues another answer) and recorded.
#pragma once

#include "common/Config.h"
#include "data/Datos.h"
#include "data/Estructuras.h"
#include "data/Semilla.h"
#include "engine/Maintenance.h"
#include "platform/Dialogs.h"
#include "tests/support/Puesto.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QVariant>
#include <gtest/gtest.h>

namespace datostest {

using Campos = QMap<QString, eng::Value>;

// SQLite's check for a Paradox-kind file, the table utility's for a ".DBF".
inline void expectSoundIn(eng::Database& db, const QString& fichero)
{
    // Files whose suffix is "dbf" in any case go to the table utility's verifier; any other file,
    // such as "recetas.DB", passes only when the integrity check returns an empty list.
    const QString path = db.resolve(fichero);
    if (QFileInfo(path).suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0) {
        eng::hTUSes s = 0;
        // A failing ASSERT here returns from this helper only, marking the test failed without
        // reaching TUExit.
        ASSERT_EQ(eng::TUInit(&s), 0);
        EXPECT_EQ(eng::TUVerifyTable(s, db, path, QStringLiteral("DBASE"), {}, {}, 0), 0) << fichero.toStdString();
        eng::TUExit(s);
        // The return keeps dBASE files out of the integrity check below.
        return;
    }
    EXPECT_EQ(db.checkIntegrity(path), QStringList()) << fichero.toStdString();
}

class DatosTest : public nrvtest::EnvTest {
protected:
    void SetUp() override
    {
        // The previous globals are kept so TearDown can put them back for the next test.
        oldDatos_ = DirDatos;
        oldExe_ = DirExe;
        DirDatos = env.dataDir();
        DirExe = env.dataDir() + QStringLiteral("exe");
        QDir().mkpath(DirExe);
        // The settings object has no owner; TearDown deletes it after clearing Config.
        cfg_ = new TConfig(nullptr);
        cfg_->Moneda = QLatin1Char('E');
        cfg_->MonedaFormato = QStringLiteral(",0.##");
        Config = cfg_;
        // Written before the module is made; it is empty unless a subclass overrides codigosDat.
        env.writeFile(QStringLiteral("codigos.dat"), codigosDat());
        nrv::ModalScript::SetResponder([](const nrv::ModalRequest&) { return nrv::ModalAnswer{1, {}}; });
        if (datosDemo()) {
            SiembraDatos(env.dataDir());
        } else {
            // The tables exist before the module opens them.
            const nrvtest::Puesto s(env.dataDir(), QStringLiteral("Crea"));
            eng::Database& db = *s.db;
            CreaTablas(db);
        }
        // Datos points at the module before AfterConstruction and AbreFicheros run, and the module
        // opens its tables only after they exist.
        d = new TDatos(nullptr);
        Datos = d;
        d->AfterConstruction();
        d->AbreFicheros();
        // Messages shown while opening the tables are dropped, so mensajes() sees only the test's
        // own.
        nrv::ModalScript::ClearShown();
    }
    void TearDown() override
    {
        // d stays null when SetUp stopped before making the module.
        if (d)
            d->Free();
        // The globals are cleared before cfg_ is deleted, so none of them is left pointing at a
        // freed object.
        Datos = nullptr;
        Config = nullptr;
        delete cfg_;
        DirDatos = oldDatos_;
        DirExe = oldExe_;
        nrv::ModalScript::Reset();
    }
    virtual QByteArray codigosDat() const { return {}; }
    // The ready data directory's demo tables instead of empty ones.
    virtual bool datosDemo() const { return false; }

    // Only sets fields, in key order; the caller appends and posts around it.
    static void pon(eng::DataSet& t, const Campos& campos)
    {
        for (auto it = campos.begin(); it != campos.end(); ++it)
            t.field(it.key()).set(it.value());
    }
    // The defaults are set first and campos after, so campos overrides them: articulo(5,
    // {{"Envases", 3}}) posts Nombre "ART 5" with Envases 3.
    void articulo(int codigo, const Campos& campos = {})
    {
        d->Nomenclator.append();
        d->Nomenclator.field(QStringLiteral("Codigo")).set(codigo);
        d->Nomenclator.field(QStringLiteral("Nombre")).set(QStringLiteral("ART %1").arg(codigo));
        d->Nomenclator.field(QStringLiteral("Envases")).set(9);
        d->Nomenclator.field(QStringLiteral("Situación")).set(QStringLiteral("AB"));
        pon(d->Nomenclator, campos);
        d->Nomenclator.post();
    }
    // As in articulo, campos overrides the default name and dispensable codes.
    void tipo(int numero, const Campos& campos = {})
    {
        d->TipoRec.append();
        d->TipoRec.field(QStringLiteral("TipoReceta")).set(numero);
        d->TipoRec.field(QStringLiteral("Nombre")).set(QStringLiteral("TIPO %1").arg(numero));
        d->TipoRec.field(QStringLiteral("CodigosDispensables")).set(QStringLiteral("0123456789"));
        pon(d->TipoRec, campos);
        d->TipoRec.post();
    }
    void clave(const QString& codigo, double aporta)
    {
        d->Tsi.append();
        d->Tsi.field(QStringLiteral("Codigo")).set(codigo);
        d->Tsi.field(QStringLiteral("Aporta")).set(aporta);
        d->Tsi.post();
    }
    // Positions the catalogue and the type on their rows.
    void situa(int codigo, int numero)
    {
        // Each lookup uses a one-value key; a miss fails the test and stops this helper.
        ASSERT_TRUE(d->Nomenclator.findKey({codigo}));
        ASSERT_TRUE(d->TipoRec.findKey({numero}));
    }
    // linea(11, 1, 1, 1234567) posts a line of type 11, package 1, order 1, named "ART 1234567",
    // with Entrega 0.
    void linea(int tipoR, int paquete, int orden, int codigo, int entrega = 0)
    {
        d->Recetas.append();
        pon(d->Recetas, {{"TipoReceta", tipoR},
                         {"Paquete", paquete},
                         {"Orden", orden},
                         {"Codigo", codigo},
                         {"Nombre", QStringLiteral("ART %1").arg(codigo)},
                         {"Entrega", entrega}});
        d->Recetas.post();
    }
    // (message, caption) of every message shown since the last clear.
    static QList<std::pair<QString, QString>> mensajes()
    {
        QList<std::pair<QString, QString>> out;
        for (const nrv::ModalRequest& r : nrv::ModalScript::Shown())
            out.append({r.text, r.caption});
        return out;
    }
    static nrv::Currency C(const char* texto) { return nrv::Currency::parseDecimal(QString::fromLatin1(texto)); }
    void expectSound(const QString& fichero) { expectSoundIn(d->BaseDeDatos, fichero); }

    // Made in SetUp and released with Free in TearDown.
    TDatos* d = nullptr;

private:
    TConfig* cfg_ = nullptr;
    QString oldDatos_;
    QString oldExe_;
};

} // namespace datostest

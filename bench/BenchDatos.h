// What the data module benchmarks stand on: a temporary data folder with
// euro settings and every message answered Aceptar, its tables, the data
// module made and opened as the start-up does, rows put in by the engine,
// and the common main.
#pragma once

#include "common/Config.h"
#include "data/Datos.h"
#include "data/Estructuras.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>
#include <utility>
#include <vector>

namespace benchdatos {

// The fields of one row, by name.
using Campos = std::vector<std::pair<const char*, eng::Value>>;

struct Carpeta {
    QTemporaryDir tmp;
    QString dir; // with a trailing "/"
    TConfig* config = nullptr;
    TDatos* datos = nullptr;

    // The folder as DirDatos and DirExe, the settings as Config.
    Carpeta()
    {
        dir = tmp.path() + QStringLiteral("/");
        DirDatos = dir;
        DirExe = tmp.path();
        config = new TConfig(nullptr);
        config->Moneda = QLatin1Char('E');
        config->MonedaFormato = QStringLiteral(",0.##");
        Config = config;
        nrv::ModalScript::SetResponder([](const nrv::ModalRequest&) { return nrv::ModalAnswer{1, {}}; });
        QFile f(dir + QStringLiteral("codigos.dat"));
        f.open(QIODevice::WriteOnly);
        f.close();
    }

    // Makes this folder's settings and data module the ones in use again
    // (for a second folder in the same run).
    void activa()
    {
        DirDatos = dir;
        DirExe = tmp.path();
        Config = config;
        if (datos)
            Datos = datos;
    }

    // Every declared table; mas makes more in the same database.
    void creaTablas(const std::function<void(eng::Database&)>& mas = {}) const
    {
        eng::Session s(QStringLiteral("Crea"));
        s.setNetDir(dir + QStringLiteral("Net/"));
        eng::Database db(s, QStringLiteral("Crea"));
        db.setParams({QStringLiteral("PATH=") + dir});
        db.open();
        CreaTablas(db);
        if (mas)
            mas(db);
    }

    void abreDatos()
    {
        datos = new TDatos(nullptr);
        Datos = datos;
        datos->AfterConstruction();
        datos->AbreFicheros();
    }

    // Appends n rows to t in one transaction; fila(i) gives row i's fields,
    // set in their order.
    void llena(eng::Table& t, int n, const std::function<Campos(int)>& fila) const
    {
        eng::Transaction tx(datos->BaseDeDatos);
        for (int i = 0; i < n; ++i) {
            t.append();
            for (const auto& [nombre, valor] : fila(i))
                t.field(QString::fromUtf8(nombre)).set(valor);
            t.post();
        }
        tx.commit();
    }
};

// Runs the benchmarks named on the command line, offscreen.
inline int corre(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchdatos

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

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <unistd.h>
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

// The resident memory of the process, in bytes.
inline qint64 residente()
{
    long paginas = 0, total = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    const int leidos = std::fscanf(f, "%ld %ld", &total, &paginas);
    std::fclose(f);
    return leidos == 2 ? qint64(paginas) * ::sysconf(_SC_PAGESIZE) : 0;
}

// The peak of resident memory above the level at its start, sampled every
// millisecond while it lives; the counter "pico_MB" of state gets the
// largest peak seen.
class PicoMemoria {
public:
    explicit PicoMemoria(benchmark::State& state) : state_(state), base_(residente()), pico_(base_)
    {
        hilo_ = std::thread([this] {
            while (!fin_) {
                pico_ = std::max(pico_.load(), residente());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~PicoMemoria()
    {
        fin_ = true;
        hilo_.join();
        const double mb = double(std::max(pico_.load(), residente()) - base_) / (1024.0 * 1024.0);
        auto it = state_.counters.find("pico_MB");
        if (it == state_.counters.end() || it->second.value < mb)
            state_.counters["pico_MB"] = mb;
    }
    PicoMemoria(const PicoMemoria&) = delete;
    PicoMemoria& operator=(const PicoMemoria&) = delete;

private:
    benchmark::State& state_;
    qint64 base_;
    std::atomic<qint64> pico_;
    std::atomic<bool> fin_{false};
    std::thread hilo_;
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

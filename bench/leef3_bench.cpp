// The legacy history import: 500,000 records of the previous version's
// FACAR.DBF (25 months of 20,000 lines, with FACRE.DBF for the deliveries)
// into an empty history through the import window, beside a raw SQLite
// insert of the same rows, already in memory, one transaction per month.
// Emptying the history before each run is not timed.
// Run: nrv_leef3_bench [benchmark flags].
#include "app/LeeF3.h"
#include "bench/BenchDatos.h"
#include "bench/RawSqlite.h"
#include "engine/DbfFile.h"
#include "platform/Application.h"

#include <QDir>

#include <vector>

namespace {

using benchdatos::Raw;

constexpr int Registros = 500000;
constexpr int PorMes = 20000;

// One history row as the import stores it.
struct Fila {
    int mes, paquete, orden, codigo, entrega;
    QByteArray nombre;
    qint64 pvp, aport; // ten-thousandths of a peseta
};

struct Entorno : benchdatos::Carpeta {
    QString viejo;
    std::vector<Fila> filas;
    TFLeeF3* ventana = nullptr;

    Entorno()
    {
        new nrv::TApplication();
        creaTablas();
        abreDatos();
        viejo = dir + QStringLiteral("norve3/");
        QDir().mkpath(viejo);
        auto ar = eng::DbfFile::create(viejo + QStringLiteral("FACAR.DBF"),
                                       {{"FACTVTIPOV", 'N', 4, 0}, {"FACARNGRUP", 'C', 4, 0}, {"FACARPERIO", 'C', 5, 0},
                                        {"FACARNORD", 'C', 2, 0},  {"FACATCOD", 'F', 12, 2},  {"FACATNOM", 'C', 30, 0},
                                        {"FACATPVP", 'F', 12, 2},  {"FACARUNI", 'N', 4, 0},   {"FACARAPORT", 'F', 12, 2},
                                        {"FACTATIPO", 'C', 2, 0},  {"FACARREQUI", 'C', 2, 0}, {"FACARCLASE", 'C', 1, 0},
                                        {"FACARMODIF", 'C', 1, 0}, {"FACARCODFA", 'C', 6, 0}});
        auto re = eng::DbfFile::create(viejo + QStringLiteral("FACRE.DBF"),
                                       {{"FACARNGRUP", 'C', 4, 0}, {"FACARPERIO", 'C', 5, 0}, {"FACTVTIPOV", 'N', 4, 0},
                                        {"FACRENOMTV", 'C', 20, 0}, {"FACRENUMRE", 'N', 4, 0}, {"FACRENUMEN", 'C', 1, 0},
                                        {"FACRENUMOR", 'C', 2, 0}, {"FACRENUMFA", 'N', 4, 0}});
        filas.reserve(Registros);
        for (int i = 0; i < Registros; ++i) {
            const int k = i / PorMes;
            const QString perio = QStringLiteral("%1/%2").arg(1 + k % 12, 2, 10, QLatin1Char('0')).arg(96 + k / 12);
            const int paquete = 1 + (i % PorMes) / 25;
            const int orden = 1 + i % 25;
            const QString grupo = QStringLiteral("%1").arg(paquete, 4, 10, QLatin1Char('0'));
            const int entrega = 1 + paquete % 2;
            if (orden == 1)
                re->appendRecord({grupo, perio, 10, QStringLiteral("ORDINARIAS"), 25, QString::number(entrega),
                                  QStringLiteral("01"), 1});
            const QString nombre = QStringLiteral("ARTÍCULO %1").arg(i % 40000);
            const int codigo = 600000 + i % 40000;
            const double pvp = 100 + i % 3000, aport = (100 + i % 3000) * 0.4;
            ar->appendRecord({10, grupo, perio, QStringLiteral("%1").arg(orden, 2, 10, QLatin1Char('0')), {}, nombre,
                              pvp, 1, aport, {}, {}, {}, {}, QString::number(codigo)});
            filas.push_back({199600 + (k / 12) * 100 + 1 + k % 12, paquete, orden, codigo, entrega, nombre.toUtf8(),
                             qint64(pvp * 10000), qint64(aport * 10000)});
        }
        ventana = new TFLeeF3(nrv::Application);
    }

    void vacia() const
    {
        Raw r(dir);
        r.exec("DELETE FROM recetash.recetash");
    }
    qint64 cuenta() const { return Raw(dir).scalar("SELECT count(*) FROM recetash.recetash"); }
};

Entorno& entorno()
{
    static Entorno e;
    return e;
}

void BM_LeeHistorico(benchmark::State& state)
{
    Entorno& e = entorno();
    for (auto _ : state) {
        state.PauseTiming();
        e.vacia();
        state.ResumeTiming();
        e.ventana->Pasa(e.viejo + QStringLiteral("FACAR.DBF"));
        state.PauseTiming();
        if (e.cuenta() != Registros || !e.ventana->ListaErrores.isEmpty())
            state.SkipWithError("not every record imported");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LeeHistorico)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LeeHistoricoSqlite(benchmark::State& state)
{
    Entorno& e = entorno();
    for (auto _ : state) {
        state.PauseTiming();
        e.vacia();
        Raw r(e.dir);
        state.ResumeTiming();
        sqlite3_stmt* st = r.prepare("INSERT INTO recetash.recetash (Mes, TipoReceta, Paquete, Orden, Codigo, Nombre, "
                                     "PVP, Envases, Entrega, Aport, Moneda) VALUES (?1, 10, ?2, ?3, ?4, ?5, ?6, 1, ?7, ?8, 'P')");
        int mes = 0;
        for (const Fila& f : e.filas) {
            if (f.mes != mes) {
                if (mes)
                    r.exec("COMMIT");
                r.exec("BEGIN IMMEDIATE");
                mes = f.mes;
            }
            sqlite3_bind_int(st, 1, f.mes);
            sqlite3_bind_int(st, 2, f.paquete);
            sqlite3_bind_int(st, 3, f.orden);
            sqlite3_bind_int(st, 4, f.codigo);
            sqlite3_bind_text(st, 5, f.nombre.constData(), int(f.nombre.size()), SQLITE_STATIC);
            sqlite3_bind_int64(st, 6, f.pvp);
            sqlite3_bind_int(st, 7, f.entrega);
            sqlite3_bind_int64(st, 8, f.aport);
            if (sqlite3_step(st) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(r.h));
            sqlite3_reset(st);
        }
        r.exec("COMMIT");
        sqlite3_finalize(st);
        state.PauseTiming();
        if (e.cuenta() != Registros)
            state.SkipWithError("not every row inserted");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LeeHistoricoSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return benchdatos::corre(argc, argv);
}

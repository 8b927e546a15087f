// The rotation report over twelve months of a 1,000,000-line history with
// 20,000 distinct article codes, to the memory dataset (Acumula: one walk of
// the lines in the order of their prescriptions), beside the same figures
// as one aggregate statement on raw sqlite3 (each code's lines, amount and
// the prescriptions whose first line it is, in all and in the last three
// months), and a plain total by code, the floor of any aggregate over those
// lines.
// Run: nrv_informes_bench [benchmark flags].
#include "bench/BenchDatos.h"
#include "bench/RawSqlite.h"
#include "listings/ImpRotacion.h"

#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

constexpr int Lineas = 1000000;
constexpr int Codigos = 20000;
constexpr int MesIni = 200201;
constexpr int MesFin = 200212;

struct Entorno : benchdatos::Carpeta {
    std::unique_ptr<benchdatos::Raw> raw;
    TFImpRotacion* f = nullptr;

    Entorno()
    {
        config->Mes = 200301;
        creaTablas();
        raw = std::make_unique<benchdatos::Raw>(dir);
        // 83,334 lines a month in prescriptions of two lines, a quarter of
        // them of a mutual insurer's type (150); codes spread over 20,000,
        // prices over 997.
        raw->exec("BEGIN");
        raw->exec(
            "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < " + std::to_string(Lineas - 1) +
            ") INSERT INTO recetash.recetash (Mes, TipoReceta, Paquete, Orden, SOrden, Codigo, Nombre, Familia, PVP, "
            "PVPRef, Cicero, Envases, Situacion, Entrega, Aport, AportC, Moneda, PB) "
            "SELECT 200201 + i / 83334, CASE WHEN i % 8 < 2 THEN 150 ELSE 10 + (i % 83334) / 20000 END, "
            "1 + (i % 83334) / 200, 1 + ((i % 83334) / 2) % 100, i + 1, 6000000 + (i * 7919) % " +
            std::to_string(Codigos) + ", 'ARTICULO ' || ((i * 7919) % " + std::to_string(Codigos) +
            "), 1, 10000 + ((i * 7919) % 997) * 100, 0, 0, 1 + i % 3, 'AB', 1, 4000, 0, 'E', 0 FROM c");
        raw->exec("COMMIT");
        abreDatos();
        f = CreaFImpRotacion();
    }
    // Steps sql with the rotation's parameters, reading every column of
    // every row; returns the rows.
    int corre(const QByteArray& sql)
    {
        sqlite3_stmt* st = raw->prepare(sql.constData());
        const std::pair<const char*, int> params[] = {
            {":ini", MesIni}, {":fin", MesFin}, {":m1", MesFin}, {":m2", MesFin - 1}, {":m3", MesFin - 2}};
        for (const auto& [nombre, valor] : params)
            if (const int i = sqlite3_bind_parameter_index(st, nombre))
                sqlite3_bind_int(st, i, valor);
        int filas = 0;
        std::vector<std::string> nombres;
        std::int64_t suma = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++filas;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    nombres.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
                else
                    suma += sqlite3_column_int64(st, c);
            }
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(suma);
        return filas;
    }
};

Entorno& entorno()
{
    static Entorno e;
    return e;
}

void BM_Rotacion(benchmark::State& state)
{
    Entorno& e = entorno();
    for (auto _ : state) {
        e.f->Acumula(0, MesIni, MesFin, 1);
        if (e.f->MT.recordCount() != Codigos)
            state.SkipWithError("not every article");
    }
    // Two lines to a prescription: half the lines start one.
    qint64 recetas = 0;
    for (e.f->MT.first(); !e.f->MT.eof(); e.f->MT.next())
        recetas += e.f->MT.field(QStringLiteral("trecetas")).asInt();
    if (recetas != Lineas / 2)
        state.SkipWithError("prescriptions miscounted");
}
BENCHMARK(BM_Rotacion)->Unit(benchmark::kMillisecond)->Iterations(5);

// A prescription's first line is its lowest line number.
void BM_RotacionSqlite(benchmark::State& state)
{
    Entorno& e = entorno();
    const QByteArray sql =
        "SELECT h.Codigo, count(*), sum(h.Envases * h.PVP), sum(p.s IS NOT NULL), "
        "sum(p.s IS NOT NULL AND h.Mes = :m1), sum(p.s IS NOT NULL AND h.Mes = :m2), sum(p.s IS NOT NULL AND h.Mes = "
        ":m3) "
        "FROM recetash h LEFT JOIN (SELECT Mes, TipoReceta, Paquete, Orden, min(SOrden) AS s FROM recetash "
        "WHERE Mes >= :ini AND Mes <= :fin GROUP BY Mes, TipoReceta, Paquete, Orden) p "
        "ON p.Mes = h.Mes AND p.TipoReceta = h.TipoReceta AND p.Paquete = h.Paquete AND p.Orden = h.Orden AND p.s = "
        "h.SOrden "
        "WHERE h.Mes >= :ini AND h.Mes <= :fin GROUP BY h.Codigo";
    for (auto _ : state) {
        if (e.corre(sql) != Codigos)
            state.SkipWithError("not every article");
    }
}
BENCHMARK(BM_RotacionSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

// Lines and amount by code, nothing more.
void BM_TotalPorCodigoSqlite(benchmark::State& state)
{
    Entorno& e = entorno();
    const QByteArray sql =
        "SELECT Codigo, count(*), sum(Envases * PVP) FROM recetash WHERE Mes >= :ini AND Mes <= :fin "
        "GROUP BY Codigo";
    for (auto _ : state) {
        if (e.corre(sql) != Codigos)
            state.SkipWithError("not every article");
    }
}
BENCHMARK(BM_TotalPorCodigoSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return benchdatos::corre(argc, argv);
}

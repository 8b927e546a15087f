// Re-pricing the month (the walk of ActualizaPVP, without its questions): a
// month of 20,000 lines of four types against a catalogue of 40,000
// articles, after an update that raised the price of every fourth article
// (5,000 lines change); beside it, the same walk as raw SQLite statements:
// the lines in key order with the fields the walk uses, the type at each
// change of type, the article by its code, the contribution (as the data
// module computes it) and the report line of each changed line, the changed
// lines stored in one transaction. The raise before each run is not timed.
// Run: nrv_revisapvp_bench [benchmark flags].
#include "app/Procesos.h"
#include "bench/BenchDatos.h"
#include "bench/RawSqlite.h"
#include "common/Funciones.h"
#include "platform/Format.h"

#include <stdexcept>
#include <string>

namespace {

using benchdatos::Raw;
using benchdatos::serie;
using nrv::Currency;

constexpr int LineasMes = 20000;
constexpr int Articulos = 40000;
constexpr int Cambian = LineasMes / 4;

struct Entorno : benchdatos::Carpeta {
    Entorno()
    {
        creaTablas();
        Raw r(dir, {"tiporec.db"});
        r.exec("BEGIN");
        r.exec(
            serie(Articulos) +
            "INSERT INTO nomenclator.nomenclator (Codigo, Nombre, Familia, Cicero, Grupo, PVP, PVPRef, Envases, "
            "\"Situación\", Facturable, Estado, PVPB, PVPM) "
            "SELECT 6000000 + i, 'ARTICULO ' || i, 1, 0, 'N02BA', 100000 + i * 100, 0, 2, 'AB', 1, 'A', 0, 0 FROM c");
        // Types 10..12 and the mutual type 150; line i dispenses article 2i.
        r.exec(serie(LineasMes) +
               "INSERT INTO recetas.recetas (TipoReceta, Paquete, Orden, Codigo, Nombre, Familia, PVP, PVPRef, Cicero, "
               "Envases, Situacion, Entrega, Aport, AportC, Moneda, PB) "
               "SELECT CASE WHEN i < 15000 THEN 10 + i / 5000 ELSE 150 END, 1 + (i % 5000) / 100, "
               "1 + i % 100, 6000000 + 2 * i, 'ARTICULO ' || (2 * i), 1, 100000 + 2 * i * 100, 0, 0, 1 + i % 3, "
               "'AB', i % 3, 0, 0, 'E', 0 FROM c");
        for (int t : {10, 11, 12, 150})
            r.exec("INSERT INTO tiporec.tiporec (TipoReceta, Nombre, Aport, AportMax, AportCicero, AportCiceroMax, "
                   "PVPRef, SNTSI, SnPB, SnNumRec, SnExento) VALUES (" +
                   std::to_string(t) + ", 'TIPO " + std::to_string(t) + "', 40, 26400, 10, 26400, 0, 0, 0, 0, 0)");
        r.exec("COMMIT");
        abreDatos();
    }

    // Every fourth article of the month one euro dearer (outside the data
    // module: its tables are closed meanwhile).
    void sube()
    {
        datos->CierraFicheros();
        Raw r(dir);
        r.exec("UPDATE nomenclator.nomenclator SET PVP = PVP + 10000 WHERE (Codigo - 6000000) % 8 = 0");
        datos->AbreFicheros();
    }
};

Entorno& entorno()
{
    static Entorno e;
    return e;
}

void BM_RevisaPVP(benchmark::State& state)
{
    Entorno& e = entorno();
    for (auto _ : state) {
        state.PauseTiming();
        e.sube();
        state.ResumeTiming();
        QString fallo;
        const TCorreccionPVP hecho = CorrigePVP([] {}, [](const QString&) {}, fallo);
        if (hecho.Cuenta != Cambian)
            state.SkipWithError(("changed " + std::to_string(hecho.Cuenta)).c_str());
    }
}
BENCHMARK(BM_RevisaPVP)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The type's fields the contribution uses.
struct Tipo {
    int numero = 0;
    std::int64_t aport = 0, aportCicero = 0;
    Currency aportMax, aportCiceroMax;
    bool pb = false, exento = false, pvpRef = false;
};

// The contribution of a changed line as the data module computes it
// (without health-card key: the month has none): the stored price and
// contribution, the contribution over the reference price.
struct Aportacion {
    Currency pvp, aport, aportC;
};
Aportacion aportacion(const Tipo& t, std::int64_t codigo, Currency pvp, Currency pvpRef, bool cicero, int envases)
{
    Aportacion a{pvp, Currency(), Currency()};
    if (t.exento)
        return a;
    const bool tipo30 = t.numero >= 30 && t.numero < 57;
    if (((codigo < 400000 || (codigo >= 1000000 && codigo < 4000000)) && tipo30) ||
        (codigo >= 5000412 && codigo < 6000000 && tipo30) ||
        (codigo >= 1000001 && codigo < 5000000 && t.numero == 27) ||
        (codigo >= 5000412 && codigo < 6000000 && t.numero == 27))
        return a;
    if (t.pvpRef && pvpRef != Currency() && pvpRef < a.pvp) {
        a.aportC = (a.pvp - pvpRef) * std::int64_t(envases);
        a.pvp = pvpRef;
    }
    Currency aport = (a.pvp * (cicero ? t.aportCicero : t.aport)) / std::int64_t(100);
    const Currency maximo = cicero ? t.aportCiceroMax : t.aportMax;
    if (maximo != Currency() && aport > maximo)
        aport = maximo;
    a.aport = aport * std::int64_t(envases);
    return a;
}

void BM_RevisaPVPSqlite(benchmark::State& state)
{
    Entorno& e = entorno();
    const QString linea = QStringLiteral("TR: %1 Ord: %2 (%3)  PVP.A.: %4 PVP.N.: %5 Nombre: %6.");
    for (auto _ : state) {
        state.PauseTiming();
        e.sube();
        state.ResumeTiming();
        Raw r(e.dir, {"tiporec.db"});
        r.exec("BEGIN");
        sqlite3_stmt* lineas = r.prepare("SELECT rowid, TipoReceta, Orden, Codigo, PVP, Envases, Nombre, Cicero, TSI "
                                         "FROM recetas.recetas ORDER BY TipoReceta, Paquete, Orden, SOrden");
        sqlite3_stmt* tipo = r.prepare("SELECT Aport, AportMax, SnPB, SnExento, AportCicero, AportCiceroMax, PVPRef "
                                       "FROM tiporec.tiporec WHERE TipoReceta = ?");
        sqlite3_stmt* articulo = r.prepare("SELECT PVP, PVPB, PVPRef FROM nomenclator.nomenclator WHERE Codigo = ?");
        sqlite3_stmt* guarda = r.prepare("UPDATE recetas.recetas SET PVP = ?, Aport = ?, AportC = ? WHERE rowid = ?");
        QStringList reporte;
        Tipo t;
        bool hayTipo = false;
        while (sqlite3_step(lineas) == SQLITE_ROW) {
            const int n = sqlite3_column_int(lineas, 1);
            if (!hayTipo || n != t.numero) {
                hayTipo = true;
                sqlite3_bind_int(tipo, 1, n);
                if (sqlite3_step(tipo) != SQLITE_ROW)
                    throw std::runtime_error("type");
                t.numero = n;
                t.aport = sqlite3_column_int64(tipo, 0);
                t.aportMax = Currency::fromRaw(sqlite3_column_int64(tipo, 1));
                t.pb = sqlite3_column_int(tipo, 2) != 0;
                t.exento = sqlite3_column_int(tipo, 3) != 0;
                t.aportCicero = sqlite3_column_int64(tipo, 4);
                t.aportCiceroMax = Currency::fromRaw(sqlite3_column_int64(tipo, 5));
                t.pvpRef = sqlite3_column_int(tipo, 6) != 0;
                sqlite3_reset(tipo);
            }
            if (sqlite3_column_type(lineas, 8) != SQLITE_NULL)
                throw std::runtime_error("health-card key");
            const int codigo = sqlite3_column_int(lineas, 3);
            sqlite3_bind_int(articulo, 1, codigo);
            if (sqlite3_step(articulo) == SQLITE_ROW) {
                const Currency viejo = Currency::fromRaw(sqlite3_column_int64(lineas, 4));
                const Currency nuevo = Currency::fromRaw(sqlite3_column_int64(articulo, t.pb ? 1 : 0));
                if (RedondeaEuros(viejo) != RedondeaEuros(nuevo)) {
                    const Aportacion a =
                        aportacion(t, codigo, nuevo, Currency::fromRaw(sqlite3_column_int64(articulo, 2)),
                                   sqlite3_column_int(lineas, 7) != 0, sqlite3_column_int(lineas, 5));
                    reporte << linea.arg(n, 3)
                                   .arg(sqlite3_column_int(lineas, 2), 2)
                                   .arg(codigo)
                                   .arg(nrv::FormatCurr(Config->MonedaFormato, viejo),
                                        nrv::FormatCurr(Config->MonedaFormato, a.pvp),
                                        QString::fromUtf8(
                                            reinterpret_cast<const char*>(sqlite3_column_text(lineas, 6))));
                    sqlite3_bind_int64(guarda, 1, a.pvp.raw());
                    sqlite3_bind_int64(guarda, 2, a.aport.raw());
                    sqlite3_bind_int64(guarda, 3, a.aportC.raw());
                    sqlite3_bind_int64(guarda, 4, sqlite3_column_int64(lineas, 0));
                    if (sqlite3_step(guarda) != SQLITE_DONE)
                        throw std::runtime_error(sqlite3_errmsg(r.h));
                    sqlite3_reset(guarda);
                }
            }
            sqlite3_reset(articulo);
        }
        for (sqlite3_stmt* st : {lineas, tipo, articulo, guarda})
            sqlite3_finalize(st);
        r.exec("COMMIT");
        if (reporte.size() != Cambian)
            state.SkipWithError(("changed " + std::to_string(reporte.size())).c_str());
    }
}
BENCHMARK(BM_RevisaPVPSqlite)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchdatos::corre(argc, argv);
}

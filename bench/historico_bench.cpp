// Two long data-module operations beside the same work as raw SQLite
// statements on sqlite3: closing a month of 20,000 lines into a history of
// 1,000,000 (PasoAlHistorico), and merging a 40,000-row catalogue update
// into a catalogue of 40,000 articles (ActualizaNomenclator, its messages
// answered by script). Every run starts from the same files; restoring them
// is not timed.
// Run: nrv_historico_bench [benchmark flags].
#include "bench/BenchDatos.h"
#include "bench/RawSqlite.h"

#include <QFileInfo>
#include <stdexcept>
#include <string>

namespace {

using benchdatos::historia;
using benchdatos::Raw;
using benchdatos::serie;

constexpr int LineasMes = 20000;
constexpr int LineasHistoria = 1000000;
constexpr int Articulos = 40000;
constexpr int MesActual = 200203;

const char* const kCampos =
    "TipoReceta, Paquete, Orden, SOrden, Codigo, Nombre, Familia, PVP, PVPRef, Cicero, Envases, "
    "Situacion, Entrega, Aport, AportC, Moneda, TAIR, NReceta, TSI, PB, NumReceta";

// The catalogue fields an update carries.
const std::string kCamposArticulo = "Codigo, Nombre, Familia, Cicero, Grupo, Envases, \"Fecha baja\", Facturable, "
                                    "\"Fecha retirada\", Estado, \"Situación\", PVP, PVPRef, PVPB, PVPM";

// The catalogue's table file fichero, empty.
void creaComoNomenclator(eng::Database& db, const char* fichero)
{
    eng::Table::create(db, QString::fromLatin1(fichero), BuscaEstructura(QStringLiteral("nomenclator.DB"))->desc);
}

struct Entorno : benchdatos::Carpeta {
    Entorno()
    {
        config->Mes = MesActual;
        creaTablas([](eng::Database& db) { creaComoNomenclator(db, "nomenb.db"); });
        Raw r(dir, {"nomenb.db"});
        r.exec("BEGIN");
        r.exec(historia(LineasHistoria));
        r.exec(serie(Articulos) +
               "INSERT INTO nomenclator.nomenclator (Codigo, Nombre, Familia, Cicero, Grupo, PVP, PVPRef, Envases, "
               "\"Situación\", Facturable, Estado, PVPB, PVPM) "
               "SELECT 6000000 + i * 3, 'ARTICULO ' || i, 1, 0, 'N02BA', 10000 + i, 0, 2, 'AB', 1, 'A', 0, 0 FROM c");
        r.exec("COMMIT");
        if (r.scalar("SELECT count(*) FROM recetash.recetash") != LineasHistoria)
            throw std::runtime_error("history");
        // The update: 30,000 edits (half with price 0), 4,000 new articles,
        // 3,000 removals and 3,000 removals of articles that are not there.
        r.exec(
            serie(Articulos) +
            "INSERT INTO nomenb.nomenb (Codigo, Nombre, Familia, Cicero, Grupo, PVP, PVPRef, Envases, \"Situación\", "
            "\"Fecha retirada\", Facturable, Estado, PVPB, PVPM) "
            "SELECT CASE WHEN i < 33000 THEN 6000000 + i * 3 ELSE 7000001 + i * 3 END, 'NUEVO ' || i, 2, 1, 'M01AE', "
            "CASE WHEN i >= 30000 AND i < 33000 THEN -10000 WHEN i >= 37000 THEN -10000 "
            "WHEN i % 2 = 0 THEN 0 ELSE 20000 + i END, 5000, 3, 'AG', "
            "CASE WHEN i % 7 = 0 THEN '2003-01-01' END, 1, 'B', 15000, 0 FROM c");
        abreDatos();
        // The catalogue as it was, for every merge run.
        r.exec("CREATE TABLE nomenb.copia AS SELECT * FROM nomenclator.nomenclator");
    }

    // 20,000 delivered lines in Recetas and no history of the current month.
    void preparaMes()
    {
        datos->CierraFicheros();
        Raw r(dir);
        r.exec("BEGIN");
        r.exec("DELETE FROM recetash.recetash WHERE Mes = 200203");
        r.exec("DELETE FROM recetas.recetas");
        r.exec(
            serie(LineasMes) +
            "INSERT INTO recetas.recetas (TipoReceta, Paquete, Orden, Codigo, Nombre, Familia, PVP, PVPRef, Cicero, "
            "Envases, Situacion, Entrega, Aport, AportC, Moneda, TAIR, PB) "
            "SELECT 10 + i / 5000, 1 + (i % 5000) / 25, 1 + i % 25, 6000000 + i % 40000, 'ARTICULO ' || i, 1, "
            "123400, 0, i % 3 = 0, 1, 'AB', 1 + i % 2, 40000, 0, 'E', CASE WHEN i % 5 = 0 THEN 'TAIR' END, 0 FROM c");
        r.exec("COMMIT");
        datos->AbreFicheros();
    }

    // The catalogue as made, and the update file in place.
    void preparaNomenclator()
    {
        datos->CierraFicheros();
        Raw r(dir, {"nomenb.db"});
        r.exec("BEGIN");
        r.exec("DELETE FROM nomenclator.nomenclator");
        r.exec("INSERT INTO nomenclator.nomenclator SELECT * FROM nomenb.copia");
        r.exec("COMMIT");
        creaComoNomenclator(datos->BaseDeDatos, "nomen.db");
        r.attach(dir, "nomen.db");
        r.exec("INSERT INTO nomen.nomen SELECT * FROM nomenb.nomenb");
    }

    // Drops or makes again the catalogue's index of names (Spanish order
    // without regard to case), the one the collation serves.
    void indiceNombre(bool hay)
    {
        datos->CierraFicheros();
        Raw r(dir);
        r.exec(hay ? "CREATE INDEX nomenclator.\"nomenclator$Index Nombre\" ON nomenclator (\"Nombre\" COLLATE NRVES)"
                   : "DROP INDEX nomenclator.\"nomenclator$Index Nombre\"");
        datos->AbreFicheros();
    }
};

Entorno& entorno()
{
    static Entorno e;
    return e;
}

// Runs a merge benchmark without the index of names: the same work but the
// collation's.
void sinIndiceNombre(benchmark::State& state, void (*mezcla)(benchmark::State&))
{
    entorno().indiceNombre(false);
    mezcla(state);
    entorno().indiceNombre(true);
}

void BM_PasoAlHistorico(benchmark::State& state)
{
    Entorno& e = entorno();
    for (auto _ : state) {
        state.PauseTiming();
        e.preparaMes();
        state.ResumeTiming();
        if (e.datos->PasoAlHistorico() != LineasMes)
            state.SkipWithError("not every line moved");
    }
}
BENCHMARK(BM_PasoAlHistorico)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same close: count, copy with the month in front, compare, delete, in
// one transaction over both files.
void BM_PasoAlHistoricoSqlite(benchmark::State& state)
{
    Entorno& e = entorno();
    const QByteArray mueve =
        QStringLiteral("INSERT INTO recetash.recetash (Mes, %1) SELECT ?1, %1 FROM recetas.recetas "
                       "WHERE Entrega <> 0 ORDER BY TipoReceta, Paquete, Orden, SOrden")
            .arg(QString::fromLatin1(kCampos))
            .toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        e.preparaMes();
        e.datos->CierraFicheros();
        Raw r(e.dir);
        state.ResumeTiming();
        r.exec("BEGIN IMMEDIATE");
        const qint64 n = r.scalar("SELECT count(*) FROM recetas.recetas WHERE Entrega <> 0");
        sqlite3_stmt* st = r.prepare(mueve.constData());
        sqlite3_bind_int(st, 1, MesActual);
        sqlite3_step(st);
        sqlite3_finalize(st);
        const int movidas = sqlite3_changes(r.h);
        r.exec("DELETE FROM recetas.recetas WHERE Entrega <> 0");
        r.exec("COMMIT");
        if (movidas != n || n != LineasMes)
            state.SkipWithError("not every line moved");
    }
}
BENCHMARK(BM_PasoAlHistoricoSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ActualizaNomenclator(benchmark::State& state)
{
    Entorno& e = entorno();
    for (auto _ : state) {
        state.PauseTiming();
        e.preparaNomenclator();
        state.ResumeTiming();
        e.datos->ActualizaNomenclator();
        if (QFile::exists(e.dir + QStringLiteral("nomen.db")))
            state.SkipWithError("update not applied");
    }
}
BENCHMARK(BM_ActualizaNomenclator)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ActualizaNomenclatorSinIndiceNombre(benchmark::State& state)
{
    sinIndiceNombre(state, BM_ActualizaNomenclator);
}
BENCHMARK(BM_ActualizaNomenclatorSinIndiceNombre)->Unit(benchmark::kMillisecond)->Iterations(5);

// A raw merge: every run starts from the catalogue as made with the update
// in place (not timed); mezcla, in one transaction, gives the articles it
// corrected and added; then the update file is deleted.
void mezclaCruda(benchmark::State& state, const std::function<std::pair<int, int>(Raw&)>& mezcla)
{
    Entorno& e = entorno();
    for (auto _ : state) {
        state.PauseTiming();
        e.preparaNomenclator();
        Raw r(e.dir, {"nomen.db"});
        state.ResumeTiming();
        r.exec("BEGIN IMMEDIATE");
        const auto [corregidos, nuevos] = mezcla(r);
        r.exec("COMMIT");
        r.exec("DETACH DATABASE nomen");
        QFile::remove(e.dir + QStringLiteral("nomen.db"));
        if (corregidos != 34000 || nuevos != 4000)
            state.SkipWithError("merge counts differ");
    }
}

// The same merge row by row, as the module does when a code repeats: find the code, then delete, update or insert
// by the same rules.
void BM_ActualizaNomenclatorSqlite(benchmark::State& state)
{
    const std::string leeSql = "SELECT " + kCamposArticulo + " FROM nomen.nomen";
    const std::string altaSql = "INSERT INTO nomenclator.nomenclator (" + kCamposArticulo +
                                ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, CASE WHEN ?16 THEN ?12 END, "
                                "CASE WHEN ?16 THEN ?13 END, "
                                "CASE WHEN ?16 THEN ?14 END, CASE WHEN ?16 THEN ?15 END)";
    mezclaCruda(state, [&](Raw& r) {
        sqlite3_stmt* lee = r.prepare(leeSql.c_str());
        sqlite3_stmt* busca = r.prepare("SELECT rowid FROM nomenclator.nomenclator WHERE Codigo = ?1");
        sqlite3_stmt* borra = r.prepare("DELETE FROM nomenclator.nomenclator WHERE rowid = ?1");
        sqlite3_stmt* cambia = r.prepare(
            "UPDATE nomenclator.nomenclator SET Nombre = ?2, Familia = ?3, Cicero = ?4, Grupo = ?5, Envases = ?6, "
            "\"Fecha baja\" = ?7, Facturable = ?8, \"Fecha retirada\" = ?9, Estado = ?10, \"Situación\" = ?11, "
            "PVP = CASE WHEN ?16 THEN ?12 ELSE PVP END, PVPRef = CASE WHEN ?16 THEN ?13 ELSE PVPRef END, "
            "PVPB = CASE WHEN ?16 THEN ?14 ELSE PVPB END, PVPM = CASE WHEN ?16 THEN ?15 ELSE PVPM END WHERE rowid = "
            "?1");
        sqlite3_stmt* alta = r.prepare(altaSql.c_str());
        int corregidos = 0, nuevos = 0;
        while (sqlite3_step(lee) == SQLITE_ROW) {
            const qint64 codigo = sqlite3_column_int64(lee, 0);
            const qint64 pvp = sqlite3_column_int64(lee, 11);
            const bool quita = pvp < 0;
            sqlite3_bind_int64(busca, 1, codigo);
            const bool hay = sqlite3_step(busca) == SQLITE_ROW;
            const qint64 id = hay ? sqlite3_column_int64(busca, 0) : 0;
            sqlite3_reset(busca);
            if (quita) {
                if (hay) {
                    sqlite3_bind_int64(borra, 1, id);
                    sqlite3_step(borra);
                    sqlite3_reset(borra);
                }
                continue;
            }
            sqlite3_stmt* st = hay ? cambia : alta;
            sqlite3_bind_int64(st, 1, hay ? id : codigo);
            for (int c = 1; c <= 14; ++c)
                sqlite3_bind_value(st, c + 1, sqlite3_column_value(lee, c));
            sqlite3_bind_int(st, 16, codigo >= 400000 || pvp != 0);
            sqlite3_step(st);
            sqlite3_reset(st);
            ++corregidos;
            nuevos += !hay;
        }
        for (sqlite3_stmt* st : {lee, busca, borra, cambia, alta})
            sqlite3_finalize(st);
        return std::pair{corregidos, nuevos};
    });
}
BENCHMARK(BM_ActualizaNomenclatorSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same merge as three statements (removals, edits, additions), as the
// module does when the update's codes are all different.
void BM_ActualizaNomenclatorSqliteSentencias(benchmark::State& state)
{
    const char* const copia = "Nombre = u.Nombre, Familia = u.Familia, Cicero = u.Cicero, Grupo = u.Grupo, "
                              "Envases = u.Envases, Facturable = u.Facturable, Estado = u.Estado, "
                              "\"Situación\" = u.\"Situación\", \"Fecha baja\" = u.\"Fecha baja\", "
                              "\"Fecha retirada\" = u.\"Fecha retirada\"";
    const QByteArray edita =
        QStringLiteral(
            "UPDATE nomenclator.nomenclator AS n SET %1, PVP = CASE WHEN %2 THEN u.PVP ELSE n.PVP END, "
            "PVPRef = CASE WHEN %2 THEN u.PVPRef ELSE n.PVPRef END, PVPB = CASE WHEN %2 THEN u.PVPB ELSE n.PVPB END, "
            "PVPM = CASE WHEN %2 THEN u.PVPM ELSE n.PVPM END FROM nomen.nomen AS u "
            "WHERE u.PVP >= 0 AND n.Codigo = u.Codigo")
            .arg(QString::fromUtf8(copia), QStringLiteral("(u.Codigo >= 400000 OR u.PVP <> 0)"))
            .toUtf8();
    const std::string altas =
        "INSERT INTO nomenclator.nomenclator (" + kCamposArticulo +
        ") SELECT Codigo, Nombre, Familia, Cicero, Grupo, Envases, \"Fecha baja\", Facturable, \"Fecha retirada\", "
        "Estado, \"Situación\", CASE WHEN Codigo >= 400000 OR PVP <> 0 THEN PVP END, "
        "CASE WHEN Codigo >= 400000 OR PVP <> 0 THEN PVPRef END, CASE WHEN Codigo >= 400000 OR PVP <> 0 THEN PVPB END, "
        "CASE WHEN Codigo >= 400000 OR PVP <> 0 THEN PVPM END FROM nomen.nomen AS u WHERE PVP >= 0 "
        "AND NOT EXISTS (SELECT 1 FROM nomenclator.nomenclator AS n WHERE n.Codigo = u.Codigo)";
    mezclaCruda(state, [&](Raw& r) {
        r.exec("DELETE FROM nomenclator.nomenclator WHERE Codigo IN (SELECT Codigo FROM nomen.nomen WHERE PVP < 0)");
        r.exec(edita.constData());
        const int corregidos = sqlite3_changes(r.h);
        r.exec(altas);
        const int nuevos = sqlite3_changes(r.h);
        return std::pair{corregidos + nuevos, nuevos};
    });
}
BENCHMARK(BM_ActualizaNomenclatorSqliteSentencias)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ActualizaNomenclatorSqliteSentenciasSinIndiceNombre(benchmark::State& state)
{
    sinIndiceNombre(state, BM_ActualizaNomenclatorSqliteSentencias);
}
BENCHMARK(BM_ActualizaNomenclatorSqliteSentenciasSinIndiceNombre)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return benchdatos::corre(argc, argv);
}

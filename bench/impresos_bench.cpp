// The economic summary, the billing summary and the delivery statement of a
// 20,000-line month, each computed and printed to PDF through the print
// dialog (answered "Impresora" once), and each computation alone, side by
// side with the same reads and sums done straight on SQLite.
// Run: nrv_impresos_bench [benchmark flags].
#include "bench/BenchDatos.h"
#include "listings/EstadilloCastrela.h"
#include "listings/Impreso.h"
#include "listings/Impresora.h"
#include "listings/templates/Impresos.h"

#include <QDir>
#include <QPushButton>
#include <sqlite3.h>

#include <array>
#include <map>
#include <random>
#include <string>
#include <tuple>

namespace {

constexpr int Lineas = 20000;
constexpr int Mes = 201006;
// Types and their concepts: 10 and 20 of entity 1, 30 of entity 3, 110
// (mutual) of entity 2, 300 of entity 5.
const int Tipos[] = {10, 20, 30, 110, 300};
const int Conceptos[] = {1, 2, 3, 4, 5};
const int Entidades[] = {1, 1, 3, 2, 5};

// Shared fixture for every benchmark in this file: one folder with a 20,000-line month, five
// prescription types each mapped to its own concept, the default templates and a scripted print
// dialog, built once by entorno().
struct Entorno : benchdatos::Carpeta {
    // Folder that the PDF output is routed to; imprime empties it and counts the PDFs in it.
    QString sink;
    // How many more times the print dialog may print before the responder starts cancelling it;
    // imprime sets it to 1 for each job.
    int trabajos = 0;

    Entorno()
    {
        config->Mes = Mes;
        config->Seguridad = false;
        creaTablas();
        abreDatos();
        // Opens the named table and appends one record per row, setting campos[k] from the row's
        // k-th value; each row must hold at least as many values as campos.
        auto tabla = [&](const char* nombre, const QStringList& campos,
                         const std::vector<std::vector<eng::Value>>& filas) {
            eng::Table t(datos->BaseDeDatos, QString::fromLatin1(nombre));
            t.open();
            for (const auto& f : filas) {
                t.append();
                for (int i = 0; i < campos.size(); ++i)
                    t.field(campos[i]).set(f[std::size_t(i)]);
                t.post();
            }
            t.close();
        };
        tabla("entidades.dbf", {"entidad", "descripcio"},
              {{1, "SERVICIO DE SALUD"}, {2, "MUFACE"}, {3, "ISFAS"}, {5, "OTRA"}});
        std::vector<std::vector<eng::Value>> con, tra, trc;
        // Entry i ties type Tipos[i] to concept Conceptos[i] of entity Entidades[i]; traconce puts
        // types 10, 30 and 300 in group 1 and 20 and 110 in group 2 (1 + i % 2).
        for (int i = 0; i < 5; ++i) {
            con.push_back({Conceptos[i], Entidades[i], i + 1, QStringLiteral("CONCEPTO %1").arg(i + 1),
                           QString::number(Tipos[i])});
            tra.push_back({Tipos[i], Conceptos[i]});
            trc.push_back({Tipos[i], Conceptos[i], 1 + i % 2});
        }
        tabla("concepto.dbf", {"clave", "entidad", "orden", "descripcio", "trs"}, con);
        tabla("trapdt.dbf", {"tr", "concepto"}, tra);
        tabla("traconce.DB", {"tr", "claveconce", "grupo"}, trc);
        tabla("grupo.DB", {"IDGRUPO", "Descripcion"}, {{1, "UNO"}, {2, "DOS"}});
        std::vector<std::vector<eng::Value>> des;
        // 2,000 deduction articles with codes 100000, 100007, 100014 and so on; every fifth is
        // "Si", which the raw economic summary turns into a 4% deduction instead of 7.5%.
        for (int c = 0; c < 2000; ++c)
            des.push_back({100000 + c * 7, c % 5 == 0 ? "Si" : "No"});
        tabla("nomendes.DB", {"codigo", "huerfano"}, des);
        for (int t : Tipos) {
            datos->TipoRec.append();
            datos->TipoRec.field(QStringLiteral("TipoReceta")).set(t);
            datos->TipoRec.field(QStringLiteral("Nombre")).set(QStringLiteral("TIPO %1").arg(t));
            datos->TipoRec.post();
        }
        // Fixed seed, so every run of the program fills the same codes, pack counts and prices.
        std::mt19937 rng(5);
        llena(datos->Recetas, Lineas, [&](int i) {
            // i / 4000 gives each of the five types 4,000 lines; each type has 160 bundles of 25
            // lines with Orden 1 to 25, which is where the 800 (Lineas / 25) bundle rows checked
            // later come from.
            return benchdatos::Campos{{"TipoReceta", Tipos[i / 4000]},
                                      {"Paquete", 1 + (i % 4000) / 25},
                                      {"Orden", 1 + i % 25},
                                      {"Codigo", int(1000000 + rng() % 150000) * 10 + 3},
                                      {"Envases", 1 + int(rng() % 3)},
                                      {"PVP", nrv::Currency::fromRaw(10000 + int(rng() % 500000))},
                                      {"Aport", nrv::Currency::fromRaw(int(rng() % 20000))},
                                      {"Entrega", 1 + i % 2}};
        });
        EscribeImpresosPorDefecto(dir + QStringLiteral("Impresos.dat"));
        sink = dir + QStringLiteral("pdf");
        // Print output goes to the sink folder; imprime relies on this when it counts the PDFs
        // there.
        qputenv("NRV_PRINT_TO_PDF", sink.toUtf8());
        // One printer, "Laser", which is also the default.
        FijaListaImpresoras([] { return QStringList{QStringLiteral("Laser")}; },
                            [] { return QStringLiteral("Laser"); });
        // The print dialog prints once, then is cancelled; the rest is Aceptar.
        nrv::ModalScript::SetResponder([this](const nrv::ModalRequest& r) {
            // The print dialog is the only modal whose answer depends on trabajos: while jobs
            // remain it prints through BImpresora and returns Ok, then it returns Cancel so that a
            // report asking again stops.
            if (r.widget && r.widget == FImpresora.data()) {
                if (trabajos <= 0)
                    return nrv::ModalAnswer{nrv::mrCancel, {}};
                --trabajos;
                FImpresora->show();
                FImpresora->BImpresora->click();
                FImpresora->Close();
                return nrv::ModalAnswer{nrv::mrOk, {}};
            }
            // Every other modal gets result 1, the Aceptar answer.
            return nrv::ModalAnswer{1, {}};
        });
        CreaFImpreso();
        CreaFEstCastrela();
    }
    // Each job prints one PDF; the folder is emptied first.
    void imprime(benchmark::State& state, const std::function<void()>& f)
    {
        // Leftovers from the previous job are removed first, so the count below sees only this
        // job's output.
        QDir(sink).removeRecursively();
        trabajos = 1;
        f();
        // Exactly one PDF is expected: none means the dialog never printed, and more than one
        // means some job printed twice.
        if (QDir(sink).entryList({QStringLiteral("*.pdf")}, QDir::Files).size() != 1)
            state.SkipWithError("no PDF was printed");
    }
};

Entorno& entorno()
{
    // Built on first use and shared by every benchmark; because each benchmark calls this before
    // its loop, the setup is never timed.
    static Entorno e;
    return e;
}

void BM_ResumenEconomicoPdf(benchmark::State& state)
{
    Entorno& e = entorno();
    for (auto _ : state)
        e.imprime(state, [] { FImpreso->Imprimir(tiREconomico, Mes, 2, true, 1); });
    // Counting lines as items makes the report show lines per second, so the PDF, computation-only
    // and raw variants can be compared directly.
    state.SetItemsProcessed(state.iterations() * Lineas);
}
BENCHMARK(BM_ResumenEconomicoPdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ResumenFacturacionPdf(benchmark::State& state)
{
    Entorno& e = entorno();
    for (auto _ : state)
        e.imprime(state, [] { FImpreso->Imprimir(tiRFacturacion, Mes, 2, true, 1); });
    state.SetItemsProcessed(state.iterations() * Lineas);
}
BENCHMARK(BM_ResumenFacturacionPdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EstadilloPdf(benchmark::State& state)
{
    Entorno& e = entorno();
    for (auto _ : state)
        e.imprime(state, [] { FEstCastrela->Listado(Mes, 0); });
    state.SetItemsProcessed(state.iterations() * Lineas);
}
BENCHMARK(BM_EstadilloPdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- the computations alone, and the same on raw SQLite ----

void BM_ResumenEconomicoCalculo(benchmark::State& state)
{
    // Called only for its side effects: the data and FImpreso exist after it.
    entorno();
    for (auto _ : state)
        FImpreso->AcumulaResEco(Mes, 2, true, 1);
    // Checks only the last iteration's result: five rows, one per (entity, concept), the same
    // figure BM_CrudoResumenEconomico expects.
    if (FImpreso->MT.recordCount() != 5)
        state.SkipWithError("unexpected rows");
    state.SetItemsProcessed(state.iterations() * Lineas);
}
BENCHMARK(BM_ResumenEconomicoCalculo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ResumenFacturacionCalculo(benchmark::State& state)
{
    entorno();
    for (auto _ : state)
        FImpreso->AcumulaPares(Mes, 2, true, 1);
    // One row per (type, bundle): 5 types times 160 bundles is 800.
    if (FImpreso->mtPares.recordCount() != Lineas / 25)
        state.SkipWithError("unexpected rows");
    state.SetItemsProcessed(state.iterations() * Lineas);
}
BENCHMARK(BM_ResumenFacturacionCalculo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EstadilloCalculo(benchmark::State& state)
{
    entorno();
    for (auto _ : state)
        FEstCastrela->Prepara(Mes, 0);
    if (FEstCastrela->mtRecetas.recordCount() != 5)
        state.SkipWithError("unexpected rows");
    state.SetItemsProcessed(state.iterations() * Lineas);
}
BENCHMARK(BM_EstadilloCalculo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// What Prepara spends beyond its SQL: reading the template from the store.
void BM_LeeImpresoEstadillo(benchmark::State& state)
{
    entorno();
    // A single Report is reused, so each iteration measures only the reading of the template into
    // it.
    nrv::report::Report r;
    for (auto _ : state)
        LeeImpreso(QStringLiteral("Estadillo"), r);
}
BENCHMARK(BM_LeeImpresoEstadillo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The raw side opens the table files itself; the concepts, small dBase
// tables, go into a temporary SQLite table once.
struct Crudo {
    sqlite3* db = nullptr;
    Crudo()
    {
        const QString dir = entorno().dir;
        sqlite3_open_v2((dir + QStringLiteral("recetas.DB")).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        exec(("ATTACH '" + (dir + QStringLiteral("traconce.DB")).toStdString() + "' AS tc").c_str());
        exec(("ATTACH '" + (dir + QStringLiteral("nomendes.DB")).toStdString() + "' AS nd").c_str());
        exec("CREATE TEMP TABLE concepto(clave INTEGER PRIMARY KEY, entidad INTEGER, orden INTEGER, descripcio TEXT)");
        for (int i = 0; i < 5; ++i)
            exec(("INSERT INTO concepto VALUES(" + std::to_string(Conceptos[i]) + "," + std::to_string(Entidades[i]) +
                  "," + std::to_string(i + 1) + ",'CONCEPTO')")
                     .c_str());
    }
    ~Crudo() { sqlite3_close(db); }
    // Runs SQL without a callback; its return code is not looked at.
    void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

Crudo& crudo()
{
    // Created on first use, after entorno() has built the files it opens.
    static Crudo c;
    return c;
}

// The lines in key order with the deduction article looked up per line,
// summed per (entity, concept).
void BM_CrudoResumenEconomico(benchmark::State& state)
{
    sqlite3* db = crudo().db;
    // Type to concept and concept to entity, the same mapping the dBase tables hold, so each line
    // finds its summary row without a join.
    std::map<int, int> concepto, entidad;
    for (int i = 0; i < 5; ++i) {
        concepto[Tipos[i]] = Conceptos[i];
        entidad[Conceptos[i]] = Entidades[i];
    }
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_stmt* des = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT TipoReceta, Paquete, Orden, Codigo, Envases, PVP, Aport, PVPRef, AportC, Entrega "
                           "FROM recetas ORDER BY TipoReceta, Paquete, Orden, SOrden",
                           -1, &st, nullptr);
        sqlite3_prepare_v2(db, "SELECT huerfano FROM nd.nomendes WHERE codigo = ?", -1, &des, nullptr);
        // Per (entity, concept): [0] prescriptions, [1] PVP times packs, [2] Aport, [3] PVPRef,
        // [4] AportC, [5] deduction.
        std::map<std::pair<int, int>, std::array<long long, 6>> filas;
        // Last (type, bundle, order) counted; because rows come in key order, the lines of one
        // prescription are adjacent and it is counted once.
        std::tuple<int, int, int> contada{-1, -1, -1};
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Lines with Entrega above 2 are left out of every sum.
            if (sqlite3_column_int(st, 9) > 2)
                continue;
            const std::tuple<int, int, int> t{sqlite3_column_int(st, 0), sqlite3_column_int(st, 1),
                                              sqlite3_column_int(st, 2)};
            // operator[] would insert concept 0 for a type missing from the map; every generated
            // type is present.
            const int c = concepto[std::get<0>(t)];
            const int en = entidad[c];
            auto& f = filas[{en, c}];
            if (t != contada) {
                ++f[0];
                contada = t;
            }
            // Raw price times packs: PVP 10000 with 3 packs gives 30000.
            const long long valor = sqlite3_column_int64(st, 5) * sqlite3_column_int(st, 4);
            f[1] += valor;
            f[2] += sqlite3_column_int64(st, 6);
            f[3] += sqlite3_column_int64(st, 7);
            f[4] += sqlite3_column_int64(st, 8);
            // The last digit of the code is dropped before the lookup: 10000003 is looked up as
            // 1000000.
            sqlite3_bind_int(des, 1, sqlite3_column_int(st, 3) / 10);
            if (sqlite3_step(des) == SQLITE_ROW) {
                const bool si = std::string(reinterpret_cast<const char*>(sqlite3_column_text(des, 0))) == "Si";
                // With valor 30000, "Si" gives 30000 * 4 / 100 = 1200 and anything else 30000 * 75
                // / 1000 = 2250; integer division truncates.
                f[5] += si ? valor * 4 / 100 : valor * 75 / 1000;
            }
            sqlite3_reset(des);
        }
        sqlite3_finalize(des);
        sqlite3_finalize(st);
        // Each of the five types maps to a different concept, so five rows are expected.
        if (filas.size() != 5)
            state.SkipWithError("unexpected rows");
    }
    state.SetItemsProcessed(state.iterations() * Lineas);
}
BENCHMARK(BM_CrudoResumenEconomico)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The lines in key order summed per consecutive (type, bundle).
void BM_CrudoResumenFacturacion(benchmark::State& state)
{
    sqlite3* db = crudo().db;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT TipoReceta, Paquete, Orden, Codigo, Envases, PVP, Entrega FROM recetas "
                           "ORDER BY TipoReceta, Paquete, Orden, SOrden",
                           -1, &st, nullptr);
        // Per bundle, in order: type, bundle, prescriptions, code sum, amount.
        std::vector<std::array<long long, 5>> filas;
        std::tuple<int, int, int> contada{-1, -1, -1};
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (sqlite3_column_int(st, 6) > 2)
                continue;
            const int tipo = sqlite3_column_int(st, 0), paquete = sqlite3_column_int(st, 1);
            // A new row starts whenever type or bundle changes, which is only correct because the
            // ORDER BY keeps a bundle's lines together.
            if (filas.empty() || filas.back()[0] != tipo || filas.back()[1] != paquete)
                filas.push_back({tipo, paquete, 0, 0, 0});
            auto& f = filas.back();
            const std::tuple<int, int, int> t{tipo, paquete, sqlite3_column_int(st, 2)};
            if (t != contada) {
                ++f[2];
                contada = t;
            }
            const long long codigo = sqlite3_column_int64(st, 3), envases = sqlite3_column_int(st, 4);
            // Code 10001233 with 2 packs adds (1233 / 10) * 2 = 246.
            f[3] += ((codigo % 10000) / 10) * envases;
            f[4] += sqlite3_column_int64(st, 5) * envases;
        }
        sqlite3_finalize(st);
        if (filas.size() != size_t(Lineas / 25))
            state.SkipWithError("unexpected rows");
    }
    state.SetItemsProcessed(state.iterations() * Lineas);
}
BENCHMARK(BM_CrudoResumenFacturacion)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The statement's two grouped selects: the lines summed by type, then by
// concept.
void BM_CrudoEstadillo(benchmark::State& state)
{
    sqlite3* db = crudo().db;
    // The first select covers types below 110 or from 300 up (10, 20, 30, 300) and counts lines as
    // prescriptions. The second covers 110 to 299 (here 110), taking max(orden) as the
    // prescription count, fixing group 2 and leaving the code sum 0. codigo - (codigo/10000)*10000
    // is codigo % 10000 for non-negative codes.
    const char* const sqls[] = {
        "select grupo, concepto.entidad, concepto.orden, concepto.descripcio, sum(rec.TotalRecetas), "
        "sum(rec.Precintos), "
        "sum(rec.TotalPVP), sum(rec.SumaCodigos) "
        "from (select tiporeceta, count(codigo) as TotalRecetas, sum(envases) as Precintos, sum(pvp*envases) as "
        "TotalPVP, "
        "sum(((codigo -(codigo/10000)*10000)/10)* Envases) as SumaCodigos from recetas as rec "
        "where (tiporeceta< 110 or tiporeceta>= 300) group by tiporeceta) as rec, tc.traconce as traconce, concepto "
        "where rec.tiporeceta= traconce.tr and traconce.claveconce= concepto.clave "
        "group by grupo, concepto.entidad, concepto.orden, concepto.descripcio order by grupo, concepto.entidad, "
        "concepto.orden",
        "select 2 as grupo, concepto.entidad, concepto.orden, concepto.descripcio, max(rec.TotalRecetas), "
        "sum(rec.Precintos), sum(rec.TotalPVP), 0 "
        "from (select tiporeceta, max(rec.orden) as TotalRecetas, sum(envases) as Precintos, sum(pvp*envases) as "
        "TotalPVP "
        "from recetas as rec where (rec.tiporeceta>= 110 and rec.tiporeceta< 300) group by tiporeceta) as rec, "
        "tc.traconce as traconce, concepto "
        "where rec.tiporeceta= traconce.tr and traconce.claveconce= concepto.clave "
        "group by grupo, concepto.entidad, concepto.orden, concepto.descripcio order by grupo, concepto.entidad, "
        "concepto.orden"};
    for (auto _ : state) {
        int filas = 0;
        for (const char* sql : sqls) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) {
                ++filas;
                // Reads column 6, TotalPVP, so the row's values are actually fetched.
                benchmark::DoNotOptimize(sqlite3_column_int64(st, 6));
            }
            sqlite3_finalize(st);
        }
        // The four types of the first select give four rows and type 110 gives one, five in all.
        if (filas != 5)
            state.SkipWithError("unexpected rows");
    }
    state.SetItemsProcessed(state.iterations() * Lineas);
}
BENCHMARK(BM_CrudoEstadillo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return benchdatos::corre(argc, argv);
}

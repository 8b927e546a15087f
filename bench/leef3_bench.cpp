// The legacy history import: 500,000 records of the previous version's
// FACAR.DBF (25 months of 20,000 lines, with FACRE.DBF for the deliveries)
// into an empty history through the import window, beside a raw SQLite
// insert of the same rows, already in memory, one transaction per month,
// and beside the same work done straight on the files and SQLite: both
// tables read with stdio, the months the history holds left alone, each
// record's fields read and checked, its key looked up as the engine looks
// up a key with a blank field, the row inserted. Emptying the history
// before each run is not timed.
// Run: nrv_leef3_bench [benchmark flags].
#include "app/LeeF3.h"
#include "bench/BenchDatos.h"
#include "bench/RawSqlite.h"
#include "engine/DbfFile.h"
#include "platform/Application.h"

#include <QDir>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using benchdatos::Raw;

// 500,000 records at PorMes a month make 25 periods, with k running from 0 to 24. Every benchmark
// checks the history's row count against this total.
constexpr int Registros = 500000;
constexpr int PorMes = 20000;

// One history row as the import stores it.
struct Fila {
    // mes is year and month as yyyymm (199601 for the first period). paquete runs 1 to 800 within
    // a month, orden 1 to 25 within a group, codigo 600000 to 639999, and entrega is 1 or 2.
    int mes, paquete, orden, codigo, entrega;
    // The name's UTF-8 bytes, bound straight to the insert in BM_LeeHistoricoSqlite.
    QByteArray nombre;
    qint64 pvp, aport; // ten-thousandths of a peseta
};

// Built once by entorno() and shared by the three benchmarks. It writes both old tables and keeps
// the same rows, already converted, in filas.
struct Entorno : benchdatos::Carpeta {
    // Folder of the old tables, ending in a slash so that table names are appended to it.
    QString viejo;
    // filas is in file order, so each month's rows are contiguous. BM_LeeHistoricoSqlite relies on
    // this to open one transaction per month.
    std::vector<Fila> filas;
    // The import window, made once after the tables exist and reused by every run.
    TFLeeF3* ventana = nullptr;

    Entorno()
    {
        // The application object must exist before the window, which is constructed with
        // nrv::Application.
        new nrv::TApplication();
        creaTablas();
        abreDatos();
        viejo = dir + QStringLiteral("norve3/");
        QDir().mkpath(viejo);
        // FACATCOD is left blank in every record; the article code travels as text in FACARCODFA.
        auto ar = eng::DbfFile::create(viejo + QStringLiteral("FACAR.DBF"), {{"FACTVTIPOV", 'N', 4, 0},
                                                                             {"FACARNGRUP", 'C', 4, 0},
                                                                             {"FACARPERIO", 'C', 5, 0},
                                                                             {"FACARNORD", 'C', 2, 0},
                                                                             {"FACATCOD", 'F', 12, 2},
                                                                             {"FACATNOM", 'C', 30, 0},
                                                                             {"FACATPVP", 'F', 12, 2},
                                                                             {"FACARUNI", 'N', 4, 0},
                                                                             {"FACARAPORT", 'F', 12, 2},
                                                                             {"FACTATIPO", 'C', 2, 0},
                                                                             {"FACARREQUI", 'C', 2, 0},
                                                                             {"FACARCLASE", 'C', 1, 0},
                                                                             {"FACARMODIF", 'C', 1, 0},
                                                                             {"FACARCODFA", 'C', 6, 0}});
        // FACRE holds one record per group and period, with that group's delivery number in
        // FACRENUMEN.
        auto re = eng::DbfFile::create(viejo + QStringLiteral("FACRE.DBF"), {{"FACARNGRUP", 'C', 4, 0},
                                                                             {"FACARPERIO", 'C', 5, 0},
                                                                             {"FACTVTIPOV", 'N', 4, 0},
                                                                             {"FACRENOMTV", 'C', 20, 0},
                                                                             {"FACRENUMRE", 'N', 4, 0},
                                                                             {"FACRENUMEN", 'C', 1, 0},
                                                                             {"FACRENUMOR", 'C', 2, 0},
                                                                             {"FACRENUMFA", 'N', 4, 0}});
        filas.reserve(Registros);
        for (int i = 0; i < Registros; ++i) {
            // k is the month index: i = 45,000 gives k = 2.
            const int k = i / PorMes;
            // The period as MM/YY: k = 13 gives month 1 + 13 % 12 = 2 and year 96 + 1 = 97, so
            // "02/97".
            const QString perio = QStringLiteral("%1/%2").arg(1 + k % 12, 2, 10, QLatin1Char('0')).arg(96 + k / 12);
            // 25 lines per group and 800 groups per month. For i = 45,000: 45,000 % 20,000 =
            // 5,000, then 5,000 / 25 + 1 = 201.
            const int paquete = 1 + (i % PorMes) / 25;
            const int orden = 1 + i % 25;
            const QString grupo = QStringLiteral("%1").arg(paquete, 4, 10, QLatin1Char('0'));
            // Groups alternate deliveries: group 201 gets 2 and group 202 gets 1.
            const int entrega = 1 + paquete % 2;
            // Only the first line of each group writes a FACRE record, giving 800 per month and
            // 20,000 in all.
            if (orden == 1)
                re->appendRecord({grupo, perio, 10, QStringLiteral("ORDINARIAS"), 25, QString::number(entrega),
                                  QStringLiteral("01"), 1});
            // The accented letter makes the name non-ASCII. Names and codes repeat every 40,000
            // records.
            const QString nombre = QStringLiteral("ARTÍCULO %1").arg(i % 40000);
            const int codigo = 600000 + i % 40000;
            // Prices run from 100 to 3,099, with a contribution of 40 percent, e.g. 101 and 40.4.
            const double pvp = 100 + i % 3000, aport = (100 + i % 3000) * 0.4;
            // Values follow FACAR's column order. The blank braces leave FACATCOD, FACTATIPO,
            // FACARREQUI, FACARCLASE and FACARMODIF empty.
            ar->appendRecord({10,
                              grupo,
                              perio,
                              QStringLiteral("%1").arg(orden, 2, 10, QLatin1Char('0')),
                              {},
                              nombre,
                              pvp,
                              1,
                              aport,
                              {},
                              {},
                              {},
                              {},
                              QString::number(codigo)});
            // The same month as yyyymm: k = 13 gives 199600 + 100 + 2 = 199702, matching "02/97".
            // Money is scaled to ten-thousandths, so 101 becomes 1,010,000.
            filas.push_back({199600 + (k / 12) * 100 + 1 + k % 12, paquete, orden, codigo, entrega, nombre.toUtf8(),
                             qint64(pvp * 10000), qint64(aport * 10000)});
        }
        // Created last, once the tables are written and the data is open.
        ventana = new TFLeeF3(nrv::Application);
    }

    // Empties the history through its own raw connection, so every run imports into an empty
    // history. Callers pause timing around it.
    void vacia() const
    {
        Raw r(dir);
        r.exec("DELETE FROM recetash.recetash");
    }
    // Row count of the history, compared with Registros after each run.
    qint64 cuenta() const { return Raw(dir).scalar("SELECT count(*) FROM recetash.recetash"); }
};

Entorno& entorno()
{
    // A function-local static: the files are written on the first benchmark's call, before its
    // timed loop, and reused by the others.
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
        // Only the window's import is timed. It reads FACAR.DBF from the given path and writes the
        // history.
        e.ventana->Pasa(e.viejo + QStringLiteral("FACAR.DBF"));
        state.PauseTiming();
        // A run counts only if every record arrived and the window listed no error.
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
        // Preparing the insert is part of the timed work. TipoReceta, Envases and Moneda are
        // constants because every record carries the same values.
        sqlite3_stmt* st =
            r.prepare("INSERT INTO recetash.recetash (Mes, TipoReceta, Paquete, Orden, Codigo, Nombre, "
                      "PVP, Envases, Entrega, Aport, Moneda) VALUES (?1, 10, ?2, ?3, ?4, ?5, ?6, 1, ?7, ?8, 'P')");
        // mes 0 means no transaction is open yet. Because filas keeps each month together, this
        // gives 25 transactions.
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
            // SQLITE_STATIC is enough because f.nombre outlives the step and the statement is
            // reset before the next bind.
            sqlite3_bind_text(st, 5, f.nombre.constData(), int(f.nombre.size()), SQLITE_STATIC);
            sqlite3_bind_int64(st, 6, f.pvp);
            sqlite3_bind_int(st, 7, f.entrega);
            sqlite3_bind_int64(st, 8, f.aport);
            // A failed insert marks the run as failed with SQLite's message.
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

// ---- the same work straight on the files ----

// A dBase table read whole with stdio: its records and the offset and
// length of each named field.
struct Dbf {
    // The whole file. fila and campo return pointers and views into it, which stay valid while the
    // Dbf lives.
    std::string bytes;
    // Read from the header: cabecera is the header length, registro the length of one record, and
    // registros the record count.
    size_t cabecera = 0, registro = 0, registros = 0;
    // Maps each field name to its byte offset within a record and its length.
    std::unordered_map<std::string, std::pair<size_t, size_t>> campos;

    explicit Dbf(const std::string& ruta)
    {
        std::FILE* f = std::fopen(ruta.c_str(), "rb");
        if (!f)
            throw std::runtime_error("open " + ruta);
        char buf[1 << 16];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            bytes.append(buf, n);
        std::fclose(f);
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
        // The record count is a little-endian 32-bit value at bytes 4 to 7. The top byte is
        // widened to size_t before its shift.
        registros = b[4] | (b[5] << 8) | (b[6] << 16) | (size_t(b[7]) << 24);
        // Header length is at bytes 8 and 9 and record length at bytes 10 and 11, both
        // little-endian.
        cabecera = b[8] | (b[9] << 8);
        registro = b[10] | (b[11] << 8);
        // A file shorter than its header plus all the records it claims is refused.
        if (bytes.size() < cabecera + registros * registro)
            throw std::runtime_error("short " + ruta);
        // Offsets start at 1 because byte 0 of each record is the deletion flag, '*' for a deleted
        // record.
        size_t at = 1;
        // Field descriptors are 32 bytes each, starting at offset 32, and end at a 0x0D byte or at
        // the end of the header.
        for (size_t d = 32; d + 32 <= cabecera && b[d] != 0x0D; d += 32) {
            // The name takes up to 11 bytes, stopping at a NUL. Byte 16 of the descriptor is the
            // field length, and a repeated name keeps the later offset.
            campos[std::string(bytes.data() + d, strnlen(bytes.data() + d, 11))] = {at, b[d + 16]};
            at += b[d + 16];
        }
    }
    const char* fila(size_t i) const { return bytes.data() + cabecera + i * registro; }
    // The field's bytes without surrounding blanks.
    std::string_view campo(const char* fila, const std::pair<size_t, size_t>& c) const
    {
        // Leading blanks and trailing blanks or NULs are dropped, so "  201 " reads as "201". An
        // all-blank field gives an empty view.
        std::string_view v(fila + c.first, c.second);
        while (!v.empty() && (v.front() == ' '))
            v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\0'))
            v.remove_suffix(1);
        return v;
    }
};

// The number that is the whole of t, as parse reads it, or false.
template <class T, class Parse>
bool numero(std::string_view t, T& v, Parse parse)
{
    // Empty text is not a number, and the 30-byte limit leaves room in buf for the terminating
    // NUL.
    if (t.empty() || t.size() > 30)
        return false;
    char buf[32];
    std::memcpy(buf, t.data(), t.size());
    buf[t.size()] = 0;
    char* fin = nullptr;
    // Cleared so that an out-of-range value, which strtol and strtod report through errno, is
    // caught.
    errno = 0;
    v = parse(buf, &fin);
    // The parse must consume every character: "12a" and "1 2" fail, while "12" passes.
    return errno == 0 && *fin == 0;
}

bool entero(std::string_view t, long& v)
{
    return numero(t, v, [](const char* b, char** fin) { return std::strtol(b, fin, 10); });
}

bool real(std::string_view t, double& v)
{
    // Infinities and NaN, which strtod accepts as text, are refused.
    return numero(t, v, [](const char* b, char** fin) { return std::strtod(b, fin); }) && std::isfinite(v);
}

void BM_LeeHistoricoCrudo(benchmark::State& state)
{
    Entorno& e = entorno();
    const std::string carpeta = e.viejo.toStdString();
    // One Windows-1252 to UTF-8 converter serves all runs and is closed after the loop.
    iconv_t cp = iconv_open("UTF-8", "WINDOWS-1252");
    for (auto _ : state) {
        state.PauseTiming();
        e.vacia();
        Raw r(e.dir);
        state.ResumeTiming();
        // Months the history already holds are left alone. After vacia the set is empty, but the
        // query is still timed like the rest.
        std::set<long> meses;
        sqlite3_stmt* hay = r.prepare("SELECT DISTINCT Mes FROM recetash.recetash");
        while (sqlite3_step(hay) == SQLITE_ROW)
            meses.insert(sqlite3_column_int(hay, 0));
        sqlite3_finalize(hay);

        // FACRE is read first because each FACAR record's delivery is found through it.
        const Dbf re(carpeta + "FACRE.DBF");
        const auto rGrupo = re.campos.at("FACARNGRUP"), rPerio = re.campos.at("FACARPERIO"),
                   rTipo = re.campos.at("FACTVTIPOV"), rEntrega = re.campos.at("FACRENUMEN");
        std::unordered_map<std::string, std::string> entregas;
        for (size_t i = 0; i < re.registros; ++i) {
            const char* f = re.fila(i);
            if (*f == '*')
                continue;
            long tipo = 0;
            // A blank type reads as 0; only a non-blank type that does not read fails the run.
            if (!entero(re.campo(f, rTipo), tipo) && !re.campo(f, rTipo).empty())
                state.SkipWithError("a group type that does not read");
            // The key is period, type and group, as in "02/97|10|0201". try_emplace keeps the
            // first record of a repeated key.
            std::string k(re.campo(f, rPerio));
            k += '|' + std::to_string(tipo) + '|';
            k += re.campo(f, rGrupo);
            entregas.try_emplace(std::move(k), re.campo(f, rEntrega));
        }

        const Dbf ar(carpeta + "FACAR.DBF");
        const auto cTipo = ar.campos.at("FACTVTIPOV"), cGrupo = ar.campos.at("FACARNGRUP"),
                   cPerio = ar.campos.at("FACARPERIO"), cOrden = ar.campos.at("FACARNORD"),
                   cNombre = ar.campos.at("FACATNOM"), cPvp = ar.campos.at("FACATPVP"), cUni = ar.campos.at("FACARUNI"),
                   cAport = ar.campos.at("FACARAPORT"), cCodigo = ar.campos.at("FACARCODFA");
        // The periods must come one after the other for one pass.
        std::set<std::string> vistos;
        // ultimo views bytes of ar, which lives for the whole pass.
        std::string_view ultimo;
        for (size_t i = 0; i < ar.registros; ++i) {
            const char* f = ar.fila(i);
            if (*f == '*')
                continue;
            const std::string_view p = ar.campo(f, cPerio);
            // A change to a period already seen fails the run: "01/96", "02/96", "01/96" fails at
            // the third.
            if (p != ultimo && !vistos.insert(std::string(p)).second)
                state.SkipWithError("months not contiguous");
            ultimo = p;
        }

        // A row found means the record's key is already in the history. SOrden IS NULL matches the
        // blank sub-order field.
        sqlite3_stmt* clave = r.prepare("SELECT rowid FROM recetash.recetash WHERE Mes = ?1 AND TipoReceta = ?2 AND "
                                        "Paquete = ?3 AND Orden = ?4 AND SOrden IS NULL AND rowid <> 0 LIMIT 1");
        sqlite3_stmt* mete =
            r.prepare("INSERT INTO recetash.recetash (Mes, TipoReceta, Paquete, Orden, Codigo, Nombre, "
                      "PVP, Envases, Entrega, Aport, Moneda) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
                      "?9, ?10, 'P')");
        // Whole raw records that fail a check or repeat a key; any entry here fails the run.
        std::vector<std::string> rechazos;
        // State of the current period: its text, its yyyymm value, whether its month is skipped
        // and whether its transaction is open.
        std::string_view perio;
        long mes = 0;
        bool salta = false, abierta = false;
        std::string nombre;
        for (size_t i = 0; i < ar.registros; ++i) {
            const char* f = ar.fila(i);
            if (*f == '*')
                continue;
            // A new period, or record 0, closes the previous month's transaction and starts the
            // next one.
            if (ar.campo(f, cPerio) != perio || i == 0) {
                if (abierta)
                    r.exec("COMMIT");
                abierta = false;
                perio = ar.campo(f, cPerio);
                long mm = 0, yy = 0;
                // MM/YY becomes yyyymm, with years under 50 in the 2000s. "02/97" gives 190000 +
                // 9700 + 2 = 199702 and "03/02" gives 200203; anything else gives 0.
                mes = perio.size() == 5 && entero(perio.substr(0, 2), mm) && entero(perio.substr(3, 2), yy) &&
                              mm >= 1 && mm <= 12
                          ? (yy < 50 ? 2000 : 1900) * 100 + yy * 100 + mm
                          : 0;
                // A month of 0 is never skipped, so its records go on and are rejected by the
                // field check.
                salta = mes && meses.count(mes);
                if (!salta) {
                    r.exec("BEGIN IMMEDIATE");
                    abierta = true;
                }
            }
            if (salta)
                continue;
            long tipo = 0, paquete = 0, orden = 0, codigo = 0, uni = 0;
            double pvp = 0, aport = 0;
            const std::string_view grupo = ar.campo(f, cGrupo);
            // Every numeric field must read. Since entero refuses empty text, a blank type, group,
            // order, code, units or price rejects the record.
            const bool lee = mes && entero(ar.campo(f, cTipo), tipo) && entero(grupo, paquete) &&
                             entero(ar.campo(f, cOrden), orden) && entero(ar.campo(f, cCodigo), codigo) &&
                             real(ar.campo(f, cPvp), pvp) && entero(ar.campo(f, cUni), uni) &&
                             real(ar.campo(f, cAport), aport);
            std::string k(perio);
            k += '|' + std::to_string(tipo) + '|';
            k += grupo;
            const auto en = entregas.find(k);
            long entrega = 0;
            // A group missing from FACRE, or one with a blank delivery, stores 0. A delivery that
            // does not read rejects the record.
            if (!lee || (en != entregas.end() && !en->second.empty() && !entero(en->second, entrega))) {
                rechazos.emplace_back(f, ar.registro);
                continue;
            }
            // Types above 900 are brought back below it: 910 becomes 10.
            const long t = tipo > 900 ? tipo % 900 : tipo;
            sqlite3_bind_int(clave, 1, int(mes));
            sqlite3_bind_int(clave, 2, int(t));
            sqlite3_bind_int(clave, 3, int(paquete));
            sqlite3_bind_int(clave, 4, int(orden));
            // The key is looked up before insertion, so a record repeating a row stored earlier in
            // this month or a previous one is rejected.
            const bool repetida = sqlite3_step(clave) == SQLITE_ROW;
            sqlite3_reset(clave);
            if (repetida) {
                rechazos.emplace_back(f, ar.registro);
                continue;
            }
            // The name in UTF-8 from the table's Windows-1252.
            std::string_view n(f + cNombre.first, cNombre.second);
            // Only trailing blanks and NULs are cut here; leading blanks stay part of the name.
            while (!n.empty() && (n.back() == ' ' || n.back() == '\0'))
                n.remove_suffix(1);
            // A Windows-1252 byte takes at most 3 bytes in UTF-8, so three times the length always
            // leaves room.
            nombre.resize(n.size() * 3);
            // iconv takes its input as a non-const char**.
            char* in = const_cast<char*>(n.data());
            char* out = nombre.data();
            size_t quedan = n.size(), sitio = nombre.size();
            iconv(cp, &in, &quedan, &out, &sitio);
            // The unused space is dropped: "ARTÍCULO 5" is 10 bytes and writes 11 into a 30-byte
            // buffer, leaving 19 free and a size of 11.
            nombre.resize(nombre.size() - sitio);
            sqlite3_bind_int(mete, 1, int(mes));
            sqlite3_bind_int(mete, 2, int(t));
            sqlite3_bind_int(mete, 3, int(paquete));
            sqlite3_bind_int(mete, 4, int(orden));
            sqlite3_bind_int(mete, 5, int(codigo));
            // An empty name is stored as NULL.
            if (nombre.empty())
                sqlite3_bind_null(mete, 6);
            else
                sqlite3_bind_text(mete, 6, nombre.data(), int(nombre.size()), SQLITE_STATIC);
            // Rounded rather than truncated, so a value such as 40.4 becomes 404000 even when the
            // floating product falls just below it.
            sqlite3_bind_int64(mete, 7, std::llround(pvp * 10000));
            sqlite3_bind_int(mete, 8, int(uni));
            sqlite3_bind_int(mete, 9, int(entrega));
            sqlite3_bind_int64(mete, 10, std::llround(aport * 10000));
            if (sqlite3_step(mete) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(r.h));
            sqlite3_reset(mete);
        }
        // The last month's transaction is still open when the loop ends.
        if (abierta)
            r.exec("COMMIT");
        sqlite3_finalize(clave);
        sqlite3_finalize(mete);
        state.PauseTiming();
        // The run counts only if all 500,000 rows are in the history and nothing was rejected.
        if (e.cuenta() != Registros || !rechazos.empty())
            state.SkipWithError("not every record imported");
        state.ResumeTiming();
    }
    iconv_close(cp);
}
BENCHMARK(BM_LeeHistoricoCrudo)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return benchdatos::corre(argc, argv);
}

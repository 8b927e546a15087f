// A backup of a data folder with a 1,000,000-line history and its restore,
// through the backup window's buttons, beside the same files packed with
// "zip -9", unpacked with "unzip", copied with "cp", and copied with
// SQLite's online backup (the raw side). Each reports MB/s of the files'
// bytes. Every message is answered Yes / Aceptar.
// Run: nrv_copia_bench [benchmark flags].
#include "app/Fondo.h"
#include "bench/BenchDatos.h"
#include "bench/RawSqlite.h"
#include "common/Copia.h"
#include "common/Dialogo.h"
#include "platform/Application.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

namespace {

using benchdatos::serie;

// The history spans 50 months of 20,000 lines; month index m = i / 20000 gives Mes 199001 + m / 12
// * 100 + m % 12, e.g. m = 13 gives 199102.
constexpr int LineasHistoria = 1000000;
constexpr int LineasMes = 20000;

// Throws with SQLite's message and the statement, so a failed setup stops with its cause.
void exec(sqlite3* h, const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string e = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(e + " in " + sql);
    }
}

struct Entorno : benchdatos::Carpeta {
    // Holds the backup medium and the outputs of the external tools, outside the data folder.
    QTemporaryDir otros;
    // Total size of the backed-up files, the base for every MB/s figure.
    qint64 bytes = 0;
    QStringList ficheros;
    QString ultimo; // the last message shown

    Entorno()
    {
        creaTablas();
        sqlite3* h = nullptr;
        // Main database is a separate session file; the history and current lines files are
        // attached as h and r.
        sqlite3_open((dir + QStringLiteral("Net/raw.ses")).toUtf8().constData(), &h);
        exec(h, "PRAGMA journal_mode=DELETE");
        exec(h, ("ATTACH DATABASE '" + (dir + QStringLiteral("recetash.db")).toStdString() + "' AS h"));
        exec(h, ("ATTACH DATABASE '" + (dir + QStringLiteral("recetas.DB")).toStdString() + "' AS r"));
        // Both inserts go in one transaction, so 1,020,000 rows are committed once.
        exec(h, "BEGIN");
        // Types 10 to 13 in blocks of 5,000, bundles of 25 lines, delivery alternating 1 and 2;
        // the PVP varies with i % 977.
        exec(h, serie(LineasHistoria) +
                    "INSERT INTO h.recetash (Mes, TipoReceta, Paquete, Orden, SOrden, Codigo, Nombre, Familia, PVP, "
                    "PVPRef, Cicero, Envases, Situacion, Entrega, Aport, AportC, Moneda, PB) "
                    "SELECT 199001 + (i / 20000) / 12 * 100 + (i / 20000) % 12, 10 + (i % 20000) / 5000, "
                    "1 + (i % 5000) / 25, 1 + i % 25, i + 1, 6000000 + i % 40000, 'ARTICULO ' || (i % 40000), 1, "
                    "123400 + i % 977, 0, 0, 1, 'AB', 1 + i % 2, 40000, 0, 'E', 0 FROM c");
        // The current month: 20,000 lines with the same layout of type, bundle and order.
        exec(h, serie(LineasMes) +
                    "INSERT INTO r.recetas (TipoReceta, Paquete, Orden, Codigo, Nombre, Familia, PVP, PVPRef, Cicero, "
                    "Envases, Situacion, Entrega, Aport, AportC, Moneda, PB) "
                    "SELECT 10 + i / 5000, 1 + (i % 5000) / 25, 1 + i % 25, 6000000 + i % 40000, 'ARTICULO ' || i, 1, "
                    "123400, 0, 0, 1, 'AB', 1 + i % 2, 40000, 0, 'E', 0 FROM c");
        exec(h, "COMMIT");
        // Closed before the data module opens the same files.
        sqlite3_close(h);
        new nrv::TApplication();
        config->Nombre = QStringLiteral("Farmacia");
        config->NumeroFarmacia = 123;
        // The medium folder; the backup benchmark checks it for infos.txt.
        config->Disco = otros.filePath(QStringLiteral("medio"));
        config->Escribe();
        abreDatos();
        // The application's table names the window and hooks the data module in.
        if (!TFondo::NombresCarga().contains(QStringLiteral("FCopia")) || !TFCopia::SueltaTablas)
            throw std::runtime_error("the application's backup hooks are missing");
        // Replaces the folder's responder: every message is recorded in ultimo and answered Yes,
        // so a failed pass can report the last text shown.
        nrv::ModalScript::SetResponder([this](const nrv::ModalRequest& r) {
            ultimo = r.text;
            return nrv::ModalAnswer{nrv::mrYes, {}};
        });
        // The window is made and shown once and reused by both window benchmarks.
        nrv::Application->CreateForm(FCopia);
        FCopia->Show();
        // Full paths and sizes of the files the window reports as present; zip, cp and the SQLite
        // backup all copy this list.
        for (const QString& n : TFCopia::Existentes()) {
            ficheros << dir + n;
            bytes += QFileInfo(dir + n).size();
        }
    }

    // Waits with no time limit; a program that cannot start, crashes or exits non-zero skips the
    // run.
    void corre(benchmark::State& state, const QString& programa, const QStringList& args) const
    {
        QProcess p;
        p.start(programa, args);
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            state.SkipWithError((programa + QStringLiteral(" failed")).toUtf8().constData());
    }
    void cuenta(benchmark::State& state) const
    {
        // Each pass counts all files' bytes, which gives MB/s; "MB" is their size in millions of
        // bytes.
        state.SetBytesProcessed(state.iterations() * bytes);
        state.counters["MB"] = double(bytes) / 1e6;
    }
};

Entorno& entorno()
{
    static Entorno e;
    return e;
}

void BM_CopiaVentana(benchmark::State& state)
{
    Entorno& e = entorno();
    for (auto _ : state) {
        // The check right after the click expects the backup to be finished when click returns.
        FCopia->BCopiar->click();
        if (!QFileInfo::exists(e.config->Disco + QStringLiteral("/infos.txt")))
            state.SkipWithError(e.ultimo.toUtf8().constData());
    }
    e.cuenta(state);
}
BENCHMARK(BM_CopiaVentana)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RestauraVentana(benchmark::State& state)
{
    Entorno& e = entorno();
    for (auto _ : state) {
        // Restores from the medium written by the backup benchmark, which runs first because
        // benchmarks run in the order they are registered.
        FCopia->BRestaura->click();
        if (!QFileInfo::exists(e.dir + QStringLiteral("datos.zip")))
            state.SkipWithError(e.ultimo.toUtf8().constData());
    }
    e.cuenta(state);
}
BENCHMARK(BM_RestauraVentana)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Zip9(benchmark::State& state)
{
    Entorno& e = entorno();
    // Written by BM_Zip9 and read by BM_Unzip, so unzip relies on zip having run before it.
    const QString zip = e.otros.filePath(QStringLiteral("zip9.zip"));
    for (auto _ : state) {
        // Removed so that zip writes a new archive rather than updating the previous one.
        QFile::remove(zip);
        // -j stores the bare file names, -q keeps zip quiet.
        e.corre(state, QStringLiteral("zip"),
                QStringList{QStringLiteral("-9"), QStringLiteral("-j"), QStringLiteral("-q"), zip} + e.ficheros);
    }
    e.cuenta(state);
}
BENCHMARK(BM_Zip9)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Unzip(benchmark::State& state)
{
    Entorno& e = entorno();
    const QString zip = e.otros.filePath(QStringLiteral("zip9.zip"));
    const QString fuera = e.otros.filePath(QStringLiteral("unzip"));
    for (auto _ : state) {
        // Emptied each pass; -o overwrites without asking.
        QDir(fuera).removeRecursively();
        e.corre(state, QStringLiteral("unzip"),
                {QStringLiteral("-q"), QStringLiteral("-o"), zip, QStringLiteral("-d"), fuera});
    }
    e.cuenta(state);
}
BENCHMARK(BM_Unzip)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Cp(benchmark::State& state)
{
    Entorno& e = entorno();
    const QString destino = e.otros.filePath(QStringLiteral("cp"));
    for (auto _ : state) {
        QDir(destino).removeRecursively();
        QDir().mkpath(destino);
        e.corre(state, QStringLiteral("cp"), e.ficheros + QStringList{destino});
    }
    e.cuenta(state);
}
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The raw side: SQLite's online backup of each table file into a new file.
void BM_SqliteBackup(benchmark::State& state)
{
    Entorno& e = entorno();
    const QString destino = e.otros.filePath(QStringLiteral("sqlite"));
    QDir().mkpath(destino);
    for (auto _ : state) {
        for (const QString& f : e.ficheros) {
            // Only .db files are copied here (.DB matches too), yet cuenta counts every file's
            // bytes.
            if (!f.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
                continue;
            const QString copia = destino + u'/' + QFileInfo(f).fileName();
            QFile::remove(copia);
            sqlite3 *src = nullptr, *dst = nullptr;
            sqlite3_open_v2(f.toUtf8().constData(), &src, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_open(copia.toUtf8().constData(), &dst);
            // A step of -1 copies every page at once.
            sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
            if (!b || sqlite3_backup_step(b, -1) != SQLITE_DONE)
                state.SkipWithError("sqlite backup failed");
            sqlite3_backup_finish(b);
            sqlite3_close(dst);
            sqlite3_close(src);
        }
    }
    e.cuenta(state);
}
BENCHMARK(BM_SqliteBackup)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchdatos::corre(argc, argv);
}

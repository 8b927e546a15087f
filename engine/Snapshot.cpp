/*
 * Makes consistent byte-for-byte copies of SQLite table files. It opens a private in-memory
 * connection, attaches each source read-write under the schema names t0, t1 and so on, begins a
 * transaction and reads every schema, so SQLite's shared lock is held on all the files before any
 * byte is copied. It then reads each file through SQLite's own handle in kTrozo-byte chunks,
 * writes them to a newly created target, and reports the running byte total to the progress
 * callback. Scope guards roll back the transaction and close the connection on every exit, thrown
 * errors included.
 */
#include "engine/Snapshot.h"

#include "engine/DatabaseError.h"
#include "engine/FaultInjection.h"
#include "engine/SqliteUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUrl>

#include <sqlite3.h>

namespace eng {

namespace {

// Chunk size of 1 MiB. The one buffer made from it is reused for every read of every file.
constexpr qint64 kTrozo = 1 << 20;

// The text's %1 takes the path, so one template serves every file; every failure raised here is of
// kind Io.
[[noreturn]] void fallo(const QString& texto, const QString& path)
{
    throw EDatabaseError(ErrKind::Io, texto.arg(path), {}, QStringLiteral("snapshot"));
}

} // namespace

void snapshotTables(const QList<QPair<QString, QString>>& files, const std::function<bool(qint64)>& progress)
{
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(":memory:", &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr) !=
        SQLITE_OK) {
        // A failed open can still hand back a handle, and closing a null handle does nothing, so
        // the close is needed on both outcomes.
        sqlite3_close(h);
        throw EDatabaseError(ErrKind::Io, QStringLiteral("Cannot open a connection"), {}, QStringLiteral("snapshot"));
    }
    auto cierra = qScopeGuard([h] { sqlite3_close(h); });
    // Lock waits last up to 5000 ms before SQLite gives up, which reaches the caller as TableBusy.
    sqlite3_busy_timeout(h, 5000);

    for (int i = 0; i < files.size(); ++i) {
        const QString& path = files[i].first;
        // Checked before the attach so a missing source gets its own message instead of the
        // generic "cannot be opened".
        if (!QFileInfo(path).isFile())
            fallo(QStringLiteral("Table %1 does not exist"), path);
        // mode=rw: a file that vanished is an error, never made anew.
        const QByteArray uri = QUrl::fromLocalFile(path).toEncoded() + "?mode=rw";
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v2(h, "ATTACH DATABASE ?1 AS ?2", -1, &st, nullptr);
        if (rc != SQLITE_OK)
            sql::raise(h, rc, QStringLiteral("snapshot"));
        sql::Stmt guard(h, st, true, QStringLiteral("snapshot"));
        sqlite3_bind_text(st, 1, uri.constData(), int(uri.size()), SQLITE_TRANSIENT);
        // Schema t<i> ties the attach to file i; the sqlite_master reads and the file-pointer
        // lookup below rebuild the same name.
        const QByteArray schema = "t" + QByteArray::number(i);
        sqlite3_bind_text(st, 2, schema.constData(), int(schema.size()), SQLITE_TRANSIENT);
        try {
            guard.run();
        } catch (const EDatabaseError&) {
            // Every attach failure, whatever its cause, is reported as the table not opening.
            fallo(QStringLiteral("Table %1 cannot be opened"), path);
        }
    }

    // A plain BEGIN takes no lock yet; the per-file reads below take the shared locks.
    sql::exec(h, QStringLiteral("BEGIN"), QStringLiteral("snapshot"));
    // Declared after cierra, so it is destroyed first: the ROLLBACK runs while the connection is
    // still open, on success and on throw alike.
    auto termina = qScopeGuard([h] { sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr); });
    for (int i = 0; i < files.size(); ++i) {
        try {
            sql::exec(h, QStringLiteral("SELECT count(*) FROM t%1.sqlite_master").arg(i), QStringLiteral("snapshot"));
        } catch (const EDatabaseError& e) {
            // A busy file is passed on unchanged, so the caller can tell a locked table from a
            // damaged one.
            if (e.kind() == ErrKind::TableBusy)
                throw;
            fallo(QStringLiteral("Table %1 is damaged or not a table file"), files[i].first);
        }
    }

    QByteArray bloque(int(kTrozo), '\0');
    qint64 hechos = 0;
    for (int i = 0; i < files.size(); ++i) {
        const QByteArray schema = "t" + QByteArray::number(i);
        sqlite3_file* f = nullptr;
        // The file pointer is SQLite's own open handle of the attached schema; reading through it
        // opens no second descriptor.
        if (sqlite3_file_control(h, schema.constData(), SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
            !f->pMethods)
            fallo(QStringLiteral("Table %1 cannot be read"), files[i].first);
        sqlite3_int64 tam = 0;
        if (f->pMethods->xFileSize(f, &tam) != SQLITE_OK)
            fallo(QStringLiteral("Table %1 cannot be read"), files[i].first);
        QFile destino(files[i].second);
        // NewOnly makes an existing target an error instead of overwriting it.
        if (!destino.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            fallo(QStringLiteral("Cannot create file %1"), files[i].second);
        for (sqlite3_int64 pos = 0; pos < tam;) {
            faults::checkpoint("snapshot");
            // The last chunk is the remainder: a 2.5 MiB file is read as 1 MiB, 1 MiB and 0.5 MiB.
            const int n = int(qMin<sqlite3_int64>(kTrozo, tam - pos));
            if (f->pMethods->xRead(f, bloque.data(), n, pos) != SQLITE_OK)
                fallo(QStringLiteral("Table %1 cannot be read"), files[i].first);
            if (destino.write(bloque.constData(), n) != n)
                fallo(QStringLiteral("Cannot write file %1"), files[i].second);
            pos += n;
            hechos += n;
            // hechos accumulates over all files, so progress sees the total copied so far, not the
            // count for the current file.
            if (progress && !progress(hechos))
                throw EDatabaseError(ErrKind::Aborted, QStringLiteral("Operation aborted"), {},
                                     QStringLiteral("snapshot"));
        }
        // Flushed explicitly so a write error is caught here; destino closes at the end of the
        // loop body.
        if (!destino.flush())
            fallo(QStringLiteral("Cannot write file %1"), files[i].second);
    }
}

} // namespace eng

// The raw SQLite side of the data module benchmarks: a connection made as
// the engine makes its own, with the data directory's table files attached.
#pragma once

#include "engine/SqliteUtil.h"

#include <QFileInfo>
#include <QString>
#include <initializer_list>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

namespace benchdatos {

// The rows c(i), i from 0 to n - 1, in front of a statement.
inline std::string serie(int n)
{
    return "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < " + std::to_string(n - 1) + ") ";
}

// A raw connection: main database a file of its own (as the engine's, so
// that a commit over attached files is atomic), rollback journal, FULL sync;
// the lines, the history, the catalogue and the files mas of dir attached.
struct Raw {
    sqlite3* h = nullptr;
    explicit Raw(const QString& dir, std::initializer_list<const char*> mas = {})
    {
        if (sqlite3_open((dir + QStringLiteral("Net/raw.ses")).toUtf8().constData(), &h) != SQLITE_OK)
            throw std::runtime_error("open");
        eng::sql::registerCollation(h);
        exec("PRAGMA journal_mode=DELETE");
        exec("PRAGMA synchronous=FULL");
        for (const char* t : {"recetas.DB", "recetash.db", "nomenclator.DB"})
            attach(dir, t);
        for (const char* t : mas)
            attach(dir, t);
    }
    ~Raw() { sqlite3_close(h); }
    // The table file dir + fichero as the schema of its base name in lower case.
    void attach(const QString& dir, const char* fichero)
    {
        const QString f = QString::fromLatin1(fichero);
        exec(QStringLiteral("ATTACH DATABASE '%1' AS %2")
                 .arg(dir + f, QFileInfo(f).completeBaseName().toLower())
                 .toUtf8()
                 .constData());
    }
    void exec(const std::string& sql) { exec(sql.c_str()); }
    void exec(const char* sql)
    {
        char* err = nullptr;
        if (sqlite3_exec(h, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string e = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(e + " in " + sql);
        }
    }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(h)) + " in " + sql);
        return st;
    }
    qint64 scalar(const char* sql)
    {
        sqlite3_stmt* st = prepare(sql);
        sqlite3_step(st);
        const qint64 v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return v;
    }
};

// n history lines, 20,000 a month from 1990-01: types 10..13 of 5,000
// lines, bundles of 25, deliveries 1 and 2.
inline std::string historia(int n)
{
    return serie(n) +
           "INSERT INTO recetash.recetash (Mes, TipoReceta, Paquete, Orden, SOrden, Codigo, Nombre, Familia, PVP, "
           "PVPRef, Cicero, Envases, Situacion, Entrega, Aport, AportC, Moneda, PB) "
           "SELECT 199001 + (i / 20000) / 12 * 100 + (i / 20000) % 12, 10 + (i % 20000) / 5000, 1 + (i % 5000) / 25, "
           "1 + i % 25, i + 1, 6000000 + i % 40000, 'ARTICULO ' || (i % 40000), 1, 123400, 0, 0, 1, 'AB', "
           "1 + i % 2, 40000, 0, 'E', 0 FROM c";
}

} // namespace benchdatos

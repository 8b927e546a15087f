// Fuzz target: a hostile ".DBF" (and its ".DBT") opened and read through
// the driver and the backend. The input is the table's bytes, optionally
// followed by "\0DBT\0" and the memo file's bytes.
#include "engine/DbfFile.h"
#include "engine/ForeignTables.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray in(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray mark("\0DBT\0", 5);
    const qsizetype cut = in.indexOf(mark);
    const QString dbf = dir.path() + QStringLiteral("/T.DBF");
    const QString dbt = dir.path() + QStringLiteral("/T.DBT");
    write(dbf, cut < 0 ? in : in.left(cut));
    if (cut >= 0)
        write(dbt, in.mid(cut + mark.size()));
    else
        QFile::remove(dbt);
    try {
        auto f = eng::DbfFile::open(dbf, true);
        f->scanRecords([](quint32, bool, const QList<eng::Value>&) {});
        for (quint32 r = 1; r <= f->recordCount() && r <= 64; ++r) {
            (void)f->isDeleted(r);
            (void)f->readRecord(r);
        }
    } catch (const eng::EDatabaseError&) {
    }
    try {
        if (auto b = eng::openForeignTable(dbf, false)) {
            eng::ScanSpec s;
            s.limit = 64;
            (void)b->scan(s);
            (void)b->count({}, {});
        }
    } catch (const eng::EDatabaseError&) {
    }
    return 0;
}

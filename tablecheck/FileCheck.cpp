// The table check operations over the engine's public API: Paradox-kind
// tables through the SQLite backend, dBase tables through the .DBF driver and
// its tag file. A table is replaced by building the new file in a hidden
// folder beside it and renaming it over the old one while the exclusive open
// lock is held.
#include "tablecheck/FileCheck.h"

#include "engine/Database.h"
#include "engine/DbfFile.h"
#include "engine/DbfIndex.h"
#include "engine/ForeignTables.h"
#include "engine/LockFile.h"
#include "engine/Salvage.h"
#include "engine/SqliteTable.h"
#include "engine/Table.h"
#include "platform/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "tablecheck/Dbi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <climits>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace tavrel {

using eng::DbError;
using eng::ErrKind;

// ---------------------------------------------------------------- helpers

bool IsDBase(const QString& path)
{
    // Only the extension decides the kind: "cust.dbf" and "CUST.DBF" are dBase, and every other
    // name, ".DB" or none, is handled as Paradox kind.
    return QFileInfo(path).suffix().toUpper() == QLatin1String("DBF");
}

QString AddBackslash(const QString& path)
{
    // An empty path stays empty, so a file name added after it stays relative.
    if (path.isEmpty() || path.endsWith(u'/'))
        return path;
    return path + u'/';
}

QStringList ListFiles(const QString& mask, bool withFolder)
{
    const QString m = nrv::fromWindowsPath(mask);
    const int slash = m.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QStringLiteral("./") : m.left(slash + 1);
    const QString pattern = m.mid(slash + 1);
    // A mask ending in '/' has no pattern and matches nothing.
    if (pattern.isEmpty())
        return {};
    QDir dir(nrv::resolvePath(folder));
    dir.setNameFilters({pattern});
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    QStringList out;
    for (const QString& name : dir.entryList()) {
        if (name.startsWith(u'.'))
            continue;
        out << (withFolder ? AddBackslash(folder) + name : name);
    }
    return out;
}

QString BackupFileName(const QString& path)
{
    // The backup sits beside the file as "Old" plus the first five letters of the base name,
    // keeping the extension: "data/CUSTOMERS.DB" gives "data/OldCUSTO.DB". Tables that share their
    // first five letters share a backup name.
    const QFileInfo fi(path);
    // A bare name such as "CUST.DB" gets no folder ("OldCUST.DB"), while "./CUST.DB" keeps its
    // "./".
    const QString dir =
        fi.path() == QLatin1String(".") && !path.startsWith(QLatin1String("./")) ? QString() : AddBackslash(fi.path());
    // A name ending in '.' keeps the dot; a name with no extension gets none.
    const QString ext = fi.suffix().isEmpty() && !fi.fileName().endsWith(u'.') ? QString() : u'.' + fi.suffix();
    return dir + QStringLiteral("Old") + fi.completeBaseName().left(5) + ext;
}

static QString withExtension(const QString& path, const QString& ext)
{
    const QFileInfo fi(path);
    // The last extension is swapped, and the folder is kept only when the path has one: "a/T.DB"
    // gives "a/T.MB" and "T.DB" gives "T.MB".
    const QString dir = path.contains(u'/') ? AddBackslash(fi.path()) : QString();
    return dir + fi.completeBaseName() + ext;
}

QString MemoFileName(const QString& path)
{
    return withExtension(path, QStringLiteral(".MB"));
}
QString DBaseMemoFileName(const QString& path)
{
    return withExtension(path, QStringLiteral(".DBT"));
}
QString MdxFileName(const QString& path)
{
    return withExtension(path, QStringLiteral(".MDX"));
}

bool IsTableFileName(const QString& path)
{
    // Data files of a table: the table, its memo and its tag file. Only these are removed as old
    // backups.
    static const QStringList exts{QStringLiteral("db"), QStringLiteral("dbf"), QStringLiteral("dbt"),
                                  QStringLiteral("mdx"), QStringLiteral("mb")};
    return exts.contains(QFileInfo(path).suffix().toLower());
}

bool IsCompanionFile(const QString& path)
{
    // Files that accompany a table without being one. The run skips them, so each table is handled
    // once, through its main file.
    static const QStringList exts{QStringLiteral("dbt"), QStringLiteral("mdx"), QStringLiteral("mb"),
                                  QStringLiteral("dbi"), QStringLiteral("px"),  QStringLiteral("val")};
    return exts.contains(QFileInfo(path).suffix().toLower());
}

bool DeleteFiles(const QStringList& paths)
{
    // Each existing file is moved to the trash, and the loop goes on after a failure; the result
    // is false if any move failed. Paths that are not files are skipped, so an empty list gives
    // true.
    bool ok = true;
    for (const QString& p : paths) {
        const QFileInfo fi(p);
        if (!fi.isFile())
            continue;
        ok &= QFile::moveToTrash(p);
    }
    return ok;
}

void ErrorBox(const QString& text, const QString& caption)
{
    nrv::MessageBox(text, caption, nrv::MB_OK | nrv::MB_ICONERROR);
}

int ProgressPosition(int percent, const QString& message, qint64 recordCount)
{
    // A percent of 0 or more is passed on unchanged. For -1 the count after ": " is used: "Records
    // copied: 512" with 1024 records gives 50. A message without a count, or an unknown record
    // count, gives 100.
    if (percent >= 0)
        return percent;
    const int at = message.indexOf(QLatin1String(": "));
    bool ok = false;
    const qint64 n = at < 0 ? 0 : message.mid(at + 2).trimmed().toLongLong(&ok);
    if (!ok || n <= 0 || recordCount <= 0)
        return 100;
    return int(std::lround(double(n) * 100.0 / double(recordCount)));
}

// ---------------------------------------------------------------- internals

namespace {

void status(QLabel* label, const QString& text)
{
    if (label) {
        label->setText(text);
        label->repaint();
    }
    // Events are processed even without a label, so the window repaints and stays responsive
    // between long steps.
    QCoreApplication::processEvents();
}

bool tableExists(const QString& path)
{
    // tableExists resolves the path first; fileExists takes it as given.
    return QFileInfo(nrv::resolvePath(path)).isFile();
}

bool fileExists(const QString& path)
{
    return QFileInfo(path).isFile();
}

// Rename that fails when to exists (no file is ever overwritten by it).
bool renameFile(const QString& from, const QString& to)
{
    // std::filesystem::rename would replace an existing target. This check keeps a backup or an
    // original from being overwritten.
    if (QFileInfo::exists(to))
        return false;
    std::error_code ec;
    std::filesystem::rename(from.toStdString(), to.toStdString(), ec);
    return !ec;
}

// Rename over an existing file (atomic replace), for new files built aside.
void replaceFile(const QString& from, const QString& to)
{
    std::error_code ec;
    // Within one folder the rename replaces the target in one step. A failure raises an I/O
    // DbError, so the caller's cleanup runs.
    std::filesystem::rename(from.toStdString(), to.toStdString(), ec);
    if (ec)
        throw DbError(ErrKind::Io, QStringLiteral("Cannot replace %1").arg(to), QString::fromStdString(ec.message()),
                      QStringLiteral("rename"));
}

// The engine's open lock of a table, held for the scope.
class OpenLock {
public:
    // The lock belongs to the session and is looked up by the table's absolute path and the
    // database folder. It is shared while descriptions are read and exclusive while a table is
    // changed. The destructor releases the one open made here.
    OpenLock(eng::Session& s, const QString& path, const QString& dir, bool exclusive)
        : lock_(s.lockFile(QFileInfo(path).absoluteFilePath(), dir))
    {
        if (exclusive)
            lock_.openExclusive();
        else
            lock_.openShared();
    }
    ~OpenLock() { lock_.closeOne(); }
    OpenLock(const OpenLock&) = delete;
    OpenLock& operator=(const OpenLock&) = delete;

private:
    eng::LockFile& lock_;
};

// The session's progress callback for the scope: moves bar and chains to
// the callback installed before.
class ProgressScope {
public:
    ProgressScope(eng::Session& s, QProgressBar* bar, qint64 count) : s_(s)
    {
        // Installing an empty callback hands back the one that was set. The destructor reinstalls
        // it, so nested scopes unwind in order.
        saved_ = s.setProgress({});
        eng::ProgressFn prev = saved_;
        s.setProgress([bar, count, prev](int pct, const QString& msg, quint32 process) {
            if (bar)
                bar->setValue(ProgressPosition(pct, msg, count));
            // The bar moves first, then the earlier callback decides whether to go on; false from
            // it is passed back to the engine to stop the operation.
            const bool go = prev ? prev(pct, msg, process) : true;
            QCoreApplication::processEvents();
            return go;
        });
    }
    ~ProgressScope() { s_.setProgress(saved_); }

private:
    eng::Session& s_;
    eng::ProgressFn saved_;
};

void copyProgress(eng::Session& s, qint64 n, qint64 total)
{
    // Reports every 256th record and the last one: 1000 records report at 256, 512, 768 and 1000.
    // When the callback declines, the Aborted error unwinds the copy.
    if (n % 256 == 0 || n == total) {
        if (!s.progress(-1, QStringLiteral("Records copied: %1").arg(n), 0x02000000u))
            throw DbError(ErrKind::Aborted, QStringLiteral("Operation aborted"), {}, QStringLiteral("copy"));
    }
}

// Rows of a Paradox-kind (or genuine Paradox) table file, with its fields.
// Lenient: rows that cannot be read (a damaged page) are skipped and the
// walk goes on after them; strict: the first fault raises.
std::vector<eng::Row> readParadoxRows(eng::Database& db, const QString& path, QList<eng::FieldDef>& fields,
                                      bool lenient)
{
    std::vector<eng::Row> rows;
    // A file that is not SQLite is read through the foreign-table driver in one unlimited scan;
    // lenient has no effect on that path.
    if (!eng::SqliteTable::isSqliteFile(path)) {
        auto b = eng::openForeignTable(path, false);
        if (!b)
            throw DbError(ErrKind::Io, QStringLiteral("%1 is not a table file").arg(path), {}, QStringLiteral("read"));
        fields = b->fields();
        eng::ScanSpec spec;
        spec.limit = INT_MAX;
        rows = b->scan(spec);
        return rows;
    }
    eng::SqliteTable src(db, path, true);
    fields = src.fields();
    eng::Salvage from(path, src.tableName(), fields);
    eng::Row row;
    bool problem = false;
    // Salvage marks a row that does not read through problem. Lenient mode skips that row; strict
    // mode throws at once.
    while (from.next(row, problem)) {
        if (problem) {
            if (!lenient)
                throw DbError(ErrKind::Conversion, QStringLiteral("Table %1 has a value that does not read").arg(path),
                              {}, QStringLiteral("read"));
            continue;
        }
        // In strict mode the walk stops at the first damaged stretch, and the check after the loop
        // throws, so no partial table is returned.
        if (!lenient && from.damagedStretches() > 0)
            break;
        rows.push_back(row);
    }
    if (!lenient && from.damagedStretches() > 0)
        throw DbError(ErrKind::Io, QStringLiteral("Table %1 is damaged").arg(path), {}, QStringLiteral("read"));
    return rows;
}

std::vector<eng::Row> readDBaseRows(const QString& path, QList<QString>& names, bool lenient)
{
    auto f = eng::DbfFile::open(path, true);
    names.clear();
    for (const eng::DbfField& d : f->fields())
        names << d.name;
    std::vector<eng::Row> rows;
    // Record numbers start at 1 and become the row ids. Deleted records are left out. In lenient
    // mode a record whose read throws is skipped; strict mode rethrows.
    for (quint32 r = 1; r <= f->recordCount(); ++r) {
        try {
            if (f->isDeleted(r))
                continue;
            rows.push_back(eng::Row{eng::RowId(r), f->readRecord(r)});
        } catch (const DbError&) {
            if (!lenient)
                throw;
        }
    }
    return rows;
}

nrv::TIniFile openStructure(const QString& file)
{
    return nrv::TIniFile(file);
}

QList<eng::IndexDef> indexDefsOf(const QList<DbiIndex>& list, const QStringList& fieldNames, const QString& file)
{
    QList<eng::IndexDef> out;
    for (const DbiIndex& i : list) {
        eng::IndexDef d;
        // An entry is primary when it is flagged or keyed "Hoofdkey" in any case. A primary index
        // has an empty name and is put first in the list.
        d.primary = i.primary || i.key.compare(kHoofdkey, Qt::CaseInsensitive) == 0;
        d.name = d.primary ? QString() : i.key;
        d.unique = i.unique;
        d.descending = i.descending;
        d.caseInsens = i.caseInsens;
        // Positions become names: with fields A, B, C, "1+3" keys on A and C. A position outside 1
        // to the field count throws.
        for (int p : i.fields) {
            if (p < 1 || p > fieldNames.size())
                throw EStructureFile(
                    QStringLiteral("Structure file %1: index \"%2\" names field %3, which the table does not have.")
                        .arg(file, i.key)
                        .arg(p));
            d.fields << fieldNames[p - 1];
        }
        if (d.fields.isEmpty())
            throw EStructureFile(QStringLiteral("Structure file %1: index \"%2\" has no key field.").arg(file, i.key));
        if (d.primary)
            out.prepend(d);
        else
            out << d;
    }
    // More than one primary, from flags or keys, is refused.
    int primaries = 0;
    for (const eng::IndexDef& d : out)
        primaries += d.primary;
    if (primaries > 1)
        throw EStructureFile(QStringLiteral("Structure file %1 describes more than one primary index.").arg(file));
    return out;
}

// A hidden folder beside the table for files built before they replace it.
class BuildDir {
public:
    explicit BuildDir(const QString& tablePath)
        : dir_(AddBackslash(QFileInfo(tablePath).absolutePath()) + QStringLiteral(".tavrel-XXXXXX"))
    {
        if (!dir_.isValid())
            throw DbError(ErrKind::Io, QStringLiteral("Cannot create a work folder beside %1").arg(tablePath), {},
                          QStringLiteral("create"));
    }
    QString path(const QString& name) const { return AddBackslash(dir_.path()) + name; }

private:
    QTemporaryDir dir_;
};

} // namespace

// ---------------------------------------------------------------- component

struct TZRN_FileCheck::Described {
    QList<DbiField> fields;
    QStringList fieldNames;
    bool hasIndexFile = false;
    QStringList indexLines;
    // Gives lines such as "1=NAME;1;0;30;0", the key=value form that CompareStructure matches
    // against the file's "Velden" lines.
    QStringList fieldLines() const
    {
        QStringList out;
        for (const DbiField& f : fields)
            out << QString::number(f.number) + u'=' + FieldValue(f);
        return out;
    }
};

TZRN_FileCheck::TZRN_FileCheck(QObject* parent)
    : QObject(parent), session_(QStringLiteral("Tavrel")), structureDir_(nrv::runningProgramDir())
{
    // The session opens at construction. Structure files are looked up in the running program's
    // folder, so one set of .DBI files serves tables in any folder.
    session_.open();
}

TZRN_FileCheck::~TZRN_FileCheck()
{
    CloseDatabases();
}

QString TZRN_FileCheck::StructureFile(const QString& tablePath) const
{
    return nrv::resolvePath(StructureFileName(structureDir_, tablePath));
}

void TZRN_FileCheck::CloseDatabases()
{
    // Closes every cached database and empties the cache, so the next databaseFor opens a fresh
    // one.
    for (auto& [dir, db] : dbs_)
        db->close();
    dbs_.clear();
}

eng::Database& TZRN_FileCheck::databaseFor(const QString& path)
{
    // There is one database per folder, keyed by the absolute folder with a trailing '/', so
    // tables in one folder share it. New ones are named Tavrel0, Tavrel1 and so on from the cache
    // size, so the names start again after CloseDatabases.
    const QString dir = AddBackslash(QFileInfo(path).absolutePath());
    auto it = dbs_.find(dir);
    if (it != dbs_.end())
        return *it->second;
    auto db = std::make_unique<eng::Database>(session_, QStringLiteral("Tavrel%1").arg(dbs_.size()));
    db->setParams({QStringLiteral("PATH=") + dir});
    db->open();
    return *dbs_.emplace(dir, std::move(db)).first->second;
}

TZRN_FileCheck::Described TZRN_FileCheck::describe(const QString& path, bool dbase)
{
    eng::Database& db = databaseFor(path);
    Described d;
    if (dbase) {
        // dBase: fields and tags are read under a shared lock. Tag lines are made only when the
        // .MDX file exists, and that existence is what hasIndexFile reports.
        OpenLock lock(session_, path, db.dir(), false);
        auto f = eng::DbfFile::open(path, true);
        int n = 0;
        for (const eng::DbfField& x : f->fields()) {
            d.fields << LogicalField(x, ++n);
            d.fieldNames << x.name;
        }
        const QString mdx = eng::DbfTags::pathFor(path);
        d.hasIndexFile = fileExists(mdx);
        if (d.hasIndexFile)
            for (const eng::DbfTag& t : eng::DbfTags::load(path)) {
                const DbiIndex i = DescribeTag(t, d.fieldNames);
                d.indexLines << i.key + u'=' + DBaseIndexValue(i);
            }
        return d;
    }
    // Paradox kind: the description comes from the engine's Table, which is closed again at once.
    eng::Table t(db, path);
    t.open();
    const eng::TableDesc desc = t.describe();
    t.close();
    int n = 0;
    for (const eng::FieldDef& f : desc.fields) {
        d.fields << LogicalField(f, ++n);
        d.fieldNames << f.name;
    }
    // hasIndexFile is true only when a primary index exists. Only then are index lines made, and
    // they then cover secondary indexes too.
    for (const eng::IndexDef& x : desc.indexes)
        d.hasIndexFile |= x.primary;
    if (d.hasIndexFile)
        for (const eng::IndexDef& x : desc.indexes) {
            const DbiIndex i = DescribeIndex(x, d.fieldNames);
            d.indexLines << i.key + u'=' + ParadoxIndexValue(i);
        }
    return d;
}

void TZRN_FileCheck::makeStructure(const QString& path, bool dbase, QLabel* label, const QString& product,
                                   const QString& version)
{
    // A missing table writes nothing. Index lines are written only when the table has an index
    // file, so otherwise "Indexen" ends up empty. UpdateFile saves the file.
    if (!tableExists(path))
        return;
    status(label, QStringLiteral("Creating structure for ") + path);
    const Described d = describe(nrv::resolvePath(path), dbase);
    nrv::TIniFile ini = openStructure(StructureFile(path));
    WriteStructure(ini, product, version, d.fields, d.hasIndexFile ? d.indexLines : QStringList());
    ini.UpdateFile();
}

void TZRN_FileCheck::createTable(const QString& path, bool dbase, QLabel* label)
{
    status(label, QStringLiteral("Creating file ") + path);
    const QString p = nrv::resolvePath(path);
    eng::Database& db = databaseFor(p);
    // The exclusive lock is taken here and held while createTableLocked replaces the file.
    OpenLock lock(session_, p, db.dir(), true);
    createTableLocked(p, dbase);
}

// Creates the table empty from its structure file's fields (and, for a
// Paradox-kind table, none of its indexes), replacing the file; the caller
// holds the exclusive lock.
void TZRN_FileCheck::createTableLocked(const QString& path, bool dbase)
{
    // The fields are read and converted before any file changes, so a bad structure file throws
    // and leaves the table as it was.
    const QString file = StructureFile(path);
    const QList<DbiField> fields = ReadFields(openStructure(file));
    if (fields.isEmpty())
        throw EStructureFile(QStringLiteral("Structure file %1 has no field descriptions.").arg(file));
    eng::Database& db = databaseFor(path);
    BuildDir work(path);
    const QString name = QFileInfo(path).fileName();
    const QString tmp = work.path(name);
    if (dbase) {
        QList<eng::DbfField> defs;
        for (const DbiField& f : fields)
            defs << DBaseField(f);
        try {
            eng::DbfFile::checkDescriptors(defs);
        } catch (const DbError& e) {
            // Descriptor faults become EStructureFile, so the run reports them and skips the table
            // instead of stopping.
            throw EStructureFile(QStringLiteral("Structure file %1: %2").arg(file, e.Message()));
        }
        bool memo = false;
        for (const eng::DbfField& f : defs)
            memo |= f.type == 'M';
        // The handle that create returns is released at once, so the new file is closed before it
        // is renamed.
        eng::DbfFile::create(tmp, defs).reset();
        // The tag and memo paths are taken from the real table path, before the rename.
        const QString mdx = eng::DbfTags::pathFor(path);
        const QString dbt = nrv::resolvePath(eng::DbfFile::memoPath(path));
        replaceFile(tmp, path);
        // A memo file made beside the new table moves with it. Without memo fields, an old .DBT is
        // removed so it does not stay beside the new empty table.
        if (memo)
            replaceFile(eng::DbfFile::memoPath(tmp), dbt);
        else if (fileExists(dbt))
            QFile::remove(dbt);
        // The old tag file is dropped, since the new table is empty and has no tags; createIndexes
        // builds them.
        if (fileExists(mdx))
            QFile::remove(mdx);
        return;
    }
    eng::TableDesc desc;
    for (const DbiField& f : fields)
        desc.fields << ParadoxField(f);
    eng::SqliteTable::create(db, tmp, desc);
    // Both files are detached so that no database handle holds them during the rename. The old
    // file's journal is removed so it is not left beside the new file.
    db.detach(tmp);
    db.detach(path);
    QFile::remove(path + QStringLiteral("-journal"));
    replaceFile(tmp, path);
}

bool TZRN_FileCheck::createIndexes(const QString& path, bool dbase, QLabel* label, QProgressBar* bar)
{
    // A missing table returns false and changes nothing.
    if (!tableExists(path))
        return false;
    const QString p = nrv::resolvePath(path);
    status(label, QStringLiteral("Creating index for ") + path);
    const QString file = StructureFile(p);
    const nrv::TIniFile ini = openStructure(file);
    // A structure file with neither section is refused, so a missing file cannot lead to every
    // index being dropped.
    if (ini.ReadSection(kVelden).isEmpty() && ini.ReadSection(kIndexen).isEmpty())
        throw EStructureFile(
            QStringLiteral("Structure file %1 is missing or empty: the indexes of %2 are left as they are.")
                .arg(file, p));
    const QList<DbiIndex> wanted = dbase ? ReadIndexesDBase(ini) : ReadIndexesParadox(ini);
    eng::Database& db = databaseFor(p);
    OpenLock lock(session_, p, db.dir(), true);
    if (dbase) {
        auto b = eng::openForeignTable(p, true);
        if (!b)
            throw DbError(ErrKind::Io, QStringLiteral("%1 is not a dBase table").arg(p), {}, QStringLiteral("index"));
        QStringList names;
        for (const eng::FieldDef& f : b->fields())
            names << f.name;
        QList<eng::IndexDef> defs;
        // An expression tag passes its whole expression as its single key. Other tags turn their
        // positions into names of the table's present fields: with NAME, CITY, "2" keys on CITY.
        for (const DbiIndex& i : wanted) {
            eng::IndexDef d;
            d.name = i.key;
            d.unique = i.unique;
            d.descending = i.descending;
            d.caseInsens = i.caseInsens;
            if (i.isExpression) {
                d.fields << i.expression;
            } else {
                for (int f : i.fields) {
                    if (f < 1 || f > names.size())
                        throw EStructureFile(
                            QStringLiteral(
                                "Structure file %1: tag \"%2\" names field %3, which the table does not have.")
                                .arg(file, i.key)
                                .arg(f));
                    d.fields << names[f - 1];
                }
            }
            defs << d;
        }
        // Every existing tag is deleted before the described ones are added, so no old tag stays
        // beside them.
        ProgressScope progress(session_, bar, eng::DbfFile::open(p, true)->recordCount());
        for (const eng::IndexDef& have : b->indexes())
            b->deleteIndex(have.name);
        for (const eng::IndexDef& d : defs)
            b->addIndex(d);
        return true;
    }
    // Paradox kind: the table is rebuilt aside with the new indexes (the
    // primary one cannot be dropped in place), then replaces the old file.
    QList<eng::FieldDef> fields;
    // The rows are read strictly, so a damaged table or a value that does not read throws before
    // anything is built.
    std::vector<eng::Row> rows = readParadoxRows(db, p, fields, false);
    QStringList names;
    for (const eng::FieldDef& f : fields)
        names << f.name;
    eng::TableDesc desc;
    desc.fields = fields;
    desc.indexes = indexDefsOf(wanted, names, file);
    BuildDir work(p);
    const QString tmp = work.path(QFileInfo(p).fileName());
    {
        // The inner scope ends progress, the table and the transaction before the detach. An
        // insert that fails, such as a key violation, throws before the commit, and the old table
        // stays while BuildDir removes the partly built file.
        ProgressScope progress(session_, bar, qint64(rows.size()));
        eng::SqliteTable::create(db, tmp, desc);
        eng::SqliteTable dst(db, tmp, false);
        eng::Transaction t(db);
        qint64 n = 0;
        for (const eng::Row& r : rows) {
            dst.insert(r.values);
            copyProgress(session_, ++n, qint64(rows.size()));
        }
        t.commit();
    }
    db.detach(tmp);
    db.detach(p);
    // The rebuilt file replaces the table only after the copy is complete.
    replaceFile(tmp, p);
    return true;
}

int TZRN_FileCheck::checkStructure(const QString& path, bool dbase, QLabel* label, const QString& product,
                                   const QString& version)
{
    // A missing table gives 2, so the run takes no step for it.
    if (!tableExists(path))
        return 2;
    const QString p = nrv::resolvePath(path);
    status(label, QStringLiteral("Checking structure of ") + path);
    const Described d = describe(p, dbase);
    nrv::TIniFile ini = openStructure(StructureFile(p));
    // The version entry is written and saved only when a product is given; the comparison then
    // reads the file as it stands.
    if (!product.isEmpty()) {
        WriteVersion(ini, product, version);
        ini.UpdateFile();
    }
    return CompareStructure(ini, d.fieldLines(), d.hasIndexFile, d.indexLines);
}

bool TZRN_FileCheck::rebuildTable(const QString& path, bool dbase, QLabel* label, QProgressBar* bar)
{
    // The table is renamed to its backup, rebuilt empty from the structure file, and the rows of
    // fields with matching names are copied back leniently. On failure the files it made are
    // removed and the backups are renamed back. It returns false when nothing was done or the
    // rebuild failed, and true otherwise.
    if (!tableExists(path))
        return false;
    const QString p = nrv::resolvePath(path);
    status(label, QStringLiteral("Rebuilding ") + path);
    const QString file = StructureFile(p);
    const nrv::TIniFile ini = openStructure(file);
    const QList<DbiField> dbi = ReadFields(ini);
    // With no field lines it returns false and leaves the table untouched.
    if (dbi.isEmpty())
        return false;
    // Everything the new table needs is read before anything changes.
    QList<eng::FieldDef> newFields;
    // For dBase these entries only fill the list. DBaseField is called on each field only for its
    // check, so a type dBase cannot hold throws before anything changes.
    for (const DbiField& f : dbi)
        newFields << (dbase ? eng::FieldDef{f.name, eng::FieldType::Text, 0, false} : ParadoxField(f));
    if (dbase)
        for (const DbiField& f : dbi)
            DBaseField(f);
    QList<eng::IndexDef> newIndexes;
    if (!dbase) {
        QStringList names;
        for (const DbiField& f : dbi)
            names << f.name;
        // Index positions are resolved against the structure's field names, since they describe
        // the new table.
        newIndexes = indexDefsOf(ReadIndexesParadox(ini), names, file);
    }

    eng::Database& db = databaseFor(p);
    OpenLock lock(session_, p, db.dir(), true);

    // Field mappings: table fields in table order, against entries of equal name.
    QStringList tableNames;
    if (dbase) {
        auto f = eng::DbfFile::open(p, true);
        for (const eng::DbfField& x : f->fields())
            tableNames << x.name;
    } else {
        try {
            QList<eng::FieldDef> fs;
            if (eng::SqliteTable::isSqliteFile(p)) {
                eng::SqliteTable t(db, p, true);
                fs = t.fields();
            } else if (auto b = eng::openForeignTable(p, false)) {
                fs = b->fields();
            }
            for (const eng::FieldDef& x : fs)
                tableNames << x.name;
        } catch (const DbError&) {
            // A table whose description cannot be read gives no mapping.
        }
        // The table is detached so that no handle of this read is held when the file is renamed
        // below.
        db.detach(p);
    }
    // Pairs are matched by name without regard to case. Table fields NAME, CITY, OLD against a
    // structure NAME, ZIP, CITY give (0,0) and (1,2), and OLD is dropped.
    QList<QPair<int, int>> mappings; // source field -> new field
    for (int s = 0; s < tableNames.size(); ++s)
        for (int d = 0; d < dbi.size(); ++d)
            if (dbi[d].name.compare(tableNames[s], Qt::CaseInsensitive) == 0)
                mappings << qMakePair(s, d);
    // When no field shares a name, nothing could be copied, so the table is left as it is and the
    // result is still true.
    if (mappings.isEmpty())
        return true;

    if (dbase) {
        // The tags go before the table is renamed.
        if (auto b = eng::openForeignTable(p, true))
            for (const eng::IndexDef& have : b->indexes())
                b->deleteIndex(have.name);
    }

    // For "CUSTOMERS" these are OldCUSTO.DB or OldCUSTO.DBF, OldCUSTO.DBT and OldCUSTO.MDX beside
    // the table.
    const QString backup = BackupFileName(p);
    const QString memo = nrv::resolvePath(eng::DbfFile::memoPath(p));
    const QString memoBackup = BackupFileName(memo);
    const QString mdx = eng::DbfTags::pathFor(p);
    const QString mdxBackup = BackupFileName(mdx);

    // Old backups of this table (its own table files only).
    QStringList old;
    const bool haveOld = fileExists(backup) || (dbase && fileExists(memoBackup));
    if (haveOld) {
        // The mask "OldCUSTO.*" is limited by IsTableFileName, so an OldCUSTO.DBI, for example,
        // stays.
        const QString mask = AddBackslash(QFileInfo(backup).absolutePath()) + QFileInfo(backup).completeBaseName() +
                             QStringLiteral(".*");
        for (const QString& f : ListFiles(mask, true))
            if (IsTableFileName(f))
                old << f;
    }
    // Nothing has been renamed yet at this point, so returning false leaves the table unchanged.
    if (!DeleteFiles(old)) {
        ErrorBox(QStringLiteral("Error renaming ") + p + QStringLiteral(" !!!\rCannot remove the old backup ") +
                     backup + u'.',
                 QStringLiteral("Error"));
        return false;
    }
    // renameFile refuses an existing target, so a leftover backup stops the rebuild here instead
    // of being overwritten.
    if (!renameFile(p, backup)) {
        ErrorBox(QStringLiteral("Error renaming ") + p + QStringLiteral(" !!!\rCannot make the backup ") + backup +
                     u'.',
                 QStringLiteral("Error"));
        return false;
    }
    const QString journal = p + QStringLiteral("-journal");
    // The journal moves with the table, so it stays beside the file it belongs to.
    if (fileExists(journal))
        renameFile(journal, backup + QStringLiteral("-journal"));
    // These flags tell the failure path which companions to rename back.
    bool memoMoved = false, mdxMoved = false;
    try {
        if (dbase && fileExists(mdx)) {
            if (!renameFile(mdx, mdxBackup))
                throw DbError(ErrKind::Io, QStringLiteral("Cannot rename %1").arg(mdx), {}, QStringLiteral("rebuild"));
            mdxMoved = true;
        }
        if (dbase && fileExists(memo)) {
            if (!renameFile(memo, memoBackup))
                throw DbError(ErrKind::Io, QStringLiteral("Cannot rename %1").arg(memo), {}, QStringLiteral("rebuild"));
            memoMoved = true;
        }
        if (dbase) {
            // p is free after the rename, so createTableLocked builds the empty table there under
            // the lock still held.
            createTableLocked(p, true);
            QStringList srcNames;
            const std::vector<eng::Row> rows = readDBaseRows(backup, srcNames, true);
            ProgressScope progress(session_, bar, qint64(rows.size()));
            auto dst = eng::DbfFile::open(p, false);
            qint64 n = 0;
            for (const eng::Row& r : rows) {
                QList<eng::Value> vals;
                // Each row starts with an empty value for every new field. Mapped fields are then
                // filled, and QList::value gives an empty value when the source row is shorter.
                for (int k = 0; k < dst->fields().size(); ++k)
                    vals << eng::Value();
                for (const auto& m : mappings)
                    vals[m.second] = r.values.value(m.first);
                try {
                    dst->appendRecord(vals);
                } catch (const DbError& e) {
                    // Only I/O errors stop the copy; any other failure drops that one record.
                    if (e.kind() == ErrKind::Io)
                        throw;
                }
                copyProgress(session_, ++n, qint64(rows.size()));
            }
        } else {
            {
                // The new table carries the described indexes, so that a key
                // violation aborts the copy.
                BuildDir work(p);
                const QString tmp = work.path(QFileInfo(p).fileName());
                eng::TableDesc desc;
                desc.fields = newFields;
                desc.indexes = newIndexes;
                // The new empty table takes the place of p, which is free since its rename.
                eng::SqliteTable::create(db, tmp, desc);
                db.detach(tmp);
                replaceFile(tmp, p);
            }
            QList<eng::FieldDef> srcFields;
            // Unreadable rows of the backup are skipped, and the backup is detached so that no
            // handle on it is kept.
            const std::vector<eng::Row> rows = readParadoxRows(db, backup, srcFields, true);
            db.detach(backup);
            ProgressScope progress(session_, bar, qint64(rows.size()));
            {
                eng::SqliteTable dst(db, p, false);
                eng::Transaction t(db);
                qint64 n = 0;
                for (const eng::Row& r : rows) {
                    QList<eng::Value> vals;
                    for (int k = 0; k < newFields.size(); ++k)
                        vals << eng::Value();
                    bool ok = true;
                    for (const auto& m : mappings) {
                        try {
                            // Each value is converted to its new field's type. A value that does
                            // not convert drops the whole row.
                            vals[m.second] = eng::coerce(r.values.value(m.first), newFields[m.second]);
                        } catch (const DbError&) {
                            ok = false;
                        }
                    }
                    if (ok) {
                        try {
                            dst.insert(vals);
                        } catch (const DbError& e) {
                            // Conversion failures on insert drop the row; any other error, such as
                            // a key violation, leaves the loop before the commit and leads to the
                            // restore.
                            if (e.kind() != ErrKind::Conversion)
                                throw;
                        }
                    }
                    copyProgress(session_, ++n, qint64(rows.size()));
                }
                t.commit();
            }
            db.detach(p);
        }
    } catch (const std::exception& e) {
        // The message is kept first, and both files are detached so that no handle blocks the
        // renames back.
        const QString why = QString::fromUtf8(e.what());
        db.detach(p);
        db.detach(backup);
        // Only the files this rebuild made are removed.
        if (fileExists(p) && fileExists(backup)) {
            QStringList made{p};
            if (dbase) {
                made << nrv::resolvePath(eng::DbfFile::memoPath(p)) << eng::DbfTags::pathFor(p);
            }
            for (const QString& f : made)
                if (fileExists(f) && !QFile::moveToTrash(f))
                    QFile::remove(f);
        }
        // The new files were cleared first because renameFile will not overwrite p. When the
        // rename back fails, the user is told and the files stay as they are.
        if (!renameFile(backup, p))
            ErrorBox(QStringLiteral("Error renaming ") + p + QStringLiteral(" !!!\rCannot replace original."),
                     QStringLiteral("Error"));
        if (fileExists(backup + QStringLiteral("-journal")))
            renameFile(backup + QStringLiteral("-journal"), journal);
        if (mdxMoved && !renameFile(mdxBackup, mdx))
            ErrorBox(QStringLiteral("Error renaming ") + p + QStringLiteral(" !!!\rcannot replace original index."),
                     QStringLiteral("Error"));
        if (memoMoved && !renameFile(memoBackup, memo))
            ErrorBox(QStringLiteral("Error renaming ") + p + QStringLiteral(" !!!\rcannot replace original file."),
                     QStringLiteral("Error"));
        // Returning false keeps the run from building indexes on a failed rebuild.
        ErrorBox(QStringLiteral("Rebuilding ") + p + QStringLiteral(" failed: ") + why +
                     QStringLiteral("\rThe original table is kept."),
                 QStringLiteral("Error"));
        return false;
    }
    return true;
}

void TZRN_FileCheck::regenIndexes(const QString& path, QLabel* label, QProgressBar* bar)
{
    // No kind check is made, so both named operations call this one method. The table is opened
    // exclusively, progress follows its record count, and controls are disabled during the
    // regeneration.
    status(label, QStringLiteral("Rebuilding index of ") + path);
    const QString p = nrv::resolvePath(path);
    eng::Table t(databaseFor(p), p);
    t.setExclusive(true);
    t.open();
    ProgressScope progress(session_, bar, t.recordCount());
    t.disableControls();
    t.regenerateIndexes();
    t.enableControls();
    t.close();
}

void TZRN_FileCheck::packTable(const QString& path, bool dbase, QLabel* label, QProgressBar* bar)
{
    status(label, QStringLiteral("Packing ") + path);
    const QString p = nrv::resolvePath(path);
    eng::Table t(databaseFor(p), p);
    t.setExclusive(true);
    t.open();
    const qint64 count = t.recordCount();
    const QString type = t.properties().tableType;
    // The pack runs only when the engine reports the kind asked for: a .DBF passed to
    // PackTableParadox is closed and left alone.
    if (type != (dbase ? QLatin1String("DBASE") : QLatin1String("PARADOX"))) {
        t.close();
        return;
    }
    ProgressScope progress(session_, bar, count);
    t.pack();
    t.close();
}

// ---------------------------------------------------------------- named operations

void TZRN_FileCheck::MakeStructureParadox(const QString& p, QLabel* l, const QString& pr, const QString& v)
{
    // The named operations only choose the kind and forward to the shared method.
    makeStructure(p, false, l, pr, v);
}
void TZRN_FileCheck::MakeStructureDBase(const QString& p, QLabel* l, const QString& pr, const QString& v)
{
    makeStructure(p, true, l, pr, v);
}
void TZRN_FileCheck::CreateTableParadox(const QString& p, QLabel* l)
{
    createTable(p, false, l);
}
void TZRN_FileCheck::CreateTableDBase(const QString& p, QLabel* l)
{
    createTable(p, true, l);
}
bool TZRN_FileCheck::CreateIndexesParadox(const QString& p, QLabel* l, QProgressBar* b)
{
    return createIndexes(p, false, l, b);
}
bool TZRN_FileCheck::CreateIndexesDBase(const QString& p, QLabel* l, QProgressBar* b)
{
    return createIndexes(p, true, l, b);
}
int TZRN_FileCheck::CheckStructureParadox(const QString& p, QLabel* l, const QString& pr, const QString& v)
{
    return checkStructure(p, false, l, pr, v);
}
int TZRN_FileCheck::CheckStructureDBase(const QString& p, QLabel* l, const QString& pr, const QString& v)
{
    return checkStructure(p, true, l, pr, v);
}
bool TZRN_FileCheck::RebuildTableParadox(const QString& p, QLabel* l, QProgressBar* b)
{
    return rebuildTable(p, false, l, b);
}
bool TZRN_FileCheck::RebuildTableDBase(const QString& p, QLabel* l, QProgressBar* b)
{
    return rebuildTable(p, true, l, b);
}
void TZRN_FileCheck::RegenIndexesParadox(const QString& p, QLabel* l, QProgressBar* b)
{
    regenIndexes(p, l, b);
}
void TZRN_FileCheck::RegenIndexesDBase(const QString& p, QLabel* l, QProgressBar* b)
{
    regenIndexes(p, l, b);
}
void TZRN_FileCheck::PackTableParadox(const QString& p, QLabel* l, QProgressBar* b)
{
    packTable(p, false, l, b);
}
void TZRN_FileCheck::PackTableDBase(const QString& p, QLabel* l, QProgressBar* b)
{
    packTable(p, true, l, b);
}

// ---------------------------------------------------------------- the run

void TZRN_FileCheck::CheckTableFile(const QString& FileName, bool Pack, QLabel* StatusLabel, QProgressBar* ProgressBar,
                                    const QString& ProductName, const QString& FileVersion, bool MakeStructure,
                                    bool CheckStructure, bool EmptyAndRebuild, bool Rebuild, bool IndexesFromStructure,
                                    bool RegenIndexes)
{
    // The guard closes every cached database when the run ends, also on an exception, so no handle
    // stays open between runs.
    const auto closer = qScopeGuard([this] { CloseDatabases(); });
    // Structure-file faults are reported for each table and the run goes on; other exceptions
    // leave the run.
    auto reportSkip = [](const QString& table, const EStructureFile& e) {
        ErrorBox(e.Message() + QStringLiteral("\rTable ") + table + QStringLiteral(" is skipped."),
                 QStringLiteral("Error"));
    };
    const QString name = nrv::fromWindowsPath(FileName);
    const QStringList files = ListFiles(name, true);
    // Nothing matched. A wildcard mask ends quietly. A plain name may be a table that does not
    // exist yet, so only creation and indexes from the structure file are tried, with the kind
    // taken from the extension.
    if (files.isEmpty()) {
        const bool mask = QFileInfo(name).fileName().contains(u'*') || QFileInfo(name).fileName().contains(u'?');
        if (mask)
            return;
        const bool dbase = IsDBase(name);
        try {
            if (EmptyAndRebuild) {
                createTable(name, dbase, StatusLabel);
                createIndexes(name, dbase, StatusLabel, ProgressBar);
            }
            if (IndexesFromStructure)
                createIndexes(name, dbase, StatusLabel, ProgressBar);
        } catch (const EStructureFile& e) {
            reportSkip(name, e);
        }
        return;
    }
    for (const QString& f : files) {
        // Companion files are skipped, so memo, tag and structure files are handled through their
        // table.
        if (IsCompanionFile(f))
            continue;
        const bool dbase = IsDBase(f);
        try {
            // Steps run in a fixed order: creation and indexes first, then the check. A result of
            // 0 leads to a rebuild, then indexes when the rebuild succeeded; 1 leads to indexes
            // only; 2 needs nothing.
            if (EmptyAndRebuild) {
                createTable(f, dbase, StatusLabel);
                createIndexes(f, dbase, StatusLabel, ProgressBar);
            }
            if (IndexesFromStructure)
                createIndexes(f, dbase, StatusLabel, ProgressBar);
            if (CheckStructure) {
                const int r = checkStructure(f, dbase, StatusLabel, ProductName, FileVersion);
                if (r == 0) {
                    if (rebuildTable(f, dbase, StatusLabel, ProgressBar))
                        createIndexes(f, dbase, StatusLabel, ProgressBar);
                } else if (r == 1) {
                    createIndexes(f, dbase, StatusLabel, ProgressBar);
                }
            }
            if (Rebuild && rebuildTable(f, dbase, StatusLabel, ProgressBar))
                createIndexes(f, dbase, StatusLabel, ProgressBar);
            if (RegenIndexes)
                regenIndexes(f, StatusLabel, ProgressBar);
            if (Pack)
                packTable(f, dbase, StatusLabel, ProgressBar);
            // The structure is written last, so it records the table as the earlier steps left it.
            if (MakeStructure)
                makeStructure(f, dbase, StatusLabel, ProductName, FileVersion);
        } catch (const EStructureFile& e) {
            reportSkip(f, e);
        }
    }
}

} // namespace tavrel

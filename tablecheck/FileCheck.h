// TZRN_FileCheck: the table check program's operations on one table file at
// a time: make its structure file, create it empty from that file, recreate
// its indexes, check it against the file, rebuild it keeping its data,
// regenerate its indexes and pack it. A file whose extension is ".DBF" is a
// dBase table; every other file is a Paradox-kind table (an engine file).
//
// Locking: every step that changes a table holds the engine's exclusive open
// lock of the table (the lock other workstations' opens take) from before the
// first change to after the last rename, so no other user's write can land in
// a file being replaced. A table another user has open makes the step fail
// with the engine's TableBusy error before anything changes.
//
// Errors: engine errors end CheckTableFile and reach the caller (the steps
// already done stay done). A structure file that cannot be used is reported
// for that table with an error box and the run goes on with the next file.
#pragma once

#include "engine/Session.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

class QLabel;
class QProgressBar;

namespace eng {
class Database;
}

namespace tavrel {

// True for a ".DBF" file (extension compared in upper case).
bool IsDBase(const QString& path);
// The path with a final "/" (unchanged when empty or already ending in one).
QString AddBackslash(const QString& path);
// Files matching mask (a path whose file part may hold * and ?; names
// compared without regard to case), names beginning with "." and folders
// left out, sorted by name; with withFolder each prefixed by the mask's
// folder (the current one when it has none) with a final "/".
QStringList ListFiles(const QString& mask, bool withFolder);
// "Old" + first five characters of the base name + the extension, same folder.
QString BackupFileName(const QString& path);
// The path with the extension changed to ".MB", ".DBT", ".MDX".
QString MemoFileName(const QString& path);
QString DBaseMemoFileName(const QString& path);
QString MdxFileName(const QString& path);
// True for the extensions of table files and their companions that backups
// and the trash may concern (".db", ".dbf", ".dbt", ".mdx", ".mb").
bool IsTableFileName(const QString& path);
// True for files that belong to a table without being one (memo, tag and
// structure files): CheckTableFile passes them over.
bool IsCompanionFile(const QString& path);
// Moves each file to the trash; false when any of them could not be moved.
bool DeleteFiles(const QStringList& paths);
// Error box (error icon, OK) through the platform's modal entry point.
void ErrorBox(const QString& text, const QString& caption);
// Progress bar position for an engine progress report: percent when >= 0,
// else the record number after the first ": " of message against
// recordCount, 100 when that does not read or gives nothing.
int ProgressPosition(int percent, const QString& message, qint64 recordCount);

class TZRN_FileCheck : public QObject {
    Q_OBJECT
public:
    explicit TZRN_FileCheck(QObject* parent = nullptr);
    ~TZRN_FileCheck() override;

    // Folder of the structure files; by default the running program's folder.
    void SetStructureDir(const QString& dir) { structureDir_ = dir; }
    const QString& StructureDir() const { return structureDir_; }
    QString StructureFile(const QString& tablePath) const;

    // Runs the chosen operations on every table matching FileName, in the
    // fixed order: create empty (+ indexes), indexes from the structure file,
    // check (0: rebuild and indexes, 1: indexes), rebuild (+ indexes),
    // regenerate indexes, pack, make the structure file. With no matching
    // file only create (+ indexes) and indexes run, for FileName itself.
    // Throws the engine error of a failing step.
    void CheckTableFile(const QString& FileName, bool Pack, QLabel* StatusLabel, QProgressBar* ProgressBar,
                        const QString& ProductName, const QString& FileVersion, bool MakeStructure, bool CheckStructure,
                        bool EmptyAndRebuild, bool Rebuild, bool IndexesFromStructure, bool RegenIndexes);

    // --- the single operations (path of the table file) ---
    // Writes the structure file from the table; nothing when it is missing.
    void MakeStructureParadox(const QString& path, QLabel* label, const QString& product, const QString& version);
    void MakeStructureDBase(const QString& path, QLabel* label, const QString& product, const QString& version);
    // Creates the table empty from the structure file's fields, replacing it.
    // Throws EStructureFile when the file has no usable field descriptions.
    void CreateTableParadox(const QString& path, QLabel* label);
    void CreateTableDBase(const QString& path, QLabel* label);
    // Replaces the table's indexes by those of the structure file; false
    // when the table is missing. A structure file without fields or
    // indexes throws EStructureFile (the indexes are kept).
    bool CreateIndexesParadox(const QString& path, QLabel* label, QProgressBar* bar);
    bool CreateIndexesDBase(const QString& path, QLabel* label, QProgressBar* bar);
    // 0 fields differ, 1 indexes differ, 2 they agree or nothing to compare
    // (a missing table gives 2 and writes nothing).
    int CheckStructureParadox(const QString& path, QLabel* label, const QString& product, const QString& version);
    int CheckStructureDBase(const QString& path, QLabel* label, const QString& product, const QString& version);
    // Renames the table to its backup ("Old..."; an older backup's table
    // files go to the trash first), creates it from the structure file (with
    // its indexes, so a key violation aborts) and copies the readable rows
    // through the fields of equal name; rows of a damaged page are skipped. True
    // when done or when no field matches (nothing changed); false when the
    // table or the field descriptions are missing, the backup cannot be
    // made (error box) or the copy fails (the original is put back, error box).
    bool RebuildTableParadox(const QString& path, QLabel* label, QProgressBar* bar);
    bool RebuildTableDBase(const QString& path, QLabel* label, QProgressBar* bar);
    // Regenerates every index from the data (exclusive open).
    void RegenIndexesParadox(const QString& path, QLabel* label, QProgressBar* bar);
    void RegenIndexesDBase(const QString& path, QLabel* label, QProgressBar* bar);
    // Rewrites the table without deleted space / records (exclusive open).
    void PackTableParadox(const QString& path, QLabel* label, QProgressBar* bar);
    void PackTableDBase(const QString& path, QLabel* label, QProgressBar* bar);

    // The session whose locks the operations take (tests play a second
    // workstation against it).
    eng::Session& session() { return session_; }
    // Closes the databases opened for the operations.
    void CloseDatabases();

private:
    struct Described;
    Described describe(const QString& path, bool dbase);
    void makeStructure(const QString& path, bool dbase, QLabel* label, const QString& product, const QString& version);
    void createTable(const QString& path, bool dbase, QLabel* label);
    void createTableLocked(const QString& path, bool dbase);
    bool createIndexes(const QString& path, bool dbase, QLabel* label, QProgressBar* bar);
    int checkStructure(const QString& path, bool dbase, QLabel* label, const QString& product, const QString& version);
    bool rebuildTable(const QString& path, bool dbase, QLabel* label, QProgressBar* bar);
    void regenIndexes(const QString& path, QLabel* label, QProgressBar* bar);
    void packTable(const QString& path, bool dbase, QLabel* label, QProgressBar* bar);
    eng::Database& databaseFor(const QString& path);

    eng::Session session_;
    QString structureDir_;
    std::map<QString, std::unique_ptr<eng::Database>> dbs_;
};

} // namespace tavrel

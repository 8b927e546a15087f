// Unit MyBackup: a backup set written from a folder to a backup medium and
// read back.
//
// The medium is the folder DrivePath names: a drive path ("a:", "c:\tmp\backup",
// mapped by nrv::fromWindowsPath) or an absolute path. The set is every file of
// FilesToBackup under its own name plus the description file InfosFileName:
// lines "Key=Value" CR LF in Windows-1252, in the order User.Name,
// User.Company, Version, ID, Date, Time, Backup.Name, Disk#, ArchiveSize,
// FileIncompletelySaved; a key with an empty value is left out. Only the
// paths "a:", "b:" and "a:\" (as spelt) are diskettes: there a file that no
// longer fits (free space less 8192 bytes) is cut at a 32768-byte block and
// goes on, under the same name, on the next disk, each disk with its own
// description; elsewhere a full medium is a write error.
//
// A backup never costs the medium the set it holds before the new one is
// whole there. Emptying a medium (after the question) deletes everything
// but the files of the set's own names; the disk's files of the new set
// are written beside them under temporary names (nrv::SafeFile, a link
// planted at a name refused) and renamed into place together once the
// disk's part of the set is whole, its description last, the folder
// synced. A kill or a failure before that leaves the disk as it was; one
// between the renames leaves whole files of both sets. A medium too small
// for both keeps what it holds: a diskette says so and asks for another
// disk, any other medium fails with the write error. The piece continued
// from the previous disk is appended to the file itself on restore. A
// medium that is FilesPath itself or holds it is refused.
//
// Mode: idle --Backup--> backup --> idle; idle --Restore--> restore --> idle;
// idle again while a description is examined. Dialogs are the platform's
// message dialogs and its input query (the disk prompt); a cancelled
// prompt or an interruption through the progress events is a silent abort
// (nrv::EAbort). User-interface thread.
#pragma once

#include "components/CopyFile.h"
#include "components/kestro_export.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace nrv {
class SafeFile;
}

class KESTRO_EXPORT TMyBackup : public TCustomCopyFile {
public:
    explicit TMyBackup(nrv::TComponent* owner = nullptr);
    ~TMyBackup() override;

    QString DrivePath = QStringLiteral("A:\\");
    QString FilesPath = QStringLiteral("C:\\");
    QStringList FilesToBackup; // names relative to FilesPath, in order
    QStringList FilesRestored; // after Restore: the path of every file read from the medium
    QString BackupCaption;
    QString RestoreCaption;
    bool ConfirmDelete = true; // ask before emptying a medium that holds files
    QString Version;
    QString ID;      // a restore takes only media carrying this ID
    QString IdLabel; // argument of the wrong-medium message (which has no place for it)
    QString BackupName;
    QString UserName;
    QString UserCompany;
    QString InfosFileName = QStringLiteral("infos.txt");

    // Writes the set. Throws nrv::Exception "El camino "<FilesPath>" no
    // existe", "Debe indicar un camino valido para la copia", "Es imposible
    // escribir el fichero <target>", nrv::EInOutError when a file cannot be
    // opened or made; nrv::EAbort when the user cancels. Files already
    // whole on the medium stay; a file being written goes.
    void Backup();
    // Reads the set into FilesPath (made with its parents) and lists what
    // was read in FilesRestored. Errors as for Backup.
    void Restore();

    // The folder a path of the system's spelling names ("c:\tmp\backup"
    // mapped, an absolute path resolved), without its final "/".
    static QString Folder(const QString& Path);

    // Called with "pone <name>" before each file of a disk is renamed into
    // place and with "puesto" after the last: a test kills the backup there.
    static std::function<void(const QString& Paso)> PuntoDeCopia;

protected:
    enum class TModo { Idle, Backup, Restore };

    void CheckPath();
    void CheckDrive();
    bool CheckDiskContent();
    bool CheckFirstDisk();
    void NextDisk();
    void CalBytesToCopy(const QString& Folder);
    void WriteFiles();
    void WriteFile(const QString& Name);
    void WriteInfos();
    void ReadFiles();
    void ReadFile(const QString& Source);
    bool GetInfos(QStringList& List);

    // The medium's folder: DrivePath without its final separator, a drive
    // path mapped to its Linux folder. A test puts a simulated medium here.
    virtual QString MediumFolder() const;
    // A medium is in the drive: the drive of a drive path, or the folder
    // itself for an absolute path, can be measured.
    virtual bool DiskPresent();

    TModo Mode = TModo::Idle;
    QString DriveLetter; // upper-case letter, or the folder for an absolute path
    std::int32_t DiskNumber = 1;
    QString DiskBackupName;
    QString CurrentFile;
    bool MoreDisks = false;
    qint64 TotalSize = 0;

private:
    void checkPathText();
    bool splits() const;
    // FilesToBackup, or the files of FilesPath matching Filter when it is empty.
    QStringList sourceNames() const;
    // Names of the files of the set on the medium, the description's too.
    QStringList setNames() const;
    // A temporary file for name on the medium, put in place by putInPlace.
    nrv::SafeFile& pending(const QString& name);
    // Renames the disk's pending files into place in order, then deletes the
    // old files of the set whose names differ from the new ones only in case.
    void putInPlace();
    // The disk prompt for disk n; false when cancelled.
    bool askDisk(int n);
    void askDiskOrAbort(int n);
    // Value of key in a description (first match, case ignored).
    static QString value(const QStringList& list, const QString& key);
    QString incomplete_;                                  // FileIncompletelySaved of the description last read
    QString continuedFile_;                               // the file the previous disk ended inside
    std::vector<std::unique_ptr<nrv::SafeFile>> pending_; // the disk's new files, not yet in place
    qint64 diskBytes_ = 0;                                // bytes of the set written to the disk in the drive
};

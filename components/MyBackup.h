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
// Every file written to the medium (and into FilesPath) goes through
// nrv::SafeFile: made under a temporary name and renamed last, a link
// planted at its name refused; a file is on the medium whole or not at
// all, and the description is written after the files it describes. The
// piece continued from the previous disk is appended to the file itself.
// A medium that is FilesPath itself or holds it is refused, since a backup
// empties the medium first.
//
// Mode: idle --Backup--> backup --> idle; idle --Restore--> restore --> idle;
// idle again while a description is examined. Dialogs are the platform's
// message dialogs and its input query (the disk prompt); a cancelled
// prompt or an interruption through the progress events is a silent abort
// (nrv::EAbort). User-interface thread.
#pragma once

#include "components/kestro_export.h"
#include "components/CopyFile.h"

#include <QString>
#include <QStringList>
#include <cstdint>

class KESTRO_EXPORT TMyBackup : public TCustomCopyFile {
public:
    explicit TMyBackup(nrv::TComponent* owner = nullptr);

    QString DrivePath = QStringLiteral("A:\\");
    QString FilesPath = QStringLiteral("C:\\");
    QStringList FilesToBackup;    // names relative to FilesPath, in order
    QStringList FilesRestored;    // after Restore: the path of every file read from the medium
    QString BackupCaption;
    QString RestoreCaption;
    bool ConfirmDelete = true;    // ask before emptying a medium that holds files
    QString Version;
    QString ID;                   // a restore takes only media carrying this ID
    QString IdLabel;              // argument of the wrong-medium message (which has no place for it)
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
    QString DriveLetter;          // upper-case letter, or the folder for an absolute path
    std::int32_t DiskNumber = 1;
    QString DiskBackupName;
    QString CurrentFile;
    bool MoreDisks = false;
    qint64 TotalSize = 0;

private:
    void checkPathText();
    bool splits() const;
    // The disk prompt for disk n; false when cancelled.
    bool askDisk(int n);
    void askDiskOrAbort(int n);
    // Value of key in a description (first match, case ignored).
    static QString value(const QStringList& list, const QString& key);
    QString incomplete_;          // FileIncompletelySaved of the description last read
    QString continuedFile_;       // the file the previous disk ended inside
};

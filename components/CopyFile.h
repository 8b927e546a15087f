// Unit CopyFile: copying files and folders with a progress window and
// progress events; measuring, counting, searching, testing and deleting
// folders; whether a medium is in a drive.
//
// Operations nest: Start/Finish pairs may open inside one another. Only the
// outermost level clears the cancel flag, makes (when Progress) and frees
// the progress window and fires OnStartOperation / OnFinishOperation.
// WriteFileName and SetProgress report to the window, run pending messages
// and then fire OnEachFile / OnOperationProgress; the cancel flag is set by
// the window's "Cancelar" or by the handler of OnOperationProgress.
//
//   idle --Start--> working(1) --Start--> working(n+1) --Finish--> working(n)
//   working(1) --Finish--> idle  (events, window freed, precomputed size 0)
//
// Paths use "/"; AppendSlash and RemoveSlash take a final "\" for one too.
// Folder scans never follow a symbolic link: a link is an entry of its own
// (deleted as the link, never descended into). A drive letter names the
// folder that nrv::fromWindowsPath gives for "<letter>:\"; a disk is in the
// drive when the file system there can be measured (a missing folder: no
// disk). User-interface thread.
#pragma once

#include "components/kestro_export.h"
#include "platform/Component.h"

#include <QChar>
#include <QFileInfo>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <utility>

class TProgForm;

enum TProgressKind { pkFile, pkDirectory };

class KESTRO_EXPORT TCustomCopyFile : public nrv::TComponent {
public:
    using TNotifyEvent = std::function<void(TCustomCopyFile& Sender)>;
    using TOperationProgressEvent = std::function<void(TCustomCopyFile& Sender, int Percent, bool& Cancel)>;
    using TEachFileEvent = std::function<void(TCustomCopyFile& Sender, const QString& FileName)>;

    explicit TCustomCopyFile(nrv::TComponent* owner = nullptr);
    // Finishes a running operation.
    ~TCustomCopyFile() override;

    QString CopyFrom;                       // source of CopyNow
    QString CopyTo;                         // target of CopyNow
    QString Filter = QStringLiteral("*.*"); // file mask of the scans ("*.*" is every file)
    bool Progress = true;                   // show the progress window during an operation
    QString OnNotExists;                    // shown when CopyNow finds no source ("" = nothing)
    bool ShowFileNames = false;             // the window shows the names reported
    QString Caption;                        // caption of the progress window
    bool Movefile = false;                  // CopyNow deletes the source after a complete copy
    bool TransferTimeDate = true;           // the target gets the source's modification time
    bool TransferFileAttributes = true;     // the target gets the source's permissions
    bool Recursive = true;                  // folder operations descend into subfolders
    bool SendEvents = true;                 // fire the events
    TProgressKind ProgressKind = pkDirectory;

    TNotifyEvent OnStartOperation;
    TNotifyEvent OnFinishOperation;
    TOperationProgressEvent OnOperationProgress;
    TEachFileEvent OnEachFile;

    // Percentage of the current file copied by CopyNow.
    std::int32_t Processed() const { return processed_; }

    // Copies CopyFrom to CopyTo in blocks of 8192 bytes. A missing target
    // folder is made after the question (No: warning "Process Aborted").
    // A cancelled copy deletes its partial target; Movefile deletes the
    // source after a complete one. A missing source shows OnNotExists.
    // The target is written through nrv::SafeFile: whole or not at all, a
    // link at its name refused. Throws nrv::EInOutError when a file cannot
    // be opened, made or written.
    void CopyNow();

    void Start();
    void Finish();
    bool IsWorking() const { return level_ > 0; }
    void WriteFileName(const QString& Name);
    void SetProgress(int Percent);
    // The progress window's caption, when it exists.
    void SetCaption(const QString& Text);

    // S with "/" added when S is not empty and does not end in a separator.
    static QString AppendSlash(const QString& S);
    // S without its final separator.
    static QString RemoveSlash(const QString& S);

    // With pkDirectory: bytes done 0 and the whole operation measured against
    // GetDirectorySize(Folder), taken with the window and the events off.
    void PrecalcDirSize(const QString& Folder);
    // Size and number of the files matching Filter (in subfolders too when
    // Recursive); scan errors are swallowed. 32-bit, as the component's callers expect.
    std::int32_t GetDirectorySize(const QString& Folder);
    std::int32_t GetDirectoryCount(const QString& Folder);
    // Copies the tree; false when the target folder cannot be made.
    bool CopyDirectory(const QString& Source, const QString& Target);
    // Deletes the tree; true only when everything, the folder too, went.
    bool DeleteDirectory(const QString& Folder);
    // The folder holds no entry. The next three throw nrv::Exception
    // "El directorio "<f>" no existe" for a missing folder.
    bool IsDirectoryEmpty(const QString& Folder);
    // Some file of the tree cannot be had for exclusive use (it cannot be
    // opened for writing, or another holder has a lock on it).
    bool IsDirectoryInUse(const QString& Folder);
    // An entry named exactly Name (case counts) is in the tree.
    bool FindFile(const QString& Name, const QString& Folder);
    // Copies every file matching Mask ("folder/*.db") into Target.
    void CopyFilesWithJoker(const QString& Mask, const QString& Target);
    // CopyFilesWithJoker for every non-empty line; Target must exist.
    void CopyFiles(const QStringList& List, const QString& Target);
    // Throws nrv::EConvertError "Not a valid drive ID" for anything but a
    // letter; otherwise whether the drive's size can be read.
    virtual bool DiskInDrive(QChar Letter);

protected:
    // Free bytes of the file system holding Folder; -1 when it cannot be read.
    virtual qint64 DiskFree(const QString& Folder);
    // The folder a drive letter stands for.
    static QString DriveRoot(QChar Letter);
    // Whether the file system holding Folder can be measured.
    static bool CanMeasure(const QString& Folder);
    // Windows mask matching: "*.*" and "*" take every name; case is ignored.
    static bool MatchesMask(const QString& Name, const QString& Mask);
    // Clears the read-only state of a file (owner write) and deletes it; a
    // link is deleted itself.
    static bool DeleteEntryFile(const QString& Path);
    // Every entry of Folder but "." and "..", hidden ones too, in name order.
    static QFileInfoList Entries(const QString& Folder);
    // A folder that is not a link.
    static bool IsFolder(const QFileInfo& Entry);

    bool Cancelled() const { return cancel_; }
    void SetCancelled(bool on) { cancel_ = on; }

    qint64 BytesDone = 0;   // bytes done so far in the operation
    qint64 PrecalcSize = 0; // size computed beforehand for the whole operation (0: none)

private:
    struct Scan;
    void hideBar(bool hide);
    // Scan of Folder inside Start/Finish with the bar hidden.
    void scanHidden(const QString& Folder, const std::function<bool(const QFileInfo&)>& fn);
    // Bytes and number of the files matching Filter.
    std::pair<qint64, std::int32_t> measure(const QString& Folder);
    bool deleteTree(const QString& Folder);
    bool copyTree(const QString& Source, const QString& Target);
    void requireFolder(const QString& Folder) const;

    int level_ = 0;
    bool cancel_ = false;
    std::int32_t processed_ = 0;
    QPointer<TProgForm> form_;
};

// The same component for direct use.
class TCopyFile : public TCustomCopyFile {
public:
    using TCustomCopyFile::TCustomCopyFile;
};

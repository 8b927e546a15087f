// The ZIP archive component of the backup window, over libzip: packs files
// into a standard archive (deflate at AddCompLevel, entries under bare names
// in the order given) and extracts one.
//
// Progress events: NewFile (name, size) when an entry begins, ProgressUpdate
// each time another 932678 bytes of data have been read (packing) or written
// (extracting) in the batch, EndOfBatch when the batch ends, well or not.
// Cancel, set from a handler, stops the batch at its next block. Handlers
// run inside libzip's calls: one that throws cancels the batch.
#pragma once

#include <QString>
#include <functional>
#include <utility>
#include <vector>

struct zip; // libzip's archive (zip_t)

enum class TZipProgress { NewFile, ProgressUpdate, EndOfBatch };

// An entry of an archive as its directory declares it.
struct TZipEntrada {
    QString Nombre;
    qint64 Tamano = 0;   // unpacked size
    bool Fichero = true; // a regular file: not a folder, a link or a device
};

class TZipMaster {
public:
    static constexpr qint64 kBloque = 932678;

    QString ZipFileName;
    // What Add packs: (file on disk, name of the entry).
    std::vector<std::pair<QString, QString>> FSpecArgs;
    int AddCompLevel = 9;
    bool Cancel = false;
    std::function<void(TZipProgress Kind, const QString& FileName, qint64 Size)> OnProgress;
    // After Extract: the files extracted.
    int SuccessCnt = 0;
    // The text of the last error ("" after a call that went well), and the
    // entry it concerns ("" for the archive itself).
    QString ErrorText;
    QString ErrorEntry;

    // Packs FSpecArgs into ZipFileName, replacing it. libzip writes the
    // archive under a temporary name and renames it last: after a failure
    // or a cancel ZipFileName is as it was. Returns 0 or the libzip error
    // code (ZIP_ER_CANCELLED after a cancel).
    int Add();
    // Entries of ZipFileName; -1 when it does not read as an archive.
    int Count();
    // The entries of ZipFileName in their order; 0 or the libzip error.
    int Entradas(std::vector<TZipEntrada>& Lista);
    // Extracts every entry of ZipFileName into the existing folder Dest.
    // Only a bare file name is taken: an entry with a folder, "..", an
    // absolute path, a drive or a name met before (case ignored) is left
    // out and not counted. Each file is made new there (nrv::SafeFile).
    // Returns 0, or the libzip error of an archive or an entry that does
    // not read (damaged data, bad check value), of an entry whose data run
    // past its declared size (ZIP_ER_INCONS, nothing past it written) or
    // of a file that cannot be written (a link at its name is refused);
    // SuccessCnt counts the files extracted before it.
    int Extract(const QString& Dest);

    // Whether name may be extracted as it stands.
    static bool BareName(const QString& Name);

private:
    struct Fuente;
    // zip_open of ZipFileName; nullptr with codigo and ErrorText set.
    zip* abre(int flags, int& codigo);
    void avisa(TZipProgress kind, const QString& name, qint64 size);
    void cuenta(qint64 bytes);
    qint64 hechos_ = 0;
};

/*
 * Writes a zip archive from a list of disk files and reads one back, through libzip. Add opens
 * each listed file first and hands it to libzip as a Fuente, a callback source that libzip reads
 * only when zip_close writes the archive. Extract copies the entries with plain names into a
 * directory, while Entradas and Count describe an archive without extracting it. Progress goes to
 * OnProgress: a NewFile for each file, a ProgressUpdate for each kBloque bytes counted by cuenta
 * across the run, and an EndOfBatch when Add or Extract ends. Cancel, set by the caller or by a
 * throwing callback, stops reading at the next chunk. Results are libzip error codes, 0 on
 * success, with the reason in ErrorText.
 */
#include "common/ZipMaster.h"

#include "platform/Exceptions.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <zip.h>

namespace {

// The largest read per call, 1 MiB; it is also the size of Extract's buffer.
constexpr qint64 kTrozo = 1 << 20;

QString texto(zip_error_t* e)
{
    return QString::fromUtf8(zip_error_strerror(e));
}

} // namespace

// A file packed from disk: opened before the archive is written, so its
// size and data are those of one file even when it is replaced meanwhile.
struct TZipMaster::Fuente {
    // The back pointer used for progress and for the Cancel flag.
    TZipMaster* zm = nullptr;
    QString nombre;
    QFile fichero;
    qint64 tam = 0;
    time_t fecha = 0;
    // Holds the error that libzip asks for with ZIP_SOURCE_ERROR after a callback has returned -1.
    zip_error_t error{};

    static zip_int64_t llamada(void* estado, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto* f = static_cast<Fuente*>(estado);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            // Rewinds, so that libzip may open the source again and read it from the start.
            f->fichero.seek(0);
            f->zm->avisa(TZipProgress::NewFile, f->nombre, f->tam);
            return 0;
        case ZIP_SOURCE_READ: {
            // Cancel is checked before the read and again after it, because cuenta's callbacks may
            // set it.
            if (f->zm->Cancel) {
                zip_error_set(&f->error, ZIP_ER_CANCELLED, 0);
                return -1;
            }
            // Reads at most kTrozo bytes per call, whatever len libzip offers; a return of 0 at
            // end of file ends the entry.
            const qint64 n = f->fichero.read(static_cast<char*>(data), qint64(qMin<zip_uint64_t>(len, kTrozo)));
            if (n < 0) {
                zip_error_set(&f->error, ZIP_ER_READ, EIO);
                return -1;
            }
            f->zm->cuenta(n);
            if (f->zm->Cancel) {
                zip_error_set(&f->error, ZIP_ER_CANCELLED, 0);
                return -1;
            }
            return n;
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &f->error);
            if (!st)
                return -1;
            zip_stat_init(st);
            // Size and time were taken when Add opened the file, so the entry's header matches the
            // data that is read.
            st->size = zip_uint64_t(f->tam);
            st->mtime = f->fecha;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&f->error, data, len);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&f->error);
            // libzip owns the source once it is created and frees it through this command, which
            // also frees the Fuente.
            delete f;
            return 0;
        // Only reading is offered, so libzip does not ask this source to seek or write.
        case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_READABLE;
        default: zip_error_set(&f->error, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }
};

bool TZipMaster::BareName(const QString& Name)
{
    // True only for a name usable as one file inside a directory: no separator, drive colon or
    // NUL, and neither "." nor "..".
    return !Name.isEmpty() && Name != QLatin1String(".") && Name != QLatin1String("..") && !Name.contains(u'/') &&
           !Name.contains(u'\\') && !Name.contains(u':') && !Name.contains(QChar(0));
}

void TZipMaster::avisa(TZipProgress kind, const QString& name, qint64 size)
{
    // Without a callback there is no progress to report and nothing can set Cancel from here.
    if (!OnProgress)
        return;
    try {
        OnProgress(kind, name, size);
    } catch (...) {
        // An exception would otherwise travel from inside a source callback through libzip's C
        // code, so a throwing callback becomes a cancel instead.
        Cancel = true;
    }
}

void TZipMaster::cuenta(qint64 bytes)
{
    // Counts the whole blocks crossed: going from 0.9 to 2.1 blocks gives antes 0 and an end of 2,
    // so two updates of kBloque each, and the remainder carries over to the next call.
    const qint64 antes = hechos_ / kBloque;
    hechos_ += bytes;
    for (qint64 b = antes; b < hechos_ / kBloque; ++b)
        avisa(TZipProgress::ProgressUpdate, QString(), kBloque);
}

zip_t* TZipMaster::abre(int flags, int& codigo)
{
    codigo = 0;
    // The name is converted with the platform's file name encoding.
    zip_t* za = zip_open(QFile::encodeName(ZipFileName).constData(), flags, &codigo);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, codigo);
        ErrorText = texto(&e);
        zip_error_fini(&e);
        // When libzip gives no code, ZIP_ER_OPEN is returned, so callers can test for nonzero.
        if (!codigo)
            codigo = ZIP_ER_OPEN;
    }
    return za;
}

int TZipMaster::Add()
{
    ErrorText.clear();
    hechos_ = 0;
    // EndOfBatch is sent on every exit, including a failure to open the archive.
    auto fin = qScopeGuard([this] { avisa(TZipProgress::EndOfBatch, QString(), 0); });
    int codigo = 0;
    // ZIP_TRUNCATE drops whatever the archive held before.
    zip_t* za = abre(ZIP_CREATE | ZIP_TRUNCATE, codigo);
    if (!za)
        return codigo;
    auto falla = [&](zip_error_t* e) {
        ErrorText = texto(e);
        const int c = zip_error_code_zip(e);
        // Discards the archive without writing it.
        zip_discard(za);
        return c ? c : ZIP_ER_INTERNAL;
    };
    // Each pair holds the disk file and the name of its entry.
    for (const auto& [fichero, nombre] : FSpecArgs) {
        auto* f = new Fuente;
        f->zm = this;
        f->nombre = nombre;
        zip_error_init(&f->error);
        f->fichero.setFileName(fichero);
        // The file is opened now, so a missing file fails before anything is written.
        if (!f->fichero.open(QIODevice::ReadOnly)) {
            ErrorText = QStringLiteral("%1: %2").arg(fichero, f->fichero.errorString());
            zip_error_fini(&f->error);
            delete f;
            zip_discard(za);
            return ZIP_ER_OPEN;
        }
        const QFileInfo fi(fichero);
        f->tam = fi.size();
        f->fecha = fi.lastModified().toSecsSinceEpoch();
        zip_error_t e;
        zip_error_init(&e);
        zip_source_t* src = zip_source_function_create(&Fuente::llamada, f, &e);
        if (!src) {
            // The Fuente is not yet owned by libzip, so it is freed here by hand.
            zip_error_fini(&f->error);
            delete f;
            const int c = falla(&e);
            zip_error_fini(&e);
            return c;
        }
        const QByteArray entrada = nombre.toUtf8();
        // ZIP_FL_OVERWRITE makes a repeated name replace the earlier entry instead of failing.
        const zip_int64_t i = zip_file_add(za, entrada.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (i < 0) {
            // Frees the source and, through ZIP_SOURCE_FREE, its Fuente.
            zip_source_free(src);
            return falla(zip_get_error(za));
        }
        // Uses deflate at AddCompLevel; the external attributes mark a Unix regular file with mode
        // 0644, placed in the top 16 bits.
        if (zip_set_file_compression(za, zip_uint64_t(i), ZIP_CM_DEFLATE, zip_uint32_t(AddCompLevel)) != 0 ||
            zip_file_set_external_attributes(za, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFREG | 0644) << 16) != 0)
            return falla(zip_get_error(za));
    }
    // The files are read only here, so the NewFile and ProgressUpdate calls come during zip_close.
    if (zip_close(za) != 0)
        return falla(zip_get_error(za));
    return 0;
}

int TZipMaster::Count()
{
    int codigo = 0;
    zip_t* za = abre(ZIP_RDONLY | ZIP_CHECKCONS, codigo);
    // -1 stands for an archive that could not be opened, and abre has set ErrorText.
    if (!za)
        return -1;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    zip_discard(za);
    return int(n);
}

int TZipMaster::Entradas(std::vector<TZipEntrada>& Lista)
{
    ErrorText.clear();
    ErrorEntry.clear();
    Lista.clear();
    int codigo = 0;
    zip_t* za = abre(ZIP_RDONLY | ZIP_CHECKCONS, codigo);
    if (!za)
        return codigo;
    // Every exit closes the archive without writing to it.
    auto cierra = qScopeGuard([za] { zip_discard(za); });
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0) {
            ErrorText = texto(zip_get_error(za));
            return zip_error_code_zip(zip_get_error(za));
        }
        TZipEntrada e;
        e.Nombre = st.name ? QString::fromUtf8(st.name) : QString();
        e.Tamano = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        zip_uint8_t sistema = 0;
        zip_uint32_t atributos = 0;
        zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &sistema, &atributos);
        // Unix entries carry the mode in the top 16 bits; for other systems the mode is taken as
        // 0, which counts as a file.
        const mode_t modo = sistema == ZIP_OPSYS_UNIX ? mode_t(atributos >> 16) : 0;
        const bool carpetaDos = sistema == ZIP_OPSYS_DOS && (atributos & 0x10);
        // An entry is a file unless its name ends in '/', the DOS directory bit 0x10 is set, or
        // its Unix mode has a type other than regular; mode 040755, for example, is a directory.
        e.Fichero = !e.Nombre.endsWith(u'/') && !carpetaDos && ((modo & S_IFMT) == 0 || S_ISREG(modo));
        Lista.push_back(e);
    }
    return 0;
}

int TZipMaster::Extract(const QString& Dest)
{
    ErrorText.clear();
    ErrorEntry.clear();
    SuccessCnt = 0;
    hechos_ = 0;
    auto fin = qScopeGuard([this] { avisa(TZipProgress::EndOfBatch, QString(), 0); });
    int codigo = 0;
    zip_t* za = abre(ZIP_RDONLY | ZIP_CHECKCONS, codigo);
    if (!za)
        return codigo;
    auto cierra = qScopeGuard([za] { zip_discard(za); });
    QByteArray bloque(int(kTrozo), '\0');
    // Holds the lower-case names already taken, so of names differing only in case, only the first
    // is written.
    QSet<QString> vistos;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* crudo = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString nombre = crudo ? QString::fromUtf8(crudo) : QString();
        // Entries whose name fails BareName, and case-only duplicates, are skipped without an
        // error.
        if (!BareName(nombre) || vistos.contains(nombre.toLower()))
            continue;
        vistos.insert(nombre.toLower());
        // Names the entry in progress, so after a failure ErrorEntry tells which one it was; it is
        // cleared once the entry is written.
        ErrorEntry = nombre;
        zip_stat_t st;
        zip_stat_init(&st);
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        // With no size known, 0 is taken, and any data in the entry then fails as longer than
        // declared.
        const qint64 declarado = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        avisa(TZipProgress::NewFile, nombre, declarado);
        zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!zf) {
            ErrorText = texto(zip_get_error(za));
            return zip_error_code_zip(zip_get_error(za));
        }
        auto cierraEntrada = qScopeGuard([zf] { zip_fclose(zf); });
        try {
            // Written through SafeFile; commit is reached only after the whole entry has been
            // read.
            nrv::SafeFile destino(Dest + u'/' + nombre);
            destino.open();
            qint64 escritos = 0;
            for (;;) {
                if (Cancel) {
                    ErrorText = QStringLiteral("Operation cancelled");
                    return ZIP_ER_CANCELLED;
                }
                // One byte more than declared is enough to know it lies.
                const qint64 pide = qMin<qint64>(bloque.size(), declarado - escritos + 1);
                const zip_int64_t leidos = zip_fread(zf, bloque.data(), zip_uint64_t(pide));
                if (leidos < 0) {
                    ErrorText = texto(zip_file_get_error(zf));
                    const int c = zip_error_code_zip(zip_file_get_error(zf));
                    return c ? c : ZIP_ER_READ;
                }
                if (leidos == 0)
                    break;
                // For example, declared 10 with 10 written: the next request is for 1 byte, and
                // receiving it gives 11 > 10.
                if (escritos + leidos > declarado) {
                    ErrorText = QStringLiteral("Entry longer than declared");
                    return ZIP_ER_INCONS;
                }
                destino.write(bloque.constData(), leidos);
                escritos += leidos;
                cuenta(leidos);
            }
            destino.commit();
        } catch (const nrv::Exception& e) {
            ErrorText = e.Message();
            // Errors from the destination file are reported as ZIP_ER_WRITE, with the file's own
            // message.
            return ZIP_ER_WRITE;
        }
        ErrorEntry.clear();
        // SuccessCnt counts the entries fully written; after a failure it counts the ones written
        // before it.
        ++SuccessCnt;
    }
    return 0;
}

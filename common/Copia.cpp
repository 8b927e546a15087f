/*
 * Backs up the data folder's files and restores them. A backup copies the tables into a temporary
 * folder, zips them with the other listed files into datos.zip in the data folder, hands that
 * archive to TMyBackup for the medium, and then deletes it. A restore reads the set into a
 * temporary folder, checks the archive's entries, extracts it, checks the settings seal, the
 * pharmacy number and every table, and swaps the files in through a step recorded in a marker; if
 * the process dies mid-step, the next Recupera or entra finishes it. opera runs both operations
 * while holding a shared lock on byte 0 of Net/copia.lck, and byte 1 lets only one restore at a
 * time be in its step. Salir feeds Cancelado and ZipMaster.Cancel, which the progress callbacks
 * read.
 */
#include "common/Copia.h"

#include "common/Config.h"
#include "common/Dialogo.h"
#include "common/Funciones.h"
#include "common/Mensaje.h"
#include "components/MyBackup.h"
#include "engine/Database.h"
#include "engine/DatabaseError.h"
#include "engine/Session.h"
#include "engine/Snapshot.h"
#include "engine/Table.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionText.h"
#include "platform/FileNames.h"
#include "platform/FormKit.h"
#include "platform/IniFile.h"
#include "platform/SafeFile.h"
#include "platform/Text1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

QPointer<TFCopia> FCopia;
// Hooks set from outside. SueltaTablas gets the absolute paths of the tables about to be replaced,
// RecogeTablas runs when the restore ends either way, and PuntoDeRestauracion gets the name of
// each point of a step. Each one is called only when it is set.
std::function<void(const QStringList&)> TFCopia::SueltaTablas;
std::function<void()> TFCopia::RecogeTablas;
std::function<void(const QString&)> TFCopia::PuntoDeRestauracion;

namespace {

// The archive has the same name in the data folder and inside the set read from the medium.
const QString kArchivo = QStringLiteral("datos.zip");
const QString kCaption = QStringLiteral("Copia de Seguridad");
const QString kIncompleta = QStringLiteral("No se han podido restaurar todos los ficheros");
const QString kFatal = QStringLiteral("Error descomprimiendo; Exceción Fatal en DLL");
const QString kDescomprimir = QStringLiteral("Descomprimir");
const QString kRestaurar = QStringLiteral("Restaurar");
const QString kIni = QStringLiteral("nrv.ini");
// The marker of a restore's step, in the data folder.
const QString kMarca = QStringLiteral(".restauracion");
// The subfolders of a restore's temporary folder: old files are set aside in one, and the new ones
// wait in the other.
const QString kViejos = QStringLiteral("viejos");
const QString kNuevos = QStringLiteral("x");

void para(const QString& texto, const QString& titulo)
{
    Aviso(texto, titulo, {tdAceptar, tdStop});
}

// A message with the file it concerns and why on a second line.
QString conMotivo(const QString& texto, const QString& motivo)
{
    return motivo.isEmpty() ? texto : texto + QStringLiteral("\r\n") + motivo;
}

bool esTabla(const QString& nombre)
{
    return nombre.endsWith(QLatin1String(".db"), Qt::CaseInsensitive);
}

// Before LeeRegistro has set DirDatos, the current folder with a final "/" stands in.
QString dirDatos()
{
    return DirDatos.isEmpty() ? nrv::withSlash(QDir::currentPath()) : DirDatos;
}

// Repainting and then processing events keeps the progress visible and lets a click on Salir
// arrive during long work.
void pinta(QWidget* w)
{
    w->repaint();
    QCoreApplication::processEvents();
}

QByteArray nativo(const QString& path)
{
    return QFile::encodeName(path);
}

QByteArray leeTodo(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// lstat does not follow links, so a dangling symbolic link still counts as present and is never
// taken for a missing file.
bool existe(const QString& path)
{
    struct stat st {};
    return ::lstat(nativo(path).constData(), &st) == 0;
}

// Syncing the folder makes the renames inside it durable before the next step depends on them. A
// folder that cannot be opened is skipped.
void sincroniza(const QString& carpeta)
{
    const int fd = ::open(nativo(carpeta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void punto(const QString& paso)
{
    if (TFCopia::PuntoDeRestauracion)
        TFCopia::PuntoDeRestauracion(paso);
}

// What dead backups and restores leave in the data folder, the marker's
// temporary file of a restore killed while writing it included.
QStringList restos(const QString& dir)
{
    // Each prefix is followed by exactly six characters, as in ".copia-a1B2c3". With a seventh
    // character the name no longer matches and is kept.
    static const QRegularExpression patron(
        QStringLiteral("^(\\.copia-|\\.restaura-|datos\\.zip\\.|\\.\\.restauracion\\.).{6}$"));
    QStringList r;
    for (const QString& n : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (patron.match(n).hasMatch())
            r << n;
    return r;
}

// ---- the step of a restore ----
//
// The marker, CR LF lines: "Carpeta=<folder of the step>", then one
// "<name in the set>=<name in the data folder>" per file. The new files
// wait in folder/x, the old ones go to folder/viejos. Each file is in one
// of three states: new waiting and old in place; new waiting and old
// aside; new in place. Whatever a kill left, every file can be taken to
// the last one, so a step with its marker written always finishes.
struct Paso {
    QString carpeta;                         // the step's folder, in the data folder
    QList<QPair<QString, QString>> ficheros; // (name in the set, name in the data folder)

    // For example, folder ".restaura-Ab12Cd" with one table gives
    // "Carpeta=.restaura-Ab12Cd\r\nrecetas.db=recetas.db\r\n", encoded as Windows-1252.
    QByteArray texto() const
    {
        QString t = QStringLiteral("Carpeta=") + carpeta + QStringLiteral("\r\n");
        for (const auto& [nuevo, destino] : ficheros)
            t += nuevo + u'=' + destino + QStringLiteral("\r\n");
        return nrv::toCp1252(t);
    }
    // False when the text is not a marker's.
    bool lee(const QByteArray& bytes)
    {
        // Empty lines are skipped. Every name, folder included, must pass TZipMaster::BareName, or
        // the whole marker is refused.
        const QStringList lineas = nrv::fromCp1252(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        if (lineas.isEmpty() || !lineas[0].startsWith(QLatin1String("Carpeta=")))
            return false;
        // 8 is the length of "Carpeta=".
        carpeta = lineas[0].mid(8);
        if (!TZipMaster::BareName(carpeta))
            return false;
        for (int i = 1; i < lineas.size(); ++i) {
            // The line is split at the first "=", so the name in the set contains none. A line
            // without "=" gives -1 and refuses the marker.
            const int igual = int(lineas[i].indexOf(u'='));
            const QString nuevo = lineas[i].left(igual);
            const QString destino = lineas[i].mid(igual + 1);
            if (igual < 0 || !TZipMaster::BareName(nuevo) || !TZipMaster::BareName(destino))
                return false;
            ficheros.append({nuevo, destino});
        }
        return true;
    }
};

// Renames inside the data folder dir_ and keeps only the first failure, for the message.
class Renombra {
public:
    explicit Renombra(QString dir) : dir_(std::move(dir)) {}
    QString fallo; // "<file>: <why>" of the first failure

    // Moves de to a, replacing what a holds; copiando copies instead (for
    // nrv.ini, whose name must never be missing: the settings are read
    // before a step left half-way can be finished).
    bool mueve(const QString& de, const QString& a, const QString& nombre, bool copiando = false)
    {
        QString error;
        if (copiando) {
            // The copy goes to a temporary name and is then renamed over a, which replaces a in
            // one step. a therefore never goes missing, and de stays where it was.
            const QString temporal = a + QStringLiteral(".copia");
            QFile::remove(temporal);
            QFile fuente(de);
            if (!fuente.copy(temporal))
                error = fuente.errorString();
            else if (::rename(nativo(temporal).constData(), nativo(a).constData()) != 0)
                error = QString::fromLocal8Bit(std::strerror(errno));
        } else if (::rename(nativo(de).constData(), nativo(a).constData()) != 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
        }
        if (!error.isEmpty() && fallo.isEmpty())
            fallo = nombre + QStringLiteral(": ") + error;
        return error.isEmpty();
    }
    QString en(const Paso& p, const QString& sub, const QString& nombre) const
    {
        return dir_ + p.carpeta + u'/' + sub + u'/' + nombre;
    }
    QString datos(const QString& nombre) const { return dir_ + nombre; }

    // Takes the file to its last state.
    bool pon(const Paso& p, const QString& nuevo, const QString& destino)
    {
        // Without a waiting new file, the file is already in its last state. This is what lets pon
        // run again on a step a kill interrupted.
        const QString entrante = en(p, kNuevos, nuevo);
        if (!existe(entrante))
            return true;
        // A journal beside the old file belongs to it, never to the new.
        const QString diario = destino + QStringLiteral("-journal");
        // The journal is set aside only if it is not already aside, so a repeated run never
        // overwrites the one saved.
        if (existe(datos(diario)) && !existe(en(p, kViejos, diario))) {
            punto(QStringLiteral("aparta ") + diario);
            if (!mueve(datos(diario), en(p, kViejos, diario), diario))
                return false;
        }
        // For nrv.ini the old file is copied aside rather than moved, so the settings name stays
        // present until the new file is renamed over it.
        if (existe(datos(destino)) && !existe(en(p, kViejos, destino))) {
            punto(QStringLiteral("aparta ") + destino);
            if (!mueve(datos(destino), en(p, kViejos, destino), destino,
                       destino.compare(kIni, Qt::CaseInsensitive) == 0))
                return false;
        }
        punto(QStringLiteral("pone ") + destino);
        // The rename replaces whatever is at the destination, which is the kept nrv.ini in that
        // case.
        return mueve(entrante, datos(destino), destino);
    }
    // Takes the file back to its first state.
    bool quita(const Paso& p, const QString& nuevo, const QString& destino)
    {
        // When nothing waits and the destination exists, the destination holds the new file, so it
        // goes back to the waiting folder. nrv.ini is copied back when an old one is aside, so its
        // name is never missing.
        const QString entrante = en(p, kNuevos, nuevo);
        const QString viejo = en(p, kViejos, destino);
        const bool ini = destino.compare(kIni, Qt::CaseInsensitive) == 0;
        if (!existe(entrante) && existe(datos(destino)) &&
            !mueve(datos(destino), entrante, destino, ini && existe(viejo)))
            return false;
        // Then the old file and its journal return to the data folder, which completes the first
        // state.
        if (existe(viejo) && !mueve(viejo, datos(destino), destino))
            return false;
        const QString diario = destino + QStringLiteral("-journal");
        return !existe(en(p, kViejos, diario)) || mueve(en(p, kViejos, diario), datos(diario), diario);
    }
    void sincronizaTodo(const Paso& p) const
    {
        sincroniza(dir_);
        sincroniza(dir_ + p.carpeta + u'/' + kNuevos);
        sincroniza(dir_ + p.carpeta + u'/' + kViejos);
    }

private:
    QString dir_;
};

// Ends a step: every file in place, then the marker gone.
bool terminaPaso(const QString& dir, const Paso& p, QString& fallo)
{
    // The files are handled in marker order. The first failure stops the loop and leaves the
    // marker in place, so the step can still be finished or undone.
    Renombra r(dir);
    for (const auto& [nuevo, destino] : p.ficheros) {
        if (!r.pon(p, nuevo, destino)) {
            fallo = r.fallo;
            return false;
        }
    }
    // Syncing before the unlink means the marker's removal can never become durable ahead of the
    // renames it covers.
    r.sincronizaTodo(p);
    punto(QStringLiteral("quita la marca"));
    // A marker that is already gone counts as removed.
    if (::unlink(nativo(dir + kMarca).constData()) != 0 && errno != ENOENT) {
        fallo = kMarca + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    sincroniza(dir);
    return true;
}

} // namespace

// "Net/copia.lck" of the data folder, locked by open file descriptions,
// which go with their process. Byte 0: held shared by every backup and
// restore while it runs; cleaning what dead ones left needs it alone.
// Byte 1: held by the restore in its step, from before its marker is
// written until after it is gone.
class TFCopia::Cerrojo {
public:
    // The lock file is created if it is missing. When it cannot be opened, fd_ stays -1 and every
    // pon fails.
    explicit Cerrojo(const QString& dir)
    {
        const QString net = nrv::resolvePath(dir + QStringLiteral("Net"));
        QDir().mkpath(net);
        fd_ = ::open(nativo(net + QStringLiteral("/copia.lck")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    }
    ~Cerrojo()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Cerrojo(const Cerrojo&) = delete;
    Cerrojo& operator=(const Cerrojo&) = delete;

    // F_RDLCK, F_WRLCK or F_UNLCK on the byte; false when another holds it
    // (or the file could not be opened). Taking another type on a byte
    // held changes it at once.
    bool pon(short tipo, int byte, bool espera = false)
    {
        if (fd_ < 0)
            return false;
        struct flock fl {};
        fl.l_type = tipo;
        fl.l_whence = SEEK_SET;
        fl.l_start = byte;
        fl.l_len = 1;
        int r;
        // Open-file-description locks conflict even between two Cerrojo objects of the same
        // process, unlike classic POSIX record locks. An interrupted call is retried, and espera
        // waits for the byte.
        do
            r = ::fcntl(fd_, espera ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
        while (r != 0 && errno == EINTR);
        return r == 0;
    }

    // A restore that died in its step leaves its marker: its step is
    // finished now, when that restore is surely dead. False (after the
    // message) when it cannot be; true when done, or nothing to do, or
    // the restore still runs.
    static bool terminaElMuerto(const QString& dir, Cerrojo& c, bool& terminado)
    {
        terminado = false;
        // Taking byte 1 without waiting is the test of death: if another process holds it, that
        // restore is alive and is left alone.
        if (!existe(dir + kMarca) || !c.pon(F_WRLCK, 1))
            return true;
        // Byte 1 is released on every return from here.
        auto suelta = qScopeGuard([&c] { c.pon(F_UNLCK, 1); });
        return terminaLaMarca(dir, terminado);
    }
    // The same with byte 1 held already.
    static bool terminaLaMarca(const QString& dir, bool& terminado)
    {
        terminado = false;
        if (!existe(dir + kMarca))
            return true;
        QFile f(dir + kMarca);
        Paso p;
        QString fallo;
        // At most 64 KiB of the marker is read; a marker that cannot be opened or parsed is a
        // failure.
        if (!f.open(QIODevice::ReadOnly) || !p.lee(f.read(64 * 1024)))
            fallo = kMarca + QStringLiteral(": no se puede leer");
        else if (terminaPaso(dir, p, fallo))
            terminado = true;
        f.close();
        if (terminado) {
            nrv::MessageBox(QStringLiteral("Se ha terminado de restaurar la copia de seguridad que quedó a medias."),
                            kRestaurar, nrv::MB_OK | nrv::MB_ICONINFORMATION);
            return true;
        }
        nrv::MessageBox(conMotivo(QStringLiteral("No se ha podido terminar la restauración de la copia de seguridad "
                                                 "que quedó a medias"),
                                  fallo),
                        kRestaurar, nrv::MB_OK | nrv::MB_ICONSTOP);
        return false;
    }

    // Removes what dead backups and restores left; only with byte 0 held alone.
    static void limpia(const QString& dir)
    {
        // A directory is removed recursively unless it is a symbolic link, in which case only the
        // link is removed.
        for (const QString& n : restos(dir)) {
            const QString p = dir + n;
            if (QFileInfo(p).isDir() && !QFileInfo(p).isSymLink())
                QDir(p).removeRecursively();
            else
                QFile::remove(p);
        }
    }

private:
    int fd_ = -1;
};

// Runs at start-up and returns at once when neither a marker nor any leftover is present.
void TFCopia::Recupera()
{
    const QString dir = dirDatos();
    if (!existe(dir + kMarca) && restos(dir).isEmpty())
        return;
    Cerrojo c(dir);
    bool terminado = false;
    // A step that cannot be finished ends the application.
    if (!Cerrojo::terminaElMuerto(dir, c, terminado)) {
        if (nrv::Application)
            nrv::Application->Terminate();
        return;
    }
    // Byte 0 is taken alone without waiting. Cleaning happens only when no backup or restore holds
    // it, because their temporary folders have the same names as leftovers.
    if (c.pon(F_WRLCK, 0))
        Cerrojo::limpia(dir);
    // A finished step may have replaced nrv.ini, so the settings are read again. The lock file
    // closes when c goes out of scope.
    if (terminado && Config)
        Config->Lee();
}

bool TFCopia::entra()
{
    const QString dir = dirDatos();
    // The lock stays in cerrojo_ until the guard in opera resets it.
    cerrojo_ = std::make_unique<Cerrojo>(dir);
    bool terminado = false;
    if (!Cerrojo::terminaElMuerto(dir, *cerrojo_, terminado)) {
        cerrojo_.reset();
        return false;
    }
    if (cerrojo_->pon(F_WRLCK, 0))
        Cerrojo::limpia(dir);
    // Shared from here on: other workstations' backups and restores may run.
    cerrojo_->pon(F_RDLCK, 0, true);
    if (terminado && Config)
        Config->Lee();
    return true;
}

TFCopia::TFCopia(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FCopia"));
    SetCaption(kCaption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    construyeControles();
    preparaCopias();
}

void TFCopia::construyeControles()
{
    LFichero = nrv::crea<QLabel>("LFichero", this);
    LFichero->setMinimumWidth(fontMetrics().averageCharWidth() * 44);
    LUnidad = nrv::crea<QLabel>("LUnidad", this);
    PBTotal = nrv::crea<TBarraProgreso>("PBTotal", this);
    PBZip = nrv::crea<TBarraProgreso>("PBZip", this);
    for (TBarraProgreso* b : {PBTotal, PBZip}) {
        b->setTextVisible(false);
        b->SetStep(1);
    }
    BCopiar = nrv::crea<QPushButton>("BCopiar", QStringLiteral("&Copiar"), this);
    BRestaura = nrv::crea<QPushButton>("BRestaura", QStringLiteral("&Restaura"), this);
    BSalir = nrv::crea<QPushButton>("BSalir", QStringLiteral("&Salir"), this);
    BSalir->setDefault(true);

    auto* datos = new QGridLayout;
    datos->addWidget(nrv::etiqueta(this, QStringLiteral("Fichero:")), 0, 0);
    datos->addWidget(LFichero, 0, 1);
    datos->addWidget(nrv::etiqueta(this, QStringLiteral("Destino:")), 1, 0);
    datos->addWidget(LUnidad, 1, 1);
    datos->addWidget(nrv::etiqueta(this, QStringLiteral("Copia:")), 2, 0);
    datos->addWidget(PBTotal, 2, 1);
    datos->addWidget(nrv::etiqueta(this, QStringLiteral("Compresión:")), 3, 0);
    datos->addWidget(PBZip, 3, 1);
    datos->setColumnStretch(1, 1);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(BCopiar);
    botones->addWidget(BRestaura);
    botones->addWidget(BSalir);
    auto* l = new QVBoxLayout(this);
    l->addLayout(datos);
    l->addSpacing(6);
    l->addLayout(botones);
    l->setSizeConstraint(QLayout::SetFixedSize);

    // Copy and restore both run through opera, which takes the lock first.
    nrv::conecta(BCopiar, &QPushButton::clicked, this, [this] { opera(&TFCopia::BCopiarClick); });
    nrv::conecta(BRestaura, &QPushButton::clicked, this, [this] { opera(&TFCopia::BRestauraClick); });
    nrv::conecta(BSalir, &QPushButton::clicked, this, &TFCopia::BSalirClick);
}

// The copier and the compressor report to the labels and bars.
void TFCopia::preparaCopias()
{
    MyBackup = new TMyBackup(this);
    MyBackup->SetName(QStringLiteral("MyBackup"));
    // BCopiarClick compares this file on the medium before and after a failed copy.
    MyBackup->InfosFileName = QStringLiteral("infos.txt");
    MyBackup->Filter = QStringLiteral("*.*");
    MyBackup->Progress = false;
    // Copiando is true only from the start of a copier operation to its finish.
    MyBackup->OnStartOperation = [this](TCustomCopyFile&) { Copiando = true; };
    MyBackup->OnFinishOperation = [this](TCustomCopyFile&) {
        Copiando = false;
        PBTotal->SetPosition(0);
        LFichero->clear();
    };
    MyBackup->OnOperationProgress = [this](TCustomCopyFile&, int Percent, bool& Cancel) {
        PBTotal->SetPosition(qBound(PBTotal->Min(), Percent, PBTotal->Max()));
        // Pending messages first: a stop asked for now is seen at once.
        pinta(PBTotal);
        // Setting Cancel from Cancelado is how Salir stops a copy that is running.
        Cancel = Cancelado;
    };
    MyBackup->OnEachFile = [this](TCustomCopyFile&, const QString& FileName) { LFichero->setText(FileName); };

    ZipMaster.AddCompLevel = 9;
    ZipMaster.OnProgress = [this](TZipProgress Kind, const QString& FileName, qint64) {
        switch (Kind) {
        case TZipProgress::NewFile: LFichero->setText(FileName); break;
        case TZipProgress::ProgressUpdate:
            // The maximum is an estimate made in Comprime, so steps past it are ignored.
            if (PBZip->Position() < PBZip->Max())
                PBZip->StepIt();
            break;
        case TZipProgress::EndOfBatch:
            LFichero->clear();
            PBZip->SetPosition(PBZip->Min());
            break;
        }
        pinta(this);
    };
}

TFCopia::~TFCopia() = default;

// The thirteen names a set may hold: five base files, then eight formula files. Existentes depends
// on this order, since it takes the first five with mid(0, 5).
QStringList TFCopia::Lista()
{
    static const QStringList base{QStringLiteral("recetas.db"), QStringLiteral("recetas.px"),
                                  QStringLiteral("recetash.db"), QStringLiteral("recetash.px"),
                                  QStringLiteral("nrv.ini")};
    static const QStringList formulacion{QStringLiteral("Componentes.DB"),  QStringLiteral("Componentes.PX"),
                                         QStringLiteral("Componentes.XG0"), QStringLiteral("Componentes.YG0"),
                                         QStringLiteral("Forcom.db"),       QStringLiteral("Forcom.px"),
                                         QStringLiteral("Formulas.db"),     QStringLiteral("Formulas.px")};
    return base + formulacion;
}

QStringList TFCopia::Existentes()
{
    // The formula files count only when Componentes.db is present. Each name is resolved to the
    // name on disk, kept only if it is a regular file, and listed once.
    const QString dir = dirDatos();
    QStringList lista = Lista().mid(0, 5);
    if (nrv::pathExists(dir + QStringLiteral("Componentes.db")))
        lista += Lista().mid(5);
    QStringList nombres;
    for (const QString& n : lista) {
        const QFileInfo fi(nrv::resolvePath(dir + n));
        if (fi.isFile() && !nombres.contains(fi.fileName()))
            nombres << fi.fileName();
    }
    return nombres;
}

void TFCopia::FormShow()
{
    // Every operation flag is reset each time the window is shown.
    Cancelado = false;
    Copiando = false;
    Comprimiendo = false;
    cierrePendiente_ = false;
    PBTotal->SetPosition(0);
    LFichero->clear();
    LUnidad->setText(Config ? Config->Disco : QString());
}

void TFCopia::opera(void (TFCopia::*handler)())
{
    // The guard runs on every exit: it releases the lock, enables the buttons again, and carries
    // out a close that was asked for while the operation ran.
    BCopiar->setEnabled(false);
    BRestaura->setEnabled(false);
    auto fin = qScopeGuard([this] {
        cerrojo_.reset();
        BCopiar->setEnabled(true);
        BRestaura->setEnabled(true);
        if (cierrePendiente_)
            cierra();
    });
    // The handler runs only if entra managed to finish any leftover step and take the lock.
    if (entra())
        (this->*handler)();
}

void TFCopia::cierra()
{
    cierrePendiente_ = false;
    if (Modal())
        SetModalResult(nrv::mrCancel);
    else
        Close();
}

void TFCopia::BCopiarClick()
{
    Comprime();
    // On success Comprime leaves the archive in the data folder, so a missing archive means
    // compression failed or was cancelled.
    const QString archivo = dirDatos() + kArchivo;
    if (QFileInfo::exists(archivo)) {
        // The set the medium holds now, to tell whether a failure kept it.
        const QString infos = TMyBackup::Folder(Config->Disco) + u'/' + MyBackup->InfosFileName;
        const QByteArray antes = leeTodo(infos);
        if (Copia()) {
            Aviso(QStringLiteral("Copia de seguridad terminada."), QStringLiteral("Copia"), {tdAceptar});
        } else {
            // The previous set counts as kept only when its infos file existed before and is
            // byte-for-byte the same afterwards. An empty or missing file never makes that claim.
            const bool conservada = !antes.isEmpty() && leeTodo(infos) == antes;
            para(conMotivo(QStringLiteral("Error escribiendo copia de seguridad"),
                           conservada ? QStringLiteral("Se conserva la copia anterior de la unidad de copia.")
                                      : QString()),
                 QStringLiteral("Copia"));
        }
        // The archive is deleted whatever the copy's outcome.
        QFile::remove(archivo);
    } else if (!Cancelado) {
        para(QStringLiteral("Error comprimiendo datos"), QStringLiteral("Comprime"));
        LFichero->setText(QStringLiteral("Error comprimiendo."));
    }
}

void TFCopia::Comprime()
{
    const QString dir = dirDatos();
    const QStringList nombres = Existentes();
    // The sizes add up to the total bytes to compress. Below one block, the maximum is 1.
    qint64 total = 0;
    for (const QString& n : nombres)
        total += QFileInfo(dir + n).size();
    // One step per block; a bar of no steps would show Qt's busy animation.
    PBZip->SetMax(qMax(1, int(total / TZipMaster::kBloque)));

    // An older archive must never pass for this one.
    const QString viejo = nrv::resolvePath(dir + kArchivo);
    // Only a file whose name on disk is datos.zip, ignoring case, is deleted.
    if (QFileInfo(viejo).fileName().compare(kArchivo, Qt::CaseInsensitive) == 0)
        QFile::remove(viejo);

    Comprimiendo = true;
    auto fin = qScopeGuard([this] { Comprimiendo = false; });
    // Removed on return. If the process is killed, the folder is left behind and restos finds it
    // by its name.
    QTemporaryDir copia(dir + QStringLiteral(".copia-XXXXXX"));
    if (!copia.isValid())
        return;
    QList<QPair<QString, QString>> tablas;
    ZipMaster.FSpecArgs.clear();
    for (const QString& n : nombres) {
        if (esTabla(n)) {
            // Tables are zipped from their snapshots but under their own names; other files are
            // zipped straight from the data folder.
            tablas.append({dir + n, copia.filePath(n)});
            ZipMaster.FSpecArgs.push_back({copia.filePath(n), n});
        } else {
            ZipMaster.FSpecArgs.push_back({dir + n, n});
        }
    }
    try {
        // The callback processes events and stops the snapshot once Cancelado is set.
        eng::snapshotTables(tablas, [this](qint64) {
            QCoreApplication::processEvents();
            return !Cancelado;
        });
    } catch (const eng::EDatabaseError&) {
        // A database error leaves no archive, so BCopiarClick reports a failed compression.
        return;
    }
    ZipMaster.ZipFileName = dir + kArchivo;
    ZipMaster.Cancel = Cancelado;
    ZipMaster.Add();
}

bool TFCopia::Copia()
{
    PBTotal->SetMax(100);
    // Only what lies below a drive's folder is made, and only when that
    // folder is there: a drive without it has no disk in, and the medium
    // asks for one.
    const QString disco = TMyBackup::Folder(Config->Disco);
    const QString& d = Config->Disco;
    // Disco "E:\copias" gives the root Folder("E:\"), and "/media/usb/copias" gives "/". A
    // relative path gives no root, so no folder is made for it.
    const bool unidad = d.size() >= 2 && d[0].isLetter() && d[0].unicode() < 128 && d[1] == u':';
    const QString raiz =
        unidad ? TMyBackup::Folder(d.left(2) + u'\\') : (d.startsWith(u'/') ? QStringLiteral("/") : QString());
    if (!QFileInfo(disco).isDir() && !raiz.isEmpty() && QFileInfo(raiz).isDir())
        QDir().mkpath(disco);
    MyBackup->DrivePath = Config->Disco;
    MyBackup->FilesPath = dirDatos();
    MyBackup->UserName = Config->Nombre;
    MyBackup->ID = QString::number(Config->NumeroFarmacia);
    MyBackup->Version = VersionAsString();
    MyBackup->FilesToBackup = QStringList{kArchivo};
    try {
        // Any std::exception from Backup counts as a failed copy.
        MyBackup->Backup();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TFCopia::BRestauraClick()
{
    // Resetting leida_ deletes the temporary folder unless the failure path of ponEnSuSitio turned
    // its auto-removal off.
    auto olvida = qScopeGuard([this] {
        leida_.reset();
        LFichero->clear();
    });
    if (Restaura() && Descomprime()) {
        Aviso(QStringLiteral("Copia de seguridad restaurada con exito"), kRestaurar, {tdAceptar, tdExclamacion});
        // nrv.ini has been replaced, so the settings are read again.
        Config->Lee();
    }
}

bool TFCopia::Restaura()
{
    PBTotal->SetMax(100);
    // If the temporary folder cannot be made, Restore is skipped, nothing is listed as restored,
    // and the message below follows.
    leida_ = std::make_unique<QTemporaryDir>(dirDatos() + QStringLiteral(".restaura-XXXXXX"));
    MyBackup->DrivePath = Config->Disco;
    MyBackup->FilesPath = leida_->isValid() ? leida_->path() : QString();
    MyBackup->ID = QString::number(Config->NumeroFarmacia);
    MyBackup->FilesRestored.clear();
    if (leida_->isValid()) {
        try {
            MyBackup->Restore();
        } catch (const std::exception&) {
            // What was read stays listed; nothing read is refused below.
        }
    }
    // A Restore that threw partway still continues when it listed files; Descomprime then checks
    // the archive.
    if (MyBackup->FilesRestored.isEmpty()) {
        para(QStringLiteral("No se ha podido restaurar la copia"), QStringLiteral("Copiando"));
        return false;
    }
    return true;
}

qint64 TFCopia::EspacioLibre() const
{
    struct statvfs sv {};
    if (::statvfs(nativo(dirDatos()).constData(), &sv) != 0)
        return -1;
    // f_bavail counts the blocks free to unprivileged users. When statvfs fails, -1 makes any
    // archive with data too big.
    return qint64(sv.f_bavail) * qint64(sv.f_frsize);
}

QString TFCopia::compruebaEntradas(const std::vector<TZipEntrada>& entradas) const
{
    QStringList nombres;
    qint64 total = 0;
    // Each entry must be a name in Lista, ignoring case, a regular file, and present once. Its
    // declared size is added to the total.
    for (const TZipEntrada& e : entradas) {
        if (!TZipMaster::BareName(e.Nombre) || !Lista().contains(e.Nombre, Qt::CaseInsensitive))
            return e.Nombre + QStringLiteral(": no es un fichero de una copia de seguridad");
        if (!e.Fichero)
            return e.Nombre + QStringLiteral(": no es un fichero normal");
        if (nombres.contains(e.Nombre, Qt::CaseInsensitive))
            return e.Nombre + QStringLiteral(": está dos veces en la copia");
        nombres << e.Nombre;
        total += e.Tamano;
    }
    // The set may not leave out any file the data folder holds now.
    for (const QString& n : Existentes())
        if (!nombres.contains(n, Qt::CaseInsensitive))
            return n + QStringLiteral(": falta en la copia");
    if (total > EspacioLibre())
        return kArchivo + QStringLiteral(": no hay sitio en la carpeta de datos para descomprimirla");
    return {};
}

QString TFCopia::compruebaFicheros(const QString& carpeta, const QStringList& nombres) const
{
    for (const QString& n : nombres) {
        // Only nrv.ini has its seal and pharmacy number checked; the tables are checked below.
        if (n.compare(kIni, Qt::CaseInsensitive) != 0)
            continue;
        const QString ini = carpeta + u'/' + n;
        try {
            const nrv::TIniFile f(ini);
            const QString seccion = QStringLiteral("Configuracion");
            if (!TConfig::SelloValido(f))
                return n + QStringLiteral(": se ha modificado la seguridad");
            // Read as the settings read it: a file never saved lacks the key.
            const int numero = f.ReadInteger(seccion, QStringLiteral("Numero Farmacia"), 0);
            // With no settings object loaded, every set is refused.
            if (!Config || numero != Config->NumeroFarmacia)
                return n + QStringLiteral(": es de la farmacia número %1, no de esta (%2)")
                               .arg(numero)
                               .arg(Config ? Config->NumeroFarmacia : 0);
        } catch (const std::exception&) {
            return n + QStringLiteral(": no se puede leer");
        }
    }
    // Each table as the engine reads it, in a session of the folder's own.
    eng::Session sesion(QStringLiteral("CompruebaCopia"));
    // carpeta is the x folder inside the temporary folder, so this session's Net folder sits
    // beside it and stays apart from the data folder's own.
    const QString red = nrv::withSlash(QFileInfo(carpeta).absolutePath()) + QStringLiteral("Net/");
    sesion.setNetDir(red);
    sesion.setPrivateDir(red);
    eng::Database db(sesion, QStringLiteral("CompruebaCopia"));
    db.setParams({QStringLiteral("PATH=") + nrv::withSlash(carpeta)});
    try {
        db.open();
    } catch (const eng::EDatabaseError&) {
        return kArchivo + QStringLiteral(": no se pueden comprobar sus tablas");
    }
    for (const QString& n : nombres) {
        if (!esTabla(n))
            continue;
        LFichero->setText(QStringLiteral("Comprobando %1").arg(n));
        pinta(LFichero);
        try {
            // A non-empty integrity report marks the table damaged; otherwise the table must also
            // open and close without error.
            if (!db.checkIntegrity(carpeta + u'/' + n).isEmpty())
                return n + QStringLiteral(": la tabla está dañada");
            eng::Table t(db, n);
            t.open();
            t.close();
        } catch (const eng::EDatabaseError&) {
            return n + QStringLiteral(": la tabla está dañada");
        }
    }
    return {};
}

bool TFCopia::Descomprime()
{
    if (!leida_ || !leida_->isValid())
        return false;
    // The files are extracted straight into the step's waiting folder, where pon will find them.
    const QString carpeta = leida_->filePath(kNuevos);
    QDir().mkpath(carpeta);
    ZipMaster.ZipFileName = nrv::resolvePath(leida_->filePath(kArchivo));
    ZipMaster.Cancel = Cancelado;
    if (!QFileInfo(ZipMaster.ZipFileName).isFile()) {
        para(conMotivo(kIncompleta, kArchivo + QStringLiteral(": falta en la copia")), kDescomprimir);
        return false;
    }
    std::vector<TZipEntrada> entradas;
    if (ZipMaster.Entradas(entradas) != 0) {
        para(conMotivo(kFatal, kArchivo + QStringLiteral(": el archivo está dañado")), kDescomprimir);
        return false;
    }
    if (const QString fallo = compruebaEntradas(entradas); !fallo.isEmpty()) {
        para(conMotivo(kIncompleta, fallo), kDescomprimir);
        return false;
    }
    int resultado;
    {
        // Comprimiendo makes Salir ask about interrupting the compression while the archive is
        // extracted.
        Comprimiendo = true;
        auto fin = qScopeGuard([this] { Comprimiendo = false; });
        resultado = ZipMaster.Extract(carpeta);
    }
    if (resultado != 0) {
        // A cancelled extraction ends without a message.
        if (Cancelado)
            return false;
        const QString e = ZipMaster.ErrorEntry;
        if (e.isEmpty())
            para(conMotivo(kFatal, kArchivo + QStringLiteral(": el archivo está dañado")), kDescomprimir);
        else if (resultado == ZIP_ER_INCONS)
            para(conMotivo(kFatal, e + QStringLiteral(": ocupa más de lo que declara la copia")), kDescomprimir);
        else if (resultado == ZIP_ER_WRITE)
            para(conMotivo(kIncompleta, e + QStringLiteral(": ") + ZipMaster.ErrorText), kDescomprimir);
        else
            para(conMotivo(kFatal, e + QStringLiteral(": sus datos están dañados")), kDescomprimir);
        return false;
    }
    QStringList nombres;
    for (const TZipEntrada& e : entradas)
        nombres << e.Nombre;
    // Every entry must have been extracted, not merely most of them.
    if (ZipMaster.SuccessCnt != int(entradas.size())) {
        para(kIncompleta, kDescomprimir);
        return false;
    }
    if (const QString fallo = compruebaFicheros(carpeta, nombres); !fallo.isEmpty()) {
        para(conMotivo(kIncompleta, fallo), kDescomprimir);
        return false;
    }
    return ponEnSuSitio(carpeta, nombres);
}

bool TFCopia::ponEnSuSitio(const QString& carpeta, const QStringList& nombres)
{
    const QString dir = dirDatos();
    Paso paso;
    // The step folder is the temporary folder's own name, and that folder lies in the data folder,
    // so Renombra's paths reach its subfolders.
    paso.carpeta = QFileInfo(leida_->path()).fileName();
    QStringList tablas;
    for (const QString& n : nombres) {
        // An existing file keeps its name on disk.
        const QString destino = nrv::resolvePath(dir + n);
        paso.ficheros.append({n, QFileInfo(destino).fileName()});
        if (esTabla(n))
            tablas << QFileInfo(destino).absoluteFilePath();
    }

    if (SueltaTablas)
        SueltaTablas(tablas);
    auto recoge = qScopeGuard([] {
        if (RecogeTablas)
            RecogeTablas();
    });
    // Declared after the guard, the session is destroyed first, so the exclusive locks are
    // released before RecogeTablas runs.
    eng::Session sesion(QStringLiteral("Copia"));
    try {
        for (const QString& t : tablas)
            sesion.lockFile(t, dir).openExclusive();
    } catch (const eng::EDatabaseError&) {
        para(QStringLiteral("Otro puesto está usando las tablas; ciérrelas en todos los puestos y vuelva a "
                            "restaurar la copia"),
             kRestaurar);
        return false;
    }

    // The step: no other restore can be in its own meanwhile.
    if (!cerrojo_ || !cerrojo_->pon(F_WRLCK, 1, true)) {
        para(conMotivo(kIncompleta, QStringLiteral("Net/copia.lck: no se puede bloquear")), kDescomprimir);
        return false;
    }
    auto suelta = qScopeGuard([this] { cerrojo_->pon(F_UNLCK, 1); });
    // A step a dead restore left since this one began goes first.
    bool terminado = false;
    // Byte 1 is held already, so a marker found here belongs to a dead restore and is finished
    // first.
    if (!Cerrojo::terminaLaMarca(dir, terminado))
        return false;
    QDir().mkpath(leida_->filePath(kViejos));
    // The extracted files are made durable before the marker that points at them.
    sincroniza(carpeta);
    punto(QStringLiteral("escribe la marca"));
    try {
        // Once the marker is written, the step can always be finished.
        nrv::WriteFileSafely(dir + kMarca, paso.texto());
    } catch (const std::exception& e) {
        para(conMotivo(kIncompleta, nrv::ExceptionText(e)), kDescomprimir);
        return false;
    }
    QString fallo;
    if (!terminaPaso(dir, paso, fallo)) {
        // Back as it was; what cannot go back stays under its marker for
        // the next start to finish.
        Renombra r(dir);
        bool deshecho = true;
        // The files go back in reverse order, and the first one that cannot stops the undo.
        for (auto it = paso.ficheros.crbegin(); deshecho && it != paso.ficheros.crend(); ++it)
            deshecho = r.quita(paso, it->first, it->second);
        if (deshecho) {
            r.sincronizaTodo(paso);
            // The marker is removed only when every file is back.
            deshecho = ::unlink(nativo(dir + kMarca).constData()) == 0;
            sincroniza(dir);
        }
        if (!deshecho)
            leida_->setAutoRemove(false);
        para(conMotivo(kIncompleta, fallo), kDescomprimir);
        return false;
    }
    punto(QStringLiteral("hecho"));
    ::rename(nativo(ZipMaster.ZipFileName).constData(), nativo(dir + kArchivo).constData());
    return true;
}

void TFCopia::BSalirClick()
{
    // When busy, cierrePendiente_ is set whatever the answer, so the window closes once the
    // running operation ends even if the answer is no.
    if (!ocupado()) {
        cierra();
        return;
    }
    const QString pregunta = Comprimiendo ? QStringLiteral("¿Desea interrumpir el proceso de compresión?")
                                          : QStringLiteral("¿Desea interrumpir el proceso de copia?");
    if (Aviso(pregunta, kCaption, {tdSiNo, tdInterrogacion}) == nrv::mrYes) {
        Cancelado = true;
        ZipMaster.Cancel = true;
    }
    cierrePendiente_ = true;
}

void TFCopia::FormCloseQuery(bool& canClose)
{
    // A close while busy is refused and handled as a click on Salir.
    if (ocupado()) {
        canClose = false;
        BSalirClick();
    }
}

void TFCopia::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A focused button takes Enter; otherwise the default one, Salir.
        if (auto* b = qobject_cast<QPushButton*>(focusWidget()); b && b->isEnabled()) {
            b->click();
            event->accept();
            return;
        }
        // Without an enabled focused button, Enter falls through to Escape's case and acts as
        // Salir.
        [[fallthrough]];
    case Qt::Key_Escape:
        BSalir->click();
        event->accept();
        return;
    default: nrv::TForm::keyPressEvent(event);
    }
}

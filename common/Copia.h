// Unit copia: the backup window "Copia de Seguridad".
//
// Copiar packs the prescription and history tables, "nrv.ini" and, when
// "Componentes.db" exists, the formulation tables into DirDatos +
// "datos.zip" (a standard ZIP, deflate at level 9, bare names), copies it
// with MyBackup to the backup folder Config->Disco and deletes it.
// Restaura reads the set back, unpacks it over the data files and reads the
// settings again; the archive stays in the data folder.
//
// What keeps the data whole:
// - the tables are packed from a consistent copy (eng::snapshotTables),
//   and an older "datos.zip" goes before packing, so a packing that fails
//   never sends an old archive to the medium as a new one;
// - a restore reads the set into a folder ".restaura-XXXXXX" of DirDatos
//   and unpacks it there. Nothing of the data folder is touched until the
//   set has proved itself: every entry a regular file of a name a backup
//   writes, none twice; every file a backup of this folder packs present;
//   the unpacked sizes within those declared and within the free space;
//   every table passing the engine's integrity check; "nrv.ini" sealed and
//   of this pharmacy. A set that fails says which file and why;
// - the files are then put in place as one step: with the tables held
//   exclusively (the data module letting go of its own meanwhile), the
//   marker ".restauracion" names the step's folder and files, each old
//   file moves aside into that folder and the new one moves in, and the
//   marker goes last. The start-up (Recupera), and every backup and restore
//   as it begins, finish a step whose restore died ("nrv.ini" is never
//   missing meanwhile: the start-up reads the settings before that);
// - a backup or restore holds "Net/copia.lck" of DirDatos shared while it
//   runs, and the restore in its step holds byte 1 of it besides: what a
//   dead one left (".copia-XXXXXX", "datos.zip.XXXXXX", ".restaura-XXXXXX",
//   "..restauracion.XXXXXX") is removed only by one that holds the file alone.
//
// Salir, the close box and Esc during an operation ask whether to stop it;
// the window closes once the operation has ended, whatever the answer.
#pragma once

#include "common/ZipMaster.h"
#include "common/brena_export.h"
#include "platform/Form.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTemporaryDir;
class TBarraProgreso;
class TMyBackup;

class BRENA_EXPORT TFCopia : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFCopia(nrv::TComponent* owner);
    ~TFCopia() override;

    // Packs the files of the backup that exist into DirDatos + "datos.zip";
    // no archive when anything fails or the user stops it.
    virtual void Comprime();
    // Copies the archive to Config->Disco (below an existing drive root,
    // the missing folders made first); false on any failure, a stop or a
    // cancelled disk prompt included.
    virtual bool Copia();
    // Reads the set of Config->Disco into a temporary folder; false (after
    // "No se ha podido restaurar la copia") when nothing was read.
    virtual bool Restaura();
    // Unpacks the archive read by Restaura, checks the set and puts its
    // files in place; false after its message when anything is wrong, and
    // then nothing of the data folder has changed.
    virtual bool Descomprime();

    // Names of the files of a backup, in order, as the system spells them.
    static QStringList Lista();
    // Those of DirDatos that exist, by their names on disk, in order.
    static QStringList Existentes();

    // Settles what a backup or restore killed half-way left in DirDatos:
    // finishes a restore's step whose restore is dead (saying so, and then
    // reading the settings again) and, when no backup or restore runs on
    // any workstation, removes their leftovers. A step that cannot be
    // finished is reported and terminates the application. Run by the
    // start-up before anything opens a table.
    static void Recupera();

    // Set by the application: SueltaTablas gets the table files a restore
    // is about to replace and closes every table of the data module over
    // them (letting go of the files); RecogeTablas opens them again.
    static std::function<void(const QStringList& Ficheros)> SueltaTablas;
    static std::function<void()> RecogeTablas;
    // Called before each rename of a restore's step and each change of its
    // marker, with a text naming it: a test kills the restore there.
    static std::function<void(const QString& Paso)> PuntoDeRestauracion;

    QPushButton* BCopiar = nullptr;
    QPushButton* BRestaura = nullptr;
    QPushButton* BSalir = nullptr;
    QLabel* LFichero = nullptr;
    QLabel* LUnidad = nullptr;
    TBarraProgreso* PBTotal = nullptr;
    TBarraProgreso* PBZip = nullptr;
    TMyBackup* MyBackup = nullptr;
    TZipMaster ZipMaster;

    bool Cancelado = false;
    bool Copiando = false;
    bool Comprimiendo = false;

protected:
    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;
    void keyPressEvent(QKeyEvent* event) override;

    void BCopiarClick();
    void BRestauraClick();
    void BSalirClick();

    // Free bytes of the file system of the data folder.
    virtual qint64 EspacioLibre() const;

private:
    // The constructor's steps, in order.
    void construyeControles();
    void preparaCopias();
    class Cerrojo;

    bool ocupado() const { return Copiando || Comprimiendo; }
    // Runs an operation of a button: the buttons off meanwhile, and the
    // close asked for meanwhile done afterwards.
    void opera(void (TFCopia::*handler)());
    void cierra();
    // Takes the lock of a backup or restore, settling first what dead ones
    // left when it can; false (after the message) when a dead restore's
    // step cannot be finished.
    bool entra();
    // The first problem of the set unpacked in carpeta ("<file>: <why>").
    QString compruebaEntradas(const std::vector<TZipEntrada>& entradas) const;
    QString compruebaFicheros(const QString& carpeta, const QStringList& nombres) const;
    bool ponEnSuSitio(const QString& carpeta, const QStringList& nombres);

    bool cierrePendiente_ = false;
    std::unique_ptr<Cerrojo> cerrojo_;     // held while an operation runs
    std::unique_ptr<QTemporaryDir> leida_; // the set read by Restaura
};

extern BRENA_EXPORT QPointer<TFCopia> FCopia;

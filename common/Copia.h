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
// - a restore reads the set into a temporary folder of DirDatos and
//   unpacks there; only when every entry read whole under a name a backup
//   writes, every ".db" is a table file and no other workstation holds a
//   table (their exclusive locks taken) are the files renamed into place.
//   The data module lets go of its tables meanwhile (SueltaTablas and
//   RecogeTablas). A damaged, short or foreign set changes nothing.
//
// Salir, the close box and Esc during an operation ask whether to stop it;
// the window closes once the operation has ended, whatever the answer.
#pragma once

#include "common/brena_export.h"
#include "common/ZipMaster.h"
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
    // Copies the archive to Config->Disco (made with its parents); false
    // on any failure, a stop or a cancelled disk prompt included.
    virtual bool Copia();
    // Reads the set of Config->Disco into a temporary folder; false (after
    // "No se ha podido restaurar la copia") when nothing was read.
    virtual bool Restaura();
    // Unpacks the archive read by Restaura and puts its files in place;
    // false after its message when anything is wrong, and then nothing of
    // the data folder has changed.
    virtual bool Descomprime();

    // Names of the files of a backup, in order, as the system spells them.
    static QStringList Lista();
    // Those of DirDatos that exist, by their names on disk, in order.
    static QStringList Existentes();

    // Set by the application: SueltaTablas gets the table files a restore
    // is about to replace and closes every table of the data module over
    // them (letting go of the files); RecogeTablas opens them again.
    static std::function<void(const QStringList& Ficheros)> SueltaTablas;
    static std::function<void()> RecogeTablas;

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

private:
    bool ocupado() const { return Copiando || Comprimiendo; }
    // Runs an operation of a button: the buttons off meanwhile, and the
    // close asked for meanwhile done afterwards.
    void opera(void (TFCopia::*handler)());
    void cierra();
    bool ponEnSuSitio(const QString& carpeta, const QStringList& nombres);

    bool cierrePendiente_ = false;
    std::unique_ptr<QTemporaryDir> leida_; // the set read by Restaura
};

extern BRENA_EXPORT QPointer<TFCopia> FCopia;

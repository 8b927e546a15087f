// Unit discoqel: the college data file window "Disco Colegio". For each
// delivery of a month it writes the college file (one fixed-width line per
// prescription line of the delivery, in the layout chosen by
// Config->FormatoDisco) and, for the settings' month, the validation file
// (".Vali", every pending validation record, which then moves to the
// history table), then, when Config->EtiquetaDisco asks for it, prints the
// disk label through the listings form.
//
// The files are Windows-1252 with CR LF after every line; widths count
// bytes. Numbers and texts wider than their columns are written whole and
// shift the rest of the line. A line holding a character Windows-1252
// cannot hold is refused with a message naming it, and nothing is written;
// a validation record so refused leaves the college file written and the
// records pending. Each file is written to a temporary file in the target
// folder and renamed into place (a symbolic link at the name is refused,
// never followed), so a failed write never leaves a partial file behind.
//
// Other windows (deliveries, month control) call GeneraDiscoColegio with the
// data module's tables as they left them; they may lend a progress bar
// through Progreso around the call.
//
// The window also reads a college file back into the current month as the
// delivery typed in it, imports a validation file into the history, and
// compares a college file with the stored lines (DiscoLee.cpp). A file is
// read a line at a time (memory stays flat in its size) into one
// transaction, committed only once every line is read;
// a malformed line, a line of another pharmacy or one whose prescription is
// already stored refuses the whole file with a message naming the line.
#pragma once

#include "app/orbane_export.h"
#include "platform/Exceptions.h"
#include "platform/Form.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QTimer;
class TBarraProgreso;
struct TDiferencia;
struct TReceta;

namespace eng {
class DataSet;
class Table;
} // namespace eng
namespace nrv {
class SafeFile;
}
namespace colegio {
class TLineas;
}

// A line of another pharmacy; its message is "El número de farmacia no coincide".
class ORBANE_EXPORT EErrorNF : public nrv::Exception {
public:
    using nrv::Exception::Exception;
};

class ORBANE_EXPORT TFDiscoQel : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFDiscoQel(nrv::TComponent* owner);
    ~TFDiscoQel() override;

    // Writes the college file of delivery Entrega of month Mes (yyyymm),
    // then the validation file and the label. Asks the zone "Genera Disco
    // Colegio" first. False when the zone is refused, when the delivery has
    // no prescription (delivery 0 counts none), and when the college file or
    // the validation file could not be written (after its message); a label
    // failure alone still gives true. Needs Datos with its files open.
    virtual bool GeneraDiscoColegio(std::int32_t Mes, std::int32_t Entrega);
    // True when the last GeneraDiscoColegio had lines to write and failed
    // to write them (after its message), so callers can tell a failure from
    // an empty delivery.
    bool Fallido() const { return fallido_; }

    // Compares the college file Fichero with the current month's lines:
    // each line is looked for by type, bundle, order and code, its price
    // (the stored one cut or rounded as the writer does) and, unless the
    // first line is short, its label code and label number compared; the
    // lines read must number those of the delivery in EEntrega. True when
    // nothing differs; otherwise, on Yes to the question, the differences
    // dialog lists them. Throws (message naming the line) for a file that
    // does not read; EErrorNF after its own message for another pharmacy.
    virtual bool ComparaDisco(const QString& Fichero);

    // Reads the college file Fichero into the current month as delivery
    // EEntrega, all lines or none, then counts the delivery and makes it
    // Config->Entrega (in memory). Throws nrv::Exception naming the line.
    void LeeDisco(const QString& Fichero);
    // Appends the records of the validation file Fichero to validarecH, all
    // or none; a record already there (as often as the file holds it) is
    // not added again. Throws nrv::Exception naming the line.
    void LeeDiscovali(const QString& Fichero);
    // Fills Receta (cleared first) from one line without its line end, by
    // the layout its length gives (TSI and NumReceta only with Claves).
    // Throws nrv::Exception for a line that does not read, EErrorNF (after
    // its message) for another pharmacy.
    void LeeLineaR(QByteArrayView Linea, TReceta& Receta, bool Claves = true);
    // Stores a read line as delivery EEntrega: filled from the catalogue and
    // its type (special codes by their own rule), keeping the file's price;
    // a type that TipoRec lacks is skipped. Needs Datos' files open, TipoRec
    // and the catalogue in their whole view (LeeDisco holds it).
    void GuardaReceta(TReceta& Receta);
    // "type,bundle,order,code," of a read line.
    static QString ClaveDiferencia(const TReceta& Receta);
    // Whether the file being read has the short layout (no label columns).
    bool Corto() const { return corto_; }
    // Size in bytes of the last file read or compared.
    qint64 TamFichero() const { return tamFichero_; }

    // The college file's path: Config->cDisco + "/CD" + month of the year
    // (2 digits) + pharmacy number (4 digits) + "." + delivery (3 digits);
    // wider numbers widen the name. Creates the folder with its parents when
    // it is missing.
    QString NombreFichero(std::int32_t Mes, std::int32_t Entrega);
    // The validation file's path: the same up to the pharmacy number, then
    // ".Vali" (the delivery is not part of it). Creates the folder too.
    QString NombFichValiRece(std::int32_t Mes, std::int32_t Entrega);

    // Counts the prescriptions of delivery Entrega of month Mes into
    // NumRecetasEntrega (0 for delivery 0) and shows it with the month's
    // count in LRecetas ("delivery/total").
    void CalculaRecetas(std::int32_t Mes, std::int32_t Entrega);
    std::int32_t NumRecetasEntrega() const { return numRecetasEntrega_; }

    // A progress bar lent by another window for the length of a call.
    TBarraProgreso* Progreso = nullptr;

    // Controls.
    QLineEdit* EEntrega = nullptr;
    QLabel* LMes = nullptr;
    QLabel* LRecetas = nullptr;
    QLabel* PEstado = nullptr;
    TBarraProgreso* ProgressBar = nullptr;
    QPushButton* BGenera = nullptr;
    QPushButton* BLee = nullptr;
    QPushButton* BCompara = nullptr;
    QPushButton* SBSalir = nullptr;
    QTimer* Timer = nullptr;

    // Pending validation records and those already sent.
    std::unique_ptr<eng::Table> Tvalidarec;
    std::unique_ptr<eng::Table> TvalidarecH;

protected:
    void FormShow() override;
    void FormHide() override;
    void FormKeyPress(QKeyEvent* event, bool& handled) override;

private:
    void TimerTimer();
    void AbreDatos();
    // The delivery typed in EEntrega; false after refusing one outside 1..2.
    bool EntregaDeLaVentana(int& n);
    void BEscribeClick();
    void BLeeClick();
    void BComparaClick();
    void SBSalirClick();
    // Asks for a college file in the college folder; empty when cancelled.
    QString EligeFichero();
    // Compares one read line with the stored ones, adding its differences.
    void ComparaReceta(const TReceta& Receta, std::vector<TDiferencia>& Diferencias);
    // Walks the lines of a file, without their line ends, one at a time:
    // Primera (when given) sees the first, then Cada each line; the
    // progress bar steps once a line,
    // TamFichero is set. An error is passed on with its line's number (after
    // Donde, e.g. "Fichero de validación, "). Throws for a file that holds
    // no line unless PuedeVaciar. Gives the number of lines.
    qsizetype RecorreLineas(colegio::TLineas& Lineas, const QString& Donde, bool PuedeVaciar,
                            const std::function<void(QByteArrayView)>& Primera,
                            const std::function<void(QByteArrayView)>& Cada);
    // Offers to empty the college folder when it holds college files.
    void CompruebaArchivos();
    // The college file, then the validation file (current month only) and
    // the label. False when either file failed (its message shown).
    bool EscribeDisco(const QString& Fichero, std::int32_t Mes, std::int32_t Entrega);
    // The lines of delivery Entrega of month Mes from Datos->IRecetas, each
    // with CR LF. False (message shown) when a line does not fit its layout
    // or the query fails.
    bool ArmaDisco(std::int32_t Mes, std::int32_t Entrega, QByteArray& Disco);
    // Moves every pending validation record to the history and writes them
    // to Fichero, in one transaction; Disco, the college file written but
    // not yet renamed into place, is committed first. False on failure
    // (message shown; the records stay pending).
    bool EscribeDiscovalirec(const QString& Fichero, nrv::SafeFile& Disco);
    // The path of Nombre in the college folder, made when missing.
    QString EnCarpeta(const QString& Nombre);
    void PonEstado(const QString& texto);

    // The buttons disabled and the bar shown while an operation runs.
    class Ocupado {
    public:
        explicit Ocupado(TFDiscoQel* f);
        ~Ocupado();
        Ocupado(const Ocupado&) = delete;
        Ocupado& operator=(const Ocupado&) = delete;

    private:
        TFDiscoQel* f_;
    };

protected:
    bool fallido_ = false;

private:
    std::int32_t numRecetasEntrega_ = 0;
    QStackedLayout* estado_ = nullptr; // PEstado or ProgressBar
    qint64 tamFichero_ = 0;
    bool corto_ = false;
    // Stored lines as they were before the read: the prescriptions the
    // file may not add to.
    struct Lectura;
    Lectura* lectura_ = nullptr;
};

// Made on first use by whichever window needs it, kept until the end.
extern ORBANE_EXPORT QPointer<TFDiscoQel> FDiscoQel;

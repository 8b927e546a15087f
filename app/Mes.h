// Unit mes: the month control window "Control de Meses Facturados".
//
// It lists the months of the history with their prescriptions (lines of the
// types below kTRMultiple counted one each, the (type, bundle, order) groups
// of the types from kTRMultiple on added to months already listed) and
// works on the chosen month (the grid's current row) or the current one:
//   page "Principal": close the current month into the history, print the
//     statement and the summaries of the chosen month, write its college
//     file;
//   page "Secreto" (zone "Opciones Avanzadas"): clear the current month, set
//     the month, reopen the chosen month, delete it from the history;
//   page "Otro" (right click with Ctrl and Alt on "&Salir"): add the
//     delivered lines to the history without changing the month.
//
// Transfers and deletions that fail show their error (stop message) and a
// failure status, and leave the settings as they were; a line another
// workstation is editing is neither moved nor deleted (its lock's message).
// The settings are written so that a crash between the table change and
// the settings file leaves a state the refusals of the window protect: the
// close commits the move first and writes the settings after; the reopen
// writes the settings first (put back when the copy fails) and copies
// after. A close marks itself in the data directory ("cierre.mes", the
// month it closes) from before its move until the settings name the next
// month, so that the next start finishes a close killed in between
// (TerminaCierrePendiente); "Net/cierre.lck" is held meanwhile, one close
// at a time.
//
// Made on first use by the main menu, shown without being modal; the main
// menu comes back when it hides.
#pragma once

#include "app/orbane_export.h"
#include "engine/MemTable.h"
#include "platform/Form.h"

#include <QPointer>
#include <cstdint>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QWidget;
class TBarraProgreso;
class TRejilla;
namespace eng {
class Query;
}

class ORBANE_EXPORT TFMes : public nrv::TForm {
    Q_OBJECT
public:
    // The first prescription type that may hold several lines per prescription.
    static constexpr std::int32_t kTRMultiple = 110;

    explicit TFMes(nrv::TComponent* owner);
    ~TFMes() override;

    // The timer's work: the month list, the indicators and the status.
    void Actualiza();
    // Rebuilds MTable from the history and selects its last (newest) month.
    // Needs Datos.
    void ActualizaTabla();
    // RecetasEntregadas := Datos->NumeroRecetas1(); LRecetas and LMes follow.
    void ActualizaIndicadores();
    // Adds Cuenta to nRecetas of month Mes when MTable lists it.
    void AddMonthGroupCount(std::int32_t Mes, std::int32_t Cuenta);
    // The month of the grid's current row; 0 when the list is empty.
    std::int32_t MesElegido();

    // Handlers (the buttons call them).
    void SBCerrarMesClick();
    void BEstadilloClick();
    void BResEconClick();
    void BResFacClick();
    void BDiscoClick();
    void BMasClick();
    void SBSalirClick();
    void SBLimpiarClick();
    void SBEstablecerMesClick();
    void SBAbrirMesClick();
    void SBBorrarMesClick();
    void SBVolverClick();
    void BAnadirClick();

    std::unique_ptr<eng::Query> Query; // lines of types below kTRMultiple per month
    std::unique_ptr<eng::Query> Qry;   // statements of the handlers
    eng::MemTable MTable;              // the month list: Mes (shown as MesAStr), nRecetas
    TRejilla* DBGrid = nullptr;
    QLabel* LMes = nullptr;
    QLabel* LRecetas = nullptr;
    QLabel* LEstado = nullptr;
    TBarraProgreso* ProgressBar = nullptr;
    QStackedWidget* Notebook = nullptr; // pages "Principal", "Secreto", "Otro"
    QWidget* Principal = nullptr;
    QWidget* Secreto = nullptr;
    QWidget* Otro = nullptr;
    QTimer* Timer = nullptr;

    QPushButton* SBCerrarMes = nullptr;
    QPushButton* BEstadillo = nullptr;
    QPushButton* BResEcon = nullptr;
    QPushButton* BResFac = nullptr;
    QPushButton* BDisco = nullptr;
    QPushButton* BMas = nullptr;
    QPushButton* SBSalir = nullptr;
    QPushButton* SBLimpiar = nullptr;
    QPushButton* SBEstablecerMes = nullptr;
    QPushButton* SBAbrirMes = nullptr;
    QPushButton* SBBorrarMes = nullptr;
    QPushButton* SBVolver = nullptr;
    QPushButton* BAnadir = nullptr;

    // Delivered prescriptions of the current month at the last refresh.
    std::int32_t RecetasEntregadas = 0;

protected:
    void FormShow() override;
    void FormHide() override;
    void FormKeyPress(QKeyEvent* event, bool& handled) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The constructor's steps, in order.
    void construyeBotones();
    void colocaControles();
    QPushButton* boton(QWidget* pagina, const QString& nombre, const QString& texto, void (TFMes::*handler)());
    void creaConsultas();
    // The zone, then the question Pregunta + the chosen month's text + "?";
    // false when the zone is refused or the answer is No. Mes := the month.
    bool confirma(const QString& Zona, const QString& Pregunta, const QString& Titulo, std::int32_t& Mes);
    // The status, then the bar shown with the lines of Recetas as maximum.
    void muestraBarra(const QString& Estado);
    void estado(const QString& texto);
    // False, after the refusal, when no delivered prescription is left.
    bool hayEntregadas();
    // Datos->PasoAlHistorico(); -1 after its error (shown, Error in the status).
    std::int32_t pasaAlHistorico(const QString& Error);
    // Whether RecetasH holds any line of Mes.
    bool hayHistorico(std::int32_t Mes);
    // The error text of a failed transfer or deletion, under Titulo.
    static void avisaError(const std::exception& e, const QString& Titulo);
};

extern ORBANE_EXPORT QPointer<TFMes> FMes;

// At start-up, with the settings read and before the data module opens the
// tables: a close whose move committed and whose settings step never ran
// (its mark names the settings month, that month is in the history and the
// current table is empty) is finished: the settings move to the next month
// and delivery 0, and a message says so. Any other mark left by a close is
// removed. Does nothing while a close runs on another workstation, or when
// the tables cannot be read (the mark stays for the next start).
ORBANE_EXPORT void TerminaCierrePendiente();

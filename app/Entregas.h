// Unit entregas: the deliveries window ("Entregas").
//
// Closes delivery 1 or 2 of the current month: every undelivered line whose
// type may go into that delivery gets its number, and the number becomes
// the settings' last closed delivery. A type goes into delivery n when its
// TipoRec.Entrega is not above n; while n is below its TipoRec.Incompleto
// only its complete bundles go (a bundle holding a line of order 25,
// whatever that line's delivery). Lines of a type that TipoRec lacks are
// never stamped. The stamping is one transaction: it is all done or, on an
// engine error, nothing is. The window also reopens the last closed
// delivery, writes the college data file of a delivery and prints its
// statement.
//
// The main menu shows it without a modal loop and hides itself; hiding the
// window gives the menu back. Each showing opens the data module's files
// and each closing closes them.
#pragma once

#include "app/orbane_export.h"
#include "platform/Form.h"

#include <QPointer>
#include <QScopeGuard>
#include <QString>
#include <cstdint>
#include <functional>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TBarraProgreso;

namespace eng {
class Query;
}

class ORBANE_EXPORT TFEntregas : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFEntregas(nrv::TComponent* owner);
    ~TFEntregas() override;

    // Stamps delivery Entrega; true when at least one line was stamped.
    // Then the settings record it (written at once); otherwise the stop
    // message "No hay recetas para entregar" shows and they stay as they
    // were. An engine error rolls back every line and reaches the caller.
    bool AsignaEntrega(std::int32_t Entrega);
    // Checks the number in EEntrega (1 or 2), showing why when it is not.
    bool CompruebaEntrega();
    // Refreshes the counts: LRecetas (delivered prescriptions), LMes,
    // TotalRecetas and LTRecetas (prescriptions of the month).
    void CalculaRecetas();
    // Texto through Dialogo, caption "Entregas", stop icon, Aceptar.
    void Mensaje(const QString& Texto);
    // Progress callback of print jobs.
    void OnImpreso(int Posicion);

    // Button handlers.
    void BCierrarClick();
    void BAbrirClick();
    void SBDiscoClick();
    void SBEstadilloClick();
    void SBSalirClick();

    QLineEdit* EEntrega = nullptr;
    QLabel* LEntrega = nullptr;
    QLabel* LMes = nullptr;
    QLabel* LRecetas = nullptr;
    QLabel* LTRecetas = nullptr;
    QLabel* LEstado = nullptr;
    TBarraProgreso* ProgressBar = nullptr;
    QPushButton* SBCerrar = nullptr;
    QPushButton* SBAbrir = nullptr;
    QPushButton* SBEstadillo = nullptr;
    QPushButton* SBDisco = nullptr;
    QPushButton* SBSalir = nullptr;
    QObject* RxTimerList = nullptr;
    QTimer* RxTimerEvent = nullptr;
    eng::Query* Query = nullptr; // made with the data module's database

    // Prescriptions of the month at the last refresh.
    std::int32_t TotalRecetas = 0;

protected:
    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;
    void FormClose(nrv::TCloseAction& action) override;
    void FormKeyPress(QKeyEvent* event, bool& handled) override;

private:
    // The constructor's steps, in order.
    void colocaControles();
    void RxTimerEventTimer();
    std::int32_t Numero() const;
    QScopeGuard<std::function<void()>> Ocupado();
    eng::Query& Consulta();

    bool ocupado_ = false;
};

extern ORBANE_EXPORT QPointer<TFEntregas> FEntregas;

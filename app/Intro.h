// Unit intro: prescription entry ("Introducción de Recetas"). The user
// chooses a prescription type (its TipoRec record is locked for this
// workstation while it is in use), then keys the lines of the current
// bundle: code, optionally health-card key and prescription number, price
// and name where needed. Each line is stored in Datos->Recetas; the window
// shows the bundle's lines, totals and control sum, and moves to the next
// bundle when one is full (25 lines; mutual types 110..299: number 100).
//
// Made at start-up; each showing starts with no type. Hiding the window
// closes the data module's tables, which releases the lock.
#pragma once

#include "app/orbane_export.h"
#include "data/CuentaPaquete.h"
#include "engine/TableState.h"
#include "platform/Currency.h"
#include "platform/Form.h"

#include <QHash>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QStackedWidget;
class QVBoxLayout;
class TEuroCalcForm;
class TRejilla;
enum TTIpoTiras : int;

namespace eng {
class Table;
}
namespace nrv {
class TFoco;
}

class ORBANE_EXPORT TFIntro : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFIntro(nrv::TComponent* owner);
    ~TFIntro() override;

    // ---- controls ----
    QLineEdit* ETipoReceta = nullptr;
    QLineEdit* ENombreTipoRec = nullptr;
    QLabel* EMes = nullptr;
    QLabel* LEntrega = nullptr;
    QLabel* EPaquete = nullptr;
    QLabel* LPaqTAIR = nullptr;
    QLineEdit* EOrden = nullptr;
    QLineEdit* ECodigo = nullptr;
    QStackedWidget* Notebook = nullptr; // pages "TAIR" and "Principal"
    QLineEdit* EEnvases = nullptr;
    QLineEdit* EPVP = nullptr;
    QAction* EPVPBoton = nullptr; // the price field's button
    QLineEdit* ETsi = nullptr;
    QLineEdit* EReceta = nullptr;
    QLineEdit* ENombre = nullptr;
    QLabel* LTAIR = nullptr;
    QLineEdit* ETAIR = nullptr;
    TRejilla* DBGrid = nullptr;
    QLineEdit* ESuma = nullptr;
    QLineEdit* ETotal = nullptr;
    QLineEdit* EAport = nullptr;
    QLineEdit* EAportC = nullptr;
    QCheckBox* FijaTSI = nullptr;
    QCheckBox* FijaRece = nullptr;
    QMenuBar* MainMenu = nullptr;
    QAction* MEliminar = nullptr;
    QAction* MSustituir = nullptr;
    QAction* MBorrarPaquete = nullptr;
    QAction* MTirasdeGrupo = nullptr;
    QAction* MListarrecetas = nullptr;
    QAction* MRecetasMutuas = nullptr;
    QAction* Validacinon = nullptr;
    QAction* MSalir = nullptr;
    QAction* MAyuda = nullptr;
    QMenu* PMReceta = nullptr;
    QAction* PEliminar = nullptr;
    QAction* PSustituir = nullptr;
    QAction* PBorrarPaquete = nullptr;

    // ---- state (read by the windows that work on the current bundle) ----
    std::int32_t TipoReceta = 0;
    std::int32_t Paquete = 0;
    std::int32_t Orden = 0;
    TCuentaPaquete Cuenta; // the bundle's totals and control sum
    bool TipoAceptado = false;
    bool Mutua = false;
    bool PaqueteLleno = false;
    bool SerieSinTAIR = false;
    bool ConTAIR = true;
    bool PideTAIR = false;

    // ---- operations ----
    void BuscaUltimaReceta();
    void AplicaFiltro();
    void Recalcula();
    void ActualizaIndicadores();
    void SiguientePaquete();
    void PaqueteCompleto();
    void ActivaMenus();
    void Limpia();
    void IntroEnECodigo();
    void InsertaArticulo();
    void EliminaReceta(bool Confirmar);

    // ---- menu commands ----
    void EliminarClick();
    void MBorrarPaqueteClick();
    void MSustituirClick();
    void ValidacinonClick();
    void MTirasdeGrupoClick();
    void MListarrecetasClick();
    void MRecetasMutuasClick();
    void MSalirClick();
    void EPVPButtonClick();

    // Showing opens the data module's tables first; a table that cannot be
    // opened shows its error and the window is not shown.
    void setVisible(bool visible) override;

protected:
    void FormShow() override;
    void FormHide() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using TeclaHandler = std::function<void(QChar&)>;
    using BajadaHandler = std::function<bool(int)>;

    void construye();
    void construyeMenus(QVBoxLayout* raiz);
    void construyeCabecera(QVBoxLayout* raiz);
    void construyeLinea(QVBoxLayout* raiz);
    void construyePie(QVBoxLayout* raiz);
    void enlaza();

    // Key handlers: the character typed; set to NUL to drop it.
    void ETipoRecetaKeyPress(QChar& Key);
    void ECodigoKeyPress(QChar& Key);
    void ETsiKeyPress(QChar& Key);
    void ERecetaKeyPress(QChar& Key);
    void EPVPKeyPress(QChar& Key);
    void ENombreKeyPress(QChar& Key);
    void ETAIRKeyPress(QChar& Key);
    void DBGridKeyPress(QChar& Key);
    // Keys without a character; true when handled.
    bool ECodigoKeyDown(int Key);
    bool DBGridKeyDown(int Key);

    // Focus handlers.
    void ETipoRecetaExit();
    void ECodigoEnter();
    void ETsiEnter();
    void ETsiExit();
    void ERecetaEnter();
    void ETAIREnter();
    void ETAIRExit();
    void EEnter();

    void EligeTipo();
    void ContinuaTrasUltima();
    void FiltraPaquete();
    // Whether another workstation holds the current TipoRec record.
    bool OtroPuesto();
    // Grid columns in their order and wide enough for their contents.
    void ColocaColumnas();
    void SuspendeRejilla();
    // The grid on Recetas' current line, scrolled into view.
    void MuestraActual();
    void ReanudaRejilla();
    // Puts back what the window set on the shared tables.
    void SueltaTablas();
    void TsiNoValido(const QString& Texto);
    // Runs Borra in a transaction; when it deleted, recomputes the bundle
    // and the next order. An error rolls back and is shown under Titulo.
    void BorraYRecalcula(const QString& Titulo, const std::function<bool()>& Borra);
    // Positions on the Tsi row of Clave; false when there is none.
    bool BuscaClave(const QString& Clave);
    // The strip print dialog on the current type and bundle, modally.
    void ImprimeTiras(TTIpoTiras Tipo);

    nrv::TFoco* foco_ = nullptr;
    QWidget* pagTAIR_ = nullptr;
    QWidget* pagPrincipal_ = nullptr;
    QHash<QObject*, TeclaHandler> teclas_;
    QHash<QObject*, BajadaHandler> bajadas_;
    std::unique_ptr<eng::Table> tsi_;
    // The shared tables' settings while the window shows.
    eng::TableState recetas_;
    eng::TableState tipos_;
    eng::TableState articulos_;
    QPointer<TEuroCalcForm> EuroCalc;

    bool PrecioTecleado = false;
    bool LineaEspecial = false;
    std::int32_t LecturasTAIR = 0;
    QString TsiFijo;
    // The type whose record this window locked (0 = none).
    std::int32_t tipoBloqueado_ = 0;
    bool rejillaSuspendida_ = false;
};

extern ORBANE_EXPORT QPointer<TFIntro> FIntro;

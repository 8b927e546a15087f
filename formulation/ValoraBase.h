// TFValoraBase: what the two valuation windows share, TFValora (first
// insurer family and private customers) and TFValorass (second family).
// Both have the same controls, actions and handlers; the computation is a
// TValoracion (Valoracion.h) bound to the number boxes, and each family
// gives its tables, chooser, saved-formula list, store and print form.
//
// Every handler reads the editable boxes into the model, runs its steps and
// shows the boxes again, also when a step fails (the failure is then shown
// by the standard error box and the later steps do not run).
#pragma once

#include "formulation/Registros.h"
#include "formulation/Valoracion.h"

#include "platform/Form.h"

#include <QPointer>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class TNumEdit;
class TRejilla;

namespace eng {
class DataSet;
class MemTable;
class Query;
} // namespace eng
namespace nrv {
class TFoco;
}

namespace fm {

class TFEligeBase;
class TFFormulasBase;

class TFValoraBase : public nrv::TForm {
    Q_OBJECT
public:
    ~TFValoraBase() override;

    // ---- controls ----
    QComboBox* cbGrupo = nullptr;
    QLineEdit* ENombre = nullptr;
    TNumEdit* ECaducidad = nullptr;
    QLineEdit* EComponente = nullptr;
    TNumEdit* EPrecio = nullptr;
    QLineEdit* ECantidad = nullptr;
    QPushButton* BtComp = nullptr;
    QPushButton* BBSustituir = nullptr;
    QPushButton* BBBorrar = nullptr;
    TRejilla* RxDBGrid = nullptr;
    TNumEdit* EGrCC = nullptr;
    TNumEdit* EUniGra = nullptr;
    QLabel* LTImporte = nullptr;
    TNumEdit* ETImporte = nullptr;
    QLabel* LArancel = nullptr;
    TNumEdit* EArancel = nullptr;
    TNumEdit* EEnvase = nullptr;
    QLabel* LExcipiente = nullptr;
    TNumEdit* EExcipiente = nullptr;
    TNumEdit* EIVA = nullptr;
    TNumEdit* EACobrar = nullptr;
    QLabel* LPta = nullptr;
    TNumEdit* ETImporteE = nullptr;
    TNumEdit* EArancelE = nullptr;
    TNumEdit* EEnvaseE = nullptr;
    TNumEdit* EIVAE = nullptr;
    TNumEdit* EACobrarE = nullptr;
    QRadioButton* rbSeguro = nullptr;
    QRadioButton* rbParticular = nullptr;
    TNumEdit* EFactorP = nullptr;
    QPushButton* Button1 = nullptr;        // NuevaFormula
    QPushButton* Button2 = nullptr;        // UsarFormula
    QPushButton* BGuardaFormula = nullptr; // GuardarFormula
    QMenuBar* MainMenu = nullptr;
    QAction* MCambiaFactorP = nullptr;
    QMenu* PopupMenu = nullptr;

    // ---- actions ----
    QAction* NuevaFormula = nullptr;
    QAction* UsarFormula = nullptr;
    QAction* GuardarFormula = nullptr;
    QAction* Agregar = nullptr;
    QAction* Anadir = nullptr;
    QAction* Sustituir = nullptr;
    QAction* Elimina = nullptr;
    QAction* ValoraFormula = nullptr;
    QAction* CalculaArancel = nullptr;
    QAction* CalculaEnvCad = nullptr;
    QAction* CalculaCantidad = nullptr;
    QAction* CalculaACobrar = nullptr;
    QAction* SetFactorP = nullptr;
    QAction* CambiaFactorP = nullptr;
    QAction* Imprimir = nullptr;

    // ---- private state of the Part, reachable for tests ----
    std::unique_ptr<TComponente> Componente;
    // The valuation (null until the window's creation).
    std::unique_ptr<TValoracion> V;

    // ---- action handlers ----
    void NuevaFormulaExecute();
    void UsarFormulaExecute();
    void GuardarFormulaExecute();
    virtual void AgregarExecute();
    void AnadirExecute();
    void SustituirExecute();
    void EliminaExecute();
    void ValoraFormulaExecute();
    void CalculaArancelExecute();
    void CalculaEnvCadExecute();
    void CalculaCantidadExecute();
    void CalculaACobrarExecute();
    void SetFactorPExecute();
    void CambiaFactorPExecute();
    void ImprimirExecute();
    void BBSustituirClick();
    void RxDBGridDblClick();

    // ---- methods ----
    // Chooses the component of EComponente (an id, else through the chooser).
    void EligeComponentes();
    bool BuscaComponenteLista(const QString& texto);
    void EntradaAComponente();
    void LimpiaEntrada();
    bool YaExiste();
    void Recalcula();
    void RevisaCantidad();
    // Selects the form of the loaded formula and shows its name, quantity
    // and expiry.
    void ActualizaIndicadores();
    void CompruebaPA();
    virtual void VentanAFormula() = 0;

protected:
    TFValoraBase(nrv::TComponent* owner, TFamilia familia);

    void FormCreate() override;
    void FormShow() override;
    void FormKeyPress(QKeyEvent* event, bool& handled) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // ---- what each family gives ----
    virtual eng::MemTable& Filas() const = 0;
    // The chooser query (components by id) and its message when an id is
    // not there.
    virtual eng::Query* ListaComponentes() const = 0;
    virtual QString NoEncontrado() const = 0;
    virtual TFEligeBase* Elige() = 0;
    virtual void Rellena(std::int32_t id, TTipo tipo) = 0;
    virtual void CompAMForCom() = 0;
    virtual void MForComAComp() = 0;
    // The family's saved-formula list, its current formula into Formula
    // and its composition query.
    virtual TFFormulasBase* Lista() = 0;
    virtual void TablaAFormula() = 0;
    virtual eng::Query* Composicion() const = 0;
    // The formula record (Formula of the Part) and its store operations.
    virtual TComponente& Registro() = 0;
    virtual QString GrupoFormula() const = 0;
    virtual std::int32_t CaducidadFormula() const = 0;
    virtual bool BuscaFormula() = 0;
    virtual void AgregaFormula() = 0;
    virtual void SustituyeFormula() = 0;
    virtual void ImprimeFormula() = 0;

    // The model's boxes into the window and back.
    void Muestra();
    void Lee();
    // Lee, paso, Muestra (also when paso fails; the failure passes on).
    template <class F>
    void Paso(F paso);
    // "Ya existe el componente, ¿desea sustituir?" and Sustituir on Yes.
    void PreguntaSustituir();
    // LimpiaEntrada, Recalcula, RevisaCantidad, ValoraFormula, focus to
    // EComponente.
    void TrasAgregar();

private:
    void creaControles();
    void creaAcciones();
    void coloca();
    void formatos();
    void EUniGraExit();
    QWidget* trasCantidad() const;

    const TFamilia familia_;
    nrv::TFoco* foco_ = nullptr;
};

} // namespace fm

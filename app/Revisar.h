// Unit revisar: the bundle review ("Revisión de Paquetes"). A read-only
// grid over the lines of the current month (Datos->Recetas) or of one month
// of the history (Datos->RecetasH, kept to that month), the count and money
// totals of what is shown (one aggregate query, its conditions bound), and
// on the current month the corrections: deleting a bundle, the undelivered
// lines of a type, closing a gap in the bundle numbering, a T.A.I.R. label
// or prescription number on a line, substituting a line. Each correction is
// one transaction and is refused while the type is keyed at another
// workstation; the history refuses them all.
//
// The main menu shows it without a modal loop and hides itself; hiding the
// review gives the menu back. Each showing opens the data module's files,
// starts on the current month and each hiding closes them.
#pragma once

#include "app/orbane_export.h"
#include "data/Filtrar.h"
#include "engine/TableState.h"
#include "platform/Form.h"
#include "report/DataSetSource.h"
#include "report/Report.h"

#include <QKeySequence>
#include <QPointer>
#include <cstdint>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QStackedWidget;
class QVBoxLayout;
class TRejilla;
enum TTIpoTiras : int;

namespace eng {
class DataSet;
class Table;
} // namespace eng
namespace nrv {
class TFoco;
}

class ORBANE_EXPORT TFRevisar : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFRevisar(nrv::TComponent* owner);
    ~TFRevisar() override;

    // Shows month Mes: the current table when Mes is the settings month,
    // else the history's lines of Mes. Clears the view filter.
    void EligeTabla(std::int32_t Mes);
    // Totals of what is shown and the caption (":  - Filtrado -" while the
    // grid is filtered).
    void ActualizaIndicadores();
    void ActivaMenus();
    void DesactivaMenus();

    // Menu handlers.
    void MIAmbosClick();
    void MSustituirRecetaClick();
    void MBorrarClick();
    void MBorrarTipoClick();
    void MRenumeraClick();
    void MCambiaClick();
    void MBuscarRecetasClick();
    void MFiltrarRecetasClick();
    void MMostrarTodasClick();
    void MTirasClick();
    void MRecetasClick();
    void MMutuasClick();
    void MImprimirVistaClick();

    // The designer previews "Revisión" on the view's table as it prints;
    // hidden, on the current month's lines. TerminaDiseno closes it.
    void PreparaDiseno();
    void TerminaDiseno();

    // The grid's dataset: Datos->Recetas or Datos->RecetasH.
    eng::DataSet& Vista() const;
    bool Historico() const;

    TRejilla* DBGrid = nullptr;
    QLineEdit* ETotalRecetas = nullptr;
    QLineEdit* ETotalPVP = nullptr;
    QLineEdit* ETotalAportacion = nullptr;
    QLineEdit* ETotalAportacionC = nullptr;
    QLabel* LTipoReceta = nullptr;
    QLabel* LTAIR = nullptr;
    QLabel* LNReceta = nullptr;
    QLabel* LMes = nullptr;
    QLabel* LEstado = nullptr;
    QLineEdit* ETAIR = nullptr;
    QStackedWidget* Notebook = nullptr; // pages "Principal" and "TAIR"
    QMenuBar* Menu = nullptr;
    QAction* MTAIR = nullptr;
    QAction* MSustituirReceta = nullptr;
    QAction* MBorrar = nullptr;
    QAction* MBorrarTipo = nullptr;
    QAction* MRenumera = nullptr; // not in the menu; Ctrl+R
    QAction* MCambia = nullptr;
    QAction* MBuscarRecetas = nullptr;
    QAction* MFiltrarRecetas = nullptr;
    QAction* MMostrarTodas = nullptr;
    QAction* MTiras = nullptr;
    QAction* MRecetas = nullptr;
    QAction* MMutuas = nullptr;
    QAction* MImprimirVista = nullptr;
    QAction* MSalir = nullptr;

    std::int32_t MesRevisado = 0;
    QString NombreTabla;
    // The view's filter text and its conditions (the totals bind them).
    QString FiltroVista;
    QList<TCondicionFiltro> CondicionesVista;
    std::int32_t LecturasTAIR = 0;

    nrv::report::Report frReport;

protected:
    void FormShow() override;
    void FormHide() override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void construye();
    void construyeMenus(QVBoxLayout* raiz);
    void construyeCabecera(QVBoxLayout* raiz);
    void construyeRejilla(QVBoxLayout* raiz);
    void construyePie(QVBoxLayout* raiz);
    // An action of the form in menu (on the form itself when none), guarded.
    QAction* accion(QMenu* menu, const char* nombre, const QString& texto, void (TFRevisar::*handler)(),
                    const QKeySequence& atajo = {});
    // The labels of the current line (the original's DataSourceDataChange).
    void DataSourceDataChange();
    void ETAIREnter();
    void ETAIRExit();
    void ETAIRKeyPress(int Key);
    // EligeTabla with the view filtered by texto and condiciones before the
    // grid reads the lines.
    void EligeTabla(std::int32_t Mes, const QString& texto, const QList<TCondicionFiltro>& condiciones);
    // The grid's filter: text and conditions, or none.
    void Filtra(const QString& texto, const QList<TCondicionFiltro>& condiciones, bool filtrado);
    // False after saying so when the type is keyed at another workstation.
    bool TipoLibre(std::int32_t Tipo, const QString& Titulo);
    // The first bundle of Tipo from Paquete on that holds delivered lines
    // and that deleting or closing the gap at Paquete would touch; 0 when
    // none (Desde: Paquete itself counts).
    std::int32_t PaqueteEntregado(std::int32_t Tipo, std::int32_t Paquete, bool Desde);
    void ImprimeTiras(TTIpoTiras Tipo);
    // Tabla opened on the table, filter and month of the view.
    eng::Table& AbreTabla();
    // The history unfiltered, without its month range, closed.
    void SueltaHistorico();
    // After a correction: the grid back on the line, labels and totals.
    void Sigue();
    // The grid's line is the current one of the data module's Recetas.
    bool HayLinea();
    // The grid shows a line (of either table).
    bool HayVista();

    // What the view sets on the data module's tables, put back at hiding.
    eng::TableState& EstadoVista();
    eng::Table* vista_ = nullptr;
    eng::TableState recetas_;
    eng::TableState historico_;
    nrv::TFoco* foco_ = nullptr;
    std::unique_ptr<eng::Table> tabla_;
    std::unique_ptr<nrv::report::DataSetSource> frDBDataSet_;
};

extern ORBANE_EXPORT QPointer<TFRevisar> FRevisar;

// Unit Menu: the main menu the user works from.
//
// A bar of large buttons for the daily operations and a menu bar with every
// operation. Each guarded operation asks FClave.pide for its zone first and
// does nothing on a refusal. Targets open in one of three ways:
//   hide-modal: the menu hides, the target shows modally, the menu shows again;
//   modal:      the target shows modally, the menu stays;
//   modeless:   the target shows, the menu hides and shows again when the
//               target hides or closes.
// Targets are found by the name of their global among the application's
// components, and made on first use through the background form's tables
// (Carga's and the other forms') or the class registry ("T" + name); an
// operation whose target is not built yet says so before it asks anything. Plug-ins and module packages find the form,
// the menu bar and the "Utilidades" menu by the names "FMenu", "MainMenu", "MUtilidades".
#pragma once

#include "app/orbane_export.h"
#include "platform/Form.h"

#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QStackedWidget;
class QToolButton;
class QWidget;

class ORBANE_EXPORT TFMenu : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFMenu(nrv::TComponent* owner);

    // Client height to the button bar, bottom edge at a third of the screen
    // height, horizontal centre at a third of its width.
    void Posiciona();

    // A menu item or action by its component name; nullptr if none.
    QAction* Item(const QString& name) const;

    QStackedWidget* Notebook = nullptr; // pages "Principal" and "Birra"
    QWidget* BarraMenu = nullptr;
    QWidget* harl = nullptr;
    QMenuBar* MainMenu = nullptr;
    QMenu* MRecetas = nullptr;
    QMenu* MInformes = nullptr;
    QMenu* MMantenimientos = nullptr;
    QMenu* MUtilidades = nullptr;
    QMenu* MAyuda = nullptr;
    QObject* ActionList = nullptr;

    QAction* ActIntroduccion = nullptr;
    QAction* ActEntregas = nullptr;
    QAction* ActResEcon = nullptr;
    QAction* ActEstCastrela = nullptr;
    QAction* ActResFact = nullptr;
    QAction* ActTirasGrupos = nullptr;
    QAction* ActControlUsuarios = nullptr;
    QAction* ActCierraSesion = nullptr;
    QAction* ActConfiguracion = nullptr;
    QAction* ActControlMeses = nullptr;
    QAction* ActBirra = nullptr;
    QAction* ActCambiarClave = nullptr;
    QAction* Ms2 = nullptr;
    QAction* Ms3 = nullptr;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormActivate() override;
    void FormCloseQuery(bool& canClose) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // The constructor's steps, in order.
    void construyeAcciones();
    void construyeMenus();
    void construyeBarras();
    QAction* accion(const QString& name, const QString& caption, const QString& shortcut, void (TFMenu::*handler)());
    QAction* item(QMenu* menu, const QString& name, const QString& caption, const QString& shortcut,
                  void (TFMenu::*handler)());
    QAction* item(QMenu* menu, const QString& name, QAction* act);
    QAction* oculto(QMenu* menu, const QString& name, const QString& caption, const QString& shortcut,
                    void (TFMenu::*handler)());
    QToolButton* boton(QWidget* bar, const QString& name, const QString& caption, int icon);

    bool Zona(const QString& zona);
    nrv::TForm* Destino(const QString& global);
    // Whether the form of that global exists or can be made; when not, says
    // the operation is not available yet (caption titulo) and answers false.
    bool Disponible(const QString& global, const QString& titulo);
    void AbreOcultando(const QString& global);
    void AbreModal(const QString& global);
    void AbreNoModal(const QString& global, bool ocultaMenu = true);

    // Handlers of actions and menu items.
    void ActIntroduccionExecute();
    void ActEntregasExecute();
    void ActResEconExecute();
    void ActEstCastrelaExecute();
    void ActResFactExecute();
    void ActTirasGruposExecute();
    void ActControlUsuariosExecute();
    void ActCierraSesionExecute();
    void ActConfiguracionExecute();
    void ActControlMesesExecute();
    void ActBirraExecute();
    void ActCambiarClaveExecute();
    void Validacin1Click();
    void MListarGruposClick();
    void MMutuasClick();
    void MDiscoClick();
    void ValidacionesdeRecetas1Click();
    void MRotacionClick();
    void MTramosClick();
    void MFacturadoClick();
    void MRevisionClick();
    void MArticulosClick();
    void MBajasClick();
    void MRevisaPVPClick();
    void MTiposdeRecetasClick();
    void MCodigosEspecialesClick();
    void MComparaClick() {}
    void MLeeHistoricoClick();
    void MPaquetesClick();
    void MSeguridadClick();
    void MReconstruccinClick();
    void MPackRecetasClick();
    void MPackRecetasHClick();
    void MPackNomenClick();
    void MContenidoClick() {}
    void MAcercaClick();
    void SISalidaClick();
    void SIVariosClick();
    void SIDefImpresosClick();
    void SpeedItem7Click();
    void ClickMenus(int tag);
    void Restaura();

    QWidget* pagPrincipal_ = nullptr;
    QWidget* pagBirra_ = nullptr;
    bool posicionando_ = false;
};

extern ORBANE_EXPORT QPointer<TFMenu> FMenu;

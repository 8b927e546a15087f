/*
 * The main menu window, built from static tables in its constructor: actions first, then the menu
 * bar whose mirror items forward to those actions, then two stacked pages of large buttons.
 * FormCreate closes the splash and adds items from plug-ins in IdLibs and entries from MenuUtil,
 * so both must already be filled when it runs. FormShow asks for the zone "Entrada" and then fixes
 * the window's size and place. Each handler checks its zone with Zona or Disponible and opens its
 * form by global name through Destino, which finds, loads or creates it. State is shared through
 * globals such as FMenu, Activo, Config, Datos and Fondo.
 */
#include "app/Menu.h"
#include "app/Procesos.h"

#include "app/Birra.h"
#include "app/Fondo.h"
#include "app/Librerias.h"
#include "app/nrvplugin.h"
#include "common/Clave.h"
#include "common/Config.h"
#include "common/ControlUsu.h"
#include "common/Dialogo.h"
#include "common/Funciones.h"
#include "data/Avisos.h"
#include "data/Datos.h"
#include "data/Splash.h"
#include "listings/EstadilloCastrela.h"
#include "listings/ImpMutuas.h"
#include "listings/ImpRotacion.h"
#include "listings/ImpTiras.h"
#include "listings/Impreso.h"
#include "listings/Listados.h"
#include "platform/Application.h"
#include "platform/ClassRegistry.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"
#include "platform/Format.h"
#include "platform/Packages.h"

#include <QAction>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// A QPointer, so it reads null once the menu form is destroyed rather than pointing at freed
// memory.
QPointer<TFMenu> FMenu;

namespace {

// Minimum width in pixels of every bar button; boton widens a button only when its caption needs
// more.
constexpr int kBotonAncho = 75;
// Fixed height in pixels of every bar button, whatever its caption.
constexpr int kBotonAlto = 54;

// Dynamic property set on a form once AbreNoModal has connected its Hidden signal, so opening the
// same form again does not add a second connection that would call Show twice.
const char* const kVuelveMenu = "nrvVuelveMenu";

// Creates FClave only on first use; both session handlers call this before they touch FClave.
void pideFClave()
{
    if (!FClave)
        nrv::Application->CreateForm(FClave);
}

// The strip dialog over every type and bundle, modal.
void abreTiras(TTIpoTiras tipo)
{
    // tipo is ttNormal from ActTirasGruposExecute and ttNombre from MListarGruposClick; the four
    // range fields are zeroed before the dialog shows.
    TFImprimeTiras* f = CreaFImprimeTiras();
    for (QLineEdit* e : {f->ERecIni, f->ERecFin, f->EGrupIni, f->EGrupFin})
        TFImprimeTiras::PonValor(e, 0);
    f->TipoTiras = tipo;
    f->ShowModal();
}

} // namespace

// The order of the three build steps matters: menus and bars read the action members that
// construyeAcciones fills, and construyeBarras puts MainMenu into the root layout.
TFMenu::TFMenu(nrv::TComponent* owner) : TForm(owner)
{
    SetName(QStringLiteral("FMenu"));
    // CustomizeWindowHint drops the default decorations, so only the hints listed here apply:
    // title, system menu, minimise and close, with no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    construyeAcciones();
    construyeMenus();
    construyeBarras();
}

void TFMenu::construyeAcciones()
{
    // The actions are parented to this plain QObject and are added to no widget, so their own
    // shortcuts never fire; the menu items and addAction below carry the keys instead.
    ActionList = nrv::crea<QObject>("ActionList", this);
    // One row per action: the member that receives it, its object name, its UTF-8 caption with "&"
    // marking the mnemonic, its shortcut text ("" for none) and the handler it runs.
    struct Fila {
        QAction* TFMenu::*accion;
        const char* nombre;
        const char* titulo;
        const char* atajo;
        void (TFMenu::*orden)();
    };
    static constexpr Fila kAcciones[] = {
        {&TFMenu::ActIntroduccion, "ActIntroduccion", "Introducción", "Ctrl+I", &TFMenu::ActIntroduccionExecute},
        {&TFMenu::ActEntregas, "ActEntregas", "Entregas", "Ctrl+E", &TFMenu::ActEntregasExecute},
        {&TFMenu::ActResEcon, "ActResEcon", "Resumen &Económico", "", &TFMenu::ActResEconExecute},
        {&TFMenu::ActEstCastrela, "ActEstCastrela", "Informe &Castrela", "", &TFMenu::ActEstCastrelaExecute},
        {&TFMenu::ActResFact, "ActResFact", "&Resumen de Facturación", "", &TFMenu::ActResFactExecute},
        {&TFMenu::ActTirasGrupos, "ActTirasGrupos", "&Tiras de Grupo", "Ctrl+T", &TFMenu::ActTirasGruposExecute},
        {&TFMenu::ActControlUsuarios, "ActControlUsuarios", "Control de &Usuarios", "Ctrl+Alt+U",
         &TFMenu::ActControlUsuariosExecute},
        {&TFMenu::ActCierraSesion, "ActCierraSesion", "Cierra Sesión", "", &TFMenu::ActCierraSesionExecute},
        {&TFMenu::ActConfiguracion, "ActConfiguracion", "&Configuración", "", &TFMenu::ActConfiguracionExecute},
        {&TFMenu::ActControlMeses, "ActControlMeses", "Control Meses", "Ctrl+M", &TFMenu::ActControlMesesExecute},
        {&TFMenu::ActBirra, "ActBirra", "Birra", "Ctrl+Alt+B", &TFMenu::ActBirraExecute},
        {&TFMenu::ActCambiarClave, "ActCambiarClave", "Cambiar Clave", "", &TFMenu::ActCambiarClaveExecute},
    };
    // Every action must exist before construyeMenus and construyeBarras run, because their mirror
    // rows dereference these members.
    for (const Fila& f : kAcciones)
        this->*f.accion =
            accion(QLatin1String(f.nombre), QString::fromUtf8(f.titulo), QString::fromLatin1(f.atajo), f.orden);
    // Actions without a menu item answer their shortcut on the form itself.
    addAction(ActBirra);
    // With WindowShortcut, Ctrl+Alt+B fires whenever this window is the active one, even though no
    // menu item shows ActBirra.
    ActBirra->setShortcutContext(Qt::WindowShortcut);
}

void TFMenu::construyeMenus()
{
    // Kept inside the window instead of the platform's global bar, so that Posiciona can count its
    // sizeHint height in the window's size.
    MainMenu = nrv::crea<QMenuBar>("MainMenu", this);
    MainMenu->setNativeMenuBar(false);
    struct Menu {
        QMenu* TFMenu::*menu;
        const char* nombre;
        const char* titulo;
    };
    static constexpr Menu kMenus[] = {
        {&TFMenu::MRecetas, "MRecetas", "&Recetas"},
        {&TFMenu::MInformes, "MInformes", "In&formes"},
        {&TFMenu::MMantenimientos, "MMantenimientos", "&Mantenimientos"},
        {&TFMenu::MUtilidades, "MUtilidades", "&Utilidades"},
        {&TFMenu::MAyuda, "MAyuda", "&Ayuda"},
    };
    for (const Menu& m : kMenus) {
        // Each top menu is created by the bar, which owns it; its order in the bar follows the row
        // order of kMenus.
        QMenu* menu = MainMenu->addMenu(QString::fromUtf8(m.titulo));
        menu->setObjectName(QLatin1String(m.nombre));
        // The menu's own action gets the same name, so Item("MRecetas") finds it through
        // findChild.
        menu->menuAction()->setObjectName(QLatin1String(m.nombre));
        this->*m.menu = menu;
    }

    // An item runs its handler or mirrors an action; a hidden one still
    // answers its shortcut; a separator is kept in accion.
    enum Clase { Item, Oculto, Espejo, Separador };
    struct Fila {
        Clase clase;
        QMenu* TFMenu::*menu;
        const char* nombre;
        const char* titulo = "";
        const char* atajo = "";
        void (TFMenu::*orden)() = nullptr;
        QAction* TFMenu::*accion = nullptr;
    };
    // Row order is item order inside each menu. Mirror rows leave their title and shortcut empty
    // because item() copies both from the action.
    static constexpr Fila kItems[] = {
        {Espejo, &TFMenu::MRecetas, "MIntroduccin", "", "", nullptr, &TFMenu::ActIntroduccion},
        {Espejo, &TFMenu::MRecetas, "MEntrega", "", "", nullptr, &TFMenu::ActEntregas},
        {Item, &TFMenu::MRecetas, "Validacin1", "Validación", "", &TFMenu::Validacin1Click},
        {Espejo, &TFMenu::MRecetas, "MTiras", "", "", nullptr, &TFMenu::ActTirasGrupos},
        {Item, &TFMenu::MRecetas, "MListarGrupos", "&Listar grupos", "", &TFMenu::MListarGruposClick},
        {Item, &TFMenu::MRecetas, "MMutuas", "Tiras de &Mutuas", "", &TFMenu::MMutuasClick},
        {Item, &TFMenu::MRecetas, "MDisco", "&Disco del Colegio", "Ctrl+D", &TFMenu::MDiscoClick},
        {Espejo, &TFMenu::MRecetas, "MControlMeses", "", "", nullptr, &TFMenu::ActControlMeses},

        {Espejo, &TFMenu::MInformes, "MEconomico", "", "", nullptr, &TFMenu::ActResEcon},
        {Espejo, &TFMenu::MInformes, "MResumen", "", "", nullptr, &TFMenu::ActResFact},
        {Item, &TFMenu::MInformes, "ValidacionesdeRecetas1", "V&alidaciones de Recetas. Consulta", "",
         &TFMenu::ValidacionesdeRecetas1Click},
        {Item, &TFMenu::MInformes, "MRotacion", "&Rotación", "", &TFMenu::MRotacionClick},
        {Item, &TFMenu::MInformes, "MTramos", "Por &Tramos", "", &TFMenu::MTramosClick},
        {Item, &TFMenu::MInformes, "MFacturado", "&Facturado", "", &TFMenu::MFacturadoClick},
        {Item, &TFMenu::MInformes, "MRevision", "Re&visión", "Ctrl+R", &TFMenu::MRevisionClick},

        {Item, &TFMenu::MMantenimientos, "MArticulos", "&Nomenclator", "", &TFMenu::MArticulosClick},
        {Item, &TFMenu::MMantenimientos, "MBajas", "&Bajas", "", &TFMenu::MBajasClick},
        {Item, &TFMenu::MMantenimientos, "MRevisaPVP", "Revisa &PVP", "", &TFMenu::MRevisaPVPClick},
        {Item, &TFMenu::MMantenimientos, "MTiposdeRecetas", "Tipos de &Recetas", "", &TFMenu::MTiposdeRecetasClick},
        {Item, &TFMenu::MMantenimientos, "MCodigosEspeciales", "Codigos &Especiales", "",
         &TFMenu::MCodigosEspecialesClick},

        {Oculto, &TFMenu::MUtilidades, "MCompara", "Compara &Facturación", "", &TFMenu::MComparaClick},
        {Item, &TFMenu::MUtilidades, "MLeeHistorico", "&Lee Histórico Norvela 3.0", "", &TFMenu::MLeeHistoricoClick},
        {Separador, &TFMenu::MUtilidades, "Ms2", "", "", nullptr, &TFMenu::Ms2},
        {Espejo, &TFMenu::MUtilidades, "MControldeUsuarios", "", "", nullptr, &TFMenu::ActControlUsuarios},
        {Espejo, &TFMenu::MUtilidades, "MCierraSesion", "", "", nullptr, &TFMenu::ActCierraSesion},
        {Espejo, &TFMenu::MUtilidades, "MCambiarClave", "", "", nullptr, &TFMenu::ActCambiarClave},
        {Separador, &TFMenu::MUtilidades, "Ms3", "", "", nullptr, &TFMenu::Ms3},
        {Oculto, &TFMenu::MUtilidades, "MPaquetes", "&Paquetes", "Ctrl+Alt+P", &TFMenu::MPaquetesClick},
        {Espejo, &TFMenu::MUtilidades, "MConfiguracion", "", "", nullptr, &TFMenu::ActConfiguracion},
        {Item, &TFMenu::MUtilidades, "MSeguridad", "Copias de &Seguridad", "", &TFMenu::MSeguridadClick},
        {Item, &TFMenu::MUtilidades, "MReconstruccin", "Reconstrucción", "", &TFMenu::MReconstruccinClick},
        {Oculto, &TFMenu::MUtilidades, "MPackRecetas", "Pack Recetas", "Ctrl+Alt+R", &TFMenu::MPackRecetasClick},
        {Oculto, &TFMenu::MUtilidades, "MPackRecetasH", "Pack Histórico", "Ctrl+Alt+H", &TFMenu::MPackRecetasHClick},
        {Oculto, &TFMenu::MUtilidades, "MPackNomen", "Pack Nomen", "Ctrl+Alt+M", &TFMenu::MPackNomenClick},

        {Item, &TFMenu::MAyuda, "MContenido", "&Contenido", "", &TFMenu::MContenidoClick},
        {Item, &TFMenu::MAyuda, "MAcerca", "&Acerca. del Programa", "", &TFMenu::MAcercaClick},
    };
    // Every row resolves its menu member here, which is why construyeMenus must fill all five
    // menus first.
    for (const Fila& f : kItems) {
        QMenu* menu = this->*f.menu;
        const QString nombre = QLatin1String(f.nombre);
        switch (f.clase) {
        case Item: item(menu, nombre, QString::fromUtf8(f.titulo), QString::fromLatin1(f.atajo), f.orden); break;
        case Oculto: oculto(menu, nombre, QString::fromUtf8(f.titulo), QString::fromLatin1(f.atajo), f.orden); break;
        case Espejo: item(menu, nombre, this->*f.accion); break;
        // The separator action is named after the row and stored in the member that the row's
        // accion field points to (Ms2 or Ms3).
        case Separador: this->*f.accion = nrv::nombra(menu->addSeparator(), f.nombre); break;
        }
    }
}

void TFMenu::construyeBarras()
{
    // Page "Principal" holds BarraMenu and page "Birra" holds harl. ActBirraExecute switches to
    // the second page and SpeedItem7Click switches back.
    Notebook = nrv::crea<QStackedWidget>("Notebook", this);
    pagPrincipal_ = nrv::crea<QWidget>("Principal", Notebook);
    pagBirra_ = nrv::crea<QWidget>("Birra", Notebook);
    Notebook->addWidget(pagPrincipal_);
    Notebook->addWidget(pagBirra_);

    // A button runs its handler or triggers an action; SpeedItem5 does nothing.
    struct Fila {
        const char* nombre;
        const char* titulo;
        QStyle::StandardPixmap icono;
        void (TFMenu::*orden)() = nullptr;
        QAction* TFMenu::*accion = nullptr;
    };
    // A bar of large buttons on top of pagina, left to right.
    auto barra = [this](QWidget* pagina, const char* nombre, std::initializer_list<Fila> filas) {
        auto* bar = nrv::crea<QWidget>(nombre, pagina);
        auto* lb = new QHBoxLayout(bar);
        lb->setContentsMargins(2, 2, 2, 2);
        lb->setSpacing(2);
        for (const Fila& f : filas) {
            QToolButton* b = boton(bar, QLatin1String(f.nombre), QString::fromUtf8(f.titulo), f.icono);
            // A row's own handler wins over its action. A row with neither, SpeedItem5, gives a
            // button that is connected to nothing.
            if (f.orden)
                nrv::conecta(b, &QToolButton::clicked, this, f.orden);
            else if (f.accion)
                connect(b, &QToolButton::clicked, this->*f.accion, &QAction::trigger);
        }
        auto* lp = new QVBoxLayout(pagina);
        lp->setContentsMargins(0, 0, 0, 0);
        lp->addWidget(bar);
        lp->addStretch();
        return bar;
    };
    BarraMenu = barra(
        pagPrincipal_, "BarraMenu",
        {
            {"SIIntroduccion", "Introducción", QStyle::SP_FileDialogDetailedView, nullptr, &TFMenu::ActIntroduccion},
            {"SIEntregas", "Entregas", QStyle::SP_DialogSaveButton, nullptr, &TFMenu::ActEntregas},
            {"SIControlMeses", "Control Meses", QStyle::SP_FileDialogInfoView, nullptr, &TFMenu::ActControlMeses},
            {"SIConfiguracion", "&Configuración", QStyle::SP_FileDialogListView, nullptr, &TFMenu::ActConfiguracion},
            {"SISalida", "Salida", QStyle::SP_DialogCloseButton, &TFMenu::SISalidaClick},
        });
    harl =
        barra(pagBirra_, "harl",
              {
                  {"SIVarios", "Varios", QStyle::SP_FileDialogContentsView, &TFMenu::SIVariosClick},
                  {"SIDefImpresos", "Define Impresos", QStyle::SP_FileDialogDetailedView, &TFMenu::SIDefImpresosClick},
                  {"SpeedItem6", "Informe &Castrela", QStyle::SP_FileIcon, nullptr, &TFMenu::ActEstCastrela},
                  {"SpeedItem7", "Volver", QStyle::SP_ArrowBack, &TFMenu::SpeedItem7Click},
                  {"SpeedItem5", "Compara", QStyle::SP_FileDialogToParent},
              });

    // setMenuBar places MainMenu above the stacked pages, outside the layout's contents, with no
    // margins or spacing between them.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->setMenuBar(MainMenu);
    root->addWidget(Notebook);

    // Sizes both bars to their buttons now; Posiciona repeats this for BarraMenu before it
    // measures the window.
    BarraMenu->adjustSize();
    harl->adjustSize();
}

// The action is parented to ActionList and connected to its handler through nrv::conecta. An empty
// shortcut text leaves it with no key.
QAction* TFMenu::accion(const QString& name, const QString& caption, const QString& shortcut, void (TFMenu::*handler)())
{
    auto* a = new QAction(caption, ActionList);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(QKeySequence(shortcut));
    nrv::conecta(a, &QAction::triggered, this, handler);
    return a;
}

// A menu item with its own handler. A shortcut given here is limited to this window, so the key
// works while the menu window is active.
QAction* TFMenu::item(QMenu* menu, const QString& name, const QString& caption, const QString& shortcut,
                      void (TFMenu::*handler)())
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) {
        a->setShortcut(QKeySequence(shortcut));
        a->setShortcutContext(Qt::WindowShortcut);
    }
    nrv::conecta(a, &QAction::triggered, this, handler);
    return a;
}

QAction* TFMenu::item(QMenu* menu, const QString& name, QAction* act)
{
    // The item mirrors its action; the shortcut lives on the item (the
    // action itself sits in no widget), so it works while the form is active.
    QAction* a = menu->addAction(act->text());
    a->setObjectName(name);
    a->setShortcut(act->shortcut());
    a->setShortcutContext(Qt::WindowShortcut);
    // Initial visibility is copied here, and the changed signal keeps it in step later: FormShow
    // hiding ActCierraSesion when Config->Seguridad is false hides "MCierraSesion" too.
    a->setVisible(act->isVisible());
    connect(act, &QAction::changed, a, [a, act] {
        a->setText(act->text());
        a->setVisible(act->isVisible());
    });
    // Triggering the item triggers the action, so the handler runs once, through the connection
    // made in accion().
    connect(a, &QAction::triggered, act, &QAction::trigger);
    return a;
}

// The item is built without a shortcut and hidden. When a key is given, a separate QShortcut owned
// by the form carries it; its name ends in "Atajo" to tell it apart from the item.
QAction* TFMenu::oculto(QMenu* menu, const QString& name, const QString& caption, const QString& shortcut,
                        void (TFMenu::*handler)())
{
    QAction* a = item(menu, name, caption, QString(), handler);
    a->setVisible(false);
    // A hidden item still answers its shortcut.
    if (!shortcut.isEmpty()) {
        a->setShortcut(QKeySequence(shortcut));
        auto* sc = new QShortcut(QKeySequence(shortcut), this);
        sc->setObjectName(name + QStringLiteral("Atajo"));
        sc->setContext(Qt::WindowShortcut);
        nrv::conecta(sc, &QShortcut::activated, this, handler);
    }
    return a;
}

// The icon is the style's standard pixmap at 24 by 24 with the text below it, and the font is 85%
// of the button's default size (9 pt becomes 7.65 pt). NoFocus means a click does not take focus
// from the widget that has it.
QToolButton* TFMenu::boton(QWidget* bar, const QString& name, const QString& caption, int icon)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(style()->standardIcon(QStyle::StandardPixmap(icon)));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    QFont f = b->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    b->setFont(f);
    // As wide as the caption needs (the style's margins included), never
    // narrower than the bar's buttons.
    b->setFixedSize(qMax(kBotonAncho, b->sizeHint().width()), kBotonAlto);
    b->setFocusPolicy(Qt::NoFocus);
    // bar must already have a layout; the barra lambda creates its QHBoxLayout before it calls
    // boton.
    bar->layout()->addWidget(b);
    return b;
}

// Searches every descendant QAction by object name: actions under ActionList, menu items and the
// menus' own actions. It returns the first match, or nullptr when there is none.
QAction* TFMenu::Item(const QString& name) const
{
    return findChild<QAction*>(name);
}

// ---- Creation, showing, placing, closing ----

void TFMenu::FormCreate()
{
    // 1. Wait until the splash may close, then close it.
    if (Splash) {
        // Polls CloseQuery every 10 ms and pumps events between polls. It gives up once the
        // application is terminating, and then closes the splash in either case.
        while (!Splash->CloseQuery() && !nrv::Application->Terminated()) {
            nrv::Application->ProcessMessages();
            QThread::msleep(10);
        }
        Splash->Close();
    }
    // 2-4. Caption, restore handler, page "Principal".
    SetCaption(QStringLiteral("Menu Principal - Norvela v") + VersionAsString());
    // UniqueConnection keeps a second FormCreate from connecting Restaura twice.
    connect(nrv::Application, &nrv::TApplication::Restored, this, &TFMenu::Restaura, Qt::UniqueConnection);
    Notebook->setCurrentWidget(pagPrincipal_);

    // 5. Plug-ins graft their items; the first failure ends the step.
    try {
        // IdLibs holds only libraries whose Inicio ran. A library without the "IniMenu" export is
        // skipped, and each export that is found receives the whole menu bar, where it may add
        // items anywhere.
        for (const TLibDin& lib : IdLibs) {
            if (!lib.Handle)
                continue;
            if (auto f = reinterpret_cast<IniMenuFn>(nrv::ModuleExport(lib.Handle, "IniMenu")))
                f(MainMenu);
        }
    } catch (...) {
    }

    // 6. External menu entries on top of "Utilidades", the last one read first.
    for (int i = 0; i < int(MenuUtil.size()); ++i) {
        // Both the captured i and setData hold the index into MenuUtil; ClickMenus passes it on to
        // EjecutaMenuUtil, which checks its range.
        auto* a = new QAction(MenuUtil[std::size_t(i)].Nombre, MUtilidades);
        a->setData(i);
        nrv::conecta(a, &QAction::triggered, this, [this, i] { ClickMenus(i); });
        const QList<QAction*> acts = MUtilidades->actions();
        // Inserting each entry before the current first action reverses the order: entries A, B, C
        // end up as C, B, A above the built-in items.
        MUtilidades->insertAction(acts.isEmpty() ? nullptr : acts.first(), a);
    }
}

void TFMenu::FormShow()
{
    // If the user does not pass the zone "Entrada", the application is told to terminate and the
    // visibility settings below are not applied.
    if (!PideZona(QStringLiteral("Entrada"))) {
        nrv::Application->Terminate();
        return;
    }
    // User administration shows while logins are off too: users are added
    // there before "Usar Claves" may be ticked.
    const bool seguridad = Config && Config->Seguridad;
    ActCierraSesion->setVisible(seguridad);
    ActCambiarClave->setVisible(seguridad);
    // Deferred to the event loop so that Posiciona runs after the show has finished and the frame
    // geometry includes the window frame.
    QTimer::singleShot(0, this, [this] { Posiciona(); });
}

void TFMenu::Posiciona()
{
    // The flag tells moveEvent that this move is the form's own, so it does not schedule another
    // Posiciona.
    posicionando_ = true;
    BarraMenu->adjustSize();
    // The height is the menu bar plus the button bar plus 1 px; the width is the larger of the
    // two.
    const int alto = MainMenu->sizeHint().height() + BarraMenu->sizeHint().height() + 1;
    const int ancho = qMax(BarraMenu->sizeHint().width(), MainMenu->sizeHint().width());
    setFixedSize(ancho, alto);
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s) {
        const QRect pantalla = s->geometry();
        const QRect marco = frameGeometry();
        // The frame height is corrected by the size change that setFixedSize has not yet reflected
        // in frameGeometry.
        const int frameAlto = marco.height() + (alto - height());
        // The frame's bottom sits a third of the way down the screen, and its centre a third of
        // the way across. On a 1920 by 1080 screen with a 400 by 120 frame this gives left 440 and
        // top 240.
        const int top = pantalla.height() / 3 - frameAlto;
        const int left = pantalla.width() / 3 - marco.width() / 2;
        const QPoint sitio(pantalla.x() + left, pantalla.y() + top);
        // When a move event arrives after the flag has been cleared, the next Posiciona finds
        // pos() already equal to sitio and does not move, so the cycle ends.
        if (pos() != sitio)
            move(sitio);
    }
    posicionando_ = false;
}

void TFMenu::moveEvent(QMoveEvent* event)
{
    // A user who drags the window sees it return: each move away from sitio schedules Posiciona
    // again.
    TForm::moveEvent(event);
    // Moved away: back to the computed place once the move is done.
    if (!posicionando_ && isVisible())
        QTimer::singleShot(0, this, [this] { Posiciona(); });
}

void TFMenu::FormCloseQuery(bool& canClose)
{
    // The window never closes by itself. After a "Yes" the settings are written and the
    // application terminates; after any other answer nothing happens.
    canClose = false;
    // Dialogo is created on first use; handlers later in this file do the same before showing a
    // message.
    if (!Dialogo)
        nrv::Application->CreateForm(Dialogo);
    if (Dialogo->Mensaje(QStringLiteral("¿Esta seguro de querer salir de la aplicación?"), QStringLiteral("Salir"),
                         {tdSiNo, tdInterrogacion}) == nrv::mrYes) {
        if (Config)
            Config->Escribe();
        nrv::Application->Terminate();
    }
}

void TFMenu::FormActivate()
{
    // Activo records the last active form, and Restaura shows it again after a restore.
    Activo = this;
}

void TFMenu::changeEvent(QEvent* event)
{
    TForm::changeEvent(event);
    // Minimising the menu also records it in Activo, so Restaura knows that the menu itself was
    // the active form.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // Minimising the menu minimises the whole application.
        Activo = this;
        nrv::Application->Minimize();
    } else if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isMinimized()) {
        // Losing activation while minimised minimises the application again and clears Activo.
        nrv::Application->Minimize();
        Activo = nullptr;
    }
}

void TFMenu::Restaura()
{
    // Connected to Restored in FormCreate. It shows the menu, and also shows the form recorded in
    // Activo when that form is not the menu and is minimised.
    if (isMinimized())
        showNormal();
    if (Activo && Activo != this && Activo->isMinimized())
        Activo->showNormal();
}

// ---- Targets ----

bool TFMenu::Zona(const QString& zona)
{
    return PideZona(zona);
}

// Finds or makes the form named global and returns null when no source has it. The sources are
// tried in order: an existing component, a name that Fondo loads through Carga, a creator from
// Fondo's table, and the class "T" + global in the registry. After each creation the search runs
// again, so the result is the component that now bears the name.
nrv::TForm* TFMenu::Destino(const QString& global)
{
    auto busca = [&global]() -> nrv::TForm* {
        // Searches from the last component to the first, so the most recently added component with
        // that name wins. A component with that name that is not a form gives null straight away.
        for (int i = nrv::Application->ComponentCount() - 1; i >= 0; --i) {
            nrv::TComponent* c = nrv::Application->Components(i);
            if (c->Name() == global)
                return dynamic_cast<nrv::TForm*>(c);
        }
        return nullptr;
    };
    if (nrv::TForm* f = busca())
        return f;
    if (Fondo) {
        if (TFondo::NombresCarga().contains(global)) {
            Fondo->Carga(global);
            return busca();
        }
        if (TFondo::Creador crea = TFondo::CreadorDe(global)) {
            crea();
            return busca();
        }
    }
    // Forms outside the background form's table come from the class registry.
    if (nrv::ComponentFactory crea = nrv::GetClass(QLatin1Char('T') + global)) {
        nrv::TComponent* c = crea(nrv::Application);
        // A registered class that set no name is given global, so the search that follows can find
        // it.
        if (c->Name().isEmpty())
            c->SetName(global);
        c->AfterConstruction();
        return busca();
    }
    return nullptr;
}

bool TFMenu::Disponible(const QString& global, const QString& titulo)
{
    // True when the form already exists, Fondo has a creator for it, or the class "T" + global is
    // registered. When it is false, NoDisponible shows titulo to the user.
    const bool hay = nrv::Application->FindComponent(global) != nullptr || (Fondo && TFondo::CreadorDe(global)) ||
                     nrv::GetClass(QLatin1Char('T') + global);
    if (!hay)
        NoDisponible(titulo);
    return hay;
}

void TFMenu::AbreOcultando(const QString& global)
{
    // The menu hides while the modal form runs and shows again afterwards, whatever RunGuarded
    // reports about that run.
    nrv::TForm* f = Destino(global);
    if (!f)
        return;
    hide();
    bool ok = nrv::RunGuarded([f] { f->ShowModal(); });
    Show();
    (void)ok;
}

void TFMenu::AbreModal(const QString& global)
{
    if (nrv::TForm* f = Destino(global))
        f->ShowModal();
}

void TFMenu::AbreNoModal(const QString& global, bool ocultaMenu)
{
    // MPaquetesClick passes false here to keep the menu in view while its form is open.
    nrv::TForm* f = Destino(global);
    if (!f)
        return;
    f->Show();
    // A window that refused to open leaves the menu where it is.
    if (!ocultaMenu || !f->isVisible())
        return;
    // The target gives the menu back when it hides or closes.
    if (!f->property(kVuelveMenu).toBool()) {
        f->setProperty(kVuelveMenu, true);
        // The connection lives as long as both forms. It does not show the menu again while the
        // application is terminating or when the menu is already visible.
        connect(f, &nrv::TForm::Hidden, this, [this] {
            if (!isVisible() && !nrv::Application->Terminated())
                Show();
        });
    }
    hide();
}

// ---- Handlers ----

void TFMenu::ActIntroduccionExecute()
{
    if (!Zona(QStringLiteral("Introducción")))
        return;
    // Config->Entrega of 2 or more blocks introduction with a message; a null Config skips this
    // check.
    if (Config && Config->Entrega >= 2) {
        if (!Dialogo)
            nrv::Application->CreateForm(Dialogo);
        Dialogo->Mensaje(QStringLiteral("Ya se han realizada todas las entregas"),
                         QStringLiteral("Introducción de Recetas"), {tdAceptar, tdStop});
        return;
    }
    AbreNoModal(QStringLiteral("FIntro"));
}

void TFMenu::ActEntregasExecute()
{
    if (Zona(QStringLiteral("Entrega de Recetas")))
        AbreNoModal(QStringLiteral("FEntregas"));
}

void TFMenu::ActResEconExecute()
{
    if (!Zona(QStringLiteral("Resumen Económico")))
        return;
    CreaFImpreso()->Impreso(QStringLiteral("R. Económico"), tiREconomico);
}

void TFMenu::ActEstCastrelaExecute()
{
    if (!Zona(QStringLiteral("Estadillo Castrela")))
        return;
    // The box starts with "1". Text that does not parse as an integer, such as "x", falls back to
    // 1; "3" gives delivery 3.
    const QString texto = nrv::InputBox(QStringLiteral("Estadillo"), QStringLiteral("Entrega"), QStringLiteral("1"));
    int entrega = 1;
    if (!nrv::TryStrToInt(texto, entrega))
        entrega = 1;
    CreaFEstCastrela()->Listado(Config->Mes, entrega);
}

void TFMenu::ActResFactExecute()
{
    if (!Zona(QStringLiteral("Resumen Facturación")))
        return;
    CreaFImpreso()->Impreso(QStringLiteral("R. Facturación"), tiRFacturacion);
}

void TFMenu::ActTirasGruposExecute()
{
    if (!Zona(QStringLiteral("Tiras de Grupos")))
        return;
    abreTiras(ttNormal);
}

void TFMenu::ActControlUsuariosExecute()
{
    if (!Zona(QStringLiteral("Control de Usuarios")))
        return;
    // Created here so that Destino finds FControlUsu by name among the application's components.
    if (!FControlUsu)
        nrv::Application->CreateForm(FControlUsu);
    AbreOcultando(QStringLiteral("FControlUsu"));
}

void TFMenu::ActCierraSesionExecute()
{
    // The session is closed, and the menu stays hidden while FClave asks for the zone "Entrada"
    // again.
    pideFClave();
    FClave->CierraSesion();
    hide();
    FClave->pide(QStringLiteral("Entrada"));
    Show();
}

void TFMenu::ActConfiguracionExecute()
{
    if (!Disponible(QStringLiteral("FConfig"), QStringLiteral("Configuración")))
        return;
    if (Zona(QStringLiteral("Configuración")))
        AbreOcultando(QStringLiteral("FConfig"));
}

void TFMenu::ActControlMesesExecute()
{
    if (Zona(QStringLiteral("Control Meses")))
        AbreNoModal(QStringLiteral("FMes"));
}

void TFMenu::ActBirraExecute()
{
    // Each recognised word opens one hidden feature; any other text does nothing.
    const QString texto = nrv::InputBox(QStringLiteral("Texto"), QString(), QString());
    if (texto == QLatin1String("vostem")) {
        Notebook->setCurrentWidget(pagBirra_);
    } else if (texto == QLatin1String("pelquor")) {
        // The Castrela form is only shown non-modally here, with no zone check, unlike
        // ActEstCastrelaExecute.
        if (!Disponible(QStringLiteral("FEstCastrela"), QStringLiteral("Estadillo")))
            return;
        if (nrv::TForm* f = Destino(QStringLiteral("FEstCastrela")))
            f->Show();
    } else if (texto == QLatin1String("galdirun")) {
        if (nrv::TForm* f = Destino(QStringLiteral("FLImp")))
            f->Show();
    } else if (texto == QLatin1String("brosmave")) {
        CreaFListados()->EtiquetaDisco(200110, 2);
    } else if (texto == QLatin1String("tulk")) {
        AvisoBeep(1);
    }
}

void TFMenu::ActCambiarClaveExecute()
{
    pideFClave();
    hide();
    // The menu is hidden for the whole password change and shown again afterwards.
    FClave->CambiaClave();
    Show();
}

void TFMenu::Validacin1Click()
{
    if (!Disponible(QStringLiteral("FValida"), QStringLiteral("Validación")))
        return;
    // The first call may create FValida. The second Destino call only finds it again, and then
    // puts "1" into its field "control" when such a field exists.
    AbreNoModal(QStringLiteral("FValida"));
    if (nrv::TForm* f = Destino(QStringLiteral("FValida")))
        if (auto* control = f->findChild<QLineEdit*>(QStringLiteral("control")))
            control->setText(QStringLiteral("1"));
}

void TFMenu::MListarGruposClick()
{
    if (!Zona(QStringLiteral("Tiras de Grupos")))
        return;
    abreTiras(ttNombre);
}

void TFMenu::MMutuasClick()
{
    if (!Disponible(QStringLiteral("FImprimeMutuas"), QStringLiteral("Tiras de Mutuas")))
        return;
    if (!Zona(QStringLiteral("Tiras de Grupos")))
        return;
    // The record range is pre-filled with the first and last mutual record from Datos; with no
    // Datos both stay 0.
    TFImprimeMutuas* f = CreaFImprimeMutuas();
    std::int32_t primera = 0, ultima = 0;
    if (Datos)
        Datos->MutuaPrimeraUltima(primera, ultima);
    TFImprimeTiras::PonValor(f->ERecIni, primera);
    TFImprimeTiras::PonValor(f->ERecFin, ultima);
    f->ShowModal();
}

void TFMenu::MDiscoClick()
{
    if (Zona(QStringLiteral("Genera Disco Colegio")))
        AbreOcultando(QStringLiteral("FDiscoQel"));
}

void TFMenu::ValidacionesdeRecetas1Click()
{
    if (!Disponible(QStringLiteral("FValreccons"), QStringLiteral("Validaciones de Recetas")))
        return;
    AbreNoModal(QStringLiteral("FValreccons"));
}

void TFMenu::MRotacionClick()
{
    if (!Disponible(QStringLiteral("FImpRotacion"), QStringLiteral("Rotación")))
        return;
    if (!Zona(QStringLiteral("Informe de Rotación")))
        return;
    CreaFImpRotacion()->Impreso();
}

void TFMenu::MTramosClick()
{
    if (!Disponible(QStringLiteral("FImpTramos"), QStringLiteral("Por Tramos")))
        return;
    if (Zona(QStringLiteral("Informe Por Tramos")))
        AbreModal(QStringLiteral("FImpTramos"));
}

void TFMenu::MFacturadoClick()
{
    if (!Disponible(QStringLiteral("FRevisarTR"), QStringLiteral("Facturado")))
        return;
    if (Zona(QStringLiteral("Facturado")))
        AbreModal(QStringLiteral("FRevisarTR"));
}

void TFMenu::MRevisionClick()
{
    if (!Disponible(QStringLiteral("FRevisar"), QStringLiteral("Revisión")))
        return;
    if (Zona(QStringLiteral("Revisión")))
        AbreNoModal(QStringLiteral("FRevisar"));
}

void TFMenu::MArticulosClick()
{
    if (Zona(QStringLiteral("Mantenimiento Nomenclator")))
        AbreOcultando(QStringLiteral("FArticulos"));
}

void TFMenu::MBajasClick()
{
    // The catalogue in withdrawals mode; it is made first when still nil.
    nrv::TForm* f = Destino(QStringLiteral("FArticulos"));
    if (!f)
        return;
    // Calls "Bajas" by name through the meta-object system. If the form has no such invokable
    // method, the call does nothing and the catalogue opens in its usual mode.
    QMetaObject::invokeMethod(f, "Bajas", Qt::DirectConnection);
    AbreOcultando(QStringLiteral("FArticulos"));
}

void TFMenu::MRevisaPVPClick()
{
    // ActualizaPVP asks the zone "Revisa PVP" itself.
    ActualizaPVP();
}

void TFMenu::MTiposdeRecetasClick()
{
    if (!Disponible(QStringLiteral("FTipoRec"), QStringLiteral("Tipos de Recetas")))
        return;
    AbreNoModal(QStringLiteral("FTipoRec"));
}

// No Disponible or zone check: when Destino finds no form, nothing opens and no message is shown.
void TFMenu::MCodigosEspecialesClick()
{
    AbreModal(QStringLiteral("FCodEsp"));
}

void TFMenu::MLeeHistoricoClick()
{
    if (!Disponible(QStringLiteral("FLeeF3"), QStringLiteral("Lee Histórico")))
        return;
    AbreModal(QStringLiteral("FLeeF3"));
}

void TFMenu::MPaquetesClick()
{
    if (!Disponible(QStringLiteral("FPaquetes"), QStringLiteral("Paquetes")))
        return;
    AbreNoModal(QStringLiteral("FPaquetes"), false);
}

void TFMenu::MSeguridadClick()
{
    if (!Disponible(QStringLiteral("FCopia"), QStringLiteral("Copias de Seguridad")))
        return;
    if (Zona(QStringLiteral("Copia de Seguridad")))
        AbreModal(QStringLiteral("FCopia"));
}

void TFMenu::MReconstruccinClick()
{
    if (!Disponible(QStringLiteral("FUtiles"), QStringLiteral("Reconstrucción")))
        return;
    AbreModal(QStringLiteral("FUtiles"));
}

void TFMenu::MPackRecetasClick()
{
    // These three hidden packing items run without a zone check and do nothing when Datos is null.
    if (Datos)
        TDatos::EmpaquetaTabla(Datos->Recetas);
}

void TFMenu::MPackRecetasHClick()
{
    if (Datos)
        TDatos::EmpaquetaTabla(Datos->RecetasH);
}

void TFMenu::MPackNomenClick()
{
    if (Datos)
        TDatos::EmpaquetaTabla(Datos->Nomenclator);
}

void TFMenu::MAcercaClick()
{
    if (!Disponible(QStringLiteral("FAcerca"), QStringLiteral("Acerca del Programa")))
        return;
    AbreModal(QStringLiteral("FAcerca"));
    // Shows the menu again after the modal About form closes.
    Show();
}

void TFMenu::SISalidaClick()
{
    Close();
}

void TFMenu::SIVariosClick()
{
    // Made afresh for each use and freed after it.
    nrv::Application->CreateForm(Birra);
    const auto libera = qScopeGuard([] {
        if (Birra)
            Birra->Free();
    });
    Birra->ShowModal();
}

void TFMenu::SIDefImpresosClick()
{
    if (!Disponible(QStringLiteral("FDefEnt"), QStringLiteral("Define Impresos")))
        return;
    AbreNoModal(QStringLiteral("FDefEnt"));
}

void TFMenu::SpeedItem7Click()
{
    // Returns from the "Birra" page to the main button bar.
    Notebook->setCurrentWidget(pagPrincipal_);
}

void TFMenu::ClickMenus(int tag)
{
    // tag is the MenuUtil index captured in FormCreate; EjecutaMenuUtil ignores indexes that are
    // out of range.
    EjecutaMenuUtil(tag);
}

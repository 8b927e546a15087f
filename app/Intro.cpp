// Unit intro: prescription entry.
#include "app/Intro.h"

#include "app/Articulos.h"
#include "app/Menu.h"
#include "app/Sustituir.h"
#include "app/Validarece.h"
#include "common/Config.h"
#include "common/Dialogo.h"
#include "common/Funciones.h"
#include "common/Receta.h"
#include "common/fundatos.h"
#include "components/EuroCalculadora.h"
#include "data/Avisos.h"
#include "data/CuentaPaquete.h"
#include "data/Datos.h"
#include "data/Elegir.h"
#include "data/Estructuras.h"
#include "data/Rejilla.h"
#include "engine/Database.h"
#include "engine/Table.h"
#include "engine/TableState.h"
#include "listings/ImpMutuas.h"
#include "listings/ImpTiras.h"
#include "listings/Impresora.h"
#include "platform/Application.h"
#include "platform/ExceptionText.h"
#include "platform/Exceptions.h"
#include "platform/Foco.h"
#include "platform/FormKit.h"
#include "platform/Format.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace campos;

// Null until the application creates the form; QPointer clears it again when the form is
// destroyed.
QPointer<TFIntro> FIntro;

namespace {

// The line being keyed.
TReceta RecetaEnCurso;

// The characters Caracter turns Return/Enter, Escape and Backspace into, so every key handler
// compares QChars rather than Qt key codes.
constexpr QChar kEnter(u'\r');
constexpr QChar kEsc(u'\x1b');
constexpr QChar kBackspace(u'\b');
// Twelve zeros: Limpia puts this text back into EReceta while FijaRece is checked, and
// ERecetaEnter takes exactly this text as a number already given, storing the line without waiting
// for Enter.
const QString kDoceCeros = QStringLiteral("000000000000");

// The message dialog, made when start-up did not make it.
TDialogo* ElDialogo()
{
    // Created through the application on first use, then reused by every later message and by
    // PaqueteCompleto.
    if (!Dialogo)
        nrv::Application->CreateForm(Dialogo);
    return Dialogo;
}

// Returns the dialog's result, which the yes/no questions compare with nrv::mrYes.
int Mensaje(const QString& texto, const QString& titulo, TTDialogos flags)
{
    return ElDialogo()->Mensaje(texto, titulo, flags);
}

// Accessors to the data module's tables; they dereference Datos without a check, so Datos must be
// set when they are called.
eng::Table& Recetas()
{
    return Datos->Recetas;
}
eng::Table& TipoRec()
{
    return Datos->TipoRec;
}

// Reads an integer field of the record ds is positioned on.
std::int32_t Entero(eng::DataSet& ds, eng::FieldName campo)
{
    return ds.field(campo).asInteger();
}

// The character of a key press as the original's key events gave it; NUL for
// keys without one (arrows, function keys, Tab).
QChar Caracter(const QKeyEvent* k)
{
    // Return and keypad Enter both become kEnter. Tab and Backtab give NUL, so they go to the
    // KeyDown handlers and then on to normal focus movement.
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kEnter;
    case Qt::Key_Escape: return kEsc;
    case Qt::Key_Backspace: return kBackspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QChar();
    default: break;
    }
    // Only a single printable character counts. Composed text and control codes give NUL.
    const QString t = k->text();
    if (t.size() == 1 && t[0].isPrint())
        return t[0];
    return QChar();
}

// The first '.' becomes ','.
QString PuntoAComa(QString s)
{
    // Example: "12.5" becomes "12,5"; "1.234.5" becomes "1,234.5", because only the first dot
    // changes.
    const auto i = s.indexOf(QLatin1Char('.'));
    if (i >= 0)
        s[i] = QLatin1Char(',');
    return s;
}

// A named line edit. soloLectura makes it display-only; derecha right-aligns it, as the numeric
// boxes use.
QLineEdit* Edit(QWidget* parent, const char* nombre, bool soloLectura = false, bool derecha = false)
{
    QLineEdit* e = nrv::edit(parent, nombre);
    e->setReadOnly(soloLectura);
    if (derecha)
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return e;
}

// Grid columns: field, title and the widest text the column must show.
struct Columna {
    // campo feeds the grid's field list, titulo its header, and the width of the muestra text
    // sizes the column.
    eng::FieldName campo;
    const char* titulo;
    const char* muestra;
};
// The grid's columns in display order. setVisible takes fields and titles from this array and
// ColocaColumnas takes the samples, so a new column needs all three members.
constexpr Columna kColumnas[] = {{recetas::Orden, "Or", "999"},
                                 {calculado::Codigo7, "Codigo", "123456.8"},
                                 {recetas::Nombre, "Nombre", "NOMBRE DEL MEDICAMENTO 30 COMP"},
                                 {recetas::Envases, "U", "99"},
                                 {recetas::PVP, "PVP", "1.234,56 €"},
                                 {recetas::Aport, "Aport.", "1.234,56 €"},
                                 {recetas::AportC, "Ap.Cli.", "1.234,56 €"},
                                 {calculado::T, "T", "X"},
                                 {recetas::TSI, "TSI", "0000000"},
                                 {recetas::NumReceta, "NumReceta", "000000000000"}};

QLabel* Etiqueta(QWidget* parent, const char* nombre, const QString& texto = QString())
{
    return nrv::crea<QLabel>(nombre, texto, parent);
}

} // namespace

TFIntro::TFIntro(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FIntro"));
    SetCaption(QStringLiteral("Introducción de Recetas"));
    // Fixed-size window with title, system menu and close button; minimise and maximise are not
    // among the listed hints.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetPosition(nrv::TPosition::poScreenCenter);
    // construye must come first: enlaza connects actions and installs event filters on widgets
    // that construye creates.
    construye();
    enlaza();
}

TFIntro::~TFIntro()
{
    // The data module may go first at the end of the run.
    if (!Datos) {
        recetas_.forget();
        tipos_.forget();
        articulos_.forget();
    }
}

void TFIntro::construye()
{
    auto* raiz = new QVBoxLayout(this);
    construyeMenus(raiz);
    construyeCabecera(raiz);
    construyeLinea(raiz);
    // The grid sits between the entry line and the footer and takes the spare height (stretch 1).
    DBGrid = nrv::crea<TRejilla>("DBGrid", this);
    DBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    raiz->addWidget(DBGrid, 1);
    construyePie(raiz);
    // SetFixedSize makes the window follow its contents' size hint, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TFIntro::construyeMenus(QVBoxLayout* raiz)
{
    MainMenu = nrv::crea<QMenuBar>("MainMenu", this);
    // setMenuBar puts the bar above the layout's contents rather than as one of its items.
    raiz->setMenuBar(MainMenu);

    QMenu* mRecetas = nrv::nombra(MainMenu->addMenu(QStringLiteral("&Recetas")), "MRecetas");
    MEliminar = nrv::accion(mRecetas, "MEliminar", QStringLiteral("E&liminar"));
    MSustituir = nrv::accion(mRecetas, "MSustituir", QStringLiteral("&Sustituir"));
    MBorrarPaquete = nrv::accion(mRecetas, "MBorrarPaquete", QStringLiteral("Borrar &Paquete"));
    QMenu* mImprimir = nrv::nombra(MainMenu->addMenu(QStringLiteral("&Imprimir")), "MImprimir");
    MTirasdeGrupo = nrv::accion(mImprimir, "MTirasdeGrupo", QStringLiteral("&Tiras de Grupo"));
    MListarrecetas = nrv::accion(mImprimir, "MListarrecetas", QStringLiteral("&Listar grupos"));
    MRecetasMutuas = nrv::accion(mImprimir, "MRecetasMutuas", QStringLiteral("&Mutuas"));
    Validacinon = nrv::nombra(MainMenu->addAction(QStringLiteral("&Validación")), "Validacinon");
    MSalir = nrv::nombra(MainMenu->addAction(QStringLiteral("&Salir")), "MSalir");
    MAyuda = nrv::nombra(MainMenu->addAction(QStringLiteral("&Ayuda")), "MAyuda");
    MAyuda->setShortcut(QKeySequence(Qt::Key_F1));

    // The grid's context menu, opened by the customContextMenuRequested handler in enlaza. Its
    // three actions share handlers with the Recetas menu.
    PMReceta = nrv::crea<QMenu>("PMReceta", this);
    PEliminar = nrv::accion(PMReceta, "PEliminar", QStringLiteral("&Eliminar"));
    PSustituir = nrv::accion(PMReceta, "PSustituir", QStringLiteral("&Sustituir"));
    PBorrarPaquete = nrv::accion(PMReceta, "PBorrarPaquete", QStringLiteral("Borrar &Paquete"));
    // The six editing actions stay disabled until a type is accepted; ActivaMenus then enables all
    // of them.
    for (QAction* a : {MEliminar, MSustituir, MBorrarPaquete, PEliminar, PSustituir, PBorrarPaquete})
        a->setEnabled(false);
}

// Type, month, delivery, bundle and order.
void TFIntro::construyeCabecera(QVBoxLayout* raiz)
{
    auto* cabecera = new QGridLayout;
    raiz->addLayout(cabecera);
    ETipoReceta = Edit(this, "ETipoReceta");
    // Up to three optional digits, with blanks shown as spaces; the handlers call trimmed() before
    // reading the number.
    ETipoReceta->setInputMask(QStringLiteral("999; "));
    ETipoReceta->setMaximumWidth(60);
    ENombreTipoRec = Edit(this, "ENombreTipoRec", true);
    EMes = Etiqueta(this, "EMes");
    LEntrega = Etiqueta(this, "LEntrega");
    EPaquete = Etiqueta(this, "EPaquete");
    // Shows "TAIR" beside the bundle number while ConTAIR is set (ActualizaIndicadores).
    LPaqTAIR = Etiqueta(this, "LPaqTAIR");
    EOrden = Edit(this, "EOrden", true, true);
    EOrden->setMaximumWidth(60);
    // Row 0 holds the captions and row 1 the values. The TAIR mark takes column 5 of the value row
    // and has no caption.
    cabecera->addWidget(nrv::etiqueta(this, QStringLiteral("Tipo Receta")), 0, 0);
    cabecera->addWidget(ETipoReceta, 1, 0);
    cabecera->addWidget(ENombreTipoRec, 1, 1);
    cabecera->addWidget(nrv::etiqueta(this, QStringLiteral("Mes")), 0, 2);
    cabecera->addWidget(EMes, 1, 2);
    cabecera->addWidget(nrv::etiqueta(this, QStringLiteral("Entrega")), 0, 3);
    cabecera->addWidget(LEntrega, 1, 3);
    cabecera->addWidget(nrv::etiqueta(this, QStringLiteral("Paquete")), 0, 4);
    cabecera->addWidget(EPaquete, 1, 4);
    cabecera->addWidget(LPaqTAIR, 1, 5);
    cabecera->addWidget(nrv::etiqueta(this, QStringLiteral("Orden")), 0, 6);
    cabecera->addWidget(EOrden, 1, 6);
}

// Code and the line fields of the notebook.
void TFIntro::construyeLinea(QVBoxLayout* raiz)
{
    auto* linea = new QHBoxLayout;
    raiz->addLayout(linea);
    auto* colCodigo = new QVBoxLayout;
    colCodigo->addWidget(nrv::etiqueta(this, QStringLiteral("Codigo")));
    ECodigo = Edit(this, "ECodigo");
    colCodigo->addWidget(ECodigo);
    linea->addLayout(colCodigo);

    // Two pages. The label page takes the TAIR/prescription-number readings and the main page
    // takes the line fields. InsertaArticulo switches to the label page when PideTAIR is set, and
    // ETAIRKeyPress switches back after two readings or Esc.
    Notebook = nrv::crea<QStackedWidget>("Notebook", this);
    pagTAIR_ = nrv::crea<QWidget>("TAIR", Notebook);
    auto* lt = new QHBoxLayout(pagTAIR_);
    LTAIR = Etiqueta(pagTAIR_, "LTAIR", QStringLiteral("T.A.I.R. ó Nº Rec:"));
    ETAIR = Edit(pagTAIR_, "ETAIR");
    lt->addWidget(LTAIR);
    lt->addWidget(ETAIR);
    pagPrincipal_ = nrv::crea<QWidget>("Principal", Notebook);
    auto* lp = new QGridLayout(pagPrincipal_);
    // Read-only: the pack count changes only through a code reading of kind rlEnvases or
    // rlCodigoEnvases, or through the resets to 1.
    EEnvases = Edit(pagPrincipal_, "EEnvases", true, true);
    EEnvases->setMaximumWidth(40);
    EEnvases->setText(QStringLiteral("1"));
    EPVP = Edit(pagPrincipal_, "EPVP", false, true);
    // Trailing icon inside the price box; enlaza wires it to EPVPButtonClick, which opens the euro
    // calculator.
    EPVPBoton = EPVP->addAction(style()->standardIcon(QStyle::SP_ComputerIcon), QLineEdit::TrailingPosition);
    EPVPBoton->setObjectName(QStringLiteral("EPVPBoton"));
    EPVPBoton->setToolTip(QStringLiteral("Euro Calculadora"));
    ETsi = Edit(pagPrincipal_, "ETsi");
    EReceta = Edit(pagPrincipal_, "EReceta");
    ENombre = Edit(pagPrincipal_, "ENombre");
    // Captions go in row 0 and editors in row 1, left to right in this order.
    const std::pair<const char*, QWidget*> campos[] = {
        {"U", EEnvases}, {"TSI", ETsi}, {"Nº Receta", EReceta}, {"PVP", EPVP}, {"Nombre Medicamento", ENombre}};
    int c = 0;
    for (const auto& [titulo, w] : campos) {
        lp->addWidget(nrv::etiqueta(pagPrincipal_, QString::fromUtf8(titulo)), 0, c);
        lp->addWidget(w, 1, c);
        ++c;
    }
    Notebook->addWidget(pagTAIR_);
    Notebook->addWidget(pagPrincipal_);
    Notebook->setCurrentWidget(pagPrincipal_);
    linea->addWidget(Notebook, 1);
    // Tab follows the keying order of a line.
    setTabOrder(ECodigo, ETsi);
    setTabOrder(ETsi, EReceta);
    setTabOrder(EReceta, EPVP);
    setTabOrder(EPVP, ENombre);
}

// Totals and the fixed key / number boxes.
void TFIntro::construyePie(QVBoxLayout* raiz)
{
    auto* pie = new QHBoxLayout;
    raiz->addLayout(pie);
    // FijaTSI brings back the last valid TSI key (TsiFijo) after each line and lets ETsiEnter skip
    // the field. FijaRece refills EReceta with twelve zeros, which ERecetaEnter accepts as the
    // number.
    FijaTSI = nrv::crea<QCheckBox>("FijaTSI", QStringLiteral("Fija TSI:"), this);
    FijaRece = nrv::crea<QCheckBox>("FijaRece", QStringLiteral("Rece:"), this);
    pie->addWidget(FijaTSI);
    pie->addWidget(FijaRece);
    pie->addStretch(1);
    ESuma = Edit(this, "ESuma", true, true);
    ETotal = Edit(this, "ETotal", true, true);
    EAport = Edit(this, "EAport", true, true);
    EAportC = Edit(this, "EAportC", true, true);
    // Display-only totals, each capped at 100 pixels and preceded by its caption.
    const std::pair<const char*, QLineEdit*> totales[] = {
        {"Suma", ESuma}, {"Total", ETotal}, {"Aport.", EAport}, {"Ap.Cli.", EAportC}};
    for (const auto& [titulo, e] : totales) {
        e->setMaximumWidth(100);
        pie->addWidget(nrv::etiqueta(this, QString::fromUtf8(titulo)));
        pie->addWidget(e);
    }
}

void TFIntro::enlaza()
{
    // Menu and context-menu actions share handlers. The price box's calculator action is wired the
    // same way.
    const std::pair<QAction*, void (TFIntro::*)()> ordenes[] = {{MEliminar, &TFIntro::EliminarClick},
                                                                {PEliminar, &TFIntro::EliminarClick},
                                                                {MSustituir, &TFIntro::MSustituirClick},
                                                                {PSustituir, &TFIntro::MSustituirClick},
                                                                {MBorrarPaquete, &TFIntro::MBorrarPaqueteClick},
                                                                {PBorrarPaquete, &TFIntro::MBorrarPaqueteClick},
                                                                {MTirasdeGrupo, &TFIntro::MTirasdeGrupoClick},
                                                                {MListarrecetas, &TFIntro::MListarrecetasClick},
                                                                {MRecetasMutuas, &TFIntro::MRecetasMutuasClick},
                                                                {Validacinon, &TFIntro::ValidacinonClick},
                                                                {MSalir, &TFIntro::MSalirClick},
                                                                {EPVPBoton, &TFIntro::EPVPButtonClick}};
    for (const auto& [accion, orden] : ordenes)
        nrv::conecta(accion, &QAction::triggered, this, orden);
    // The request gives the position in viewport coordinates, so it is mapped through the grid's
    // viewport.
    connect(DBGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PMReceta->popup(DBGrid->viewport()->mapToGlobal(p)); });

    // Stores a character handler in teclas_ and routes the widget's events through eventFilter.
    // The handler swallows a key by clearing the QChar it receives.
    auto tecla = [this](QWidget* w, void (TFIntro::*h)(QChar&)) {
        teclas_.insert(w, [this, h](QChar& k) { (this->*h)(k); });
        w->installEventFilter(this);
    };
    tecla(ETipoReceta, &TFIntro::ETipoRecetaKeyPress);
    tecla(ECodigo, &TFIntro::ECodigoKeyPress);
    tecla(ETsi, &TFIntro::ETsiKeyPress);
    tecla(EReceta, &TFIntro::ERecetaKeyPress);
    tecla(EPVP, &TFIntro::EPVPKeyPress);
    tecla(ENombre, &TFIntro::ENombreKeyPress);
    tecla(ETAIR, &TFIntro::ETAIRKeyPress);
    tecla(DBGrid, &TFIntro::DBGridKeyPress);
    // Keys without a character (arrows, Delete) go to these handlers; a true result swallows the
    // key.
    bajadas_.insert(ECodigo, [this](int k) { return ECodigoKeyDown(k); });
    bajadas_.insert(DBGrid, [this](int k) { return DBGridKeyDown(k); });

    // Focus-in and focus-out callbacks. ETipoRecetaExit keeps the focus in the type box until a
    // type is accepted.
    foco_ = new nrv::TFoco(this);
    foco_->OnExit(ETipoReceta, [this] { ETipoRecetaExit(); });
    foco_->OnEnter(ECodigo, [this] { ECodigoEnter(); });
    foco_->OnEnter(ETsi, [this] { ETsiEnter(); });
    foco_->OnExit(ETsi, [this] { ETsiExit(); });
    foco_->OnEnter(EReceta, [this] { ERecetaEnter(); });
    foco_->OnEnter(ETAIR, [this] { ETAIREnter(); });
    foco_->OnExit(ETAIR, [this] { ETAIRExit(); });
    // Display-only boxes, and the name box, send the focus back to ECodigo unless the line being
    // keyed is special.
    for (QWidget* w :
         std::initializer_list<QWidget*>{ENombre, EEnvases, EOrden, ENombreTipoRec, ETotal, EAport, ESuma, EAportC})
        foco_->OnEnter(w, [this] { EEnter(); });
}

bool TFIntro::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const QChar c = Caracter(k);
        // A key with no character is offered to the widget's KeyDown handler; a key with a
        // character goes to its KeyPress handler.
        if (c.isNull()) {
            auto it = bajadas_.constFind(watched);
            if (it != bajadas_.constEnd()) {
                bool hecho = false;
                const BajadaHandler h = *it;
                // When the handler fails inside RunGuarded, hecho stays false and the key
                // continues to the form.
                nrv::RunGuarded([&] { hecho = h(k->key()); });
                if (hecho)
                    return true;
            }
        } else {
            auto it = teclas_.constFind(watched);
            if (it != teclas_.constEnd()) {
                // A copy: a handler that clears it consumes the key. Any other value lets the
                // original event go on unchanged, so a handler cannot replace one key with
                // another.
                QChar key = c;
                const TeclaHandler h = *it;
                nrv::RunGuarded([&] { h(key); });
                if (key.isNull())
                    return true;
            }
        }
    }
    return nrv::TForm::eventFilter(watched, event);
}

// ---- showing and hiding ----

void TFIntro::FormShow()
{
    // Every showing starts with no type: flags, totals and fields are reset. The type box gets the
    // focus with its text selected, so a typed number replaces it.
    PaqueteLleno = false;
    TipoAceptado = false;
    Mutua = false;
    TipoReceta = 0;
    ETipoReceta->setText(QStringLiteral("0"));
    for (QLineEdit* e : {ETotal, EAport, EAportC, ESuma})
        e->setText(QStringLiteral("0"));
    EPaquete->clear();
    LPaqTAIR->clear();
    EOrden->setText(QStringLiteral("0"));
    for (QLineEdit* e : {ECodigo, ENombre, EPVP, ETsi, EReceta, ENombreTipoRec})
        e->clear();
    // Month and delivery come from the settings at each showing.
    EMes->setText(MesAStr(Config->Mes));
    LEntrega->setText(Config->sEntrega());
    Notebook->setCurrentWidget(pagPrincipal_);
    ETipoReceta->setFocus();
    ETipoReceta->selectAll();
    LecturasTAIR = 0;
    PrecioTecleado = false;
}

void TFIntro::setVisible(bool visible)
{
    // The tables open before the window shows: when one cannot be opened
    // its error is shown once and the window stays closed.
    if (visible && !isVisible() && Datos) {
        const bool abiertos = nrv::RunGuarded([this] {
            // The grid shows no line until a type is accepted.
            if (DBGrid->DataSet() != &Recetas()) {
                QStringList campos, titulos;
                for (const Columna& c : kColumnas) {
                    campos << c.campo;
                    titulos << QString::fromLatin1(c.titulo);
                }
                DBGrid->Asigna(&Recetas(), campos, titulos);
                ColocaColumnas();
                connect(DBGrid, &TRejilla::Colocadas, this, [this] { ColocaColumnas(); });
            }
            // The grid is suspended before the files open, so it does not follow the table while
            // ranges change. ReanudaRejilla lifts the suspension once a type is accepted, on entry
            // to ECodigo, or on hide.
            SuspendeRejilla();
            Datos->AbreFicheros();
            // Types and articles are found by number; the bundle's range is
            // set here and goes when the window hides.
            recetas_.hold(Recetas());
            tipos_.hold(TipoRec());
            tipos_.whole();
            articulos_.hold(Datos->Nomenclator);
            articulos_.whole();
            // The TSI table is rebuilt only when it is missing or bound to another database
            // object; otherwise the existing one is reopened.
            if (!tsi_ || &tsi_->database() != &Datos->BaseDeDatos)
                tsi_ = std::make_unique<eng::Table>(Datos->BaseDeDatos, QStringLiteral("Tsi.db"));
            tsi_->open();
        });
        // Undoes the opening in reverse order, again inside RunGuarded. Returning without calling
        // the base class keeps the window hidden.
        if (!abiertos) {
            nrv::RunGuarded([this] {
                if (tsi_)
                    tsi_->close();
                Datos->CierraFicheros();
                SueltaTablas();
                ReanudaRejilla();
            });
            return;
        }
    }
    nrv::TForm::setVisible(visible);
}

void TFIntro::FormHide()
{
    // The reverse of setVisible: grid resumed, TSI table closed, files closed and holders
    // released. Then the main menu returns, unless the application is ending.
    ReanudaRejilla();
    if (tsi_)
        tsi_->close();
    // With tipoBloqueado_ back at 0, OtroPuesto no longer takes any TipoRec record for this
    // window's own.
    tipoBloqueado_ = 0;
    if (Datos) {
        Datos->CierraFicheros();
        nrv::RunGuarded([this] { SueltaTablas(); });
    }
    if (FMenu && !FMenu->isVisible() && !nrv::Application->Terminated())
        FMenu->Show();
}

void TFIntro::SueltaTablas()
{
    recetas_.release();
    tipos_.release();
    articulos_.release();
}

void TFIntro::ColocaColumnas()
{
    QStringList muestras;
    for (const Columna& c : kColumnas)
        muestras << QString::fromUtf8(c.muestra);
    // Column widths come from the sample texts, so each column fits its widest expected value.
    DBGrid->Anchos(muestras);
    // Most of a bundle in view.
    DBGrid->Filas(20);
}

void TFIntro::SuspendeRejilla()
{
    // The flag pairs one disableControls with one enableControls, so repeated calls stay balanced.
    if (!rejillaSuspendida_) {
        Recetas().disableControls();
        rejillaSuspendida_ = true;
    }
}

void TFIntro::ReanudaRejilla()
{
    // Without Datos the flag stays set.
    if (rejillaSuspendida_ && Datos) {
        Recetas().enableControls();
        rejillaSuspendida_ = false;
        // After resuming, the grid moves to the table's current record and scrolls to it.
        MuestraActual();
    }
}

void TFIntro::MuestraActual()
{
    DBGrid->SigueCursor();
    DBGrid->scrollTo(DBGrid->currentIndex());
}

// ---- choosing the type ----

void TFIntro::ETipoRecetaKeyPress(QChar& Key)
{
    // Esc closes the window and Enter validates the type. Other keys are left to the input mask.
    if (Key == kEsc) {
        Key = QChar();
        Close();
        return;
    }
    if (Key != kEnter)
        return;
    Key = QChar();
    // Each attempt first withdraws acceptance, so after a failed attempt the window has no type
    // and ETipoRecetaExit keeps the focus here.
    TipoAceptado = false;
    ETipoReceta->selectAll();
    const QString t = ETipoReceta->text().trimmed();
    // An empty box opens the chooser. The chosen number goes into the box and needs another Enter.
    if (t.isEmpty()) {
        EligeTipo();
        return;
    }
    TipoReceta = t.toInt();
    // findKey positions TipoRec on the type; the lock calls and field reads below work on that
    // record.
    if (!TipoRec().findKey({TipoReceta})) {
        Mensaje(QStringLiteral("No existe tipo el tipo de receta ") + t, QStringLiteral("Error"), {tdAceptar, tdStop});
        EligeTipo();
        return;
    }
    const QString enUso = QStringLiteral("Este tipo de receta esta siendo utilizado por otro puesto");
    // A type locked by another workstation is refused before this window gives up the lock it
    // holds.
    if (OtroPuesto()) {
        Mensaje(enUso, QStringLiteral("Aviso"), {tdAceptar, tdStop});
        return;
    }
    // The previous type's lock goes before the new record is locked. If the new lock then fails,
    // the window holds no lock and TipoAceptado stays false.
    LiberaBloqueos(TipoRec());
    tipoBloqueado_ = 0;
    if (!BlockeaRegistro(TipoRec())) {
        // Taken by another workstation since the test.
        Mensaje(enUso, QStringLiteral("Aviso"), {tdAceptar, tdStop});
        return;
    }
    TipoReceta = Entero(TipoRec(), tiporec::TipoReceta);
    tipoBloqueado_ = TipoReceta;
    ENombreTipoRec->setText(TipoRec().field(tiporec::Nombre).asString());
    ENombre->clear();
    EPVP->clear();
    TipoAceptado = true;
    ActivaMenus();

    // Order matters. BuscaUltimaReceta sets Paquete and Orden. AplicaFiltro ranges the table on
    // that bundle and recounts it, possibly moving past complete bundles. Only then is the grid
    // resumed to show the result.
    BuscaUltimaReceta();
    AplicaFiltro();
    ReanudaRejilla();
    ECodigo->setFocus();
    // Mutua changes how InsertaArticulo advances the order and enables the '+' and '-' keys.
    Mutua = EsTipoMutua(TipoReceta);
}

bool TFIntro::OtroPuesto()
{
    // The record this window holds is its own, not another workstation's.
    if (tipoBloqueado_ != 0 && Entero(TipoRec(), tiporec::TipoReceta) == tipoBloqueado_)
        return false;
    // A lock held on the positioned record by anyone else counts as another workstation's.
    return EstaBlockeadoRegistro(TipoRec());
}

void TFIntro::EligeTipo()
{
    if (!FElegir)
        nrv::Application->CreateForm(FElegir);
    FElegir->ShowModal();
    // FElegir's TipoReceta is taken whatever the dialog's result; it takes effect only on the next
    // Enter.
    TipoReceta = FElegir->TipoReceta;
    ETipoReceta->setText(QString::number(TipoReceta));
    ETipoReceta->selectAll();
}

void TFIntro::ETipoRecetaExit()
{
    // Puts back the last number taken when the text differs. Example: 12 typed over an accepted 7
    // without Enter shows 7 again.
    if (ETipoReceta->text().trimmed() != QString::number(TipoReceta))
        ETipoReceta->setText(QString::number(TipoReceta));
    // The focus stays in the type box until a type is accepted.
    if (!TipoAceptado)
        ETipoReceta->setFocus();
}

// ---- where keying resumes ----

void TFIntro::BuscaUltimaReceta()
{
    eng::Table& R = Recetas();
    eng::Table& T = TipoRec();
    const std::int32_t paqueteN = Entero(T, tiporec::PaqueteN);
    ConTAIR = true;
    // A nonzero PaqueteN splits the type's bundles into two series: those below it are for lines
    // with TAIR labels, and those from it upward are for lines without. The user says which series
    // is being keyed.
    SerieSinTAIR = paqueteN != 0;
    if (SerieSinTAIR)
        ConTAIR = Mensaje(QStringLiteral("¿Son recetas con etiqueta T.A.I.R.?"), QStringLiteral("T.A.I.R."),
                          {tdSiNo, tdInterrogacion}) == nrv::mrYes;
    // The label page is asked for only in the TAIR series, and only when the settings have
    // LeerTAIR on.
    PideTAIR = SerieSinTAIR && ConTAIR && Config->LeerTAIR;

    R.disableControls();
    // The key begins with type and bundle, as FiltraPaquete's range shows, so last() lands on the
    // type's highest bundle.
    recetas_.whole().range({TipoReceta}, {TipoReceta});
    R.last();
    // With no lines yet, keying starts at order 1 of the series' first bundle: TipoRec's Paquete
    // for TAIR, PaqueteN otherwise.
    if (R.isEmpty()) {
        Paquete = ConTAIR ? Entero(T, tiporec::Paquete) : paqueteN;
        Orden = 1;
    } else if (!SerieSinTAIR) {
        ContinuaTrasUltima();
    } else if (!ConTAIR) {
        // Example with PaqueteN 500: if the last line is in bundle 501, keying continues after it;
        // if it is in bundle 3, the series without TAIR opens at 500/1.
        if (Entero(R, recetas::Paquete) >= paqueteN) {
            ContinuaTrasUltima();
        } else {
            Paquete = paqueteN;
            Orden = 1;
        }
    } else {
        // Walks back from the last line to the newest one below PaqueteN, the last line of the
        // TAIR series. If none exists, the series starts at TipoRec's Paquete.
        bool hallada = false;
        do {
            if (Entero(R, recetas::Paquete) < paqueteN) {
                ContinuaTrasUltima();
                hallada = true;
                break;
            }
        } while (R.prior());
        if (!hallada) {
            Paquete = Entero(T, tiporec::Paquete);
            Orden = 1;
        }
    }
    ActualizaIndicadores();
    // The type-wide range goes; AplicaFiltro then sets the single-bundle range.
    recetas_.noRange();
    R.enableControls();
}

void TFIntro::ContinuaTrasUltima()
{
    eng::Table& R = Recetas();
    // Example: if the last line is 12/8 with Entrega 0, keying continues at 12/9. If that line has
    // a delivery number, its bundle is closed and keying opens 13/1.
    Paquete = Entero(R, recetas::Paquete);
    Orden = Entero(R, recetas::Orden) + 1;
    if (Entero(R, recetas::Entrega) != 0) {
        ++Paquete;
        Orden = 1;
    }
}

void TFIntro::FiltraPaquete()
{
    eng::Table& R = Recetas();
    R.disableControls();
    // Limits Recetas to the lines of type TipoReceta and bundle Paquete.
    recetas_.whole().range({TipoReceta, Paquete}, {TipoReceta, Paquete});
    R.enableControls();
}

void TFIntro::AplicaFiltro()
{
    FiltraPaquete();
    Recalcula();
}

void TFIntro::Recalcula()
{
    eng::Table& R = Recetas();
    R.disableControls();
    // Recounts the ranged bundle from its stored lines. While the count says the bundle is
    // complete for the type, it moves to the next bundle at order 1 and recounts. It ends on the
    // first incomplete bundle, with Cuenta holding that bundle's figures.
    for (;;) {
        Cuenta.Limpia();
        if (!R.isEmpty()) {
            R.first();
            do {
                Cuenta.SumaGuardada(Entero(R, recetas::Codigo), R.field(recetas::Envases).asFloat(),
                                    R.field(recetas::PVP).asFloat(), R.field(recetas::Aport).asFloat(),
                                    R.field(recetas::AportC).asFloat(), Entero(R, recetas::Orden));
            } while (R.next());
        }
        // The loop leaves only here, so PaqueteLleno is always false after a recount.
        if (!Cuenta.Completo(TipoReceta)) {
            PaqueteLleno = false;
            break;
        }
        ++Paquete;
        Orden = 1;
        FiltraPaquete();
    }
    ActualizaIndicadores();
    // The grid ends on the bundle's last line.
    R.last();
    R.enableControls();
}

void TFIntro::ActualizaIndicadores()
{
    const QString fmt = Config->MonedaFormato;
    ETotal->setText(nrv::FormatCurr(fmt, Cuenta.TotalPVP));
    EAport->setText(nrv::FormatCurr(fmt, Cuenta.TotalAport));
    EAportC->setText(nrv::FormatCurr(fmt, Cuenta.TotalAportC));
    ESuma->setText(nrv::FormatCurr(fmt, nrv::Currency::fromUnits(Cuenta.SumaControl)));
    EPaquete->setText(nrv::FormatCurr(QStringLiteral("##.###"), nrv::Currency::fromUnits(Paquete)));
    LPaqTAIR->setText(ConTAIR ? QStringLiteral("TAIR") : QString());
    EOrden->setText(QString::number(Orden));
}

void TFIntro::SiguientePaquete()
{
    // Opens the next bundle by hand. AplicaFiltro recounts it and can move further if that bundle
    // is already complete.
    PaqueteLleno = false;
    ++Paquete;
    Orden = 1;
    ActualizaIndicadores();
    AplicaFiltro();
}

void TFIntro::PaqueteCompleto()
{
    TDialogo* aviso = ElDialogo();
    // Shows the message dialog with only Aceptar, after a beep. Only a result of mrAsterisco opens
    // the next bundle; any other result leaves PaqueteLleno set, so the next key in ECodigo brings
    // the notice back.
    aviso->Tipo({tdAceptar});
    AvisoBeep(0);
    if (aviso->ShowModal() == mrAsterisco)
        SiguientePaquete();
}

void TFIntro::ActivaMenus()
{
    for (QAction* a : {MEliminar, MSustituir, MBorrarPaquete, PEliminar, PSustituir, PBorrarPaquete})
        a->setEnabled(true);
}

void TFIntro::MSalirClick()
{
    Close();
}

void TFIntro::EEnter()
{
    // Display-only boxes release the focus to ECodigo except while a special line is being keyed.
    if (!RecetaEnCurso.Especial)
        ECodigo->setFocus();
}

void TFIntro::ECodigoEnter()
{
    ReanudaRejilla();
}

// ---- keying a line ----

void TFIntro::Limpia()
{
    // Clears the line in progress. With FijaTSI the remembered key TsiFijo comes back, not the
    // code shown after the lookup; with FijaRece the twelve zeros come back.
    RecetaEnCurso.clear();
    PrecioTecleado = false;
    ECodigo->clear();
    ENombre->clear();
    EEnvases->setText(QStringLiteral("1"));
    EPVP->clear();
    ETsi->setText(FijaTSI->isChecked() ? TsiFijo : QString());
    EReceta->setText(FijaRece->isChecked() ? kDoceCeros : QString());
    // The table can be closed here, for instance after a failed opening.
    if (Recetas().active()) {
        Recetas().last();
        MuestraActual();
    }
}

void TFIntro::ECodigoKeyPress(QChar& Key)
{
    eng::Table& R = Recetas();
    if (Key == kEsc) {
        Key = QChar();
        Close();
        return;
    }
    // A full bundle blocks keying: '*' opens the next bundle and any other key repeats the notice.
    // The key is always swallowed.
    if (PaqueteLleno) {
        if (Key == QLatin1Char('*'))
            SiguientePaquete();
        else
            PaqueteCompleto();
        Limpia();
        Key = QChar();
        return;
    }
    if (Key == QLatin1Char('+')) {
        // In mutual-insurer types, '+' starts a new order only when the current line (Limpia
        // leaves it on the last) already has the current order. '-' goes back only while the
        // current order has no line. Example: last line at order 4 with Orden 4: '+' gives 5, then
        // '-' gives 4 again.
        if (Mutua && !R.isEmpty() && Entero(R, recetas::Orden) == Orden) {
            ++Orden;
            ActualizaIndicadores();
        }
        Limpia();
        Key = QChar();
        return;
    }
    if (Key == QLatin1Char('-')) {
        if (Mutua && !R.isEmpty() && Entero(R, recetas::Orden) == Orden - 1 && Orden >= 2) {
            --Orden;
            ActualizaIndicadores();
        }
        Limpia();
        Key = QChar();
        return;
    }
    if (Key == kEnter) {
        Key = QChar();
        // LecturaCodigo classifies the text and fills RecetaEnCurso; the kind of reading picks the
        // next step.
        switch (TDatos::LecturaCodigo(ECodigo->text(), RecetaEnCurso)) {
        case rlError:
            Mensaje(QStringLiteral("No se reconoce tamaño de la entrada"), QStringLiteral("Error"),
                    {tdAceptar, tdStop});
            Limpia();
            break;
        case rlNulo: Limpia(); break;
        case rlEnvases:
            ECodigo->clear();
            // A pack count of 0 deletes the last line without asking for confirmation.
            if (RecetaEnCurso.Envases == 0) {
                R.last();
                EliminaReceta(false);
                EEnvases->setText(QStringLiteral("1"));
            } else {
                EEnvases->setText(QString::number(RecetaEnCurso.Envases));
            }
            break;
        case rlCodigoEnvases: EEnvases->setText(QString::number(RecetaEnCurso.Envases)); [[fallthrough]];
        case rlCodigo:
        case rlOptico:
            // The next field depends on the type: TSI when asked for, otherwise the prescription
            // number; with neither, the line is processed at once.
            if (TipoRec().field(tiporec::SNTSI).asBool())
                ETsi->setFocus();
            else if (TipoRec().field(tiporec::SnNumRec).asBool())
                EReceta->setFocus();
            else
                IntroEnECodigo();
            break;
        }
        return;
    }
    // Only digits and Backspace reach the code box.
    if (!Key.isDigit() && Key != kBackspace)
        Key = QChar();
}

bool TFIntro::ECodigoKeyDown(int Key)
{
    // Up and Down move the focus to the grid; other keys go on.
    if (Key != Qt::Key_Up && Key != Qt::Key_Down)
        return false;
    DBGrid->setFocus();
    return true;
}

void TFIntro::ETsiEnter()
{
    // A fixed, non-empty TSI skips the field.
    if (FijaTSI->isChecked() && !ETsi->text().isEmpty())
        EReceta->setFocus();
}

void TFIntro::ETsiKeyPress(QChar& Key)
{
    if (Key == kEnter) {
        Key = QChar();
        EReceta->setFocus();
    } else if (Key == kEsc) {
        Key = QChar();
        Limpia();
        ECodigo->setFocus();
    }
}

void TFIntro::TsiNoValido(const QString& Texto)
{
    nrv::ShowStandardError(QStringLiteral("Codigo ") + Texto + QStringLiteral(" TSI no valido"));
}

bool TFIntro::BuscaClave(const QString& Clave)
{
    // False when the TSI table is missing or closed, so the key then counts as invalid.
    return tsi_ && tsi_->active() && tsi_->locate(tsi::Clave, {Clave});
}

void TFIntro::ETsiExit()
{
    const QString t = ETsi->text();
    // An empty TSI abandons the line. More than seven characters is refused. A key that is found
    // is remembered in TsiFijo and replaced on screen by the table's code.
    if (t.isEmpty()) {
        Limpia();
        ECodigo->setFocus();
        return;
    }
    if (t.size() > 7) {
        TsiNoValido(t);
        ETsi->clear();
        ETsi->setFocus();
        return;
    }
    if (BuscaClave(t)) {
        TsiFijo = t;
        ETsi->setText(tsi_->field(tsi::Codigo).asString());
        return;
    }
    TsiNoValido(t);
    // With FijaTSI on, an unknown key abandons the line, and Limpia puts the last valid key back.
    // With it off, the box is cleared for another try.
    if (FijaTSI->isChecked()) {
        Limpia();
        ECodigo->setFocus();
    } else {
        ETsi->clear();
        ETsi->setFocus();
    }
}

void TFIntro::ERecetaEnter()
{
    // Acts only when FijaRece is checked and the twelve zeros are there: the line is then
    // processed on entry. A special line keeps the focus path that IntroEnECodigo chose.
    if (!FijaRece->isChecked() || EReceta->text() != kDoceCeros)
        return;
    IntroEnECodigo();
    if (!LineaEspecial) {
        Limpia();
        ECodigo->setFocus();
    }
}

void TFIntro::ERecetaKeyPress(QChar& Key)
{
    if (Key == kEnter) {
        Key = QChar();
        IntroEnECodigo();
        if (!LineaEspecial) {
            Limpia();
            ECodigo->setFocus();
        }
    } else if (Key == kEsc) {
        Key = QChar();
        Limpia();
        ECodigo->setFocus();
    }
}

void TFIntro::IntroEnECodigo()
{
    // With the bundle full, nothing is stored; the notice shows again.
    if (PaqueteLleno) {
        PaqueteCompleto();
        return;
    }
    TReceta& R = RecetaEnCurso;
    eng::Table& Nom = Datos->Nomenclator;
    eng::Table& T = TipoRec();
    R.clear();
    // The code is read again from ECodigo into a cleared record, so a pack count read earlier
    // survives only through EEnvases.
    TDatos::LecturaCodigo(ECodigo->text(), R);
    R.Envases = EEnvases->text().toInt();
    R.TipoReceta = TipoReceta;
    // The decimal code; its length, 6 or 7, chooses the checks and lookups below.
    QString s = QString::number(R.Codigo);
    LineaEspecial = false;

    // For a special line the name comes from the record. A billable special line goes to price
    // entry, with a six-digit code completed to seven. A non-billable one clears the code box and
    // goes through the ordinary checks.
    if (Datos->EsEspecial(R)) {
        LineaEspecial = true;
        ENombre->setText(R.Nombre);
        ENombre->setCursorPosition(0);
        if (Datos->EsFacturable(R)) {
            if (s.size() == 6)
                R.Codigo = Datos->CalculaCodigoNacional(R.Codigo);
            EEnvases->setText(QString::number(R.Envases));
            EPVP->clear();
            EPVP->setFocus();
            return;
        }
        ECodigo->clear();
    }

    bool nacional = true;
    // A six-digit code passes when it or its seven-digit form is national; a seven-digit code must
    // be national itself. Other lengths are not checked here.
    if (s.size() == 6)
        nacional = Datos->EsCodigoNacional(R.Codigo) || Datos->EsCodigoNacional(Datos->CalculaCodigoNacional(R.Codigo));
    else if (s.size() == 7)
        nacional = Datos->EsCodigoNacional(R.Codigo);
    if (!nacional) {
        Mensaje(QStringLiteral("No es Código Nacional\r\n(") + s + QLatin1Char(')'),
                QStringLiteral("Articulo no aceptado"), {tdAceptar});
        ECodigo->clear();
        return;
    }

    QString s7;
    if (s.size() == 6) {
        R.Codigo = Datos->CalculaCodigoNacional(R.Codigo);
        s7 = QString::number(R.Codigo);
    }
    // First lookup with the code as read. The second uses the completed code for six digits, or
    // for other lengths the code without its last digit (1234567 gives 123456), and runs only when
    // the national test passes.
    bool hallado = Nom.findKey({s.toInt()});
    if (!hallado) {
        std::int32_t segunda = 0;
        if (s.size() == 6) {
            s = s7;
            segunda = s7.toInt();
        } else {
            segunda = s.toInt() / 10;
        }
        if (Datos->EsCodigoNacional(segunda) || Datos->EsCodigoNacional(s.toInt()))
            hallado = Nom.findKey({segunda});
    }
    if (!hallado) {
        // Not in the catalogue: the line is refused outright for class '5' or when Bloqueado5 is
        // off. Otherwise the user may add the article through FArticulos, and the line goes on
        // only when it is accepted.
        if (R.Clase == '5' || !Config->Bloqueado5) {
            Mensaje(QStringLiteral("Este código no se puede utilizar en este tipo de receta"),
                    QStringLiteral("Introducción"), {tdAceptar, tdExclamacion});
            Limpia();
            return;
        }
        AvisoBeep(1);
        if (Mensaje(QStringLiteral("Articulo ") + s + QStringLiteral(" no encontrado\n\r¿Desea darlo de alta?"),
                    QStringLiteral("Alta de articulos"), {tdSiNo}) != nrv::mrYes) {
            Limpia();
            return;
        }
        if (!FArticulos)
            nrv::Application->CreateForm(FArticulos);
        FArticulos->Add(R.Codigo);
        FArticulos->ShowModal();
        if (!FArticulos->Aceptado()) {
            Limpia();
            return;
        }
    }

    ENombre->setText(Nom.field(nomenclator::Nombre).asString());
    ENombre->setCursorPosition(0); // the name read from its start
    // Types with SnPB take the PVPB price. Others take PVP, but an article whose PVPM is positive
    // and below PVP is refused for this type.
    if (T.field(tiporec::SnPB).asBool()) {
        EPVP->setText(nrv::CurrToStr(Nom.field(nomenclator::PVPB).asCurrency()));
    } else {
        const nrv::Currency pvp = Nom.field(nomenclator::PVP).asCurrency();
        const nrv::Currency pvpm = Nom.field(nomenclator::PVPM).asCurrency();
        if (pvpm > nrv::Currency() && pvpm < pvp) {
            Mensaje(
                QStringLiteral("Medicamento con precio superior al precio menor. Tiene que facturarse en el grupo de "
                               "PPA-SUST a precio bajo. Introduccion Cancelada"),
                QStringLiteral("Facturacion Recetas"), {tdAceptar});
            ECodigo->setFocus();
            Limpia();
            return;
        }
        EPVP->setText(nrv::CurrToStr(pvp));
    }

    // Only billable lines are stored. With a Rama on the type and a class below '4', the price is
    // keyed, prefilled from NomenclatorB for that branch when a row exists, and stored on Enter in
    // EPVP. Otherwise the line is stored now, and with PideTAIR the label page opens.
    if (Datos->EsFacturable(R)) {
        EEnvases->setText(QString::number(R.Envases));
        eng::Field& rama = T.field(tiporec::Rama);
        if (R.Clase < '4' && !rama.isNull()) {
            PrecioTecleado = true;
            if (Datos->NomenclatorB.findKey({rama.asInteger(), R.Codigo}))
                EPVP->setText(nrv::CurrToStr(Datos->NomenclatorB.field(nomenclatorb::PVP).asCurrency()));
            EPVP->setFocus();
            EPVP->selectAll();
            return;
        }
        InsertaArticulo();
        if (PideTAIR) {
            Notebook->setCurrentWidget(pagTAIR_);
            ETAIR->setFocus();
        }
    }
    // Leaves the code box empty and the count at 1 for the next line.
    PrecioTecleado = false;
    ECodigo->clear();
    EEnvases->setText(QStringLiteral("1"));
}

void TFIntro::EPVPKeyPress(QChar& Key)
{
    if (Key != kEnter) {
        // Accepted: digits, both separators, '*', Backspace, and 'P' or 'p'.
        const bool admitido = Key == kBackspace || Key == QLatin1Char('*') || Key == QLatin1Char(',') ||
                              Key == QLatin1Char('.') || Key.isDigit() || Key == QLatin1Char('P') ||
                              Key == QLatin1Char('p');
        if (!admitido)
            Key = QChar();
        return;
    }
    Key = QChar();
    QString texto = EPVP->text();
    if (texto.isEmpty())
        return;
    TReceta& R = RecetaEnCurso;
    // The first 'p', in either case, is removed and marks the amount for conversion with
    // CambiaMonedaE.
    const auto p = texto.indexOf(QLatin1Char('p'), 0, Qt::CaseInsensitive);
    const bool pesetas = p >= 0;
    if (pesetas)
        texto.remove(p, 1);
    R.TSI = ETsi->text();
    nrv::Currency pvp;
    // Parsed as typed first, then with the first dot as a comma. The box is rewritten in standard
    // form only after the second try or a conversion.
    if (!nrv::TryStrToCurr(texto, pvp)) {
        if (!nrv::TryStrToCurr(PuntoAComa(texto), pvp)) {
            Mensaje(QStringLiteral("No se reconoce la entrada"), QStringLiteral("Error PVP"), {tdAceptar, tdStop});
            return;
        }
        EPVP->setText(nrv::CurrToStr(pvp));
    }
    if (pesetas) {
        pvp = CambiaMonedaE(pvp, true);
        EPVP->setText(nrv::CurrToStr(pvp));
    }
    R.PVP = pvp;
    // A large amount only warns and is kept; a zero price stops, with the focus back in EPVP.
    if (pvp >= nrv::Currency::fromUnits(500))
        Mensaje(QStringLiteral("La cantidad es muy alta para ser Euros. Por Favor revisela"), QStringLiteral("Aviso"),
                {tdAceptar, tdExclamacion});
    if (pvp == nrv::Currency()) {
        Mensaje(QStringLiteral("El PVP no puede ser 0"), QStringLiteral("Error PVP"), {tdAceptar, tdStop});
        EPVP->setFocus();
        return;
    }
    // Special lines work out their contributions from the price here.
    if (R.Especial)
        Datos->CalculaAportEsp(R);
    // A keyed price stores the line at once. Otherwise the focus goes to the name box, and Enter
    // there stores the line.
    if (PrecioTecleado) {
        ECodigo->setFocus();
        InsertaArticulo();
        Limpia();
    } else {
        ENombre->setFocus();
    }
}

void TFIntro::EPVPButtonClick()
{
    if (!EuroCalc)
        nrv::Application->CreateForm(EuroCalc);
    try {
        // An unreadable EPVP text is not passed to the calculator.
        EuroCalc->SetNumber(EPVP->text());
    } catch (const nrv::EConvertError&) {
        // a text the calculator cannot take is left out
    }
    EuroCalc->ShowModal();
    // Whatever the calculator holds on closing is rounded and written back, whatever its result.
    EPVP->setText(nrv::CurrToStr(RedondeaEuros(EuroCalc->Euro())));
}

void TFIntro::ENombreKeyPress(QChar& Key)
{
    if (Key != kEnter)
        return;
    Key = QChar();
    // The edited name and the TSI text go into the line before it is stored.
    RecetaEnCurso.Nombre = ENombre->text();
    RecetaEnCurso.TSI = ETsi->text();
    ECodigo->setFocus();
    InsertaArticulo();
    PrecioTecleado = false;
    for (QLineEdit* e : {ECodigo, EPVP, ETsi, EReceta})
        e->clear();
    EEnvases->setText(QStringLiteral("1"));
}

void TFIntro::InsertaArticulo()
{
    TReceta& R = RecetaEnCurso;
    eng::Table& T = TipoRec();
    R.Paquete = Paquete;
    R.Orden = Orden;
    if (T.field(tiporec::SNTSI).asBool())
        R.TSI = ETsi->text();
    R.NumReceta = EReceta->text();
    // A new line has no delivery number.
    R.Entrega = 0;
    // The window's order and totals change only once the line is stored.
    const std::int32_t orden = Mutua ? Orden : Orden + 1;
    // A copy, so a failure leaves Cuenta as it was.
    TCuentaPaquete cuenta = Cuenta;
    const bool guardado = nrv::RunGuarded([&] {
        try {
            // Non-special lines are filled in by RellenaReceta, with the second argument true only
            // when the price was not keyed.
            if (!R.Especial)
                Datos->RellenaReceta(R, !PrecioTecleado);
            eng::Field& rama = T.field(tiporec::Rama);
            // A keyed price for a branch is remembered in NomenclatorB. An existing row is updated
            // when its price differs; a new row is added when the price differs from the
            // catalogue's. A failure here only warns, and the line is still stored.
            if (PrecioTecleado && !rama.isNull()) {
                eng::Table& B = Datos->NomenclatorB;
                try {
                    if (B.findKey({rama.asInteger(), R.Codigo})) {
                        if (B.field(nomenclatorb::PVP).asCurrency() != R.PVP) {
                            B.edit();
                            B.field(nomenclatorb::PVP).set(R.PVP);
                            B.post();
                        }
                    } else if (Datos->Nomenclator.field(nomenclator::PVP).asCurrency() != R.PVP) {
                        B.append();
                        B.field(nomenclatorb::Rama).set(rama.asInteger());
                        B.field(nomenclatorb::Codigo).set(R.Codigo);
                        B.field(nomenclatorb::PVP).set(R.PVP);
                        B.post();
                    }
                } catch (const std::exception&) {
                    B.cancel();
                    Mensaje(QStringLiteral("No se ha podido guardar el PVP"), QStringLiteral("Error NomenclatorB"),
                            {tdAceptar, tdStop});
                }
            }
            cuenta.SumaNueva(R.Codigo, R.Envases, R.PVP, R.Aport, R.AportC);
            Datos->InsertaReceta(R, true);
        } catch (const std::exception&) {
            Mensaje(QStringLiteral("No se ha podido añadir la receta"), QStringLiteral("Error"), {tdAceptar, tdStop});
            throw nrv::EAbort();
        }
    });
    if (!guardado) {
        ActualizaIndicadores();
        return;
    }
    Orden = orden;
    Cuenta = cuenta;
    ActualizaIndicadores();
    MuestraActual();

    // Lleno judges fullness from the new order. The order then restarts at 1 and PaqueteLleno
    // blocks keying. With PideTAIR the notice waits until the label page closes (ETAIRKeyPress).
    if (TCuentaPaquete::Lleno(Mutua, Orden)) {
        Orden = 1;
        PaqueteLleno = true;
        ActualizaIndicadores();
        if (!PideTAIR)
            PaqueteCompleto();
    }
}

// ---- corrections ----

void TFIntro::EliminaReceta(bool Confirmar)
{
    eng::Table& R = Recetas();
    // No type, or an empty bundle, gives only the notice.
    if (!TipoAceptado || R.isEmpty()) {
        Mensaje(QStringLiteral("¡No hay ninguna receta selecionada!"), QStringLiteral("Eliminar receta"),
                {tdAceptar, tdExclamacion});
        return;
    }
    BorraYRecalcula(QStringLiteral("Eliminar receta"), [&] {
        if (Confirmar && Mensaje(QStringLiteral("¿Esta seguro de querer continuar?"),
                                 QStringLiteral("Eliminación de recetas"), {tdSiNo, tdInterrogacion}) != nrv::mrYes)
            return false;
        // The line's type, bundle, order, code and name are logged before it is removed.
        TDatos::Log(QStringLiteral("Elimina receta (0): [%1 %2 %3 %4] %5")
                        .arg(Entero(R, recetas::TipoReceta))
                        .arg(Entero(R, recetas::Paquete))
                        .arg(Entero(R, recetas::Orden))
                        .arg(Entero(R, recetas::Codigo))
                        .arg(R.field(recetas::Nombre).asString()));
        R.remove();
        Datos->Renumera();
        return true;
    });
}

void TFIntro::BorraYRecalcula(const QString& Titulo, const std::function<bool()>& Borra)
{
    eng::Table& R = Recetas();
    try {
        eng::Transaction tx(Datos->BaseDeDatos);
        // Deletion and recount share one transaction; a refusal from Borra still commits, with
        // nothing changed. Orden becomes one past the last line of the bundle the recount ended
        // on, or 1 when that bundle is empty.
        if (Borra()) {
            Recalcula();
            Orden = R.isEmpty() ? 1 : Entero(R, recetas::Orden) + 1;
        }
        tx.commit();
    } catch (const std::exception& e) {
        // Rolled back; the totals stay those of the last recomputation. The
        // log line already written stays as the record of the attempt.
        Mensaje(nrv::ExceptionText(e), Titulo, {tdAceptar, tdStop});
    }
    ActualizaIndicadores();
    MuestraActual();
    // Repaints the grid after the deletion or rollback.
    DBGrid->viewport()->update();
}

void TFIntro::EliminarClick()
{
    EliminaReceta(true);
    Limpia();
    ECodigo->setFocus();
}

void TFIntro::MBorrarPaqueteClick()
{
    eng::Table& R = Recetas();
    if (!TipoAceptado || R.isEmpty()) {
        Mensaje(QStringLiteral("¡No tiene ningun paquete seleccionado!"), QStringLiteral("Borrar Paquetes"),
                {tdAceptar, tdExclamacion});
    } else {
        BorraYRecalcula(QStringLiteral("Borrar Paquetes"), [] {
            if (Mensaje(QStringLiteral("¿Esta seguro de querer borrar el paquete completo?"),
                        QStringLiteral("Borrar Paquetes"), {tdSiNo, tdInterrogacion}) != nrv::mrYes)
                return false;
            Datos->BorrarPaqueteActual();
            return true;
        });
    }
    // The line fields are cleared whatever the outcome.
    for (QLineEdit* e : {ENombre, ECodigo, EPVP, ETsi, EReceta})
        e->clear();
    EEnvases->setText(QStringLiteral("1"));
}

void TFIntro::MSustituirClick()
{
    eng::Table& R = Recetas();
    if (!TipoAceptado || R.isEmpty()) {
        Mensaje(QStringLiteral("¡No hay ninguna receta selecionada!"), QStringLiteral("Sustituir"),
                {tdAceptar, tdExclamacion});
        return;
    }
    // The line's share of the running figures goes, the new line's comes.
    struct Linea {
        std::int32_t codigo, envases;
        nrv::Currency pvp, aport, aportC;
    };
    auto linea = [&R] {
        return Linea{Entero(R, recetas::Codigo), Entero(R, recetas::Envases), R.field(recetas::PVP).asCurrency(),
                     R.field(recetas::Aport).asCurrency(), R.field(recetas::AportC).asCurrency()};
    };
    // The current line is read before and after FSustituir, so Cuenta changes by the difference
    // without a full recount. Any result other than mrOk changes nothing.
    const Linea antes = linea();
    if (CreaFormulario(FSustituir)->ShowModal() != nrv::mrOk)
        return;
    const Linea despues = linea();
    Cuenta.Resta(antes.codigo, antes.envases, antes.pvp, antes.aport, antes.aportC);
    Cuenta.SumaNueva(despues.codigo, despues.envases, despues.pvp, despues.aport, despues.aportC);
    ActualizaIndicadores();
}

void TFIntro::ValidacinonClick()
{
    TFValida* v = CreaFValida();
    v->control->setText(QStringLiteral("2"));
    v->ShowModal();
}

void TFIntro::ImprimeTiras(TTIpoTiras Tipo)
{
    TFImprimeTiras* f = CreaFImprimeTiras();
    // Type and bundle ranges run from the current type and bundle to themselves, so the print
    // covers the bundle being keyed.
    TFImprimeTiras::PonValor(f->ERecIni, TipoReceta);
    TFImprimeTiras::PonValor(f->ERecFin, TipoReceta);
    TFImprimeTiras::PonValor(f->EGrupIni, Paquete);
    TFImprimeTiras::PonValor(f->EGrupFin, Paquete);
    f->TipoTiras = Tipo;
    f->ShowModal();
}

void TFIntro::MTirasdeGrupoClick()
{
    ImprimeTiras(ttNormal);
}

void TFIntro::MListarrecetasClick()
{
    ImprimeTiras(ttNombre);
}

void TFIntro::MRecetasMutuasClick()
{
    // The current type when it is a mutual insurer's, else the usual range.
    TFImprimeMutuas* f = CreaFImprimeMutuas();
    const bool mutua = TipoReceta >= TFImprimeMutuas::PrimeraMutua;
    TFImprimeTiras::PonValor(f->ERecIni, mutua ? TipoReceta : TFImprimeMutuas::PrimeraMutua);
    TFImprimeTiras::PonValor(f->ERecFin, mutua ? TipoReceta : 196);
    f->ShowModal();
}

// ---- grid ----

void TFIntro::DBGridKeyPress(QChar& Key)
{
    // Any character typed in the grid is dropped and the focus returns to the code box.
    Key = QChar();
    ECodigo->setFocus();
}

bool TFIntro::DBGridKeyDown(int Key)
{
    // Delete removes the current line after confirmation, through EliminarClick.
    if (Key != Qt::Key_Delete)
        return false;
    EliminarClick();
    return true;
}

// ---- label page ----

void TFIntro::ETAIREnter()
{
    // Every entry to the label page starts a new pair of readings.
    LecturasTAIR = 0;
    LTAIR->setText(QStringLiteral("T.A.I.R. ó Nº Rec:"));
}

void TFIntro::ETAIRKeyPress(QChar& Key)
{
    if (Key != kEnter && Key != kEsc)
        return;
    const bool esc = Key == kEsc;
    Key = QChar();
    if (!esc) {
        ++LecturasTAIR;
        // Each Enter passes the text to AsignaTAIR. Results 1 and 3 ask next for the prescription
        // number and 2 for the TAIR; any other result is not counted unless PermiteTAIRNulo.
        switch (Datos->AsignaTAIR(ETAIR->text())) {
        case 1:
        case 3: LTAIR->setText(QStringLiteral("Nº de Receta:")); break;
        case 2: LTAIR->setText(QStringLiteral("T.A.I.R.:")); break;
        default:
            if (!Config->PermiteTAIRNulo)
                --LecturasTAIR;
            break;
        }
        ETAIR->clear();
    }
    // Two counted readings, or Esc, return to the main page; a pending full-bundle notice then
    // shows.
    if (esc || LecturasTAIR >= 2) {
        // Setting 2 lets ETAIRExit release the focus.
        LecturasTAIR = 2;
        ECodigo->setFocus();
        Notebook->setCurrentWidget(pagPrincipal_);
        if (PaqueteLleno)
            PaqueteCompleto();
    }
}

void TFIntro::ETAIRExit()
{
    // The focus stays on the label page until the readings are done.
    if (LecturasTAIR != 2)
        ETAIR->setFocus();
}

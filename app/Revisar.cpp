/*
 * Shows the prescription lines of one month in a grid with totals, and lets the user delete,
 * renumber and substitute lines, read T.A.I.R. codes, search, filter and print. FormShow takes
 * hold of Recetas and RecetasH through the holders recetas_ and historico_. EligeTabla then picks
 * the table by comparing MesRevisado with Config->Mes: the current month reads Recetas, any other
 * month reads its range of RecetasH. Every correction ends in Sigue, which moves the grid to the
 * cursor, refreshes the header labels and recomputes the footer totals by SQL. Deletions and
 * renumbering each run in one engine transaction. Printing the view and the designer preview share
 * the separate table tabla_, which AbreTabla opens with the view's filter and month, and FormHide
 * closes.
 */
#include "app/Revisar.h"

#include "app/Fondo.h"
#include "app/Sustituir.h"
#include "common/Config.h"
#include "common/Dialogo.h"
#include "common/Funciones.h"
#include "common/fundatos.h"
#include "data/Datos.h"
#include "data/EligeMes.h"
#include "data/Rejilla.h"
#include "engine/Database.h"
#include "engine/DatabaseError.h"
#include "engine/Query.h"
#include "engine/Table.h"
#include "engine/TableState.h"
#include "listings/ImpMutuas.h"
#include "listings/ImpTiras.h"
#include "listings/Impresora.h"
#include "listings/InformesImpresos.h"
#include "listings/Listados.h"
#include "platform/Application.h"
#include "platform/Foco.h"
#include "platform/FormKit.h"
#include "platform/Format.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

using namespace campos;

// Created on first use through CreaFormulario; as a QPointer it turns null once the form is
// destroyed, which the designer's end callback relies on.
QPointer<TFRevisar> FRevisar;

namespace {

// The main menu opens the review by its global name.
[[maybe_unused]] const TFondo::Creador registrado =
    TFondo::AsignaCarga(QStringLiteral("FRevisar"), &TFondo::CargaForm<&FRevisar>);

// The designer previews "Revisión" on the view's table.
const RegistroInformeImpreso revision(
    QStringLiteral("Revisión"),
    [] {
        // Creates the form if needed, then opens the print table through PreparaDiseno so the
        // designer sees the view's fields before it gets frReport.
        TFRevisar* f = CreaFormulario(FRevisar);
        f->PreparaDiseno();
        f->frReport.setVariableNames(NombresVariablesInforme());
        return &f->frReport;
    },
    [] {
        // The form may already be gone by the end of a design, so the close is skipped in that
        // case.
        if (FRevisar)
            FRevisar->TerminaDiseno();
    });

const QString kTitulo = QStringLiteral("Revisión de Paquetes");
const QString kEliminacion = QStringLiteral("Eliminación de recetas");

// Grid columns: field, title and the widest text the column must show.
struct Columna {
    eng::FieldName campo;
    const char* titulo;
    const char* muestra;
};
// The array order is the grid's column order: EligeTabla passes the fields and titles in this
// order, and the Colocadas handler sizes the columns from the samples in the same order.
constexpr Columna kColumnas[] = {{linea::TipoReceta, "TR", "999"},
                                 {linea::Paquete, "Paq", "9999"},
                                 {linea::Orden, "Or", "999"},
                                 {calculado::Codigo7, "Codigo", "123456.8"},
                                 {linea::Nombre, "Nombre", "NOMBRE DEL MEDICAMENTO 30 COMP"},
                                 {linea::Envases, "Env", "99"},
                                 {linea::PVP, "PVP", "1.234,56"},
                                 {linea::Aport, "Aport", "1.234,56"},
                                 {linea::Entrega, "Ent", "9"},
                                 {recetash::Tsi, "Tsi", "0000000"},
                                 {linea::NumReceta, "NumReceta", "000000000000"}};

// Works on any dataset, including the engine queries of PaqueteEntregado.
std::int32_t Entero(eng::DataSet& ds, eng::FieldName campo)
{
    return ds.field(campo).asInteger();
}

// A display-only total that never takes focus, wide enough for "99.999.999,99" plus 12 pixels of
// margin.
QLineEdit* Total(QWidget* parent, const char* nombre)
{
    QLineEdit* e = nrv::edit(parent, nombre);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setFocusPolicy(Qt::NoFocus);
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("99.999.999,99")) + 12);
    return e;
}

QLabel* Etiqueta(QWidget* parent, const char* nombre, const QString& texto = QString())
{
    return nrv::crea<QLabel>(nombre, texto, parent);
}

} // namespace

// The report variable MES, in any case, is the reviewed month as text, and every other variable
// goes to the shared VariablesInforme. The user function NOMBRETIPORECETA reads its first
// parameter, which is empty when none is given, because QStringList::value returns an empty
// string.
TFRevisar::TFRevisar(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FRevisar"));
    SetCaption(kTitulo);
    SetPosition(nrv::TPosition::poScreenCenter);
    construye();
    frReport.setOnGetValue([this](const QString& n, nrv::report::Value& v) {
        if (n.toUpper() == QLatin1String("MES"))
            v = MesAStr(MesRevisado);
        else
            VariablesInforme(n, v);
    });
    frReport.setOnUserFunction([this](const QString& n, const QStringList& p, nrv::report::Value& r) {
        if (n.toUpper() == QLatin1String("NOMBRETIPORECETA"))
            r = TextoNombreTipoReceta(frReport, p.value(0));
    });
}

TFRevisar::~TFRevisar()
{
    // The data module may go first at the end of the run.
    if (!Datos) {
        recetas_.forget();
        historico_.forget();
    }
}

// The parts are stacked top to bottom in the order built. foco_ is created last because its enter
// and exit handlers bind to ETAIR, which construyeCabecera creates.
void TFRevisar::construye()
{
    auto* raiz = new QVBoxLayout(this);
    construyeMenus(raiz);
    construyeCabecera(raiz);
    construyeRejilla(raiz);
    construyePie(raiz);
    foco_ = new nrv::TFoco(this);
    foco_->OnEnter(ETAIR, [this] { ETAIREnter(); });
    foco_->OnExit(ETAIR, [this] { ETAIRExit(); });
}

// With no menu, the action is added to the form itself, so only its shortcut reaches it while the
// window is active.
QAction* TFRevisar::accion(QMenu* menu, const char* nombre, const QString& texto, void (TFRevisar::*handler)(),
                           const QKeySequence& atajo)
{
    auto* a = nrv::crea<QAction>(nombre, texto, this);
    a->setShortcut(atajo);
    if (menu)
        menu->addAction(a);
    else
        addAction(a);
    nrv::conecta(a, &QAction::triggered, this, handler);
    return a;
}

void TFRevisar::construyeMenus(QVBoxLayout* raiz)
{
    Menu = nrv::crea<QMenuBar>("Menu", this);
    raiz->setMenuBar(Menu);

    QMenu* mRecetas = Menu->addMenu(QStringLiteral("&Recetas"));
    MTAIR = accion(mRecetas, "MTAIR", QStringLiteral("Incorporar &T.A.I.R."), &TFRevisar::MIAmbosClick);
    MSustituirReceta = accion(mRecetas, "MSustituirReceta", QStringLiteral("&Sustituir receta"),
                              &TFRevisar::MSustituirRecetaClick, QKeySequence(Qt::CTRL | Qt::Key_S));
    mRecetas->addSeparator();
    MBorrar = accion(mRecetas, "MBorrar", QStringLiteral("&Borrar Paquete"), &TFRevisar::MBorrarClick,
                     QKeySequence(Qt::CTRL | Qt::Key_B));
    MBorrarTipo = accion(mRecetas, "MBorrarTipo", QStringLiteral("Borrar &Tipo Receta"), &TFRevisar::MBorrarTipoClick,
                         QKeySequence(Qt::CTRL | Qt::Key_T));
    // Has no menu entry: it is reached only through Ctrl+R.
    MRenumera = accion(nullptr, "MRenumera", QStringLiteral("&Renumera paquetes"), &TFRevisar::MRenumeraClick,
                       QKeySequence(Qt::CTRL | Qt::Key_R));
    mRecetas->addSeparator();
    MCambia = accion(mRecetas, "MCambia", QStringLiteral("Revisar otro &Mes"), &TFRevisar::MCambiaClick,
                     QKeySequence(Qt::CTRL | Qt::Key_H));
    QMenu* mLocalizar = Menu->addMenu(QStringLiteral("&Localizar"));
    MBuscarRecetas =
        accion(mLocalizar, "MBuscarRecetas", QStringLiteral("&Buscar Recetas"), &TFRevisar::MBuscarRecetasClick);
    MFiltrarRecetas =
        accion(mLocalizar, "MFiltrarRecetas", QStringLiteral("&Filtrar Recetas"), &TFRevisar::MFiltrarRecetasClick);
    MMostrarTodas =
        accion(mLocalizar, "MMostrarTodas", QStringLiteral("&Mostrar Todas"), &TFRevisar::MMostrarTodasClick);
    QMenu* mImprimir = Menu->addMenu(QStringLiteral("&Imprimir"));
    MTiras = accion(mImprimir, "MTiras", QStringLiteral("&Tiras de grupo"), &TFRevisar::MTirasClick);
    MRecetas = accion(mImprimir, "MRecetas", QStringLiteral("Listar &Recetas"), &TFRevisar::MRecetasClick);
    MMutuas = accion(mImprimir, "MMutuas", QStringLiteral("&Mutuas"), &TFRevisar::MMutuasClick);
    MImprimirVista =
        accion(mImprimir, "MImprimirVista", QStringLiteral("&Imprimir Vista"), &TFRevisar::MImprimirVistaClick);
    // Sits directly on the menu bar rather than in a submenu, and closes the form.
    MSalir = nrv::crea<QAction>("MSalir", QStringLiteral("&Salir"), this);
    Menu->addAction(MSalir);
    nrv::conecta(MSalir, &QAction::triggered, this, &TFRevisar::Close);
}

// The line's type, label code, number and the month; the TAIR's page.
void TFRevisar::construyeCabecera(QVBoxLayout* raiz)
{
    auto* cabecera = new QGridLayout;
    raiz->addLayout(cabecera);
    LTipoReceta = Etiqueta(this, "LTipoReceta");
    LMes = Etiqueta(this, "LMes");
    cabecera->addWidget(nrv::etiqueta(this, QStringLiteral("Tipo de receta:")), 0, 0);
    cabecera->addWidget(LTipoReceta, 0, 1);
    cabecera->addWidget(nrv::etiqueta(this, QStringLiteral("Mes:")), 0, 2);
    cabecera->addWidget(LMes, 0, 3);
    cabecera->setColumnStretch(1, 1);

    // Page 0 shows the T.A.I.R. and number of the current line. Page 1 holds the entry box that
    // MIAmbosClick opens for reading codes.
    Notebook = nrv::crea<QStackedWidget>("Notebook", this);
    auto* principal = nrv::crea<QWidget>("Principal", Notebook);
    auto* lp = new QHBoxLayout(principal);
    lp->setContentsMargins(0, 0, 0, 0);
    LTAIR = Etiqueta(principal, "LTAIR");
    LNReceta = Etiqueta(principal, "LNReceta");
    lp->addWidget(nrv::etiqueta(principal, QStringLiteral("T.A.I.R.:")));
    lp->addWidget(LTAIR, 1);
    lp->addWidget(nrv::etiqueta(principal, QStringLiteral("Nº Receta:")));
    lp->addWidget(LNReceta, 1);
    auto* tair = nrv::crea<QWidget>("TAIR", Notebook);
    auto* lt = new QHBoxLayout(tair);
    lt->setContentsMargins(0, 0, 0, 0);
    LEstado = Etiqueta(tair, "LEstado", QStringLiteral("T.A.I.R. ó Nº Receta:"));
    ETAIR = nrv::edit(tair, "ETAIR");
    // Lets eventFilter take Return, Enter and Escape before the line edit handles them.
    ETAIR->installEventFilter(this);
    lt->addWidget(LEstado);
    lt->addWidget(ETAIR, 1);
    Notebook->addWidget(principal);
    Notebook->addWidget(tair);
    raiz->addWidget(Notebook);
}

void TFRevisar::construyeRejilla(QVBoxLayout* raiz)
{
    DBGrid = nrv::crea<TRejilla>("DBGrid", this);
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    raiz->addWidget(DBGrid, 1);
    // Every row change refreshes the type, T.A.I.R. and number labels.
    nrv::conecta(DBGrid, &TRejilla::FilaCambiada, this, &TFRevisar::DataSourceDataChange);
    // Runs once the columns are placed: the widths come from the sample texts, and the minimum
    // height fits the header, 15 rows and both frame edges.
    connect(DBGrid, &TRejilla::Colocadas, this, [this] {
        QStringList muestras;
        for (const Columna& c : kColumnas)
            muestras << QString::fromUtf8(c.muestra);
        DBGrid->Anchos(muestras);
        // Most of a bundle in view.
        const int fila = DBGrid->verticalHeader()->defaultSectionSize();
        DBGrid->setMinimumHeight(DBGrid->horizontalHeader()->sizeHint().height() + 15 * fila +
                                 2 * DBGrid->frameWidth());
    });
}

void TFRevisar::construyePie(QVBoxLayout* raiz)
{
    auto* pie = new QHBoxLayout;
    raiz->addLayout(pie);
    ETotalRecetas = Total(this, "ETotalRecetas");
    ETotalPVP = Total(this, "ETotalPVP");
    ETotalAportacion = Total(this, "ETotalAportacion");
    ETotalAportacionC = Total(this, "ETotalAportacionC");
    const std::pair<const char*, QLineEdit*> totales[] = {{"Recetas:", ETotalRecetas},
                                                          {"PVP:", ETotalPVP},
                                                          {"Aportación:", ETotalAportacion},
                                                          {"Aport. C:", ETotalAportacionC}};
    for (const auto& [titulo, e] : totales) {
        pie->addWidget(nrv::etiqueta(this, QString::fromUtf8(titulo)));
        pie->addWidget(e);
    }
    pie->addStretch(1);
}

// Before the first EligeTabla, and after FormHide clears vista_, this falls back to Recetas.
eng::DataSet& TFRevisar::Vista() const
{
    return vista_ ? *vista_ : Datos->Recetas;
}

// Any month other than the configured one is read from the history table. For example, with
// Config->Mes 202405 and MesRevisado 202404, this returns true.
bool TFRevisar::Historico() const
{
    return MesRevisado != Config->Mes;
}

// ---- life ----

void TFRevisar::FormShow()
{
    Datos->AbreFicheros();
    // Every line of the month, whatever another window left.
    recetas_.hold(Datos->Recetas);
    recetas_.whole();
    historico_.hold(Datos->RecetasH);
    historico_.whole();
    // Each showing starts on the current month, on the line page, with the T.A.I.R. count reset.
    EligeTabla(Config->Mes);
    ActualizaIndicadores();
    Notebook->setCurrentIndex(0);
    LecturasTAIR = 0;
    SetCaption(kTitulo);
    DBGrid->setFocus();
}

void TFRevisar::FormHide()
{
    // The print table is closed first. Without a data module the holders are only forgotten.
    // Otherwise, the history's filter and range go before the files close, and the holders are
    // released last.
    nrv::RunGuarded([this] {
        if (tabla_ && tabla_->active())
            tabla_->close();
        if (!Datos) {
            recetas_.forget();
            historico_.forget();
            return;
        }
        SueltaHistorico();
        Datos->CierraFicheros();
        recetas_.release();
        historico_.release();
    });
    // Clears vista_ so Vista falls back to Recetas, and re-enables the menus that a history month
    // disabled.
    vista_ = nullptr;
    ActivaMenus();
}

void TFRevisar::changeEvent(QEvent* event)
{
    nrv::TForm::changeEvent(event);
    // Minimising the review minimises the whole application.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != this && w->isVisible() && w->isWindow())
                w->showMinimized();
}

// ---- table and totals ----

void TFRevisar::SueltaHistorico()
{
    // Unfiltered before the range goes: a filter on the whole history
    // would be walked row by row.
    eng::Table& h = Datos->RecetasH;
    // Does nothing when the history was never held. The filter is dropped even on a closed table,
    // but the range only when the table is open.
    if (!historico_.holding())
        return;
    historico_.noFilter();
    if (!h.active())
        return;
    historico_.noRange();
    h.close();
}

eng::TableState& TFRevisar::EstadoVista()
{
    // Filters go through the holder of the table on screen, so FormHide and SueltaHistorico can
    // undo them.
    return Historico() ? historico_ : recetas_;
}

void TFRevisar::EligeTabla(std::int32_t Mes)
{
    EligeTabla(Mes, {}, {});
}

// The print table is closed first. A history month opens RecetasH limited to its month, while the
// current month first releases the history. The filter text is applied as active through the
// holder. The grid is reassigned only when its dataset changes, so columns are not rebuilt within
// one table. FiltroVista and CondicionesVista are stored for later filters and totals. For
// example, MCambiaClick with month 202403 passes the text "Mes= 202403" and the condition {Mes,
// 202403}.
void TFRevisar::EligeTabla(std::int32_t Mes, const QString& texto, const QList<TCondicionFiltro>& condiciones)
{
    MesRevisado = Mes;
    LMes->setText(MesAStr(Mes));
    if (tabla_ && tabla_->active())
        tabla_->close();
    eng::Table& t = Historico() ? Datos->RecetasH : Datos->Recetas;
    if (Historico()) {
        NombreTabla = QStringLiteral("RecetasH");
        if (!t.active())
            t.open();
        // The month is the key's first field: only its lines are read.
        historico_.range({Mes}, {Mes});
    } else {
        NombreTabla = QStringLiteral("Recetas");
        SueltaHistorico();
        if (!t.active())
            t.open();
    }
    vista_ = &t;
    if (!texto.isEmpty())
        EstadoVista().filter(texto, true);
    if (DBGrid->DataSet() != &t) {
        QStringList campos, titulos;
        for (const Columna& c : kColumnas) {
            campos << c.campo;
            titulos << QString::fromLatin1(c.titulo);
        }
        DBGrid->Asigna(&t, campos, titulos);
    }
    t.first();
    FiltroVista = texto;
    CondicionesVista = condiciones;
    DBGrid->SigueCursor();
    DataSourceDataChange();
}

void TFRevisar::ActualizaIndicadores()
{
    // What the grid shows: the month of the history and the view's
    // conditions while it is filtered.
    QList<TCondicionFiltro> condiciones;
    // The totals are computed from the stored conditions, not from the filter text.
    if (Vista().filtered())
        condiciones = CondicionesVista;
    else if (Historico())
        condiciones.append({recetash::Mes, MesRevisado});
    // Each condition adds one line. For example, an unfiltered history month gives the single line
    // "WHERE Mes= :c0", with c0 set to MesRevisado. The PVP total is weighted by Envases.
    QStringList sql{QStringLiteral("SELECT count(*) as Recetas, sum(PVP* Envases) as TotalPVP,"),
                    QStringLiteral("  sum(Aport) as TotalAportacion, sum(AportC) as TotalAportacionC"),
                    QStringLiteral("FROM ") + NombreTabla};
    for (int i = 0; i < condiciones.size(); ++i)
        sql << (i == 0 ? QStringLiteral("WHERE ") : QStringLiteral("AND ")) + condiciones[i].Campo +
                   QStringLiteral("= :c%1").arg(i);
    eng::Query q(Datos->BaseDeDatos);
    q.setSql(sql);
    q.setFieldType(totales::Recetas, eng::FieldType::Integer);
    for (const eng::FieldName& n : {totales::TotalPVP, totales::TotalAportacion, totales::TotalAportacionC})
        q.setFieldType(n, eng::FieldType::Currency);
    for (int i = 0; i < condiciones.size(); ++i)
        q.setParam(QStringLiteral("c%1").arg(i), condiciones[i].Valor);
    q.open();
    const QString formato = QStringLiteral(",0.##");
    // The count is shown with thousands separators and no decimals. The money totals show at most
    // two decimals.
    ETotalRecetas->setText(nrv::FormatFloat(QStringLiteral(",0."), double(q.field(totales::Recetas).asInteger())));
    ETotalPVP->setText(nrv::FormatCurr(formato, q.field(totales::TotalPVP).asCurrency()));
    ETotalAportacion->setText(nrv::FormatCurr(formato, q.field(totales::TotalAportacion).asCurrency()));
    ETotalAportacionC->setText(nrv::FormatCurr(formato, q.field(totales::TotalAportacionC).asCurrency()));
    q.close();
    SetCaption(Vista().filtered() ? kTitulo + QStringLiteral(":  - Filtrado -") : kTitulo);
}

// The labels are cleared when there is no data module or the view is closed or empty. In a history
// month, the month label follows the current line's Mes.
void TFRevisar::DataSourceDataChange()
{
    eng::DataSet& v = Vista();
    if (!Datos || !v.active() || v.isEmpty()) {
        LTipoReceta->clear();
        LTAIR->clear();
        LNReceta->clear();
        return;
    }
    LTipoReceta->setText(Datos->NombreTReceta(Entero(v, linea::TipoReceta)));
    LTAIR->setText(v.field(linea::TAIR).asString());
    LNReceta->setText(v.field(linea::NReceta).asString());
    if (Historico())
        LMes->setText(MesAStr(Entero(v, recetash::Mes)));
}

// Enables exactly the actions that DesactivaMenus turns off, plus MBorrarTipo and MRenumera, which
// it leaves enabled anyway.
void TFRevisar::ActivaMenus()
{
    for (QAction* a : {MTAIR, MSustituirReceta, MBorrar, MBorrarTipo, MRenumera, MTiras, MRecetas, MMutuas})
        a->setEnabled(true);
    SetCaption(kTitulo);
}

void TFRevisar::DesactivaMenus()
{
    // Corrections of a line act on the current month only; the type
    // deletion (on the current month's table) and the renumbering's refusal
    // stay.
    for (QAction* a : {MTAIR, MSustituirReceta, MBorrar, MTiras, MRecetas, MMutuas})
        a->setEnabled(false);
}

// If the engine rejects the new filter, the previous filter and its on/off state are put back, and
// FiltroVista and CondicionesVista stay unchanged. On success, the view moves to its first line.
void TFRevisar::Filtra(const QString& texto, const QList<TCondicionFiltro>& condiciones, bool filtrado)
{
    eng::DataSet& v = Vista();
    const QString antes = v.filter();
    const bool estaba = v.filtered();
    try {
        EstadoVista().filter(texto, filtrado);
    } catch (const eng::EDatabaseError& e) {
        EstadoVista().filter(antes, estaba);
        Aviso(QStringLiteral("No se puede aplicar el filtro \"") + texto + QStringLiteral("\": ") +
                  QString::fromUtf8(e.what()),
              QStringLiteral("Filtrar Recetas"), {tdAceptar, tdStop});
        return;
    }
    FiltroVista = texto;
    CondicionesVista = condiciones;
    v.first();
    DBGrid->SigueCursor();
    DataSourceDataChange();
}

// ---- corrections ----

bool TFRevisar::HayVista()
{
    // Accepts a history month as well, unlike HayLinea.
    return Datos && Vista().active() && !Vista().isEmpty();
}

bool TFRevisar::HayLinea()
{
    // Line corrections need the current month, where the grid row is the Recetas row they act on.
    if (Historico() || !Datos->Recetas.active() || Datos->Recetas.isEmpty())
        return false;
    return true;
}

// A type that is missing from TipoRec counts as free. Only a found type whose record
// EstaBlockeadoRegistro reports as in use refuses, with a message.
bool TFRevisar::TipoLibre(std::int32_t Tipo, const QString& Titulo)
{
    eng::Table& t = Datos->TipoRec;
    if (!t.findKey({Tipo}) || !EstaBlockeadoRegistro(t))
        return true;
    Aviso(QStringLiteral("Este tipo de receta esta siendo utilizado por otro puesto"), Titulo, {tdAceptar, tdStop});
    return false;
}

// Returns the lowest delivered bundle (Entrega<> 0) of the type in that stretch, or 0 when there
// is none. With Desde true, Paquete itself is included. For example, with Paquete 10 and PaqueteN
// 14, Desde true checks bundles 10 to 13 and Desde false checks 11 to 13. With PaqueteN 0, or a
// PaqueteN at or below Paquete, every bundle from Paquete up is checked.
std::int32_t TFRevisar::PaqueteEntregado(std::int32_t Tipo, std::int32_t Paquete, bool Desde)
{
    // The bundles RenumeraPaquetes lowers: above Paquete, below the type's
    // PaqueteN when that is above Paquete.
    const QList<eng::Value> n = Datos->TipoRec.lookup(tiporec::TipoReceta, {Tipo}, tiporec::PaqueteN);
    const std::int32_t limite = n.isEmpty() ? 0 : std::int32_t(n.first().toInt());
    QStringList sql{QStringLiteral("SELECT min(Paquete) as Paquete FROM Recetas"),
                    QStringLiteral("WHERE TipoReceta= :t AND Entrega<> 0"),
                    Desde ? QStringLiteral("AND Paquete>= :p") : QStringLiteral("AND Paquete> :p")};
    if (limite != 0 && limite > Paquete)
        sql << QStringLiteral("AND (Paquete= :p OR Paquete< :l)");
    eng::Query q(Datos->BaseDeDatos);
    q.setSql(sql);
    q.setFieldType(recetas::Paquete, eng::FieldType::Integer);
    q.setParam(QStringLiteral("t"), Tipo);
    q.setParam(QStringLiteral("p"), Paquete);
    if (limite != 0 && limite > Paquete)
        q.setParam(QStringLiteral("l"), limite);
    q.open();
    return q.field(recetas::Paquete).isNull() ? 0 : Entero(q, recetas::Paquete);
}

// The common ending of every correction and search: grid cursor, header labels and totals.
void TFRevisar::Sigue()
{
    DBGrid->SigueCursor();
    DataSourceDataChange();
    ActualizaIndicadores();
}

// Refused when this bundle or any bundle the renumbering would lower is already delivered.
void TFRevisar::MBorrarClick()
{
    if (!HayLinea())
        return;
    eng::Table& r = Datos->Recetas;
    const std::int32_t t = Entero(r, recetas::TipoReceta);
    const std::int32_t p = Entero(r, recetas::Paquete);
    if (const std::int32_t e = PaqueteEntregado(t, p, true)) {
        Aviso(QStringLiteral("El paquete %1 del T. R. %2 ya ha sido entregado").arg(e).arg(t), kEliminacion,
              {tdAceptar, tdStop});
        return;
    }
    if (!TipoLibre(t, kEliminacion))
        return;
    if (Aviso(QStringLiteral("¿Esta seguro de querer eliminar el paquete %1 del T. R. %2?").arg(p).arg(t), kEliminacion,
              {tdSiNo, tdInterrogacion}) != nrv::mrYes)
        return;
    {
        // Deletion and renumbering commit together or not at all.
        eng::Transaction tx(Datos->BaseDeDatos);
        Datos->BorrarPaqueteActual();
        Datos->RenumeraPaquetes(t, p);
        tx.commit();
    }
    r.refresh();
    // After the bundles above are lowered, the next bundle carries the deleted number, so its
    // first line is sought. The nearest key is used when it does not exist.
    if (!r.findKey({t, p, 1}))
        r.findNearest({t, p, 1});
    Sigue();
}

void TFRevisar::MBorrarTipoClick()
{
    // The type of the line shown, of a history month too; the deletion acts
    // on the current month's table.
    if (!HayVista())
        return;
    eng::Table& r = Datos->Recetas;
    const std::int32_t t = Entero(Vista(), linea::TipoReceta);
    const std::int32_t p = Entero(Vista(), linea::Paquete);
    // Acts on the type of the line shown, even in a history month.
    if (!TipoLibre(t, kEliminacion))
        return;
    if (Aviso(QStringLiteral("¿Esta seguro de querer eliminar el tipo de receta %1?\n\r(sólo recetas NO entregadas)")
                  .arg(t),
              kEliminacion, {tdSiNo, tdInterrogacion}) != nrv::mrYes)
        return;
    {
        eng::Transaction tx(Datos->BaseDeDatos);
        Datos->BorrarTipoReceta(t);
        tx.commit();
    }
    r.refresh();
    // In the current month, the cursor goes to the same bundle and order of the next type, or else
    // to the nearest key of the deleted type. A history view is refreshed instead.
    if (!Historico()) {
        if (!r.findKey({t + 1, p, 1}))
            r.findNearest({t, p, 1});
    } else {
        Vista().refresh();
    }
    Sigue();
}

void TFRevisar::MRenumeraClick()
{
    // A history line is always delivered: refused below.
    if (!HayVista())
        return;
    eng::Table& r = Datos->Recetas;
    const std::int32_t t = Entero(Vista(), linea::TipoReceta);
    const std::int32_t p = Entero(Vista(), linea::Paquete);
    const QString titulo = QStringLiteral("Renumeración de paquetes");
    // The current line, then the bundles the renumbering would lower.
    const std::int32_t e = Entero(Vista(), linea::Entrega) != 0 ? p : PaqueteEntregado(t, p, false);
    if (e != 0) {
        Aviso(QStringLiteral("El paquete %1 del T. R. %2 ya ha sido entregado").arg(e).arg(t), titulo,
              {tdAceptar, tdStop});
        return;
    }
    if (!TipoLibre(t, titulo))
        return;
    // The bookmark is on Recetas, so the cursor returns to the same line after the refresh when
    // that line still exists.
    const eng::Bookmark b = r.bookmark();
    {
        eng::Transaction tx(Datos->BaseDeDatos);
        Datos->RenumeraPaquetes(t, p);
        tx.commit();
    }
    r.refresh();
    if (r.bookmarkValid(b))
        r.gotoBookmark(b);
    Sigue();
}

// Refused for a history month, a delivered line or a type in use elsewhere. The grid is refreshed
// only when the substitution window ends with OK.
void TFRevisar::MSustituirRecetaClick()
{
    if (!HayLinea())
        return;
    eng::Table& r = Datos->Recetas;
    if (Entero(r, recetas::Entrega) != 0) {
        Aviso(QStringLiteral("Imposible sustituir. La receta ya ha sido entregada."), QStringLiteral("Sustituir"),
              {tdAceptar, tdExclamacion});
        return;
    }
    if (!TipoLibre(Entero(r, recetas::TipoReceta), QStringLiteral("Sustituir")))
        return;
    if (CreaFormulario(FSustituir)->ShowModal() != nrv::mrOk)
        return;
    Sigue();
}

// ---- T.A.I.R. reading ----

void TFRevisar::MIAmbosClick()
{
    // Opens the reading page only for a current-month line whose type is free.
    if (!HayLinea() || !TipoLibre(Entero(Datos->Recetas, recetas::TipoReceta), QStringLiteral("T.A.I.R.")))
        return;
    Notebook->setCurrentIndex(1);
    ETAIR->setFocus();
    // Offscreen and unfocused windows get no focus event.
    if (foco_->Current() != ETAIR)
        ETAIREnter();
}

void TFRevisar::ETAIREnter()
{
    LecturasTAIR = 0;
    LEstado->setText(QStringLiteral("T.A.I.R. ó Nº Receta:"));
}

// With fewer than two readings, focus is pulled back, so the box keeps focus until two readings
// are made or Escape is pressed.
void TFRevisar::ETAIRExit()
{
    if (LecturasTAIR >= 2)
        Notebook->setCurrentIndex(0);
    else
        ETAIR->setFocus();
}

// Each Return counts as one reading. When AsignaTAIR returns 0, the reading is taken back. Results
// 1 and 3 ask next for the receta number, and 2 asks for the T.A.I.R. For example, a T.A.I.R. read
// with result 1 leaves the count at 1; a number read with result 2 brings it to 2, which sends
// focus to the grid and the notebook back to page 0.
void TFRevisar::ETAIRKeyPress(int Key)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        ++LecturasTAIR;
        switch (Datos->AsignaTAIR(ETAIR->text())) {
        case 0: --LecturasTAIR; break;
        case 1:
        case 3: LEstado->setText(QStringLiteral("Nº de Receta:")); break;
        case 2: LEstado->setText(QStringLiteral("T.A.I.R.:")); break;
        default: break;
        }
        ETAIR->clear();
        DataSourceDataChange();
    }
    if (Key == Qt::Key_Escape || LecturasTAIR >= 2) {
        // Escape forces the count to 2. ETAIRExit is called directly because losing focus may not
        // trigger it.
        LecturasTAIR = 2;
        DBGrid->setFocus();
        if (Notebook->currentIndex() != 0)
            ETAIRExit();
    }
}

bool TFRevisar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ETAIR && event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        // Only these three keys are consumed, so the line edit never receives them. All other keys
        // type normally.
        if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape) {
            nrv::RunGuarded([this, k] { ETAIRKeyPress(k); });
            return true;
        }
    }
    return nrv::TForm::eventFilter(watched, event);
}

// ---- month, search and filter ----

void TFRevisar::MCambiaClick()
{
    // A month of 0, or the current month, returns to Recetas with the menus enabled. Any other
    // month opens the history under a Mes filter and disables the line corrections. The totals are
    // recomputed even when the dialog is cancelled.
    if (CreaFormulario(FEligeMes)->ShowModal() == nrv::mrOk) {
        const std::int32_t m = FEligeMes->Mes;
        if (m != 0 && m != Config->Mes) {
            EligeTabla(m, QStringLiteral("Mes= %1").arg(m), {{recetash::Mes, m}});
            DesactivaMenus();
        } else {
            EligeTabla(Config->Mes);
            ActivaMenus();
        }
    }
    ActualizaIndicadores();
}

void TFRevisar::MBuscarRecetasClick()
{
    // The search ANDs the dialog's filter with the view's current one, but only to find the first
    // match: busca restores the view's filter when the block ends. When nothing matches, or the
    // engine rejects the text, the cursor returns to where it was.
    if (CreaFormulario(FFiltrar)->ShowModal() == nrv::mrOk && !FFiltrar->Filtro.isEmpty()) {
        eng::Table& v = vista_ ? *vista_ : Datos->Recetas;
        const QString texto = v.filter();
        const eng::Bookmark a = v.bookmark();
        eng::Bookmark b = a;
        bool nada = true;
        {
            // The search's filter goes again once the line is found.
            eng::TableState busca(v);
            try {
                busca.filter(texto.isEmpty() ? FFiltrar->Filtro : FFiltrar->Filtro + QStringLiteral(" and ") + texto);
                v.first();
                nada = v.isEmpty();
                b = v.bookmark();
            } catch (const eng::EDatabaseError& e) {
                Aviso(QStringLiteral("No se puede buscar \"") + FFiltrar->Filtro + QStringLiteral("\": ") +
                          QString::fromUtf8(e.what()),
                      QStringLiteral("Buscar Recetas"), {tdAceptar, tdStop});
            }
        }
        if (nada) {
            if (v.bookmarkValid(a))
                v.gotoBookmark(a);
        } else {
            v.gotoBookmark(b);
        }
        DBGrid->SigueCursor();
        DataSourceDataChange();
    }
    ActualizaIndicadores();
}

void TFRevisar::MFiltrarRecetasClick()
{
    // A new filter is ANDed with the stored one and its conditions are appended. For example,
    // "TipoReceta= 5" over "Mes= 202403" gives "TipoReceta= 5 and Mes= 202403". An empty dialog
    // filter keeps the stored text but turns it off. In a history month, the range still limits
    // the view to the month.
    if (CreaFormulario(FFiltrar)->ShowModal() == nrv::mrOk) {
        const QString f = FFiltrar->Filtro;
        if (!f.isEmpty()) {
            QList<TCondicionFiltro> condiciones = FFiltrar->Condiciones;
            QString texto = f;
            if (!FiltroVista.isEmpty()) {
                texto += QStringLiteral(" and ") + FiltroVista;
                condiciones += CondicionesVista;
            }
            Filtra(texto, condiciones, true);
        } else {
            Filtra(FiltroVista, CondicionesVista, false);
        }
    }
    ActualizaIndicadores();
}

void TFRevisar::MMostrarTodasClick()
{
    // Back to every line of the month shown.
    if (Historico())
        Filtra(QStringLiteral("Mes= %1").arg(MesRevisado), {{recetash::Mes, MesRevisado}}, true);
    else
        Filtra(QString(), {}, false);
    ActualizaIndicadores();
}

// ---- prints ----

void TFRevisar::ImprimeTiras(TTIpoTiras Tipo)
{
    // Needs a current-month line. The first and last types of Recetas, in table order, fill the
    // start and end boxes, and the cursor is put back before the form opens.
    if (!HayLinea())
        return;
    eng::Table& r = Datos->Recetas;
    const eng::Bookmark b = r.bookmark();
    r.first();
    const std::int32_t primero = Entero(r, recetas::TipoReceta);
    r.last();
    const std::int32_t ultimo = Entero(r, recetas::TipoReceta);
    if (r.bookmarkValid(b))
        r.gotoBookmark(b);
    TFImprimeTiras* f = CreaFImprimeTiras();
    TFImprimeTiras::PonValor(f->ERecIni, primero);
    TFImprimeTiras::PonValor(f->ERecFin, ultimo);
    f->TipoTiras = Tipo;
    f->ShowModal();
}

void TFRevisar::MTirasClick()
{
    ImprimeTiras(ttNormal);
}

void TFRevisar::MRecetasClick()
{
    ImprimeTiras(ttNombre);
}

void TFRevisar::MMutuasClick()
{
    // Needs no current line, but DesactivaMenus disables it in history months. The start and end
    // boxes get fixed values.
    TFImprimeMutuas* f = CreaFImprimeMutuas();
    TFImprimeTiras::PonValor(f->ERecIni, 110);
    TFImprimeTiras::PonValor(f->ERecFin, 196);
    f->ShowModal();
}

eng::Table& TFRevisar::AbreTabla()
{
    // The table is rebuilt, along with its report source, when it is missing or bound to another
    // database object. It is an engine table of its own, apart from the grid's.
    if (!tabla_ || &tabla_->database() != &Datos->BaseDeDatos) {
        tabla_ = std::make_unique<eng::Table>(Datos->BaseDeDatos);
        frDBDataSet_ = std::make_unique<nrv::report::DataSetSource>(*tabla_);
        frReport.setDataSource(QStringLiteral("frDBDataSet"), frDBDataSet_.get());
    }
    eng::Table& t = *tabla_;
    // Closed before renaming, so the new name and filter take effect when it reopens.
    if (t.active())
        t.close();
    // Copies the view's filter only while it is active. A history month is also limited by a range
    // set on its month after opening.
    const bool filtrada = vista_ && vista_->filtered();
    t.setTableName(Historico() ? QStringLiteral("recetash.db") : QStringLiteral("recetas.DB"));
    t.setFilter(filtrada ? vista_->filter() : QString());
    t.setFiltered(filtrada);
    t.open();
    if (Historico())
        t.setRange({MesRevisado}, {MesRevisado});
    return t;
}

void TFRevisar::MImprimirVistaClick()
{
    eng::Table& t = AbreTabla();
    // The print table is closed when printing ends, even if Imprimir throws.
    auto cierra = qScopeGuard([&t] { t.close(); });
    CreaFImpresora()->Imprimir(QStringLiteral("Revisión"), frReport);
}

// Throws when the data module or configuration is missing. A hidden form designs on the current
// month, while a visible one keeps the month it shows.
void TFRevisar::PreparaDiseno()
{
    if (!Datos || !Config)
        throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
    // Each showing starts on the current month.
    if (!isVisible())
        MesRevisado = Config->Mes;
    AbreTabla();
}

// The table may not exist yet if no design or print ever opened it.
void TFRevisar::TerminaDiseno()
{
    if (tabla_)
        tabla_->close();
}

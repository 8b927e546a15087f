/*
 * Maintains the article catalogue held in the data module's Nomenclator table: a list page with a
 * grid, a record page whose controls are bound to table fields through Enlace entries, a search
 * box, a navigator and a strip that switches between Salir and Aceptar/Cancelar. A table observer
 * calls MuestraRegistro, which copies each field into its control unless that control holds typed
 * text not yet written. Typing marks the link and, through Modificado, puts the table in editing;
 * leaving the control or accepting calls Escribe, which converts the text by field type and aborts
 * with a message when it does not read. Activa and DesActiva switch between browsing and editing,
 * Add and Alta append new records, and FormShow, FormClose and FormHide open, restore and close
 * the table around each showing.
 */
#include "app/Articulos.h"

#include "app/Fondo.h"
#include "common/Config.h"
#include "data/Avisos.h"
#include "data/Datos.h"
#include "data/EligeFecha.h"
#include "data/Rejilla.h"
#include "engine/MemTable.h"
#include "engine/Query.h"
#include "listings/Listados.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Foco.h"
#include "platform/FormKit.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/UpperCaseEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace campos;

// Set by the loader registered below or by CreateForm; a QPointer becomes null when the form is
// destroyed.
QPointer<TFArticulos> FArticulos;

namespace {
// The main menu opens the catalogue by its global name.
[[maybe_unused]] const TFondo::Creador registrado =
    TFondo::AsignaCarga(QStringLiteral("FArticulos"), &TFondo::CargaForm<&FArticulos>);

// Kept as QString so they compare with Enlace::campo. The code edit is bound to the calculated
// kCodigo7 while browsing and to the stored kCodigo while a new article's code is typed (Alta,
// DesActiva).
const QString kCodigo = nomenclator::Codigo;
const QString kCodigo7 = calculado::Codigo7;
const QString kSituacion = nomenclator::Situacion;

// The situations' in-memory table.
namespace situacion {
// Nombre is the text the combo shows; Codigo is the value copied into the article's Situacion
// field.
constexpr eng::FieldName Nombre{u"Nombre"}, Codigo{u"Codigo"};
} // namespace situacion

// Grid columns: field and title.
const std::pair<eng::FieldName, const char*> kColumnas[] = {
    {calculado::Codigo7, "Codigo"},
    {nomenclator::Nombre, "Nombre"},
    {nomenclator::Familia, "F."},
    {nomenclator::Cicero, "Cic"},
    {nomenclator::PVP, "PVP"},
    {nomenclator::PVPRef, "PVP Ref."},
    {nomenclator::Envases, "Env."},
    {nomenclator::Facturable, "Fac."},
    {nomenclator::Estado, "Est."},
    {nomenclator::Grupo, "Grupo"},
    {nomenclator::Situacion, "Sit."},
    {nomenclator::FechaBaja, "F. Baja"},
    {nomenclator::FechaRetirada, "F. Retirada"},
    {nomenclator::PVPB, "PVPB"},
    {nomenclator::PVPM, "PVPM"},
};

// A form that already exists is reused; without an application object it is built with no owner
// and AfterConstruction is called here, as CreateForm would otherwise do.
template <class T>
void creaForm(QPointer<T>& global)
{
    if (global)
        return;
    if (nrv::Application) {
        nrv::Application->CreateForm(global);
    } else {
        global = new T(nullptr);
        global->AfterConstruction();
    }
}

void error(const QString& texto, const QString& titulo)
{
    // The message box gets the tdAceptar and tdStop options.
    Aviso(texto, titulo, {tdAceptar, tdStop});
}

// The grid's shown column with that title (-1 when none).
int columna(const TRejilla* g, const QString& titulo)
{
    // Matching is by header title over shown columns only, so Anchos sizes only the columns the
    // grid actually shows.
    const QAbstractItemModel* m = g->model();
    for (int c = 0; c < m->columnCount(); ++c)
        if (!g->isColumnHidden(c) && m->headerData(c, Qt::Horizontal).toString() == titulo)
            return c;
    return -1;
}
} // namespace

// One data control and the field it shows; cambiado while the user's text
// has not been written to the field yet.
struct TFArticulos::Enlace {
    QWidget* w = nullptr;
    // Looked up by name on each read and write, so Enlaza can rebind a control just by changing
    // this string.
    QString campo;
    bool cambiado = false;
    int largo = 0; // characters that may be typed (0 = no limit)
};

// Table observer that keeps the record page and the grid in step with the catalogue while the
// window is visible.
class TFArticulos::Observador : public eng::DataSetObserver {
public:
    explicit Observador(TFArticulos& f) : f_(f) {}
    void dataSetEvent(eng::DataSet&, eng::DataSetEvent ev) override
    {
        // A hidden window is brought up to date when it is shown.
        if (ev == eng::DataSetEvent::StateChanged || !f_.isVisible())
            return;
        // Controls with pending typed text are skipped inside MuestraRegistro; a pure data change
        // does not move the grid's cursor, any other event does.
        f_.MuestraRegistro();
        if (ev != eng::DataSetEvent::DataChanged)
            f_.SigueCursor();
    }

private:
    TFArticulos& f_;
};

// The build steps run in this order because enlazaCampos needs the controls and conectaOrdenes
// needs the buttons and menu; the catalogue itself is not touched until FormCreate.
TFArticulos::TFArticulos(nrv::TComponent* owner) : nrv::TForm(owner), MTSituacion(std::make_unique<eng::MemTable>())
{
    SetName(QStringLiteral("FArticulos"));
    SetCaption(QStringLiteral("Mantenimiento de Articulos"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    SetPosition(nrv::TPosition::poScreenCenter);
    // Lets FormKeyPress see keys before the focused control does.
    SetKeyPreview(true);
    MTSituacion->tableName = QStringLiteral("Situacion");
    MTSituacion->setFieldDefs(
        {{situacion::Nombre, eng::FieldType::Text, 50}, {situacion::Codigo, eng::FieldType::Text, 2}});

    construyeBusqueda();
    construyeLista();
    construyeFicha();
    construyeBotones();
    enlazaCampos();
    conectaOrdenes();
}

void TFArticulos::construyeBusqueda()
{
    MainMenu = nrv::crea<QMenuBar>("MainMenu", this);
    // These two actions are visible only in withdrawal mode (FormShow).
    MFechaBaja = nrv::nombra(MainMenu->addAction(QStringLiteral("Fecha &Baja")), "MFechaBaja");
    MImprimir = nrv::nombra(MainMenu->addAction(QStringLiteral("&Imprimir")), "MImprimir");
    MSalir = nrv::nombra(MainMenu->addAction(QStringLiteral("&Salir")), "MSalir");

    EBusca = nrv::edit(this, "EBusca");
    LNumero = nrv::crea<QLabel>("LNumero", this);

    DBNavigator = nrv::crea<QWidget>("DBNavigator", this);
    auto* nav = new QHBoxLayout(DBNavigator);
    nav->setContentsMargins(0, 0, 0, 0);
    // Button index i selects first, prior, next or last in the switch below.
    const std::pair<const char*, Qt::ArrowType> botones[] = {
        {"nbFirst", Qt::UpArrow}, {"nbPrior", Qt::LeftArrow}, {"nbNext", Qt::RightArrow}, {"nbLast", Qt::DownArrow}};
    for (int i = 0; i < 4; ++i) {
        auto* b = nrv::crea<QToolButton>(botones[i].first, DBNavigator);
        b->setArrowType(botones[i].second);
        // Clicking a navigator button then does not take the focus from a control, so no exit
        // handler runs.
        b->setFocusPolicy(Qt::NoFocus);
        nav->addWidget(b);
        nrv::conecta(b, &QToolButton::clicked, this, [this, i] {
            // Nothing happens without a data module or with the catalogue closed; after the move
            // the grid follows the cursor.
            if (!Datos || !Nomen().active())
                return;
            switch (i) {
            case 0: Nomen().first(); break;
            case 1: Nomen().prior(); break;
            case 2: Nomen().next(); break;
            default: Nomen().last(); break;
            }
            SigueCursor();
        });
    }
}

void TFArticulos::construyeLista()
{
    PageControl = nrv::crea<QTabWidget>("PageControl", this);
    PageControl->setTabPosition(QTabWidget::South);
    TSLista = nrv::crea<QWidget>("TSLista", PageControl);
    TSFicha = nrv::crea<QWidget>("TSFicha", PageControl);
    PageControl->addTab(TSLista, QStringLiteral("Lista"));
    PageControl->addTab(TSFicha, QStringLiteral("Ficha"));

    DBGrid = nrv::crea<TRejilla>("DBGrid", TSLista);
    DBGrid->setWordWrap(false);
    // Rows are the font height plus 6 px, the size also used to size the grid's height.
    DBGrid->verticalHeader()->setDefaultSectionSize(DBGrid->fontMetrics().height() + 6);
    (new QVBoxLayout(TSLista))->addWidget(DBGrid);
}

void TFArticulos::construyeFicha()
{
    DBCodigo = nrv::edit(this, "DBCodigo", 7);
    DBNombre = nrv::edit(this, "DBNombre");
    DBGrupo = nrv::edit(this, "DBGrupo");
    DBFamilia = nrv::edit(this, "DBFamilia", 1);
    DBCBCicero = nrv::crea<QCheckBox>("DBCBCicero", QStringLiteral("Cicero"), this);
    DBCBFacturable = nrv::crea<QCheckBox>("DBCBFacturable", QStringLiteral("Facturable"), this);
    DBPVP = nrv::edit(this, "DBPVP", 7);
    DBEdit1 = nrv::edit(this, "DBEdit1", 7);
    DBPVPB = nrv::edit(this, "DBPVPB", 7);
    DBPVPM = nrv::edit(this, "DBPVPM", 7);
    DBEnvases = nrv::edit(this, "DBEnvases", 1);
    DBSituacion = nrv::edit(this, "DBSituacion", 2);
    DBLCBSituacion = nrv::crea<QComboBox>("DBLCBSituacion", this);
    DBFechaBaja = nrv::edit(this, "DBFechaBaja", 10);
    DBFechaRetirada = nrv::edit(this, "DBFechaRetirada", 10);
    DBEstado = nrv::edit(this, "DBEstado", 1);
    // Never made editable: Editables leaves it out, and BAceptarClick sets Estado itself before
    // posting.
    DBEstado->setReadOnly(true);
    BModificar = nrv::boton(this, "BModificar", QStringLiteral("&Modificar"));
    BBorrar = nrv::boton(this, "BBorrar", QStringLiteral("&Eliminar"));
    BAnadir = nrv::boton(this, "BAnadir", QStringLiteral("&Añadir"));
    LEditando = nrv::crea<QLabel>("LEditando", QStringLiteral("Alta"), this);

    auto* ficha = new QGridLayout(TSFicha);
    int fila = 0;
    // Each line also records its label in etiquetas_, which Escribe uses to name the field in an
    // error message; an optional third widget goes in column 2.
    auto linea = [&](const QString& etiqueta, QWidget* w, QWidget* extra = nullptr) {
        etiquetas_.insert(w, etiqueta);
        ficha->addWidget(new QLabel(etiqueta, TSFicha), fila, 0);
        // The name takes the width of both columns.
        ficha->addWidget(w, fila, 1, 1, w == DBNombre ? 2 : 1);
        if (extra)
            ficha->addWidget(extra, fila, 2);
        ++fila;
    };
    auto pista = [this](const QString& t) { return nrv::etiqueta(this, t); };
    linea(QStringLiteral("Código"), DBCodigo, LEditando);
    linea(QStringLiteral("Nombre"), DBNombre);
    linea(QStringLiteral("Familia"), DBFamilia, pista(QStringLiteral("(1- Especialidad y Efectos; 2- D.H.)")));
    linea(QStringLiteral("Grupo"), DBGrupo);
    linea(QStringLiteral("P.V.P."), DBPVP);
    linea(QStringLiteral("PVP Ref."), DBEdit1);
    linea(QStringLiteral("PVP Bajo"), DBPVPB);
    linea(QStringLiteral("PVP Menor"), DBPVPM);
    linea(QStringLiteral("Envases"), DBEnvases);
    linea(QStringLiteral("Situación"), DBSituacion, DBLCBSituacion);
    linea(QStringLiteral("Fecha baja"), DBFechaBaja);
    linea(QStringLiteral("Fecha retirada"), DBFechaRetirada);
    linea(QStringLiteral("Estado"), DBEstado, pista(QStringLiteral("(O- Oficial; F- Farmacia)")));
    ficha->addWidget(DBCBCicero, fila, 1);
    ficha->addWidget(DBCBFacturable, fila++, 2);
    ficha->setColumnStretch(2, 1); // the edits keep their width; hints and the name take the rest
    auto* acciones = new QHBoxLayout;
    acciones->addWidget(BModificar);
    acciones->addWidget(BBorrar);
    acciones->addWidget(BAnadir);
    ficha->addLayout(acciones, fila, 0, 1, 3);
    // Tab follows the page from top to bottom.
    QWidget* const orden[] = {DBCodigo,       DBNombre,    DBFamilia,       DBGrupo,   DBPVP,
                              DBEdit1,        DBPVPB,      DBPVPM,          DBEnvases, DBSituacion,
                              DBLCBSituacion, DBFechaBaja, DBFechaRetirada, DBEstado,  DBCBCicero,
                              DBCBFacturable, BModificar,  BBorrar,         BAnadir};
    // Chained pairwise: each control's successor is the next in the array.
    for (std::size_t i = 1; i < std::size(orden); ++i)
        setTabOrder(orden[i - 1], orden[i]);
}

void TFArticulos::construyeBotones()
{
    Notebook = nrv::crea<QStackedWidget>("Notebook", this);
    auto* principal = nrv::crea<QWidget>("Principal", Notebook);
    BSalir = nrv::boton(principal, "BSalir", QStringLiteral("&Salir"));
    (new QHBoxLayout(principal))->addWidget(BSalir);
    // The Aceptar/Cancelar page; Notebook index 0 is the Salir page and 1 this one, which is how
    // Activa and DesActiva switch them.
    auto* edicion = new QWidget(Notebook);
    edicion->setObjectName(QStringLiteral("Edición"));
    BAceptar = nrv::boton(edicion, "BAceptar", QStringLiteral("Aceptar"));
    BCancelar = nrv::boton(edicion, "BCancelar", QStringLiteral("Cancelar"));
    auto* le = new QHBoxLayout(edicion);
    le->addWidget(BAceptar);
    le->addWidget(BCancelar);
    Notebook->addWidget(principal);
    Notebook->addWidget(edicion);

    auto* l = new QVBoxLayout(this);
    l->setMenuBar(MainMenu);
    auto* arriba = new QHBoxLayout;
    arriba->addWidget(nrv::etiqueta(this, QStringLiteral("Código ó Nombre:")));
    arriba->addWidget(EBusca);
    arriba->addWidget(LNumero);
    arriba->addWidget(DBNavigator);
    l->addLayout(arriba);
    l->addWidget(PageControl);
    l->addWidget(Notebook);
    // A single border: sized to its pages, twenty articles in view.
    DBGrid->setMinimumHeight(DBGrid->horizontalHeader()->sizeHint().height() +
                             20 * DBGrid->verticalHeader()->defaultSectionSize() + 2 * DBGrid->frameWidth());
    // The window takes the layout's size hint, so a new minimum width from Anchos resizes the
    // window too.
    l->setSizeConstraint(QLayout::SetFixedSize);
}

void TFArticulos::enlazaCampos()
{
    // The order here is the order MuestraRegistro and EscribeTodo walk the links; EscribeTodo
    // stops at the first field that does not read.
    Enlaza(DBCodigo, kCodigo7);
    Enlaza(DBNombre, nomenclator::Nombre);
    Enlaza(DBGrupo, nomenclator::Grupo);
    Enlaza(DBFamilia, nomenclator::Familia);
    Enlaza(DBCBCicero, nomenclator::Cicero);
    Enlaza(DBCBFacturable, nomenclator::Facturable);
    Enlaza(DBPVP, nomenclator::PVP);
    Enlaza(DBEdit1, nomenclator::PVPRef);
    Enlaza(DBPVPB, nomenclator::PVPB);
    Enlaza(DBPVPM, nomenclator::PVPM);
    Enlaza(DBEnvases, nomenclator::Envases);
    Enlaza(DBSituacion, kSituacion);
    Enlaza(DBFechaBaja, nomenclator::FechaBaja);
    Enlaza(DBFechaRetirada, nomenclator::FechaRetirada);
    Enlaza(DBEstado, nomenclator::Estado);

    // Typing in a data control puts the record in editing; the field is
    // written when the control is left or the record accepted.
    for (Enlace& e : enlaces_) {
        // textEdited fires only for the user's typing, not for setText, so showing a record does
        // not mark it changed.
        if (auto* ed = qobject_cast<QLineEdit*>(e.w))
            connect(ed, &QLineEdit::textEdited, this, [this, ed] { Modificado(ed); });
    }
    // A typed change to the code allows a new warning about it on the next check.
    connect(DBCodigo, &QLineEdit::textEdited, this, [this] { codigoAvisado_ = false; });
    for (QCheckBox* c : {DBCBCicero, DBCBFacturable})
        nrv::conecta(c, &QCheckBox::clicked, this, [this, c] {
            Modificado(c);
            if (Enlace* e = EnlaceDe(c))
                Escribe(*e);
        });
    // Choosing a situation copies its code into DBSituacion and writes it as if it had been typed
    // there.
    nrv::conecta(DBLCBSituacion, &QComboBox::activated, this, [this](int i) {
        const QString codigo = DBLCBSituacion->itemData(i).toString();
        DBSituacion->setText(codigo);
        Modificado(DBSituacion);
        if (Enlace* e = EnlaceDe(DBSituacion))
            Escribe(*e);
    });
    nrv::UpperCaseAsTyped(EBusca);

    // Every bound line edit writes its field when the focus leaves it; the code edit has its own
    // handler, SalirCodigo.
    foco_ = new nrv::TFoco(this);
    foco_->OnExit(DBCodigo, [this] { SalirCodigo(); });
    for (Enlace& e : enlaces_) {
        if (e.w == DBCodigo || !qobject_cast<QLineEdit*>(e.w))
            continue;
        QWidget* w = e.w;
        foco_->OnExit(w, [this, w] {
            Enlace* en = EnlaceDe(w);
            if (!en)
                return;
            // A refused text rethrows after putting the focus back, so the rest of this handler's
            // checks do not run.
            try {
                Escribe(*en);
            } catch (...) {
                w->setFocus(); // a text that does not read keeps the control
                throw;
            }
            // Valida reports only while an existing record is in Edit state, so these checks are
            // silent for a new record.
            if (w == DBPVP || w == DBEdit1 || w == DBPVPB || w == DBPVPM)
                Valida(TValida::vPVP);
            else if (w == DBEnvases)
                Valida(TValida::vEnvases);
            else if (w == DBFamilia)
                Valida(TValida::vFamilia);
        });
    }
}

void TFArticulos::conectaOrdenes()
{
    // While editing, the list page cannot stay current; a switch to it is turned back to the
    // record page.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int i) {
        if (editando_ && PageControl->widget(i) == TSLista)
            PageControl->setCurrentWidget(TSFicha);
    });
    nrv::conecta(BAceptar, &QPushButton::clicked, this, &TFArticulos::BAceptarClick);
    nrv::conecta(BCancelar, &QPushButton::clicked, this, &TFArticulos::BCancelarClick);
    nrv::conecta(BModificar, &QPushButton::clicked, this, &TFArticulos::BModificarClick);
    nrv::conecta(BBorrar, &QPushButton::clicked, this, &TFArticulos::Borra);
    nrv::conecta(BAnadir, &QPushButton::clicked, this, &TFArticulos::Alta);
    nrv::conecta(BSalir, &QPushButton::clicked, this, &TFArticulos::Close);
    nrv::conecta(MFechaBaja, &QAction::triggered, this, &TFArticulos::MFechaBajaClick);
    nrv::conecta(MImprimir, &QAction::triggered, this, &TFArticulos::MImprimirClick);
    nrv::conecta(MSalir, &QAction::triggered, this, &TFArticulos::Close);
}

TFArticulos::~TFArticulos()
{
    // The observer is removed only while the data module still exists.
    if (observador_ && Datos)
        Datos->Nomenclator.removeObserver(observador_.get());
}

eng::Table& TFArticulos::Nomen() const
{
    // Callers reachable without a data module check Datos first, as the navigator and
    // BModificarClick do.
    if (!Datos)
        throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
    return Datos->Nomenclator;
}

bool TFArticulos::EnEdicion() const
{
    if (!Datos)
        return false;
    // Both editing an existing row and inserting a new one count as editing.
    const auto s = Datos->Nomenclator.state();
    return s == eng::DataSet::Edit || s == eng::DataSet::Insert;
}

void TFArticulos::Enlaza(QWidget* w, const QString& campo)
{
    // Rebinding a control already linked changes its field and drops pending text, so no control
    // has two entries.
    if (Enlace* e = EnlaceDe(w)) {
        e->campo = campo;
        e->cambiado = false;
        return;
    }
    auto* ed = qobject_cast<QLineEdit*>(w);
    // 32767 is QLineEdit's default maximum length, so a control left at the default gets largo 0,
    // no limit.
    const int largo = ed && ed->maxLength() < 32767 ? ed->maxLength() : 0;
    enlaces_.push_back({w, campo, false, largo});
}

TFArticulos::Enlace* TFArticulos::EnlaceDe(const QWidget* w)
{
    for (Enlace& e : enlaces_)
        if (e.w == w)
            return &e;
    return nullptr;
}

void TFArticulos::FormCreate()
{
    // Without a data module the grid, observer and field limits are skipped; the form still opens
    // with an empty record page.
    if (Datos) {
        eng::Table& t = Datos->Nomenclator;
        auto largo = [this, &t](QLineEdit* e, eng::FieldName campo) {
            if (eng::Field* f = t.findField(campo); f && f->size() > 0) {
                e->setMaxLength(f->size());
                if (Enlace* en = EnlaceDe(e))
                    en->largo = f->size();
            }
        };
        // The name and group edits take their field sizes as typing limits, also kept in largo for
        // Muestra.
        try {
            largo(DBNombre, nomenclator::Nombre);
            largo(DBGrupo, nomenclator::Grupo);
        } catch (const eng::EDatabaseError&) {
            // fields not known before the table exists
        }
        QStringList campos, titulos;
        for (const auto& [campo, titulo] : kColumnas) {
            campos << campo;
            titulos << QString::fromUtf8(titulo);
        }
        DBGrid->Asigna(&t, campos, titulos);
        Anchos();
        connect(DBGrid, &TRejilla::Colocadas, this, [this] { Anchos(); });
        observador_ = std::make_unique<Observador>(*this);
        t.addObserver(observador_.get());
    }
    LeeSituaciones();
    // Every mode flag starts cleared, so the first showing browses in catalogue mode.
    editando_ = catalogoAbierto_ = fAceptado_ = altaExterna_ = altaInterna_ = modoBajas_ = false;
    PageControl->setCurrentWidget(TSFicha);
    DesActiva();
}

// Each grid column wide enough for its title and a whole value; the grid
// shows the columns up to the reference price without scrolling.
void TFArticulos::Anchos()
{
    // Each column gets the larger of its title plus 24 px and a sample value plus 12 px. A text
    // field of size 50 samples 40 'N's (clamped); currency samples "88.888,88"; an unknown field
    // samples "False".
    const QFontMetrics fm = DBGrid->fontMetrics();
    QHeaderView* h = DBGrid->horizontalHeader();
    auto muestra = [](const eng::Field* f) {
        switch (f ? f->type() : eng::FieldType::Bool) {
        case eng::FieldType::Currency: return QStringLiteral("88.888,88");
        case eng::FieldType::Date: return QStringLiteral("88/88/8888");
        case eng::FieldType::Text: return QString(std::clamp(f->size(), 1, 40), u'N');
        default: return QStringLiteral("False");
        }
    };
    for (const auto& [campo, titulo] : kColumnas) {
        const QString t = QString::fromUtf8(titulo);
        QString valor = QStringLiteral("888888.8");
        // The calculated code has no field size to go by, so it keeps the fixed sample "888888.8".
        if (QString(campo) != kCodigo7) {
            try {
                valor = muestra(Datos ? Datos->Nomenclator.findField(campo) : nullptr);
            } catch (const eng::EDatabaseError&) {
                valor = muestra(nullptr);
            }
        }
        if (const int c = columna(DBGrid, t); c >= 0)
            DBGrid->setColumnWidth(
                c, std::max(h->fontMetrics().horizontalAdvance(t) + 24, fm.horizontalAdvance(valor) + 12));
    }
    // Sums the first six visual sections; with the columns in kColumnas order these run from
    // Codigo to PVP Ref.
    int visibles = 0;
    for (int i = 0; i < 6 && i < h->count(); ++i)
        visibles += h->sectionSize(h->logicalIndex(i));
    DBGrid->setMinimumWidth(visibles + DBGrid->verticalScrollBar()->sizeHint().width() + 2 * DBGrid->frameWidth());
}

// ---- situations ----

void TFArticulos::LeeSituaciones()
{
    eng::MemTable& mt = *MTSituacion;
    // The table is emptied and rebuilt on each call, so reading again does not duplicate rows.
    mt.createTable();
    try {
        const nrv::TIniFile ini(DirDatos + QStringLiteral("nrvdatos.ini"));
        const QStringList lineas = ini.ReadSectionValues(QStringLiteral("Situacion"));
        auto valor = [](const QString& linea) { return linea.mid(linea.indexOf(u'=') + 1); };
        // Lines are taken in pairs, name then code; an odd last line is ignored. The lines
        // "a=Activo" and "b=01" give one row with name Activo and code 01.
        for (int i = 0; i + 1 < lineas.size(); i += 2) {
            mt.append();
            mt.field(situacion::Nombre).set(valor(lineas[i]));
            mt.field(situacion::Codigo).set(valor(lineas[i + 1]));
            mt.post();
        }
        mt.first();
    } catch (const std::exception&) {
        // On any error the combo is left empty and a message is shown.
        mt.emptyTable();
        RellenaSituaciones();
        error(QStringLiteral("Error leyendo situaciones"), QStringLiteral("Nomenclator"));
        return;
    }
    RellenaSituaciones();
}

void TFArticulos::RellenaSituaciones()
{
    const bool antes = mostrando_;
    mostrando_ = true;
    // mostrando_ stays set while the combo is rebuilt, so Modificado ignores anything it triggers.
    DBLCBSituacion->clear();
    for (const eng::Row& r : MTSituacion->visibleRows()) {
        const QStringList t = MTSituacion->rowTexts(r);
        DBLCBSituacion->addItem(t.value(0), t.value(1));
    }
    // No item is selected until Muestra selects the one whose code is shown.
    DBLCBSituacion->setCurrentIndex(-1);
    mostrando_ = antes;
}

// ---- showing the record ----

void TFArticulos::MuestraRegistro()
{
    // Skipping changed links keeps the user's typed text when a table event refreshes the page.
    for (const Enlace& e : enlaces_)
        if (!e.cambiado)
            Muestra(e);
}

void TFArticulos::Muestra(const Enlace& e)
{
    const bool antes = mostrando_;
    mostrando_ = true;
    eng::Field* f = nullptr;
    // Without an open, non-empty catalogue there is no field, so edits are cleared and check boxes
    // unchecked.
    if (Datos && Datos->Nomenclator.active() && !Datos->Nomenclator.isEmpty())
        f = Datos->Nomenclator.findField(e.campo);
    if (auto* c = qobject_cast<QCheckBox*>(e.w)) {
        c->setChecked(f && f->asBool());
    } else if (auto* ed = qobject_cast<QLineEdit*>(e.w)) {
        QString texto;
        if (f && !f->isNull()) {
            // While editing, prices show in the plain form Escribe reads back with StrToCurr,
            // rather than the field's display text.
            if (f->type() == eng::FieldType::Currency && editando_)
                texto = nrv::CurrToStr(f->asCurrency());
            else if (f->type() == eng::FieldType::Date)
                texto = nrv::DateToStr(f->asDate());
            else
                texto = f->displayText();
        } else if (f && e.campo == kCodigo7) {
            // A code with no value still shows whatever the calculated field's string form gives.
            texto = f->asString();
        }
        // A code not typed yet shows nothing: what is typed is the whole code.
        if (e.w == DBCodigo && e.campo == kCodigo && f && f->asInteger() == 0)
            texto.clear();
        // The limit is for typing: a longer text shown (a code with its
        // point, a price with thousands) is not cut.
        if (e.largo > 0)
            ed->setMaxLength(std::max(e.largo, int(texto.size())));
        ed->setText(texto);
        if (!ed->hasFocus())
            ed->setCursorPosition(0); // a long name shown from its start
        // The combo follows the code shown; an unknown code finds no item and clears the
        // selection.
        if (e.w == DBSituacion)
            DBLCBSituacion->setCurrentIndex(DBLCBSituacion->findData(texto));
    }
    mostrando_ = antes;
}

void TFArticulos::Modificado(QWidget* w)
{
    // Text set while showing, or typed outside editing mode, never marks a field.
    if (mostrando_ || !editando_)
        return;
    Enlace* e = EnlaceDe(w);
    if (!e)
        return;
    eng::Table& t = Nomen();
    // A record already in Edit or Insert just records the pending text.
    if (EnEdicion()) {
        e->cambiado = true;
        return;
    }
    if (!t.active() || t.isEmpty())
        return;
    // Marked first: the record shown again by edit() keeps the typed text.
    e->cambiado = true;
    // Flagged before edit(), so the refresh edit() triggers does not overwrite the typed text; if
    // edit() fails the flag is dropped and the field shown again.
    try {
        t.edit();
    } catch (...) {
        e->cambiado = false;
        Muestra(*e);
        throw;
    }
}

void TFArticulos::Escribe(Enlace& e)
{
    // The flag is cleared before writing, so a record that left editing meanwhile simply loses the
    // text.
    if (!e.cambiado)
        return;
    e.cambiado = false;
    if (!EnEdicion())
        return;
    eng::Field& f = Nomen().field(e.campo);
    // Calculated fields such as the browsing code are never written.
    if (f.isCalculated())
        return;
    if (auto* c = qobject_cast<QCheckBox*>(e.w)) {
        f.set(c->isChecked());
        return;
    }
    auto* ed = qobject_cast<QLineEdit*>(e.w);
    if (!ed)
        return;
    const QString texto = nrv::Trim(ed->text());
    // An empty text clears a non-text field; a text field is written empty.
    if (texto.isEmpty() && f.type() != eng::FieldType::Text) {
        f.clear();
        return;
    }
    // A text that does not read as its field is refused in Spanish, naming
    // the field; the control keeps the focus and the record stays in editing.
    auto noValido = [&](const QString& que) {
        // Marked again so the refused text is written on the next try instead of being lost.
        e.cambiado = true;
        QString campo = etiquetas_.value(e.w, e.campo);
        if (!campo.endsWith(u'.'))
            campo += u'.';
        error(QStringLiteral("\"") + texto + QStringLiteral("\" no es ") + que + QStringLiteral(" en el campo ") +
                  campo,
              QStringLiteral("Error"));
        e.w->setFocus();
        throw nrv::EAbort();
    };
    try {
        switch (f.type()) {
        case eng::FieldType::Currency: f.set(nrv::StrToCurr(texto)); break;
        case eng::FieldType::Float: f.set(nrv::StrToFloat(texto)); break;
        case eng::FieldType::SmallInt:
        case eng::FieldType::Integer:
        case eng::FieldType::AutoInc: f.set(nrv::StrToInt(texto)); break;
        case eng::FieldType::Date: f.set(nrv::StrToDate(texto)); break;
        // Text fields take the untrimmed text, the conversions above the trimmed one.
        default: f.set(ed->text()); break;
        }
    } catch (const nrv::EConvertError&) {
        if (f.type() == eng::FieldType::Date)
            noValido(QStringLiteral("una fecha válida (dd/mm/aaaa)"));
        else if (f.type() == eng::FieldType::Currency || f.type() == eng::FieldType::Float)
            noValido(QStringLiteral("un importe válido"));
        else
            noValido(QStringLiteral("un número entero válido"));
    }
}

void TFArticulos::EscribeTodo()
{
    // A text that does not read throws out of Escribe and stops the loop at that field.
    for (Enlace& e : enlaces_)
        Escribe(e);
}

void TFArticulos::SigueCursor()
{
    DBGrid->SigueCursor();
}

void TFArticulos::MuestraNumero()
{
    // With the catalogue closed the label shows zero articles.
    qint64 n = 0;
    if (Datos && Datos->Nomenclator.active())
        n = Datos->Nomenclator.recordCount();
    LNumero->setText(nrv::FormatCurr(QStringLiteral(",0."), nrv::Currency::fromUnits(n)) +
                     QStringLiteral(" Articulos"));
}

// ---- editing ----

void TFArticulos::Editables(bool si)
{
    // DBCodigo and DBEstado are left out: DesActiva and Add set the code's state, and the state
    // stays read-only.
    for (QLineEdit* e : {DBNombre, DBPVP, DBEdit1, DBPVPB, DBPVPM, DBEnvases, DBFamilia, DBGrupo, DBSituacion,
                         DBFechaBaja, DBFechaRetirada})
        e->setReadOnly(!si);
    for (QWidget* w : {static_cast<QWidget*>(DBCBCicero), static_cast<QWidget*>(DBCBFacturable),
                       static_cast<QWidget*>(DBLCBSituacion)})
        w->setEnabled(si);
}

void TFArticulos::Activa()
{
    // Set first: Muestra shows prices in their editing form only while editando_ is true.
    editando_ = true;
    Editables(true);
    DBNavigator->setEnabled(false);
    EBusca->setEnabled(false);
    Notebook->setCurrentIndex(1);
    LEditando->setText(QStringLiteral("Editando"));
    LEditando->show();
    BModificar->hide();
    BBorrar->hide();
    BAnadir->hide();
    PageControl->setTabEnabled(PageControl->indexOf(TSLista), false);
    MuestraRegistro();
}

void TFArticulos::DesActiva()
{
    // Rebinds the code edit to the calculated code, undoing Alta's switch to the stored one.
    Enlaza(DBCodigo, kCodigo7);
    editando_ = false;
    Editables(false);
    DBCodigo->setReadOnly(true);
    DBNavigator->setEnabled(true);
    EBusca->setEnabled(true);
    Notebook->setCurrentIndex(0);
    LEditando->hide();
    BModificar->show();
    BBorrar->show();
    BAnadir->show();
    PageControl->setTabEnabled(PageControl->indexOf(TSLista), true);
    MuestraRegistro();
}

void TFArticulos::BModificarClick()
{
    // This only enters editing mode; the table goes into Edit on the first typed change.
    if (Datos && Nomen().active() && !Nomen().isEmpty())
        Activa();
}

void TFArticulos::Add(std::int32_t Codigo)
{
    eng::Table& t = Nomen();
    // A catalogue opened here is noted, so FormShow does not treat it as already open and FormHide
    // closes it again.
    if (!t.active()) {
        t.open();
        abiertoPorAdd_ = true;
    }
    Activa();
    fAceptado_ = false;
    altaExterna_ = true;
    PageControl->setCurrentWidget(TSFicha);
    DBCodigo->setReadOnly(false);
    // Any pending edit is dropped so that append() starts from a clean state.
    if (EnEdicion())
        t.cancel();
    t.append();
    // New articles start as state F, not Cicero and facturable; a code of 0 shows as blank once
    // the edit is bound to the stored code.
    t.field(kCodigo).set(Codigo);
    t.field(nomenclator::Estado).set(QStringLiteral("F"));
    t.field(nomenclator::Cicero).set(false);
    t.field(nomenclator::Facturable).set(true);
    LEditando->setText(QStringLiteral("Alta"));
    MuestraRegistro();
}

bool TFArticulos::Aceptado()
{
    // An add that was never accepted is not left pending.
    if (EnEdicion()) {
        // After Add the record is still inserting here unless it was accepted, so an abandoned add
        // is cancelled and reported as not accepted.
        Nomen().cancel();
        fAceptado_ = false;
    }
    DesActiva();
    PageControl->setCurrentWidget(TSLista);
    altaExterna_ = false;
    return fAceptado_;
}

void TFArticulos::Bajas()
{
    // Set before the window is shown; FormShow filters on it and FormHide clears it.
    modoBajas_ = true;
    PageControl->setCurrentWidget(TSLista);
}

void TFArticulos::Alta()
{
    if (nrv::MessageBox(QStringLiteral("¿Esta seguro de querer añadir otro articulo?"),
                        QStringLiteral("Añadir articulo"),
                        nrv::MB_YESNO | nrv::MB_ICONINFORMATION | nrv::MB_DEFBUTTON2) != nrv::IDYES)
        return;
    // Add sets altaExterna_; it is turned back off at once, so accepting or cancelling keeps the
    // window open.
    Add(0);
    altaExterna_ = false;
    altaInterna_ = true;
    // The typed code must go to the stored field, since the calculated one is never written.
    Enlaza(DBCodigo, kCodigo);
    MuestraRegistro();
    DBCodigo->setFocus();
}

void TFArticulos::SalirCodigo()
{
    // Leaving for "Cancelar" drops the new article: no code to check.
    if (!altaInterna_ || QApplication::focusWidget() == BCancelar)
        return;
    // The code is written before it is checked; a text that does not read keeps the focus.
    if (Enlace* e = EnlaceDe(DBCodigo)) {
        try {
            Escribe(*e);
        } catch (...) {
            DBCodigo->setFocus();
            throw;
        }
    }
    // Remembers a refused code so BAceptarClick shows no second message for it.
    codigoAvisado_ = !Valida(TValida::vCodigo);
    if (codigoAvisado_)
        return;
    // Made on first use and reused, with only its parameter changed on each check.
    if (!qry_) {
        qry_ = std::make_unique<eng::Query>(Datos->BaseDeDatos);
        qry_->setSql(
            QStringList{QStringLiteral("SELECT Codigo FROM Nomenclator"), QStringLiteral("WHERE Codigo = :Codigo")});
    }
    eng::Query& q = *qry_;
    q.close();
    q.setParam(kCodigo, Nomen().field(kCodigo).asInteger());
    q.open();
    const bool existe = !q.isEmpty();
    q.close();
    // An existing code is reported and the focus sent back, but leaving is not stopped; a post
    // with that code fails on the key in BAceptarClick.
    if (existe) {
        error(QStringLiteral("El articulo ya existe"), QStringLiteral("Error"));
        DBCodigo->setFocus();
    }
}

bool TFArticulos::Valida(TValida Tipo)
{
    // Only an existing article being edited is checked; a new one passes,
    // but for the code typed here for it.
    if (!Datos)
        return true;
    const eng::DataSet::State estado = Datos->Nomenclator.state();
    // A code typed for a new article is the only check made in Insert state.
    const bool codigoNuevo = Tipo == TValida::vCodigo && altaInterna_ && estado == eng::DataSet::Insert;
    if (estado != eng::DataSet::Edit && !codigoNuevo)
        return true;
    eng::Table& t = Datos->Nomenclator;
    // The field's integer value must lie from 1 to maximo inclusive; 0 or a cleared field fails.
    auto entre = [&t](const QString& campo, qint64 maximo) {
        const qint64 n = t.field(campo).asInt();
        return n >= 1 && n <= maximo;
    };
    struct Regla {
        bool ok;
        const char* texto;
        const char* titulo;
        QWidget* control;
    };
    const Regla r = [&]() -> Regla {
        switch (Tipo) {
        case TValida::vCodigo:
            return {Datos->EsCodigoNacional(t.field(kCodigo).asInteger()), "No es código nacional", "Error", DBCodigo};
        case TValida::vPVP:
            // Exact currency: a price below one euro is a real price.
            return {t.field(nomenclator::PVP).asCurrency() > nrv::Currency(), "El P.V.P. debe ser mayor de 0",
                    "Error P.V.P.", DBPVP};
        case TValida::vEnvases:
            return {entre(nomenclator::Envases, 4), "El número de envases debe estar entre 1 y 4", "Error Envases",
                    DBEnvases};
        case TValida::vFamilia:
            return {entre(nomenclator::Familia, 3), "La familia debe ser 1 o 3", "Error Familia", DBFamilia};
        // Falls through to the return below, which checks only that a code is shown.
        case TValida::vSituacion: break;
        }
        return {!DBSituacion->text().isEmpty(), "Se debe elegir la situación", "Error Situación", DBSituacion};
    }();
    if (r.ok)
        return true;
    error(QString::fromUtf8(r.texto), QString::fromUtf8(r.titulo));
    r.control->setFocus();
    return false;
}

void TFArticulos::BAceptarClick()
{
    if (EnEdicion()) {
        eng::Table& t = Nomen();
        // Pending text is written first; a text that does not read aborts the whole accept.
        EscribeTodo();
        // A code typed here that is no national code is never stored; when
        // leaving the code told so already, the click after says nothing.
        if (altaInterna_ && std::exchange(codigoAvisado_, false)) {
            DBCodigo->setFocus();
            return;
        }
        // A code never checked on leaving the edit is checked here before any other rule.
        if (altaInterna_ && !Valida(TValida::vCodigo))
            return;
        // Only a warning: a price of 600 is reported but the checks and the post still go on.
        if (t.field(nomenclator::PVP).asInt() >= 500)
            Aviso(QStringLiteral("El P.V.P. parece muy alto para ser Euros. Por favor reviselo."),
                  QStringLiteral("Aviso"), {tdExclamacion, tdStop});
        for (TValida v : {TValida::vPVP, TValida::vEnvases, TValida::vFamilia, TValida::vSituacion})
            if (!Valida(v))
                return;
        try {
            // Every accepted record is saved with state F.
            t.field(nomenclator::Estado).set(QStringLiteral("F"));
            t.post();
        } catch (const eng::EDatabaseError& e) {
            // The record stays in editing; only a duplicate key is the code's fault.
            if (e.kind() == eng::ErrKind::KeyViolation) {
                error(QStringLiteral("El código ya existe"), QStringLiteral("Error"));
                DBCodigo->setFocus();
            } else {
                nrv::ShowStandardError(e.Message());
            }
            return;
        }
    }
    // Reached also when nothing was pending: Aceptar then only leaves editing mode and counts as
    // accepted.
    DesActiva();
    MuestraNumero();
    fAceptado_ = true;
    altaInterna_ = false; // before the focus leaves the code: no second check of it
    if (altaExterna_)
        Cierra(nrv::mrOk);
    else
        EBusca->setFocus();
}

void TFArticulos::BCancelarClick()
{
    // Cancela also clears altaInterna_ and the code warning, so a later Aceptar starts afresh.
    Cancela();
    fAceptado_ = false;
    if (altaExterna_)
        Cierra(nrv::mrCancel);
    else
        EBusca->setFocus();
}

void TFArticulos::Cierra(int resultado)
{
    // Setting the result ends a modal run; a window shown without one is closed explicitly.
    SetModalResult(resultado); // ends a modal run
    if (!Modal())
        Close();
}

// Leaves editing as a cancel does, without closing.
void TFArticulos::Cancela()
{
    // Taken before DesActiva, whose refresh runs while the record is still pending; the record is
    // cancelled after.
    const bool pendiente = EnEdicion();
    if (editando_ || pendiente)
        DesActiva();
    if (pendiente) {
        Nomen().cancel();
        fAceptado_ = false;
    }
    // Cleared so the closing MuestraRegistro refreshes every control from the table.
    for (Enlace& e : enlaces_)
        e.cambiado = false;
    altaInterna_ = false;
    codigoAvisado_ = false;
    MuestraRegistro();
}

// ---- showing, hiding, closing ----

void TFArticulos::FormShow()
{
    eng::Table& t = Nomen();
    // True only when the catalogue was already open before this showing and not opened by Add;
    // FormHide then leaves it open.
    catalogoAbierto_ = t.active() && !abiertoPorAdd_;
    abiertoPorAdd_ = false;
    if (!t.active())
        t.open();
    // Paired with estado_.release or forget in FormClose.
    estado_.hold(t);
    if (altaExterna_)
        DBCodigo->setFocus();
    else
        EBusca->setFocus();
    EBusca->clear();
    MFechaBaja->setVisible(modoBajas_);
    MImprimir->setVisible(modoBajas_);
    if (modoBajas_) {
        // FiltraBajas widens the dates to whole months, so this filters on the current month.
        const QDate hoy = QDate::currentDate();
        FiltraBajas(hoy, hoy);
        if (t.recordCount() == 0)
            Aviso(QStringLiteral("No hay registro de articulos que vayan a darse de baja este mes."),
                  QStringLiteral("Bajas"), {tdAceptar, tdExclamacion});
    }
    MuestraNumero();
    MuestraRegistro();
    SigueCursor();
}

void TFArticulos::FormClose(nrv::TCloseAction&)
{
    // Without a data module there is no table to give back, so its kept state is forgotten
    // instead.
    if (!Datos) {
        estado_.forget();
        return;
    }
    Cancela();
    eng::Table& t = Datos->Nomenclator;
    if (!t.active()) {
        estado_.release();
        return;
    }
    // The current record is taken before the state is released, so the same article is current
    // again afterwards if the bookmark still holds.
    const eng::Bookmark b = t.bookmark();
    estado_.release();
    if (b.valid && t.bookmarkValid(b))
        t.gotoBookmark(b);
    MuestraNumero();
}

void TFArticulos::FormHide()
{
    // A catalogue that was open before this showing stays open.
    if (Datos && !catalogoAbierto_ && Datos->Nomenclator.active())
        Datos->Nomenclator.close();
    catalogoAbierto_ = false;
    modoBajas_ = false;
}

// ---- searching ----

void TFArticulos::Busca()
{
    eng::Table& t = Nomen();
    QString texto = EBusca->text();
    // Only the first point is removed, so "712345.6" is searched as 7123456.
    const int punto = int(texto.indexOf(u'.'));
    if (punto >= 0)
        texto.remove(punto, 1);
    int n = 0;
    if (nrv::TryStrToInt(texto, n)) {
        estado_.index(QString());
        const int largo = int(nrv::Trim(texto).size());
        // A key search tries the number as typed first.
        bool hallado = t.findKey({n});
        // A 6-digit number is also tried as the full national code computed from it.
        if (!hallado && largo == 6)
            hallado = t.findKey({Datos->CalculaCodigoNacional(n)});
        // A 7-digit number is also tried without its last digit: 7123456 tries 712345.
        if (!hallado && largo == 7)
            hallado = t.findKey({n / 10});
        if (!hallado)
            Aviso(QStringLiteral("No se ha encontrado el código"), QStringLiteral("Nomenclator"),
                  {tdAceptar, tdExclamacion});
    } else {
        // Text searches the name index for a partial match from the start of the name.
        estado_.index(QStringLiteral("Index Nombre"));
        if (!t.locate(nomenclator::Nombre, {texto}, eng::Partial))
            Aviso(QStringLiteral("No se ha encontrado el nombre"), QStringLiteral("Nomenclator"),
                  {tdAceptar, tdExclamacion});
    }
    EBusca->clear();
    SigueCursor();
}

// ---- deleting ----

void TFArticulos::Borra()
{
    eng::Table& t = Nomen();
    // Nothing is removed while a record is being edited or when there is none.
    if (!t.active() || t.isEmpty() || EnEdicion())
        return;
    const QString codigo = t.field(kCodigo7).asString();
    if (nrv::MessageBox(QStringLiteral("¿Esta seguro de querer eliminar el articulo ") + codigo + QStringLiteral("?"),
                        QStringLiteral("Borrar articulo"),
                        nrv::MB_YESNO | nrv::MB_ICONINFORMATION | nrv::MB_DEFBUTTON2) != nrv::IDYES)
        return;
    // The user has confirmed; the default button of the question is No.
    t.remove();
    DBGrid->viewport()->update();
    MuestraNumero();
    SigueCursor();
}

// ---- withdrawals ----

QDate TFArticulos::UltimoDeMes(const QDate& Fecha)
{
    // The first valid date from the 31st down is the month's last day; February 2024 gives the
    // 29th.
    for (int dia = 31; dia >= 28; --dia) {
        const QDate d(Fecha.year(), Fecha.month(), dia);
        if (d.isValid())
            return d;
    }
    return Fecha;
}

void TFArticulos::FiltraBajas(const QDate& Desde, const QDate& Hasta)
{
    eng::Table& t = Nomen();
    // The range starts on the 1st of Desde's month and ends on the last day of Hasta's month.
    const QDate inicio(Desde.year(), Desde.month(), 1);
    const QString filtro = QStringLiteral("(\"Fecha retirada\" >= '%1') and (\"Fecha retirada\" <= '%2')")
                               .arg(nrv::DateToStr(inicio), nrv::DateToStr(UltimoDeMes(Hasta)));
    try {
        estado_.filter(filtro);
        t.first();
    } catch (...) {
        // On failure the filter is set again with false and the count refreshed before the error
        // goes on.
        estado_.filter(filtro, false);
        MuestraNumero();
        throw;
    }
    MuestraNumero();
}

void TFArticulos::MFechaBajaClick()
{
    // The date dialog is made on first use; the filter changes only when it ends with OK.
    creaForm(FEligeFecha);
    if (FEligeFecha->ShowModal() == nrv::mrOk)
        FiltraBajas(FEligeFecha->deFechaI->date(), FEligeFecha->deFechaF->date());
}

void TFArticulos::MImprimirClick()
{
    CreaFListados()->Articulos();
}

// ---- keys ----

void TFArticulos::FormKeyPress(QKeyEvent* event, bool& handled)
{
    const int k = event->key();
    QWidget* foco = QApplication::focusWidget();
    const bool intro = k == Qt::Key_Return || k == Qt::Key_Enter;
    // Escape closes the window during an external add, or cancels when the code edit has the
    // focus; otherwise it is left to the control.
    if (k == Qt::Key_Escape) {
        if (altaExterna_) {
            Cierra(nrv::mrCancel);
            handled = true;
        } else if (foco == DBCodigo) {
            BCancelarClick();
            handled = true;
        }
        return;
    }
    if (foco == EBusca && intro) {
        Busca();
        handled = true;
        return;
    }
    // The remaining keys apply only on the list page.
    if (PageControl->currentWidget() != TSLista)
        return;
    // In the grid, Enter returns to the search box and Delete removes the current article.
    if (foco == DBGrid) {
        if (intro) {
            EBusca->setFocus();
            handled = true;
        } else if (k == Qt::Key_Delete) {
            Borra();
            handled = true;
        }
    }
    // A key already handled, or any other key typed in the search box, goes no further.
    if (handled || foco == EBusca)
        return;
    // Up and Down from anywhere else move the focus into the grid.
    if ((k == Qt::Key_Up || k == Qt::Key_Down) && foco != DBGrid) {
        DBGrid->setFocus();
        handled = true;
        return;
    }
    const QString texto = event->text();
    // A digit from 1 to 9 or a letter, without Ctrl or Alt, starts a search: it is added
    // upper-case to the search box, which takes the focus.
    if (texto.size() == 1 && ((texto[0] >= u'1' && texto[0] <= u'9') || texto[0].isLetter()) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // The search starts with the key typed.
        EBusca->setFocus();
        EBusca->setText(EBusca->text() + texto.toUpper());
        handled = true;
    }
}

void TFArticulos::changeEvent(QEvent* event)
{
    nrv::TForm::changeEvent(event);
    // Minimizing this window minimizes the whole application.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && nrv::Application)
        nrv::Application->Minimize();
}

/*
 * A form for browsing and editing the component catalogue table DatosFM->Componentes: a grid with
 * a search box, a panel of entries for the current row, and a stacked button bar with a browsing
 * page and an accept/cancel page. The panel is not bound to the data. Muestra copies the current
 * row into the widgets, and an observer calls it whenever the table returns to Browse or Inactive;
 * Escribe copies the widgets back before a post. FormShow takes hold of the table with a
 * TableState, so the view changed by searches is put back in FormClose. Components with Id up to
 * UltimoIdProtegido cannot be edited or deleted unless Desbloqueado is set by Ctrl+Alt+right
 * click.
 */
#include "formulation/Componentes.h"

#include "formulation/Ayuda.h"
#include "formulation/CreaFM.h"
#include "formulation/EstructurasFM.h"
#include "formulation/Navegador.h"
#include "formulation/NumEdit.h"
#include "formulation/RejillaFM.h"

#include "common/Funciones.h"
#include "data/Rejilla.h"
#include "engine/Query.h"
#include "engine/Table.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"
#include "platform/Format.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace campos;

namespace fm {

// Being a QPointer, it becomes null once the form is destroyed.
QPointer<TFComponentes> FComponentes;

namespace {
const QString kId = componentes::IdComponente;
}

// The panel is refreshed only in Browse or Inactive state, so events raised during Edit or Insert
// leave the entries being typed untouched.
class TFComponentes::Observador : public eng::DataSetObserver {
public:
    explicit Observador(TFComponentes& f) : f_(f) {}
    void dataSetEvent(eng::DataSet& ds, eng::DataSetEvent) override
    {
        if (ds.state() == eng::DataSet::Browse || ds.state() == eng::DataSet::Inactive)
            f_.Muestra();
    }

private:
    TFComponentes& f_;
};

TFComponentes::TFComponentes(nrv::TComponent* owner) : nrv::TForm(owner)
{
    nrv::prepara(this, {.nombre = "FComponentes",
                        .titulo = QStringLiteral("Componentes"),
                        .posicion = nrv::TPosition::poScreenCenter,
                        .teclasPrimero = true});
    EBusca = nrv::edit(this, "EBusca");
    RxDBGrid = nrv::crea<TRejilla>("RxDBGrid", this);
    // Both builders must run before the layout below, which adds the PanelCampos and Notebook they
    // create.
    construyeCampos();
    construyeBotones();

    auto* l = new QVBoxLayout(this);
    auto* arriba = new QHBoxLayout;
    arriba->addWidget(nrv::etiqueta(this, QStringLiteral("Buscar:")));
    arriba->addWidget(EBusca, 1);
    l->addLayout(arriba);
    l->addWidget(RxDBGrid, 1);
    l->addWidget(PanelCampos);
    l->addWidget(Notebook);
    resize(640, 460);
}

void TFComponentes::construyeCampos()
{
    PanelCampos = nrv::crea<QWidget>("PanelCampos", this);
    DBECodigo = nrv::edit(this, "DBECodigo", 11);
    // The code entry stays read-only; Editar enables it only when Desbloqueado is set.
    DBECodigo->setReadOnly(true);
    DBENombre = nrv::edit(this, "DBENombre", 50);
    DBPrecio = nrv::crea<TNumEdit>("DBPrecio", this);
    DBPrecio->SetDecimales(4);
    DBEEnvase = nrv::edit(this, "DBEEnvase", 2);
    DBECaducidad = nrv::crea<TNumEdit>("DBECaducidad", this);
    DBECaducidad->SetDecimales(0);
    DBECaducidad->SetDisplayFormat(QStringLiteral("0"));
    DBCPA = nrv::crea<QCheckBox>("DBCPA", QStringLiteral("P.A."), this);
    DBCBSeguro = nrv::crea<QCheckBox>("DBCBSeguro", QStringLiteral("Seguro"), this);
    DBEKeyAyuda = nrv::edit(this, "DBEKeyAyuda", 50);
    auto* campos = new QGridLayout(PanelCampos);
    campos->setContentsMargins(0, 0, 0, 0);
    // Fixed widths are derived from the font's average character width; with a 7-pixel character
    // the code entry is 10*7+12 = 82 pixels wide.
    const int ch = fontMetrics().averageCharWidth();
    DBECodigo->setFixedWidth(10 * ch + 12);
    DBPrecio->setFixedWidth(12 * ch + 12);
    DBEEnvase->setFixedWidth(4 * ch + 12);
    DBECaducidad->setFixedWidth(7 * ch + 12);
    campos->addWidget(nrv::etiqueta(this, QStringLiteral("Código")), 0, 0);
    campos->addWidget(DBECodigo, 0, 1);
    campos->addWidget(nrv::etiqueta(this, QStringLiteral("Nombre")), 0, 2);
    campos->addWidget(DBENombre, 0, 3, 1, 5);
    campos->addWidget(nrv::etiqueta(this, QStringLiteral("Precio")), 1, 0);
    campos->addWidget(DBPrecio, 1, 1);
    campos->addWidget(nrv::etiqueta(this, QStringLiteral("Env.")), 1, 2);
    campos->addWidget(DBEEnvase, 1, 3);
    campos->addWidget(nrv::etiqueta(this, QStringLiteral("Caducidad")), 1, 4);
    campos->addWidget(DBECaducidad, 1, 5);
    campos->addWidget(DBCPA, 1, 6);
    campos->addWidget(DBCBSeguro, 1, 7);
    campos->addWidget(nrv::etiqueta(this, QStringLiteral("Llave Formulario Magistral")), 2, 0, 1, 2);
    campos->addWidget(DBEKeyAyuda, 2, 2, 1, 6);
    campos->setColumnStretch(3, 1);
}

// The actions and the two button pages: browsing and editing.
void TFComponentes::construyeBotones()
{
    acAnadir = nrv::crea<QAction>("acAnadir", QStringLiteral("&Añadir"), this);
    acBorrar = nrv::crea<QAction>("acBorrar", QStringLiteral("&Borrar"), this);
    acEditar = nrv::crea<QAction>("acEditar", QStringLiteral("&Editar"), this);
    nrv::conecta(acAnadir, &QAction::triggered, this, &TFComponentes::acAnadirExecute);
    nrv::conecta(acBorrar, &QAction::triggered, this, &TFComponentes::acBorrarExecute);
    nrv::conecta(acEditar, &QAction::triggered, this, &TFComponentes::acEditarExecute);

    Notebook = nrv::crea<QStackedWidget>("Notebook", this);
    auto* normal = nrv::crea<QWidget>("Normal", Notebook);
    // Each browsing button takes its caption from its action and triggers that action when
    // clicked.
    auto dispara = [](QWidget* padre, const char* n, QAction* accion) {
        QPushButton* b = nrv::boton(padre, n, accion->text());
        QObject::connect(b, &QPushButton::clicked, accion, &QAction::trigger);
        return b;
    };
    BAgregar = dispara(normal, "BAgregar", acAnadir);
    BBorrar = dispara(normal, "BBorrar", acBorrar);
    BEditar = dispara(normal, "BEditar", acEditar);
    BSalir = nrv::boton(normal, "BSalir", QStringLiteral("&Salir"));
    DBNavigator = nrv::crea<TNavegador>("DBNavigator", normal);
    auto* ln = new QHBoxLayout(normal);
    ln->setContentsMargins(0, 0, 0, 0);
    ln->addWidget(BAgregar);
    ln->addWidget(BBorrar);
    ln->addWidget(BEditar);
    ln->addWidget(BSalir);
    ln->addStretch();
    ln->addWidget(DBNavigator);
    auto* edicion = new QWidget(Notebook);
    edicion->setObjectName(QStringLiteral("Edición"));
    BAcepta = nrv::boton(edicion, "BAcepta", QStringLiteral("Acepta"));
    BAcepta->setDefault(true);
    BCancela = nrv::boton(edicion, "BCancela", QStringLiteral("Cancela"));
    auto* le = new QHBoxLayout(edicion);
    le->setContentsMargins(0, 0, 0, 0);
    le->addWidget(BAcepta);
    le->addWidget(BCancela);
    le->addStretch();
    // Page 0 is browsing and page 1 is editing; Ocultar and Editar switch between them by these
    // indexes, so the order of adding matters.
    Notebook->addWidget(normal);
    Notebook->addWidget(edicion);
    nrv::conecta(BSalir, &QPushButton::clicked, this, &TFComponentes::Close);
    nrv::conecta(BAcepta, &QPushButton::clicked, this, &TFComponentes::BAceptaClick);
    nrv::conecta(BCancela, &QPushButton::clicked, this, &TFComponentes::BCancelaClick);
}

TFComponentes::~TFComponentes()
{
    // The observer is removed only while the catalogue table still exists.
    if (observador_ && DatosFM && DatosFM->Componentes)
        DatosFM->Componentes->removeObserver(observador_.get());
    // When the catalogue is gone or is not the table held, the guard forgets it, so its destructor
    // puts nothing back.
    if (!Catalogo() || !VistaAnterior.holds(*Catalogo()))
        VistaAnterior.forget();
}

eng::Table* TFComponentes::Catalogo() const
{
    // Null when DatosFM or its table is missing; Tabla adds the requirement that the table is open
    // and throws otherwise.
    return DatosFM ? DatosFM->Componentes.get() : nullptr;
}

eng::Table& TFComponentes::Tabla() const
{
    eng::Table* t = Catalogo();
    if (!t || !t->active())
        throw nrv::Exception(QStringLiteral("Cannot perform this operation on a closed dataset"));
    return *t;
}

void TFComponentes::FormCreate()
{
    DatosConectados();
    eng::Table* t = Catalogo();
    // Each entry gives a field name, a column caption and a width.
    AsignaColumnas(RxDBGrid, t,
                   {{kId, QStringLiteral("Id"), 8},
                    {componentes::Nombre, QStringLiteral("Nombre"), 40},
                    {componentes::Envase, QStringLiteral("Env."), 4},
                    {componentes::Precio, QStringLiteral("Precio"), 10},
                    {componentes::PA, QStringLiteral("P.A."), 5},
                    {componentes::Seguro, QStringLiteral("Seg."), 5}});
    DBNavigator->Asigna(t, RxDBGrid);
    DBPrecio->SetDisplayFormat(DatosFM->FormatoPrecio);
    // The form owns the observer and removes it from the table in its destructor.
    observador_ = std::make_unique<Observador>(*this);
    t->addObserver(observador_.get());
    Ocultar();
}

void TFComponentes::FormShow()
{
    // Desbloqueado is reset on each showing, so the Ctrl+Alt+right-click unlock lasts only until
    // the form is shown again.
    Desbloqueado = false;
    // The current view is remembered here and put back by FormClose; hold first restores any table
    // held before.
    if (eng::Table* t = Catalogo())
        VistaAnterior.hold(*t);
    Ocultar();
    Muestra();
    RxDBGrid->SigueCursor();
}

bool TFComponentes::Editando() const
{
    const eng::Table* t = Catalogo();
    return t && (t->state() == eng::DataSet::Edit || t->state() == eng::DataSet::Insert);
}

void TFComponentes::Ocultar()
{
    for (QWidget* w :
         {static_cast<QWidget*>(DBECodigo), static_cast<QWidget*>(DBENombre), static_cast<QWidget*>(DBPrecio),
          static_cast<QWidget*>(DBEEnvase), static_cast<QWidget*>(DBECaducidad), static_cast<QWidget*>(DBCPA),
          static_cast<QWidget*>(DBCBSeguro), static_cast<QWidget*>(DBEKeyAyuda)})
        w->setEnabled(false);
    Notebook->setCurrentIndex(0);
    RxDBGrid->setEnabled(true);
    EBusca->setEnabled(true);
}

void TFComponentes::Editar()
{
    for (QWidget* w :
         {static_cast<QWidget*>(DBENombre), static_cast<QWidget*>(DBPrecio), static_cast<QWidget*>(DBEEnvase),
          static_cast<QWidget*>(DBECaducidad), static_cast<QWidget*>(DBCPA), static_cast<QWidget*>(DBCBSeguro),
          static_cast<QWidget*>(DBEKeyAyuda)})
        w->setEnabled(true);
    DBECodigo->setEnabled(Desbloqueado);
    Notebook->setCurrentIndex(1);
    RxDBGrid->setEnabled(false);
    EBusca->setEnabled(false);
}

// The current row into the field panel.
void TFComponentes::Muestra()
{
    eng::Table* t = Catalogo();
    // There is a row to show when the table is open and either has rows or is inserting, which
    // covers a new row in an empty table; otherwise entries are cleared, numbers set to 0 and
    // boxes unchecked.
    const bool hay = t && t->active() && (!t->isEmpty() || t->state() == eng::DataSet::Insert);
    // campo is dereferenced only when hay is true, so a closed table is never asked for a field.
    auto campo = [&](eng::FieldName n) -> eng::Field* { return hay ? &t->field(n) : nullptr; };
    DBECodigo->setText(hay ? campo(componentes::IdComponente)->asString() : QString());
    DBENombre->setText(hay ? campo(componentes::Nombre)->asString() : QString());
    DBPrecio->SetImporte(hay ? campo(componentes::Precio)->asCurrency() : nrv::Currency());
    DBEEnvase->setText(hay ? campo(componentes::Envase)->asString() : QString());
    DBECaducidad->SetValor(hay ? campo(componentes::Caducidad)->asInteger() : 0);
    DBCPA->setChecked(hay && campo(componentes::PA)->asBool());
    DBCBSeguro->setChecked(hay && campo(componentes::Seguro)->asBool());
    DBEKeyAyuda->setText(hay ? campo(componentes::KeyAyuda)->asString() : QString());
}

// The field panel into the row being edited.
void TFComponentes::Escribe()
{
    // The Id is not written from the panel; a new row gets it in acAnadirExecute.
    eng::Table& t = Tabla();
    t.field(componentes::Nombre).set(DBENombre->text());
    t.field(componentes::Precio).set(DBPrecio->Importe());
    t.field(componentes::Envase).set(DBEEnvase->text());
    t.field(componentes::Caducidad).set(int(DBECaducidad->Valor()));
    t.field(componentes::PA).set(DBCPA->isChecked());
    t.field(componentes::Seguro).set(DBCBSeguro->isChecked());
    t.field(componentes::KeyAyuda).set(DBEKeyAyuda->text());
}

bool TFComponentes::Protegido()
{
    eng::Table& t = Tabla();
    // An empty table counts as Id 0. With UltimoIdProtegido at 500, Id 500 is protected and 501 is
    // not, unless Desbloqueado is set.
    const std::int32_t id = t.isEmpty() ? 0 : t.field(kId).asInteger();
    return id <= UltimoIdProtegido && !Desbloqueado;
}

void TFComponentes::Busca()
{
    const QString texto = EBusca->text();
    if (texto.isEmpty())
        return;
    // Text of only digits searches by Id, anything else by name; the search goes through
    // VistaAnterior, so its changes to the view are put back on close.
    if (SoloNumeros(texto))
        DatosFM->BuscaComponente(VistaAnterior, std::int32_t(StrAEntero(texto)));
    else
        DatosFM->BuscaComponente(VistaAnterior, texto);
    RxDBGrid->SigueCursor();
    RxDBGrid->setFocus();
}

void TFComponentes::acAnadirExecute()
{
    eng::Table& t = Tabla();
    // The new Id is one above the last user component's Id, for example 1204 after 1203, and is
    // taken before append.
    const std::int32_t id = DatosFM->UltimoCompUser() + 1;
    t.append();
    // Muestra runs after the defaults are set, because the observer does not refresh the panel in
    // Insert state; the new row starts with PA on and Seguro off.
    Editar();
    t.field(kId).set(id);
    t.field(componentes::PA).set(true);
    t.field(componentes::Seguro).set(false);
    Muestra();
    DBENombre->setFocus();
}

void TFComponentes::acEditarExecute()
{
    if (Protegido()) {
        nrv::MessageDlg(QStringLiteral("Solo se pueden editar los componentes con Id mayor de ") +
                            nrv::IntToStr(UltimoIdProtegido),
                        nrv::TMsgDlgType::mtError, nrv::mbOK);
        return;
    }
    // Muestra reloads the panel from the row once it is in Edit state, discarding anything left in
    // the entries.
    Tabla().edit();
    Editar();
    Muestra();
    DBENombre->setFocus();
}

void TFComponentes::acBorrarExecute()
{
    if (Protegido()) {
        nrv::MessageDlg(QStringLiteral("Solo se pueden borrar los componentes con Id mayor de ") +
                            nrv::IntToStr(UltimoIdProtegido),
                        nrv::TMsgDlgType::mtError, nrv::mbOK);
        return;
    }
    eng::Table& t = Tabla();
    // A component used in a formula cannot be deleted, whatever Desbloqueado says.
    if (DatosFM->EstaEnFormula(ttComponente, t.field(kId).asInteger())) {
        nrv::MessageDlg(QStringLiteral("No se puede borrar un componente que forma parte de una formula"),
                        nrv::TMsgDlgType::mtWarning, nrv::mbOK);
        return;
    }
    if (nrv::MessageDlg(QStringLiteral("¿Esta seguro de querer borrar el componente?"),
                        nrv::TMsgDlgType::mtConfirmation, nrv::mbYes | nrv::mbNo) == nrv::mrYes) {
        t.remove();
        RxDBGrid->SigueCursor();
    }
}

void TFComponentes::BAceptaClick()
{
    // Accepting or cancelling while not editing closes the form, so Escape closes it when
    // browsing.
    if (!Editando()) {
        Close();
        return;
    }
    // If the post throws, Ocultar is not reached and the form stays on the editing page with the
    // row still in edit.
    Escribe();
    Tabla().post();
    Ocultar();
    // The query is reopened after each save so that it reads the catalogue again.
    if (eng::Query* q = DatosFM->QForCom.get()) {
        q->close();
        q->open();
    }
    Muestra();
    RxDBGrid->SigueCursor();
    RxDBGrid->setFocus();
}

void TFComponentes::BCancelaClick()
{
    if (!Editando()) {
        Close();
        return;
    }
    Tabla().cancel();
    Ocultar();
    Muestra();
    RxDBGrid->SigueCursor();
}

void TFComponentes::FormClose(nrv::TCloseAction&)
{
    eng::Table* t = Catalogo();
    // Nothing to put back when the form was never shown or the catalogue has been made again
    // since.
    if (!t || !VistaAnterior.holds(*t)) {
        // Not shown, or the catalogue made again since: nothing to put back.
        VistaAnterior.forget();
        return;
    }
    if (t->active()) {
        // A pending edit is cancelled first, because release would otherwise post it.
        if (Editando())
            t->cancel();
        Ocultar();
    }
    VistaAnterior.release();
}

void TFComponentes::FormKeyPress(QKeyEvent* event, bool& handled)
{
    const int k = event->key();
    const Qt::KeyboardModifiers m = event->modifiers();
    QWidget* foco = focusWidget();
    if (k == Qt::Key_Escape) {
        handled = true;
        BCancelaClick();
    } else if (k == Qt::Key_Cancel || (k == Qt::Key_Pause && (m & Qt::ControlModifier))) {
        handled = true; // Ctrl+Break
        Close();
    } else if (k == Qt::Key_F1) {
        handled = true;
        eng::Table* t = Catalogo();
        if (t && t->active() && !t->isEmpty()) {
            const QString clave = t->field(componentes::KeyAyuda).asString();
            if (!clave.isEmpty())
                AbreAyuda(QStringLiteral("qelm.hlp"), clave);
        }
    } else if (foco == EBusca && (k == Qt::Key_Return || k == Qt::Key_Enter)) {
        handled = true;
        Busca();
    } else if (foco == RxDBGrid && !event->text().isEmpty() && event->text()[0].isPrint() &&
               !(m & (Qt::ControlModifier | Qt::AltModifier))) {
        handled = true;
        EBusca->setFocus();
    }
}

void TFComponentes::mousePressEvent(QMouseEvent* event)
{
    // Ctrl+Alt+right click sets Desbloqueado, which lifts the Protegido check until the next
    // FormShow; the base handler still runs.
    if (event->button() == Qt::RightButton && (event->modifiers() & Qt::ControlModifier) &&
        (event->modifiers() & Qt::AltModifier))
        Desbloqueado = true;
    nrv::TForm::mousePressEvent(event);
}

} // namespace fm

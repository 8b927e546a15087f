/*
 * Shows Datos->TipoRec in a TRejillaEdita whose columns come from kColumnas, and keeps the table
 * open only while the window shows. FormShow opens it through AbreFicheros, which first lets
 * estado_ hold the table's state, and FormHide closes it and releases that state. Busca moves the
 * table cursor by key or by name, then has the grid follow it. Editing rests on activo_: Activa
 * and DesActiva switch the navigator and the grid's read-only mode together, and Borra does
 * nothing unless activo_ is set. The event filter on BSalir and DBGrid turns the Ctrl+Alt right
 * press and Ctrl+Del into those calls.
 */
#include "app/TipoRec.h"

#include "app/Fondo.h"
#include "app/Menu.h"
#include "data/CodEsp.h"
#include "data/Datos.h"
#include "data/Estructuras.h"
#include "data/RejillaEdita.h"
#include "listings/Impresora.h"
#include "listings/Listados.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/FormKit.h"
#include "platform/Format.h"
#include "platform/UpperCaseEdit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using namespace campos;

// Passed by address to TFondo::CargaForm in the registration below; as a QPointer it reads null
// once the window is destroyed.
QPointer<TFTipoRec> FTipoRec;

namespace {

// The main menu opens the window by its global name.
[[maybe_unused]] const TFondo::Creador registrado =
    TFondo::AsignaCarga(QStringLiteral("FTipoRec"), &TFondo::CargaForm<&FTipoRec>);

// Grid columns: field, title and a sample of its widest value.
struct Columna {
    eng::FieldName campo;
    const char* titulo;
    const char* muestra;
};
// The position in this array is the grid column: FormCreate passes the fields in this order and
// Anchos sizes column c from entry c, so reordering here moves field, title and width together.
const Columna kColumnas[] = {
    {tiporec::TipoReceta, "T.R.", "888"},
    {tiporec::Nombre, "Nombre", "NNNNNNNNNNNNNNNNNNNN"},
    {tiporec::Aport, "Ap.", "888"},
    {tiporec::AportMax, "Ap. Max", "888,88"},
    {tiporec::AportCicero, "Ap. Cic", "888"},
    {tiporec::AportCiceroMax, "A.C.Max", "888,88"},
    {tiporec::CodigosDispensables, "C. Dispen.", "0123456789"},
    {tiporec::Entrega, "En.", "8"},
    {tiporec::Incompleto, "In.", "8"},
    {tiporec::Paquete, "N. P.", "8888"},
    {tiporec::PaqueteN, "1º P. NT", "8888"},
    {tiporec::Familia, "Fam.", "8"},
    {tiporec::TLD, "TLD", "N"},
    {tiporec::GrupoIX, "G. I/X", "X"},
    {tiporec::Grupo, "Grupo", "NNNNN"},
    {tiporec::CodigosEspeciales, "C. Esp.", "NNNNNNNNNN"},
    {tiporec::PVPRef, "P.Ref", "No"},
    {tiporec::Rama, "R", "88"},
};

// Field and index for a search by name; a numeric search sets no index name and uses the primary
// key.
const QString kNombre = tiporec::Nombre;
const QString kIndiceNombre = QStringLiteral("Index Nombre");

// Every table access goes through here; without the data module it throws nrv::Exception.
// FormCreate and FormHide check Datos first, so they never reach the throw.
eng::Table& tipos()
{
    if (!Datos)
        throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
    return Datos->TipoRec;
}

} // namespace

TFTipoRec::TFTipoRec(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FTipoRec"));
    SetCaption(QStringLiteral("Mantenimiento de Tipos de recetas"));
    SetPosition(nrv::TPosition::poScreenCenter);

    MainMenu = nrv::crea<QMenuBar>("MainMenu", this);
    MImprimir = MainMenu->addAction(QStringLiteral("&Imprimir"));
    MImprimir->setObjectName(QStringLiteral("MImprimir"));
    MSalir = MainMenu->addAction(QStringLiteral("&Salir"));
    MSalir->setObjectName(QStringLiteral("MSalir"));
    MAyuda = MainMenu->addAction(QStringLiteral("&Ayuda"));
    MAyuda->setObjectName(QStringLiteral("MAyuda"));

    EBusca = nrv::crea<QLineEdit>("EBusca", this);
    // Room for twenty N's plus padding, the same width as the name column's sample.
    EBusca->setMinimumWidth(EBusca->fontMetrics().horizontalAdvance(QString(20, u'N')) + 12);
    nrv::UpperCaseAsTyped(EBusca);
    auto* etiqueta = new QLabel(QStringLiteral("Tipo Receta:"), this);
    etiqueta->setBuddy(EBusca);

    DBGrid = nrv::crea<TRejillaEdita>("DBGrid", this);
    DBGrid->setWordWrap(false);
    // Row height is fixed from the font here; Anchos multiplies this default by fifteen for the
    // grid's minimum height.
    DBGrid->verticalHeader()->setDefaultSectionSize(DBGrid->fontMetrics().height() + 6);
    // The form filters the grid's keys for Ctrl+Del and BSalir's presses for the unlock gesture;
    // see eventFilter.
    DBGrid->installEventFilter(this);
    DBNavigator = new TNavegador(
        DBGrid, {TBotonNav::First, TBotonNav::Prior, TBotonNav::Next, TBotonNav::Last, TBotonNav::Cancel}, this);
    DBNavigator->setObjectName(QStringLiteral("DBNavigator"));

    BCodEsp = nrv::crea<QPushButton>("BCodEsp", QStringLiteral("Cod. Esp."), this);
    BSalir = nrv::crea<QPushButton>("BSalir", QStringLiteral("&Salir"), this);
    BSalir->installEventFilter(this);

    auto* l = new QVBoxLayout(this);
    l->setMenuBar(MainMenu);
    auto* arriba = new QHBoxLayout;
    arriba->addWidget(etiqueta);
    arriba->addWidget(EBusca);
    arriba->addStretch(1);
    arriba->addWidget(DBNavigator);
    l->addLayout(arriba);
    l->addWidget(DBGrid, 1);
    auto* abajo = new QHBoxLayout;
    abajo->addWidget(BCodEsp);
    abajo->addStretch(1);
    abajo->addWidget(BSalir);
    l->addLayout(abajo);
    // Sized to its contents and fixed: no resize bar along the bottom.
    l->setSizeConstraint(QLayout::SetFixedSize);
    // Sized once before FormCreate, so the window has its width even when there is no data module
    // and no model is attached.
    Anchos();

    nrv::conecta(EBusca, &QLineEdit::returnPressed, this, &TFTipoRec::Busca);
    nrv::conecta(BSalir, &QPushButton::clicked, this, &TFTipoRec::Close);
    nrv::conecta(MSalir, &QAction::triggered, this, &TFTipoRec::Close);
    nrv::conecta(BCodEsp, &QPushButton::clicked, this, &TFTipoRec::BCodEspClick);
    nrv::conecta(MImprimir, &QAction::triggered, this, &TFTipoRec::MImprimirClick);
}

TFTipoRec::~TFTipoRec()
{
    // The grid's model watches the table: it goes first.
    delete DBGrid;
    DBGrid = nullptr;
}

void TFTipoRec::FormCreate()
{
    // Without the data module the grid is left without a model.
    if (!Datos)
        return;
    QStringList campos, titulos;
    for (const auto& c : kColumnas) {
        campos << c.campo;
        titulos << QString::fromUtf8(c.titulo);
    }
    DBGrid->Asigna(&Datos->TipoRec, campos, titulos, {{tiporec::GrupoIX, {QStringLiteral("I"), QStringLiteral("X")}}});
    Anchos();
    connect(DBGrid->model(), &QAbstractItemModel::modelReset, this, [this] { Anchos(); });
    // The grid starts read-only; only Activa makes it editable.
    DesActiva();
}

// Each column as wide as its title and its widest value (again after every
// reset of the grid's model); the grid shows them all and fifteen types.
void TFTipoRec::Anchos()
{
    const QFontMetrics fm = DBGrid->fontMetrics();
    const QFontMetrics fmTitulo = DBGrid->horizontalHeader()->fontMetrics();
    int total = 0;
    for (int c = 0; c < int(std::size(kColumnas)); ++c) {
        // The wider of sample plus 12 and title plus 18: if "888" measures 21 px and "T.R." 24 px
        // in the header font, the column gets max(33, 42) = 42.
        const int ancho = std::max(fm.horizontalAdvance(QString::fromLatin1(kColumnas[c].muestra)) + 12,
                                   fmTitulo.horizontalAdvance(QString::fromUtf8(kColumnas[c].titulo)) + 18);
        DBGrid->setColumnWidth(c, ancho);
        total += ancho;
    }
    // The vertical scroll bar's width is added so that all columns still fit when the bar appears.
    const int barra = DBGrid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, DBGrid->verticalScrollBar());
    DBGrid->setMinimumWidth(total + barra + 2 * DBGrid->frameWidth() + 2);
    // Header plus fifteen default rows plus both frame edges; rows beyond that scroll.
    DBGrid->setMinimumHeight(DBGrid->horizontalHeader()->sizeHint().height() +
                             15 * DBGrid->verticalHeader()->defaultSectionSize() + 2 * DBGrid->frameWidth());
}

void TFTipoRec::AbreFicheros()
{
    // Held before open, so the later release goes back to the state from before this window's
    // first change.
    estado_.hold(tipos());
    tipos().open();
}

void TFTipoRec::CierraFicheros()
{
    eng::Table& t = tipos();
    t.close();
    // The other windows find types by number.
    estado_.release();
}

void TFTipoRec::Activa()
{
    activo_ = true;
    DBNavigator->show();
    DBGrid->SoloLectura(false);
}

void TFTipoRec::DesActiva()
{
    activo_ = false;
    DBNavigator->hide();
    DBGrid->SoloLectura(true);
}

void TFTipoRec::FormShow()
{
    AbreFicheros();
    // Every showing starts read-only, whatever state the window was in before.
    DesActiva();
    DBGrid->SigueCursor();
    EBusca->setFocus();
}

void TFTipoRec::FormHide()
{
    // Closing runs under RunGuarded, so a failure there still lets DesActiva and the return of the
    // menu run.
    nrv::RunGuarded([this] {
        if (Datos)
            CierraFicheros();
    });
    DesActiva();
    // The menu is shown only when it is hidden and the application is not shutting down, so hiding
    // during exit opens nothing.
    if (FMenu && !FMenu->isVisible() && !nrv::Application->Terminated())
        FMenu->Show();
}

void TFTipoRec::Busca()
{
    eng::Table& t = tipos();
    // A search while the table is closed does nothing.
    if (!t.active())
        return;
    const QString texto = EBusca->text();
    int n = 0;
    // estado_ takes the table again when nothing holds it, so the index changes below can be
    // undone by the release in CierraFicheros.
    if (!estado_.holding())
        estado_.hold(t);
    // The index is switched with estado_.index before each search, so a number search after a name
    // search is back on the primary key.
    if (nrv::TryStrToInt(texto, n)) {
        estado_.index(QString());
        t.findKey({n});
    } else {
        estado_.index(kIndiceNombre);
        t.locate(kNombre, {texto}, eng::Partial);
    }
    DBGrid->SigueCursor();
}

void TFTipoRec::BCodEspClick()
{
    // CreaFormulario makes FCodEsp on the first press; ShowModal blocks until it closes.
    CreaFormulario(FCodEsp)->ShowModal();
}

void TFTipoRec::MImprimirClick()
{
    CreaFListados()->TiposdeReceta();
}

void TFTipoRec::Borra()
{
    eng::Table& t = tipos();
    // Nothing happens while the window is read-only, the table is closed, or there is no row.
    if (!activo_ || !t.active() || t.isEmpty())
        return;
    if (nrv::MessageDlg(QStringLiteral("¿Borrar el registro?"), nrv::TMsgDlgType::mtConfirmation,
                        nrv::mbOK | nrv::mbCancel) != nrv::mrOk)
        return;
    // A row still being inserted has not been stored, so it is cancelled rather than removed.
    if (t.state() == eng::DataSet::Insert)
        t.cancel();
    else
        t.remove();
    // The grid follows the cursor to the row the table lands on after the deletion.
    DBGrid->SigueCursor();
}

bool TFTipoRec::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == BSalir && event->type() == QEvent::MouseButtonPress) {
        // A right press with Ctrl and Alt unlocks; no other press but the
        // left button's click does anything.
        const auto* m = static_cast<QMouseEvent*>(event);
        const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
        if (m->button() == Qt::RightButton) {
            // Both Ctrl and Alt must be down; other modifiers such as Shift are ignored.
            if ((m->modifiers() & ctrlAlt) == ctrlAlt)
                Activa();
            // Any right press is swallowed, unlocked or not, so it never reaches the button; other
            // buttons fall through and the left click still closes.
            return true;
        }
    } else if (watched == DBGrid && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        // A cell being edited has the keys itself.
        if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) {
            // Ctrl+Del is swallowed whether or not it deletes: Borra itself returns at once while
            // the grid is read-only.
            nrv::RunGuarded([this] { Borra(); });
            return true;
        }
    }
    return nrv::TForm::eventFilter(watched, event);
}

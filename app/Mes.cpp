/*
 * Shows the months already billed, with their prescription counts, and runs the month's
 * end-of-period operations on them. FormShow starts a short timer whose Actualiza fills MTable:
 * first a grouped copy from RecetasH, then per-month counts of the mutual-insurer groups added
 * onto those rows. It also fills the indicators, whose RecetasEntregadas later gates the close and
 * add operations. Query and Qry are made lazily by creaConsultas, once Datos exists, and Qry is
 * reused by every later read and delete. Closing a month holds a workstation lock and writes a
 * mark file before moving lines to history; TerminaCierrePendiente uses that mark to finish a
 * close interrupted between the move and the settings write.
 */
#include "app/Mes.h"

#include "app/DiscoQel.h"
#include "app/Fondo.h"
#include "app/Menu.h"
#include "app/Procesos.h"
#include "common/Clave.h"
#include "common/Config.h"
#include "common/Funciones.h"
#include "common/Mensaje.h"
#include "data/Avisos.h"
#include "data/Datos.h"
#include "data/EMes.h"
#include "data/EligeEntrega.h"
#include "data/Espera.h"
#include "data/Estructuras.h"
#include "data/Rejilla.h"
#include "engine/BatchMove.h"
#include "engine/Database.h"
#include "engine/LockFile.h"
#include "engine/Query.h"
#include "engine/Session.h"
#include "listings/Impreso.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionText.h"
#include "platform/FileNames.h"
#include "platform/FormKit.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <unistd.h>

using namespace campos;

// Resets itself to null when the window is destroyed, so code that tests it never reaches a
// deleted form.
QPointer<TFMes> FMes;

namespace {

// The main menu opens the window by its global name.
[[maybe_unused]] const TFondo::Creador registrado =
    TFondo::AsignaCarga(QStringLiteral("FMes"), &TFondo::CargaForm<&FMes>);

// The months' count of prescriptions, as the months query names it and
// MTable copies it.
constexpr eng::FieldName kNRecetas{u"nRecetas"};

// Line break placed between the parts of a message in the dialogs.
const QString kLfCr = QStringLiteral("\n\r");
const QString kCerrarMes = QStringLiteral("Cerrar Mes");
// Name of the mark file in the data directory; it holds the month being closed from just before
// the move to history until the settings on disk name the next month.
const QString kMarca = QStringLiteral("cierre.mes");

// Callers append file and directory names straight onto this result.
QString dirDatos()
{
    return nrv::absoluteDir(DirDatos);
}

// The month "nrv.ini" names now; -1 when it names none.
std::int32_t mesEscrito()
{
    // Reads the file on disk, not Config, so it shows whether Config->Escribe actually reached the
    // file.
    return nrv::TIniFile(nrv::resolvePath(dirDatos() + QStringLiteral("nrv.ini")))
        .ReadInteger(QStringLiteral("Configuracion"), QStringLiteral("Mes"), -1);
}

// Reports a named step to TDatos::PuntoDeTraspaso when a handler is set; with none it does
// nothing.
void punto(const char* paso)
{
    if (TDatos::PuntoDeTraspaso)
        TDatos::PuntoDeTraspaso(paso);
}

// "Net/cierre.lck" held: no other workstation is closing a month.
class CierreEnCurso {
public:
    // Creates "Net/" if needed, then tries the lock; fd_ stays negative when the lock is not
    // taken.
    CierreEnCurso()
    {
        const QString net = nrv::resolvePath(dirDatos() + QStringLiteral("Net/"));
        QDir().mkpath(net);
        fd_ = eng::tryLockWholeFile(nrv::withSlash(net) + QStringLiteral("cierre.lck"), true);
    }
    // Closing the descriptor releases the lock, so the lock lasts exactly as long as the object's
    // scope.
    ~CierreEnCurso()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Not copyable, so the descriptor is closed only once.
    CierreEnCurso(const CierreEnCurso&) = delete;
    CierreEnCurso& operator=(const CierreEnCurso&) = delete;
    bool tomado() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

QString marca()
{
    return nrv::resolvePath(dirDatos() + kMarca);
}

// Whether the current table is empty and the history holds month Mes, read
// on a database of its own (the data module is not made yet).
bool cierreHecho(std::int32_t Mes)
{
    // Opens a session and database of its own on the data directory, since Datos may not exist yet
    // at start-up.
    const QString dir = dirDatos();
    eng::Session sesion(QStringLiteral("Cierre"));
    sesion.setNetDir(nrv::resolvePath(dir + QStringLiteral("Net/")));
    eng::Database base(sesion, QStringLiteral("Cierre"));
    base.setParams({QStringLiteral("PATH=") + dir});
    base.open();
    eng::Query q(base);
    // Reruns the one query for each count; a mes of 0 sets no parameter, which suits the first
    // statement because it has no :m.
    const auto cuenta = [&q](const QString& sql, std::int32_t mes) {
        q.close();
        q.setSql(sql);
        if (mes)
            q.setParam(QStringLiteral("m"), mes);
        q.open();
        return q.fieldAt(0).asInteger();
    };
    // Both must hold. A close killed after the move committed leaves Recetas empty and RecetasH
    // holding the month, giving true; one killed before the move leaves Recetas full, giving
    // false.
    return cuenta(QStringLiteral("SELECT count(*) FROM Recetas"), 0) == 0 &&
           cuenta(QStringLiteral("SELECT count(*) FROM RecetasH WHERE Mes= :m"), Mes) > 0;
}

// True only on Yes; closing the dialog unanswered counts as no.
bool pregunta(const QString& texto, const QString& titulo, TTDialogos flags = {tdSiNo, tdInterrogacion})
{
    return Aviso(texto, titulo, flags) == nrv::mrYes;
}

// A stop message with only an accept button.
void para(const QString& texto, const QString& titulo)
{
    Aviso(texto, titulo, {tdAceptar, tdStop});
}

} // namespace

TFMes::TFMes(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FMes"));
    SetCaption(QStringLiteral("Control de Meses Facturados"));
    SetKeyPreview(true);

    // MTable receives the rows of the months query through the batch copy in ActualizaTabla.
    MTable.tableName = QStringLiteral("Tabla");
    DBGrid = nrv::crea<TRejilla>("DBGrid", this);
    DBGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    DBGrid->horizontalHeader()->setStretchLastSection(true);
    // Month and count right-aligned under their titles.
    DBGrid->setItemDelegate(new TADerecha(DBGrid));
    // The grid shows month and count under the titles "Mes" and "Recetas".
    DBGrid->Asigna(&MTable, {recetash::Mes, kNRecetas}, {QStringLiteral("Mes"), QStringLiteral("Recetas")});
    // A year of months in view.
    DBGrid->Filas(12);

    LMes = nrv::crea<QLabel>("LMes", this);
    LRecetas = nrv::crea<QLabel>("LRecetas", this);
    LEstado = nrv::crea<QLabel>("LEstado", QStringLiteral("Meses ya entregados."), this);
    // The 0..100 range is only until muestraBarra sets the maximum to the record count.
    ProgressBar = nrv::crea<TBarraProgreso>("ProgressBar", this);
    ProgressBar->SetMin(0);
    ProgressBar->SetMax(100);
    ProgressBar->SetStep(1);
    ProgressBar->hide();
    // Order matters: the buttons need their pages, the layout needs the grid, labels and notebook,
    // and creaConsultas does nothing while Datos is not made yet, so later callers make the
    // queries instead.
    construyeBotones();
    colocaControles();
    creaConsultas();
}

// The three pages of buttons; the hidden ones show on a key word.
void TFMes::construyeBotones()
{
    Notebook = nrv::crea<QStackedWidget>("Notebook", this);
    auto pagina = [this](const QString& nombre) {
        auto* p = new QWidget(Notebook);
        p->setObjectName(nombre);
        new QVBoxLayout(p);
        // Lets eventFilter see clicks on the page's empty area.
        p->installEventFilter(this);
        Notebook->addWidget(p);
        return p;
    };
    Principal = pagina(QStringLiteral("Principal"));
    Secreto = pagina(QStringLiteral("Secreto"));
    Otro = pagina(QStringLiteral("Otro"));

    SBCerrarMes = boton(Principal, QStringLiteral("SBCerrarMes"), QStringLiteral("&Cerrar Facturación"),
                        &TFMes::SBCerrarMesClick);
    // Enter on the window triggers the close-month button.
    SBCerrarMes->setDefault(true);
    BEstadillo =
        boton(Principal, QStringLiteral("BEstadillo"), QStringLiteral("Imprimir &Estadillo"), &TFMes::BEstadilloClick);
    BResEcon =
        boton(Principal, QStringLiteral("BResEcon"), QStringLiteral("&Resumen Económico"), &TFMes::BResEconClick);
    BResFac = boton(Principal, QStringLiteral("BResFac"), QStringLiteral("&Resumen Facturación"), &TFMes::BResFacClick);
    BDisco = boton(Principal, QStringLiteral("BDisco"), QStringLiteral("Generar &Disco"), &TFMes::BDiscoClick);
    BMas = boton(Principal, QStringLiteral("BMas"), QStringLiteral("&Opciones Avanzadas"), &TFMes::BMasClick);
    SBSalir = boton(Principal, QStringLiteral("SBSalir"), QStringLiteral("&Salir"), &TFMes::SBSalirClick);
    // Lets eventFilter catch Ctrl+Alt+right click on this button, the only way shown to reach page
    // "Otro".
    SBSalir->installEventFilter(this);
    SBLimpiar = boton(Secreto, QStringLiteral("SBLimpiar"), QStringLiteral("&Limpiar Recetas"), &TFMes::SBLimpiarClick);
    SBEstablecerMes = boton(Secreto, QStringLiteral("SBEstablecerMes"), QStringLiteral("Establecer &Mes"),
                            &TFMes::SBEstablecerMesClick);
    SBAbrirMes =
        boton(Secreto, QStringLiteral("SBAbrirMes"), QStringLiteral("&Reabrir Facturación"), &TFMes::SBAbrirMesClick);
    SBBorrarMes =
        boton(Secreto, QStringLiteral("SBBorrarMes"), QStringLiteral("&Borrar Historico"), &TFMes::SBBorrarMesClick);
    SBVolver = boton(Secreto, QStringLiteral("SBVolver"), QStringLiteral("&Volver"), &TFMes::SBVolverClick);
    BAnadir = boton(Otro, QStringLiteral("BAnadir"), QStringLiteral("&Añadir facturación"), &TFMes::BAnadirClick);
    // The stretch keeps each page's buttons packed at the top.
    for (QWidget* p : {Principal, Secreto, Otro})
        static_cast<QVBoxLayout*>(p->layout())->addStretch();
}

void TFMes::colocaControles()
{
    // FormShow starts this timer so the slow loading in Actualiza runs once the window has been
    // painted, not before it appears.
    Timer = nrv::crea<QTimer>("Timer", this);
    Timer->setSingleShot(true);
    Timer->setInterval(20);
    nrv::conecta(Timer, &QTimer::timeout, this, &TFMes::Actualiza);

    auto* indicadores = new QGridLayout;
    indicadores->addWidget(new QLabel(QStringLiteral("Mes actual:"), this), 0, 0);
    indicadores->addWidget(LMes, 0, 1);
    indicadores->addWidget(new QLabel(QStringLiteral("Recetas entregadas:"), this), 1, 0);
    indicadores->addWidget(LRecetas, 1, 1);
    auto* izquierda = new QVBoxLayout;
    izquierda->addLayout(indicadores);
    izquierda->addWidget(DBGrid);
    auto* cuerpo = new QHBoxLayout;
    cuerpo->addLayout(izquierda, 1);
    cuerpo->addWidget(Notebook);
    auto* raiz = new QVBoxLayout(this);
    raiz->addLayout(cuerpo);
    raiz->addWidget(ProgressBar);
    raiz->addWidget(LEstado);
    // One size whether the bar shows or not.
    QSizePolicy barra = ProgressBar->sizePolicy();
    barra.setRetainSizeWhenHidden(true);
    ProgressBar->setSizePolicy(barra);
    // The window takes the layout's own size; with the hidden bar still holding its space, showing
    // it does not resize the window.
    raiz->setSizeConstraint(QLayout::SetFixedSize);
}

TFMes::~TFMes() = default;

// Makes a button on the page's vertical layout and connects its click to the given handler.
QPushButton* TFMes::boton(QWidget* pagina, const QString& nombre, const QString& texto, void (TFMes::*handler)())
{
    auto* b = new QPushButton(texto, pagina);
    b->setObjectName(nombre);
    pagina->layout()->addWidget(b);
    nrv::conecta(b, &QPushButton::clicked, this, handler);
    return b;
}

// Safe to call repeatedly: once the queries exist, or while Datos is missing, it returns at once.
void TFMes::creaConsultas()
{
    if (Query || !Datos)
        return;
    Query = std::make_unique<eng::Query>(Datos->BaseDeDatos);
    // Ascending months: the last row is the newest.
    Query->setSql(QStringList{QStringLiteral("SELECT Mes,  count(*)  as nRecetas"), QStringLiteral("FROM RecetasH"),
                              QStringLiteral("Where TipoReceta< :kTRMultiple"), QStringLiteral("GROUP BY Mes"),
                              QStringLiteral("ORDER BY Mes")});
    Query->setFieldType(recetash::Mes, eng::FieldType::Integer);
    Query->setFieldType(kNRecetas, eng::FieldType::Integer);
    Qry = std::make_unique<eng::Query>(Datos->BaseDeDatos);
    // Its deletes leave alone the lines another workstation is editing.
    Qry->setRecordLocks(true);
}

// Repaints at once because the long operations that follow run before the event loop gets control
// back.
void TFMes::estado(const QString& texto)
{
    LEstado->setText(texto);
    LEstado->repaint();
}

void TFMes::avisaError(const std::exception& e, const QString& Titulo)
{
    para(nrv::ExceptionText(e), Titulo);
}

// ---- showing and loading ----

void TFMes::FormShow()
{
    // The table is filled when the timer fires; until then the status says the history is being
    // calculated.
    Timer->start();
    LEstado->setText(QStringLiteral("Calculando histórico..."));
    Notebook->setCurrentWidget(Principal);
}

// Lets pending paints run first, then fills the table and afterwards the indicators.
void TFMes::Actualiza()
{
    Timer->stop();
    nrv::Application->ProcessMessages();
    ActualizaTabla();
    ActualizaIndicadores();
    LEstado->setText(QStringLiteral("Meses ya entregados."));
}

// Shows the main menu again only when it is hidden and the application is not ending, so closing
// the program does not bring the menu back.
void TFMes::FormHide()
{
    MTable.close();
    if (FMenu && !FMenu->isVisible() && !nrv::Application->Terminated())
        FMenu->Show();
}

// Escape closes the window and is marked handled so it goes no further.
void TFMes::FormKeyPress(QKeyEvent* event, bool& handled)
{
    if (event->key() == Qt::Key_Escape) {
        handled = true;
        Close();
    }
}

// Only mouse presses matter here; every event still reaches the base filter.
bool TFMes::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(event);
        if (watched == SBSalir) {
            // Both keys must be down; other modifiers held as well do not stop it.
            const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
            if (m->button() == Qt::RightButton && (m->modifiers() & ctrlAlt) == ctrlAlt)
                Notebook->setCurrentWidget(Otro);
        } else if (m->button() == Qt::LeftButton && watched == Notebook->currentWidget()) {
            // A click on the page itself, not on one of its buttons.
            Notebook->setCurrentWidget(Principal);
        }
    }
    return nrv::TForm::eventFilter(watched, event);
}

void TFMes::SBSalirClick()
{
    // The status is set before Close so it shows while the window hides.
    estado(QStringLiteral("Adios..."));
    Close();
}

void TFMes::ActualizaTabla()
{
    // Held for the whole refresh.
    TEspera espera;
    // The buttons wait while pending messages run.
    const auto bloqueo = qScopeGuard([w = Notebook] { w->setEnabled(true); });
    Notebook->setEnabled(false);
    nrv::Application->ProcessMessages();
    creaConsultas();
    Query->close();
    // The parameter is bound again on each refresh before preparing.
    Query->setParam(QStringLiteral("kTRMultiple"), kTRMultiple);
    Query->prepare();
    Query->open();

    MTable.close();
    // Replaces MTable's rows with the query's result, ordered by month ascending.
    eng::BatchMove copia;
    copia.mode = eng::BatchMove::Copy;
    copia.source = Query.get();
    copia.dest = &MTable;
    copia.execute();
    // Set after the copy, on the field the copy leaves in MTable, so months display as text
    // through MesAStr.
    MTable.field(recetash::Mes).onGetText = [](const eng::Field& f, bool) { return MesAStr(f.asInteger()); };
    Query->close();
    // Opens MTable only when the copy left it closed.
    if (!MTable.active())
        MTable.open();

    // Mutual-insurer prescriptions: one row per (type, bundle, order) group,
    // counted per month and added to the months already listed.
    Qry->close();
    // One row per group, ordered by month, so the loop only has to count runs of equal months. For
    // rows 202301, 202301, 202302 it adds 2 to 202301 when the month changes and 1 to 202302 after
    // the loop.
    Qry->setSql(QStringList{QStringLiteral("SELECT Mes"),
                            QStringLiteral("FROM RecetasH WHERE TIpoReceta>= ") + QString::number(kTRMultiple),
                            QStringLiteral("GROUP BY Mes, TipoReceta, Paquete, Orden"),
                            QStringLiteral("ORDER BY Mes")});
    Qry->prepare();
    Qry->open();
    // Starting from the first row's month avoids a flush before the first run; with no rows,
    // cuenta stays 0 and nothing is added.
    std::int32_t mes = Qry->isEmpty() ? 0 : Qry->field(recetash::Mes).asInteger();
    std::int32_t cuenta = 0;
    for (; !Qry->eof(); Qry->next()) {
        const std::int32_t m = Qry->field(recetash::Mes).asInteger();
        if (m != mes) {
            AddMonthGroupCount(mes, cuenta);
            mes = m;
            cuenta = 0;
        }
        ++cuenta;
    }
    // Flushes the last month's run, which no month change follows.
    if (cuenta > 0)
        AddMonthGroupCount(mes, cuenta);
    Qry->close();

    // The last row is the newest month; the grid follows the cursor there and scrolls it into
    // view.
    MTable.last();
    DBGrid->SigueCursor();
    DBGrid->scrollTo(DBGrid->currentIndex());
}

// Months with only mutual-insurer lines have no row in MTable and are skipped, so the list leaves
// them out.
void TFMes::AddMonthGroupCount(std::int32_t Mes, std::int32_t Cuenta)
{
    if (!MTable.locate(recetash::Mes, {Mes}, eng::Exact))
        return;
    MTable.edit();
    MTable.field(kNRecetas).set(MTable.field(kNRecetas).asInteger() + Cuenta);
    MTable.post();
}

// RecetasEntregadas is stored for hayEntregadas; the ",0." format groups thousands and shows no
// decimals.
void TFMes::ActualizaIndicadores()
{
    RecetasEntregadas = Datos->NumeroRecetas1();
    LRecetas->setText(nrv::FormatFloat(QStringLiteral(",0."), RecetasEntregadas));
    LMes->setText(MesAStr(Config->Mes));
}

// Month of the grid's current row; 0 when the table is closed or empty, and callers pass that 0 on
// unchanged.
std::int32_t TFMes::MesElegido()
{
    if (!MTable.active() || MTable.isEmpty())
        return 0;
    return MTable.field(recetash::Mes).asInteger();
}

// Looks in the history of every prescription type, unlike the listed counts, and stops at the
// first line found.
bool TFMes::hayHistorico(std::int32_t Mes)
{
    creaConsultas();
    Qry->close();
    Qry->setSql(QStringList{QStringLiteral("SELECT 1 AS Hay FROM RecetasH WHERE Mes= :Mes LIMIT 1")});
    Qry->setParam(QStringLiteral("Mes"), Mes);
    Qry->open();
    const bool hay = !Qry->isEmpty();
    Qry->close();
    return hay;
}

// ---- page "Principal" ----

bool TFMes::hayEntregadas()
{
    // Uses the count from the last ActualizaIndicadores, not a fresh one.
    if (RecetasEntregadas != 0)
        return true;
    para(QStringLiteral("No existen recetas entregadas"), kCerrarMes);
    return false;
}

// Returns the number of lines moved, 0 when none were moved, and -1 after the error has been shown
// and the status set to Error.
std::int32_t TFMes::pasaAlHistorico(const QString& Error)
{
    estado(QStringLiteral("Pasando datos al historico..."));
    try {
        return Datos->PasoAlHistorico();
    } catch (const std::exception& e) {
        avisaError(e, kCerrarMes);
        estado(Error);
        return -1;
    }
}

// Mes is set before the question, so callers get it even when the operation stops at the question.
bool TFMes::confirma(const QString& Zona, const QString& Pregunta, const QString& Titulo, std::int32_t& Mes)
{
    if (!PideZona(Zona))
        return false;
    Mes = MesElegido();
    // Only No ends; the question closed unanswered goes on.
    return Aviso(Pregunta + MesAStr(Mes) + QStringLiteral("?"), Titulo, {tdSiNo, tdInterrogacion}) != nrv::mrNo;
}

// The bar's maximum is the count of current records, which the report code steps through.
void TFMes::muestraBarra(const QString& Estado)
{
    estado(Estado);
    ProgressBar->SetMax(Datos->NumeroRegistros());
    ProgressBar->show();
}

void TFMes::SBCerrarMesClick()
{
    const QString titulo = kCerrarMes;
    // Stops when the last count showed nothing delivered.
    if (!hayEntregadas())
        return;
    // The history itself, not the list: the list leaves out months that hold
    // only mutual-insurer lines.
    if (hayHistorico(Config->Mes)) {
        para(QStringLiteral("Ya existen datos historicos del mes actual"), titulo);
        return;
    }
    if (!pregunta(QStringLiteral("Este proceso transfiere las recetas al historico para empezar un nuevo mes") + kLfCr +
                      QStringLiteral("¿Desea continuar?"),
                  titulo))
        return;
    // Lines with no delivery assigned would otherwise be moved into the month's history.
    if (Datos->NumeroRecetas0() != 0) {
        para(QStringLiteral("¡Todavia quedan recetas sin asignar entrega!"), titulo);
        return;
    }
    // The move and its delete commit before the settings move on; the mark
    // spans both, so that the next start finishes a close killed between.
    const CierreEnCurso cierre;
    // The mark is shared by all workstations, so only the lock holder may write or remove it.
    if (!cierre.tomado()) {
        para(QStringLiteral("Otro puesto de trabajo está cerrando el mes."), titulo);
        return;
    }
    const std::int32_t mes = Config->Mes;
    try {
        // Written before anything moves; when the write fails the close stops with the data
        // untouched.
        nrv::WriteFileSafely(marca(), QByteArray::number(mes) + "\r\n");
    } catch (const std::exception& e) {
        avisaError(e, titulo);
        return;
    }
    const std::int32_t movidas = pasaAlHistorico(QStringLiteral("Error: el mes no se ha cerrado."));
    // The month moves on only when lines were moved; the delivery counter starts again at 0.
    if (movidas > 0) {
        Config->Mes = MesSiguiente(mes);
        Config->Entrega = 0;
        Config->Escribe();
        punto("ajustes");
    }
    // Kept while the settings file still names the closed month.
    if (movidas <= 0 || mesEscrito() != mes)
        QFile::remove(marca());
    // On -1 pasaAlHistorico has already shown the error and set the status.
    if (movidas < 0)
        return;
    if (movidas > 0) {
        ActualizaIndicadores();
        ActualizaTabla();
    }
    estado(QStringLiteral("Mes cerrado."));
}

void TFMes::BEstadilloClick()
{
    std::int32_t m = 0;
    if (!confirma(QStringLiteral("Estadillo Castrela"),
                  QStringLiteral("¿Esta seguro de querer imprimir el estadillo del Mes "),
                  QStringLiteral("Imprimir Estadillo"), m))
        return;
    estado(QStringLiteral("Preparando Estadillo..."));
    // A non-numeric answer or a cancelled box gives delivery 0; the box offers 1.
    const std::int32_t entrega =
        nrv::StrToIntDef(nrv::InputBox(QStringLiteral("Estadillo"), QStringLiteral("Entrega"), QStringLiteral("1")), 0);
    ImprimeEstadilloCastrela(m, entrega);
    estado(QStringLiteral("Estadillo completado."));
}

void TFMes::BResEconClick()
{
    std::int32_t m = 0;
    if (!confirma(QStringLiteral("Resumen Económico"),
                  QStringLiteral("¿Esta seguro de querer imprimir el Resumen Económico del Mes "),
                  QStringLiteral("Resumen Económico"), m))
        return;
    muestraBarra(QStringLiteral("Preparando Resumen..."));
    TEspera espera;
    // Runs on every exit, including exceptions: it detaches the bar from the printer, resets it
    // and hides it.
    const auto fin = qScopeGuard([this] {
        if (FImpreso)
            FImpreso->Progreso = nullptr;
        ProgressBar->SetPosition(0);
        estado(QStringLiteral("Res. Económico completado."));
        ProgressBar->hide();
    });
    // The printer form reports its progress on this window's bar while it prints.
    CreaFImpreso()->Progreso = ProgressBar;
    FImpreso->Imprimir(tiREconomico, m, 2, true, std::int8_t(Config->iMoneda()));
}

void TFMes::BResFacClick()
{
    std::int32_t m = 0;
    if (!confirma(QStringLiteral("Resumen Facturación"),
                  QStringLiteral("¿Esta seguro de querer imprimir el Resumen de Facturación del Mes "),
                  QStringLiteral("Resumen Facturación"), m))
        return;
    muestraBarra(QStringLiteral("Preparando Resumen..."));
    TEspera espera;
    const auto fin = qScopeGuard([this] {
        // Also detaches the bar that Datos was given for this report.
        Datos->Progreso = nullptr;
        if (FImpreso)
            FImpreso->Progreso = nullptr;
        ProgressBar->SetPosition(0);
        estado(QStringLiteral("Res. Facturación completado."));
        ProgressBar->hide();
    });
    Datos->Progreso = ProgressBar;
    CreaFImpreso()->Progreso = ProgressBar;
    FImpreso->Imprimir(tiRFacturacion, m, 2, true, std::int8_t(Config->iMoneda()));
}

void TFMes::BDiscoClick()
{
    std::int32_t m = 0;
    if (!confirma(QStringLiteral("Genera Disco Colegio"),
                  QStringLiteral("Esta seguro de querer generar el disco del Mes "), QStringLiteral("Generar Disco"),
                  m))
        return;
    // The delivery chooser is made on first use; anything but OK stops before the bar shows.
    if (!FPideEntrega)
        nrv::Application->CreateForm(FPideEntrega);
    if (FPideEntrega->ShowModal() != nrv::mrOk)
        return;
    muestraBarra(QStringLiteral("Generando disco..."));
    if (!FDiscoQel)
        nrv::Application->CreateForm(FDiscoQel);
    // The bar goes back to this window whatever the writer does.
    const auto devuelve = qScopeGuard([this] {
        ProgressBar->hide();
        if (FDiscoQel)
            FDiscoQel->Progreso = nullptr;
    });
    FDiscoQel->Progreso = ProgressBar;
    const bool ok = FDiscoQel->GeneraDiscoColegio(m, FPideEntrega->Entrega);
    // Failure with the writer reporting Fallido means an error; failure without it means the month
    // had nothing to write.
    estado(ok                                  ? QStringLiteral("Disco completado.")
           : FDiscoQel && FDiscoQel->Fallido() ? QStringLiteral("No se ha generado el disco.")
                                               : QStringLiteral("No hay recetas."));
}

void TFMes::BMasClick()
{
    // The advanced page shows only when the zone is granted.
    if (PideZona(QStringLiteral("Opciones Avanzadas")))
        Notebook->setCurrentWidget(Secreto);
}

// ---- page "Secreto" ----

void TFMes::SBLimpiarClick()
{
    // Deletes every line of the current table, whatever its delivery; the history and the listed
    // months are untouched.
    const QString titulo = QStringLiteral("Limpiar Recetas");
    if (!pregunta(QStringLiteral("¿Esta seguro de querer eliminar las recetas del Mes actual?") + kLfCr +
                      QStringLiteral("Esta operación no es reversible."),
                  titulo))
        return;
    estado(QStringLiteral("Borrando recetas actuales..."));
    try {
        TEspera espera;
        creaConsultas();
        Qry->close();
        Qry->setSql(QStringList{QStringLiteral("DELETE FROM Recetas")});
        Qry->execSql();
        TDatos::Log(QStringLiteral("Limpia recetas"));
    } catch (const std::exception& e) {
        avisaError(e, titulo);
        estado(QStringLiteral("Error: las recetas no se han borrado."));
        return;
    }
    // Delivery numbering starts again from 0 once the table is empty.
    Config->Entrega = 0;
    ActualizaIndicadores();
    estado(QStringLiteral("Recetas borradas."));
}

void TFMes::SBEstablecerMesClick()
{
    // Made on first use; after it closes, the month label is refreshed from Config.
    if (!FEstableceMes)
        nrv::Application->CreateForm(FEstableceMes);
    FEstableceMes->ShowModal();
    LMes->setText(MesAStr(Config->Mes));
    estado(QStringLiteral("Establecer mes."));
}

void TFMes::SBAbrirMesClick()
{
    const QString titulo = QStringLiteral("Abrir Mes");
    // Reopening needs an empty current table, so reopened lines cannot mix with current ones.
    if (Datos->NumeroRegistros() != 0) {
        para(QStringLiteral("Es necesario que no existan recetas en el mes actual"), titulo);
        return;
    }
    if (!pregunta(QStringLiteral("Este proceso transfiere las recetas desde el historico") + kLfCr +
                      QStringLiteral("¿Desea continuar?"),
                  titulo, {tdSiNo, tdStop}))
        return;
    const std::int32_t m = MesElegido();
    estado(QStringLiteral("Pasando datos desde el historico..."));
    // Also taken when the list is empty, because MesElegido then gives 0.
    if (!hayHistorico(m)) {
        // Nothing to copy: the settings stay as they are.
        estado(QStringLiteral("Mes abierto."));
        return;
    }
    // The settings name the reopened month before its lines come back: a
    // crash in between leaves the current table empty under a month whose
    // deliveries are made, never the month's lines under another month.
    const std::int32_t mesAntes = Config->Mes;
    const std::int32_t entregaAntes = Config->Entrega;
    // Puts back the month and delivery the settings named before and writes them.
    auto restaura = [&] {
        Config->Mes = mesAntes;
        Config->Entrega = entregaAntes;
        Config->Escribe();
    };
    Config->Mes = m;
    Config->Entrega = 2;
    Config->Escribe();
    std::int32_t copiadas = 0;
    try {
        copiadas = Datos->PasoDesdeHistorico(m);
    } catch (const std::exception& e) {
        restaura();
        avisaError(e, titulo);
        estado(QStringLiteral("Error: el mes no se ha abierto."));
        return;
    }
    // When no lines came back, the settings return to the month they named before.
    if (copiadas > 0)
        ActualizaIndicadores();
    else
        restaura();
    estado(QStringLiteral("Mes abierto."));
}

// Deletes every history line of the grid's month, mutual-insurer lines included, then reloads both
// the indicators and the list.
void TFMes::SBBorrarMesClick()
{
    const QString titulo = QStringLiteral("Borrar Mes");
    const std::int32_t m = MesElegido();
    if (!pregunta(QStringLiteral("¿Esta seguro de querer eliminar los datos del Mes ") + MesAStr(m) +
                      QStringLiteral("?") + kLfCr + QStringLiteral("Esta operación no es reversible."),
                  titulo))
        return;
    estado(QStringLiteral("Borrando datos del Historico..."));
    try {
        TEspera espera;
        creaConsultas();
        Qry->close();
        Qry->setSql(QStringList{QStringLiteral("DELETE FROM RecetasH WHERE Mes= :Mes")});
        Qry->setParam(QStringLiteral("Mes"), m);
        Qry->execSql();
    } catch (const std::exception& e) {
        avisaError(e, titulo);
        estado(QStringLiteral("Error: los datos no se han borrado."));
        return;
    }
    ActualizaIndicadores();
    ActualizaTabla();
    estado(QStringLiteral("Datos borrandos."));
}

void TFMes::SBVolverClick()
{
    Notebook->setCurrentWidget(Principal);
}

// ---- page "Otro" ----

void TFMes::BAnadirClick()
{
    // Moves the current lines to history like the close, but takes no lock, writes no mark and
    // leaves the month and delivery as they are.
    if (!hayEntregadas())
        return;
    const std::int32_t movidas = pasaAlHistorico(QStringLiteral("Error: el mes no se ha añadido."));
    if (movidas < 0)
        return;
    if (movidas > 0) {
        ActualizaIndicadores();
        ActualizaTabla();
    }
    estado(QStringLiteral("Mes añadido."));
}

// Finishes a close that moved the lines but did not write the next month. It does nothing without
// settings or a mark, and leaves the mark in place while another workstation holds the lock.
void TerminaCierrePendiente()
{
    if (!Config || !QFileInfo(marca()).isFile())
        return;
    const CierreEnCurso cierre;
    if (!cierre.tomado())
        return;
    QFile f(marca());
    bool leido = false;
    // An unreadable or non-numeric mark leaves leido false, so the mark is only removed.
    const std::int32_t mes = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt(&leido) : 0;
    f.close();
    bool termina = false;
    // A month other than Config's means the settings already moved on; the mark is then just
    // removed.
    if (leido && mes == Config->Mes) {
        try {
            termina = cierreHecho(mes);
        } catch (const std::exception&) {
            // A failing check keeps the mark so the next start tries again.
            return;
        }
    }
    if (termina) {
        Config->Mes = MesSiguiente(mes);
        Config->Entrega = 0;
        Config->Escribe();
        // Keeps the mark while the file does not show the new month, as in the close itself.
        if (mesEscrito() != Config->Mes)
            return;
    }
    QFile::remove(marca());
    // The user is told only when this start completed the close.
    if (termina)
        Aviso(QStringLiteral("El cierre del mes ") + MesAStr(mes) +
                  QStringLiteral(" no llegó a terminar: sus recetas ya estaban en el histórico.") + kLfCr +
                  QStringLiteral("Se ha terminado el cierre. Mes actual: ") + MesAStr(Config->Mes) +
                  QStringLiteral("."),
              kCerrarMes, {tdAceptar});
}

/*
 * Builds the "Control de Usuarios" window in code: named actions, a menu whose entries trigger
 * them, three tab pages of grids and a status bar, laid out in that order by the constructor. The
 * handlers change FClave's Usuarios and Zonas lists in place, call Modificado, and then Reload
 * redraws both grids from those lists. Each removal or level change first passes
 * dejaSinAdministrador. The log page fills mtLog from the access log file once per opening, and
 * CierraLog empties it on show, on hide and after the log is deleted, so that the next visit reads
 * the file again.
 */
#include "common/ControlUsu.h"

#include "common/Clave.h"
#include "common/Usuario.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/FormKit.h"
#include "platform/Format.h"
#include "platform/Text1252.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>

// A QPointer, so it reads as null once the form has been destroyed.
QPointer<TFControlUsu> FControlUsu;

namespace {

constexpr int kLinea = 100; // size of the field Linea of mtLog

// The first call creates the login window through the application; every handler then works on the
// lists of that one instance.
TFClave& clave()
{
    if (!FClave)
        nrv::Application->CreateForm(FClave);
    return *FClave;
}

void errDlg(const QString& texto)
{
    nrv::MessageDlg(texto, nrv::TMsgDlgType::mtError, nrv::mbOK);
}

// One change to the lists: a user removed (no level) or given a level, or a
// zone given a level.
struct Cambio {
    // A null usuario changes no user, and an empty nivelUsuario removes that user; a null zona
    // changes no zone. The default Cambio therefore describes the lists as they are now.
    const TUsuario* usuario = nullptr;
    std::optional<int> nivelUsuario;
    const TAcceso* zona = nullptr;
    int nivelZona = 0;
};

// Whether some user may enter "Control de Usuarios" once the change is made.
bool administrable(const TFClave& c, const Cambio& x = {})
{
    // The zone is found by name, ignoring case; with no such zone nobody can administer users.
    const TAcceso* zona = nullptr;
    for (const auto& z : c.Zonas)
        if (z->Nombre.compare(QLatin1String("Control de Usuarios"), Qt::CaseInsensitive) == 0) {
            zona = z.get();
            break;
        }
    if (!zona)
        return false;
    // A lower number means more access: a user gets in when the user's level is at most the zone's
    // level.
    const int nivelZona = zona == x.zona ? x.nivelZona : zona->Nivel;
    for (const auto& u : c.Usuarios) {
        // The removed user has no level and counts for nobody. For example, with the zone at 3 and
        // users at 2 and 5, removing the level-2 user leaves only 5, and 5 <= 3 fails, so the
        // lists become unadministrable.
        const std::optional<int> nivel = u.get() == x.usuario ? x.nivelUsuario : std::optional<int>(u->Nivel);
        if (nivel && *nivel <= nivelZona)
            return true;
    }
    return false;
}

// Refuses (with its message) a change after which nobody could administer users.
bool dejaSinAdministrador(const TFClave& c, const Cambio& x)
{
    // The change is refused only when the lists are administrable now and would not be afterwards.
    // Lists that already lack an administrator accept any change, so they can still be repaired.
    if (!administrable(c) || administrable(c, x))
        return false;
    errDlg(QStringLiteral("Debe quedar algún usuario con nivel para Control de Usuarios"));
    return true;
}

QTableWidget* rejilla(QWidget* parent, const QString& name, const QStringList& titulos)
{
    // The grid is read-only and selects one whole row; rows are added later by setRowCount and
    // filled by ponFila.
    auto* g = new QTableWidget(0, int(titulos.size()), parent);
    g->setObjectName(name);
    g->setHorizontalHeaderLabels(titulos);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
    g->horizontalHeader()->setStretchLastSection(true);
    g->setWordWrap(false);
    return g;
}

void ponFila(QTableWidget* g, int row, const QStringList& textos)
{
    // setItem hands each new item to the grid and replaces whatever the cell held before.
    for (int c = 0; c < textos.size(); ++c)
        g->setItem(row, c, new QTableWidgetItem(textos.at(c)));
}

} // namespace

TFControlUsu::TFControlUsu(nrv::TComponent* owner) : TForm(owner)
{
    SetName(QStringLiteral("FControlUsu"));
    SetCaption(QStringLiteral("Control de Usuarios"));

    // Each action is named and wired to its handler; the menu built next triggers these actions
    // rather than the handlers directly.
    auto accion = [this](const char* name, const char* caption, void (TFControlUsu::*handler)()) {
        auto* a = nrv::crea<QAction>(name, QString::fromUtf8(caption), this);
        nrv::conecta(a, &QAction::triggered, this, handler);
        return a;
    };
    actAnadirUsuario = accion("actAnadirUsuario", "Añadir Usuario", &TFControlUsu::AnadirUsuario);
    actEliminarUsuario = accion("actEliminarUsuario", "Eliminar Usuario", &TFControlUsu::EliminarUsuario);
    actEditarUsuario = accion("actEditarUsuario", "&Editar Usuario", &TFControlUsu::EditarUsuario);
    actCambiarNivel = accion("actCambiarNivel", "Cambiar &Nivel", &TFControlUsu::CambiarNivel);
    actLeeBitacora = accion("actLeeBitacora", "Lee &Bitacora", &TFControlUsu::LeeBitacora);
    actBorraBitacora = accion("actBorraBitacora", "Borra Bitácora", &TFControlUsu::BorraBitacora);
    // The order matters: the menu reads the actions' texts, and colocaControles needs MainMenu,
    // PageControl and MCambiarNivel to exist already.
    construyeMenu();
    construyePaginas();
    colocaControles();
}

// The menu mirrors the actions.
void TFControlUsu::construyeMenu()
{
    MainMenu = nrv::crea<QMenuBar>("MainMenu", this);
    MainMenu->setNativeMenuBar(false);
    MControl = MainMenu->addMenu(QStringLiteral("Control"));
    MControl->setObjectName(QStringLiteral("MControl"));
    auto item = [this](const char* name, const QString& caption, QAction* act) {
        QAction* a = MControl->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        // Each menu entry forwards to its action's trigger, so every click reaches the handler
        // once, through the action.
        connect(a, &QAction::triggered, act, &QAction::trigger);
        return a;
    };
    MAnadir = item("MAnadir", actAnadirUsuario->text(), actAnadirUsuario);
    MEliminar = item("MEliminar", actEliminarUsuario->text(), actEliminarUsuario);
    MEditar = item("MEditar", actEditarUsuario->text(), actEditarUsuario);
    MControl->addSeparator();
    // This entry gets its own caption instead of the action's text.
    MCambiarNivel = item("MCambiarNivel", QStringLiteral("Cambiar Nivel Zona"), actCambiarNivel);
    MControl->addSeparator();
    MBorraBitacora = item("MBorraBitacora", actBorraBitacora->text(), actBorraBitacora);
    Salir1 = MainMenu->addAction(QStringLiteral("&Salir"));
    Salir1->setObjectName(QStringLiteral("Salir1"));
    nrv::conecta(Salir1, &QAction::triggered, this, &TFControlUsu::Close);
}

// Users, zones and the log, one grid a page.
void TFControlUsu::construyePaginas()
{
    PageControl = nrv::crea<QTabWidget>("PageControl", this);
    auto pagina = [this](const char* name, const char* caption, QWidget* grid) {
        auto* p = new QWidget(PageControl);
        p->setObjectName(QString::fromLatin1(name));
        auto* l = new QVBoxLayout(p);
        // The grid was created on the form and is moved into its page here.
        grid->setParent(p);
        l->addWidget(grid);
        PageControl->addTab(p, QString::fromUtf8(caption));
        return p;
    };
    StringGrid = rejilla(this, QStringLiteral("StringGrid"),
                         {QStringLiteral("Usuario"), QStringLiteral("Nivel"), QStringLiteral("Nombre")});
    sgZonas = rejilla(this, QStringLiteral("sgZonas"), {QStringLiteral("Zona"), QStringLiteral("Nivel")});
    // The zone grid stops stretching its last column, so the Nivel column keeps its own width.
    sgZonas->horizontalHeader()->setStretchLastSection(false);
    mtLog = nrv::crea<QStandardItemModel>("mtLog", 0, 1, this);
    mtLog->setHorizontalHeaderLabels({QStringLiteral("Linea")});
    DBGridLog = nrv::crea<QTableView>("DBGridLog", this);
    DBGridLog->setModel(mtLog);
    DBGridLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridLog->verticalHeader()->hide();
    DBGridLog->verticalHeader()->setDefaultSectionSize(DBGridLog->fontMetrics().height() + 6);
    // The one column takes the grid's whole width.
    DBGridLog->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tabUsuarios = pagina("tabUsuarios", "Usuarios", StringGrid);
    tabZonas = pagina("tabZonas", "Zonas", sgZonas);
    tabLog = pagina("tabLog", "Bitacora", DBGridLog);
    // The handler runs on every change of tab.
    nrv::conecta(PageControl, &QTabWidget::currentChanged, this, &TFControlUsu::PaginaCambiada);
}

void TFControlUsu::colocaControles()
{
    StatusBar = nrv::crea<QStatusBar>("StatusBar", this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->setMenuBar(MainMenu);
    root->addWidget(PageControl);
    root->addWidget(StatusBar);

    // Room for the zone names and for a log line of 100 characters.
    const int letra = fontMetrics().averageCharWidth();
    // The window is 96 average characters wide and 26 text lines tall.
    resize(letra * 96, fontMetrics().height() * 26);
    // The entry starts disabled because the first page shown is Usuarios.
    MCambiarNivel->setEnabled(false);
}

void TFControlUsu::FormCreate()
{
    Reload();
}

void TFControlUsu::FormShow()
{
    // Showing the window returns it to the Usuarios page and drops the log, so the file is read
    // afresh the next time its page opens.
    PageControl->setCurrentWidget(tabUsuarios);
    CierraLog();
}

void TFControlUsu::FormHide()
{
    CierraLog();
}

void TFControlUsu::PaginaCambiada()
{
    // The zone level can be changed only from the Zonas page, and reaching the log page reads the
    // log.
    MCambiarNivel->setEnabled(PageControl->currentWidget() == tabZonas);
    if (PageControl->currentWidget() == tabLog)
        LeeBitacora();
}

void TFControlUsu::Reload()
{
    const TFClave& c = clave();
    // The current rows are remembered so that the selection survives the rebuild. They are then
    // clamped to the new size: removing the last of 4 users at row 3 leaves 3 rows, and min(3, 2)
    // = 2 selects the new last row. An empty list gives row -1.
    const int filaUsuario = StringGrid->currentRow();
    const int filaZona = sgZonas->currentRow();
    // setRowCount drops surplus rows and adds blank ones, and every row's items are then replaced.
    StringGrid->setRowCount(int(c.Usuarios.size()));
    for (int i = 0; i < int(c.Usuarios.size()); ++i) {
        const TUsuario& u = *c.Usuarios[std::size_t(i)];
        ponFila(StringGrid, i, {u.Usuario, QString::number(u.Nivel), u.Nombre});
    }
    sgZonas->setRowCount(int(c.Zonas.size()));
    for (int i = 0; i < int(c.Zonas.size()); ++i) {
        const TAcceso& z = *c.Zonas[std::size_t(i)];
        ponFila(sgZonas, i, {z.Nombre, QString::number(z.Nivel)});
    }
    StringGrid->resizeColumnToContents(0);
    sgZonas->resizeColumnToContents(0);
    StringGrid->setCurrentCell(qMin(qMax(filaUsuario, 0), StringGrid->rowCount() - 1), 0);
    sgZonas->setCurrentCell(qMin(qMax(filaZona, 0), sgZonas->rowCount() - 1), 0);
}

bool TFControlUsu::PuedenUsarseClaves()
{
    TFClave& c = clave();
    // Logins are refused before anything is written when no user could administer users.
    if (!administrable(c)) {
        errDlg(QStringLiteral("No se pueden usar claves:\n"
                              "ningún usuario tiene nivel para Control de Usuarios.\n"
                              "Añada uno en Utilidades > Control de Usuarios."));
        return false;
    }
    // The result depends on HayCambios after the write, so a write that leaves it set yields
    // false.
    if (c.HayCambios)
        c.EscribeZonasUsuarios();
    return !c.HayCambios;
}

void TFControlUsu::AnadirUsuario()
{
    // The dialog fills nuevo, and only an accepted dialog adds it. Adding a user can never take
    // away an administrator, so no check is needed.
    TUsuario nuevo;
    if (CreaFDatUsuario()->AnadirUsuario(nuevo) != nrv::mrOk)
        return;
    TFClave& c = clave();
    c.anadeUsuario(nuevo);
    c.Modificado();
    Reload();
    // The new user is last in the list, which is also the grid's last row.
    StringGrid->setCurrentCell(StringGrid->rowCount() - 1, 0);
}

void TFControlUsu::EliminarUsuario()
{
    TFClave& c = clave();
    // The grid row is used as the list index, which works because Reload writes the rows in list
    // order.
    const int fila = StringGrid->currentRow();
    if (fila < 0 || fila >= int(c.Usuarios.size()))
        return;
    const TUsuario& u = *c.Usuarios[std::size_t(fila)];
    if (nrv::MessageDlg(QStringLiteral("Está a punto de eliminar el usuario '") + u.Usuario +
                            QStringLiteral("'\n\r¿Continuar?"),
                        nrv::TMsgDlgType::mtConfirmation, nrv::mbOK | nrv::mbCancel) != nrv::mrOk)
        return;
    // The administrator check runs only after the user has confirmed, and it may still refuse.
    if (dejaSinAdministrador(c, {&u, std::nullopt}))
        return;
    // u refers into the list, so it is not used after the erase.
    c.Modificado();
    c.Usuarios.erase(c.Usuarios.begin() + fila);
    Reload();
}

void TFControlUsu::EditarUsuario()
{
    TFClave& c = clave();
    const int fila = StringGrid->currentRow();
    if (fila < 0 || fila >= int(c.Usuarios.size()))
        return;
    TUsuario& guardado = *c.Usuarios[std::size_t(fila)];
    // The dialog edits a copy, so a cancelled dialog or a refused level leaves the stored user
    // untouched.
    TUsuario u = guardado;
    if (CreaFDatUsuario()->EditarUsuario(u) != nrv::mrOk)
        return;
    // Only the new level matters to the check; the other fields are copied back only when it
    // passes.
    if (dejaSinAdministrador(c, {&guardado, u.Nivel}))
        return;
    guardado = u;
    c.Modificado();
    Reload();
}

void TFControlUsu::CambiarNivel()
{
    TFClave& c = clave();
    const int fila = sgZonas->currentRow();
    if (fila < 0 || fila >= int(c.Zonas.size()))
        return;
    TAcceso& z = *c.Zonas[std::size_t(fila)];
    const QString texto =
        nrv::InputBox(QStringLiteral("Zona: ") + z.Nombre, QStringLiteral("Nuevo nivel"), QString::number(z.Nivel));
    int nivel = 0;
    if (!nrv::TryStrToInt(texto, nivel)) {
        errDlg(QStringLiteral("El nivel ha de ser numérico"));
        return;
    }
    if (nivel < 0 || nivel > 9) {
        errDlg(QStringLiteral("El nivel debe estar comprendido entre 0 y 9"));
        return;
    }
    // Only the zone's level is changed in this check; the users stay as they are.
    if (dejaSinAdministrador(c, {nullptr, std::nullopt, &z, nivel}))
        return;
    z.Nivel = nivel;
    c.Modificado();
    Reload();
}

void TFControlUsu::LeeBitacora()
{
    // Returns at once while mtLog already holds the log or when there is no file, so switching
    // pages back and forth does not read it again.
    QFile f(TFClave::FicheroRegistro());
    if (logAbierto_ || !f.exists())
        return;
    logAbierto_ = true;
    if (!f.open(QIODevice::ReadOnly))
        return;
    // The file is decoded as Windows-1252 and split on LF. "a\r\nb\r\n" gives "a\r", "b\r" and "",
    // the empty last piece is dropped, and the loop below removes the CRs, leaving two rows, "a"
    // and "b".
    QStringList lineas = nrv::fromCp1252(f.readAll()).split(QLatin1Char('\n'));
    if (!lineas.isEmpty() && lineas.last().isEmpty())
        lineas.removeLast();
    mtLog->setRowCount(int(lineas.size()));
    for (int i = 0; i < lineas.size(); ++i) {
        QString l = lineas.at(i);
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        mtLog->setItem(i, 0, new QStandardItem(l.left(kLinea)));
    }
}

void TFControlUsu::BorraBitacora()
{
    if (nrv::MessageDlg(QStringLiteral("¿Esta seguro?"), nrv::TMsgDlgType::mtConfirmation, nrv::mbYes | nrv::mbNo) !=
        nrv::mrYes)
        return;
    const QString fichero = TFClave::FicheroRegistro();
    if (!QFile::exists(fichero))
        return;
    // A file that exists but cannot be removed raises an EInOutError instead of showing a message.
    if (!QFile::remove(fichero))
        throw nrv::EInOutError(QStringLiteral("No se puede borrar %1").arg(fichero));
    // The old rows are dropped first and the login window's IniciaRegistro runs; the page then
    // shows whatever the file holds afterwards.
    CierraLog();
    clave().IniciaRegistro();
    LeeBitacora();
}

void TFControlUsu::CierraLog()
{
    // Clearing the flag is what lets LeeBitacora read the file again.
    logAbierto_ = false;
    mtLog->setRowCount(0);
}

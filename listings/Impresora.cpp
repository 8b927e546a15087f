/*
 * Keeps named report templates in one stream container file in the data folder, works out which
 * printer a job uses, and drives the print dialog form. LeeImpreso reads a template through a
 * cache of the store, checked against the file's bytes, and a small cache of decoded templates.
 * GuardaImpreso reloads the file, replaces the named stream and writes the file back. The printer
 * choice lives in file-level state: a list and default that tests can replace, plus the name
 * picked in the dialog, which ImpresoraActual and ImprimePaginas read. TFImpresora::Imprimir loops
 * over ShowModal, and the buttons record Destino and Copias before closing, so each pass prints or
 * previews with those values.
 */
#include "listings/Impresora.h"

#include "common/Config.h"
#include "common/Funciones.h"
#include "components/VXStreamCol.h"
#include "data/Avisos.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionText.h"
#include "platform/FileNames.h"
#include "platform/FormKit.h"
#include "platform/Format.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <memory>
#include <utility>
#include <vector>

// QPointer turns null when the form is destroyed, so CreaFImpresora then builds a new one.
QPointer<TFImpresora> FImpresora;

namespace {

const char* const Almacen = "Impresos.dat";

QString rutaAlmacen()
{
    // The two parts are joined with no separator added, so the file lands inside the folder only
    // when DirDatos already ends in one.
    return DirDatos + QString::fromLatin1(Almacen);
}

// Set by FijaListaImpresoras; while empty, the system's printer list and default are used.
std::function<QStringList()> listaPrueba;
std::function<QString()> defectoPrueba;
// The printer picked in the dialog; ImpresoraActual ignores it once the name is no longer in the
// list.
QString impresoraElegida;

// The preview's "Imprimir": the print dialog with the printer and copies
// only, then the pages on that printer.
void imprimeDesdeVista(const nrv::report::PreparedReport& paginas, QWidget*)
{
    // When Modal() reports that the shared form is already running modally, the preview's request
    // shows and prints nothing.
    TFImpresora* f = CreaFImpresora();
    if (f->Modal())
        return;
    f->SoloImpresora = true;
    // Puts SoloImpresora back on every exit, exceptions included, so the next ordinary show has
    // "Pantalla" again.
    const auto fin = qScopeGuard([f] { f->SoloImpresora = false; });
    // Only the printer path prints here, with the copies typed in the dialog.
    if (f->ShowModal() == nrv::mrOk && f->Destino)
        ImprimePaginas(paginas, ImpresoraActual(), f->Copias);
}

// Runs during static initialisation, so the preview's print action goes through this dialog before
// any report is previewed.
[[maybe_unused]] const bool vistaConDialogo = [] {
    nrv::report::PreparedReport::setPreviewPrintAction(&imprimeDesdeVista);
    return true;
}();

// The store as last read: the file's bytes and the store decoded from them.
// Every read compares the file's bytes again, so a store written here or by
// another workstation is decoded anew.
struct AlmacenLeido {
    QByteArray bytes;
    std::unique_ptr<nrv::TVXStreams> almacen;
};

nrv::TVXStreams& AlmacenActual()
{
    static AlmacenLeido leido;
    // The file is read on every call, but the store is decoded only when there is no store yet or
    // the bytes differ from the last decode.
    QByteArray bytes = nrv::TVXStreams::FileBytes(rutaAlmacen());
    if (!leido.almacen || leido.bytes != bytes) {
        auto almacen = std::make_unique<nrv::TVXStreams>();
        QBuffer b(&bytes);
        b.open(QIODevice::ReadOnly);
        almacen->LoadFromStream(&b);
        // The bytes are moved into the cache only after the buffer has finished reading them.
        leido = {std::move(bytes), std::move(almacen)};
    }
    return *leido.almacen;
}

// The template these bytes hold, decoded once while they are among the last
// few read.
nrv::report::ReportTemplate Plantilla(const QByteArray& bytes)
{
    // Holds up to 16 byte/template pairs, searched in order. A hit does not move its entry, so the
    // oldest entry is dropped first: after 16 distinct templates, a 17th evicts the first one
    // decoded.
    static std::vector<std::pair<QByteArray, nrv::report::ReportTemplate>> leidas;
    for (const auto& l : leidas)
        if (l.first == bytes)
            return l.second;
    nrv::report::ReportTemplate t = nrv::report::ReportTemplate::fromJson(bytes);
    if (leidas.size() >= 16)
        leidas.erase(leidas.begin());
    leidas.emplace_back(bytes, t);
    return t;
}

} // namespace

void LeeImpreso(const QString& Nombre, nrv::report::Report& Report)
{
    try {
        // An empty read-write buffer that GetStream fills; its data() then holds the template's
        // bytes.
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        AlmacenActual().GetStream(Nombre, &stream);
        Report.setTemplate(Plantilla(stream.data()));
    } catch (const std::exception& e) {
        // The message is shown here and the exception is raised again, so callers still see the
        // failure.
        nrv::ShowMessage(QStringLiteral("Error leyendo impreso: ") + nrv::ExceptionText(e));
        throw;
    }
}

void GuardaImpreso(const QString& Nombre, nrv::report::Report& Report)
{
    try {
        nrv::TVXStreams almacen;
        const QString ruta = rutaAlmacen();
        // Loads the current file directly rather than through AlmacenActual's cache; a missing
        // file starts an empty store.
        if (nrv::pathExists(ruta))
            almacen.LoadFromFile(ruta);
        // The old stream is removed before AddStream, so the name is left with one stream.
        if (almacen.StreamList().IndexOf(Nombre) >= 0)
            almacen.RemoveStream(Nombre);
        QByteArray bytes = Report.saveToStream();
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        almacen.AddStream(Nombre, &stream);
        // The file's bytes change, so the next AlmacenActual call decodes the store again.
        almacen.SaveToFile(ruta);
        nrv::ShowMessage(almacen.StreamList().Text());
    } catch (const std::exception& e) {
        nrv::ShowMessage(QStringLiteral("Error guardando impreso: ") + nrv::ExceptionText(e));
        throw;
    }
}

bool VariablesInforme(const QString& Nombre, nrv::report::Value& Valor)
{
    if (!Config)
        return false;
    // Names are upper-cased first, so "mes" and "Mes" give the same value.
    const QString n = Nombre.toUpper();
    if (n == u"NUMEROFARMACIA")
        Valor = nrv::IntToStr(Config->NumeroFarmacia);
    else if (n == u"NOMBREFARMACIA")
        Valor = Config->Nombre;
    else if (n == u"TELFARMACIA")
        Valor = Config->Telefono;
    else if (n == u"DIRFARMACIA")
        Valor = Config->Direccion;
    else if (n == u"NIFFARMACIA")
        Valor = Config->NIF;
    else if (n == u"CPFARMACIA")
        Valor = Config->CodigoPostal;
    else if (n == u"POBLACIONFARMACIA")
        Valor = Config->Poblacion;
    else if (n == u"MONEDA")
        Valor = QString(Config->Moneda);
    else if (n == u"MONEDAFORMATO")
        Valor = Config->MonedaFormato;
    else if (n == u"MES")
        Valor = Config->sMes();
    else if (n == u"ENTREGA")
        Valor = int(Config->Entrega);
    else
        return false;
    return true;
}

QStringList NombresVariablesInforme(const QStringList& Propias)
{
    // Own names come first, and each common name is added unless already present in any letter
    // case. Example: Propias {"mes"} gives "mes" followed by the ten other names, with MES
    // skipped.
    QStringList nombres = Propias;
    for (const char* n : {"NUMEROFARMACIA", "NOMBREFARMACIA", "TELFARMACIA", "DIRFARMACIA", "NIFFARMACIA", "CPFARMACIA",
                          "POBLACIONFARMACIA", "MONEDA", "MONEDAFORMATO", "MES", "ENTREGA"})
        if (!nombres.contains(QLatin1String(n), Qt::CaseInsensitive))
            nombres << QLatin1String(n);
    return nombres;
}

QString ImpresoraPDF()
{
    return QStringLiteral("Archivo PDF");
}

QStringList ListaImpresoras()
{
    QStringList lista = listaPrueba ? listaPrueba() : QPrinterInfo::availablePrinterNames();
    // An empty list gets the PDF entry, so the combo box always has at least one item.
    if (lista.isEmpty())
        lista << ImpresoraPDF();
    return lista;
}

QString ImpresoraActual()
{
    const QStringList lista = ListaImpresoras();
    // The chosen name counts only while it is still in the current list.
    if (!impresoraElegida.isEmpty() && lista.contains(impresoraElegida))
        return impresoraElegida;
    QString defecto;
    // Once a test has set either function, the system default is not consulted, and a missing
    // default function means no default.
    if (defectoPrueba || listaPrueba)
        defecto = defectoPrueba ? defectoPrueba() : QString();
    else
        defecto = QPrinterInfo::defaultPrinterName();
    // With no default and only the PDF entry listed, that entry is current; otherwise an empty
    // default gives an empty name.
    if (defecto.isEmpty() && lista == QStringList{ImpresoraPDF()})
        return ImpresoraPDF();
    return defecto;
}

bool ImprimePaginas(const nrv::report::PreparedReport& Paginas, const QString& Impresora, int Copias)
{
    if (Copias < 1) {
        Aviso(QStringLiteral("El número de copias debe ser mayor que cero."), QStringLiteral("Impresión"),
              {tdAceptar, tdStop});
        return false;
    }
    // The file dialog appears only while NRV_PRINT_TO_PDF is unset or empty; otherwise the PDF
    // entry goes to print() like any printer name.
    if (Impresora == ImpresoraPDF() && qEnvironmentVariableIsEmpty("NRV_PRINT_TO_PDF")) {
        const QString ruta = nrv::report::PreparedReport::askPdfPath(QStringLiteral("Imprimir en archivo PDF"));
        if (ruta.isEmpty())
            return false;
        return Paginas.printToPdf(ruta, Copias);
    }
    return Paginas.print(Impresora, Copias);
}

void FijaImpresoraActual(const QString& Nombre)
{
    impresoraElegida = Nombre;
}

void FijaListaImpresoras(std::function<QStringList()> lista, std::function<QString()> porDefecto)
{
    listaPrueba = std::move(lista);
    defectoPrueba = std::move(porDefecto);
    // Clears the chosen printer so that a name from the previous list does not carry over.
    impresoraElegida.clear();
}

TFImpresora* CreaFImpresora()
{
    return CreaFormulario(FImpresora);
}

TFImpresora::TFImpresora(nrv::TComponent* owner) : TForm(owner)
{
    SetName(QStringLiteral("FImpresora"));
    SetCaption(QStringLiteral("Impresión"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    SetPosition(nrv::TPosition::poScreenCenter);
    SetKeyPreview(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);

    Panel2 = nrv::crea<QWidget>("Panel2", this);
    auto* g = new QHBoxLayout(Panel2);
    g->setContentsMargins(2, 2, 2, 2);
    auto* l1 = nrv::crea<QLabel>("Label1", QStringLiteral("Numero de Copias"), Panel2);
    ECopias = nrv::crea<QLineEdit>("ECopias", Panel2);
    // Negative and zero counts get past the validator; ImprimePaginas then rejects anything below
    // one with a warning.
    ECopias->setValidator(new QIntValidator(-9999, 9999, ECopias));
    ECopias->setAlignment(Qt::AlignRight);
    ECopias->setFixedWidth(ECopias->fontMetrics().horizontalAdvance(QStringLiteral("-9999")) + 16);
    ECopias->setText(QStringLiteral("1"));
    auto* l2 = nrv::crea<QLabel>("Label2", QStringLiteral("Imrpimir en:"), Panel2);
    cbImpresoras = nrv::crea<QComboBox>("cbImpresoras", Panel2);
    // As wide as the longest printer name.
    cbImpresoras->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    g->addWidget(l1);
    g->addWidget(ECopias);
    g->addWidget(l2);
    g->addWidget(cbImpresoras, 1);
    root->addWidget(Panel2);

    Panel1 = nrv::crea<QWidget>("Panel1", this);
    auto* b = new QHBoxLayout(Panel1);
    b->setContentsMargins(2, 2, 2, 2);
    BImpresora = nrv::crea<QPushButton>("BImpresora", QStringLiteral("&Impresora"), Panel1);
    QFont negrita = BImpresora->font();
    negrita.setBold(true);
    BImpresora->setFont(negrita);
    // The default button, so Enter in the dialog presses "Impresora".
    BImpresora->setDefault(true);
    BPantalla = nrv::crea<QPushButton>("BPantalla", QStringLiteral("&Pantalla"), Panel1);
    BCancelar = nrv::crea<QPushButton>("BCancelar", QStringLiteral("&Cancelar"), Panel1);
    b->addWidget(BImpresora);
    b->addWidget(BPantalla);
    b->addWidget(BCancelar);
    root->addWidget(Panel1);
    // Sized to its labels and printer names, which Linux fonts make wider.
    root->setSizeConstraint(QLayout::SetFixedSize);
    construyeDiseno();
}

// The template designer is reached through the pop-up menu or the hidden buttons.
void TFImpresora::construyeDiseno()
{
    PopupMenu = nrv::crea<QMenu>("PopupMenu", this);
    MDisena = nrv::accion(PopupMenu, "MDisena", QStringLiteral("&Diseña"));
    MGuarda = nrv::accion(PopupMenu, "MGuarda", QStringLiteral("&Guarda"));
    Button1 = nrv::crea<QPushButton>("Button1", QStringLiteral("Diseña"), this);
    // Hidden buttons wired to the same handlers as the menu's two actions.
    Button1->setVisible(false);
    Button2 = nrv::crea<QPushButton>("Button2", QStringLiteral("Guarda"), this);
    Button2->setVisible(false);

    nrv::conecta(BImpresora, &QPushButton::clicked, this, &TFImpresora::BImpresoraClick);
    nrv::conecta(BPantalla, &QPushButton::clicked, this, &TFImpresora::BPantallaClick);
    connect(BCancelar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
    // Enter in the copies presses the default button "Impresora".
    nrv::conecta(cbImpresoras, &QComboBox::activated, this, &TFImpresora::cbImpresorasChange);
    nrv::conecta(MDisena, &QAction::triggered, this, &TFImpresora::MDisenaClick);
    nrv::conecta(MGuarda, &QAction::triggered, this, &TFImpresora::MGuardaClick);
    nrv::conecta(Button1, &QPushButton::clicked, this, &TFImpresora::MDisenaClick);
    nrv::conecta(Button2, &QPushButton::clicked, this, &TFImpresora::MGuardaClick);
}

void TFImpresora::FormCreate()
{
    // Informe is set only for the length of a print call.
    Informe = nullptr;
    Teclas.clear();
}

void TFImpresora::FormShow()
{
    // Blocks the combo box's signals while it is refilled and positioned, so cbImpresorasChange
    // does not run.
    QSignalBlocker bloqueo(cbImpresoras);
    cbImpresoras->clear();
    const QStringList lista = ListaImpresoras();
    cbImpresoras->addItems(lista);
    // Starts with no selection, so a failed lookup leaves nothing selected.
    cbImpresoras->setCurrentIndex(-1);
    // The index saved by ActualizaIndicadores; 0 is not accepted and falls through to the current
    // printer. Example: with 3 printers, a saved 2 selects the third and makes it current, while 0
    // or 5 looks up ImpresoraActual instead.
    const int n = Config ? Config->Impresora : 0;
    bool bien = false;
    if (n >= 1 && n <= lista.size() - 1) {
        cbImpresoras->setCurrentIndex(n);
        FijaImpresoraActual(lista.at(n));
        bien = true;
    } else {
        const int i = lista.indexOf(ImpresoraActual());
        if (i >= 0) {
            cbImpresoras->setCurrentIndex(i);
            bien = true;
        }
    }
    BPantalla->setVisible(!SoloImpresora);
    // With no printer selected, "Impresora" is disabled and focus goes to "Pantalla";
    // ActualizaIndicadores enables it again when the form closes.
    if (!bien) {
        BImpresora->setEnabled(false);
        BPantalla->setFocus();
        return;
    }
    if (ECopias->isEnabled() && ECopias->isVisible())
        ECopias->setFocus();
    else
        BImpresora->setFocus();
}

void TFImpresora::FormClose(nrv::TCloseAction&)
{
    // Runs on every close, "Cancelar" included, so the copies and the printer index are saved
    // either way.
    ActualizaIndicadores();
}

void TFImpresora::ActualizaIndicadores()
{
    QString texto = ECopias->text();
    // Dots are stripped before parsing, so "1.000" reads as 1000; text that does not parse gives
    // 0.
    texto.remove(u'.');
    Copias = nrv::StrToIntDef(texto.trimmed(), 0);
    if (Config)
        Config->Impresora = cbImpresoras->currentIndex();
    // Re-enables the controls so the next show starts with them all enabled.
    BImpresora->setEnabled(true);
    ECopias->setEnabled(true);
    BPantalla->setEnabled(true);
    cbImpresoras->setEnabled(true);
}

void TFImpresora::BImpresoraClick()
{
    Destino = true;
    ActualizaIndicadores();
    SetModalResult(nrv::mrOk);
}

void TFImpresora::BPantallaClick()
{
    Destino = false;
    ActualizaIndicadores();
    SetModalResult(nrv::mrOk);
}

void TFImpresora::cbImpresorasChange(int index)
{
    if (index >= 0 && index < cbImpresoras->count())
        FijaImpresoraActual(cbImpresoras->itemText(index));
}

void TFImpresora::FormKeyPress(QKeyEvent* event, bool&)
{
    const int k = event->key();
    if (k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Shift || k == Qt::Key_Meta || k == Qt::Key_AltGr)
        return; // a modifier alone neither types nor breaks the code
    const auto mods = event->modifiers();
    // Keys accumulate only while Control and Alt are both held, and any other key clears the
    // buffer. Typing Q, W and Z that way makes Teclas contain "QWZ" and pops the menu. Teclas
    // keeps growing, so each further Ctrl+Alt key pops it again.
    if ((mods & Qt::ControlModifier) && (mods & Qt::AltModifier)) {
        // Qt's special keys have codes above 0xFFFF and are not appended.
        if (k > 0 && k < 0xFFFF)
            Teclas += QChar(k);
        if (Teclas.contains(QStringLiteral("QWZ")))
            MuestraMenu();
    } else {
        Teclas.clear();
    }
}

void TFImpresora::MuestraMenu()
{
    UltimoMenu = mapToGlobal(QPoint(0, 0)) + QPoint(60, 40);
    ++MenusMostrados;
    PopupMenu->popup(UltimoMenu);
}

namespace {

// Asks for a name ("Nombre del Impreso") and stores the report under it; an
// empty answer stores nothing.
void guardaConNombre(nrv::report::Report& informe)
{
    const QString nombre = nrv::InputBox(QStringLiteral("Nombre del Impreso"), QString(), QString());
    if (!nombre.isEmpty())
        GuardaImpreso(nombre, informe);
}

} // namespace

void TFImpresora::MDisenaClick()
{
    // Does nothing outside the print calls, where Informe is null; the designer saves through
    // guardaConNombre.
    if (Informe)
        Informe->design(this, &guardaConNombre);
}

void TFImpresora::MGuardaClick()
{
    if (Informe)
        guardaConNombre(*Informe);
}

bool TFImpresora::Imprimir(nrv::report::Report& Report)
{
    // Set for the whole loop so the hidden menu's design and save act on this report; it is
    // cleared on both normal and exceptional exit.
    Informe = &Report;
    try {
        for (;;) {
            if (ShowModal() == nrv::mrCancel)
                break;
            // Prepared again on each pass, so changes made in the designer are used.
            Report.prepare();
            if (Destino)
                ImprimePaginas(Report.prepared(), ImpresoraActual(), Copias);
            else
                Report.showPrepared(this);
        }
    } catch (...) {
        Informe = nullptr;
        throw;
    }
    Informe = nullptr;
    return true;
}

bool TFImpresora::Imprimir(const QString& Nombre, nrv::report::Report& Report)
{
    LeeImpreso(Nombre, Report);
    return Imprimir(Report);
}

bool TFImpresora::ImprimirSinPreguntar(const QString& Nombre, nrv::report::Report& Report)
{
    // No dialog is shown: one copy goes to ImpresoraActual, and the function returns true whatever
    // ImprimePaginas reports.
    LeeImpreso(Nombre, Report);
    Informe = &Report;
    try {
        Report.prepare();
        ImprimePaginas(Report.prepared(), ImpresoraActual(), 1);
    } catch (...) {
        Informe = nullptr;
        throw;
    }
    Informe = nullptr;
    return true;
}

/*
 * Builds the settings dialog as three tab pages of labelled controls in grids and moves values
 * between those controls and Config. FormShow refills the printer list from the static hook and
 * calls BLeeClick, which re-reads Config and fills every control. aplica checks the entries,
 * copies every control into Config, writes it and refills the controls; BAplicar calls it alone,
 * and BEscribe also closes the dialog on success. The printer list and current printer come only
 * through two static function objects, which stay empty until someone assigns them. The "..."
 * button bypasses all this: it stores the data directory alone, writes the registry and ends the
 * application.
 */
#include "data/Configura.h"

#include "common/Config.h"
#include "common/ControlUsu.h"
#include "common/Funciones.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/FormKit.h"
#include "platform/Text1252.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

// The hooks start empty, so FormShow lists no printers until they are assigned.
QPointer<TFConfig> FConfig;
std::function<QStringList()> TFConfig::ListaImpresoras;
std::function<QString()> TFConfig::ImpresoraActual;

namespace {

QLineEdit* edit(QWidget* parent, const char* name, int letras)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // The minimum width is measured in average characters of the edit's own font. For example, 48
    // gives room for about 48 letters.
    e->setMinimumWidth(e->fontMetrics().averageCharWidth() * letras);
    return e;
}

QCheckBox* casilla(QWidget* parent, const char* name, const char* texto = "")
{
    auto* c = new QCheckBox(QString::fromUtf8(texto), parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// Label and control on the next row of a page.
void fila(QGridLayout* g, const char* etiqueta, QWidget* w)
{
    // Each call appends at the current row count. The label is the control's buddy, so its
    // mnemonic moves focus to the control.
    const int row = g->rowCount();
    auto* l = new QLabel(QString::fromUtf8(etiqueta), w->parentWidget());
    l->setBuddy(w);
    g->addWidget(l, row, 0);
    g->addWidget(w, row, 1, Qt::AlignLeft);
}

// This variant places a whole layout, such as an edit with its button or a radio row, and makes
// the label's buddy one widget inside it.
void fila(QGridLayout* g, const char* etiqueta, QLayout* l, QWidget* buddy)
{
    const int row = g->rowCount();
    auto* lb = new QLabel(QString::fromUtf8(etiqueta), buddy->parentWidget());
    lb->setBuddy(buddy);
    g->addWidget(lb, row, 0);
    g->addLayout(l, row, 1);
}

QGridLayout* pagina(QTabWidget* tabs, const char* name, const char* titulo, QWidget*& w)
{
    w = new QWidget(tabs);
    w->setObjectName(QString::fromLatin1(name));
    auto* g = new QGridLayout(w);
    // Column 1 holds the controls and takes all extra width. Column 0 keeps the labels at their
    // natural width.
    g->setColumnStretch(1, 1);
    tabs->addTab(w, QString::fromUtf8(titulo));
    return g;
}

} // namespace

TNumeroFarmacia::TNumeroFarmacia(QWidget* parent) : QSpinBox(parent)
{
    // Any non-negative int is accepted. The prefix and suffix frame the number, and there are no
    // arrow buttons.
    setRange(0, INT_MAX);
    setPrefix(QStringLiteral("VE-"));
    setSuffix(QStringLiteral("-F"));
    setButtonSymbols(QAbstractSpinBox::NoButtons);
}

QString TNumeroFarmacia::textFromValue(int value) const
{
    // Pads to at least four digits: 7 shows as VE-0007-F, while 12345 shows in full as VE-12345-F.
    return QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0'));
}

TFConfig::TFConfig(nrv::TComponent* owner) : TForm(owner)
{
    SetName(QStringLiteral("FConfig"));
    SetCaption(QStringLiteral("Configuración"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    PageControl = nrv::crea<QTabWidget>("PageControl", this);
    construyePersonales();
    construyePrograma();
    construyeImpresion();

    BAplicar = nrv::boton(this, "BAplicar", QStringLiteral("A&plicar"));
    BEscribe = nrv::boton(this, "BEscribe", QStringLiteral("&Aceptar"));
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(BAplicar);
    botones->addWidget(BEscribe);
    auto* root = new QVBoxLayout(this);
    root->addWidget(PageControl);
    root->addLayout(botones);
    // SetFixedSize sizes the dialog to the layout's size hint and stops the user from resizing it.
    root->setSizeConstraint(QLayout::SetFixedSize);

    nrv::conecta(BAplicar, &QPushButton::clicked, this, &TFConfig::BAplicarClick);
    nrv::conecta(BEscribe, &QPushButton::clicked, this, &TFConfig::BEscribeClick);
    nrv::conecta(sbBuscarDatos, &QToolButton::clicked, this, &TFConfig::sbBuscarDatosClick);
    // Only clicks on chkSeguro update chkLog's enabled state. The initial state is set in
    // FormShow.
    connect(chkSeguro, &QCheckBox::clicked, this, [this](bool on) { chkLog->setEnabled(on); });
}

void TFConfig::construyePersonales()
{
    QGridLayout* g = pagina(PageControl, "tabPersonales", "Datos Personales", tabPersonales);
    ENombre = edit(tabPersonales, "ENombre", 48);
    ENF = nrv::crea<TNumeroFarmacia>("ENF", tabPersonales);
    ENF->setMinimumWidth(ENF->fontMetrics().averageCharWidth() * 14);
    ECIF = edit(tabPersonales, "ECIF", 12);
    EDireccion = edit(tabPersonales, "EDireccion", 48);
    ECodigoPostal = edit(tabPersonales, "ECodigoPostal", 8);
    EPoblacion = edit(tabPersonales, "EPoblacion", 30);
    ETelefono = edit(tabPersonales, "ETelefono", 16);
    fila(g, "Nombre:", ENombre);
    fila(g, "Num. Farmacia:", ENF);
    fila(g, "C.I.F.:", ECIF);
    fila(g, "Dirección:", EDireccion);
    fila(g, "Código Postal:", ECodigoPostal);
    fila(g, "Población:", EPoblacion);
    fila(g, "Teléfono:", ETelefono);
    // The stretch row below the last one keeps the rows packed at the top of the page.
    g->setRowStretch(g->rowCount(), 1);
}

void TFConfig::construyePrograma()
{
    QGridLayout* g = pagina(PageControl, "tabPrograma", "Programa", tabPrograma);
    cbMoneda = nrv::crea<QComboBox>("cbMoneda", tabPrograma);
    cbMoneda->addItems({QStringLiteral("Peseta"), QStringLiteral("Euro")});
    EFormatoMoneda = edit(tabPrograma, "EFormatoMoneda", 10);
    EMesActual = edit(tabPrograma, "EMesActual", 10);
    EEntregaActual = nrv::crea<QSpinBox>("EEntregaActual", tabPrograma);
    // The delivery is a single digit, 0 to 9.
    EEntregaActual->setRange(0, 9);
    EEntregaActual->setButtonSymbols(QAbstractSpinBox::NoButtons);
    EEntregaActual->setMinimumWidth(EEntregaActual->fontMetrics().averageCharWidth() * 4);
    EDisco = edit(tabPrograma, "EDisco", 36);
    CDisco = edit(tabPrograma, "CDisco", 36);
    EDDatos = edit(tabPrograma, "EDDatos", 36);
    // Read-only because the directory changes only through the "..." button, which also checks it.
    EDDatos->setReadOnly(true);
    sbBuscarDatos = nrv::crea<QToolButton>("sbBuscarDatos", tabPrograma);
    sbBuscarDatos->setText(QStringLiteral("..."));
    chkSeguro = casilla(tabPrograma, "chkSeguro");
    chkLog = casilla(tabPrograma, "chkLog");
    rbNormal = nrv::crea<QRadioButton>("rbNormal", QStringLiteral("Normal"), tabPrograma);
    rbTAIR = nrv::crea<QRadioButton>("rbTAIR", QStringLiteral("T.A.I.R."), tabPrograma);
    // The group makes the two radio buttons exclusive. Its parent is the dialog, not the page.
    auto* formato = new QButtonGroup(this);
    formato->addButton(rbNormal);
    formato->addButton(rbTAIR);
    chkLeerTAIR = casilla(tabPrograma, "chkLeerTAIR");
    chkTAIRNulo = casilla(tabPrograma, "chkTAIRNulo");
    chkBloquea5 = casilla(tabPrograma, "chkBloquea5");
    fila(g, "Moneda:", cbMoneda);
    fila(g, "Formato Moneda:", EFormatoMoneda);
    fila(g, "Mes actual:", EMesActual);
    fila(g, "Entrega actual:", EEntregaActual);
    fila(g, "Ruta copia seg.:", EDisco);
    fila(g, "Ruta disquete.:", CDisco);
    auto* datos = new QHBoxLayout;
    datos->addWidget(EDDatos, 1);
    datos->addWidget(sbBuscarDatos);
    fila(g, "Dir. datos:", datos, EDDatos);
    fila(g, "Usar Claves:", chkSeguro);
    fila(g, "Guardar accesos:", chkLog);
    auto* radios = new QHBoxLayout;
    radios->addWidget(rbNormal);
    radios->addWidget(rbTAIR);
    radios->addStretch();
    fila(g, "Formato del Disco:", radios, rbNormal);
    fila(g, "Leer T.A.I.R.:", chkLeerTAIR);
    fila(g, "Permite T.A.I.R. nulo:", chkTAIRNulo);
    fila(g, "Bloquear 500000:", chkBloquea5);
    g->setRowStretch(g->rowCount(), 1);
}

void TFConfig::construyeImpresion()
{
    QGridLayout* g = pagina(PageControl, "tabImpresion", "Impresión", tabImpresion);
    cbImpresoras = nrv::crea<QComboBox>("cbImpresoras", tabImpresion);
    cbImpresoras->setMinimumWidth(cbImpresoras->fontMetrics().averageCharWidth() * 36);
    // The printer label and combo each span both columns. They take rows 0 and 1, so the fila call
    // below lands on the next row.
    g->addWidget(nrv::etiqueta(tabImpresion, QStringLiteral("Impresora por defecto"), cbImpresoras), 0, 0, 1, 2);
    g->addWidget(cbImpresoras, 1, 0, 1, 2);
    EPuertoImp = edit(tabImpresion, "EPuertoImp", 20);
    fila(g, "Pto. imp. matricial:", EPuertoImp);
    chkImpMatricial = casilla(tabImpresion, "chkImpMatricial", "Tiras en imp. matricial");
    chkImprimirEtiqueta = casilla(tabImpresion, "chkImprimirEtiqueta", "Etiqueta Disco");
    chkTREnImpresos = casilla(tabImpresion, "chkTREnImpresos", "T.R. en Impresos");
    for (QCheckBox* c : {chkImpMatricial, chkImprimirEtiqueta, chkTREnImpresos})
        g->addWidget(c, g->rowCount(), 0, 1, 2);
    g->setRowStretch(g->rowCount(), 1);
}

void TFConfig::FormShow()
{
    PageControl->setCurrentIndex(0);
    cbImpresoras->clear();
    // The printers are reloaded on every showing before BLeeClick, so SeleccionaImpresora indexes
    // the current list.
    if (ListaImpresoras)
        cbImpresoras->addItems(ListaImpresoras());
    BLeeClick();
    // BLeeClick sets chkLog's checked state but not whether it is enabled, so that is taken here
    // from the stored Seguridad.
    chkLog->setEnabled(Config->Seguridad);
}

void TFConfig::BLeeClick()
{
    Config->Lee();
    ENombre->setText(Config->Nombre);
    ENF->setValue(Config->NumeroFarmacia);
    ECIF->setText(Config->NIF);
    EDireccion->setText(Config->Direccion);
    ECodigoPostal->setText(Config->CodigoPostal);
    EPoblacion->setText(Config->Poblacion);
    ETelefono->setText(Config->Telefono);
    // iMoneda true selects index 1 (Euro), and false selects 0 (Peseta).
    cbMoneda->setCurrentIndex(Config->iMoneda() ? 1 : 0);
    EFormatoMoneda->setText(Config->MonedaFormato);
    EMesActual->setText(MesAStr(Config->Mes));
    EEntregaActual->setValue(Config->Entrega);
    EDisco->setText(Config->Disco);
    CDisco->setText(Config->cDisco);
    EDDatos->setText(Config->Datos);
    chkSeguro->setChecked(Config->Seguridad);
    chkLog->setChecked(Config->RegistraUsuarios);
    (Config->FormatoDisco == 1 ? rbTAIR : rbNormal)->setChecked(true);
    chkLeerTAIR->setChecked(Config->LeerTAIR);
    chkTAIRNulo->setChecked(Config->PermiteTAIRNulo);
    chkBloquea5->setChecked(Config->Bloqueado5);
    EPuertoImp->setText(Config->PuertoImpresora);
    chkImpMatricial->setChecked(Config->ImpresoraMatricial);
    chkImprimirEtiqueta->setChecked(Config->EtiquetaDisco);
    chkTREnImpresos->setChecked(Config->TREnImpresos);
    // Long texts show from their beginning.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        e->home(false);
    // Any exception from printer selection is swallowed, so filling the form still completes.
    try {
        SeleccionaImpresora();
    } catch (...) {
    }
}

void TFConfig::SeleccionaImpresora()
{
    // A stored index from 1 to count-1 is used directly. 0 or an out-of-range index falls back to
    // the current printer found by name. A missing hook or an unknown name gives -1, which means
    // no selection. A stored 0 therefore never selects the first entry directly.
    const int n = Config->Impresora;
    if (n >= 1 && n < cbImpresoras->count()) {
        cbImpresoras->setCurrentIndex(n);
        return;
    }
    cbImpresoras->setCurrentIndex(ImpresoraActual ? cbImpresoras->findText(ImpresoraActual()) : -1);
}

void TFConfig::BAplicarClick()
{
    aplica();
}

bool TFConfig::aplica()
{
    // Every entry is checked before anything is assigned: a refused one
    // leaves the settings as they were, in memory and on disk.
    const std::int32_t mes = StrAMes(EMesActual->text());
    const std::pair<const char*, QLineEdit*> textos[] = {{"Nombre:", ENombre},
                                                         {"C.I.F.:", ECIF},
                                                         {"Dirección:", EDireccion},
                                                         {"Código Postal:", ECodigoPostal},
                                                         {"Población:", EPoblacion},
                                                         {"Teléfono:", ETelefono},
                                                         {"Formato Moneda:", EFormatoMoneda},
                                                         {"Ruta copia seg.:", EDisco},
                                                         {"Ruta disquete.:", CDisco},
                                                         {"Dir. datos:", EDDatos},
                                                         {"Pto. imp. matricial:", EPuertoImp}};
    // At the first text Windows-1252 cannot hold, the message names its label without the colon
    // ("Nombre:" becomes "Nombre") and nothing is assigned.
    for (const auto& [etiqueta, e] : textos) {
        if (!nrv::fitsCp1252(e->text())) {
            nrv::MessageDlg(QStringLiteral("\"%1\" tiene caracteres que no se pueden guardar")
                                .arg(QString::fromUtf8(etiqueta).chopped(1)),
                            nrv::TMsgDlgType::mtError, nrv::mbOK);
            return false;
        }
    }

    // Logins are turned on only while some user can administer users.
    if (chkSeguro->isChecked() && !Config->Seguridad && !TFControlUsu::PuedenUsarseClaves())
        return false;

    Config->Nombre = ENombre->text();
    Config->Telefono = ETelefono->text();
    Config->NumeroFarmacia = ENF->value();
    Config->NIF = ECIF->text();
    Config->Direccion = EDireccion->text();
    // Only the postal code and the two paths are cut to TConfig's limits. Other texts are stored
    // whole.
    Config->CodigoPostal = ECodigoPostal->text().left(TConfig::MaxCodigoPostal);
    Config->Poblacion = EPoblacion->text();
    // Index 0 stores 'P', and any other index stores 'E'.
    Config->Moneda = cbMoneda->currentIndex() == 0 ? QLatin1Char('P') : QLatin1Char('E');
    Config->MonedaFormato = EFormatoMoneda->text();
    Config->Mes = mes;
    Config->Entrega = EEntregaActual->value();
    Config->Disco = EDisco->text().left(TConfig::MaxDisco);
    Config->cDisco = CDisco->text().left(TConfig::MaxDisco);
    Config->Datos = EDDatos->text();
    Config->FormatoDisco = rbTAIR->isChecked() ? 1 : 0;
    Config->LeerTAIR = chkLeerTAIR->isChecked();
    Config->PermiteTAIRNulo = chkTAIRNulo->isChecked();
    Config->Bloqueado5 = chkBloquea5->isChecked();
    Config->TREnImpresos = chkTREnImpresos->isChecked();
    Config->EtiquetaDisco = chkImprimirEtiqueta->isChecked();
    // No selection (-1) is stored as 0, which SeleccionaImpresora later treats as "use the current
    // printer".
    Config->Impresora = qMax(cbImpresoras->currentIndex(), 0);
    Config->ImpresoraMatricial = chkImpMatricial->isChecked();
    Config->PuertoImpresora = EPuertoImp->text();
    Config->Seguridad = chkSeguro->isChecked();
    Config->RegistraUsuarios = chkLog->isChecked();
    // Writing, then re-reading, makes the controls show what Config holds after Escribe, including
    // anything Escribe derives.
    Config->Escribe();
    BLeeClick();
    return true;
}

void TFConfig::BEscribeClick()
{
    // When aplica refuses an entry, the dialog stays open with the entries as typed.
    if (aplica())
        SetModalResult(nrv::mrOk);
}

void TFConfig::sbBuscarDatosClick()
{
    // An empty result means the choice was cancelled, and nothing changes.
    QString dir = EligeDir();
    if (dir.isEmpty())
        return;
    // The trailing separator lets the file name be appended, and the path is stored with it.
    dir = nrv::withSlash(dir);
    if (!nrv::pathExists(dir + QStringLiteral("recetas.db"))) {
        nrv::MessageDlg(QStringLiteral("El directorio '") + dir + QStringLiteral("' no es correcto!"),
                        nrv::TMsgDlgType::mtError, nrv::mbOK);
        return;
    }
    EDDatos->setText(dir);
    // Only Datos is stored and written to the registry. Other edits in the dialog that were not
    // applied are lost when the application ends.
    Config->Datos = dir;
    Config->EscRegistro();
    nrv::MessageDlg(QStringLiteral("Es necesario volver a cargar la aplicación"), nrv::TMsgDlgType::mtInformation,
                    nrv::mbOK);
    nrv::Application->Terminate();
}

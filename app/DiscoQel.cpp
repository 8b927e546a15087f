/*
 * Writes the college file of a delivery and its validation file, and holds the window from which
 * the other methods of the same class read and compare such files. Showing the window starts a
 * short timer whose first tick opens the data files and counts the lines; hiding it closes them. A
 * write runs with an Ocupado in scope, so the buttons stay disabled and Progreso points at the
 * bar. EscribeDisco builds the whole college file in memory with ArmaDisco and writes it to a
 * temporary file. For the current month, EscribeDiscovalirec then writes the validation file,
 * moves the pending records into the history, and commits both files before its transaction.
 */
#include "app/DiscoQel.h"

#include "app/Fondo.h"
#include "common/Clave.h"
#include "common/Config.h"
#include "common/Funciones.h"
#include "common/Mensaje.h"
#include "data/Avisos.h"
#include "data/Datos.h"
#include "data/Espera.h"
#include "data/Estructuras.h"
#include "data/FicheroColegio.h"
#include "engine/Table.h"
#include "listings/Listados.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionText.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/FormKit.h"
#include "platform/Format.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <optional>
#include <vector>

using namespace campos;

// QPointer clears itself when the window is destroyed, so a null here means the window has to be
// created again.
QPointer<TFDiscoQel> FDiscoQel;

namespace {

// The main menu opens the window by its global name.
[[maybe_unused]] const TFondo::Creador registrado =
    TFondo::AsignaCarga(QStringLiteral("FDiscoQel"), &TFondo::CargaForm<&FDiscoQel>);

const QString kCaption = QStringLiteral("Disco Colegio");
const QString kZona = QStringLiteral("Genera Disco Colegio");
const QString kErrorFacturacion = QStringLiteral("Error generando fichero de facturación");
const QString kErrorValidacion = QStringLiteral("Error generando fichero de Validación de recetas");
// Both files end every line with CR LF, the last line included.
const QByteArray kFinLinea = QByteArrayLiteral("\r\n");

const TTDialogos kStop{tdAceptar, tdStop};

// Makes the temporary file of F beside its name and writes Bytes to it;
// the caller commits it, which renames it into place. False (its message
// shown with the reason, nothing left behind) when that fails, a link or a
// folder at the name included.
bool escribeTemporal(nrv::SafeFile& f, const QByteArray& bytes, const QString& error)
{
    try {
        f.open();
        f.write(bytes);
    } catch (const nrv::Exception& e) {
        f.cancel();
        Aviso(error + QStringLiteral("\r\n") + e.Message(), kCaption, kStop);
        return false;
    }
    return true;
}

// Renames the written temporary file of F into place. False (message shown)
// when that fails.
bool confirma(nrv::SafeFile& f, const QString& error)
{
    try {
        f.commit();
    } catch (const nrv::Exception& e) {
        Aviso(error + QStringLiteral("\r\n") + e.Message(), kCaption, kStop);
        return false;
    }
    return true;
}

// The disk label of the delivery, printed at once.
void ImprimeEtiqueta(std::int32_t Mes, std::int32_t Entrega)
{
    CreaFListados()->EtiquetaDisco(Mes, Entrega);
}

} // namespace

TFDiscoQel::TFDiscoQel(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FDiscoQel"));
    SetCaption(kCaption);
    SetKeyPreview(true);

    auto* raiz = new QVBoxLayout(this);
    auto* datos = new QGridLayout;
    datos->addWidget(new QLabel(QStringLiteral("Entrega:"), this), 0, 0);
    EEntrega = nrv::crea<QLineEdit>("EEntrega", this);
    // The validator allows one digit from 0 to 9, and EntregaDeLaVentana then accepts only 1 or 2.
    EEntrega->setMaxLength(1);
    EEntrega->setValidator(new QIntValidator(0, 9, EEntrega));
    datos->addWidget(EEntrega, 0, 1);
    datos->addWidget(new QLabel(QStringLiteral("Mes:"), this), 1, 0);
    LMes = nrv::crea<QLabel>("LMes", this);
    datos->addWidget(LMes, 1, 1);
    datos->addWidget(new QLabel(QStringLiteral("Recetas (entrega/totales):"), this), 2, 0);
    LRecetas = nrv::crea<QLabel>("LRecetas", this);
    datos->addWidget(LRecetas, 2, 1);
    raiz->addLayout(datos);

    // The status line and the bar share one place.
    auto* estado = estado_ = new QStackedLayout;
    // This text shows until AbreDatos replaces it once the data is open.
    PEstado = nrv::crea<QLabel>("PEstado", QStringLiteral("Canculando recetas..."), this);
    PEstado->setFrameShape(QFrame::Panel);
    PEstado->setFrameShadow(QFrame::Sunken);
    ProgressBar = nrv::crea<TBarraProgreso>("ProgressBar", this);
    ProgressBar->SetStep(1);
    estado->addWidget(PEstado);
    estado->addWidget(ProgressBar);
    raiz->addLayout(estado);

    auto* botones = new QHBoxLayout;
    auto boton = [&](QPushButton*& b, const char* nombre, const char* texto) {
        b = nrv::boton(this, nombre, QString::fromUtf8(texto));
        // Keeps each button from becoming the window's default button when it has focus.
        b->setAutoDefault(false);
        botones->addWidget(b);
    };
    boton(BGenera, "BGenera", "&Genera Disco");
    boton(BLee, "BLee", "&Lee Disco");
    boton(BCompara, "BCompara", "&Compara Disco");
    boton(SBSalir, "SBSalir", "&Salir");
    raiz->addLayout(botones);
    // The window takes the size its layout asks for and cannot be resized.
    raiz->setSizeConstraint(QLayout::SetFixedSize);
    nrv::conecta(BGenera, &QPushButton::clicked, this, &TFDiscoQel::BEscribeClick);
    nrv::conecta(BLee, &QPushButton::clicked, this, &TFDiscoQel::BLeeClick);
    nrv::conecta(BCompara, &QPushButton::clicked, this, &TFDiscoQel::BComparaClick);
    nrv::conecta(SBSalir, &QPushButton::clicked, this, &TFDiscoQel::SBSalirClick);

    Timer = nrv::crea<QTimer>("Timer", this);
    // FormShow starts the timer, so the data files are opened from the event loop once showing has
    // returned, not inside FormShow.
    Timer->setInterval(20);
    nrv::conecta(Timer, &QTimer::timeout, this, &TFDiscoQel::TimerTimer);
    EEntrega->setFocus();
}

TFDiscoQel::~TFDiscoQel() = default;

void TFDiscoQel::PonEstado(const QString& texto)
{
    PEstado->setText(texto);
    estado_->setCurrentWidget(PEstado);
}

void TFDiscoQel::FormShow()
{
    Timer->start();
    LMes->setText(MesAStr(Config->Mes));
    EEntrega->setText(nrv::FormatFloat(QStringLiteral(",0.;-,0."), Config->Entrega));
    EEntrega->setFocus();
}

void TFDiscoQel::TimerTimer()
{
    AbreDatos();
}

void TFDiscoQel::AbreDatos()
{
    // Stopped first so that a show opens the files once.
    Timer->stop();
    Datos->AbreFicheros();
    CalculaRecetas(Config->Mes, Config->Entrega);
    PonEstado(QStringLiteral("Disco de recetas."));
}

void TFDiscoQel::FormHide()
{
    Timer->stop();
    // Datos is checked because the data module may already be gone when the window hides.
    if (Datos)
        Datos->CierraFicheros();
}

void TFDiscoQel::FormKeyPress(QKeyEvent* event, bool& handled)
{
    if (event->key() == Qt::Key_Escape) {
        handled = true;
        Close();
    }
}

void TFDiscoQel::SBSalirClick()
{
    Close();
}

void TFDiscoQel::CalculaRecetas(std::int32_t Mes, std::int32_t Entrega)
{
    // A delivery of 0 counts no lines without asking the data module. With delivery 2 holding 37
    // of 120 lines, the label reads "37/120".
    numRecetasEntrega_ = Entrega != 0 ? Datos->NumeroRecetasME(Mes, Entrega) : 0;
    LRecetas->setText(nrv::FormatFloat(QStringLiteral(",0."), numRecetasEntrega_) + u'/' +
                      nrv::FormatFloat(QStringLiteral(",0."), Datos->NumeroRecetas()));
}

QString TFDiscoQel::EnCarpeta(const QString& Nombre)
{
    // The folder comes from the configured Windows-style path and is created when it is missing;
    // cleanPath drops doubled separators.
    const QString dir = nrv::fromWindowsPath(Config->cDisco);
    if (!nrv::DirectoryExists(dir))
        nrv::ForceDirectories(dir);
    return QDir::cleanPath(dir + u'/' + Nombre);
}

QString TFDiscoQel::NombreFichero(std::int32_t Mes, std::int32_t Entrega)
{
    return EnCarpeta(colegio::NombreDisco(Mes, Config->NumeroFarmacia, Entrega));
}

QString TFDiscoQel::NombFichValiRece(std::int32_t Mes, std::int32_t)
{
    // The validation file's name depends only on the month and the pharmacy; the delivery is
    // ignored.
    return EnCarpeta(colegio::NombreVali(Mes, Config->NumeroFarmacia));
}

bool TFDiscoQel::GeneraDiscoColegio(std::int32_t Mes, std::int32_t Entrega)
{
    fallido_ = false;
    // Returns false, with fallido_ still false, when the zone is refused or the delivery has no
    // lines.
    if (!PideZona(kZona))
        return false;
    const QString nombre = NombreFichero(Mes, Entrega);
    CalculaRecetas(Mes, Entrega);
    if (numRecetasEntrega_ == 0)
        return false;
    fallido_ = true; // until the writer is through
    fallido_ = !EscribeDisco(nombre, Mes, Entrega);
    return !fallido_;
}

bool TFDiscoQel::EntregaDeLaVentana(int& n)
{
    // Empty or unreadable text gives 0, which fails the 1 to 2 range check.
    n = nrv::StrToIntDef(EEntrega->text(), 0);
    if (n <= 0 || n > 2) {
        Aviso(QStringLiteral("El número de la entrega debe estar entre 1 y ") + QString::number(2),
              QStringLiteral("Error"), kStop);
        return false;
    }
    return true;
}

void TFDiscoQel::BEscribeClick()
{
    int n = 0;
    if (!EntregaDeLaVentana(n))
        return;
    // Generating needs a delivery already stored; BLeeClick requires the opposite before a read.
    if (!Datos->HayEntrega(n)) {
        Aviso(QStringLiteral("La entrega ") + EEntrega->text() + QStringLiteral(" no se ha efectuado"),
              QStringLiteral("Error"), kStop);
        return;
    }
    // MB_DEFBUTTON2 makes "No" the default answer.
    if (nrv::MessageBox(QStringLiteral("¿Esta seguro de querer generar el fichero de recetas?"),
                        QStringLiteral("Disco colegio"),
                        nrv::MB_YESNO | nrv::MB_ICONQUESTION | nrv::MB_DEFBUTTON2) != nrv::IDYES)
        return;

    // No second press while the files are written; the window's bar shows
    // the progress.
    bool ok = false;
    {
        Ocupado ocupado(this);
        ok = EscribeDisco(NombreFichero(Config->Mes, n), Config->Mes, n);
    }
    PonEstado(ok ? QStringLiteral("Fichero de recetas generado")
                 : QStringLiteral("No se ha generado el fichero de recetas."));
}

// Disables all four buttons, so Salir cannot close the window mid-write. It also hands the bar to
// Progreso and shows the bar in place of the status line. The destructor gives the buttons back
// but leaves the bar showing until PonEstado switches back.
TFDiscoQel::Ocupado::Ocupado(TFDiscoQel* f) : f_(f)
{
    for (QPushButton* b : {f_->BGenera, f_->BLee, f_->BCompara, f_->SBSalir})
        b->setEnabled(false);
    f_->Progreso = f_->ProgressBar;
    f_->estado_->setCurrentWidget(f_->ProgressBar);
    f_->ProgressBar->repaint();
}

TFDiscoQel::Ocupado::~Ocupado()
{
    f_->Progreso = nullptr;
    for (QPushButton* b : {f_->BGenera, f_->BLee, f_->BCompara, f_->SBSalir})
        b->setEnabled(true);
}

void TFDiscoQel::CompruebaArchivos()
{
    const QString dir = nrv::fromWindowsPath(Config->cDisco);
    try {
        // Asks only when the folder already holds files; if the user declines, the old files stay
        // and the write goes on.
        if (!TDatos::HayFicheros(dir))
            return;
    } catch (const std::exception&) {
        // A folder that cannot be entered: the write reports it.
        return;
    }
    if (Aviso(QStringLiteral("El disco contiene ficheros\r\n¿Desea eliminarlos?"), kCaption,
              {tdSiNo, tdInterrogacion}) != nrv::mrYes)
        return;
    try {
        TDatos::BorrarDisco(dir);
    } catch (const std::exception& e) {
        // A folder the data module will not empty: the old files stay and
        // the writer goes on.
        Aviso(nrv::ExceptionText(e), kCaption, kStop);
    }
}

bool TFDiscoQel::ArmaDisco(std::int32_t Mes, std::int32_t Entrega, QByteArray& Disco)
{
    try {
        // The window's bar counts the delivery's lines written. The data module's bar counts every
        // row of the month's statement, since rows are filtered by delivery one at a time.
        if (Progreso) {
            Progreso->SetMax(numRecetasEntrega_);
            Progreso->SetPosition(0);
            Progreso->SetStep(1);
        }
        Datos->QueryInformes(Mes);
        eng::Query& q = Datos->IRecetas;
        if (Datos->Progreso)
            Datos->Progreso->SetMax(int(q.countRows()));
        // The currency of the month written: pesetas before 2002.
        const QChar moneda = Mes < 200201 ? QLatin1Char('P') : QLatin1Char('E');
        const bool tair = Config->FormatoDisco == 1;
        const std::int32_t farmacia = Config->NumeroFarmacia;
        // Only a size hint for the buffer; the lines written decide the real length.
        Disco.reserve(numRecetasEntrega_ * (tair ? 101 : 48));
        // One pass over the statement, nothing kept but the file's bytes.
        std::optional<colegio::CamposLinea> campos;
        // The first callback receives the column definitions, builds the layout into campos once
        // and returns what columnas gives for the chosen format; the second receives each row.
        q.forEachRow([&](const QList<eng::FieldDef>& defs) { return campos.emplace(defs).columnas(tair); },
                     [&](const QList<eng::Value>& v) {
                         // Rows of other deliveries are skipped but still step the data module's
                         // bar.
                         if (campos->entrega(v) == Entrega) {
                             const colegio::TLineaColegio l = campos->linea(v, tair);
                             try {
                                 colegio::EscribeLinea(Disco, l, farmacia, moneda, tair);
                             } catch (const colegio::ERechazo& e) {
                                 throw colegio::ERechazo(QStringLiteral("La línea del tipo %1, paquete %2, orden %3 "
                                                                        "no se puede escribir: %4.")
                                                             .arg(l.TipoReceta)
                                                             .arg(l.Paquete)
                                                             .arg(l.Orden)
                                                             .arg(e.Message()));
                             }
                             Disco += kFinLinea;
                             if (Progreso)
                                 Progreso->StepIt();
                         }
                         if (Datos->Progreso)
                             Datos->Progreso->StepIt();
                     });
    } catch (const colegio::ERechazo& e) {
        Aviso(kErrorFacturacion + QStringLiteral("\r\n") + e.Message(), kCaption, kStop);
        return false;
    } catch (const std::exception&) {
        Aviso(kErrorFacturacion, kCaption, kStop);
        return false;
    }
    return true;
}

bool TFDiscoQel::EscribeDisco(const QString& Fichero, std::int32_t Mes, std::int32_t Entrega)
{
    CompruebaArchivos();

    // Resets the bar on every return path, the early failures included.
    const auto fin = qScopeGuard([this] {
        if (Progreso)
            Progreso->SetPosition(0);
    });
    TEspera espera;

    // The whole file is made in memory first: a line the layout cannot hold
    // stops everything before any file is touched.
    QByteArray bytes;
    if (!ArmaDisco(Mes, Entrega, bytes))
        return false;
    // SafeFile writes beside the final name and only renames into place on commit, so a failure
    // here leaves any existing file untouched.
    nrv::SafeFile disco(Fichero);
    if (!escribeTemporal(disco, bytes, kErrorFacturacion))
        return false;
    // The pending validation records go with the current month only; a past
    // month's disk leaves them and its ".Vali" alone.
    if (Mes == Config->Mes) {
        // EscribeDiscovalirec commits the college file itself, even when only its validation step
        // fails. In that case it returns false, so no label is printed although the college file
        // is in place.
        if (!EscribeDiscovalirec(NombFichValiRece(Mes, Entrega), disco))
            return false;
    } else if (!confirma(disco, kErrorFacturacion)) {
        return false;
    }

    if (Config->EtiquetaDisco) {
        try {
            // A failed label only warns; the generation still counts as done.
            ImprimeEtiqueta(Mes, Entrega);
        } catch (const std::exception&) {
            Aviso(QStringLiteral("Error imprimiendo la etiqueta"), kCaption, kStop);
        }
    }
    return true;
}

bool TFDiscoQel::EscribeDiscovalirec(const QString& Fichero, nrv::SafeFile& Disco)
{
    // Both tables are dropped on every exit, whether through an error, a failed file or a commit.
    const auto tablas = qScopeGuard([this] {
        Tvalidarec.reset();
        TvalidarecH.reset();
    });
    QByteArray bytes;
    // Held by pointer so that any failure can end it by reset, without its commit, before or after
    // the files are placed.
    std::unique_ptr<eng::Transaction> tr;
    // A failure of the validation step: the college file still goes out,
    // the records stay pending.
    auto fallaValidacion = [&](const QString& motivo) {
        tr.reset();
        if (confirma(Disco, kErrorFacturacion))
            Aviso(kErrorValidacion + motivo, kCaption, kStop);
        return false;
    };
    try {
        eng::Database& db = Datos->BaseDeDatos;
        TvalidarecH = std::make_unique<eng::Table>(db, QStringLiteral("validarecH.DB"));
        Tvalidarec = std::make_unique<eng::Table>(db, QStringLiteral("validarec.DB"));
        TvalidarecH->open();
        Tvalidarec->open();
        // Copy and delete are one transaction, committed only once both
        // files are in place.
        tr = std::make_unique<eng::Transaction>(db);
        static constexpr eng::FieldName copiados[] = {
            valida::Gpresc, valida::Pvppresc, valida::Gmedica, valida::Pvpmedica, valida::Receta,
            valida::Presc,  valida::Medica,   valida::Fecha,   valida::Periodo,   valida::Valido};
        // Each pending record becomes one line of the validation file and one new history record,
        // with the ten listed fields copied by name.
        for (Tvalidarec->first(); !Tvalidarec->eof(); Tvalidarec->next()) {
            try {
                bytes += colegio::EscribeLineavalirec(*Tvalidarec);
            } catch (const colegio::ERechazo& e) {
                throw colegio::ERechazo(QStringLiteral("El registro de validación de la receta \"%1\" no se puede "
                                                       "escribir: %2.")
                                            .arg(Tvalidarec->field(valida::Receta).asString(), e.Message()));
            }
            bytes += kFinLinea;
            TvalidarecH->append();
            for (const eng::FieldName& c : copiados) {
                const QString n = c;
                TvalidarecH->field(n).set(Tvalidarec->field(n).value());
            }
            TvalidarecH->post();
        }
        // Removing at the first row until the table is empty deletes every pending record inside
        // the same transaction.
        Tvalidarec->first();
        while (!Tvalidarec->isEmpty())
            Tvalidarec->remove();
    } catch (const colegio::ERechazo& e) {
        return fallaValidacion(QStringLiteral("\r\n") + e.Message());
    } catch (const std::exception&) {
        return fallaValidacion(QString());
    }

    nrv::SafeFile vali(Fichero);
    try {
        // A failed validation file still lets fallaValidacion place the college file, and the
        // pending records stay.
        vali.open();
        vali.write(bytes);
    } catch (const nrv::Exception& e) {
        vali.cancel();
        return fallaValidacion(QStringLiteral("\r\n") + e.Message());
    }
    // The order is the college file, then the validation file, then the transaction. If the
    // college file fails, the transaction is dropped and the records stay pending.
    if (!confirma(Disco, kErrorFacturacion)) {
        tr.reset();
        return false;
    }
    // Here the college file is already in place; the records stay pending because the transaction
    // is dropped.
    if (!confirma(vali, kErrorValidacion)) {
        tr.reset();
        return false;
    }
    try {
        // Both files are placed by now, so a failed commit only warns and the records remain
        // pending.
        tr->commit();
    } catch (const std::exception&) {
        Aviso(kErrorValidacion, kCaption, kStop);
        return false;
    }
    return true;
}

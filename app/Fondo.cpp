#include "app/Fondo.h"

#include "app/Librerias.h"
#include "common/Config.h"
#include "common/Funciones.h"
#include "common/Utiles.h"
#include "data/Configura.h"

#include "platform/Dialogs.h"
#include "platform/ExceptionText.h"

#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPalette>
#include <array>
#include <unistd.h>

QPointer<TFondo> Fondo;
QPointer<nrv::TForm> Activo;
std::vector<TLibDin> IdLibs;
std::vector<TMenuUtil> MenuUtil;

namespace {

struct EntradaCarga {
    const char* nombre;
    TFondo::Creador crea;
};

// The forms Carga can create, by the name of their global. A form's unit
// fills in its creator with TFondo::AsignaCarga once the form exists; the
// forms of the libraries below the application are filled in here.
std::array<EntradaCarga, 18>& tablaCarga()
{
    static std::array<EntradaCarga, 18> tabla = {{
        {"FTipoRec", nullptr},                     // TFTipoRec, prescription types
        {"FArticulos", nullptr},                   // TFArticulos, catalogue
        {"FRevisar", nullptr},                     // TFRevisar, bundle review
        {"FDiscoQel", nullptr},                    // TFDiscoQel, college data file
        {"FDefEnt", nullptr},                      // TFDefEnt, printed-form definitions
        {"FEntregas", nullptr},                    // TFEntregas, deliveries
        {"FConfig", &TFondo::CargaForm<&FConfig>}, // TFConfig, settings dialog
        {"FMes", nullptr},                         // TFMes, month control
        {"FImpreso", nullptr},                     // TFImpreso, monthly printed forms
        {"FImpresora", nullptr},                   // TFImpresora, print dialog
        {"FAcerca", nullptr},                      // TFAcerca, about box
        {"FImprimeTiras", nullptr},                // TFImprimeTiras, strips
        {"FImpRotacion", nullptr},                 // TFImpRotacion, rotation report
        {"FImpTramos", nullptr},                   // TFImpTramos, price brackets
        {"FImprimeMutuas", nullptr},               // TFImprimeMutuas, mutual insurers
        {"FUtiles", &TFondo::CargaForm<&FUtiles>}, // TFUtiles, table repair
        {"FCopia", nullptr},                       // TFCopia, backup
        {"FLeeF3", nullptr},                       // TFLeeF3, legacy history import
    }};
    return tabla;
}

EntradaCarga* buscaCarga(const QString& nombre)
{
    for (EntradaCarga& e : tablaCarga())
        if (nombre == QLatin1String(e.nombre))
            return &e;
    return nullptr;
}

// The forms the main menu opens that Carga does not know, by their global.
QHash<QString, TFondo::Creador>& otrosFormularios()
{
    static QHash<QString, TFondo::Creador> tabla;
    return tabla;
}

void creaConfigNormal()
{
    Config = new TConfig(nrv::Application);
    Config->Lee();
}

TFondo::CreadorConfig& creadorConfig()
{
    static TFondo::CreadorConfig crea;
    return crea;
}

} // namespace

TFondo::TFondo(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("Fondo"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    setEnabled(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    if (nrv::Application)
        connect(nrv::Application, &nrv::TApplication::Restored, this, &TFondo::Reactiva);
    Escucha();
}

TFondo::~TFondo()
{
    UnloadPluginLibraries();
}

QStringList TFondo::NombresCarga()
{
    QStringList nombres;
    for (const EntradaCarga& e : tablaCarga())
        nombres << QLatin1String(e.nombre);
    return nombres;
}

TFondo::Creador TFondo::AsignaCarga(const QString& Nombre, Creador crea)
{
    EntradaCarga* e = buscaCarga(Nombre);
    if (!e)
        return nullptr;
    Creador antes = e->crea;
    e->crea = crea;
    return antes;
}

TFondo::Creador TFondo::AsignaFormulario(const QString& Nombre, Creador crea)
{
    if (Nombre.isEmpty() || buscaCarga(Nombre))
        return nullptr;
    Creador antes = otrosFormularios().value(Nombre);
    if (crea)
        otrosFormularios().insert(Nombre, crea);
    else
        otrosFormularios().remove(Nombre);
    return antes;
}

TFondo::Creador TFondo::CreadorDe(const QString& Nombre)
{
    if (const EntradaCarga* e = buscaCarga(Nombre))
        return e->crea;
    return otrosFormularios().value(Nombre);
}

void TFondo::SetCreadorConfig(CreadorConfig crea)
{
    creadorConfig() = std::move(crea);
}

void TFondo::Carga(const QString& Nombre)
{
    if (const EntradaCarga* e = buscaCarga(Nombre); e && e->crea)
        e->crea();
}

void TFondo::FormCreate()
{
    SetCaption(QStringLiteral("Norvela v") + VersionAsString() +
               QStringLiteral(" - Colegio Oficial de Farmacéuticos de la Región de Velmora"));

    // Nothing may run without settings: on a failure the start-up ends.
    bool fallido = true;
    QString fallo;
    try {
        if (creadorConfig())
            creadorConfig()();
        else
            creaConfigNormal();
        fallido = false;
    } catch (const std::exception& e) {
        fallo = nrv::ExceptionText(e);
    } catch (...) {
        fallo = QStringLiteral("Error desconocido");
    }
    if (fallido) {
        nrv::MessageBox(QStringLiteral("Error asignado memoria para la Configuración"), QStringLiteral("Error"),
                        nrv::MB_OK | nrv::MB_ICONSTOP);
        delete Config;
        Config = nullptr;
        nrv::Application->ShowException(fallo);
        nrv::Application->Terminate();
        return;
    }
    // A broken seal terminates while reading: then no plug-in runs either.
    if (nrv::Application->Terminated())
        return;

    // A library's Inicio that throws ends the creation here (guarded by
    // the form: the standard error box), without menu files.
    LoadPluginLibraries();
    ReadExternalMenus();

    Carga(QString());
    Activo = nullptr;
    nrv::Application->ProcessMessages();
}

void TFondo::FormShow()
{
    // Present as the main window but never seen.
    setGeometry(0, 0, 0, 0);
}

void TFondo::FormActivate()
{
    Reactiva();
}

void TFondo::UMActiva()
{
    if (nrv::Application->Minimized())
        nrv::Application->Restore();
    raise();
    Reactiva();
}

// The stand-in for the window message 1134: a line "1134" on the user's
// local socket "nrvshell-<uid>". The first running instance owns the name;
// a socket left by a crashed one is taken over.
void TFondo::Escucha()
{
    const QString nombre = QStringLiteral("nrvshell-%1").arg(::getuid());
    auto* servidor = new QLocalServer(this);
    servidor->setSocketOptions(QLocalServer::UserAccessOption);
    if (!servidor->listen(nombre) && servidor->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalSocket prueba;
        prueba.connectToServer(nombre);
        if (!prueba.waitForConnected(200)) {
            QLocalServer::removeServer(nombre);
            servidor->listen(nombre);
        }
    }
    connect(servidor, &QLocalServer::newConnection, this, [this, servidor] {
        while (QLocalSocket* s = servidor->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                while (s->canReadLine())
                    if (s->readLine().trimmed() == "1134")
                        nrv::RunGuarded([this] { UMActiva(); });
            });
        }
    });
}

// Gives the remembered form its normal state and the focus, then the focus
// to the main menu when it is visible.
void TFondo::Reactiva()
{
    if (Activo) {
        nrv::TForm* activo = Activo;
        Activo = nullptr;
        activo->setWindowState(activo->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        if (activo->isVisible())
            activo->activateWindow();
    }
    if (auto* menu = dynamic_cast<QWidget*>(nrv::Application->FindComponent(QStringLiteral("FMenu")));
        menu && menu->isVisible()) {
        menu->activateWindow();
        menu->setFocus();
    }
}

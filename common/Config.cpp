#include "common/Config.h"

#include "common/Funciones.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/SystemNames.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <optional>

#ifndef NRV_SEAL_WORD
#error "NRV_SEAL_WORD must be defined by the build"
#endif

TConfig* Config = nullptr;
QString DirDatos;
QString DirExe = nrv::runningProgramDir();

namespace {

const QString Seccion = QStringLiteral("Configuracion");
const QString SeccionHash = QStringLiteral("Hash");
const QString ClaveSello = QStringLiteral("Seguridad");
const QString FicheroIni = QStringLiteral("nrv.ini");
const QString FicheroActualiza = QStringLiteral("actualiza.ini");
const QString Caption = QStringLiteral("Configuración");
const QString PuedeNoFuncionar = QStringLiteral("\n\rLa aplicación puede no funcionar correctamente");

void avisa(const QString& text)
{
    nrv::MessageBox(text, Caption, nrv::MB_OK | nrv::MB_ICONSTOP);
}

} // namespace

QString PalabraSello()
{
    const QString env = qEnvironmentVariable("NRV_SEAL_WORD");
    if (!env.isEmpty())
        return env;
    return QStringLiteral(NRV_SEAL_WORD);
}

TConfig::TConfig(nrv::TComponent* owner)
    : nrv::TComponent(owner)
    , NIF(QStringLiteral("X1234567X"))
    , Nombre(QStringLiteral("Colegio Oficial de Farmacéuticos de Velmora"))
    , Telefono(QStringLiteral("900"))
    , Direccion(QStringLiteral("Plaza Mayor, 1"))
    , CodigoPostal(QStringLiteral("00000"))
    , Poblacion(QStringLiteral("Velmora"))
    , Mes(QDate::currentDate().toString(QStringLiteral("yyyyMM")).toInt())
    , Moneda(u'E')
    , MonedaFormato(QStringLiteral(",0.##"))
    , Disco(QStringLiteral("c:\\tmp\\backup"))
    , cDisco(QStringLiteral("c:\\tmp\\backup"))
    , PuertoImpresora(QStringLiteral("LPT1:"))
    , Datos(DirDatos)
{
    SetName(QStringLiteral("Config"));
}

TConfig::~TConfig()
{
    if (Config == this)
        Config = nullptr;
}

QString TConfig::textoSello() const
{
    QString t = PalabraSello();
    if (Seguridad)
        t += QStringLiteral("Seguridad");
    if (RegistraUsuarios)
        t += QStringLiteral("Registra Usuarios");
    return t;
}

void TConfig::leeClaves(const nrv::TIniFile& ini)
{
    NIF = ini.ReadString(Seccion, QStringLiteral("NIF"), NIF);
    Nombre = ini.ReadString(Seccion, QStringLiteral("Nombre"), Nombre);
    Telefono = ini.ReadString(Seccion, QStringLiteral("Telefono"), Telefono);
    NumeroFarmacia = ini.ReadInteger(Seccion, QStringLiteral("Numero Farmacia"), NumeroFarmacia);
    Direccion = ini.ReadString(Seccion, QStringLiteral("Dirección"), Direccion);
    CodigoPostal = ini.ReadString(Seccion, QStringLiteral("Código Postal"), CodigoPostal).left(MaxCodigoPostal);
    Poblacion = ini.ReadString(Seccion, QStringLiteral("Población"), Poblacion);
    Mes = ini.ReadInteger(Seccion, QStringLiteral("Mes"), Mes);
    Entrega = ini.ReadInteger(Seccion, QStringLiteral("Entrega"), Entrega);
    const QString moneda = ini.ReadString(Seccion, QStringLiteral("Moneda"), QString(Moneda));
    if (!moneda.isEmpty())
        Moneda = moneda.at(0);
    MonedaFormato = ini.ReadString(Seccion, QStringLiteral("Moneda Formato"), MonedaFormato);
    Disco = ini.ReadString(Seccion, QStringLiteral("Disco"), Disco).left(MaxDisco);
    cDisco = ini.ReadString(Seccion, QStringLiteral("cDisco"), cDisco).left(MaxDisco);
    Imprimir = ini.ReadBool(Seccion, QStringLiteral("Imprimir"), Imprimir);
    LeerTAIR = ini.ReadBool(Seccion, QStringLiteral("Leer TAIR"), LeerTAIR);
    PermiteTAIRNulo = ini.ReadBool(Seccion, QStringLiteral("Permite TAIR nulo"), PermiteTAIRNulo);
    FormatoDisco = ini.ReadInteger(Seccion, QStringLiteral("Formato de Disco"), FormatoDisco);
    EtiquetaDisco = ini.ReadBool(Seccion, QStringLiteral("Etiqueta disco"), EtiquetaDisco);
    Bloqueado5 = ini.ReadBool(Seccion, QStringLiteral("Bloqueado 5"), Bloqueado5);
    TREnImpresos = ini.ReadBool(Seccion, QStringLiteral("TR en Impresos"), TREnImpresos);
    Seguridad = ini.ReadBool(Seccion, QStringLiteral("Seguridad"), Seguridad);
    RegistraUsuarios = ini.ReadBool(Seccion, QStringLiteral("Registra Usuarios"), RegistraUsuarios);
}

void TConfig::Lee()
{
    LeeRegistro();

    std::optional<nrv::TIniFile> ini;
    bool leido = false;
    try {
        ini.emplace(Datos + FicheroIni);
        leeClaves(*ini);
        leido = true;
    } catch (const std::exception&) {
        avisa(QStringLiteral("Error Leyendo la configuración") + PuedeNoFuncionar);
    }

    // The seal is tested even after a failed read: an unreadable file must
    // not switch the security off.
    const QString sello = Sha(textoSello());
    const QString marcador = nrv::resolvePath(Datos + FicheroActualiza);
    if (leido && QFileInfo(marcador).isFile()) {
        try {
            ini->WriteString(SeccionHash, ClaveSello, sello);
            ini->UpdateFile();
        } catch (const std::exception&) {
            // The marker stays, so the next start seals again.
            avisa(QStringLiteral("Error Leyendo la configuración") + PuedeNoFuncionar);
            return;
        }
        if (!QFile::remove(marcador))
            avisa(QStringLiteral("Error Leyendo la configuración") + PuedeNoFuncionar);
        return;
    }

    const QString guardado = leido ? ini->ReadString(SeccionHash, ClaveSello, QString()) : QString();
    if (guardado != sello) {
        nrv::MessageDlg(QStringLiteral("Error: Se ha modificado la seguridad (nrv.ini)"),
                        nrv::TMsgDlgType::mtError, nrv::mbOK);
        if (nrv::Application)
            nrv::Application->Terminate();
    }
}

void TConfig::LeeIni()
{
    const QString fichero = DirExe + QLatin1Char('/') + FicheroIni;
    try {
        const nrv::TIniFile ini(fichero);
        leeClaves(ini);
    } catch (const std::exception&) {
        avisa(QStringLiteral("Error Leyendo la configuración (*.ini)") + PuedeNoFuncionar);
        return; // kept, so nothing is lost
    }
    QFile::remove(nrv::resolvePath(fichero));
}

void TConfig::Escribe()
{
    CompruebMoneda();
    try {
        nrv::TIniFile ini(Datos + FicheroIni);
        ini.WriteString(Seccion, QStringLiteral("NIF"), NIF);
        ini.WriteString(Seccion, QStringLiteral("Nombre"), Nombre);
        ini.WriteString(Seccion, QStringLiteral("Telefono"), Telefono);
        ini.WriteInteger(Seccion, QStringLiteral("Numero Farmacia"), NumeroFarmacia);
        ini.WriteString(Seccion, QStringLiteral("Dirección"), Direccion);
        ini.WriteString(Seccion, QStringLiteral("Código Postal"), CodigoPostal.left(MaxCodigoPostal));
        ini.WriteString(Seccion, QStringLiteral("Población"), Poblacion);
        ini.WriteInteger(Seccion, QStringLiteral("Mes"), Mes);
        ini.WriteInteger(Seccion, QStringLiteral("Entrega"), Entrega);
        ini.WriteString(Seccion, QStringLiteral("Moneda"), QString(Moneda));
        ini.WriteString(Seccion, QStringLiteral("Moneda Formato"), MonedaFormato);
        ini.WriteString(Seccion, QStringLiteral("Disco"), Disco.left(MaxDisco));
        ini.WriteString(Seccion, QStringLiteral("cDisco"), cDisco.left(MaxDisco));
        ini.WriteBool(Seccion, QStringLiteral("Imprimir"), Imprimir);
        ini.WriteBool(Seccion, QStringLiteral("Leer TAIR"), LeerTAIR);
        ini.WriteBool(Seccion, QStringLiteral("Permite TAIR nulo"), PermiteTAIRNulo);
        ini.WriteInteger(Seccion, QStringLiteral("Formato de Disco"), FormatoDisco);
        ini.WriteBool(Seccion, QStringLiteral("Etiqueta disco"), EtiquetaDisco);
        ini.WriteBool(Seccion, QStringLiteral("Bloqueado 5"), Bloqueado5);
        ini.WriteBool(Seccion, QStringLiteral("TR en Impresos"), TREnImpresos);
        ini.WriteBool(Seccion, QStringLiteral("Seguridad"), Seguridad);
        ini.WriteBool(Seccion, QStringLiteral("Registra Usuarios"), RegistraUsuarios);
        ini.WriteString(SeccionHash, ClaveSello, Sha(textoSello()));
        ini.UpdateFile();
    } catch (const std::exception&) {
        avisa(QStringLiteral("Error escribiendo la configuración"));
    }
    EscRegistro();
}

void TConfig::EscRegistro()
{
    try {
        nrv::TRegistry reg(nrv::RegistryKey);
        reg.WriteString(QStringLiteral("Datos"), Datos);
        reg.WriteInteger(QStringLiteral("Impresora"), Impresora);
        reg.WriteInteger(QStringLiteral("Impresora matricial"), ImpresoraMatricial ? 1 : 0);
        reg.WriteString(QStringLiteral("Puerto impresora"), PuertoImpresora);
    } catch (const std::exception&) {
        avisa(QStringLiteral("Error creando la configuración del registro") + PuedeNoFuncionar);
    }
}

void TConfig::LeeRegistro()
{
    try {
        // A store that is there but cannot be read is a failure, not a missing key.
        const QFileInfo store(nrv::TRegistry::StoreFile());
        if (store.exists() && (!store.isFile() || !store.isReadable()))
            throw nrv::ERegistryException(store.filePath());
        const nrv::TRegistry reg(nrv::RegistryKey);
        if (reg.ValueExists(QStringLiteral("Datos"))) {
            const QString d = reg.ReadString(QStringLiteral("Datos"));
            // Empty (as written when no folder was ever set) reads as absent.
            if (!d.isEmpty()) {
                Datos = nrv::withSlash(d);
                DirDatos = Datos;
            }
        }
        if (reg.ValueExists(QStringLiteral("Impresora")))
            Impresora = reg.ReadInteger(QStringLiteral("Impresora"));
        if (reg.ValueExists(QStringLiteral("Impresora matricial")))
            ImpresoraMatricial = reg.ReadInteger(QStringLiteral("Impresora matricial")) != 0;
        if (reg.ValueExists(QStringLiteral("Puerto impresora")))
            PuertoImpresora = reg.ReadString(QStringLiteral("Puerto impresora"));
    } catch (const std::exception&) {
        avisa(QStringLiteral("Error Leyendo la configuración del registro") + PuedeNoFuncionar);
    }
}

QString TConfig::sEntrega() const { return QString::number(iEntrega()); }

std::int32_t TConfig::iEntrega() const { return Entrega < 2 ? Entrega + 1 : 2; }

bool TConfig::iMoneda() const
{
    if (Moneda == u'E')
        return true;
    if (Moneda == u'P')
        return false;
    throw nrv::Exception(QStringLiteral("Error en definición de Moneda"));
}

QString TConfig::sMes() const { return MesAStr(Mes); }

void TConfig::CompruebMoneda()
{
    if (Mes < 200201) {
        Moneda = u'P';
        MonedaFormato = QStringLiteral(",0.");
    } else {
        Moneda = u'E';
        MonedaFormato = QStringLiteral(",0.##");
    }
}

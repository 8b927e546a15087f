/*
 * Holds the application's settings (TConfig) and the global Config, DirDatos and DirExe. Lee first
 * takes the data folder and printer from the registry (LeeRegistro), which fixes Datos and
 * DirDatos. It then reads the keys of "nrv.ini" in that folder and tests the "Hash"/"Seguridad"
 * seal, a Sha over the seal word and the names of the switches that are on. A broken seal ends the
 * application; a present "actualiza.ini" marker re-seals instead. Escribe writes back only keys
 * that changed or are missing, then re-seals. AnotaUsuariosSellados is called by the users' form
 * once the users file carries its seal.
 */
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

// Cleared by the destructor when it points at the instance being destroyed.
TConfig* Config = nullptr;
QString DirDatos;
// Set during static initialisation, before main.
QString DirExe = nrv::runningProgramDir();

namespace {

const QString Seccion = QStringLiteral("Configuracion");
const QString SeccionHash = QStringLiteral("Hash");
const QString ClaveSello = QStringLiteral("Seguridad");
const QString ClaveSellados = QStringLiteral("Usuarios Sellados");
const QString FicheroIni = QStringLiteral("nrv.ini");
const QString FicheroActualiza = QStringLiteral("actualiza.ini");
const QString Caption = QStringLiteral("Configuración");
// Appended to the warnings that let the program go on after a failed read or write.
const QString PuedeNoFuncionar = QStringLiteral("\n\rLa aplicación puede no funcionar correctamente");

void avisa(const QString& text)
{
    nrv::MessageBox(text, Caption, nrv::MB_OK | nrv::MB_ICONSTOP);
}

// Each switch that is on adds its key name after the seal word. Seguridad and Usuarios Sellados on
// give word + "Seguridad" + "Usuarios Sellados". Turning any switch on or off changes the text and
// so the seal.
QString textoSello(bool seguridad, bool registra, bool sellados)
{
    QString t = PalabraSello();
    if (seguridad)
        t += QStringLiteral("Seguridad");
    if (registra)
        t += QStringLiteral("Registra Usuarios");
    if (sellados)
        t += ClaveSellados;
    return t;
}

// The seal over the sealed keys as the file holds them (each missing one off).
QString selloDe(const nrv::TIniFile& ini)
{
    // A missing key reads as false.
    return Sha(textoSello(ini.ReadBool(Seccion, QStringLiteral("Seguridad"), false),
                          ini.ReadBool(Seccion, QStringLiteral("Registra Usuarios"), false),
                          ini.ReadBool(Seccion, ClaveSellados, false)));
}

QString booleano(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString PalabraSello()
{
    // A non-empty environment variable replaces the word built into the program; an empty one is
    // ignored.
    const QString env = qEnvironmentVariable("NRV_SEAL_WORD");
    if (!env.isEmpty())
        return env;
    return QStringLiteral(NRV_SEAL_WORD);
}

// Defaults for a file or key that is missing. Datos starts as whatever DirDatos holds when the
// object is made; Mes is the current month as yyyyMM.
TConfig::TConfig(nrv::TComponent* owner)
    : nrv::TComponent(owner), NIF(QStringLiteral("X1234567X")),
      Nombre(QStringLiteral("Colegio Oficial de Farmacéuticos de Velmora")), Telefono(QStringLiteral("900")),
      Direccion(QStringLiteral("Plaza Mayor, 1")), CodigoPostal(QStringLiteral("00000")),
      Poblacion(QStringLiteral("Velmora")), Mes(QDate::currentDate().toString(QStringLiteral("yyyyMM")).toInt()),
      Moneda(u'E'), MonedaFormato(QStringLiteral(",0.##")), Disco(QStringLiteral("c:\\tmp\\backup")),
      cDisco(QStringLiteral("c:\\tmp\\backup")), PuertoImpresora(QStringLiteral("LPT1:")), Datos(DirDatos)
{
    SetName(QStringLiteral("Config"));
}

TConfig::~TConfig()
{
    if (Config == this)
        Config = nullptr;
}

std::vector<std::pair<QString, QString>> TConfig::textos() const
{
    // Escribe compares this list with leidos_ by position, so the order must stay the same between
    // calls. Postal code and disk paths are cut to their maximum lengths. Usuarios Sellados is
    // left out; Escribe handles it on its own.
    return {
        {QStringLiteral("NIF"), NIF},
        {QStringLiteral("Nombre"), Nombre},
        {QStringLiteral("Telefono"), Telefono},
        {QStringLiteral("Numero Farmacia"), QString::number(NumeroFarmacia)},
        {QStringLiteral("Dirección"), Direccion},
        {QStringLiteral("Código Postal"), CodigoPostal.left(MaxCodigoPostal)},
        {QStringLiteral("Población"), Poblacion},
        {QStringLiteral("Mes"), QString::number(Mes)},
        {QStringLiteral("Entrega"), QString::number(Entrega)},
        {QStringLiteral("Moneda"), QString(Moneda)},
        {QStringLiteral("Moneda Formato"), MonedaFormato},
        {QStringLiteral("Disco"), Disco.left(MaxDisco)},
        {QStringLiteral("cDisco"), cDisco.left(MaxDisco)},
        {QStringLiteral("Imprimir"), booleano(Imprimir)},
        {QStringLiteral("Leer TAIR"), booleano(LeerTAIR)},
        {QStringLiteral("Permite TAIR nulo"), booleano(PermiteTAIRNulo)},
        {QStringLiteral("Formato de Disco"), QString::number(FormatoDisco)},
        {QStringLiteral("Etiqueta disco"), booleano(EtiquetaDisco)},
        {QStringLiteral("Bloqueado 5"), booleano(Bloqueado5)},
        {QStringLiteral("TR en Impresos"), booleano(TREnImpresos)},
        {QStringLiteral("Seguridad"), booleano(Seguridad)},
        {QStringLiteral("Registra Usuarios"), booleano(RegistraUsuarios)},
    };
}

void TConfig::leeClaves(const nrv::TIniFile& ini)
{
    // Each current value is the default, so a missing key keeps the value from the constructor or
    // the registry.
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
    // Only the first character is kept; an empty value keeps the current currency.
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
    UsuariosSellados = ini.ReadBool(Seccion, ClaveSellados, UsuariosSellados);
}

void TConfig::Lee()
{
    // The registry comes first: it decides Datos, the folder where "nrv.ini" is looked for.
    LeeRegistro();

    std::optional<nrv::TIniFile> ini;
    bool leido = false;
    try {
        ini.emplace(Datos + FicheroIni);
        leeClaves(*ini);
        // The snapshot Escribe compares against to find the keys edited in memory.
        leidos_ = textos();
        leido = true;
    } catch (const std::exception&) {
        avisa(QStringLiteral("Error Leyendo la configuración") + PuedeNoFuncionar);
    }

    // The seal is tested even after a failed read: an unreadable file must
    // not switch the security off.
    const QString sello = Sha(textoSello(Seguridad, RegistraUsuarios, UsuariosSellados));
    const QString marcador = nrv::resolvePath(Datos + FicheroActualiza);
    // With the marker present, the seal is written from the values just read and the marker is
    // deleted. That start skips the seal test.
    if (leido && QFileInfo(marcador).isFile()) {
        try {
            ini->WriteString(SeccionHash, ClaveSello, sello);
            ini->UpdateFile();
        } catch (const std::exception&) {
            // The marker stays, so the next start seals again.
            avisa(QStringLiteral("Error Leyendo la configuración") + PuedeNoFuncionar);
            return;
        }
        // If the marker cannot be removed, the next start seals again.
        if (!QFile::remove(marcador))
            avisa(QStringLiteral("Error Leyendo la configuración") + PuedeNoFuncionar);
        return;
    }

    // After a failed read, the stored seal is taken as empty, so it differs from the digest and
    // the application ends.
    const QString guardado = leido ? ini->ReadString(SeccionHash, ClaveSello, QString()) : QString();
    if (guardado != sello) {
        nrv::MessageDlg(QStringLiteral("Error: Se ha modificado la seguridad (nrv.ini)"), nrv::TMsgDlgType::mtError,
                        nrv::mbOK);
        if (nrv::Application)
            nrv::Application->Terminate();
    }
}

void TConfig::LeeIni()
{
    // Reads the "nrv.ini" beside the program into the same keys, then deletes it. No seal is
    // tested here.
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
    // Currency and its format are set from Mes before anything is saved, so edits to either are
    // overwritten.
    CompruebMoneda();
    const auto ahora = textos();
    try {
        nrv::TIniFile::Update(Datos + FicheroIni, [&](nrv::TIniFile& ini) {
            // Switches edited in the file without its seal are not taken up.
            const bool valido = SelloValido(ini);
            for (std::size_t i = 0; i < ahora.size(); ++i) {
                const auto& [clave, texto] = ahora[i];
                const bool sellada = clave == QLatin1String("Seguridad") || clave == QLatin1String("Registra Usuarios");
                // If Lee failed, leidos_ is empty and differs in size, so every key counts as
                // changed and is written.
                const bool cambiada = leidos_.size() != ahora.size() || leidos_[i].second != texto;
                // A key left alone in memory keeps whatever the file holds, except a sealed switch
                // under a broken seal, which is written from memory.
                if (cambiada || !ini.ValueExists(Seccion, clave) || (sellada && !valido))
                    ini.WriteString(Seccion, clave, texto);
            }
            // Once recorded, the users file's seal stays recorded: the record
            // only makes the users file's test stricter.
            UsuariosSellados = UsuariosSellados || ini.ReadBool(Seccion, ClaveSellados, false);
            if (UsuariosSellados)
                ini.WriteString(Seccion, ClaveSellados, QStringLiteral("1"));
            else
                ini.DeleteKey(Seccion, ClaveSellados);
            // Computed from the file after the writes, so it covers exactly what the file now
            // says.
            ini.WriteString(SeccionHash, ClaveSello, selloDe(ini));
        });
        // Taken only after a successful write, so a failed one is retried in full next time.
        leidos_ = ahora;
    } catch (const std::exception&) {
        avisa(QStringLiteral("Error escribiendo la configuración"));
    }
    // The registry is written even when the ini write failed.
    EscRegistro();
}

// Compares the stored seal with one computed from the switches as the file holds them now.
bool TConfig::SelloValido(const nrv::TIniFile& ini)
{
    return ini.ReadString(SeccionHash, ClaveSello, QString()) == selloDe(ini);
}

void TConfig::AnotaUsuariosSellados()
{
    if (UsuariosSellados)
        return;
    const QString fichero = nrv::resolvePath(Datos + FicheroIni);
    if (!QFileInfo(fichero).isFile())
        return;
    try {
        // The flag is set only inside, after the seal has been checked. A file with a broken seal
        // leaves UsuariosSellados false.
        nrv::TIniFile::Update(fichero, [this](nrv::TIniFile& ini) {
            // A file whose seal does not hold is not sealed anew here.
            if (!SelloValido(ini))
                return;
            ini.WriteString(Seccion, ClaveSellados, QStringLiteral("1"));
            ini.WriteString(SeccionHash, ClaveSello, selloDe(ini));
            UsuariosSellados = true;
        });
    } catch (const std::exception&) {
        // Reset, so a later call tries again.
        UsuariosSellados = false;
        avisa(QStringLiteral("Error escribiendo la configuración"));
    }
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
        // Example: a folder in the store's place throws, and so does an unreadable file. A missing
        // store just leaves the defaults.
        if (store.exists() && (!store.isFile() || !store.isReadable()))
            throw nrv::ERegistryException(store.filePath());
        const nrv::TRegistry reg(nrv::RegistryKey);
        if (reg.ValueExists(QStringLiteral("Datos"))) {
            const QString d = reg.ReadString(QStringLiteral("Datos"));
            // Empty (as written when no folder was ever set) reads as absent.
            if (!d.isEmpty()) {
                Datos = nrv::withSlash(d);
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
    // Every file of the data directory is named from here on: never from
    // whatever the current folder becomes later.
    Datos = nrv::absoluteDir(Datos);
    DirDatos = Datos;
}

QString TConfig::sEntrega() const
{
    return QString::number(iEntrega());
}

std::int32_t TConfig::iEntrega() const
{
    // Entrega 0 gives 1, 1 gives 2, and 2 or more gives 2; -1 gives 0.
    return Entrega < 2 ? Entrega + 1 : 2;
}

bool TConfig::iMoneda() const
{
    // True for 'E' and false for 'P'. Any other character throws.
    if (Moneda == u'E')
        return true;
    if (Moneda == u'P')
        return false;
    throw nrv::Exception(QStringLiteral("Error en definición de Moneda"));
}

QString TConfig::sMes() const
{
    return MesAStr(Mes);
}

void TConfig::CompruebMoneda()
{
    // Any Mes below 200201 selects 'P' with no decimals; every later month selects 'E' with up to
    // two decimals.
    if (Mes < 200201) {
        Moneda = u'P';
        MonedaFormato = QStringLiteral(",0.");
    } else {
        Moneda = u'E';
        MonedaFormato = QStringLiteral(",0.##");
    }
}

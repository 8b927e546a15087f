// Unit uconfig: the installation's settings object and the directory globals.
//
// Four values live in the current user's registry key "\Software\Norvela"
// ("Datos", "Impresora", "Impresora matricial", "Puerto impresora"); the rest
// in section "Configuracion" of "nrv.ini" in the data directory. The two
// security switches are sealed by section "Hash", key "Seguridad": the Sha
// text of the seal's base word followed by "Seguridad" when Seguridad is on
// and "Registra Usuarios" when RegistraUsuarios is on, then "Usuarios
// Sellados" when the key of that name records that the data directory's
// users file has been sealed (written only then). An "actualiza.ini"
// beside "nrv.ini" makes the next Lee re-seal the switches as read.
//
// Failures are shown where they happen (message boxes captioned
// "Configuración"); only iMoneda throws. A broken seal terminates the
// application. The ini file is held only while Lee, LeeIni or Escribe runs.
#pragma once

#include "common/brena_export.h"
#include "platform/Component.h"

#include <QChar>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace nrv {
class TIniFile;
}

class BRENA_EXPORT TConfig : public nrv::TComponent {
public:
    // Longest texts the fields hold; longer values are cut when read or written.
    static constexpr int MaxCodigoPostal = 5;
    static constexpr int MaxDisco = 255;

    // Component name "Config" and every default; Mes is the current month,
    // Datos the current DirDatos.
    explicit TConfig(nrv::TComponent* owner);
    ~TConfig() override;

    // LeeRegistro, then Datos + "nrv.ini" (a missing file reads as empty)
    // and the seal test; a seal that does not match shows the error
    // "Error: Se ha modificado la seguridad (nrv.ini)" and terminates the
    // application. An unreadable file is reported and then fails the seal.
    virtual void Lee();
    // Imports DirExe + "/nrv.ini" without registry or seal and deletes that
    // file once it has been read. Nothing in the system calls it.
    virtual void LeeIni();
    // CompruebMoneda, then the keys and the seal into Datos + "nrv.ini"
    // (other sections and keys of the file are kept), then EscRegistro.
    // Workstations share the file: under a lock of it, the file is read
    // afresh and only the keys this object changed since it last read or
    // wrote them are written, so another workstation's month close is not
    // undone; the switches of the file are kept only when its seal holds,
    // the record of the users file's seal is kept once made, and one seal is
    // written over the switches as merged.
    virtual void Escribe();
    // Records in "nrv.ini" (key "Usuarios Sellados", under the seal) that
    // the users file of the data directory has been sealed, so that from
    // then on one without its seal is a changed file. Only a file whose seal
    // holds is changed; a missing file is not made. A failure to write shows
    // "Error escribiendo la configuración". Nothing once recorded.
    void AnotaUsuariosSellados();
    // Whether the seal of a settings file holds for the sealed keys it holds.
    static bool SelloValido(const nrv::TIniFile& ini);
    // Writes the four registry values (creating the key).
    virtual void EscRegistro();
    // Reads the registry values that exist; "Datos" gets a final "/" and
    // becomes DirDatos. An empty "Datos" counts as absent. The data
    // directory is then always absolute: a missing or relative one is taken
    // against the current folder now, before any file is named from it.
    virtual void LeeRegistro();
    // The next delivery: Entrega + 1 while below 2, else 2 ("1", "2", "2").
    virtual QString sEntrega() const;
    virtual std::int32_t iEntrega() const;
    // True for Moneda "E", false for "P"; throws nrv::Exception
    // "Error en definición de Moneda" for anything else.
    virtual bool iMoneda() const;
    // Mes as MesAStr text ("3/2002").
    virtual QString sMes() const;

    // Mes before 200201: Moneda "P", MonedaFormato ",0."; else "E", ",0.##".
    void CompruebMoneda();

    QString NIF;
    QString Nombre;
    QString Telefono;
    std::int32_t NumeroFarmacia = 0;
    QString Direccion;
    QString CodigoPostal;
    QString Poblacion;
    std::int32_t Mes = 0;
    std::int32_t Entrega = 0;
    QChar Moneda;
    QString MonedaFormato;
    QString Disco;
    QString cDisco;
    bool Imprimir = true;
    bool LeerTAIR = false;
    bool PermiteTAIRNulo = false;
    std::int32_t FormatoDisco = 0;
    bool EtiquetaDisco = true;
    bool Bloqueado5 = true;
    std::int32_t Impresora = 0;
    bool TREnImpresos = true;
    bool ImpresoraMatricial = false;
    QString PuertoImpresora;
    QString Datos;
    bool Seguridad = false;
    bool RegistraUsuarios = false;
    // The users file has been sealed (see AnotaUsuariosSellados).
    bool UsuariosSellados = false;

private:
    void leeClaves(const nrv::TIniFile& ini);
    // The keys of section "Configuracion" in their order, each with the
    // text it is written as.
    std::vector<std::pair<QString, QString>> textos() const;

    // The texts of the keys as last read from or written to "nrv.ini";
    // empty until then (every key is then written).
    std::vector<std::pair<QString, QString>> leidos_;
};

// The one settings object (owned by the application); nullptr until made.
extern BRENA_EXPORT TConfig* Config;
// The data directory, absolute and with a final "/", once LeeRegistro has
// run (empty before).
extern BRENA_EXPORT QString DirDatos;
// The folder of the running program, without a final "/"; set at load.
extern BRENA_EXPORT QString DirExe;

// The seal's base word: $NRV_SEAL_WORD when set and not empty, else the one
// built in (CMake option NRV_SEAL_WORD).
BRENA_EXPORT QString PalabraSello();

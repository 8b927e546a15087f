// Unit clave: users, access zones and the login window.
//
// FClave keeps the zones and users of the installation, read from
// "nrvusu.ini" of the data directory at creation and written back whole at
// destruction when something changed. Two seals: "Hash"/"Zonas", Sha over
// every zone name followed by its level, and "Hash"/"Usuarios", Sha over the
// same text followed by every user's line (see SelloUsuarios). A broken seal
// ends the application (unless "Hash"/"Actualiza" is "Sí", which re-seals);
// a file without "Hash"/"Usuarios" (written by an older build) is taken as
// it is and sealed at once. Levels run from 0 (most privileged) to 9.
// Passwords are only kept as Sha digests.
//
// Login states: closed (after creation, CierraSesion, four failed attempts)
// and open (after a successful BuscaUsuario); an open login answers pide by
// the level check alone.
#pragma once

#include "common/brena_export.h"
#include "platform/Form.h"

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QLineEdit;
class QPushButton;

// One access zone: the least privileged level that may enter it.
class TAcceso {
public:
    virtual ~TAcceso() = default;
    QString Nombre;
    int Nivel = 0;
};

// One user: Nombre is the full name, Usuario the login name, Clave the
// password's digest (40 upper-case hex digits).
class BRENA_EXPORT TUsuario : public TAcceso {
public:
    QString Usuario;
    QString Clave;
    // Clave := Sha(Texto).
    void AsignaClave(const QString& Texto);
    // True when Sha(Texto) equals Clave exactly.
    bool CompruebaClave(const QString& Texto) const;
};

class BRENA_EXPORT TFClave : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFClave(nrv::TComponent* owner);
    ~TFClave() override;

    // May the current user enter Zona? True at once when the settings ask
    // for no users; otherwise logs in (four attempts) when no login is open
    // and compares the zone's level with the user's.
    virtual bool pide(const QString& Zona);
    // Closes the open login; the next pide asks again.
    void CierraSesion();
    // Asks the logged-in user's password again (four attempts), then the
    // new one; on success stores its digest and marks the file changed.
    void CambiaClave();
    void Modificado() { HayCambios = true; }
    // Adds a copy of U under its login name and marks the file changed.
    void anadeUsuario(const TUsuario& U);
    // Every user of U's login name (case ignored) takes U's digest, name and level.
    void CambiaUsuario(const TUsuario& U);
    // Removes the first user of U's login name (case ignored).
    void BorrarUsuario(const TUsuario& U);
    // Finds U.Usuario (case ignored, first match) and checks Clave against
    // it; on success copies full name and level into U. Otherwise shows
    // "Acceso denegado." and answers false.
    bool BuscaUsuario(TUsuario& U, const QString& Clave);
    // The level check of Zona for U, with its log line and messages.
    bool CompruebaNivel(const QString& Zona, const TUsuario& U);
    // Appends one line to "usu.log" when the settings ask for it.
    void registra(const QString& Zona, const TUsuario& U, bool Autorizado);
    // Creates an empty "usu.log" when it is missing.
    void IniciaRegistro();
    // Reads the file and tests both seals (see above).
    void LeeZonasUsuarios();
    // Writes the file anew, atomically: the zones, the users and both seals.
    // A failure shows its message and leaves the file as it was.
    void EscribeZonasUsuarios();

    // "nrvusu.ini" and "usu.log" in the data directory.
    static QString FicheroUsuarios();
    static QString FicheroRegistro();
    // The seal of a list of zones.
    static QString Sello(const std::vector<std::unique_ptr<TAcceso>>& zonas);
    // The seal of the users: Sha over each zone's name and level, then each
    // user's login, "=", the comma text of level, digest and full name, CR LF.
    static QString SelloUsuarios(const std::vector<std::unique_ptr<TAcceso>>& zonas,
                                 const std::vector<std::unique_ptr<TUsuario>>& usuarios);

    QLineEdit* EUsuario = nullptr;
    QLineEdit* EClave = nullptr;
    QPushButton* btAceptar = nullptr;
    QPushButton* btCancelar = nullptr;

    std::vector<std::unique_ptr<TAcceso>> Zonas;     // file order
    std::vector<std::unique_ptr<TUsuario>> Usuarios; // file order
    TUsuario UsuarioActual;
    bool Abierta = false;
    bool HayCambios = false;

protected:
    void FormCreate() override;
    void FormShow() override;
    // Asks for the new password of U with FDatUsuario (two entries that must
    // match) and puts its digest into U.Clave; false when cancelled.
    virtual bool PideClaveNueva(TUsuario& U);
};

// A password edit named name: each character shows as "#".
QLineEdit* EditClave(QWidget* parent, const QString& name);

// Made by the start-up (or by the main menu when missing), owner the application.
extern BRENA_EXPORT QPointer<TFClave> FClave;

// Makes FClave (owner the application) when missing, then FClave->pide(Zona);
// false when it cannot be made.
BRENA_EXPORT bool PideZona(const QString& Zona);

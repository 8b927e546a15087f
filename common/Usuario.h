// Unit usuario: the user data dialog. Adds and edits users for the user
// administration window and asks the logged-in user's new password for the
// login window. Each call shows the dialog until its entries pass Comprueba
// or the user cancels (the test also runs after a cancel, so its message may
// show before the dialog ends), and on OK writes the entries into the user.
#pragma once

#include "common/brena_export.h"
#include "platform/Form.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class TUsuario;

class BRENA_EXPORT TFDatUsuario : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFDatUsuario(nrv::TComponent* owner);

    // "Nuevo Usuario": every edit empty and enabled, level "9". On OK U gets
    // the trimmed login, the name, the digest of the password and the level.
    int AnadirUsuario(TUsuario& U);
    // "Usuario": the login fixed, the rest filled from U. On OK U gets the
    // name and level, and the digest of the password when one was typed
    // (both password edits left empty keep U's digest).
    int EditarUsuario(TUsuario& U);
    // "Nueva Clave": only the two password edits enabled. On OK U gets the
    // digest of the password typed (the empty one included).
    int CambiarClave(TUsuario& U);

    // Shows the first fault of the entries with a plain message box and
    // answers false: the two passwords differ ("Las dos claves deben ser
    // iguales"), the level is not an integer ("El nivel ha de ser un
    // numero") or lies outside 0 to 9 ("El nivel debe estar comprendido
    // entre 0 y 9"); when adding, an empty login ("Debe indicar el
    // usuario"), one already present, case ignored ("El usuario ya existe"),
    // or one the users file cannot hold ("El usuario contiene caracteres no
    // válidos"); a name the file cannot hold ("El nombre contiene caracteres
    // no válidos").
    bool Comprueba();

    QLabel* LUsuario = nullptr;
    QLineEdit* EUsuario = nullptr;
    QLabel* LNombre = nullptr;
    QLineEdit* ENombre = nullptr;
    QLabel* LClave = nullptr;
    QLineEdit* EClave = nullptr;
    QLabel* LClave1 = nullptr;
    QLineEdit* EClave1 = nullptr;
    QLabel* LNivel = nullptr;
    QLineEdit* ENivel = nullptr;
    QPushButton* BAcepta = nullptr;
    QPushButton* BCancela = nullptr;

private:
    enum class Modo { Anadir, Editar, Clave };
    void prepara(Modo modo, const QString& titulo, const TUsuario& U);
    int pide(TUsuario& U);

    Modo modo_ = Modo::Anadir;
};

// Created on first use (owner the application) and kept.
extern BRENA_EXPORT QPointer<TFDatUsuario> FDatUsuario;
// FDatUsuario, made when missing.
TFDatUsuario* CreaFDatUsuario();

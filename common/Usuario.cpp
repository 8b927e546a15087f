/*
 * Shows one dialog for three jobs on a user record: adding, editing and changing the password.
 * Each public call sets the mode and fills the edits through prepara. pide then shows the dialog
 * modally, shows it again while Comprueba rejects the entries, and copies them into the user only
 * on OK. The mode chosen by prepara is kept in modo_, so pide and Comprueba know which fields to
 * check and write. The single instance lives in FDatUsuario and is made on first use.
 */
#include "common/Usuario.h"

#include "common/Clave.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"
#include "platform/Format.h"
#include "platform/Text1252.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFDatUsuario> FDatUsuario;

namespace {

// A login the users file holds as a key: no "=", no line break, not read
// back as a section or a comment, every character in Windows-1252.
bool loginValido(const QString& login)
{
    if (login.startsWith(QLatin1Char('[')) || login.startsWith(QLatin1Char(';')))
        return false;
    // Characters below 0x20 include the carriage return and line feed, which would split the entry
    // across lines of the file.
    for (const QChar c : login)
        if (c == QLatin1Char('=') || c.unicode() < 0x20)
            return false;
    return nrv::fitsCp1252(login);
}

} // namespace

TFDatUsuario* CreaFDatUsuario()
{
    return nrv::FormOnFirstUse(FDatUsuario);
}

TFDatUsuario::TFDatUsuario(nrv::TComponent* owner) : TForm(owner)
{
    SetName(QStringLiteral("FDatUsuario"));
    SetCaption(QStringLiteral("Usuario"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    // Each row pairs a label with its edit; the edit is the label's buddy, so the label's shortcut
    // moves the focus to it. The label pointer is written back through the reference, so the
    // member is set.
    auto fila = [this, grid](int row, QLabel*& l, const char* lname, const char* texto, QLineEdit* e) {
        l = nrv::crea<QLabel>(lname, QString::fromUtf8(texto), this);
        l->setBuddy(e);
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row, 1);
    };
    EUsuario = nrv::edit(this, "EUsuario");
    ENombre = nrv::edit(this, "ENombre");
    EClave = EditClave(this, QStringLiteral("EClave"));
    EClave1 = EditClave(this, QStringLiteral("EClave1"));
    ENivel = nrv::edit(this, "ENivel", 2);
    fila(0, LUsuario, "LUsuario", "Usuario", EUsuario);
    fila(1, LNombre, "LNombre", "Nombre", ENombre);
    fila(2, LClave, "LClave", "Clave", EClave);
    fila(3, LClave1, "LClave1", "Confirma clave", EClave1);
    fila(4, LNivel, "LNivel", "Nivel", ENivel);
    // Sets the dialog's width through the name edit: room for about 32 average characters.
    ENombre->setMinimumWidth(fontMetrics().averageCharWidth() * 32);

    BAcepta = nrv::crea<QPushButton>("BAcepta", QStringLiteral("&Acepta"), this);
    // Enter in any edit presses Acepta, which ends the dialog with mrOk so that pide runs its
    // checks.
    BAcepta->setDefault(true);
    BCancela = nrv::crea<QPushButton>("BCancela", QStringLiteral("&Cancela"), this);
    connect(BAcepta, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrOk); });
    connect(BCancela, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(BAcepta);
    botones->addWidget(BCancela);

    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addLayout(botones);
    root->setSizeConstraint(QLayout::SetFixedSize);
}

void TFDatUsuario::prepara(Modo modo, const QString& titulo, const TUsuario& U)
{
    modo_ = modo;
    SetCaption(titulo);
    // Name and level can be changed when adding or editing, not when only the password is asked.
    const bool datos = modo != Modo::Clave;
    // The login is the user's identity, so it can only be typed when adding.
    for (QWidget* w : {static_cast<QWidget*>(LUsuario), static_cast<QWidget*>(EUsuario)})
        w->setEnabled(modo == Modo::Anadir);
    for (QWidget* w : {static_cast<QWidget*>(LNombre), static_cast<QWidget*>(ENombre), static_cast<QWidget*>(LNivel),
                       static_cast<QWidget*>(ENivel)})
        w->setEnabled(datos);
    // The password edits always start empty; the password is not filled in from U, even when
    // editing.
    EClave->clear();
    EClave1->clear();
    if (modo == Modo::Anadir) {
        EUsuario->clear();
        ENombre->clear();
        ENivel->setText(QStringLiteral("9"));
        EUsuario->setFocus();
    } else {
        // In Editar and Clave the edits show U's current values, so pide and Comprueba see the
        // existing name and level even where they are disabled.
        EUsuario->setText(U.Usuario);
        ENombre->setText(U.Nombre);
        ENivel->setText(QString::number(U.Nivel));
        (modo == Modo::Editar ? ENombre : EClave)->setFocus();
    }
}

int TFDatUsuario::AnadirUsuario(TUsuario& U)
{
    prepara(Modo::Anadir, QStringLiteral("Nuevo Usuario"), U);
    return pide(U);
}

int TFDatUsuario::EditarUsuario(TUsuario& U)
{
    prepara(Modo::Editar, QStringLiteral("Usuario"), U);
    return pide(U);
}

int TFDatUsuario::CambiarClave(TUsuario& U)
{
    prepara(Modo::Clave, QStringLiteral("Nueva Clave"), U);
    return pide(U);
}

int TFDatUsuario::pide(TUsuario& U)
{
    for (;;) {
        // After a rejected OK the dialog is shown again with the entries still in place, so the
        // user can correct them.
        const int r = ShowModal();
        const bool bien = Comprueba();
        // Any result but OK is returned unchanged, and U is left untouched.
        if (r != nrv::mrOk)
            return r;
        if (bien)
            break;
    }
    if (modo_ == Modo::Anadir)
        U.Usuario = nrv::Trim(EUsuario->text());
    U.Nombre = ENombre->text();
    // Editing with both password edits empty keeps the password: an
    // administrator changing a level must not leave the account open.
    if (modo_ != Modo::Editar || !EClave->text().isEmpty() || !EClave1->text().isEmpty())
        U.AsignaClave(EClave->text());
    // Comprueba has already accepted the level as an integer from 0 to 9, so this conversion does
    // not fail here.
    U.Nivel = nrv::StrToInt(ENivel->text());
    // The password text does not stay in the hidden dialog, which is kept for the next call.
    EClave->clear();
    EClave1->clear();
    return nrv::mrOk;
}

bool TFDatUsuario::Comprueba()
{
    auto falla = [](const char* texto) {
        nrv::ShowMessage(QString::fromUtf8(texto));
        return false;
    };
    // This is checked first and in every mode, so a mismatch is reported before any other fault.
    if (EClave->text() != EClave1->text())
        return falla("Las dos claves deben ser iguales");
    int nivel = 0;
    // For example, "x" or an empty level fails here, while "12" passes this test and fails the
    // range.
    if (!nrv::TryStrToInt(ENivel->text(), nivel))
        return falla("El nivel ha de ser un numero");
    if (nivel < 0 || nivel > 9)
        return falla("El nivel debe estar comprendido entre 0 y 9");
    if (modo_ == Modo::Anadir) {
        const QString login = nrv::Trim(EUsuario->text());
        if (login.isEmpty())
            return falla("Debe indicar el usuario");
        // Without FClave the duplicate test is skipped; "Pepe" and "pepe" count as the same login.
        if (FClave)
            for (const auto& u : FClave->Usuarios)
                if (u->Usuario.compare(login, Qt::CaseInsensitive) == 0)
                    return falla("El usuario ya existe");
        if (!loginValido(login))
            return falla("El usuario contiene caracteres no válidos");
    }
    // The name is tested in every mode, also in Clave, where its edit is disabled and shows U's
    // name.
    if (!nrv::fitsCp1252(ENombre->text()))
        return falla("El nombre contiene caracteres no válidos");
    return true;
}

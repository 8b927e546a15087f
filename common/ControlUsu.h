// Unit controlusu: the user administration window "Control de Usuarios".
//
// It works on the lists of the login window FClave (made when missing):
// users are added, removed and edited, zones take new levels, and each
// change marks the lists changed, so that the users file is written (whole,
// sealed) when the login window is destroyed at the end of the application.
// The page "Bitacora" shows the access log "usu.log" and can empty it.
//
// A change that would leave no user able to enter "Control de Usuarios",
// where one could before, is refused: nobody could administer users again.
// For the same reason logins may be turned on only while some user can
// enter it (PuedenUsarseClaves).
#pragma once

#include "common/brena_export.h"
#include "platform/Form.h"

#include <QPointer>

class QAction;
class QMenu;
class QMenuBar;
class QStandardItemModel;
class QStatusBar;
class QTableView;
class QTableWidget;
class QTabWidget;
class QWidget;

class BRENA_EXPORT TFControlUsu : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFControlUsu(nrv::TComponent* owner);

    // Both grids anew from FClave's users and zones, in list order.
    void Reload();

    // Whether logins may be turned on: some user of FClave (made when
    // missing) may enter "Control de Usuarios", else the refusal's message
    // and false. Changed lists are written to the users file now, so that
    // logins are never on with a file that lacks them (false when that
    // write fails, with its message).
    static bool PuedenUsarseClaves();

    QMenuBar* MainMenu = nullptr;
    QMenu* MControl = nullptr;
    QAction* MAnadir = nullptr;
    QAction* MEliminar = nullptr;
    QAction* MEditar = nullptr;
    QAction* MCambiarNivel = nullptr; // enabled on the page "Zonas"
    QAction* MBorraBitacora = nullptr;
    QAction* Salir1 = nullptr;

    QAction* actAnadirUsuario = nullptr;
    QAction* actEliminarUsuario = nullptr;
    QAction* actEditarUsuario = nullptr;
    QAction* actCambiarNivel = nullptr;
    QAction* actLeeBitacora = nullptr;
    QAction* actBorraBitacora = nullptr;

    QTabWidget* PageControl = nullptr;
    QWidget* tabUsuarios = nullptr;
    QWidget* tabZonas = nullptr;
    QWidget* tabLog = nullptr;
    QTableWidget* StringGrid = nullptr; // Usuario, Nivel, Nombre
    QTableWidget* sgZonas = nullptr;    // Zona, Nivel
    QTableView* DBGridLog = nullptr;
    QStandardItemModel* mtLog = nullptr; // one column "Linea" of 100 characters
    QStatusBar* StatusBar = nullptr;

    // Whether mtLog is open (it holds the log as last read).
    bool LogAbierto() const { return logAbierto_; }

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormHide() override;

private:
    // The constructor's steps, in order.
    void construyeMenu();
    void construyePaginas();
    void colocaControles();
    void AnadirUsuario();
    void EliminarUsuario();
    void EditarUsuario();
    void CambiarNivel();
    void LeeBitacora();
    void BorraBitacora();
    void CierraLog();
    void PaginaCambiada();

    bool logAbierto_ = false;
};

// Created on first use by the main menu (owner the application) and kept.
extern BRENA_EXPORT QPointer<TFControlUsu> FControlUsu;

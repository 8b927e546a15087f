// Unit Principalfm: the module's entry. The package manager creates the
// class registered as "TFNRVFM" (found for "TF" + "nrvfm", case ignored)
// with the application as owner. The form is never shown: its creation
// moves its one menu "&Formulación" into the application's main menu,
// immediately before the top item named exactly "MUtilidades" of the menu
// bar "MainMenu" of the form "FMenu"; its destruction (the package being
// unloaded) takes the menu out again. Without that form, bar or item
// nothing is grafted and nothing is touched on the way out.
#pragma once

#include "platform/Form.h"

#include <QPointer>

class QAction;
class QMenu;
class QMenuBar;

namespace fm {

class TFNRVFM : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFNRVFM(nrv::TComponent* owner);

    QMenuBar* MainMenuF = nullptr;
    QMenu* MFormulacion = nullptr;
    QAction* MNuevaFormula = nullptr;
    QAction* MPGalnicos = nullptr;
    QAction* N1 = nullptr;
    QAction* N3 = nullptr;
    QAction* N4 = nullptr;
    QAction* MFormulas = nullptr;
    QAction* MComponentes = nullptr;
    QAction* MFactorP = nullptr;
    QAction* N2 = nullptr;

    // The application's main menu form and its menu bar, when found.
    QPointer<nrv::TForm> FormMenu;
    QPointer<QMenuBar> MenuHost;

protected:
    void FormCreate() override;
    void FormDestroy() override;

private:
    bool injertado_ = false;
};

// Registers TFNRVFM in the class registry (the package's initialisation).
void RegistraTFNRVFM();

} // namespace fm

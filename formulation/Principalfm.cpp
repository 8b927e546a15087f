/*
 * Builds the hidden module form that carries the "&Formulación" menu. The constructor fills the
 * menu and wires each entry to EjecutaEntrada with the entry's object name. FormCreate moves the
 * menu into the application's main bar, and FormDestroy takes it out only if that move succeeded,
 * which injertado_ records. RegistraTFNRVFM lets the class be created by name.
 */
#include "formulation/Principalfm.h"

#include "formulation/Entradas.h"

#include "platform/Application.h"
#include "platform/ClassRegistry.h"
#include "platform/FormKit.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace fm {

TFNRVFM::TFNRVFM(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FNRVFM"));
    MainMenuF = nrv::crea<QMenuBar>("MainMenuF", this);
    MFormulacion = nrv::crea<QMenu>("MFormulacion", QStringLiteral("&Formulación"), this);
    // The menu's action gets the menu's name, so the grafted top item answers to "MFormulacion"
    // whether it is found by action or by menu.
    MFormulacion->menuAction()->setObjectName(QStringLiteral("MFormulacion"));
    MainMenuF->addMenu(MFormulacion);

    auto entrada = [this](const char* nombre, const QString& caption) {
        QAction* a = MFormulacion->addAction(caption);
        a->setObjectName(QLatin1String(nombre));
        const QString n = QLatin1String(nombre);
        // The name is captured by value, so choosing "Factor &P" runs EjecutaEntrada("MFactorP").
        nrv::conecta(a, &QAction::triggered, a, [n] { EjecutaEntrada(n); });
        return a;
    };
    auto separador = [this](const char* nombre) {
        QAction* a = MFormulacion->addSeparator();
        a->setObjectName(QLatin1String(nombre));
        return a;
    };
    MNuevaFormula = entrada("MNuevaFormula", QStringLiteral("&Valoración MUGEJU"));
    MPGalnicos = entrada("MPGalnicos", QStringLiteral("P. &Galénicos"));
    N1 = separador("N1");
    N3 = entrada("N3", QStringLiteral("Valoración KDV, ISFAS y Muface"));
    N4 = separador("N4");
    MFormulas = entrada("MFormulas", QStringLiteral("&Formulas"));
    MComponentes = entrada("MComponentes", QStringLiteral("&Componentes"));
    MFactorP = entrada("MFactorP", QStringLiteral("Factor &P"));
    N2 = separador("N2");
}

void TFNRVFM::FormCreate()
{
    // 1. Out of the form's own menu.
    MainMenuF->removeAction(MFormulacion->menuAction());
    // 2-3. The application's menu form and its menu bar.
    FormMenu = nrv::Application ? dynamic_cast<nrv::TForm*>(nrv::Application->FindComponent(QStringLiteral("FMenu")))
                                : nullptr;
    // With no application, no "FMenu" form or no bar, injertado_ stays false and the menu stays
    // out of every bar, so FormDestroy leaves everything alone.
    if (!FormMenu)
        return;
    MenuHost = FormMenu->findChild<QMenuBar*>(QStringLiteral("MainMenu"));
    if (!MenuHost)
        return;
    // 4. Before the first top item named exactly "MUtilidades".
    for (QAction* a : MenuHost->actions()) {
        // A top item with a submenu is matched by the submenu's name, and any other item by the
        // action's own name.
        const QString nombre = a->menu() ? a->menu()->objectName() : a->objectName();
        if (nombre == QLatin1String("MUtilidades")) {
            MenuHost->insertAction(a, MFormulacion->menuAction());
            injertado_ = true;
            return;
        }
    }
}

void TFNRVFM::FormDestroy()
{
    // When the menu form is being destroyed its bar goes with it, so the menu is not removed;
    // MenuHost, a QPointer, is null if the bar is already gone.
    if (injertado_ && MenuHost && !(FormMenu && FormMenu->Destroying())) {
        MenuHost->removeAction(MFormulacion->menuAction());
        delete MFormulacion;
        MFormulacion = nullptr;
    }
    // Cleared in every case, so a second FormDestroy does nothing.
    injertado_ = false;
    MenuHost = nullptr;
}

void RegistraTFNRVFM()
{
    nrv::RegisterClass(QStringLiteral("TFNRVFM"),
                       [](nrv::TComponent* owner) -> nrv::TComponent* { return new TFNRVFM(owner); });
}

} // namespace fm

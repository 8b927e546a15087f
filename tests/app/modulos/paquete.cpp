// A module package of the tests (never shipped), built as <base>.bpl from
// BASE. Initialize registers "TF" + BASE in upper case (unless SIN_CLASE),
// whose creation grafts a menu "&Prueba <base>" before the main menu's
// "MUtilidades" and whose destruction takes it out, as a module's entry
// does. The form class has no Q_OBJECT of its own. Initialize and Finalize
// append a line to the file $NRV_PRUEBA_TRAZA; with $NRV_PRUEBA_LOCALE set,
// Initialize adds the default and the system locale.
#include "platform/Application.h"
#include "platform/ClassRegistry.h"
#include "platform/Form.h"
#include "tests/app/modulos/Traza.h"

#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

const QString kBase = QStringLiteral(BASE);

class TFPrueba : public nrv::TForm {
public:
    explicit TFPrueba(nrv::TComponent* owner) : nrv::TForm(owner)
    {
        SetName(QStringLiteral("F") + kBase);
        menu_ = new QMenu(QStringLiteral("&Prueba ") + kBase, this);
        menu_->setObjectName(QStringLiteral("MPrueba"));
    }

protected:
    void FormCreate() override
    {
        auto* f = dynamic_cast<QWidget*>(nrv::Application->FindComponent(QStringLiteral("FMenu")));
        bar_ = f ? f->findChild<QMenuBar*>(QStringLiteral("MainMenu")) : nullptr;
        if (!bar_)
            return;
        for (QAction* a : bar_->actions())
            if (a->menu() && a->menu()->objectName() == QLatin1String("MUtilidades")) {
                bar_->insertAction(a, menu_->menuAction());
                return;
            }
    }
    void FormDestroy() override
    {
        if (bar_)
            bar_->removeAction(menu_->menuAction());
    }

private:
    QMenu* menu_ = nullptr;
    QPointer<QMenuBar> bar_;
};

} // namespace

extern "C" {

__attribute__((visibility("default"))) void Initialize()
{
    nrvtest::Traza(QStringLiteral("Initialize ") + kBase);
    // The locale the process runs under, for a test that asks.
    if (qEnvironmentVariableIsSet("NRV_PRUEBA_LOCALE"))
        nrvtest::Traza(QStringLiteral("Locale %1 %2").arg(QLocale().name(), QLocale::system().name()));
#ifndef SIN_CLASE
    nrv::RegisterClass(QStringLiteral("TF") + kBase.toUpper(),
                       [](nrv::TComponent* owner) -> nrv::TComponent* { return new TFPrueba(owner); });
#endif
}

__attribute__((visibility("default"))) void Finalize()
{
    nrvtest::Traza(QStringLiteral("Finalize ") + kBase);
}

} // extern "C"

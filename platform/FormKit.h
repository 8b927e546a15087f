// Form kit: what every hand-built form writes for each control and for
// itself, one call each.
//
// A control is named as it is made: its objectName is the name tests,
// plug-ins and findChild look it up by. A form gets its name, caption,
// placement and key preview from one description. Layouts stay the form's.
#pragma once

#include "platform/Form.h"
#include "platform/nrv_platform_export.h"

#include <QKeySequence>
#include <QString>
#include <utility>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace nrv {

// Gives w the objectName name (UTF-8) and hands it back.
template <typename W>
W* nombra(W* w, const char* name)
{
    w->setObjectName(QString::fromUtf8(name));
    return w;
}

// A new W made from args (the parent among them), named name.
template <typename W, typename... A>
W* crea(const char* name, A&&... args)
{
    return nombra(new W(std::forward<A>(args)...), name);
}

// A line edit of parent; maxLength 0 leaves Qt's default.
NRV_PLATFORM_EXPORT QLineEdit* edit(QWidget* parent, const char* name, int maxLength = 0);
NRV_PLATFORM_EXPORT QPushButton* boton(QWidget* parent, const char* name, const QString& caption);
// An unnamed label of parent; with a buddy its mnemonic focuses that control.
NRV_PLATFORM_EXPORT QLabel* etiqueta(QWidget* parent, const QString& text, QWidget* buddy = nullptr);
// A new item at the end of menu, which owns it.
NRV_PLATFORM_EXPORT QAction* accion(QMenu* menu, const char* name, const QString& caption,
                                    const QKeySequence& shortcut = {});

// What a form says about itself before its controls are made.
struct Ventana {
    const char* nombre;                         // component and object name
    QString titulo;                             // caption
    TPosition posicion = TPosition::poDesigned; // where each showing puts it
    bool teclasPrimero = false;                 // key preview
};
NRV_PLATFORM_EXPORT void prepara(TForm* form, const Ventana& v);

} // namespace nrv

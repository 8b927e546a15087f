/*
 * Creates child widgets and menu items already named with objectName and applies a Ventana
 * description to a form in one call.
 */
#include "platform/FormKit.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace nrv {

QLineEdit* edit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = crea<QLineEdit>(name, parent);
    // A zero or negative length leaves Qt's default limit.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QPushButton* boton(QWidget* parent, const char* name, const QString& caption)
{
    return crea<QPushButton>(name, caption, parent);
}

QLabel* etiqueta(QWidget* parent, const QString& text, QWidget* buddy)
{
    auto* l = new QLabel(text, parent);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

QAction* accion(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut)
{
    // addAction makes the menu the owner of the new action.
    QAction* a = nombra(menu->addAction(caption), name);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    return a;
}

void prepara(TForm* form, const Ventana& v)
{
    form->SetName(QString::fromUtf8(v.nombre));
    form->SetCaption(v.titulo);
    form->SetPosition(v.posicion);
    // Only turns key preview on; false leaves the form's current setting unchanged.
    if (v.teclasPrimero)
        form->SetKeyPreview(true);
}

} // namespace nrv

/*
 * A search dialog that turns the typed entry, prescription type, bundle, article code and
 * prescription number into Filtro, an " and "-joined filter text, and into Condiciones, the same
 * conditions as field–value pairs. Pressing Buscar builds both before the dialog closes with Ok.
 * Showing the form resets the numeric edits to "0", and closing it re-enables the entry and code
 * edits. Enter in any edit moves focus to the next control.
 */
#include "data/Filtrar.h"

#include "platform/FormKit.h"

#include "data/Estructuras.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

using namespace campos;

QPointer<TFFiltrar> FFiltrar;

TFFiltrar::TFFiltrar(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FFiltrar"));
    SetCaption(QStringLiteral("Localizar Recetas"));
    auto* l = new QGridLayout(this);
    int fila = 0;
    auto edit = [this, l, &fila](const char* nombre, const char* etiqueta, bool numero) {
        QLineEdit* e = nrv::edit(this, nombre);
        if (numero) {
            // Digits and points only, up to 12 characters; Valor strips the points, so "1.234"
            // reads as 1234.
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,12}")), e));
            e->setAlignment(Qt::AlignRight);
        }
        e->installEventFilter(this);
        l->addWidget(nrv::etiqueta(this, QString::fromLatin1(etiqueta)), fila, 0);
        l->addWidget(e, fila++, 1);
        return e;
    };
    EEntrega = edit("EEntrega", "Entrega", true);
    ETR = edit("ETR", "Tipo Receta", true);
    EPaquete = edit("EPaquete", "Paquete", true);
    ECodigo = edit("ECodigo", "Articulo", true);
    ENumReceta = edit("ENumReceta", "Numero receta", false);
    BBuscar = nrv::crea<QPushButton>("BBuscar", QStringLiteral("&Buscar"), this);
    BSalir = nrv::crea<QPushButton>("BSalir", QStringLiteral("&Salir"), this);
    l->addWidget(BBuscar, fila, 0);
    l->addWidget(BSalir, fila, 1);
    // Filtro and Condiciones are built before the Ok result, so they are ready when the modal call
    // returns.
    nrv::conecta(BBuscar, &QPushButton::clicked, this, [this] {
        BBuscarClick();
        SetModalResult(nrv::mrOk);
    });
    connect(BSalir, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
    l->setSizeConstraint(QLayout::SetFixedSize);
    SetPosition(nrv::TPosition::poScreenCenter);
}

int TFFiltrar::Valor(const QLineEdit* e)
{
    QString t = e->text();
    // Text beyond int range makes toInt return 0, so it adds no condition.
    t.remove(QLatin1Char('.'));
    return t.trimmed().toInt();
}

void TFFiltrar::BBuscarClick()
{
    QStringList partes;
    Condiciones.clear();
    auto numero = [this, &partes](const QLineEdit* e, eng::FieldName campo, const char* igual) {
        const int v = Valor(e);
        // Zero means not given: an edit left at "0" or empty adds no part and no condition.
        if (v == 0)
            return;
        partes << QStringLiteral("(") + QString(campo) + QString::fromLatin1(igual) + QString::number(v) +
                      QStringLiteral(" )");
        Condiciones.append({campo, v});
    };
    numero(EEntrega, recetas::Entrega, " = ");
    numero(ETR, recetas::TipoReceta, " = ");
    numero(EPaquete, recetas::Paquete, "= ");
    numero(ECodigo, recetas::Codigo, "= ");
    const QString num = ENumReceta->text();
    if (!num.isEmpty()) {
        Condiciones.append({recetas::NumReceta, num});
        QString literal = num;
        // Doubling single quotes keeps the typed text one literal: O'12 becomes 'O''12'.
        literal.replace(QLatin1String("'"), QLatin1String("''"));
        partes << QStringLiteral("(NumReceta = '") + literal + QStringLiteral("' )");
    }
    Filtro = partes.join(QStringLiteral(" and "));
}

void TFFiltrar::FormShow()
{
    // ENumReceta is not reset and keeps the text from the previous search.
    for (QLineEdit* e : {ETR, EPaquete, ECodigo, EEntrega})
        e->setText(QStringLiteral("0"));
    if (EEntrega->isEnabled())
        EEntrega->setFocus();
    else
        ETR->setFocus();
}

void TFFiltrar::FormClose(nrv::TCloseAction&)
{
    EEntrega->setEnabled(true);
    ECodigo->setEnabled(true);
}

bool TFFiltrar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if ((k == Qt::Key_Return || k == Qt::Key_Enter) && qobject_cast<QLineEdit*>(watched)) {
            // Consuming Enter moves focus between edits instead of letting the key reach the form.
            focusNextChild();
            return true;
        }
    }
    return nrv::TForm::eventFilter(watched, event);
}

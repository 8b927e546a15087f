/*
 * Looks up the stored check of one prescription identifier. Enter in receta runs Busca, which
 * queries validarecH or validarec as the historico box says and fills the date, the two codes and
 * the verdict from the first row stored. The other fields are display only; resul is enabled just
 * after each search so the focus can land on it, and entering it sends the focus back to receta
 * and disables it again. Each activation empties all five fields, and closing shows the main menu.
 */
#include "app/Valireccons.h"

#include "app/Menu.h"
#include "data/Datos.h"
#include "data/Estructuras.h"
#include "engine/Query.h"
#include "platform/ClassRegistry.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Foco.h"
#include "platform/FormKit.h"
#include "platform/Format.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

using namespace campos;

// The constructor fills it if empty.
QPointer<TFValreccons> FValreccons;

// The main menu opens the window by its class.
NRV_REGISTER_CLASS(TFValreccons)

TFValreccons::TFValreccons(nrv::TComponent* owner) : TFormActiva(owner)
{
    SetName(QStringLiteral("FValreccons"));
    SetCaption(QStringLiteral("Consulta validación de recetas"));
    if (!FValreccons)
        FValreccons = this;

    auto* rejilla = new QGridLayout(this);
    auto edita = [&](QLineEdit*& e, const char* nombre, const char* etiqueta, int fila) {
        e = new QLineEdit(this);
        e->setObjectName(QLatin1String(nombre));
        rejilla->addWidget(new QLabel(QString::fromUtf8(etiqueta), this), fila, 0);
        rejilla->addWidget(e, fila, 1);
    };
    edita(receta, "receta", "Receta :", 0);
    edita(fecha, "fecha", "Fecha :", 1);
    edita(presc, "presc", "Prescripción :", 2);
    edita(medica, "medica", "Medicamento :", 3);
    edita(resul, "resul", "Resultado :", 4);
    historico = nrv::crea<QCheckBox>("historico", QStringLiteral("Historico"), this);
    // Checked at start, so the first search goes to the historic table.
    historico->setChecked(true);
    rejilla->addWidget(historico, 0, 2);
    rejilla->setSizeConstraint(QLayout::SetFixedSize);
    // The identifier is stored in 20 characters.
    receta->setMaxLength(20);
    receta->setMinimumWidth(receta->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 22);
    // Shown but neither editable nor able to take the focus.
    for (QLineEdit* e : {fecha, presc, medica}) {
        e->setReadOnly(true);
        e->setEnabled(false);
    }
    // resul is disabled here; Busca enables it for the focus round trip.
    resul->setEnabled(false);
    receta->installEventFilter(this);

    foco_ = new nrv::TFoco(this);
    foco_->OnEnter(resul, [this] { resulEnter(); });
}

void TFValreccons::FormActivate()
{
    for (QLineEdit* e : {receta, fecha, presc, medica, resul})
        e->clear();
}

void TFValreccons::FormClose(nrv::TCloseAction&)
{
    if (FMenu)
        FMenu->Show();
}

bool TFValreccons::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == receta && event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            // Busca throws without the data module, so it runs under RunGuarded; Enter is consumed
            // either way.
            nrv::RunGuarded([this] { Busca(); });
            return true;
        }
    }
    return TFormActiva::eventFilter(watched, event);
}

void TFValreccons::Busca()
{
    if (!Datos)
        throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
    const bool enHistorico = historico->isChecked();
    eng::Query q(Datos->BaseDeDatos);
    // In the order the checks were stored: the first is shown.
    q.setSql(QStringLiteral("SELECT Receta, Presc, Medica, Fecha, Valido FROM %1 WHERE Receta = :Receta ORDER BY rowid")
                 .arg(enHistorico ? QStringLiteral("validarecH") : QStringLiteral("validarec")));
    q.setParam(QStringLiteral("Receta"), receta->text());
    q.open();
    // Nothing stored: old values are cleared and the message points to the other table.
    if (q.isEmpty()) {
        for (QLineEdit* e : {fecha, presc, medica, resul})
            e->clear();
        nrv::MessageDlg(enHistorico ? QStringLiteral("RECETA NO ENCONTRADA. Pruebe en actual")
                                    : QStringLiteral("RECETA NO ENCONTRADA. Pruebe en historico"),
                        nrv::TMsgDlgType::mtError, nrv::mbOK);
    } else {
        // Only the first row is read, even when the identifier was checked several times.
        fecha->setText(nrv::DateToStr(q.field(valida::Fecha).asDate()));
        presc->setText(q.field(valida::Presc).asString());
        medica->setText(q.field(valida::Medica).asString());
        // A true Valido reads Correcto; anything else reads INCORRECTO.
        resul->setText(q.field(valida::Valido).asBool() ? QStringLiteral("Correcto") : QStringLiteral("INCORRECTO"));
    }
    q.close();
    // Enabled in both outcomes, so the focus can move to it and trigger resulEnter.
    resul->setEnabled(true);
    resul->setFocus();
}

void TFValreccons::resulEnter()
{
    receta->setFocus();
    // Disabled once the focus has left it, so it cannot be reached again until the next search.
    resul->setEnabled(false);
}

/*
 * Dialog that picks a prescription type from a grid over TipoRec, with a search box below it. An
 * event filter routes the keys: in EBusca, Down goes to the grid, Escape cancels and Enter
 * searches; Enter in the grid accepts. FormShow saves TipoRec's state and FormClose restores it,
 * and Busca may change the index in between.
 */
#include "data/Elegir.h"

#include "data/Datos.h"
#include "data/Estructuras.h"
#include "data/Rejilla.h"
#include "platform/FormKit.h"
#include "platform/UpperCaseEdit.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace campos;

QPointer<TFElegir> FElegir;

TFElegir::TFElegir(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FElegir"));
    SetCaption(QStringLiteral("Elección Tipo de Receta"));
    DBGrid = nrv::crea<TRejilla>("DBGrid", this);
    // Both widgets are filtered, so eventFilter sees Enter before the widgets handle it.
    DBGrid->installEventFilter(this);
    EBusca = nrv::crea<QLineEdit>("EBusca", this);
    EBusca->installEventFilter(this);
    BAceptar = nrv::crea<QPushButton>("BAceptar", QStringLiteral("Aceptar"), this);
    BSalir = nrv::crea<QPushButton>("BSalir", QStringLiteral("Salir"), this);
    auto* l = new QGridLayout(this);
    l->addWidget(DBGrid, 0, 0, 1, 3);
    l->addWidget(new QLabel(QStringLiteral("Buscar"), this), 1, 0);
    l->addWidget(EBusca, 1, 1, 1, 2);
    l->addWidget(BAceptar, 2, 1);
    l->addWidget(BSalir, 2, 2);
    nrv::UpperCaseAsTyped(EBusca);
    nrv::conecta(BAceptar, &QPushButton::clicked, this, &TFElegir::Acepta);
    connect(BSalir, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
    if (Datos) {
        DBGrid->Asigna(&Datos->TipoRec, {tiporec::TipoReceta, tiporec::Nombre},
                       {QStringLiteral("T.R."), QStringLiteral("Nombre")});
        // A whole name (20 characters) in view, a dozen types at once.
        auto anchos = [this] { DBGrid->Anchos({QStringLiteral("999"), QString(20, u'N')}); };
        anchos();
        // The widths are applied again each time the grid emits Colocadas.
        connect(DBGrid, &TRejilla::Colocadas, this, anchos);
    }
    DBGrid->horizontalHeader()->setStretchLastSection(true);
    DBGrid->Filas(12);
    l->setSizeConstraint(QLayout::SetFixedSize);
    SetPosition(nrv::TPosition::poScreenCenter);
}

void TFElegir::FormShow()
{
    if (Datos)
        estado_.hold(Datos->TipoRec);
    // Reset on every show, so a cancelled choice leaves 0.
    TipoReceta = 0;
    EBusca->clear();
    EBusca->setFocus();
    DBGrid->SigueCursor();
}

void TFElegir::FormClose(nrv::TCloseAction&)
{
    if (Datos)
        estado_.release();
    else
        estado_.forget();
}

void TFElegir::Busca()
{
    eng::Table& t = Datos->TipoRec;
    const QString texto = EBusca->text();
    bool esNumero = false;
    // " 12 " counts as a number after trimming and is looked up by key. "AB" is not a number, so
    // it is located as a partial name in name order.
    const int n = texto.trimmed().toInt(&esNumero);
    // The table is held here when FormShow did not hold it, so the index change can still be
    // undone at close.
    if (!estado_.holding())
        estado_.hold(t);
    if (esNumero) {
        // The empty index name selects key order, which findKey searches.
        estado_.index(QString());
        t.findKey({n});
    } else {
        estado_.index(QStringLiteral("Index Nombre"));
        t.locate(tiporec::Nombre, {texto}, eng::Partial);
    }
    DBGrid->SigueCursor();
    DBGrid->setFocus();
}

void TFElegir::Acepta()
{
    // A closed or empty table leaves TipoReceta at 0, but the dialog still closes with OK.
    if (Datos && Datos->TipoRec.active() && !Datos->TipoRec.isEmpty())
        TipoReceta = Datos->TipoRec.field(tiporec::TipoReceta).asInteger();
    SetModalResult(nrv::mrOk);
}

bool TFElegir::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        const bool intro = k == Qt::Key_Return || k == Qt::Key_Enter;
        if (watched == EBusca) {
            if (k == Qt::Key_Down) {
                DBGrid->setFocus();
                return true;
            }
            if (k == Qt::Key_Escape) {
                SetModalResult(nrv::mrCancel);
                return true;
            }
            if (intro) {
                nrv::RunGuarded([this] { Busca(); });
                // Returning true keeps the key from reaching the line edit.
                return true;
            }
        } else if (watched == DBGrid && intro) {
            nrv::RunGuarded([this] { Acepta(); });
            return true;
        }
    }
    // All other events go to the base form.
    return nrv::TForm::eventFilter(watched, event);
}

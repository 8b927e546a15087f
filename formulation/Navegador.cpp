/*
 * Builds the record navigator and the list windows' bottom row. Each arrow button moves the
 * dataset given to Asigna and then asks the grid to follow the cursor; until Asigna is called, or
 * while the dataset is inactive, a click does nothing. PieDeLista makes the navigator and both
 * buttons on the form and returns a layout that the caller places.
 */
#include "formulation/Navegador.h"

#include "data/Rejilla.h"
#include "engine/DataSet.h"
#include "platform/Component.h"
#include "platform/Form.h"
#include "platform/FormKit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

TNavegador::TNavegador(QWidget* parent) : QWidget(parent)
{
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // The array order sets each button's index i, which the switch below maps to first, prior,
    // next and last, so reordering these pairs changes what each arrow does.
    const std::pair<const char*, Qt::ArrowType> botones[] = {
        {"nbFirst", Qt::UpArrow}, {"nbPrior", Qt::LeftArrow}, {"nbNext", Qt::RightArrow}, {"nbLast", Qt::DownArrow}};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(botones[i].first));
        b->setArrowType(botones[i].second);
        // NoFocus leaves the keyboard focus where it was, for example on the grid, when an arrow
        // is clicked.
        b->setFocusPolicy(Qt::NoFocus);
        l->addWidget(b);
        nrv::conecta(b, &QToolButton::clicked, this, [this, i] {
            if (!ds_ || !ds_->active())
                return;
            switch (i) {
            case 0: ds_->first(); break;
            case 1: ds_->prior(); break;
            case 2: ds_->next(); break;
            default: ds_->last(); break;
            }
            // The grid is optional: with no grid the dataset still moves and only the resync is
            // skipped.
            if (rejilla_)
                rejilla_->SigueCursor();
        });
    }
}

// Both pointers are stored as given; a later call replaces them, and passing null turns the
// buttons off.
void TNavegador::Asigna(eng::DataSet* ds, TRejilla* rejilla)
{
    ds_ = ds;
    rejilla_ = rejilla;
}

QHBoxLayout* PieDeLista(nrv::TForm* form, TNavegador*& navegador, QPushButton*& acepta, QPushButton*& cancela)
{
    navegador = nrv::crea<TNavegador>("DBNavigator", form);
    acepta = nrv::crea<QPushButton>("BAcepta", QStringLiteral("Acepta"), form);
    acepta->setDefault(true);
    cancela = nrv::crea<QPushButton>("BCancela", QStringLiteral("Cancela"), form);
    QObject::connect(acepta, &QPushButton::clicked, form, [form] { form->SetModalResult(nrv::mrYes); });
    QObject::connect(cancela, &QPushButton::clicked, form, [form] { form->SetModalResult(nrv::mrCancel); });
    auto* fila = new QHBoxLayout;
    fila->addWidget(navegador);
    fila->addStretch();
    fila->addWidget(acepta);
    fila->addWidget(cancela);
    return fila;
}

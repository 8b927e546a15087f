/*
 * Lets the user pick a month of the prescription history from a grid over the distinct months of
 * RecetasH, each shown as text through a calculated column. Each change of grid row copies that
 * row's month into Mes, so after OK the caller reads the last row reached, or 0 from BMesActual.
 * The query exists only when Datos does. FormShow reopens it on every showing and FormClose closes
 * it.
 */
#include "data/EligeMes.h"

#include "platform/FormKit.h"

#include "common/Funciones.h"
#include "data/Datos.h"
#include "data/Estructuras.h"
#include "data/Rejilla.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

using namespace campos;

namespace {
// The month as text, the list's calculated column.
constexpr eng::FieldName kSMes{u"sMes"};
} // namespace

QPointer<TFEligeMes> FEligeMes;

TFEligeMes::TFEligeMes(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FEligeMes"));
    SetCaption(QStringLiteral("Historico de Meses"));
    auto* etiqueta = new QLabel(QStringLiteral("Mes:"), this);
    auto* texto = new QLabel(QStringLiteral("Elija el mes del histórico"), this);
    DBGrid = nrv::crea<TRejilla>("DBGrid", this);
    DBGrid->installEventFilter(this);
    BMesActual = nrv::crea<QPushButton>("BMesActual", QStringLiteral("&Mes Actual"), this);
    BAceptar = nrv::crea<QPushButton>("BAceptar", QStringLiteral("&Aceptar"), this);
    BAceptar->setDefault(true);
    BSalir = nrv::crea<QPushButton>("BSalir", QStringLiteral("&Salir"), this);
    auto* botones = new QHBoxLayout;
    botones->addWidget(BMesActual);
    botones->addStretch();
    botones->addWidget(BAceptar);
    botones->addWidget(BSalir);
    auto* l = new QGridLayout(this);
    l->addWidget(texto, 0, 0, 1, 2);
    l->addWidget(etiqueta, 1, 0);
    l->addWidget(DBGrid, 1, 1);
    l->addLayout(botones, 2, 0, 1, 2);
    l->setSizeConstraint(QLayout::SetFixedSize);
    SetPosition(nrv::TPosition::poScreenCenter);
    connect(BMesActual, &QPushButton::clicked, this, [this] {
        // Set before the modal result, so a caller reading Mes after OK gets 0 whatever row the
        // grid was on.
        Mes = 0;
        SetModalResult(nrv::mrOk);
    });
    connect(BAceptar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrOk); });
    connect(BSalir, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });

    // Without the data module no query is built: FormShow and FormClose then return at once, and
    // the grid is given no data.
    if (Datos) {
        Query = std::make_unique<eng::Query>(Datos->BaseDeDatos);
        // The oldest month first.
        Query->setSql(QStringList{QStringLiteral("SELECT Mes"), QStringLiteral("FROM RecetasH"),
                                  QStringLiteral("GROUP BY Mes"), QStringLiteral("ORDER BY Mes")});
        Query->setFieldType(recetash::Mes, eng::FieldType::Integer);
        Query->addCalcField({kSMes, eng::FieldType::Text, 8});
        // Runs for each row and turns the integer month into the text the grid shows; the grid
        // never shows the integer itself.
        Query->onCalcFields = [](eng::DataSet& ds) {
            ds.field(kSMes).set(MesAStr(ds.field(recetash::Mes).asInteger()));
        };
        DBGrid->Asigna(Query.get(), {kSMes}, {QStringLiteral("Mes")});
        // The month right-aligned under its title.
        DBGrid->setItemDelegate(new TADerecha(DBGrid));
        DBGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // An empty or closed query leaves Mes as it was instead of reading a field of no row.
        connect(DBGrid, &TRejilla::FilaCambiada, this, [this] {
            if (Query->active() && !Query->isEmpty())
                Mes = Query->field(recetash::Mes).asInteger();
        });
    }
}

TFEligeMes::~TFEligeMes() = default;

void TFEligeMes::FormShow()
{
    if (!Query)
        return;
    // Closed and prepared again on every showing, so months added to the history since the last
    // showing are listed. first() followed by SigueCursor puts the grid on the oldest month.
    Query->close();
    Query->prepare();
    Query->open();
    Query->first();
    DBGrid->SigueCursor();
    DBGrid->setFocus();
}

void TFEligeMes::FormClose(nrv::TCloseAction&)
{
    if (Query)
        Query->close();
}

bool TFEligeMes::eventFilter(QObject* watched, QEvent* event)
{
    // Return or Enter in the grid clicks Aceptar, closing with OK on the current row. The key is
    // consumed so the grid does not handle it too.
    if (watched == DBGrid && event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            BAceptar->click();
            return true;
        }
    }
    return nrv::TForm::eventFilter(watched, event);
}

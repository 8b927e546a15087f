/*
 * Builds the "Operaciones Especiales" window, which has three tabs. Two tabs each hold an editable
 * grid over a navigator, bound to Datos->Recetas and Datos->RecetasH in FormCreate. FormShow opens
 * whichever of those tables were closed and records that fact, so FormClose closes only those. The
 * SQL tab runs the memo's text as one user-typed query on Datos->BaseDeDatos. muestra swaps the
 * grid's model and the owned query in an order that never leaves the view or model pointing at a
 * freed object.
 */
#include "app/Birra.h"

#include "common/Config.h"
#include "data/Datos.h"
#include "data/RejillaEdita.h"

#include "engine/DataSetModel.h"
#include "engine/Query.h"
#include "platform/Dialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

QPointer<TBirra> Birra;

namespace {

using B = TBotonNav;

// Ten navigator buttons, shared by both table pages.
const std::vector<TBotonNav> kBotones = {B::First,  B::Prior, B::Next, B::Last,   B::Insert,
                                         B::Delete, B::Edit,  B::Post, B::Cancel, B::Refresh};

// A page of one table: its grid over the navigator.
QWidget* pagina(QWidget* parent, TRejillaEdita*& grid, TNavegador*& nav, const QString& gridName,
                const QString& navName)
{
    auto* p = new QWidget(parent);
    grid = new TRejillaEdita(p);
    grid->setObjectName(gridName);
    nav = new TNavegador(grid, kBotones, p);
    nav->setObjectName(navName);
    auto* l = new QVBoxLayout(p);
    l->addWidget(grid, 1);
    l->addWidget(nav);
    return p;
}

// Every field of the table, each under its own name.
void enlaza(TRejillaEdita* grid, eng::Table& t)
{
    QStringList campos;
    for (const eng::FieldDef& f : t.fieldDefs())
        campos << f.name;
    // The same list is passed twice, so each column's caption is its field name.
    grid->Asigna(&t, campos, campos);
}

} // namespace

TBirra::TBirra(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("Birra"));
    SetCaption(QStringLiteral("Operaciones Especiales"));
    SetPosition(nrv::TPosition::poScreenCenter);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setTabPosition(QTabWidget::South);
    PageControl->addTab(
        pagina(PageControl, DBGrid2, DBNavigator1, QStringLiteral("DBGrid2"), QStringLiteral("DBNavigator1")),
        QStringLiteral("Recetas"));
    PageControl->addTab(
        pagina(PageControl, DBGrid3, DBNavigator2, QStringLiteral("DBGrid3"), QStringLiteral("DBNavigator2")),
        QStringLiteral("Histórico"));

    auto* sql = new QWidget(PageControl);
    Memo = new QPlainTextEdit(sql);
    Memo->setObjectName(QStringLiteral("Memo"));
    // About five text lines tall, plus 12 pixels of frame and margin.
    Memo->setFixedHeight(Memo->fontMetrics().lineSpacing() * 5 + 12);
    DBGrid1 = new QTableView(sql);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    // Row height is the font height plus 6 pixels.
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    ExeSQL = new QPushButton(QStringLiteral("Ejecuta SQL"), sql);
    ExeSQL->setObjectName(QStringLiteral("ExeSQL"));
    ExeSQL->setDefault(true);
    auto* arriba = new QHBoxLayout;
    arriba->addWidget(Memo, 1);
    arriba->addWidget(ExeSQL, 0, Qt::AlignTop);
    auto* ls = new QVBoxLayout(sql);
    ls->addLayout(arriba);
    ls->addWidget(DBGrid1, 1);
    PageControl->addTab(sql, QStringLiteral("SQL"));

    auto* l = new QVBoxLayout(this);
    l->addWidget(PageControl);
    resize(760, 480);

    nrv::conecta(ExeSQL, &QPushButton::clicked, this, &TBirra::ExeSQLClick);
}

TBirra::~TBirra()
{
    // The grids' models watch the tables and the query: they go first.
    delete PageControl;
    PageControl = nullptr;
    delete DataSource1;
}

void TBirra::FormCreate()
{
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    if (!Datos)
        return;
    enlaza(DBGrid2, Datos->Recetas);
    enlaza(DBGrid3, Datos->RecetasH);
}

void TBirra::FormShow()
{
    if (!Datos)
        return;
    // Records whether each table was already open, so FormClose leaves those tables open.
    abiertaRecetas_ = Datos->Recetas.active();
    abiertaRecetasH_ = Datos->RecetasH.active();
    if (!abiertaRecetas_)
        Datos->Recetas.open();
    if (!abiertaRecetasH_)
        Datos->RecetasH.open();
}

void TBirra::FormClose(nrv::TCloseAction& /*action*/)
{
    if (!Datos)
        return;
    if (!abiertaRecetas_)
        Datos->Recetas.close();
    if (!abiertaRecetasH_)
        Datos->RecetasH.close();
    // Resetting both flags to true means a FormClose with no FormShow before it closes nothing.
    abiertaRecetas_ = abiertaRecetasH_ = true;
}

void TBirra::ExeSQLClick()
{
    if (!Datos)
        return;
    const QString error = QStringLiteral("Error en SQL");
    // A fresh query for each click; while an exception is being handled, muestra is never reached,
    // so the grid and Query1 keep the previous result.
    auto q = std::make_unique<eng::Query>(Datos->BaseDeDatos);
    try {
        q->setSql(Memo->toPlainText());
        q->setTypedByUser(true);
        q->setRecordLocks(true);
        q->setAmountColumns(true);
        if (q->yieldsRows()) {
            q->open();
            // Currency columns use the configured money format, or ",0.##" when there is no
            // Config.
            const QString formato = Config ? Config->MonedaFormato : QStringLiteral(",0.##");
            for (int i = 0; i < q->fieldCount(); ++i)
                if (q->fieldAt(i).def().type == eng::FieldType::Currency)
                    q->fieldAt(i).setDisplayFormat(formato);
            muestra(std::move(q));
        } else {
            q->execSql();
            muestra(nullptr);
        }
    } catch (const eng::EDatabaseError& e) {
        // A refusal and another workstation's lock say why; SQLite's own
        // texts stay out of sight.
        const bool motivo =
            eng::Query::refused(e) || e.kind() == eng::ErrKind::LockConflict || e.kind() == eng::ErrKind::TableBusy;
        nrv::MessageDlg(motivo ? error + QStringLiteral("\n\n") + e.Message() : error, nrv::TMsgDlgType::mtInformation,
                        nrv::mbOK);
    } catch (const std::exception&) {
        nrv::MessageDlg(error, nrv::TMsgDlgType::mtInformation, nrv::mbOK);
    }
}

// DBGrid1 shows q's rows (none when q is nullptr); the previous query goes.
void TBirra::muestra(std::unique_ptr<eng::Query> q)
{
    eng::DataSetModel* antes = DataSource1;
    // The new model is created before the old one is deleted, so the view always points at a live
    // model or at nullptr.
    DataSource1 = q ? new eng::DataSetModel(q.get(), this) : nullptr;
    DBGrid1->setModel(DataSource1);
    delete antes;
    // The old query is destroyed here, after its model has already been deleted.
    Query1 = std::move(q);
    DBGrid1->resizeColumnsToContents();
}

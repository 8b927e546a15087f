/*
 * Builds the "Definición de Estadillo" window, with two editing grids bound to the data module's
 * CamposD and TiposD tables, their navigators, and a list of the per-delivery record's fields. The
 * constructor runs enlazaTablas, construyeNavegadores and colocaControles in that order, because
 * the navigators take the grids and the layout places the navigators. FormCreate fills the field
 * list, lending this form's own Entrega to the data module when the module has none. FormShow
 * links TiposD to CamposD, opens both and saves CamposD's state; FormHide closes them and restores
 * it. The destructor clears every global pointer that still refers to this form.
 */
#include "data/DefEnt.h"

#include "common/Config.h"
#include "data/Datos.h"
#include "data/Estructuras.h"
#include "data/RejillaEdita.h"
#include "platform/Application.h"
#include "platform/ClassRegistry.h"
#include "platform/Exceptions.h"
#include "platform/FormKit.h"
#include "platform/Text1252.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace campos;

// The first form made registers itself here, and the destructor clears the pointer only while it
// still refers to that form.
QPointer<TFDefEnt> FDefEnt;

// The main menu may open the form by its class.
NRV_REGISTER_CLASS(TFDefEnt)

namespace {

// Every handler that needs the data module goes through here, so a missing module becomes an
// nrv::Exception instead of a null dereference.
TDatos& datos()
{
    if (!Datos)
        throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
    return *Datos;
}

} // namespace

TFDefEnt::TFDefEnt(nrv::TComponent* owner) : TForm(owner)
{
    SetName(QStringLiteral("FDefEnt"));
    SetCaption(QStringLiteral("Definición de Estadillo"));
    // Set only when empty, so a second instance never replaces the first.
    if (!FDefEnt)
        FDefEnt = this;

    DBGrid1 = nrv::crea<TRejillaEdita>("DBGrid1", this);
    DBGrid2 = nrv::crea<TRejillaEdita>("DBGrid2", this);
    SGCampos = nrv::crea<QTableWidget>("SGCampos", 0, 1, this);
    SGCampos->setHorizontalHeaderLabels({QStringLiteral("Campos")});
    SGCampos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SGCampos->setSelectionBehavior(QAbstractItemView::SelectRows);
    SGCampos->verticalHeader()->hide();
    SGCampos->horizontalHeader()->setStretchLastSection(true);
    BListar = nrv::crea<QPushButton>("BListar", QStringLiteral("Listar"), this);
    BCalcular = nrv::crea<QPushButton>("BCalcular", QStringLiteral("Calcular"), this);
    enlazaTablas();
    construyeNavegadores();
    colocaControles();
}

// The grids show the form boxes and their types.
void TFDefEnt::enlazaTablas()
{
    // Without a data module the grids are still built, but they stay unbound and get no insert
    // handlers.
    if (Datos) {
        TDatos& d = *Datos;
        DBGrid1->Asigna(&d.CamposD, {camposd::Impreso, camposd::Entrega, camposd::Campo, camposd::Valor},
                        {QStringLiteral("IM"), QStringLiteral("EN"), QStringLiteral("Campo"), QStringLiteral("Valor")},
                        {{camposd::Valor, {QStringLiteral("P"), QStringLiteral("A"), QStringLiteral("N")}}});
        DBGrid2->Asigna(&d.TiposD, {tiposd::Tipo}, {QStringLiteral("Tipo")});
        // A new box gets the next free number of its form; a new type the
        // current box's keys.
        DBGrid1->AlInsertar = [](eng::DataSet& ds) {
            // Takes the highest IdCampo among the visible rows plus one: with 1, 2 and 5 present
            // the new box gets 6, with no rows it gets 1, and a gap such as 3 is never reused.
            qint64 mayor = 0;
            for (const eng::Row& r : ds.visibleRows())
                mayor = std::max(mayor, r.values.value(ds.field(camposd::IdCampo).index()).toInt());
            ds.field(camposd::IdCampo).set(mayor + 1);
            ds.field(camposd::Entrega).set(0);
        };
        // Copies the keys from CamposD's current row, which are the same two fields FormShow uses
        // for the master link, so a new type stays visible under its box.
        DBGrid2->AlInsertar = [&d](eng::DataSet& ds) {
            ds.field(tiposd::Impreso).set(d.CamposD.field(camposd::Impreso).value());
            ds.field(tiposd::IdCampo).set(d.CamposD.field(camposd::IdCampo).value());
        };
    }
}

void TFDefEnt::construyeNavegadores()
{
    using B = TBotonNav;
    DBNavigator1 = new TNavegador(
        DBGrid1, {B::First, B::Prior, B::Next, B::Last, B::Insert, B::Delete, B::Edit, B::Post, B::Cancel, B::Refresh},
        this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    // The second navigator has no Insert, Edit, Prior or Next buttons.
    DBNavigator2 =
        nrv::nombra(new TNavegador(DBGrid2, {B::First, B::Last, B::Delete, B::Post, B::Cancel}, this), "DBNavigator2");
}

void TFDefEnt::colocaControles()
{
    auto* izquierda = new QVBoxLayout;
    izquierda->addWidget(DBNavigator1);
    izquierda->addWidget(DBGrid1, 3);
    izquierda->addWidget(DBNavigator2);
    izquierda->addWidget(DBGrid2, 2);
    auto* derecha = new QVBoxLayout;
    derecha->addWidget(SGCampos, 1);
    auto* botones = new QHBoxLayout;
    botones->addWidget(BCalcular);
    botones->addWidget(BListar);
    derecha->addLayout(botones);
    auto* raiz = new QHBoxLayout(this);
    raiz->addLayout(izquierda, 3);
    raiz->addLayout(derecha, 2);
    // Every table gets rows one font height plus 6 pixels tall.
    for (QTableView* v : std::initializer_list<QTableView*>{DBGrid1, DBGrid2, SGCampos})
        v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 6);
    // Widths are counted in advances of the letter M: if M is 10 pixels, IM is 40, Campo 200, and
    // the grid is at least 360 wide.
    const int letra = DBGrid1->fontMetrics().horizontalAdvance(u'M');
    const int anchos[] = {4, 4, 20, 6}; // IM, EN, Campo, Valor in letters
    for (int c = 0; c < 4; ++c)
        DBGrid1->setColumnWidth(c, anchos[c] * letra);
    DBGrid1->setMinimumSize(36 * letra, 220);
    DBGrid2->setMinimumHeight(140);
    SGCampos->setMinimumWidth(30 * letra);

    nrv::conecta(SGCampos, &QTableWidget::cellDoubleClicked, this, &TFDefEnt::SGCamposDblClick);
    nrv::conecta(BListar, &QPushButton::clicked, this, &TFDefEnt::BListarClick);
    nrv::conecta(BCalcular, &QPushButton::clicked, this, &TFDefEnt::BCalcularClick);
}

TFDefEnt::~TFDefEnt()
{
    // Only a record that points at this form's MemTable is detached, because that table dies with
    // the form. A record the module owns itself stays in place.
    if (Datos && Datos->Entrega == &Entrega)
        Datos->Entrega = nullptr;
    if (FDefEnt == this)
        FDefEnt = nullptr;
    // The grids are deleted in the body, while the form's members still exist.
    delete DBGrid1;
    delete DBGrid2;
}

void TFDefEnt::FormCreate()
{
    TDatos& d = datos();
    // An existing per-delivery record is reused. Otherwise CreaEntrega builds this form's Entrega
    // and the module borrows it.
    if (!d.Entrega) {
        d.CreaEntrega(Entrega);
        d.Entrega = &Entrega;
    }
    // One row per field, in field order; BCalcularClick later fills column 1 by the same position.
    const QList<eng::FieldDef> campos = d.Entrega->fieldDefs();
    SGCampos->setRowCount(int(campos.size()));
    for (int i = 0; i < campos.size(); ++i)
        SGCampos->setItem(i, 0, new QTableWidgetItem(campos[i].name));
    SGCampos->resizeColumnToContents(0);
}

void TFDefEnt::FormShow()
{
    TDatos& d = datos();
    // The link is set before either table opens, so TiposD only ever shows the types whose Impreso
    // and IdCampo match the current box.
    d.TiposD.setMasterLink(&d.CamposD, eng::fieldList({camposd::Impreso, camposd::IdCampo}));
    d.CamposD.open();
    // The state is held before the index changes, so release in FormHide can bring back the index
    // the table had.
    estado_.hold(d.CamposD);
    estado_.index(QStringLiteral("Define"));
    d.TiposD.open();
    DBGrid1->SigueCursor();
}

void TFDefEnt::FormHide()
{
    // With no data module there is no table to restore, so the saved state is only dropped.
    if (!Datos) {
        estado_.forget();
        return;
    }
    Datos->CamposD.close();
    estado_.release();
    Datos->TiposD.close();
}

void TFDefEnt::SGCamposDblClick()
{
    const QList<QTableWidgetItem*> elegidos = SGCampos->selectedItems();
    if (elegidos.isEmpty())
        return;
    eng::Table& campos = datos().CamposD;
    // Returns when the table is closed, or when it is empty and browsing. An empty table that is
    // inserting goes on, so the new row gets the field.
    if (!campos.active() || (campos.isEmpty() && campos.state() == eng::DataSet::Browse))
        return; // no box to fill
    // A row being inserted or edited stays in that state; post saves it either way.
    if (campos.state() == eng::DataSet::Browse)
        campos.edit();
    campos.field(camposd::Campo).set(SGCampos->item(elegidos.first()->row(), 0)->text());
    campos.post();
}

void TFDefEnt::BListarClick()
{
    TDatos& d = datos();
    eng::Table& campos = d.CamposD;
    eng::Table& tipos = d.TiposD;
    // The loop moves the cursor, so the current box is remembered here and returned to only if its
    // bookmark is still valid.
    const eng::Bookmark donde = campos.bookmark();
    QStringList lineas;
    for (campos.first(); !campos.eof(); campos.next()) {
        QString l = campos.field(camposd::Impreso).asString() + u' ' + campos.field(camposd::Entrega).asString() +
                    u' ' + campos.field(camposd::Campo).asString() + u' ' + campos.field(camposd::Valor).asString() +
                    QStringLiteral(": ");
        // Through the master link, this inner loop only walks the current box's types. Each type
        // is followed by ", ", giving lines like "Impreso Entrega Campo Valor: T1, T2, ".
        for (tipos.first(); !tipos.eof(); tipos.next())
            l += tipos.field(tiposd::Tipo).asString() + QStringLiteral(", ");
        lineas << l;
    }
    if (donde.valid && campos.bookmarkValid(donde))
        campos.gotoBookmark(donde);
    QByteArray bytes;
    for (const QString& l : lineas)
        bytes += nrv::toCp1252(l) + "\r\n";
    const QString ruta = QDir::current().filePath(QStringLiteral("campos.txt"));
    QSaveFile f(ruta);
    // QSaveFile replaces campos.txt only on commit, so a failed open, a short write or a failed
    // commit leaves the old file and throws with the path and error text.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw nrv::EInOutError(QStringLiteral("No se puede escribir %1: %2").arg(ruta, f.errorString()));
}

void TFDefEnt::BCalcularClick()
{
    TDatos& d = datos();
    eng::Table& campos = d.CamposD;
    // Returns silently when there is no box, no per-delivery record or no settings.
    if (!campos.active() || campos.isEmpty() || !d.Entrega || !Config)
        return;
    d.CalculaImpreso(campos.field(camposd::Impreso).asString(), Config->Mes, Config->Entrega, *d.Entrega, false, true);
    eng::MemTable& mt = *d.Entrega;
    // A second column holds the values; the loop stops at the fewer of the rows and the record's
    // fields, so row i shows field i.
    SGCampos->setColumnCount(2);
    SGCampos->setHorizontalHeaderLabels({QStringLiteral("Campos"), QStringLiteral("Valor")});
    SGCampos->resizeColumnToContents(0);
    for (int i = 0; i < SGCampos->rowCount() && i < mt.fieldCount(); ++i)
        SGCampos->setItem(i, 1, new QTableWidgetItem(mt.fieldAt(i).asString()));
}

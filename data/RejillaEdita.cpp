/*
 * Edits a dataset in a table view. Modelo is a table model over a snapshot of the dataset's
 * visible rows. It watches the dataset to refresh and writes cell edits straight into the
 * dataset's current row. While the dataset is editing or inserting, the current row shows live
 * field text, and a pending insert appears as one extra last row. Selecting a grid row moves the
 * dataset through a bookmark. Dataset events call SigueCursor through alMover, and siguiendo_
 * breaks the loop. Lista gives combo editors per column. TNavegador runs dataset moves and edits
 * from buttons, then realigns the grid.
 */
#include "data/RejillaEdita.h"

#include "platform/Application.h"
#include "platform/Form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QToolButton>

// Registers with the dataset when built and unregisters when destroyed, so the dataset must
// outlive it.
class TRejillaEdita::Modelo : public QAbstractTableModel, private eng::DataSetObserver {
public:
    Modelo(eng::DataSet* ds, QStringList campos, QStringList titulos, QObject* parent)
        : QAbstractTableModel(parent), ds_(ds), campos_(std::move(campos)), titulos_(std::move(titulos))
    {
        ds_->addObserver(this);
        recarga();
    }
    ~Modelo() override { ds_->removeObserver(this); }

    int rowCount(const QModelIndex& p = {}) const override
    {
        // One extra row while the dataset is inserting.
        return p.isValid() ? 0 : int(filas_.size()) + (insertando() ? 1 : 0);
    }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(campos_.size()); }
    Qt::ItemFlags flags(const QModelIndex& i) const override
    {
        const Qt::ItemFlags f = QAbstractTableModel::flags(i);
        return soloLectura ? f : f | Qt::ItemIsEditable;
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return titulos_.value(s);
        return QAbstractTableModel::headerData(s, o, role);
    }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (!i.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        // Looks the field up by name on each call. An unknown name shows an empty cell.
        eng::Field* f = ds_->findField(campos_.value(i.column()));
        if (!f)
            return {};
        // While the dataset is editing or inserting, the current row, including the pending one,
        // shows the field's live text instead of the snapshot.
        if (esActual(i.row()) && ds_->state() != eng::DataSet::Browse)
            return f->displayText();
        if (i.row() >= int(filas_.size()))
            return {};
        // The snapshot's texts are indexed by the field's position in the dataset.
        return ds_->rowTexts(filas_[std::size_t(i.row())]).value(f->index());
    }
    bool setData(const QModelIndex& i, const QVariant& v, int role) override
    {
        if (!i.isValid() || role != Qt::EditRole || soloLectura)
            return false;
        bool hecho = false;
        nrv::RunGuarded([&] {
            // callado_ silences dataSetEvent during the write. The guard clears it even when the
            // block throws. hecho is true only when the whole block completes.
            callado_ = true;
            const auto fin = qScopeGuard([this] { callado_ = false; });
            // Moves the dataset to the edited row first, then starts an edit if it was browsing.
            // The value is always set as text.
            if (!esActual(i.row()))
                va(i.row());
            if (ds_->state() == eng::DataSet::Browse)
                ds_->edit();
            ds_->field(campos_.value(i.column())).set(eng::Value(v.toString()));
            hecho = true;
        });
        // Repaints the whole row whether or not the write succeeded.
        emit dataChanged(index(i.row(), 0), index(i.row(), columnCount() - 1));
        // What the edit changed besides the cell is shown once the view has
        // closed its editor.
        if (pendiente_) {
            // The reload is queued so that it runs after setData has returned.
            pendiente_ = false;
            QMetaObject::invokeMethod(
                this, [this] { recarga(); }, Qt::QueuedConnection);
        }
        return hecho;
    }
    // Called when the dataset's current row moves.
    std::function<void()> alMover;
    bool soloLectura = false;

    // The row id of a grid row; 0 for the pending row.
    eng::RowId id(int fila) const { return fila >= 0 && fila < int(filas_.size()) ? filas_[std::size_t(fila)].id : 0; }
    // The grid row of the dataset's current row.
    int filaActual() const
    {
        if (insertando())
            return int(filas_.size());
        for (int r = 0; r < int(filas_.size()); ++r)
            if (filas_[std::size_t(r)].id == ds_->rowId())
                return r;
        // -1 when the current row is not in the snapshot.
        return -1;
    }
    void va(int fila)
    {
        const eng::RowId r = id(fila);
        // The pending row, or the row that is already current, does not move the dataset.
        if (r == 0 || r == ds_->rowId())
            return;
        eng::Bookmark b;
        b.id = r;
        b.valid = true;
        ds_->gotoBookmark(b);
    }

private:
    bool insertando() const { return ds_->state() == eng::DataSet::Insert; }
    bool esActual(int fila) const { return fila == filaActual(); }
    void recarga()
    {
        beginResetModel();
        filas_.clear();
        // An inactive dataset leaves the grid empty.
        if (ds_->active())
            filas_ = ds_->visibleRows();
        endResetModel();
    }
    void dataSetEvent(eng::DataSet&, eng::DataSetEvent ev) override
    {
        if (callado_) {
            // A RecordChanged during a silenced edit is dropped. Any other event marks a reload as
            // pending.
            pendiente_ = pendiente_ || ev != eng::DataSetEvent::RecordChanged;
            return;
        }
        // Scrolled and RecordChanged only repaint the rows. Other events rebuild the snapshot.
        // Either way, the grid is then realigned.
        if (ev == eng::DataSetEvent::Scrolled || ev == eng::DataSetEvent::RecordChanged) {
            if (rowCount() > 0)
                emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        } else {
            recarga();
        }
        if (alMover)
            alMover();
    }

    eng::DataSet* ds_;
    QStringList campos_;
    QStringList titulos_;
    std::vector<eng::Row> filas_;
    bool callado_ = false;
    bool pendiente_ = false;
};

namespace {

// A drop-down of the values a column offers.
class Lista : public QStyledItemDelegate {
public:
    Lista(QStringList valores, QObject* parent) : QStyledItemDelegate(parent), valores_(std::move(valores)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* c = new QComboBox(parent);
        // Editable, so the user may also type values that are not in the list.
        c->setEditable(true);
        c->addItems(valores_);
        return c;
    }
    void setEditorData(QWidget* editor, const QModelIndex& i) const override
    {
        static_cast<QComboBox*>(editor)->setCurrentText(i.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* m, const QModelIndex& i) const override
    {
        m->setData(i, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

private:
    QStringList valores_;
};

} // namespace

namespace {
// Editing starts on a double click, on the edit key or on any key press.
const QAbstractItemView::EditTriggers kEdicion =
    QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed;
}

TRejillaEdita::TRejillaEdita(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(kEdicion);
    verticalHeader()->hide();
}

void TRejillaEdita::SoloLectura(bool si)
{
    // Stored so that a later Asigna passes it to the new model.
    soloLectura_ = si;
    setEditTriggers(si ? QAbstractItemView::NoEditTriggers : kEdicion);
    if (modelo_)
        modelo_->soloLectura = si;
}

TRejillaEdita::~TRejillaEdita()
{
    // The model has no parent and setModel does not take ownership, so it is deleted here.
    delete modelo_;
}

void TRejillaEdita::Asigna(eng::DataSet* ds, const QStringList& campos, const QStringList& titulos,
                           const QMap<QString, QStringList>& listas)
{
    ds_ = ds;
    modelo_ = new Modelo(ds, campos, titulos, nullptr);
    modelo_->soloLectura = soloLectura_;
    setModel(modelo_);
    // Delegates are assigned by column position, matching campos names exactly as written.
    for (int c = 0; c < campos.size(); ++c)
        if (listas.contains(campos[c]))
            setItemDelegateForColumn(c, new Lista(listas.value(campos[c]), this));
    nrv::conecta(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& actual) {
        // A user selection moves the dataset, except while SigueCursor is running.
        if (!siguiendo_ && actual.isValid() && ds_ && ds_->active())
            modelo_->va(actual.row());
    });
    modelo_->alMover = [this] { SigueCursor(); };
}

void TRejillaEdita::Inserta()
{
    if (!ds_ || !ds_->active() || soloLectura_)
        return;
    // Appends a row, lets AlInsertar fill in defaults, then selects the new pending last row.
    ds_->append();
    if (AlInsertar)
        AlInsertar(*ds_);
    SigueCursor();
}

void TRejillaEdita::SigueCursor()
{
    if (!modelo_ || !ds_ || !ds_->active())
        return;
    const int fila = modelo_->filaActual();
    if (fila < 0)
        return;
    siguiendo_ = true;
    // Keeps the column of the current cell.
    const int col = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(modelo_->index(fila, col));
    scrollTo(modelo_->index(fila, col));
    siguiendo_ = false;
}

void TRejillaEdita::keyPressEvent(QKeyEvent* event)
{
    // The Insert key appends a row unless an editor is open.
    if (event->key() == Qt::Key_Insert && state() != QAbstractItemView::EditingState) {
        nrv::RunGuarded([this] { Inserta(); });
        return;
    }
    QTableView::keyPressEvent(event);
}

TNavegador::TNavegador(TRejillaEdita* rejilla, const std::vector<TBotonNav>& botones, QWidget* parent)
    : QWidget(parent), rejilla_(rejilla)
{
    struct Aspecto {
        const char* nombre;
        const char* texto;
        const char* ayuda;
    };
    // Indexed by int(TBotonNav), so this order must follow the enum's.
    static const Aspecto aspectos[] = {{"nbFirst", "|<", "Primero"},  {"nbPrior", "<", "Anterior"},
                                       {"nbNext", ">", "Siguiente"},  {"nbLast", ">|", "Último"},
                                       {"nbInsert", "+", "Insertar"}, {"nbDelete", "-", "Borrar"},
                                       {"nbEdit", "^", "Modificar"},  {"nbPost", "✓", "Grabar"},
                                       {"nbCancel", "x", "Cancelar"}, {"nbRefresh", "↻", "Refrescar"}};
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(1);
    // Buttons appear in the order given. They take no focus, so focus stays on the grid.
    for (TBotonNav b : botones) {
        const Aspecto& a = aspectos[int(b)];
        auto* t = new QToolButton(this);
        t->setObjectName(QString::fromLatin1(a.nombre));
        t->setText(QString::fromUtf8(a.texto));
        t->setToolTip(QString::fromUtf8(a.ayuda));
        t->setFocusPolicy(Qt::NoFocus);
        l->addWidget(t);
        botones_.emplace_back(b, t);
        nrv::conecta(t, &QToolButton::clicked, this, [this, b] { Pulsa(b); });
    }
    l->addStretch(1);
}

QToolButton* TNavegador::Boton(TBotonNav b) const
{
    for (const auto& [k, t] : botones_)
        if (k == b)
            return t;
    // Null when that button was not requested.
    return nullptr;
}

void TNavegador::Pulsa(TBotonNav b)
{
    eng::DataSet* ds = rejilla_->DataSet();
    // Nothing happens without an open dataset.
    if (!ds || !ds->active())
        return;
    switch (b) {
    case TBotonNav::First: ds->first(); break;
    case TBotonNav::Prior: ds->prior(); break;
    case TBotonNav::Next: ds->next(); break;
    case TBotonNav::Last: ds->last(); break;
    case TBotonNav::Insert: rejilla_->Inserta(); break;
    case TBotonNav::Delete:
        // Discards a pending insert instead of deleting a stored row. An empty dataset is left
        // alone.
        if (ds->state() == eng::DataSet::Insert)
            ds->cancel();
        else if (!ds->isEmpty())
            ds->remove();
        break;
    case TBotonNav::Edit:
        if (!ds->isEmpty() && ds->state() == eng::DataSet::Browse)
            ds->edit();
        break;
    case TBotonNav::Post:
        if (ds->state() == eng::DataSet::Edit || ds->state() == eng::DataSet::Insert)
            ds->post();
        break;
    case TBotonNav::Cancel:
        if (ds->state() == eng::DataSet::Edit || ds->state() == eng::DataSet::Insert)
            ds->cancel();
        break;
    case TBotonNav::Refresh: ds->refresh(); break;
    }
    // Realigns the grid after every action.
    rejilla_->SigueCursor();
}

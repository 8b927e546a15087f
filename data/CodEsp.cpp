/*
 * Shows the special codes held by Datos in a seven-column grid that starts read-only. A right
 * click on Aceptar with Ctrl and Alt held turns on editing, the add and delete context menu and
 * the Guarda button. Guarda parses every row back into codes, hands them to Datos and saves,
 * putting the previous list back if saving throws. FormCreate fills the grid and FormShow returns
 * it to read-only.
 */
#include "data/CodEsp.h"

#include "data/CodigosDat.h"
#include "data/Datos.h"
#include "platform/FormKit.h"
#include "platform/Format.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

// Global handle to the form; being a QPointer, it reads null once the form is destroyed.
QPointer<TFCodEsp> FCodEsp;

TFCodEsp::TFCodEsp(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FCodEsp"));
    SetCaption(QStringLiteral("Códigos Especiales"));
    // Seven columns; the seventh, Cicero, is hidden but is still filled by FormCreate and read
    // back by Guarda.
    StringGrid = nrv::crea<QTableWidget>("StringGrid", 0, 7, this);
    StringGrid->setHorizontalHeaderLabels({QStringLiteral("N"), QStringLiteral("Código"), QStringLiteral("Ap"),
                                           QStringLiteral("PVP"), QStringLiteral("Env"), QStringLiteral("Descripción"),
                                           QStringLiteral("Cicero")});
    // Each column as wide as its title and its widest value.
    const char* const muestras[] = {"W", "8888888", "888", "8.888,88", "88", "DESCRIPCION DEL CODIGO ESPECIAL"};
    const QFontMetrics fm = StringGrid->fontMetrics();
    const QFontMetrics fmTitulo = StringGrid->horizontalHeader()->fontMetrics();
    int total = 0;
    // Each of the first six columns is as wide as the larger of its sample text plus 12 pixels and
    // its title plus 18.
    for (int i = 0; i < 6; ++i) {
        const int ancho = std::max(fm.horizontalAdvance(QString::fromLatin1(muestras[i])) + 12,
                                   fmTitulo.horizontalAdvance(StringGrid->horizontalHeaderItem(i)->text()) + 18);
        StringGrid->setColumnWidth(i, ancho);
        total += ancho;
    }
    StringGrid->horizontalHeader()->setStretchLastSection(true);
    // Minimum size: the summed widths plus the always-shown vertical scroll bar and the frame, and
    // height for the header and twelve rows.
    StringGrid->setMinimumSize(total + StringGrid->verticalScrollBar()->sizeHint().width() +
                                   2 * StringGrid->frameWidth() + 2,
                               StringGrid->horizontalHeader()->sizeHint().height() + 12 * (fm.height() + 8));
    StringGrid->setColumnHidden(6, true);
    StringGrid->verticalHeader()->hide();
    StringGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);

    BAceptar = nrv::crea<QPushButton>("BAceptar", QStringLiteral("&Aceptar"), this);
    BAceptar->setDefault(true);
    // This filter lets eventFilter catch the Ctrl+Alt right click on Aceptar.
    BAceptar->installEventFilter(this);
    BGuarda = nrv::crea<QPushButton>("BGuarda", QStringLiteral("&Guarda"), this);
    BGuarda->hide();

    PopupMenu = nrv::crea<QMenu>("PopupMenu", this);
    MAadir = PopupMenu->addAction(QStringLiteral("&Añadir"));
    MAadir->setObjectName(QStringLiteral("MAadir"));
    MBorrar = PopupMenu->addAction(QStringLiteral("&Borrar"));
    MBorrar->setObjectName(QStringLiteral("MBorrar"));

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(BGuarda);
    botones->addWidget(BAceptar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StringGrid);
    layout->addLayout(botones);
    // The form takes the layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    SetPosition(nrv::TPosition::poScreenCenter);

    // Aceptar only closes with mrOk; grid changes reach Datos only through Guarda.
    connect(BAceptar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrOk); });
    nrv::conecta(BGuarda, &QPushButton::clicked, this, &TFCodEsp::BGuardaClick);
    nrv::conecta(MAadir, &QAction::triggered, this, &TFCodEsp::MAadirClick);
    nrv::conecta(MBorrar, &QAction::triggered, this, &TFCodEsp::MBorrarClick);
    // The menu appears only while the policy is CustomContextMenu, which ActivaEdicion sets and
    // FormShow removes.
    connect(StringGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu->popup(StringGrid->viewport()->mapToGlobal(p)); });
}

// Without Datos the grid stays empty; otherwise each code gives one row, with Aport and PVP shown
// as currency text.
void TFCodEsp::FormCreate()
{
    if (!Datos)
        return;
    const std::vector<TCodsEsp>& lista = Datos->CodigosEspeciales;
    StringGrid->setRowCount(int(lista.size()));
    for (int r = 0; r < int(lista.size()); ++r) {
        const TCodsEsp& c = lista[std::size_t(r)];
        const QStringList celdas{c.Id.str(),
                                 QString::number(c.Codigo),
                                 nrv::CurrToStr(c.Aport),
                                 nrv::CurrToStr(c.PVP),
                                 QString::number(c.Envases),
                                 c.Descripcion,
                                 c.Cicero};
        for (int col = 0; col < 7; ++col)
            StringGrid->setItem(r, col, new QTableWidgetItem(celdas[col]));
    }
}

// Every showing starts read-only, undoing an earlier ActivaEdicion.
void TFCodEsp::FormShow()
{
    BGuarda->hide();
    StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid->setContextMenuPolicy(Qt::NoContextMenu);
}

void TFCodEsp::ActivaEdicion()
{
    // AnyKeyPressed lets typing in a cell start an edit directly.
    StringGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
    BGuarda->show();
    StringGrid->setContextMenuPolicy(Qt::CustomContextMenu);
}

bool TFCodEsp::eventFilter(QObject* watched, QEvent* event)
{
    // Only a right button press with both Ctrl and Alt is consumed; every other event goes to the
    // base filter.
    if (watched == BAceptar && event->type() == QEvent::MouseButtonPress) {
        const auto* m = static_cast<QMouseEvent*>(event);
        const auto mods = m->modifiers();
        if (m->button() == Qt::RightButton && (mods & Qt::ControlModifier) && (mods & Qt::AltModifier)) {
            ActivaEdicion();
            return true;
        }
    }
    return nrv::TForm::eventFilter(watched, event);
}

void TFCodEsp::MAadirClick()
{
    const int r = StringGrid->rowCount();
    StringGrid->insertRow(r);
    // The new row goes at the end with an empty item in each of the seven columns.
    for (int col = 0; col < 7; ++col)
        StringGrid->setItem(r, col, new QTableWidgetItem(QString()));
}

void TFCodEsp::MBorrarClick()
{
    const QList<QTableWidgetSelectionRange> sel = StringGrid->selectedRanges();
    // Removes one row only: the topmost row of all selected ranges, or the current row when
    // nothing is selected; a row of -1 removes nothing.
    int fila = sel.isEmpty() ? StringGrid->currentRow() : sel.first().topRow();
    for (const auto& s : sel)
        fila = std::min(fila, s.topRow());
    if (fila >= 0 && fila < StringGrid->rowCount())
        StringGrid->removeRow(fila);
}

void TFCodEsp::BGuardaClick()
{
    auto celda = [this](int r, int c) {
        const QTableWidgetItem* it = StringGrid->item(r, c);
        return it ? it->text() : QString();
    };
    std::vector<TCodsEsp> lista;
    for (int r = 0; r < StringGrid->rowCount(); ++r) {
        TCodsEsp c;
        // Only the first character of the Id cell is kept; the number and currency cells go
        // through the codigosdat parsers.
        c.Id = celda(r, 0).left(1);
        c.Codigo = codigosdat::Entero(celda(r, 1));
        c.Aport = codigosdat::Importe(celda(r, 2));
        c.PVP = codigosdat::Importe(celda(r, 3));
        c.Envases = codigosdat::Entero(celda(r, 4));
        c.Descripcion = celda(r, 5);
        c.Cicero = celda(r, 6);
        lista.push_back(std::move(c));
    }
    // The grid is parsed before this check, so without Datos the parsed list is dropped and
    // nothing is stored.
    if (!Datos)
        return;
    // A copy of the current list, so a failed save puts it back in Datos before the exception goes
    // on.
    std::vector<TCodsEsp> antes = Datos->CodigosEspeciales;
    Datos->AsignaCodigosEspeciales(std::move(lista));
    try {
        Datos->GuardaCodigosEspeciales();
    } catch (...) {
        Datos->AsignaCodigosEspeciales(std::move(antes));
        throw;
    }
}

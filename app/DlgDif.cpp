/*
 * Fills and prints the differences dialog from the Diferencias vector that the caller sets before
 * showing it. FormCreate sets the seven column headers once. Each FormShow rebuilds the grid with
 * one row per difference and sizes the columns and the window. Texto turns a difference into the
 * comma-separated row that BImprimirClick sends to the listings form for every difference. The
 * constructor fills the global DlgDiferencias, which CreaDlgDiferencias hands back.
 */
#include "app/DlgDif.h"

#include "listings/Impresora.h"
#include "listings/Listados.h"
#include "platform/Application.h"
#include "platform/FormKit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

QPointer<TDlgDiferencias> DlgDiferencias;

TDlgDiferencias* CreaDlgDiferencias()
{
    return CreaFormulario(DlgDiferencias);
}

QString TDiferencia::Texto() const
{
    // The key prefix: TipoReceta 10, Paquete 1, Orden 3, Codigo 1234568 give "10,1,3,1234568,".
    QString t = QStringLiteral("%1,%2,%3,%4,").arg(TipoReceta).arg(Paquete).arg(Orden).arg(Codigo);
    if (Campo == QLatin1String("Distinto PVP"))
        return t + u'"' + Campo + u'"' + Datos + u',' + Fichero;
    // These two labels carry no values, so Datos and Fichero are left out of the row.
    if (Campo == QLatin1String("No se encuentra") || Campo == QLatin1String("Faltan recetas"))
        return t + Campo;
    return t + Campo + u',' + Datos + u',' + Fichero;
}

TDlgDiferencias::TDlgDiferencias(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("DlgDiferencias"));
    SetCaption(QStringLiteral("Diferencias"));
    // Only the first instance becomes the global; a later one leaves it pointing at the earlier
    // dialog.
    if (!DlgDiferencias)
        DlgDiferencias = this;

    // No rows yet and seven columns, one for each field of TDiferencia in declaration order.
    SGDif = nrv::crea<QTableWidget>("SGDif", 0, 7, this);
    SGDif->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SGDif->setSelectionBehavior(QAbstractItemView::SelectRows);
    SGDif->setSelectionMode(QAbstractItemView::SingleSelection);
    SGDif->verticalHeader()->hide();
    SGDif->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font height plus 4 pixels, which FormShow uses to size the
    // grid for twelve rows.
    SGDif->verticalHeader()->setDefaultSectionSize(SGDif->fontMetrics().height() + 4);

    BOk = nrv::crea<QPushButton>("BOk", QStringLiteral("&Ok"), this);
    BOk->setDefault(true);
    BImprimir = nrv::crea<QPushButton>("BImprimir", QStringLiteral("&Imprimir"), this);
    connect(BOk, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrOk); });
    nrv::conecta(BImprimir, &QPushButton::clicked, this, &TDlgDiferencias::BImprimirClick);

    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(SGDif);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(BOk);
    botones->addWidget(BImprimir);
    raiz->addLayout(botones);
}

void TDlgDiferencias::FormCreate()
{
    SGDif->setHorizontalHeaderLabels({QStringLiteral("T.R."), QStringLiteral("Paq"), QStringLiteral("Ord"),
                                      QStringLiteral("Código"), QStringLiteral("Campo"), QStringLiteral("Datos"),
                                      QStringLiteral("Fichero")});
}

void TDlgDiferencias::FormShow()
{
    // The grid is rebuilt on every showing, so a second showing with a new vector keeps no rows
    // from the previous one.
    SGDif->clearContents();
    SGDif->setRowCount(int(Diferencias.size()));
    int fila = 0;
    for (const TDiferencia& d : Diferencias) {
        // This order must match the header labels set in FormCreate.
        const QString celdas[] = {QString::number(d.TipoReceta),
                                  QString::number(d.Paquete),
                                  QString::number(d.Orden),
                                  QString::number(d.Codigo),
                                  d.Campo,
                                  d.Datos,
                                  d.Fichero};
        for (int c = 0; c < 7; ++c) {
            auto* item = new QTableWidgetItem(celdas[c]);
            // Only the four numeric key columns are right-aligned.
            if (c < 4)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            SGDif->setItem(fila, c, item);
        }
        ++fila;
    }
    // At least the widths of the original grid, wider where the texts are.
    static const int minimos[] = {25, 25, 25, 55, 75, 127, 123};
    SGDif->resizeColumnsToContents();
    int ancho = 0;
    for (int c = 0; c < 7; ++c) {
        // Each column gets its content width plus 6, but never less than its minimum; a column
        // whose content is 18 wide gets 24, which the minimum of 25 raises.
        SGDif->setColumnWidth(c, std::max(minimos[c], SGDif->columnWidth(c) + 6));
        ancho += SGDif->columnWidth(c);
    }
    if (fila > 0)
        SGDif->selectRow(0);
    // The height covers the header and twelve rows. The width adds the frames and a scroll bar, so
    // more rows scroll instead of resizing the dialog.
    const int alto = SGDif->horizontalHeader()->height() + SGDif->verticalHeader()->defaultSectionSize() * 12;
    SGDif->setMinimumSize(ancho + 2 * SGDif->frameWidth() + SGDif->style()->pixelMetric(QStyle::PM_ScrollBarExtent),
                          alto + 2 * SGDif->frameWidth());
    adjustSize();
}

void TDlgDiferencias::BImprimirClick()
{
    QStringList filas;
    for (const TDiferencia& d : Diferencias)
        filas << d.Texto();
    // A failed print leaves the dialog open, after its message.
    CreaFListados()->Listado(QStringLiteral("DIFERENCIAS DETECTADAS EN EL FICHERO DE RECETAS"), filas);
    SetModalResult(nrv::mrOk);
}

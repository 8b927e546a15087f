/*
 * Prices galenic products by quantity. LeeProductos fills Productos and the grid from section
 * "Galenicos" at creation. CalculaTotal fills the read-only boxes whenever the quantity is typed
 * or the selected row changes. Productos and the grid rows share indices, so the current row picks
 * the product. The report asks frReportGetValue for each value, and it answers from the boxes'
 * displayed text.
 */
#include "formulation/Galenicos.h"

#include "formulation/ConfigFM.h"
#include "formulation/DatosFM.h"
#include "formulation/NumEdit.h"
#include "formulation/Valoracion.h"

#include "listings/Impresora.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionText.h"
#include "platform/FormKit.h"
#include "platform/Format.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace fm {

QPointer<TFGalenicos> FGalenicos;

TFGalenicos::TFGalenicos(nrv::TComponent* owner) : nrv::TForm(owner)
{
    SetName(QStringLiteral("FGalenicos"));
    SetCaption(QStringLiteral("Productos Galénicos"));
    SetPosition(nrv::TPosition::poScreenCenter);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    MainMenu = nrv::crea<QMenuBar>("MainMenu", this);
    ActImprimir = MainMenu->addAction(QStringLiteral("&Imprimir"));
    ActImprimir->setObjectName(QStringLiteral("ActImprimir"));
    nrv::conecta(ActImprimir, &QAction::triggered, this, &TFGalenicos::ActImprimirExecute);

    SGGalenicos = nrv::crea<QTableWidget>("SGGalenicos", 0, 2, this);
    SGGalenicos->setHorizontalHeaderLabels({QStringLiteral("Nombre"), QString()});
    SGGalenicos->setSelectionBehavior(QAbstractItemView::SelectRows);
    SGGalenicos->setSelectionMode(QAbstractItemView::SingleSelection);
    SGGalenicos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SGGalenicos->verticalHeader()->hide();
    SGGalenicos->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    SGGalenicos->setColumnWidth(0, 214);
    SGGalenicos->setColumnWidth(1, 54);
    // The table is fixed to the width of its two columns, plus its frame on both sides, plus 20
    // pixels.
    SGGalenicos->setFixedWidth(214 + 54 + 2 * SGGalenicos->frameWidth() + 20);
    SGGalenicos->setMinimumHeight(240);

    auto numero = [this](const char* nombre, int decimales, const char* formato, bool soloLectura) {
        auto* e = new TNumEdit(this);
        e->setObjectName(QString::fromLatin1(nombre));
        e->SetDecimales(decimales);
        e->SetDisplayFormat(QString::fromLatin1(formato));
        e->setReadOnly(soloLectura);
        if (soloLectura)
            e->setFocusPolicy(Qt::NoFocus);
        // Room for about fourteen average characters.
        e->setFixedWidth(fontMetrics().averageCharWidth() * 14 + 16);
        return e;
    };
    // Quantity and amount to charge are the only editable boxes; the other boxes are read-only and
    // take no focus.
    ECantidad = numero("ECantidad", 6, ",0.", false);
    EPrecioML = numero("EPrecioML", 6, ",0.000000", true);
    EPrecio = numero("EPrecio", 6, ",0.000000", true);
    EEnvase = numero("EEnvase", 6, ",0.000000", true);
    EIVA = numero("EIVA", 2, ",0.00", true);
    EACobrar = numero("EACobrar", 2, ",0.00", false);

    auto* cajas = new QGridLayout;
    int fila = 0;
    for (auto [etiqueta, caja] : {std::pair{"Cantidad (ml)", ECantidad},
                                  {"Precio por ml", EPrecioML},
                                  {"Precio", EPrecio},
                                  {"Envase", EEnvase},
                                  {"IVA", EIVA},
                                  {"A Cobrar", EACobrar}}) {
        cajas->addWidget(new QLabel(QString::fromUtf8(etiqueta), this), fila, 0);
        cajas->addWidget(caja, fila++, 1);
    }
    cajas->setRowStretch(fila, 1);
    auto* l = new QGridLayout(this);
    l->setMenuBar(MainMenu);
    l->addWidget(SGGalenicos, 0, 0);
    l->addLayout(cajas, 0, 1);
    l->setSizeConstraint(QLayout::SetFixedSize);

    // textEdited fires on typing, not on text set by code, which is why FormShow calls
    // CalculaTotal itself.
    nrv::conecta(ECantidad, &QLineEdit::textEdited, this, &TFGalenicos::CalculaTotal);
    nrv::conecta(SGGalenicos, &QTableWidget::itemSelectionChanged, this, &TFGalenicos::CalculaTotal);
    frReport.setOnGetValue([this](const QString& n, nrv::report::Value& v) { frReportGetValue(n, v); });
}

void TFGalenicos::FormCreate()
{
    // IVA is read once, so a change to the setting shows only in a newly made window.
    IVA = nrv::Currency::fromDouble(Conf->AsReal(QStringLiteral("IVA")));
    LeeProductos();
}

void TFGalenicos::LeeProductos()
{
    Productos.clear();
    SGGalenicos->setRowCount(0);
    int linea = 0;
    QString texto;
    try {
        QStringList valores;
        // A failure here leaves linea at 0, so the message names no line.
        Conf->LeeValoresSeccion(QStringLiteral("Galenicos"), valores);
        // A row for every line, the header apart; a line not read leaves
        // its row and the later ones empty.
        SGGalenicos->setRowCount(int(valores.size()));
        for (linea = 1; linea <= valores.size(); ++linea) {
            texto = valores[linea - 1];
            const QStringList it = nrv::SplitCommaText(texto);
            // A line needs at least four values: name, price per ml, note and mark; any further
            // values are ignored.
            if (it.size() < 4)
                throw nrv::Exception(QStringLiteral("faltan valores"));
            TPGalenico p;
            p.Nombre = it[0];
            p.PrecioML = nrv::Currency::fromDouble(StrToFloatPunto(it[1]));
            p.Nota = it[2];
            // Only the exact text "1" marks the product.
            p.Marca = it[3] == QStringLiteral("1");
            Productos.push_back(p);
            // The price as written, with the decimal comma of the boxes.
            const QString precio = QString(it[1]).replace(u'.', u',');
            // For example, a price written "0.125" is shown as "0,125", while PrecioML holds the
            // value parsed with the point.
            auto* nombre = new QTableWidgetItem(it[0]);
            auto* valor = new QTableWidgetItem(precio);
            valor->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            SGGalenicos->setItem(linea - 1, 0, nombre);
            SGGalenicos->setItem(linea - 1, 1, valor);
        }
    } catch (const std::exception& e) {
        // Lines count from 1, so a failure on the third line reads "línea 3 (" followed by that
        // line's text.
        const QString donde = linea > 0 ? QStringLiteral("línea %1 (%2): ").arg(linea).arg(texto) : QString();
        nrv::ShowMessage(QStringLiteral("Error leyendo Formas: ") + donde + nrv::ExceptionText(e));
    }
}

void TFGalenicos::FormShow()
{
    // Each show starts at quantity 0, so no container price is added.
    ECantidad->SetValor(0);
    // A row chosen on an earlier show is kept.
    if (SGGalenicos->rowCount() > 0 && SGGalenicos->currentRow() < 0)
        SGGalenicos->selectRow(0);
    CalculaTotal();
}

void TFGalenicos::CalculaTotal()
{
    const double q = ECantidad->Valor();
    // Above 250 ml the message shows and the boxes keep their previous amounts.
    if (q > 250) {
        nrv::MessageBox(QStringLiteral("El máximo permitido es de 250 ml"), QStringLiteral("Error"),
                        nrv::MB_OK | nrv::MB_ICONERROR);
        return;
    }
    const int fila = SGGalenicos->currentRow();
    // With no product chosen every amount is 0.
    const bool hay = fila >= 0 && fila < int(Productos.size());
    const nrv::Currency precioML = hay ? Productos[std::size_t(fila)].PrecioML : nrv::Currency();
    const nrv::Currency precio = Multiplica(precioML, q);
    nrv::Currency envase;
    // There is no container price for a zero quantity, no product or no data module. Otherwise the
    // first rule in list order that passes the test gives its P0, and later rules are not tried.
    if (hay && q != 0 && DatosFM)
        for (const TReglaEnvase& r : DatosFM->ReglasEnvase)
            if (r.Min > q || r.Max >= q) {
                envase = nrv::Currency::fromDouble(r.P0);
                break;
            }
    // The tax is computed on price plus container at the IVA setting; the amount to charge adds
    // all three.
    const nrv::Currency iva = Multiplica(precio + envase, IVA.toDouble(), 100);
    EPrecioML->SetImporte(precioML);
    EPrecio->SetImporte(precio);
    EEnvase->SetImporte(envase);
    EIVA->SetImporte(iva);
    EACobrar->SetImporte(precio + envase + iva);
}

void TFGalenicos::ActImprimirExecute()
{
    CreaFImpresora()->Imprimir(QStringLiteral("Galenicos"), frReport);
}

void TFGalenicos::frReportGetValue(const QString& Nombre, nrv::report::Value& Valor)
{
    const QString n = Nombre.toUpper();
    const int fila = SGGalenicos->currentRow();
    // Names are compared in capitals. Quantity and amounts go out as the boxes display them, and
    // the component only when its row has an item. Any other name goes to the shared report
    // variables in its original case.
    if (n == QLatin1String("CANTIDAD"))
        Valor = ECantidad->text();
    else if (n == QLatin1String("COMPONENTE"))
        Valor = fila >= 0 && SGGalenicos->item(fila, 0) ? SGGalenicos->item(fila, 0)->text() : QString();
    else if (n == QLatin1String("PRECIO"))
        Valor = EPrecio->text();
    else if (n == QLatin1String("ENVASE"))
        Valor = EEnvase->text();
    else if (n == QLatin1String("IVA"))
        Valor = EIVA->text();
    else if (n == QLatin1String("ACOBRAR"))
        Valor = EACobrar->text();
    else
        VariablesInforme(Nombre, Valor);
}

} // namespace fm

/*
 * Builds the billed summary by prescription type from the lines of the data module's Recetas
 * table. Each showing resets the delivery to 0 (every line) and calls Muestra, which runs three
 * queries. The first fills the month's figures. The second copies one row per type into the
 * in-memory MTable. The third replaces the count of the multiple types with their prescriptions
 * and takes the extra lines off the month's count. MTable then feeds the grid, the clipboard text
 * of TextoCopia and, through frDBPaquetes_, the "Facturado" report. Choosing a delivery from the
 * menu or by a double click on the footer reruns Muestra, and hiding closes MTable.
 */
#include "app/RevisarTR.h"

#include "app/Fondo.h"
#include "common/Config.h"
#include "common/Dialogo.h"
#include "data/Datos.h"
#include "data/Estructuras.h"
#include "data/Rejilla.h"
#include "engine/Query.h"
#include "listings/Impresora.h"
#include "listings/InformesImpresos.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"
#include "platform/Format.h"
#include "platform/WaitCursor.h"

#include <QClipboard>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace campos;

// QPointer clears itself when the form is destroyed, so the designer's closing hook below can test
// it before use.
QPointer<TFRevisarTR> FRevisarTR;

namespace {

// The main menu opens the summary by its global name.
[[maybe_unused]] const bool registrado = [] {
    // Registers the form under the name "FRevisarTR", so the main menu can load it into the
    // FRevisarTR global.
    TFondo::AsignaFormulario(QStringLiteral("FRevisarTR"), &TFondo::CargaForm<&FRevisarTR>);
    return true;
}();

// The designer previews "Facturado" on the summary's rows.
const RegistroInformeImpreso facturado(
    QStringLiteral("Facturado"),
    [] {
        // When the form is hidden, PreparaDiseno fills MTable with every line. ENTREGA is added to
        // the designer's variable names so a template can print the chosen delivery.
        TFRevisarTR* f = CreaFormulario(FRevisarTR);
        f->PreparaDiseno();
        f->frReport.setVariableNames(NombresVariablesInforme({QStringLiteral("ENTREGA")}));
        return &f->frReport;
    },
    [] {
        // Does nothing if the form no longer exists.
        if (FRevisarTR)
            FRevisarTR->TerminaDiseno();
    });

// The highest delivery MElegirEntregaClick accepts; the range is 0..kMaxEntrega, and 0 stands for
// every line, not a delivery.
constexpr int kMaxEntrega = 2;

// Beside the month's totals (campos::totales) the summary's queries give
// the net amount, and the lines beyond the first of each mutual insurer's
// prescription.
constexpr eng::FieldName kLiquido{u"Liquido"}, kSobra{u"Sobra"};
// The money fields: TiposImporte reads them as Currency, and Muestra gives the ones in MTable the
// money display format.
constexpr eng::FieldName kImportes[] = {totales::TotalPVP, totales::TotalAportacion, totales::TotalAportacionC,
                                        kLiquido};

// A read-only figure that never takes focus, wide enough for the sample amount plus a 12-pixel
// margin.
QLineEdit* Cifra(QWidget* parent, const char* nombre)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(nombre));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("99.999.999,99 €")) + 12);
    return e;
}

// The delivery condition of a query, bound.
QString CondicionEntrega(std::int32_t entrega, const char* enlace)
{
    // With entrega 0 the query gets no delivery clause at all. Otherwise the link word goes first:
    // CondicionEntrega(2, " and") gives " and Recetas.Entrega= :e", and Muestra binds e to 2.
    return entrega == 0 ? QString() : QString::fromLatin1(enlace) + QStringLiteral(" Recetas.Entrega= :e");
}

// Forces the sums to be read as Currency and the count as Integer, whatever type the engine would
// infer.
void TiposImporte(eng::Query& q)
{
    for (const eng::FieldName& n : kImportes)
        q.setFieldType(n, eng::FieldType::Currency);
    q.setFieldType(totales::Recetas, eng::FieldType::Integer);
}

// An amount as plain text with the system's decimal separator.
QString Plano(nrv::Currency c)
{
    // Only the point is swapped for a comma; the text is otherwise left as toPlainString gives it.
    return c.toPlainString().replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

// frDBPaquetes_ is built on MTable, so the report always reads the rows Muestra last put there.
// The variable ENTREGA, matched without regard to case, gives EntregaElegida; any other name goes
// to VariablesInforme.
TFRevisarTR::TFRevisarTR(nrv::TComponent* owner) : nrv::TForm(owner), frDBPaquetes_(MTable)
{
    SetName(QStringLiteral("FRevisarTR"));
    SetCaption(QStringLiteral("Revisión de Tipos de Receta"));
    SetPosition(nrv::TPosition::poScreenCenter);
    MTable.tableName = QStringLiteral("Tabla");
    frReport.setDataSource(QStringLiteral("frDBPaquetes"), &frDBPaquetes_);
    frReport.setOnGetValue([this](const QString& n, nrv::report::Value& v) {
        if (n.toUpper() == QLatin1String("ENTREGA"))
            v = int(EntregaElegida);
        else
            VariablesInforme(n, v);
    });

    // The menu bar sits on the layout itself, and the grid gets stretch 1, so it alone grows with
    // the window.
    auto* raiz = new QVBoxLayout(this);
    construyeMenus(raiz);
    construyeRejilla(raiz);
    construyeCifras(raiz);
    construyePie(raiz);
}

void TFRevisarTR::construyeMenus(QVBoxLayout* raiz)
{
    Menu = nrv::crea<QMenuBar>("Menu", this);
    raiz->setMenuBar(Menu);
    // Takes a QWidget so the same helper adds actions to a menu and to the menu bar itself.
    auto accion = [this](QWidget* menu, const char* nombre, const QString& texto, void (TFRevisarTR::*handler)()) {
        auto* a = nrv::crea<QAction>(nombre, texto, this);
        menu->addAction(a);
        nrv::conecta(a, &QAction::triggered, this, handler);
        return a;
    };
    QMenu* mRecetas = Menu->addMenu(QStringLiteral("&Recetas"));
    // Copiar here and MCopiar on the popup both run MCopiarClick.
    Copiar = accion(mRecetas, "Copiar", QStringLiteral("&Copiar al portapapeles"), &TFRevisarTR::MCopiarClick);
    MElegirEntrega =
        accion(mRecetas, "MElegirEntrega", QStringLiteral("&Elegir entrega"), &TFRevisarTR::MElegirEntregaClick);
    MImprimir = accion(Menu, "MImprimir", QStringLiteral("&Imprimir"), &TFRevisarTR::MImprimirClick);
    Salir1 = nrv::crea<QAction>("Salir1", QStringLiteral("&Salir"), this);
    Menu->addAction(Salir1);
    // Salir1 closes with mrCancel, and BAceptar closes with mrOk.
    connect(Salir1, &QAction::triggered, this, [this] { SetModalResult(nrv::mrCancel); });
    PopupMenu = nrv::crea<QMenu>("PopupMenu", this);
    MCopiar = accion(PopupMenu, "MCopiar", QStringLiteral("&Copiar"), &TFRevisarTR::MCopiarClick);
}

void TFRevisarTR::construyeRejilla(QVBoxLayout* raiz)
{
    DBGrid1 = nrv::crea<TRejilla>("DBGrid1", this);
    // The popup opens at the click point, mapped from the grid's viewport to screen coordinates.
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu->popup(DBGrid1->viewport()->mapToGlobal(p)); });
    // Column widths come from sample texts, in the order of the grid's columns set in Muestra.
    connect(DBGrid1, &TRejilla::Colocadas, this, [this] {
        DBGrid1->Anchos({QStringLiteral("999"), QStringLiteral("NOMBRE DEL TIPO DE RECETA"), QStringLiteral("99.999"),
                         QStringLiteral("9.999.999,99 €"), QStringLiteral("9.999.999,99 €"),
                         QStringLiteral("9.999.999,99 €"), QStringLiteral("9.999.999,99 €")});
    });
    raiz->addWidget(DBGrid1, 1);
}

void TFRevisarTR::construyeCifras(QVBoxLayout* raiz)
{
    auto* cifras = new QGridLayout;
    raiz->addLayout(cifras);
    CERecetas = Cifra(this, "CERecetas");
    CEPVP = Cifra(this, "CEPVP");
    CEAportacion = Cifra(this, "CEAportacion");
    CEAportacionC = Cifra(this, "CEAportacionC");
    CELiquido = Cifra(this, "CELiquido");
    // Each figure takes one column: its caption in row 0 and its edit in row 1.
    const std::pair<const char*, QLineEdit*> totales[] = {{"Recetas", CERecetas},
                                                          {"PVP", CEPVP},
                                                          {"Aportación", CEAportacion},
                                                          {"Aport. Cli.", CEAportacionC},
                                                          {"Líquido", CELiquido}};
    int c = 0;
    for (const auto& [titulo, e] : totales) {
        cifras->addWidget(new QLabel(QString::fromUtf8(titulo), this), 0, c);
        cifras->addWidget(e, 1, c++);
    }
}

// The delivery shown; a double click on it chooses another.
void TFRevisarTR::construyePie(QVBoxLayout* raiz)
{
    auto* pie = new QHBoxLayout;
    raiz->addLayout(pie);
    // Muestra shows LEntrega's "(Todas)" while the delivery is 0, and EEntrega with the number
    // otherwise.
    Label3 = nrv::crea<QLabel>("Label3", QStringLiteral("Entrega:"), this);
    LEntrega = nrv::crea<QLabel>("LEntrega", QStringLiteral("(Todas)"), this);
    EEntrega = nrv::crea<QLineEdit>("EEntrega", this);
    EEntrega->setReadOnly(true);
    EEntrega->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EEntrega->setFixedWidth(EEntrega->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 12);
    EEntrega->hide();
    // Lets eventFilter catch a double click on any of the three footer widgets.
    for (QWidget* w : {static_cast<QWidget*>(Label3), static_cast<QWidget*>(LEntrega), static_cast<QWidget*>(EEntrega)})
        w->installEventFilter(this);
    BAceptar = nrv::crea<QPushButton>("BAceptar", QStringLiteral("&Aceptar"), this);
    BAceptar->setDefault(true);
    connect(BAceptar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrOk); });
    pie->addWidget(Label3);
    pie->addWidget(LEntrega);
    pie->addWidget(EEntrega);
    pie->addStretch(1);
    pie->addWidget(BAceptar);
}

TFRevisarTR::~TFRevisarTR() = default;

void TFRevisarTR::FormShow()
{
    // Every showing starts on all deliveries, whatever was chosen before.
    EntregaElegida = 0;
    Muestra();
}

void TFRevisarTR::FormHide()
{
    // Releases the rows; the next showing or design preview rebuilds them.
    if (MTable.active())
        MTable.close();
}

bool TFRevisarTR::eventFilter(QObject* watched, QEvent* event)
{
    // The handler runs inside RunGuarded. Returning true stops the double click there.
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == Label3 || watched == LEntrega || watched == EEntrega)) {
        nrv::RunGuarded([this] { MElegirEntregaClick(); });
        return true;
    }
    return nrv::TForm::eventFilter(watched, event);
}

void TFRevisarTR::Muestra()
{
    // Keeps the wait cursor up until Muestra returns.
    const nrv::WaitCursor cursor;
    // The delivery is bound only when it is not zero, which matches CondicionEntrega adding :e
    // only then.
    const std::int32_t e = EntregaElegida;
    auto entrega = [e](eng::Query& q) {
        if (e != 0)
            q.setParam(QStringLiteral("e"), e);
    };

    // The month's totals.
    eng::Query total(Datos->BaseDeDatos);
    // Liquido is the price of the units less the contribution. For example, PVP 10 with Envases 2
    // and Aport 4 gives 16.
    total.setSql({QStringLiteral("SELECT sum(PVP* Envases) as TotalPVP, sum(Aport) as TotalAportacion,"),
                  QStringLiteral("  sum(AportC) as TotalAportacionC, count(*) as Recetas,"),
                  QStringLiteral("  sum((PVP* Envases)- Aport) as Liquido"), QStringLiteral("FROM Recetas"),
                  CondicionEntrega(e, "WHERE")});
    TiposImporte(total);
    entrega(total);
    total.open();
    // At this point this is a count of lines; the multiple types are taken off it further down.
    std::int32_t recetas = total.field(totales::Recetas).asInteger();
    const QString formato = Config->MonedaFormato;
    CEPVP->setText(nrv::FormatCurr(formato, total.field(totales::TotalPVP).asCurrency()));
    CEAportacion->setText(nrv::FormatCurr(formato, total.field(totales::TotalAportacion).asCurrency()));
    CEAportacionC->setText(nrv::FormatCurr(formato, total.field(totales::TotalAportacionC).asCurrency()));
    CELiquido->setText(nrv::FormatCurr(formato, total.field(kLiquido).asCurrency()));
    total.close();

    // One row per type.
    eng::Query paquetes(Datos->BaseDeDatos);
    // The join with TipoRec means a line whose type has no TipoRec row counts in the month's
    // totals but appears in no row.
    paquetes.setSql(
        {QStringLiteral("SELECT Recetas.TipoReceta, TipoRec.Nombre, count(*) as Recetas,"),
         QStringLiteral("  sum(Recetas.PVP* Recetas.Envases) as TotalPVP,"),
         QStringLiteral("  sum(Recetas.Aport) as TotalAportacion, sum(Recetas.AportC) as TotalAportacionC,"),
         QStringLiteral("  sum((Recetas.PVP* Recetas.Envases)- Recetas.Aport) as Liquido"),
         QStringLiteral("FROM Recetas, TipoRec"),
         QStringLiteral("WHERE Recetas.TipoReceta= TipoRec.TipoReceta") + CondicionEntrega(e, " and"),
         QStringLiteral("GROUP BY Recetas.TipoReceta, TipoRec.Nombre"), QStringLiteral("ORDER BY Recetas.TipoReceta")});
    TiposImporte(paquetes);
    paquetes.setFieldType(recetas::TipoReceta, eng::FieldType::Integer);
    entrega(paquetes);
    paquetes.open();
    // MTable is closed and recreated from the query's structure on every call, so the rows of a
    // previous delivery never remain.
    if (MTable.active())
        MTable.close();
    MTable.copyStructureFrom(paquetes);
    MTable.createTable();
    const int campos = paquetes.fieldDefs().size();
    // Fields are copied by position, which relies on MTable having the query's field order from
    // copyStructureFrom.
    for (paquetes.first(); !paquetes.eof(); paquetes.next()) {
        MTable.append();
        for (int i = 0; i < campos; ++i)
            MTable.fieldAt(i).set(paquetes.fieldAt(i).value());
        MTable.post();
    }
    paquetes.close();
    // Set after createTable, since the fields are new on each call.
    for (const eng::FieldName& n : kImportes)
        MTable.field(n).setDisplayFormat(formato);

    // The multiple types: prescriptions (type, bundle, order) instead of
    // lines, and the lines beyond the first of each off the month's count.
    eng::Query qry(Datos->BaseDeDatos);
    // The inner query makes one group per prescription (type, bundle, order), with Sobra as its
    // number of lines. For example, type 110 with prescriptions of 3, 1 and 2 lines gives Recetas
    // 3 and Sobra 2+0+1=3: its row's 6 becomes 3, and the month's count loses 3.
    qry.setSql({QStringLiteral("SELECT TipoReceta, count(*) as Recetas, sum(Sobra- 1) as Sobra"),
                QStringLiteral("FROM (SELECT Recetas.TipoReceta, count(Recetas.Orden) as Sobra FROM Recetas"),
                QStringLiteral("  WHERE Recetas.TipoReceta>= 110") + CondicionEntrega(e, " and"),
                QStringLiteral("  GROUP BY Recetas.TipoReceta, Recetas.Paquete, Recetas.Orden)"),
                QStringLiteral("GROUP BY TipoReceta ORDER BY TipoReceta")});
    qry.setFieldType(recetas::TipoReceta, eng::FieldType::Integer);
    qry.setFieldType(totales::Recetas, eng::FieldType::Integer);
    qry.setFieldType(kSobra, eng::FieldType::Integer);
    entrega(qry);
    qry.open();
    for (qry.first(); !qry.eof(); qry.next()) {
        // This is taken off even when the type has no row in MTable.
        recetas -= qry.field(kSobra).asInteger();
        // A type missing from MTable (no TipoRec row) is skipped here.
        if (MTable.locate(recetas::TipoReceta, {qry.field(recetas::TipoReceta).value()})) {
            MTable.edit();
            MTable.field(totales::Recetas).set(qry.field(totales::Recetas).value());
            MTable.post();
        }
    }
    qry.close();
    // Thousands separators and no decimals.
    CERecetas->setText(nrv::FormatFloat(QStringLiteral(",0."), double(recetas)));
    MTable.first();
    // The columns are assigned only the first time; later calls reuse them on the rebuilt MTable.
    if (DBGrid1->DataSet() != &MTable)
        DBGrid1->Asigna(&MTable,
                        {recetas::TipoReceta, tiporec::Nombre, totales::Recetas, totales::TotalPVP,
                         totales::TotalAportacion, totales::TotalAportacionC, kLiquido},
                        {QStringLiteral("TR"), QStringLiteral("Nombre"), QStringLiteral("Recetas"),
                         QStringLiteral("PVP"), QStringLiteral("Aportación"), QStringLiteral("Aport. Cli."),
                         QStringLiteral("Liquido")});

    LEntrega->setVisible(e == 0);
    EEntrega->setVisible(e != 0);
    EEntrega->setText(QString::number(e));
}

void TFRevisarTR::MElegirEntregaClick()
{
    QString texto;
    // A cancelled dialog leaves the delivery and the rows as they were.
    if (!nrv::InputQuery(QStringLiteral("Elija una entrega"), QStringLiteral("Entrega"), texto))
        return;
    bool numero = false;
    const int n = texto.trimmed().toInt(&numero);
    // Empty or non-numeric text, not only "0", goes back to every line.
    if (!numero) {
        // Back to every line; the view follows so that a print agrees.
        EntregaElegida = 0;
        Muestra();
        return;
    }
    // The delivery and the rows stay unchanged after the warning.
    if (n < 0 || n > kMaxEntrega) {
        Aviso(QStringLiteral("La entrega debe estar comprendida entre 0 y %1").arg(kMaxEntrega),
              QStringLiteral("Error entrega"), {tdAceptar, tdStop});
        return;
    }
    EntregaElegida = n;
    Muestra();
}

QString TFRevisarTR::TextoCopia()
{
    const QString fin = QStringLiteral("\r\n");
    QString texto = QStringLiteral("TR\tNombre\tRecetas\tPvp\tAportación\tAportación C.\tLiquido") + fin;
    if (!MTable.active())
        return texto;
    // The bookmark keeps the grid's current row, since the loop moves MTable's cursor through
    // every row.
    const eng::Bookmark b = MTable.bookmark();
    for (MTable.first(); !MTable.eof(); MTable.next()) {
        // The contributions go out rounded to whole units, while PVP and Liquido keep their
        // decimals through Plano.
        auto unidades = [this](const eng::FieldName& campo) {
            return QString::number(MTable.field(campo).asCurrency().rounded(0).raw() / 10000);
        };
        texto +=
            QStringList{
                MTable.field(recetas::TipoReceta).asString(), MTable.field(tiporec::Nombre).asString(),
                MTable.field(totales::Recetas).asString(),    Plano(MTable.field(totales::TotalPVP).asCurrency()),
                unidades(totales::TotalAportacion),           unidades(totales::TotalAportacionC),
                Plano(MTable.field(kLiquido).asCurrency())}
                .join(QLatin1Char('\t')) +
            fin;
    }
    // The old row is restored only while its bookmark is still valid.
    if (MTable.bookmarkValid(b))
        MTable.gotoBookmark(b);
    return texto;
}

void TFRevisarTR::MCopiarClick()
{
    QGuiApplication::clipboard()->setText(TextoCopia());
}

void TFRevisarTR::MImprimirClick()
{
    // Prints the "Facturado" template on the rows currently shown, through the printer form.
    CreaFImpresora()->Imprimir(QStringLiteral("Facturado"), frReport);
}

void TFRevisarTR::PreparaDiseno()
{
    // Without the data module or the settings, Muestra could not run, so the designer gets an
    // exception instead.
    if (!Datos || !Config)
        throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
    // While the form is shown, the preview uses its rows as they are, including a chosen delivery.
    if (isVisible())
        return;
    EntregaElegida = 0;
    Muestra();
}

void TFRevisarTR::TerminaDiseno()
{
    // A visible form keeps its rows; only the ones PreparaDiseno built for the designer are
    // closed.
    if (!isVisible() && MTable.active())
        MTable.close();
}

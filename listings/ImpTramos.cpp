/*
 * Prints the bracket report. The user types price brackets into a two-column grid, one initial and
 * one final unit price per row. For a range of months of RecetasH, each bracket gets the packs,
 * the price times lines, and the contribution of the lines whose unit price falls in it. The
 * bracket list is loaded from nrv.ini when the form is created (TramosIniciales when the key is
 * absent) and saved back when it is destroyed. BImprimirClick checks the brackets and months, then
 * CalculaImpreso and Totaliza rebuild the table tramos.db with one row per grid row and fill it
 * from a grouped query. The report prints that table through frDBTramos, and BorraDatos deletes
 * the file afterwards on every path. frReportGetValue supplies the months and the currency letter.
 */
#include "listings/ImpTramos.h"

#include "common/Config.h"
#include "common/Dialogo.h"
#include "common/Funciones.h"
#include "data/Datos.h"
#include "data/Espera.h"
#include "engine/Database.h"
#include "engine/FieldName.h"
#include "listings/Impresora.h"
#include "listings/MonedaInforme.h"
#include "platform/FormKit.h"
#include "platform/Format.h"
#include "platform/IniFile.h"

#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>
#include <vector>

QPointer<TFImpTramos> FImpTramos;

// The values alternate initial and final, two per row. This default fills the five starting rows:
// 1–1500, 1501–3000, 3001–4500, 4501–6000 and 6001–999999.
const QString TFImpTramos::TramosIniciales = QStringLiteral("1,1500,1501,3000,3001,4500,4501,6000,6001,999999");

TFImpTramos* CreaFImpTramos()
{
    return CreaFormulario(FImpTramos);
}

namespace {

// The brackets' table.
namespace tramos {
// These are the table's columns, in the order in which insertRow receives its values.
constexpr eng::FieldName Inicial{u"Inicial"}, Final{u"Final"}, Cantidad{u"Cantidad"}, PVP{u"PVP"},
    Aportacion{u"Aportacion"};
} // namespace tramos
// The history's lines by unit price, as Totaliza's query names them.
namespace porPrecio {
// These are the column aliases of Totaliza's SQL; setFieldType and field() find the result columns
// by them.
constexpr eng::FieldName convierte{u"convierte"}, mes{u"mes"}, pvp{u"pvp"}, aporte{u"aporte"}, lineas{u"lineas"},
    envases{u"envases"}, aport{u"aport"};
} // namespace porPrecio

const QString Fichero = QStringLiteral("tramos.db");
const QString Seccion = QStringLiteral("Datos");
const QString Clave = QStringLiteral("Tramos");
// The grid opens with this many rows, and PonTramos never leaves it with fewer.
constexpr int FilasIniciales = 5;

// The cells take what the original edit mask "9999.99;0;" kept: up to six
// digits, the point not stored.
class CeldaTramo : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // The pattern allows an empty cell or up to six digits, so neither a decimal point nor
            // a sign can be typed. "1500" reaches Importe as 1500.
            static const QRegularExpression digitos(QStringLiteral("\\d{0,6}"));
            e->setValidator(new QRegularExpressionValidator(digitos, e));
            e->setAlignment(Qt::AlignRight);
        }
        return w;
    }
};

struct Tramo {
    // Each Tramo accumulates one bracket. The vector holds them in grid order, which is also the
    // order of the table rows that Totaliza inserts. usado marks a bracket that received at least
    // one group of lines.
    nrv::Currency inicial, final_;
    std::int64_t cantidad = 0;
    nrv::Currency pvp, aportacion;
    bool usado = false;
};

} // namespace

TFImpTramos::TFImpTramos(nrv::TComponent* owner) : TForm(owner)
{
    SetName(QStringLiteral("FImpTramos"));
    SetCaption(QStringLiteral("Informe por Tramos"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    SetPosition(nrv::TPosition::poScreenCenter);
    SetKeyPreview(true);

    StringGrid = nrv::crea<QTableWidget>("StringGrid", FilasIniciales, 2, this);
    StringGrid->setHorizontalHeaderLabels({QStringLiteral("Inicial"), QStringLiteral("Final")});
    StringGrid->verticalHeader()->hide();
    StringGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    StringGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StringGrid->setItemDelegate(new CeldaTramo(StringGrid));
    StringGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    StringGrid->setTabKeyNavigation(true);
    const int alto = StringGrid->fontMetrics().height() + 6;
    StringGrid->verticalHeader()->setDefaultSectionSize(alto);
    StringGrid->setMinimumWidth(StringGrid->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 20 + 40);
    // The height fits the header and five rows; any further rows scroll, with the scrollbar always
    // shown.
    StringGrid->setFixedHeight(StringGrid->horizontalHeader()->sizeHint().height() + alto * FilasIniciales +
                               2 * StringGrid->frameWidth());

    EMesIni = nrv::crea<QLineEdit>("EMesIni", this);
    EMesFin = nrv::crea<QLineEdit>("EMesFin", this);
    for (QLineEdit* e : {EMesIni, EMesFin})
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00/00000")) + 12);
    cbMoneda = nrv::crea<QComboBox>("cbMoneda", this);
    cbMoneda->addItems({QStringLiteral("Pesetas"), QStringLiteral("Euros")});
    BAnadir = nrv::crea<QPushButton>("BAnadir", QStringLiteral("A&ñadir"), this);
    BBorrar = nrv::crea<QPushButton>("BBorrar", QStringLiteral("&Borrar"), this);
    BImprimir = nrv::crea<QPushButton>("BImprimir", QStringLiteral("&Imprimir"), this);
    QFont negrita = BImprimir->font();
    negrita.setBold(true);
    BImprimir->setFont(negrita);
    BCancelar = nrv::crea<QPushButton>("BCancelar", QStringLiteral("&Cancelar"), this);
    colocaControles();
}

void TFImpTramos::colocaControles()
{
    auto* filas = new QVBoxLayout();
    filas->addWidget(BAnadir);
    filas->addWidget(BBorrar);
    filas->addStretch(1);
    auto* rejilla = new QHBoxLayout();
    rejilla->addWidget(StringGrid, 1);
    rejilla->addLayout(filas);

    auto* meses = new QGridLayout();
    meses->addWidget(new QLabel(QStringLiteral("De:"), this), 0, 0, Qt::AlignRight);
    meses->addWidget(EMesIni, 0, 1);
    meses->addWidget(new QLabel(QStringLiteral("a"), this), 0, 2);
    meses->addWidget(EMesFin, 0, 3);
    meses->addWidget(new QLabel(QStringLiteral("Moneda"), this), 1, 0, Qt::AlignRight);
    meses->addWidget(cbMoneda, 1, 1, 1, 3);
    meses->setColumnStretch(4, 1);

    auto* botones = new QHBoxLayout();
    botones->addStretch(1);
    botones->addWidget(BImprimir);
    botones->addWidget(BCancelar);

    auto* root = new QVBoxLayout(this);
    root->addLayout(rejilla, 1);
    root->addLayout(meses);
    root->addLayout(botones);

    nrv::conecta(BImprimir, &QPushButton::clicked, this, &TFImpTramos::BImprimirClick);
    connect(BCancelar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
    nrv::conecta(BAnadir, &QPushButton::clicked, this, &TFImpTramos::BAnadirClick);
    nrv::conecta(BBorrar, &QPushButton::clicked, this, &TFImpTramos::BBorrarClick);
    // The report asks frReportGetValue for each variable it cannot resolve from its data sources.
    frReport.setOnGetValue([this](const QString& n, nrv::report::Value& v) { frReportGetValue(n, v); });
    adjustSize();
}

TFImpTramos::~TFImpTramos() = default;

QString TFImpTramos::Celda(int Fila, int Columna) const
{
    const QTableWidgetItem* i = StringGrid->item(Fila, Columna);
    // A cell that was never given an item reads as empty text, which Importe then refuses.
    return i ? i->text() : QString();
}

QStringList TFImpTramos::Tramos() const
{
    QStringList out;
    // Rows are flattened as initial, final, initial, final, which is the list that FormDestroy
    // stores and PonTramos reads back.
    for (int f = 0; f < StringGrid->rowCount(); ++f)
        out << Celda(f, 0) << Celda(f, 1);
    return out;
}

void TFImpTramos::PonTramos(const QStringList& Valores)
{
    // Every stored bracket gets its row: a list longer than the grid adds
    // rows, so that the brackets added last time come back.
    StringGrid->setRowCount(std::max<int>(FilasIniciales, int((Valores.size() + 1) / 2)));
    for (int f = 0; f < StringGrid->rowCount(); ++f)
        for (int c = 0; c < 2; ++c)
            StringGrid->setItem(f, c, new QTableWidgetItem(Valores.value(f * 2 + c)));
}

void TFImpTramos::FormCreate()
{
    try {
        const nrv::TIniFile ini(DirDatos + QStringLiteral("nrv.ini"));
        PonTramos(nrv::SplitCommaText(ini.ReadString(Seccion, Clave, TramosIniciales)));
    } catch (const std::exception&) {
        // the grid keeps its empty rows
    }
}

void TFImpTramos::FormDestroy()
{
    // Only this key changes: the settings' own sections and their seal are
    // written back as they were read.
    try {
        nrv::TIniFile ini(DirDatos + QStringLiteral("nrv.ini"));
        ini.WriteString(Seccion, Clave, nrv::JoinCommaText(Tramos()));
        ini.UpdateFile();
    } catch (const std::exception&) {
        // the file keeps its old value
    }
}

void TFImpTramos::FormShow()
{
    ValoresIniciales();
    EMesIni->setFocus();
}

void TFImpTramos::ValoresIniciales()
{
    // Without Datos the month fields keep their current text.
    if (Datos) {
        std::int32_t primero = 0, ultimo = 0;
        Datos->MesesPrimeroUltimo(primero, ultimo);
        EMesIni->setText(MesAStr(primero));
        EMesFin->setText(MesAStr(ultimo));
    }
    // The combo's index is what gets passed as Moneda, so 0 means Pesetas and 1 means Euros.
    cbMoneda->setCurrentIndex(Config && Config->iMoneda() ? 1 : 0);
}

void TFImpTramos::FormKeyPress(QKeyEvent* event, bool& handled)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    QWidget* f = focusWidget();
    QLineEdit* campo = nullptr;
    if (f == EMesIni) {
        EMesFin->setFocus();
        campo = EMesIni;
    } else if (f == EMesFin) {
        BImprimir->setFocus();
        campo = EMesFin;
    } else {
        return;
    }
    // The key counts as handled before the month is checked, so a bad month does not also reach
    // the field as a normal Enter.
    handled = true;
    try {
        // The parsed month is discarded here. The call only validates, and on a bad month it
        // throws after focus has been sent back to the field.
        StrAMes(campo->text());
    } catch (...) {
        campo->setFocus();
        throw;
    }
}

void TFImpTramos::BAnadirClick()
{
    const int f = StringGrid->rowCount();
    StringGrid->insertRow(f);
    // The new row gets empty items so that Celda and editing find cells. Until it is filled, an
    // empty row fails CompruebaTramos.
    StringGrid->setItem(f, 0, new QTableWidgetItem());
    StringGrid->setItem(f, 1, new QTableWidgetItem());
    StringGrid->setFocus();
    StringGrid->setCurrentCell(f, 0);
}

void TFImpTramos::BBorrarClick()
{
    // Rows can be removed down to none. CompruebaTramos then passes with nothing to check, and
    // Totaliza inserts no rows.
    if (StringGrid->rowCount() > 0)
        StringGrid->removeRow(StringGrid->rowCount() - 1);
}

bool TFImpTramos::Importe(int Fila, int Columna, nrv::Currency& Valor) const
{
    return nrv::TryStrToCurr(Celda(Fila, Columna), Valor);
}

bool TFImpTramos::CompruebaTramos()
{
    const TTDialogos error{tdAceptar, tdStop};
    nrv::Currency anterior;
    // The rules are: every cell must read as an amount, final must not be below initial, and
    // initial must not be below the previous row's final. Touching brackets such as 1–1500 and
    // 1500–3000 pass, and Totaliza then puts a price of 1500 in the first of them.
    for (int f = 0; f < StringGrid->rowCount(); ++f) {
        nrv::Currency inicial, final_;
        if (!Importe(f, 0, inicial) || !Importe(f, 1, final_)) {
            Aviso(QStringLiteral("Error de conversión"), QStringLiteral("Error"), error);
            return false;
        }
        const QString linea = QStringLiteral("El tramo de la línea ") + QString::number(f + 1);
        if (final_ < inicial) {
            Aviso(linea + QStringLiteral(" no es correcto"), QStringLiteral("Error en tramo"), error);
            return false;
        }
        if (anterior > inicial) {
            Aviso(linea + QStringLiteral(" se solapa con el anterior"), QStringLiteral("Error en tramo"), error);
            return false;
        }
        anterior = final_;
    }
    return true;
}

eng::Table& TFImpTramos::Tabla()
{
    // The table and its report source are built on first use and kept for the form's life, so
    // "frDBTramos" is registered only once.
    if (!tramos_) {
        if (!Datos)
            throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
        tramos_ = std::make_unique<eng::Table>(Datos->BaseDeDatos, Fichero);
        // One report at a time over the data folder: the table is held
        // exclusively while it is filled and printed.
        tramos_->setExclusive(true);
        frDBTramos_ = std::make_unique<nrv::report::DataSetSource>(*tramos_);
        frReport.setDataSource(QStringLiteral("frDBTramos"), frDBTramos_.get());
    }
    return *tramos_;
}

void TFImpTramos::CreaDatos()
{
    eng::Table& t = Tabla();
    // The table is closed first so that the existence probe and the recreate below work on a table
    // that is not open.
    t.close();
    // A table left by a report that is still printing elsewhere is in use:
    // opening it exclusively refuses (TableBusy). One left by a crash is
    // replaced.
    if (t.exists()) {
        try {
            t.open();
            t.close();
        } catch (const eng::EDatabaseError& e) {
            if (e.kind() == eng::ErrKind::TableBusy)
                throw;
        }
    }
    eng::TableDesc d;
    d.fields = {{tramos::Inicial, eng::FieldType::Currency},
                {tramos::Final, eng::FieldType::Currency},
                // Units of many months overflow 16 bits.
                {tramos::Cantidad, eng::FieldType::Integer},
                {tramos::PVP, eng::FieldType::Currency},
                {tramos::Aportacion, eng::FieldType::Currency}};
    // Datos is not null here, because Tabla above throws when it is missing.
    eng::Table::create(Datos->BaseDeDatos, Fichero, d);
}

void TFImpTramos::BorraDatos()
{
    if (!Datos)
        return;
    // Closing first releases the exclusive hold before the file is removed.
    if (tramos_)
        tramos_->close();
    eng::Database& db = Datos->BaseDeDatos;
    const QString ruta = db.resolve(Fichero);
    try {
        db.detach(ruta);
    } catch (const std::exception&) {
        // a failed detach leaves the file to the next report
    }
    // The file and its journal are removed even when detach failed; removing a missing file just
    // returns false.
    QFile::remove(ruta);
    QFile::remove(ruta + QStringLiteral("-journal"));
}

bool TFImpTramos::CalculaImpreso(std::int32_t AMesIni, std::int32_t AMesFin, std::int8_t Moneda)
{
    const bool hay = Totaliza(AMesIni, AMesFin, Moneda);
    // With no lines in the range the user is warned, and the caller deletes the table without
    // printing.
    if (!hay)
        Aviso(QStringLiteral("No hay datos en este intervalo"), QStringLiteral("Error meses"), {tdAceptar, tdStop});
    return hay;
}

void TFImpTramos::PreparaDiseno()
{
    if (!Datos)
        throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
    // An empty first month means the dialog has not shown yet, so the designer gets the range and
    // currency the dialog would open with.
    if (EMesIni->text().isEmpty())
        ValoresIniciales();
    // With invalid brackets the designer gets an empty table that has only the fields.
    if (CompruebaTramos())
        Totaliza(StrAMes(EMesIni->text()), StrAMes(EMesFin->text()), std::int8_t(cbMoneda->currentIndex()));
    else
        CreaDatos();
}

bool TFImpTramos::Totaliza(std::int32_t AMesIni, std::int32_t AMesFin, std::int8_t Moneda)
{
    // The months are kept for frReportGetValue, which prints them.
    MesIni = AMesIni;
    MesFin = AMesFin;
    TEspera espera;
    CreaDatos();
    eng::Table& t = Tabla();
    t.open();
    std::vector<Tramo> tramos;
    bool hay = false;
    try {
        {
            eng::Transaction tx(Datos->BaseDeDatos);
            for (int f = 0; f < StringGrid->rowCount(); ++f) {
                Tramo r;
                // The results of Importe are ignored because both callers run CompruebaTramos
                // first, so every cell reads.
                Importe(f, 0, r.inicial);
                Importe(f, 1, r.final_);
                // The three totals start as null, and a bracket that no line reaches keeps them
                // null.
                t.insertRow({r.inicial, r.final_, eng::Value(), eng::Value(), eng::Value()});
                tramos.push_back(r);
            }
            tx.commit();
        }
        // The history's lines of the range by unit price; the lines of the
        // months whose amounts are converted also by contribution, so that
        // each converts as it would on its own.
        const TMonedaInforme moneda(Moneda);
        eng::Query q(Datos->BaseDeDatos);
        const TMonedaInforme::Condicion convierte =
            moneda.Convertidos(TMonedaInforme::Meses(Datos->BaseDeDatos, QStringLiteral("RecetasH"), AMesIni, AMesFin),
                               QStringLiteral("Mes"));
        // Lines of months that are not converted get a null aporte, so they group by price alone
        // and their contributions are summed as stored in aport. Lines of converted months group
        // by price and aporte, so that each per-line contribution is converted before it is
        // multiplied.
        q.setSql(QStringList{
            QStringLiteral("SELECT CASE WHEN %1 THEN 1 ELSE 0 END AS convierte, Mes AS mes, PVP AS pvp, "
                           "CASE WHEN %1 THEN Aport END AS aporte, count(*) AS lineas, sum(Envases) AS envases, "
                           "sum(Aport) AS aport FROM RecetasH WHERE Mes>= :ini AND Mes<= :fin "
                           "GROUP BY convierte, pvp, aporte")
                .arg(convierte.Texto)});
        convierte.Asigna(q);
        q.setParam(QStringLiteral("ini"), AMesIni);
        q.setParam(QStringLiteral("fin"), AMesFin);
        namespace pp = porPrecio;
        for (const eng::FieldName& c : {pp::convierte, pp::mes, pp::lineas, pp::envases})
            q.setFieldType(c, eng::FieldType::Integer);
        for (const eng::FieldName& c : {pp::pvp, pp::aporte, pp::aport})
            q.setFieldType(c, eng::FieldType::Currency);
        q.open();
        hay = !q.isEmpty();
        for (q.first(); !q.eof(); q.next()) {
            const bool conv = q.field(pp::convierte).asInteger() != 0;
            const std::int32_t mes = q.field(pp::mes).asInteger();
            const std::int64_t lineas = q.field(pp::lineas).asInt();
            const nrv::Currency precio =
                conv ? moneda.Convierte(mes, q.field(pp::pvp).asCurrency()) : q.field(pp::pvp).asCurrency();
            // For a converted group of 3 lines with aporte a, the contribution is Convierte(mes,
            // a) × 3; for any other group it is the stored sum.
            const nrv::Currency aport = conv ? moneda.Convierte(mes, q.field(pp::aporte).asCurrency()) * lineas
                                             : q.field(pp::aport).asCurrency();
            // The first bracket that holds the price takes the group, and a price outside every
            // bracket is left out of the report.
            for (Tramo& r : tramos) {
                if (r.inicial <= precio && precio <= r.final_) {
                    r.usado = true;
                    // Cantidad counts packs (Envases), while PVP adds the unit price once per
                    // line, not once per pack.
                    r.cantidad += q.field(pp::envases).asInt();
                    r.pvp += precio * lineas;
                    r.aportacion += aport;
                    break;
                }
            }
        }
        q.close();
        // With no lines the table keeps its null totals, and CalculaImpreso reports the empty
        // range.
        if (hay) {
            // The totals of a bracket are set only when a line falls in it.
            eng::Transaction tx(Datos->BaseDeDatos);
            // The rows are walked in the order they were inserted, and each step pairs with the
            // next Tramo in the vector.
            t.first();
            for (const Tramo& r : tramos) {
                if (r.usado) {
                    t.edit();
                    t.field(tramos::Cantidad).set(qint64(r.cantidad));
                    t.field(tramos::PVP).set(r.pvp);
                    t.field(tramos::Aportacion).set(r.aportacion);
                    t.post();
                }
                t.next();
            }
            tx.commit();
        }
    } catch (...) {
        // The table is closed on an error, which releases the exclusive hold before the caller's
        // BorraDatos removes the file.
        t.close();
        throw;
    }
    t.close();
    return hay;
}

void TFImpTramos::BImprimirClick()
{
    // CompruebaTramos has already shown its own warning.
    if (!CompruebaTramos())
        return;
    std::int32_t ini = 0, fin = 0;
    try {
        ini = StrAMes(EMesIni->text());
        fin = StrAMes(EMesFin->text());
    } catch (...) {
        // Focus goes back to the first month field even when it was the second one that failed to
        // read.
        EMesIni->setFocus();
        throw;
    }
    try {
        if (!CalculaImpreso(ini, fin, std::int8_t(cbMoneda->currentIndex()))) {
            BorraDatos();
            EMesIni->setFocus();
            return;
        }
        LeeImpreso(QStringLiteral("Tramos"), frReport);
        CreaFImpresora()->Imprimir(frReport);
    } catch (...) {
        // Every path after the table is built deletes it: no data, an error during calculation or
        // printing, and success.
        BorraDatos();
        throw;
    }
    BorraDatos();
}

void TFImpTramos::frReportGetValue(const QString& Nombre, nrv::report::Value& Valor)
{
    // Names are compared in upper case, so "mesi" and "MesI" both match.
    const QString n = Nombre.toUpper();
    if (n == QLatin1String("MESI"))
        Valor = MesAStr(MesIni);
    else if (n == QLatin1String("MESF"))
        Valor = MesAStr(MesFin);
    else if (n == QLatin1String("MONEDA"))
        Valor = cbMoneda->currentText() == QLatin1String("Pesetas") ? QStringLiteral("P") : QStringLiteral("E");
    else
        VariablesInforme(Nombre, Valor);
}

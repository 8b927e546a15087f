/*
 * Builds a rotation report of products over a range of months. For each product code it gives the
 * number of prescriptions counted, the count in each of the last three months of the range, and
 * the total price converted to the chosen currency. The month grid lists the history months of
 * types below 100 and fills in the range fields. Acumula builds a query over the history table,
 * joined with the current table when the range includes the configured month, and AcumulaLineas
 * walks its rows into the memory table MT. MT is then sorted and filtered by the minimum before
 * the template "Rotación" prints it, while a progress bar takes the place of the buttons.
 */
#include "listings/ImpRotacion.h"

#include "common/Config.h"
#include "common/Funciones.h"
#include "data/Datos.h"
#include "data/Espera.h"
#include "data/Estructuras.h"
#include "data/Rejilla.h"
#include "listings/ImpTiras.h"
#include "listings/Impresora.h"
#include "listings/MonedaInforme.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

using namespace campos;

QPointer<TFImpRotacion> FImpRotacion;

TFImpRotacion* CreaFImpRotacion()
{
    return CreaFormulario(FImpRotacion);
}

namespace {

// The rotation report's in-memory table, and the month as text, the
// month list's calculated column.
namespace rotacion {
// The fields of MT, in the column order in which AcumulaLineas inserts its rows.
constexpr eng::FieldName codigo{u"codigo"}, nombre{u"nombre"}, pvp{u"pvp"}, tpvp{u"tpvp"}, Rec1{u"Rec1"}, Rec2{u"Rec2"},
    Rec3{u"Rec3"}, trecetas{u"trecetas"};
} // namespace rotacion
// A calculated text column that holds each month formatted by MesAStr, for the month grid.
constexpr eng::FieldName kSMes{u"sMes"};

// A month field wide enough for "12/2024".
QLineEdit* mes(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    // The width comes from the text "00/00000" plus a margin, not from the layout.
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00/00000")) + 12);
    return e;
}

// The totals of one product code while the rows are read. pvp is the converted price of its first
// line, rec holds the counts in Mes1, Mes2 and Mes3, trecetas the count over the whole range, and
// tpvp the converted price times packages summed over every line.
struct Articulo {
    std::int32_t codigo = 0;
    QString nombre;
    nrv::Currency pvp;
    std::int32_t rec[3] = {0, 0, 0};
    std::int32_t trecetas = 0;
    nrv::Currency tpvp;
};

} // namespace

TFImpRotacion::TFImpRotacion(nrv::TComponent* owner) : TForm(owner)
{
    SetName(QStringLiteral("FImpRotacion"));
    SetCaption(QStringLiteral("Informe de Rotación"));
    setWindowFlags(Qt::Dialog);
    SetPosition(nrv::TPosition::poScreenCenter);
    SetKeyPreview(true);
    // The controls must exist before preparaInforme runs, because it hands DBGrid1 the month
    // query.
    construyeControles();
    preparaInforme();
}

void TFImpRotacion::construyeControles()
{
    DBGrid1 = nrv::crea<TRejilla>("DBGrid1", this);
    DBGrid1->setFocusPolicy(Qt::NoFocus);
    DBGrid1->setItemDelegate(new TADerecha(DBGrid1));
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setFixedWidth(DBGrid1->fontMetrics().horizontalAdvance(QStringLiteral("Meses 00/0000")) + 30);
    EUnidades = nrv::crea<QLineEdit>("EUnidades", this);
    EUnidades->setValidator(new QIntValidator(0, 999999, EUnidades));
    EUnidades->setAlignment(Qt::AlignRight);
    EUnidades->setText(QStringLiteral("0"));
    EUnidades->setMaximumWidth(70);
    EMesIni = mes(this, QStringLiteral("EMesIni"));
    EMesFin = mes(this, QStringLiteral("EMesFin"));
    cbMoneda = nrv::crea<QComboBox>("cbMoneda", this);
    cbMoneda->addItems({QStringLiteral("Pesetas"), QStringLiteral("Euros")});

    auto* campos = new QGridLayout();
    campos->addWidget(new QLabel(QStringLiteral("Nº minimo unidades:"), this), 0, 0);
    campos->addWidget(EUnidades, 0, 1, 1, 3);
    campos->addWidget(new QLabel(QStringLiteral("De:"), this), 1, 0, Qt::AlignRight);
    campos->addWidget(EMesIni, 1, 1);
    campos->addWidget(new QLabel(QStringLiteral("a"), this), 1, 2);
    campos->addWidget(EMesFin, 1, 3);
    campos->addWidget(new QLabel(QStringLiteral("Moneda"), this), 2, 0, Qt::AlignRight);
    campos->addWidget(cbMoneda, 2, 1, 1, 3);
    campos->setRowStretch(3, 1);

    Panel = nrv::crea<QWidget>("Panel", this);
    auto* botones = new QHBoxLayout(Panel);
    botones->setContentsMargins(0, 0, 0, 0);
    BImprimir = nrv::crea<QPushButton>("BImprimir", QStringLiteral("Imprimir"), Panel);
    QFont negrita = BImprimir->font();
    negrita.setBold(true);
    BImprimir->setFont(negrita);
    BCancelar = nrv::crea<QPushButton>("BCancelar", QStringLiteral("Cancelar"), Panel);
    botones->addStretch(1);
    botones->addWidget(BImprimir);
    botones->addWidget(BCancelar);
    LProgreso = nrv::crea<QLabel>("LProgreso", QStringLiteral("Progreso"), this);
    ProgressBar = nrv::crea<QProgressBar>("ProgressBar", this);
    ProgressBar->setRange(0, 100);

    auto* derecha = new QVBoxLayout();
    derecha->addLayout(campos, 1);
    derecha->addWidget(Panel);
    derecha->addWidget(LProgreso);
    derecha->addWidget(ProgressBar);
    auto* root = new QHBoxLayout(this);
    root->addWidget(DBGrid1);
    root->addLayout(derecha, 1);
    // The form starts with the buttons shown and the progress hidden.
    MuestraProgreso(false);

    nrv::conecta(BImprimir, &QPushButton::clicked, this, &TFImpRotacion::BImprimirClick);
    connect(BCancelar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
}

// The report, its data source and the months the grid offers.
void TFImpRotacion::preparaInforme()
{
    frReport.setOnGetValue([this](const QString& n, nrv::report::Value& v) { frReportGetValue(n, v); });
    frDBDataSet_ = std::make_unique<nrv::report::DataSetSource>(MT);
    frReport.setDataSource(QStringLiteral("frDBDataSet"), frDBDataSet_.get());
    // The filter reads minimo_ at the time it is applied, so each Acumula changes it; it acts only
    // once MT.setFiltered(true) is called.
    MT.setFilterFn([this](eng::DataSet& ds) { return ds.field(rotacion::trecetas).asInteger() >= minimo_; });

    if (Datos) {
        Query = std::make_unique<eng::Query>(Datos->BaseDeDatos);
        // Only months that have lines of types below 100 are offered, one row per month in
        // ascending order.
        Query->setSql(QStringList{QStringLiteral("SELECT Mes"), QStringLiteral("FROM RecetasH"),
                                  QStringLiteral("Where TipoReceta< 100"), QStringLiteral("GROUP BY Mes"),
                                  QStringLiteral("ORDER BY Mes")});
        Query->setFieldType(recetash::Mes, eng::FieldType::Integer);
        Query->addCalcField({kSMes, eng::FieldType::Text, 8});
        Query->onCalcFields = [](eng::DataSet& ds) {
            ds.field(kSMes).set(MesAStr(ds.field(recetash::Mes).asInteger()));
        };
        DBGrid1->Asigna(Query.get(), {kSMes}, {QStringLiteral("Meses")});
        QRecetas = std::make_unique<eng::Query>(Datos->BaseDeDatos);
    }
    adjustSize();
}

TFImpRotacion::~TFImpRotacion()
{
    // The grid's model watches Query: it goes first.
    delete DBGrid1;
    DBGrid1 = nullptr;
}

void TFImpRotacion::Impreso()
{
    ShowModal();
}

void TFImpRotacion::MuestraProgreso(bool Progreso)
{
    Panel->setVisible(!Progreso);
    LProgreso->setVisible(Progreso);
    ProgressBar->setVisible(Progreso);
}

void TFImpRotacion::FormShow()
{
    ValoresIniciales();
    EUnidades->setFocus();
}

void TFImpRotacion::ValoresIniciales()
{
    // The first and last rows of the ascending list fill the range with the oldest and newest
    // month offered.
    if (Query) {
        Query->close();
        Query->prepare();
        Query->open();
        Query->first();
        EMesIni->setText(MesAStr(Query->field(recetash::Mes).asInteger()));
        Query->last();
        EMesFin->setText(MesAStr(Query->field(recetash::Mes).asInteger()));
        Query->first();
        DBGrid1->SigueCursor();
    }
    // The currency follows the configuration: Euros (index 1) when iMoneda is nonzero, Pesetas
    // otherwise.
    cbMoneda->setCurrentIndex(Config && Config->iMoneda() ? 1 : 0);
}

void TFImpRotacion::PreparaDiseno()
{
    // An MT already built by a print is previewed as it stands.
    if (MT.active())
        return;
    if (!Datos || !QRecetas)
        throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
    // With empty fields the defaults are loaded, and the month list opened for them is closed
    // again.
    if (EMesIni->text().isEmpty()) {
        ValoresIniciales();
        Query->close();
    }
    const std::int32_t ini = StrAMes(EMesIni->text());
    // If the start month has data, the real totals are built; otherwise MT opens empty with its
    // fields, so the designer still sees the columns.
    if (Datos->HayDatos(ini)) {
        Acumula(TFImprimeTiras::Valor(EUnidades), ini, StrAMes(EMesFin->text()), std::int8_t(cbMoneda->currentIndex()));
        return;
    }
    CreaCampos();
    MT.open();
}

void TFImpRotacion::FormClose(nrv::TCloseAction&)
{
    if (Query)
        Query->close();
}

void TFImpRotacion::FormKeyPress(QKeyEvent* event, bool& handled)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    QWidget* f = focusWidget();
    QWidget* siguiente = nullptr;
    if (f == EUnidades)
        siguiente = EMesIni;
    else if (f == EMesIni)
        siguiente = EMesFin;
    else if (f == EMesFin)
        siguiente = BImprimir;
    if (!siguiente)
        return;
    siguiente->setFocus();
    handled = true;
}

void TFImpRotacion::BImprimirClick()
{
    const std::int32_t ini = StrAMes(EMesIni->text());
    const std::int32_t fin = StrAMes(EMesFin->text());
    if (!Datos)
        throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
    // Only the start month is checked against HayDatos; the end month is used as typed.
    if (!Datos->HayDatos(ini)) {
        nrv::MessageBox(QStringLiteral("No existen datos del mes ") + EMesIni->text(), QStringLiteral("Datos"),
                        nrv::MB_OK | nrv::MB_ICONINFORMATION);
        EMesIni->setFocus();
        return;
    }
    MuestraProgreso(true);
    LProgreso->repaint();
    auto fin_ = [this] {
        MuestraProgreso(false);
        ProgressBar->setValue(0);
    };
    // Whether printing succeeds or throws, the progress is hidden and reset.
    try {
        Acumula(TFImprimeTiras::Valor(EUnidades), ini, fin, std::int8_t(cbMoneda->currentIndex()));
        LeeImpreso(QStringLiteral("Rotación"), frReport);
        CreaFImpresora()->Imprimir(frReport);
    } catch (...) {
        fin_();
        throw;
    }
    fin_();
}

void TFImpRotacion::CreaCampos()
{
    MT.setFieldDefs({{rotacion::codigo, eng::FieldType::Integer},
                     {rotacion::nombre, eng::FieldType::Text, 50},
                     {rotacion::pvp, eng::FieldType::Currency},
                     {rotacion::tpvp, eng::FieldType::Currency},
                     {rotacion::Rec1, eng::FieldType::Integer},
                     {rotacion::Rec2, eng::FieldType::Integer},
                     {rotacion::Rec3, eng::FieldType::Integer},
                     {rotacion::trecetas, eng::FieldType::Integer}});
}

void TFImpRotacion::PreparaConsulta()
{
    QRecetas->close();
    QRecetas->setSql(QStringList());
    // The current table's lines are labelled with the configured month through :actual and are
    // joined only when that month falls inside the range.
    const std::int32_t actual = Config ? Config->Mes : 0;
    // Example: a range of 202401 to 202403 with Config->Mes 202403 adds Recetas; with 202404, only
    // RecetasH is read.
    const bool conActual = actual >= MesIni && actual <= MesFin;
    QStringList sql;
    if (conActual)
        sql << QStringLiteral("SELECT cast(:actual as integer) as mes,")
            << QStringLiteral(" codigo, nombre, orden, tiporeceta, paquete, pvp, envases FROM Recetas")
            << QStringLiteral("UNION ");
    sql << QStringLiteral("SELECT mes, codigo, nombre, orden, tiporeceta, paquete, pvp, envases FROM RecetasH")
        << QStringLiteral(" WHERE Recetash.mes>= :ini") << QStringLiteral(" AND Recetash.mes<= :fin");
    // The lines of one prescription one after the other, in the order they
    // were keyed (the union keeps no line number: then by their columns).
    sql << (conActual ? QStringLiteral("ORDER BY mes, tiporeceta, paquete, orden, codigo, nombre, pvp, envases")
                      : QStringLiteral("ORDER BY Mes, TipoReceta, Paquete, Orden, SOrden"));
    QRecetas->setSql(sql);
    // The same :ini and :fin bound the history part of the query in both forms.
    QRecetas->setParam(QStringLiteral("ini"), MesIni);
    QRecetas->setParam(QStringLiteral("fin"), MesFin);
    if (conActual)
        QRecetas->setParam(QStringLiteral("actual"), actual);
    QRecetas->setFieldType(recetash::Mes, eng::FieldType::Integer);
    QRecetas->prepare();
}

// Counts the history lines of the range, plus Datos->NumeroRegistros() when the configured month
// is inside it, to size the progress bar.
std::int64_t TFImpRotacion::CuentaLineas()
{
    constexpr eng::FieldName n{u"n"};
    eng::Query q(Datos->BaseDeDatos);
    q.setSql(QStringLiteral("SELECT count(*) AS n FROM RecetasH WHERE Mes>= :ini AND Mes<= :fin"));
    q.setParam(QStringLiteral("ini"), MesIni);
    q.setParam(QStringLiteral("fin"), MesFin);
    q.open();
    std::int64_t lineas = q.field(n).asInt();
    q.close();
    const std::int32_t actual = Config ? Config->Mes : 0;
    if (actual >= MesIni && actual <= MesFin)
        lineas += Datos->NumeroRegistros();
    return lineas;
}

void TFImpRotacion::Acumula(std::int32_t Unidades, std::int32_t AMesIni, std::int32_t AMesFin, std::int8_t Moneda)
{
    if (!Datos || !QRecetas)
        throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
    TEspera espera;
    // Mes1 is the last month of the range and Mes2 and Mes3 the two before it. When the range is
    // shorter than three months, those earlier months match no line and their counts stay at 0.
    Mes1 = AMesFin;
    Mes2 = MesAnterior(Mes1);
    Mes3 = MesAnterior(Mes2);
    MesIni = AMesIni;
    MesFin = AMesFin;
    minimo_ = Unidades;
    PreparaConsulta();
    // At most the range's lines: the union may drop some.
    const std::int64_t lineas = CuentaLineas();
    // The clamp keeps the maximum at least 1 for an empty range and within the range of int.
    ProgressBar->setMaximum(int(std::clamp<std::int64_t>(lineas, 1, std::numeric_limits<int>::max())));
    ProgressBar->setValue(0);
    // Both datasets have their controls disabled during the walk, so no view refreshes on every
    // row.
    QRecetas->disableControls();
    // A previous result is cleared by emptying and reopening MT; its fields are defined only on
    // the first run.
    if (MT.active()) {
        MT.setFiltered(false);
        MT.emptyTable();
        MT.close();
    } else {
        CreaCampos();
    }
    MT.open();
    MT.disableControls();
    try {
        AcumulaLineas(Moneda);
        // The rows are sorted on trecetas before the minimum filter is switched on.
        MT.sortBy(rotacion::trecetas, true);
        MT.setFiltered(true);
        MT.first();
        ProgressBar->setValue(ProgressBar->maximum());
        QRecetas->close();
        QRecetas->enableControls();
        MT.enableControls();
    } catch (const std::exception& e) {
        // On an error the query is closed and both datasets are re-enabled before the message is
        // shown and the error passes on.
        QRecetas->close();
        QRecetas->enableControls();
        MT.enableControls();
        nrv::ShowMessage(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
        throw;
    }
}

void TFImpRotacion::AcumulaLineas(std::int8_t Moneda)
{
    const TMonedaInforme moneda(Moneda);
    std::vector<Articulo> articulos; // in the order of their first lines
    // Maps each product code to its index in articulos, so each code has one entry.
    QHash<std::int32_t, std::size_t> donde;
    // The last prescription counted: month, type, bundle and order. A line
    // of another month is another prescription whatever its numbers.
    std::array<qint64, 4> ultima = {0, 0, 0, 0};
    int paso = 0;
    // The column indexes follow the SELECT list of PreparaConsulta: mes, codigo, nombre, orden,
    // tiporeceta, paquete, pvp, envases.
    enum { cMes, cCodigo, cNombre, cOrden, cTipo, cPaquete, cPvp, cEnvases };
    QRecetas->forEachRow([&](const QList<eng::Value>& v) {
        // One step per row, against the maximum that CuentaLineas set.
        ProgressBar->setValue(++paso);
        const auto mes = std::int32_t(v[cMes].toInt());
        const auto codigo = std::int32_t(v[cCodigo].toInt());
        auto it = donde.find(codigo);
        if (it == donde.end()) {
            it = donde.insert(codigo, articulos.size());
            Articulo a;
            a.codigo = codigo;
            a.nombre = v[cNombre].toString();
            // The unit price kept is that of the code's first line, converted for its month; later
            // lines do not change it.
            a.pvp = moneda.Convierte(mes, v[cPvp].toCurrency());
            articulos.push_back(a);
        }
        Articulo& a = articulos[*it];
        const std::array<qint64, 4> receta = {mes, v[cTipo].toInt(), v[cPaquete].toInt(), v[cOrden].toInt()};
        // The counters go up only when this line's month, type, bundle and order differ from those
        // of the line just before it, whichever code that line had.
        if (receta != ultima) {
            for (int i = 0; i < 3; ++i)
                if (mes == (i == 0 ? Mes1 : i == 1 ? Mes2 : Mes3))
                    ++a.rec[i];
            ++a.trecetas;
            ultima = receta;
        }
        // Every line adds its price times its packages, converted for its month, whether or not it
        // started a new count.
        a.tpvp += moneda.Convierte(mes, v[cPvp].toCurrency() * v[cEnvases].toInt());
    });
    // Rows go into MT in the order their codes were first seen; Acumula sorts them afterwards.
    for (const Articulo& a : articulos)
        MT.insertRow({a.codigo, a.nombre, a.pvp, a.tpvp, a.rec[0], a.rec[1], a.rec[2], a.trecetas});
}

void TFImpRotacion::frReportGetValue(const QString& Nombre, nrv::report::Value& Valor)
{
    const QString n = Nombre.toUpper();
    // Names are matched in upper case. MINIMO is the units field, MESI and MESF the range, and
    // MES1 to MES3 the three months' columns; any other name goes to the common variables.
    if (n == QLatin1String("MINIMO"))
        Valor = std::int64_t(TFImprimeTiras::Valor(EUnidades));
    else if (n == QLatin1String("MESI"))
        Valor = MesAStr(MesIni);
    else if (n == QLatin1String("MESF"))
        Valor = MesAStr(MesFin);
    else if (n == QLatin1String("MES1"))
        Valor = MesAStr(Mes1);
    else if (n == QLatin1String("MES2"))
        Valor = MesAStr(Mes2);
    else if (n == QLatin1String("MES3"))
        Valor = MesAStr(Mes3);
    else
        VariablesInforme(Nombre, Valor);
}

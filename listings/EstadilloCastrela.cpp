/*
 * Builds the monthly prescriptions statement for a month and a delivery. Prepara runs two grouped
 * queries over the month's prescription lines, one for the ordinary prescription types and one for
 * the mutual range. It copies their rows into the in-memory table mtRecetas, which feeds both the
 * grid and the report, then loads the stored report layout. The queries and the group table sit in
 * a Consultas bundle made on first use from the data module's database. The group table follows
 * mtRecetas through a master link and serves as the report's "Grupo" source. Listado is the
 * unattended path: it shows the form, prepares, hides the form and prints.
 */
#include "listings/EstadilloCastrela.h"

#include "common/Config.h"
#include "common/Funciones.h"
#include "data/Datos.h"
#include "data/Espera.h"
#include "data/Rejilla.h"
#include "engine/FieldName.h"
#include "listings/Impresora.h"
#include "platform/Application.h"
#include "platform/ClassRegistry.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"
#include "platform/Format.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// Set by the constructor if empty and cleared by the destructor; QPointer also reads null once the
// form is gone.
QPointer<TFEstCastrela> FEstCastrela;

// The main menu's hidden access word opens the form by its class.
NRV_REGISTER_CLASS(TFEstCastrela)

namespace {

// The statement's in-memory table; its queries give these names.
namespace estadillo {
constexpr eng::FieldName grupo{u"grupo"}, entidad{u"entidad"}, orden{u"orden"}, descripcio{u"descripcio"},
    TotalRecetas{u"TotalRecetas"}, Precintos{u"Precintos"}, TotalPVP{u"TotalPVP"}, SumaCodigos{u"SumaCodigos"};
} // namespace estadillo

using eng::FieldType;

// Prescription types from 110 up to 299 are the mutual ones. For example, 150 is mutual, while 109
// and 300 are ordinary.
constexpr int kPrimeraMutua = 110;
constexpr int kTrasMutuas = 300;

// "from ... where ...": the month's lines of the types cond picks, summed
// by type (sumas names the sums) before they meet their concepts, a dBase
// table that SQL reads whole for every row joined to it.
QStringList fuente(bool actual, bool conEntrega, const QString& sumas, const QString& cond)
{
    // The inner select sums each prescription type before joining. The current month reads recetas
    // with no month filter, and a past month reads recetash filtered by :mes.
    QStringList l{QStringLiteral("from (select tiporeceta, ") + sumas};
    if (actual) {
        l << QStringLiteral("from recetas as rec where ");
    } else {
        l << QStringLiteral("from recetash as rec where rec.mes= :mes and ");
    }
    // :entrega appears in the text only here, and Prepara binds it only in the same case.
    if (conEntrega)
        l << QStringLiteral(" rec.entrega= :entrega and ");
    // Each type's sums reach their concepts through traconce. A type with no traconce row drops
    // out of the statement.
    l << cond << QStringLiteral("group by tiporeceta) as rec, traconce, concepto")
      << QStringLiteral("where rec.tiporeceta= traconce.tr and traconce.claveconce= concepto.clave");
    return l;
}

// Sets the types the computed columns are read as, with TotalPVP read as currency.
void tipos(eng::Query& q)
{
    q.setFieldType(estadillo::grupo, FieldType::Float);
    q.setFieldType(estadillo::TotalRecetas, FieldType::Integer);
    q.setFieldType(estadillo::Precintos, FieldType::Float);
    q.setFieldType(estadillo::TotalPVP, FieldType::Currency);
    q.setFieldType(estadillo::SumaCodigos, FieldType::Float);
}

// Appends every row of q to m, field by field name.
void copiaFilas(eng::Query& q, eng::MemTable& m)
{
    // Columns are taken by mtRecetas' field names, so every query column must carry one of those
    // names as its alias; the order in the select does not matter.
    const QList<eng::FieldDef> campos = m.fieldDefs();
    for (q.first(); !q.eof(); q.next()) {
        QList<eng::Value> fila;
        for (const eng::FieldDef& c : campos)
            fila << q.field(c.name).value();
        m.insertRow(fila);
    }
}

} // namespace

// All three objects are bound to the data module's database; grupo is the "grupo.DB" table.
struct TFEstCastrela::Consultas {
    explicit Consultas(eng::Database& db) : recetas(db), mutuas(db), grupo(db, QStringLiteral("grupo.DB")) {}
    eng::Query recetas;
    eng::Query mutuas;
    eng::Table grupo;
};

TFEstCastrela* CreaFEstCastrela()
{
    return CreaFormulario(FEstCastrela);
}

// frDBRecetas_ wraps mtRecetas as a report data source, before the body defines its fields.
TFEstCastrela::TFEstCastrela(nrv::TComponent* owner) : TForm(owner), frDBRecetas_(mtRecetas)
{
    SetName(QStringLiteral("FEstCastrela"));
    SetCaption(QStringLiteral("Estadillo"));
    // Made through the class registry, it is still the one statement form.
    if (!FEstCastrela)
        FEstCastrela = this;

    mtRecetas.tableName = QStringLiteral("mtRecetas");
    // The field names match the query aliases that copiaFilas relies on.
    mtRecetas.setFieldDefs({{estadillo::grupo, FieldType::Integer},
                            {estadillo::entidad, FieldType::Float},
                            {estadillo::orden, FieldType::Float},
                            {estadillo::descripcio, FieldType::Text, 50},
                            {estadillo::TotalRecetas, FieldType::Integer},
                            {estadillo::Precintos, FieldType::Float},
                            {estadillo::TotalPVP, FieldType::Currency},
                            {estadillo::SumaCodigos, FieldType::Float}});
    construyePaginas();
    preparaInforme();
}

// The page shown while the statement is worked out, and the grid page.
void TFEstCastrela::construyePaginas()
{
    Notebook1 = nrv::crea<QStackedWidget>("Notebook1", this);
    Notebook1->installEventFilter(this);
    Default = nrv::crea<QWidget>("Default", Notebook1);
    auto* ld = new QVBoxLayout(Default);
    Label1 = nrv::crea<QLabel>("Label1", QStringLiteral("Calculando estadillo..."), Default);
    QFont negrita = Label1->font();
    negrita.setBold(true);
    Label1->setFont(negrita);
    Label1->setAlignment(Qt::AlignCenter);
    ld->addWidget(Label1);
    Grid = nrv::crea<QWidget>("Grid", Notebook1);
    auto* lg = new QVBoxLayout(Grid);
    DBGrid1 = nrv::crea<TRejilla>("DBGrid1", Grid);
    DBGrid1->Asigna(&mtRecetas,
                    {estadillo::grupo, estadillo::entidad, estadillo::orden, estadillo::descripcio,
                     estadillo::TotalRecetas, estadillo::Precintos, estadillo::TotalPVP, estadillo::SumaCodigos},
                    {QStringLiteral("grupo"), QStringLiteral("entidad"), QStringLiteral("orden"),
                     QStringLiteral("descripcio"), QStringLiteral("TotalRecetas"), QStringLiteral("Precintos"),
                     QStringLiteral("TotalPVP"), QStringLiteral("SumaCodigos")});
    // Rows are the font's height plus 6 pixels.
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    DBGrid1->setMinimumSize(860, 240);
    lg->addWidget(DBGrid1);
    auto* panel = nrv::crea<QWidget>("Panel1", Grid);
    auto* lb = new QHBoxLayout(panel);
    lb->setContentsMargins(0, 0, 0, 0);
    auto boton = [&](const char* nombre, const QString& texto, void (TFEstCastrela::*handler)()) {
        QPushButton* b = nrv::boton(panel, nombre, texto);
        lb->addWidget(b);
        nrv::conecta(b, &QPushButton::clicked, this, handler);
        return b;
    };
    Button2 = boton("Button2", QStringLiteral("Diseña"), &TFEstCastrela::Button2Click);
    Button1 = boton("Button1", QStringLiteral("Preview"), &TFEstCastrela::Button1Click);
    Button3 = boton("Button3", QStringLiteral("Abre"), &TFEstCastrela::Button3Click);
    Button5 = boton("Button5", QStringLiteral("Cierra"), &TFEstCastrela::Button5Click);
    lb->addStretch(1);
    lg->addWidget(panel);
    Notebook1->addWidget(Default);
    Notebook1->addWidget(Grid);
    // Filters are also installed on the pages and the label, so the Ctrl+Alt right click is caught
    // on whichever widget is under the mouse.
    for (QWidget* w : {Default, Grid, static_cast<QWidget*>(Label1)})
        w->installEventFilter(this);
    // The page the form was stored with.
    Notebook1->setCurrentWidget(Grid);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(Notebook1);
}

void TFEstCastrela::preparaInforme()
{
    frEstadilloCastrela.templ().title = QStringLiteral("Estadillo Castrela");
    // "frDBRecetas" is the name the report layout uses for the statement rows; "Grupo" is added
    // only when the queries are first built.
    frEstadilloCastrela.setDataSource(QStringLiteral("frDBRecetas"), &frDBRecetas_);
    frEstadilloCastrela.setOnGetValue(
        [this](const QString& n, nrv::report::Value& v) { frEstadilloCastrelaGetValue(n, v); });
}

TFEstCastrela::~TFEstCastrela()
{
    // The grid's model watches mtRecetas, the group table follows it.
    delete DBGrid1;
    DBGrid1 = nullptr;
    // The group table is master-linked to mtRecetas, so it is released before the form's members.
    consultas_.reset();
    if (FEstCastrela == this)
        FEstCastrela = nullptr;
}

TFEstCastrela::Consultas& TFEstCastrela::consultas()
{
    // Built on the first call only. Without the data module, the call throws and nothing is built,
    // so a later call tries again.
    if (!consultas_) {
        if (!Datos)
            throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
        consultas_ = std::make_unique<Consultas>(Datos->BaseDeDatos);
        // Keeps the group table on the group of mtRecetas' current row.
        consultas_->grupo.setMasterLink(&mtRecetas, estadillo::grupo);
        // The "Grupo" report source exists only from this point, and Prepara reaches it before
        // loading the layout.
        frDBGrupo_ = std::make_unique<nrv::report::DataSetSource>(consultas_->grupo);
        frEstadilloCastrela.setDataSource(QStringLiteral("Grupo"), frDBGrupo_.get());
    }
    return *consultas_;
}

eng::Query& TFEstCastrela::Recetas()
{
    return consultas().recetas;
}

eng::Query& TFEstCastrela::QMutuas()
{
    return consultas().mutuas;
}

eng::Table& TFEstCastrela::Grupo()
{
    return consultas().grupo;
}

void TFEstCastrela::Prepara(std::int32_t AMes, std::int32_t AEntrega)
{
    Mes = AMes;
    Entrega = AEntrega;
    TEspera espera;
    // Handles pending events before the long queries run.
    ProcesaMensajes();
    eng::Query& rec = Recetas();
    eng::Query& mutuas = QMutuas();
    // Closes both queries whenever Prepara leaves, by return or by exception. This is safe because
    // their rows have already been copied into mtRecetas by then.
    struct Cierra {
        eng::Query& a;
        eng::Query& b;
        ~Cierra()
        {
            a.close();
            b.close();
        }
    } cierra{rec, mutuas};
    // Both queries start closed, so the new SQL and parameters take effect on open.
    rec.close();
    mutuas.close();

    // Only the configured current month reads the live table. For example, with Config->Mes 5 and
    // AMes 5 it reads recetas with no :mes; without Config it always reads the history.
    const bool actual = Config && AMes == Config->Mes;
    // A delivery of 0 means all deliveries, which the report prints as "Todas".
    const bool conEntrega = AEntrega != 0;
    QStringList sql{QStringLiteral(
        "select grupo, concepto.entidad, concepto.orden, concepto.descripcio, sum(rec.TotalRecetas) as TotalRecetas, "
        "sum(rec.Precintos) as Precintos, sum(rec.TotalPVP) as TotalPVP, sum(rec.SumaCodigos) as SumaCodigos ")};
    // SumaCodigos keeps codigo's last four digits without their final one, times the containers.
    // With integer arithmetic, codigo 6543217 gives 3217/10 = 321, and 2 containers make 642.
    sql << fuente(
               actual, conEntrega,
               QStringLiteral("count(codigo) as TotalRecetas, sum(envases) as Precintos, sum(pvp*envases) as TotalPVP, "
                              "sum( ((codigo -(codigo/10000)*10000)/10)* Envases ) as SumaCodigos "),
               QStringLiteral("(tiporeceta< %1 or tiporeceta>= %2)").arg(kPrimeraMutua).arg(kTrasMutuas))
        << QStringLiteral("group by grupo, concepto.entidad, concepto.orden, concepto.descripcio")
        << QStringLiteral("order by grupo, concepto.entidad, concepto.orden ");
    rec.setSql(sql);
    tipos(rec);

    // Every mutual row shows group 2; they group as the ordinary ones do
    // (by the types' group too), so each group of a concept is a row.
    QStringList sqlM{
        QStringLiteral("SELECT 2 as grupo, concepto.entidad, concepto.orden, concepto.descripcio, "
                       "max(rec.TotalRecetas) as TotalRecetas, "
                       "sum(rec.Precintos) as Precintos, sum(rec.TotalPVP) as TotalPVP, 0 as SumaCodigos ")};
    // For mutual types, TotalRecetas is the largest orden rather than a count, and SumaCodigos is
    // fixed at 0.
    sqlM << fuente(actual, conEntrega,
                   QStringLiteral(
                       "max(rec.orden) as TotalRecetas, sum(envases) as Precintos, sum(pvp*envases) as TotalPVP "),
                   QStringLiteral("( rec.tiporeceta>= %1 and rec.tiporeceta< %2)").arg(kPrimeraMutua).arg(kTrasMutuas))
         << QStringLiteral("group by grupo, concepto.entidad, concepto.orden, concepto.descripcio")
         << QStringLiteral("order by grupo, concepto.entidad, concepto.orden ");
    mutuas.setSql(sqlM);
    tipos(mutuas);

    // Parameters are bound exactly when fuente put them in the text: :entrega with a delivery,
    // :mes for a past month.
    for (eng::Query* q : {&rec, &mutuas}) {
        if (conEntrega)
            q->setParam(QStringLiteral("entrega"), AEntrega);
        if (!actual)
            q->setParam(QStringLiteral("mes"), AMes);
    }
    rec.open();
    eng::Table& grupo = Grupo();
    // The group table is opened once and then reused by later calls.
    if (!grupo.active())
        grupo.open();
    mutuas.open();

    // Recreated empty each time, so running Prepara again replaces the rows instead of appending
    // to them.
    mtRecetas.close();
    mtRecetas.createTable();
    // The bound grid is not refreshed row by row during the copy.
    mtRecetas.disableControls();
    copiaFilas(rec, mtRecetas);
    mutuas.first();
    // Mutual rows are added only when the first mutual row has a TotalRecetas above 0. An empty
    // result, or a first row at 0, adds nothing.
    if (!mutuas.eof() && mutuas.field(estadillo::TotalRecetas).asInt() > 0)
        copiaFilas(mutuas, mtRecetas);
    mtRecetas.enableControls();
    // Moves the grid and the group table's master link to the first row.
    mtRecetas.first();
    DBGrid1->resizeColumnsToContents();
    // The stored "Estadillo" layout is loaded once the data is ready.
    LeeImpreso(QStringLiteral("Estadillo"), frEstadilloCastrela);
}

void TFEstCastrela::Listado(std::int32_t AMes, std::int32_t AEntrega)
{
    Show();
    ProcesaMensajes();
    try {
        Prepara(AMes, AEntrega);
    } catch (...) {
        // Its page is the maintenance one: off the screen with the failure.
        Hide();
        // The failure is passed on after the form is hidden.
        throw;
    }
    Hide();
    ProcesaMensajes();
    // Printing goes through the printer form, after the form is hidden.
    CreaFImpresora()->Imprimir(frEstadilloCastrela);
    Recetas().close();
    Close();
}

void TFEstCastrela::frEstadilloCastrelaGetValue(const QString& Nombre, nrv::report::Value& Valor)
{
    static const QStringList comunes = {
        QStringLiteral("NUMEROFARMACIA"),    QStringLiteral("NOMBREFARMACIA"), QStringLiteral("TELFARMACIA"),
        QStringLiteral("DIRFARMACIA"),       QStringLiteral("NIFFARMACIA"),    QStringLiteral("CPFARMACIA"),
        QStringLiteral("POBLACIONFARMACIA"), QStringLiteral("MONEDA"),         QStringLiteral("MONEDAFORMATO")};
    // Names are compared in upper case, so layout variables match whatever their case. Names not
    // listed leave Valor as it came.
    const QString n = Nombre.toUpper();
    if (n == QLatin1String("PRUEBA"))
        Valor = QStringLiteral("Esto es una prueba");
    else if (comunes.contains(n))
        VariablesInforme(n, Valor);
    else if (n == QLatin1String("MES"))
        Valor = MesAStr(Mes);
    else if (n == QLatin1String("ENTREGA"))
        Valor = Entrega == 0 ? nrv::report::Value(QStringLiteral("Todas")) : nrv::report::Value(std::int64_t(Entrega));
}

void TFEstCastrela::Button1Click()
{
    // Builds the report from the current rows, then shows the preview over this form.
    frEstadilloCastrela.prepare();
    frEstadilloCastrela.showPrepared(this);
}

void TFEstCastrela::Button2Click()
{
    frEstadilloCastrela.design(this);
}

void TFEstCastrela::Button3Click()
{
    const QString texto = nrv::InputBox(QStringLiteral("Mes"), QString(), QString());
    // The typed text is converted to a month and used with delivery 0, meaning all deliveries.
    Prepara(StrAEntero(texto), 0);
}

void TFEstCastrela::Button5Click()
{
    mtRecetas.close();
    // Grupo() builds the query bundle if it does not exist yet.
    Grupo().close();
}

bool TFEstCastrela::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* m = static_cast<QMouseEvent*>(event);
        const auto mods = m->modifiers();
        // Only a right-button release with both Ctrl and Alt held is consumed; every other event
        // goes to the base filter.
        if (m->button() == Qt::RightButton && (mods & Qt::ControlModifier) && (mods & Qt::AltModifier)) {
            Notebook1->setCurrentWidget(Grid);
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

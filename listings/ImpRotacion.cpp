#include "listings/ImpRotacion.h"

#include "common/Config.h"
#include "common/Funciones.h"
#include "data/Datos.h"
#include "data/Espera.h"
#include "data/Rejilla.h"
#include "listings/ImpTiras.h"
#include "listings/Impresora.h"
#include "listings/MonedaInforme.h"
#include "platform/Dialogs.h"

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
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

QPointer<TFImpRotacion> FImpRotacion;

TFImpRotacion* CreaFImpRotacion()
{
    return CreaFormulario(FImpRotacion);
}

namespace {

// The walk over the range's lines, one window over the rows in the order of
// their prescriptions: a line starts a prescription (nueva = 1) when its
// month, type, bundle or order differs from the line before it, so each
// prescription counts once, for the article of its first line; n numbers
// the lines in that order.
QString ventana(const QString& desde, const QString& orden)
{
    return QStringLiteral(
               "SELECT mes, codigo, nombre, pvp, envases, "
               "CASE WHEN mes = LAG(mes) OVER w AND tiporeceta = LAG(tiporeceta) OVER w "
               "AND paquete = LAG(paquete) OVER w AND orden = LAG(orden) OVER w THEN 0 ELSE 1 END AS nueva, "
               "ROW_NUMBER() OVER w AS n FROM %1 WINDOW w AS (ORDER BY %2)")
        .arg(desde, orden);
}

struct Articulo {
    std::int32_t codigo = 0;
    qint64 primera = 0; // number of its first line in the walk
    QString nombre;
    nrv::Currency pvp;
    std::int32_t rec[3] = {0, 0, 0};
    std::int32_t trecetas = 0;
    nrv::Currency tpvp;
};

} // namespace

TFImpRotacion::TFImpRotacion(nrv::TComponent* owner)
    : TForm(owner)
{
    SetName(QStringLiteral("FImpRotacion"));
    SetCaption(QStringLiteral("Informe de Rotación"));
    setWindowFlags(Qt::Dialog);
    SetKeyPreview(true);

    DBGrid1 = new TRejilla(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setFocusPolicy(Qt::NoFocus);
    DBGrid1->setMinimumWidth(96);
    DBGrid1->setMaximumWidth(110);
    EUnidades = new QLineEdit(this);
    EUnidades->setObjectName(QStringLiteral("EUnidades"));
    EUnidades->setValidator(new QIntValidator(0, 999999, EUnidades));
    EUnidades->setAlignment(Qt::AlignRight);
    EUnidades->setText(QStringLiteral("0"));
    EUnidades->setMaximumWidth(70);
    EMesIni = new QLineEdit(this);
    EMesIni->setObjectName(QStringLiteral("EMesIni"));
    EMesIni->setMaximumWidth(70);
    EMesFin = new QLineEdit(this);
    EMesFin->setObjectName(QStringLiteral("EMesFin"));
    EMesFin->setMaximumWidth(70);
    cbMoneda = new QComboBox(this);
    cbMoneda->setObjectName(QStringLiteral("cbMoneda"));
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

    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    auto* botones = new QHBoxLayout(Panel);
    botones->setContentsMargins(0, 0, 0, 0);
    BImprimir = new QPushButton(QStringLiteral("Imprimir"), Panel);
    BImprimir->setObjectName(QStringLiteral("BImprimir"));
    QFont negrita = BImprimir->font();
    negrita.setBold(true);
    BImprimir->setFont(negrita);
    BCancelar = new QPushButton(QStringLiteral("Cancelar"), Panel);
    BCancelar->setObjectName(QStringLiteral("BCancelar"));
    botones->addStretch(1);
    botones->addWidget(BImprimir);
    botones->addWidget(BCancelar);
    LProgreso = new QLabel(QStringLiteral("Progreso"), this);
    LProgreso->setObjectName(QStringLiteral("LProgreso"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);

    auto* derecha = new QVBoxLayout();
    derecha->addLayout(campos, 1);
    derecha->addWidget(Panel);
    derecha->addWidget(LProgreso);
    derecha->addWidget(ProgressBar);
    auto* root = new QHBoxLayout(this);
    root->addWidget(DBGrid1);
    root->addLayout(derecha, 1);
    MuestraProgreso(false);

    connect(BImprimir, &QPushButton::clicked, this, [this] { nrv::RunGuarded([this] { BImprimirClick(); }); });
    connect(BCancelar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });

    frReport.setOnGetValue([this](const QString& n, nrv::report::Value& v) { frReportGetValue(n, v); });
    frDBDataSet_ = std::make_unique<nrv::report::DataSetSource>(MT);
    frReport.setDataSource(QStringLiteral("frDBDataSet"), frDBDataSet_.get());
    MT.setFilterFn([this](eng::DataSet& ds) { return ds.field(QStringLiteral("trecetas")).asInteger() >= minimo_; });

    if (Datos) {
        Query = std::make_unique<eng::Query>(Datos->BaseDeDatos);
        Query->setSql(QStringList{QStringLiteral("SELECT Mes"), QStringLiteral("FROM RecetasH"),
                                  QStringLiteral("Where TipoReceta< 100"), QStringLiteral("GROUP BY Mes"),
                                  QStringLiteral("ORDER BY Mes")});
        Query->setFieldType(QStringLiteral("Mes"), eng::FieldType::Integer);
        Query->addCalcField({QStringLiteral("sMes"), eng::FieldType::Text, 8});
        Query->onCalcFields = [](eng::DataSet& ds) {
            ds.field(QStringLiteral("sMes")).set(MesAStr(ds.field(QStringLiteral("Mes")).asInteger()));
        };
        DBGrid1->Asigna(Query.get(), {QStringLiteral("sMes")}, {QStringLiteral("Meses")});
        QRecetas = std::make_unique<eng::Query>(Datos->BaseDeDatos);
    }
    resize(300, 180);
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
    if (Query) {
        Query->close();
        Query->prepare();
        Query->open();
        Query->first();
        EMesIni->setText(MesAStr(Query->field(QStringLiteral("Mes")).asInteger()));
        Query->last();
        EMesFin->setText(MesAStr(Query->field(QStringLiteral("Mes")).asInteger()));
        Query->first();
        DBGrid1->SigueCursor();
    }
    cbMoneda->setCurrentIndex(Config && Config->iMoneda() ? 1 : 0);
    EUnidades->setFocus();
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
    MT.setFieldDefs({{QStringLiteral("codigo"), eng::FieldType::Integer},
                     {QStringLiteral("nombre"), eng::FieldType::Text, 50},
                     {QStringLiteral("pvp"), eng::FieldType::Currency},
                     {QStringLiteral("tpvp"), eng::FieldType::Currency},
                     {QStringLiteral("Rec1"), eng::FieldType::Integer},
                     {QStringLiteral("Rec2"), eng::FieldType::Integer},
                     {QStringLiteral("Rec3"), eng::FieldType::Integer},
                     {QStringLiteral("trecetas"), eng::FieldType::Integer}});
}

void TFImpRotacion::PreparaConsulta(std::int8_t Moneda)
{
    QRecetas->close();
    QRecetas->setSql(QStringList());
    const std::int32_t actual = Config ? Config->Mes : 0;
    const bool conActual = actual >= MesIni && actual <= MesFin;
    QList<std::int32_t> meses = TMonedaInforme::Meses(Datos->BaseDeDatos, QStringLiteral("RecetasH"), MesIni, MesFin);
    QString lineas;
    if (conActual) {
        // The union drops lines identical in every column read (a month
        // copied back from the history is in both tables).
        lineas = ventana(QStringLiteral("u"), QStringLiteral("mes, tiporeceta, paquete, orden, codigo, nombre, pvp, envases"));
        lineas = QStringLiteral("WITH u AS (SELECT cast(:actual as integer) as mes, codigo, nombre, orden, tiporeceta, "
                                "paquete, pvp, envases FROM Recetas UNION "
                                "SELECT mes, codigo, nombre, orden, tiporeceta, paquete, pvp, envases FROM RecetasH "
                                "WHERE Recetash.mes>= :ini AND Recetash.mes<= :fin), l AS (") +
                 lineas + QLatin1Char(')');
        if (!meses.contains(actual))
            meses << actual;
    } else {
        lineas = QStringLiteral("WITH l AS (") +
                 ventana(QStringLiteral("(SELECT Mes AS mes, Codigo AS codigo, Nombre AS nombre, PVP AS pvp, "
                                        "Envases AS envases, TipoReceta AS tiporeceta, Paquete AS paquete, "
                                        "Orden AS orden, SOrden AS sorden FROM RecetasH "
                                        "WHERE Mes>= :ini AND Mes<= :fin)"),
                         QStringLiteral("mes, tiporeceta, paquete, orden, sorden")) +
                 QLatin1Char(')');
    }
    // One row per article, and per amount for the months whose amounts are
    // converted (each line converts on its own). With one min() in the
    // select, SQLite takes nombre, pvp and mes from the line where it lies:
    // the first line of the group.
    const QString convierte = TMonedaInforme(Moneda).Condicion(meses, QStringLiteral("mes"), *QRecetas);
    QRecetas->setSql(QStringList{
        lineas,
        QStringLiteral("SELECT codigo, min(n) AS primera, nombre, pvp, mes, sum(nueva) AS trecetas, "
                       "sum(CASE WHEN mes = :m1 THEN nueva ELSE 0 END) AS rec1, "
                       "sum(CASE WHEN mes = :m2 THEN nueva ELSE 0 END) AS rec2, "
                       "sum(CASE WHEN mes = :m3 THEN nueva ELSE 0 END) AS rec3, "
                       "count(*) AS lineas, sum(envases * pvp) AS importe, "
                       "CASE WHEN %1 THEN envases * pvp END AS valor "
                       "FROM l GROUP BY codigo, valor")
            .arg(convierte)});
    QRecetas->setParam(QStringLiteral("ini"), MesIni);
    QRecetas->setParam(QStringLiteral("fin"), MesFin);
    QRecetas->setParam(QStringLiteral("m1"), Mes1);
    QRecetas->setParam(QStringLiteral("m2"), Mes2);
    QRecetas->setParam(QStringLiteral("m3"), Mes3);
    if (conActual)
        QRecetas->setParam(QStringLiteral("actual"), actual);
    for (const char* c : {"codigo", "primera", "mes", "trecetas", "rec1", "rec2", "rec3", "lineas"})
        QRecetas->setFieldType(QString::fromLatin1(c), eng::FieldType::Integer);
    for (const char* c : {"pvp", "importe", "valor"})
        QRecetas->setFieldType(QString::fromLatin1(c), eng::FieldType::Currency);
    QRecetas->setFieldType(QStringLiteral("nombre"), eng::FieldType::Text);
    QRecetas->prepare();
    QRecetas->open();
}

void TFImpRotacion::Acumula(std::int32_t Unidades, std::int32_t MesIni, std::int32_t MesFin, std::int8_t Moneda)
{
    if (!Datos || !QRecetas)
        throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
    TEspera espera;
    Mes1 = MesFin;
    Mes2 = MesAnterior(Mes1);
    Mes3 = MesAnterior(Mes2);
    this->MesIni = MesIni;
    this->MesFin = MesFin;
    minimo_ = Unidades;
    PreparaConsulta(Moneda);
    ProgressBar->setMaximum(int(std::max<qint64>(1, QRecetas->recordCount())));
    ProgressBar->setValue(0);
    QRecetas->disableControls();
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
        MT.sortBy(QStringLiteral("trecetas"), true);
        MT.setFiltered(true);
        MT.first();
        ProgressBar->setValue(ProgressBar->maximum());
        QRecetas->close();
        QRecetas->enableControls();
        MT.enableControls();
    } catch (const std::exception& e) {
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
    std::vector<Articulo> articulos;
    QHash<std::int32_t, std::size_t> donde;
    eng::Query& q = *QRecetas;
    eng::Field& fCodigo = q.field(QStringLiteral("codigo"));
    eng::Field& fPrimera = q.field(QStringLiteral("primera"));
    eng::Field& fNombre = q.field(QStringLiteral("nombre"));
    eng::Field& fPvp = q.field(QStringLiteral("pvp"));
    eng::Field& fMes = q.field(QStringLiteral("mes"));
    eng::Field& fTrecetas = q.field(QStringLiteral("trecetas"));
    eng::Field* fRec[3] = {&q.field(QStringLiteral("rec1")), &q.field(QStringLiteral("rec2")),
                           &q.field(QStringLiteral("rec3"))};
    eng::Field& fLineas = q.field(QStringLiteral("lineas"));
    eng::Field& fImporte = q.field(QStringLiteral("importe"));
    eng::Field& fValor = q.field(QStringLiteral("valor"));
    int paso = 0;
    for (q.first(); !q.eof(); q.next()) {
        ProgressBar->setValue(++paso);
        const std::int32_t codigo = fCodigo.asInteger();
        auto it = donde.find(codigo);
        const bool nuevo = it == donde.end();
        if (nuevo) {
            it = donde.insert(codigo, articulos.size());
            articulos.emplace_back();
            articulos.back().codigo = codigo;
        }
        Articulo& a = articulos[*it];
        const std::int32_t mes = fMes.asInteger();
        if (nuevo || fPrimera.asInt() < a.primera) {
            a.primera = fPrimera.asInt();
            a.nombre = fNombre.asString();
            a.pvp = moneda.Convierte(mes, fPvp.asCurrency());
        }
        a.trecetas += fTrecetas.asInteger();
        for (int i = 0; i < 3; ++i)
            a.rec[i] += fRec[i]->asInteger();
        if (fValor.isNull())
            a.tpvp += fImporte.asCurrency();
        else
            a.tpvp += moneda.Convierte(mes, fValor.asCurrency()) * fLineas.asInt();
    }
    // In the order of their first lines, as the walk would have appended them.
    std::sort(articulos.begin(), articulos.end(),
              [](const Articulo& x, const Articulo& y) { return x.primera < y.primera; });
    for (const Articulo& a : articulos)
        MT.insertRow({a.codigo, a.nombre, a.pvp, a.tpvp, a.rec[0], a.rec[1], a.rec[2], a.trecetas});
}

void TFImpRotacion::frReportGetValue(const QString& Nombre, nrv::report::Value& Valor)
{
    const QString n = Nombre.toUpper();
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

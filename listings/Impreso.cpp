/*
 * Builds the two monthly summaries of the "Impresos" dialog from one pass over the month's lines.
 * abreLineas sets the lines' select and the currency conversion. recorre then walks the rows,
 * keeps those of the chosen delivery and hands each one to a summing lambda: AcumulaResEco sums
 * into per-(entity, concept) rows of memory table MT, AcumulaPares into per-(type, bundle) rows of
 * mtPares. The report reads MT and mtPares through the two data sources, and its variables and
 * user functions call back into frReportGetValue and frReportUserFunction. Those read the dialog's
 * controls, so Imprimir writes its arguments into them before printing.
 */
#include "listings/Impreso.h"

#include "common/Config.h"
#include "common/Funciones.h"
#include "common/Mensaje.h"
#include "data/Avisos.h"
#include "data/Datos.h"
#include "data/Estructuras.h"
#include "engine/BatchMove.h"
#include "engine/Query.h"
#include "listings/ImpTiras.h"
#include "listings/Impresora.h"
#include "listings/Listados.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionText.h"
#include "platform/FormKit.h"
#include "platform/Format.h"
#include "platform/WaitCursor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <array>
#include <map>
#include <vector>

using namespace campos;

// Guarded pointer: it turns null by itself when the form is destroyed, so CreaFImpreso can tell
// whether the form still exists.
QPointer<TFImpreso> FImpreso;

namespace {

using eng::FieldType;

// Runs f; an error shows "Error: " + its message and passes on.
template <typename F>
void conAvisoDeError(F&& f)
{
    // Only std::exception is caught here; other exception types pass through without the message.
    try {
        f();
    } catch (const std::exception& e) {
        nrv::ShowMessage(QStringLiteral("Error: ") + nrv::ExceptionText(e));
        // The error is rethrown after the message, so callers such as Imprimir still see the
        // failure and the Cierra guards of the lambda still run.
        throw;
    }
}

// The economic summary's in-memory table.
namespace eco {
constexpr eng::FieldName entidad{u"entidad"}, nentidad{u"nentidad"}, orden{u"orden"}, idconcepto{u"idconcepto"},
    concepto{u"concepto"}, trs{u"trs"}, trecetas{u"trecetas"}, tpvp{u"tpvp"}, taport{u"taport"}, tpvpref{u"tpvpref"},
    taportc{u"taportc"}, tafecta{u"tafecta"}, tsoe{u"tsoe"}, tmuface{u"tmuface"}, tisfas{u"tisfas"},
    tmugeju{u"tmugeju"};
} // namespace eco

// Copies table t (opened for the copy and closed again) into memory table m.
void copiaEnMemoria(eng::Table& t, eng::MemTable& m)
{
    // The table is opened here and closed by the guard below even when the copy throws, so the
    // disk table never stays open.
    t.open();
    struct Cierra {
        eng::Table& t;
        ~Cierra() { t.close(); }
    } cierra{t};
    // A Copy batch move fills m from t; m is opened afterwards when the copy left it inactive, so
    // callers can locate in it at once.
    eng::BatchMove copia;
    copia.mode = eng::BatchMove::Copy;
    copia.source = &t;
    copia.dest = &m;
    copia.execute();
    if (!m.active())
        m.open();
}

// One prescription: (type, bundle, order).
struct Triple {
    // The -1 fields never match a real line, so the first line compared against a default Triple
    // always counts as a new prescription.
    std::int32_t tipo = -1, paquete = -1, orden = -1;
    bool operator==(const Triple&) const = default;
};

// A row of the economic summary while it is summed: entidad, nentidad,
// orden, idconcepto, concepto, trs; the prescriptions; tpvp, taport,
// tpvpref, taportc, tsoe, tmuface, tisfas, tmugeju.
struct FilaEco {
    // The six fixed columns of the MT row (entidad through trs), taken from the entity and concept
    // met first for this key.
    std::vector<eng::Value> valores;
    qint64 trecetas = 0;
    // Index 0 to 3 hold tpvp, taport, tpvpref and taportc; index 3 + entity (entities 1 to 4)
    // holds tsoe, tmuface, tisfas and tmugeju.
    std::array<nrv::Currency, 8> importes{};
};

// A line as both summaries read it; the contributions only the economic
// one asks for.
struct Linea {
    // A single Linea object is reused for every row, so fields that are not read keep their
    // earlier values.
    std::int32_t tipo = 0, paquete = 0, orden = 0, entrega = 0;
    std::int64_t codigo = 0, envases = 0;
    nrv::Currency pvp, aport, pvpRef, aportC;
    Triple triple() const { return {tipo, paquete, orden}; }
};

// The columns of the lines' select (abreLineas), in its order.
enum Columna { cTipo, cPaquete, cOrden, cCodigo, cEnvases, cPvp, cEntrega, cAport, cPvpRef, cAportC };

// Walks the lines of rec in its order in one pass, stepping the bar once
// per line, and hands each line of the delivery rule (Acumular: entrega up
// to Entrega, else equal) to cadaLinea; the bar ends at its maximum.
template <typename F>
void recorre(eng::Query& rec, TBarraProgreso* progreso, std::int32_t Entrega, bool Acumular, F&& cadaLinea)
{
    // Declared once outside the row callback; aport, pvpRef and aportC stay at zero when the
    // select has no contribution columns.
    Linea l;
    rec.forEachRow([&](const QList<eng::Value>& v) {
        // The bar is stepped for every row, skipped ones included, so it reaches the line count
        // whatever the delivery filter.
        if (progreso)
            progreso->StepIt();
        l.entrega = std::int32_t(v[cEntrega].toInt());
        // With Acumular, delivery 2 keeps lines of entrega 0, 1 and 2 and drops 3; without it,
        // only lines of entrega exactly 2 are kept.
        if (Acumular ? l.entrega > Entrega : l.entrega != Entrega)
            return;
        l.tipo = std::int32_t(v[cTipo].toInt());
        l.paquete = std::int32_t(v[cPaquete].toInt());
        l.orden = std::int32_t(v[cOrden].toInt());
        l.codigo = v[cCodigo].toInt();
        l.envases = v[cEnvases].toInt();
        l.pvp = v[cPvp].toCurrency();
        // The contribution columns exist only when abreLineas ran with Aportaciones; the pairs
        // summary omits them.
        if (v.size() > cAportC) {
            l.aport = v[cAport].toCurrency();
            l.pvpRef = v[cPvpRef].toCurrency();
            l.aportC = v[cAportC].toCurrency();
        }
        cadaLinea(l);
    });
    if (progreso)
        progreso->SetPosition(progreso->Max());
}

} // namespace

QString PlantillaResumenEconomico(std::int32_t Mes)
{
    // Mes is yyyymm: 201006 and later use "ResEcocondes", while 201005 still gets "Resumen
    // Económico".
    return Mes >= 201006 ? QStringLiteral("ResEcocondes") : QStringLiteral("Resumen Económico");
}

struct TFImpreso::Tablas {
    explicit Tablas(eng::Database& db)
        : lineas(db), trapdt(db, QStringLiteral("trapdt.dbf")), concepto(db, QStringLiteral("concepto.dbf")),
          entidades(db, QStringLiteral("entidades.dbf")), nomendes(db, QStringLiteral("nomendes.DB"))
    {
        // The four lookup tables are only read; the lines come through the query.
        for (eng::Table* t : {&trapdt, &concepto, &entidades, &nomendes})
            t->setReadOnly(true);
    }
    eng::Query lineas;
    eng::Table trapdt;
    eng::Table concepto;
    eng::Table entidades;
    eng::Table nomendes;
};

TFImpreso* CreaFImpreso()
{
    return CreaFormulario(FImpreso);
}

// The two data sources are bound to MT and mtPares, which are declared earlier in the class and so
// already exist at this point.
TFImpreso::TFImpreso(nrv::TComponent* owner) : TForm(owner), frDBDataSet_(MT), frDBQPares_(mtPares)
{
    SetName(QStringLiteral("FImpreso"));
    SetCaption(QStringLiteral("Impresos"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    SetPosition(nrv::TPosition::poScreenCenter);
    SetKeyPreview(true);
    // Controls are built before preparaInforme, whose report callbacks read EMes, EEntrega and
    // cbMoneda.
    construyeControles();
    preparaInforme();
}

void TFImpreso::construyeControles()
{
    auto* raiz = new QVBoxLayout(this);
    auto* g = new QGridLayout();
    EEntrega = nrv::edit(this, "EEntrega");
    // The validator limits typing to -999..999; BImprimirClick still restricts the delivery to 1
    // or 2.
    EEntrega->setValidator(new QIntValidator(-999, 999, EEntrega));
    EEntrega->setAlignment(Qt::AlignRight);
    EEntrega->setMaximumWidth(40);
    CBAcumular = nrv::crea<QCheckBox>("CBAcumular", QStringLiteral("Acumular"), this);
    CBAcumular->setChecked(true);
    EMes = nrv::edit(this, "EMes");
    EMes->setMaximumWidth(80);
    cbMoneda = nrv::crea<QComboBox>("cbMoneda", this);
    cbMoneda->addItems({QStringLiteral("Pesetas"), QStringLiteral("Euros")});
    QLabel* lEntrega = nrv::etiqueta(this, QStringLiteral("Entrega"), EEntrega);
    QLabel* lMes = nrv::etiqueta(this, QStringLiteral("Mes a imprimir:"), EMes);
    QLabel* lMoneda = nrv::etiqueta(this, QStringLiteral("Moneda"), cbMoneda);
    g->addWidget(lEntrega, 0, 0);
    g->addWidget(EEntrega, 0, 1);
    g->addWidget(CBAcumular, 0, 2);
    g->addWidget(lMes, 1, 0);
    g->addWidget(EMes, 1, 1, 1, 2);
    g->addWidget(lMoneda, 2, 0);
    g->addWidget(cbMoneda, 2, 1, 1, 2);
    raiz->addLayout(g);

    Panel = nrv::crea<QWidget>("Panel", this);
    auto* b = new QHBoxLayout(Panel);
    b->setContentsMargins(0, 4, 0, 0);
    BImprimir = nrv::boton(Panel, "BImprimir", QStringLiteral("Imprimir"));
    QFont negrita = BImprimir->font();
    negrita.setBold(true);
    BImprimir->setFont(negrita);
    BImprimir->setDefault(true);
    BCancelar = nrv::boton(Panel, "BCancelar", QStringLiteral("&Salir"));
    b->addWidget(BImprimir);
    b->addWidget(BCancelar);
    raiz->addWidget(Panel);

    LProgreso = nrv::crea<QLabel>("LProgreso", QStringLiteral("Progreso"), this);
    // The bar is hidden until a print runs; BImprimirClick swaps it in for the button panel.
    fProgressBar = nrv::crea<TBarraProgreso>("fProgressBar", this);
    fProgressBar->SetMin(0);
    fProgressBar->SetMax(100);
    fProgressBar->SetStep(1);
    raiz->addWidget(LProgreso);
    raiz->addWidget(fProgressBar);
    LProgreso->hide();
    fProgressBar->hide();

    nrv::conecta(BImprimir, &QPushButton::clicked, this, &TFImpreso::BImprimirClick);
    connect(BCancelar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
}

// The report's in-memory tables and data sources.
void TFImpreso::preparaInforme()
{
    using eng::FieldDef;
    MT.tableName = QStringLiteral("MT");
    MT.setFieldDefs({FieldDef{eco::entidad, FieldType::Integer}, FieldDef{eco::nentidad, FieldType::Text, 100},
                     FieldDef{eco::orden, FieldType::Integer}, FieldDef{eco::idconcepto, FieldType::Integer},
                     FieldDef{eco::concepto, FieldType::Text, 100}, FieldDef{eco::trs, FieldType::Text, 100},
                     FieldDef{eco::trecetas, FieldType::Integer}, FieldDef{eco::tpvp, FieldType::Currency},
                     FieldDef{eco::taport, FieldType::Currency}, FieldDef{eco::tpvpref, FieldType::Currency},
                     FieldDef{eco::taportc, FieldType::Currency}, FieldDef{eco::tafecta, FieldType::Text, 1},
                     FieldDef{eco::tsoe, FieldType::Currency}, FieldDef{eco::tmuface, FieldType::Currency},
                     FieldDef{eco::tisfas, FieldType::Currency}, FieldDef{eco::tmugeju, FieldType::Currency}});
    mtPares.tableName = QStringLiteral("mtPares");
    mtPares.setFieldDefs({FieldDef{QStringLiteral("TipoReceta"), FieldType::Integer},
                          FieldDef{QStringLiteral("Paquete"), FieldType::Integer},
                          FieldDef{QStringLiteral("Recetas"), FieldType::Integer},
                          FieldDef{QStringLiteral("Codigos"), FieldType::Integer},
                          FieldDef{QStringLiteral("SumaPVP"), FieldType::Currency}});
    mtrapdt.tableName = QStringLiteral("mtrapdt");
    mconcepto.tableName = QStringLiteral("mconcepto");
    mentidades.tableName = QStringLiteral("mentidades");

    frReport.setDataSource(QStringLiteral("frDBDataSet"), &frDBDataSet_);
    frReport.setDataSource(QStringLiteral("frDBQPares"), &frDBQPares_);
    frReport.setOnGetValue([this](const QString& n, nrv::report::Value& v) { frReportGetValue(n, v); });
    frReport.setOnUserFunction(
        [this](const QString& n, const QStringList& p, nrv::report::Value& r) { frReportUserFunction(n, p, r); });
}

TFImpreso::~TFImpreso() = default;

TFImpreso::Tablas& TFImpreso::tablas()
{
    if (!tablas_) {
        if (!Datos)
            throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
        tablas_ = std::make_unique<Tablas>(Datos->BaseDeDatos);
    }
    return *tablas_;
}

eng::DataSet& TFImpreso::Recetas()
{
    return tablas().lineas;
}

void TFImpreso::FormShow()
{
    // Sized to its controls (the original's 181 x 164 at the least).
    adjustSize();
    // The dialog is made fixed-size, with 181 x 164 as the minimum.
    setFixedSize(std::max(181, sizeHint().width()), std::max(164, sizeHint().height()));
    // The month, delivery and currency start from the settings whenever the dialog is shown;
    // currency 'P' selects Pesetas (index 0), anything else Euros.
    if (Config) {
        EMes->setText(MesAStr(Config->Mes));
        EEntrega->setText(nrv::IntToStr(Config->Entrega));
        cbMoneda->setCurrentIndex(Config->Moneda == u'P' ? 0 : 1);
    }
    EEntrega->setFocus();
}

void TFImpreso::FormKeyPress(QKeyEvent* event, bool& handled)
{
    // Enter in the month field moves focus to Imprimir and is marked handled, so the month is not
    // printed on the same key press.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focusWidget() == EMes) {
        BImprimir->setFocus();
        handled = true;
    }
}

void TFImpreso::Impreso(const QString& ATitulo, TImpreso ATipo)
{
    SetCaption(ATitulo);
    Tipo = ATipo;
    // Tipo must be set before ShowModal, because BImprimirClick reads it.
    ShowModal();
}

void TFImpreso::BImprimirClick()
{
    // The delivery must be 1 or 2; each failure shows its own notice and prints nothing.
    const std::int32_t entrega = TFImprimeTiras::Valor(EEntrega);
    if (entrega > 2) {
        Aviso(QStringLiteral("El valor máximo de la entrega debe ser ") + nrv::IntToStr(2), QStringLiteral("Error"),
              {tdAceptar, tdStop});
        return;
    }
    if (entrega <= 0) {
        Aviso(QStringLiteral("El valor mínimo de la entrega debe ser 1"), QStringLiteral("Error"), {tdAceptar, tdStop});
        return;
    }
    std::int32_t mes = 0;
    try {
        // A month text that does not parse puts focus back on EMes and lets the parse error
        // propagate.
        mes = StrAMes(EMes->text());
    } catch (...) {
        EMes->setFocus();
        throw;
    }
    if (!Datos)
        throw nrv::Exception(QStringLiteral("No hay módulo de datos"));
    // A month without data shows a notice and stops before the progress bar is shown.
    if (!Datos->HayDatos(mes)) {
        Aviso(QStringLiteral("No existen datos del mes ") + EMes->text(), QStringLiteral("Datos"), {tdAceptar});
        EMes->setFocus();
        return;
    }
    Panel->hide();
    LProgreso->show();
    fProgressBar->show();
    LProgreso->repaint();
    // The bar's maximum is the data module's prescription count, and recorre steps it once per
    // line read.
    fProgressBar->SetMax(Datos->NumeroRecetas());
    fProgressBar->SetPosition(0);
    Progreso = fProgressBar;
    // The guard restores the panel, hides the bar and clears Progreso even when Imprimir throws,
    // so later direct calls do not step a hidden bar.
    const auto fin = qScopeGuard([this] {
        LProgreso->hide();
        fProgressBar->hide();
        Panel->show();
        fProgressBar->SetPosition(0);
        Progreso = nullptr;
    });
    const nrv::WaitCursor cursor;
    // The currency index (0 pesetas, 1 euros) is passed as the Moneda code.
    Imprimir(Tipo, mes, entrega, CBAcumular->isChecked(), std::int8_t(cbMoneda->currentIndex()));
}

void TFImpreso::Imprimir(TImpreso ATipo, std::int32_t AMes, std::int32_t AEntrega, bool Acumular, std::int8_t Moneda)
{
    // The arguments are copied into the controls first, because frReportGetValue answers MES,
    // ENTREGA and MONEDA from them.
    EMes->setText(MesAStr(AMes));
    EEntrega->setText(nrv::IntToStr(AEntrega));
    cbMoneda->setCurrentIndex(Moneda);
    switch (ATipo) {
    case tiREconomico:
        AcumulaResEco(AMes, AEntrega, Acumular, Moneda);
        // The economic summary is printed here with the month's template; the billing summary
        // prints itself inside Pares.
        CreaFImpresora()->Imprimir(PlantillaResumenEconomico(AMes), frReport);
        break;
    case tiRFacturacion: Pares(AMes, AEntrega, Acumular, Moneda); break;
    // tiEstadillo computes and prints nothing.
    case tiEstadillo: break;
    }
}

void TFImpreso::abreLineas(std::int32_t Mes, std::int8_t Moneda, bool Aportaciones)
{
    // The month's lines in the tables' key order (type, bundle, order), in
    // the columns of Columna.
    eng::Query& q = tablas().lineas;
    q.close();
    // The settings month reads the whole current table "recetas" with no month filter; any other
    // month reads its rows of "recetash" by parameter.
    const bool actual = Config && Mes == Config->Mes;
    const QString campos = QStringLiteral("SELECT TipoReceta, Paquete, Orden, Codigo, Envases, PVP, Entrega") +
                           (Aportaciones ? QStringLiteral(", Aport, PVPRef, AportC") : QString());
    const QString orden = QStringLiteral("ORDER BY TipoReceta, Paquete, Orden, SOrden");
    if (actual) {
        q.setSql({campos, QStringLiteral("FROM recetas"), orden});
    } else {
        q.setSql({campos, QStringLiteral("FROM recetash"), QStringLiteral("WHERE Mes= :mes"), orden});
        q.setParam(QStringLiteral("mes"), Mes);
    }
    // PruebaMoneda decides convertir_ and aPesetas_ from the month and the chosen currency;
    // convierte relies on both for every amount summed afterwards.
    PruebaMoneda(Mes, Moneda, convertir_, aPesetas_);
}

nrv::Currency TFImpreso::convierte(nrv::Currency c) const
{
    if (!convertir_)
        return c;
    // When no conversion is needed the amount is returned unchanged; otherwise aPesetas_ picks the
    // conversion function.
    return aPesetas_ ? CambiaMonedaP(c, false) : CambiaMonedaE(c, false);
}

void TFImpreso::AcumulaResEco(std::int32_t Mes, std::int32_t Entrega, bool Acumular, std::int8_t Moneda)
{
    conAvisoDeError([&] {
        Tablas& t = tablas();
        // On every exit the guard re-enables the memory tables (only if they were disabled),
        // closes them, and closes the lines and nomendes.
        struct Cierra {
            TFImpreso& f;
            Tablas& t;
            bool desactivados = false;
            ~Cierra()
            {
                for (eng::DataSet* ds : std::initializer_list<eng::DataSet*>{&f.mtrapdt, &f.mconcepto, &f.mentidades}) {
                    if (desactivados)
                        ds->enableControls();
                    ds->close();
                }
                t.lineas.close();
                t.nomendes.close();
            }
        } cierra{*this, t};
        abreLineas(Mes, Moneda, true);
        if (t.nomendes.active())
            t.nomendes.close();
        // nomendes is reopened even when it was already open, so the read below starts from a
        // fresh open.
        t.nomendes.open();
        copiaEnMemoria(t.trapdt, mtrapdt);
        copiaEnMemoria(t.concepto, mconcepto);
        copiaEnMemoria(t.entidades, mentidades);
        for (eng::DataSet* ds : std::initializer_list<eng::DataSet*>{&mtrapdt, &mconcepto, &mentidades})
            ds->disableControls();
        cierra.desactivados = true;
        MT.close();
        // MT is recreated empty, so each call replaces the previous summary.
        MT.createTable();

        // The articles with deduction data, "Si" (orphan) or not, read once.
        QHash<std::int32_t, bool> huerfanos;
        // Orphan flags are keyed by article code; a code seen twice keeps its last row's flag.
        for (t.nomendes.first(); !t.nomendes.eof(); t.nomendes.next())
            huerfanos.insert(t.nomendes.field(nomendes::codigo).asInteger(),
                             t.nomendes.field(nomendes::huerfano).asString() == QLatin1String("Si"));

        // The rows of MT in the order they are met, found by (entity, concept).
        std::vector<FilaEco> filas;
        // Maps (entity, concept) to the row's position in filas, so rows keep the order they are
        // first met until the sort.
        std::map<std::pair<std::int32_t, std::int32_t>, std::size_t> indice;
        bool primera = true;
        std::int32_t tipo = 0, concepto = 0, entidad = 0;
        Triple contada;
        recorre(t.lineas, Progreso, Entrega, Acumular, [&](const Linea& l) {
            const Triple triple = l.triple();
            // Lines arrive sorted by type, so a lookup runs only when the type, concept or entity
            // changes; otherwise the memory tables' current records stay valid.
            if (primera || triple.tipo != tipo) {
                tipo = triple.tipo;
                if (!mtrapdt.locate(trapdt::tr, {tipo}))
                    throw nrv::Exception(QStringLiteral("No existe el tipo de receta"));
            }
            const std::int32_t c = mtrapdt.field(trapdt::concepto).asInteger();
            if (primera || c != concepto) {
                concepto = c;
                if (!mconcepto.locate(concepto::clave, {concepto}))
                    throw nrv::Exception(QStringLiteral("No existe el concepto"));
            }
            const std::int32_t en = mconcepto.field(concepto::entidad).asInteger();
            if (primera || en != entidad) {
                entidad = en;
                if (!mentidades.locate(entidades::entidad, {entidad}))
                    throw nrv::Exception(QStringLiteral("No existe la entidad"));
            }
            primera = false;

            // AcumulaLineaEco: the row of (entity, concept), new or found.
            auto [donde, nueva] = indice.try_emplace({entidad, concepto}, filas.size());
            if (nueva) {
                FilaEco f;
                f.valores = {
                    entidad,  mentidades.field(entidades::descripcio).value(), mconcepto.field(concepto::orden).value(),
                    concepto, mconcepto.field(concepto::descripcio).value(),   mconcepto.field(concepto::trs).value()};
                filas.push_back(f);
            }
            FilaEco& f = filas[donde->second];
            // The lines of one prescription are consecutive in key order, so each (type, bundle,
            // order) is counted once in trecetas.
            if (triple != contada) {
                ++f.trecetas;
                contada = triple;
            }
            // The line value is unit price × units, converted; it is the base of tpvp and of the
            // deduction below.
            const nrv::Currency valor = convierte(l.pvp * l.envases);
            f.importes[0] += valor;
            f.importes[1] += convierte(l.aport);
            f.importes[2] += convierte(l.pvpRef);
            f.importes[3] += convierte(l.aportC);
            // tsoe, tmuface, tisfas, tmugeju for entities 1 to 4.
            if (entidad >= 1 && entidad <= 4) {
                // The line code with its last digit dropped is the article code (6543210 →
                // 654321); articles absent from nomendes get no deduction.
                const auto h = huerfanos.constFind(std::int32_t(l.codigo) / 10);
                if (h != huerfanos.constEnd())
                    f.importes[std::size_t(3 + entidad)] += *h ? valor.mulDiv(4, 100) : valor.mulDiv(75, 1000);
            }
        });
        for (const FilaEco& f : filas) {
            QList<eng::Value> v(f.valores.begin(), f.valores.end());
            v << qint64(f.trecetas);
            for (int i = 0; i < 4; ++i)
                v << f.importes[std::size_t(i)];
            // tafecta is written as an empty value, between taportc and the four deduction
            // columns, following MT's field order.
            v << eng::Value() << f.importes[4] << f.importes[5] << f.importes[6] << f.importes[7];
            MT.insertRow(v);
        }
        // The last sort is by entidad, the key the header names first.
        MT.sortBy(eco::orden);
        MT.sortBy(eco::entidad);
    });
}

void TFImpreso::AcumulaPares(std::int32_t Mes, std::int32_t Entrega, bool Acumular, std::int8_t Moneda)
{
    abreLineas(Mes, Moneda, false);
    mtPares.close();
    mtPares.createTable();
    // Controls stay disabled while the rows are inserted and are enabled again after the loop;
    // mtPares is left open for the report.
    mtPares.disableControls();

    // One row per consecutive (type, bundle): TipoReceta, Paquete, Recetas,
    // Codigos, then SumaPVP.
    struct Par {
        qint64 tipo, paquete, recetas, codigos;
        nrv::Currency suma;
    };
    std::vector<Par> pares;
    Triple contada;
    recorre(tablas().lineas, Progreso, Entrega, Acumular, [&](const Linea& l) {
        // AcumulaLineaPares.
        const Triple triple = l.triple();
        // A new pair row starts whenever type or bundle differs from the last row, so the same
        // bundle met again later gets a second row.
        if (pares.empty() || triple.tipo != pares.back().tipo || triple.paquete != pares.back().paquete)
            pares.push_back({triple.tipo, triple.paquete, 0, 0, nrv::Currency()});
        Par& p = pares.back();
        if (triple != contada) {
            ++p.recetas;
            contada = triple;
        }
        const std::int64_t codigo = l.codigo;
        const std::int64_t envases = l.envases;
        // The control sum takes the code modulo 10000 without its last digit, times the units:
        // code 654321 with 2 units adds 4321 / 10 = 432, × 2 = 864.
        p.codigos += ((codigo - (codigo / 10000) * 10000) / 10) * envases;
        p.suma += convierte(l.pvp * envases);
    });
    for (const Par& p : pares)
        mtPares.insertRow({p.tipo, p.paquete, p.recetas, p.codigos, p.suma});
    mtPares.enableControls();
}

void TFImpreso::Pares(std::int32_t Mes, std::int32_t Entrega, bool Acumular, std::int8_t Moneda)
{
    conAvisoDeError([&] {
        struct Cierra {
            TFImpreso& f;
            bool tipos = false;
            ~Cierra()
            {
                // TipoRec is closed only when it was opened here, so a table already open before
                // the call stays open.
                if (tipos && Datos)
                    Datos->TipoRec.close();
                f.mtPares.close();
            }
        } cierra{*this};
        AcumulaPares(Mes, Entrega, Acumular, Moneda);
        if (Datos && !Datos->TipoRec.active()) {
            Datos->TipoRec.open();
            cierra.tipos = true;
        }
        // The pair states are reset before every print, so PARES and PARESC start a new sequence
        // each time.
        SegundoPar = SegundoParC = true;
        ValorPar = ValorParC = nrv::Currency();
        TFImpresora* impresora = CreaFImpresora();
        LeeImpreso(QStringLiteral("Resumen de Facturación"), frReport);
        impresora->Imprimir(frReport);
    });
}

void TFImpreso::frReportGetValue(const QString& Nombre, nrv::report::Value& Valor)
{
    const QString n = Nombre.toUpper();
    if (n == QLatin1String("MES")) {
        Valor = EMes->text();
    } else if (n == QLatin1String("ENTREGA")) {
        const std::int32_t e = TFImprimeTiras::Valor(EEntrega);
        // Delivery 0 can only come through Imprimir, because the dialog rejects it; it prints as
        // "Todas".
        Valor = e == 0 ? nrv::report::Value(QStringLiteral("Todas")) : nrv::report::Value(std::int64_t(e));
    } else if (n == QLatin1String("MONEDA")) {
        // The currency is read from the combo text: "Pesetas" gives "P", anything else "E".
        Valor = cbMoneda->currentText() == QLatin1String("Pesetas") ? QStringLiteral("P") : QStringLiteral("E");
    } else {
        VariablesInforme(Nombre, Valor);
    }
}

QString TFImpreso::par(const QStringList& Params, bool& Segundo, nrv::Currency& Valor)
{
    // A second parameter that evaluates to 1 starts a new pair: the next value is stored, not
    // summed.
    if (frReport.evaluate(Params.value(1)).toInt() == 1)
        Segundo = false;
    QString resultado;
    const nrv::Currency x = frReport.evaluate(Params.value(0)).toCurrency();
    // Trace with Segundo true and Valor 0: x = 10 returns "10"; then x = 5 returns "''" and stores
    // 5; then x = 7 returns "12". The state flips on each call.
    if (Segundo) {
        // Plain decimal text, which the report reads back as the number.
        resultado = (x + Valor).toPlainString();
    } else {
        // The first value of a pair prints as the report's empty string literal; only the second
        // shows the pair's sum.
        resultado = QStringLiteral("''");
        Valor = x;
    }
    Segundo = !Segundo;
    return resultado;
}

void TFImpreso::frReportUserFunction(const QString& Nombre, const QStringList& Params, nrv::report::Value& Resultado)
{
    const QString n = Nombre.toUpper();
    // Unknown function names leave Resultado untouched.
    if (n == QLatin1String("NOMBRETIPORECETA"))
        Resultado = TextoNombreTipoReceta(frReport, Params.value(0));
    else if (n == QLatin1String("PARES"))
        Resultado = par(Params, SegundoPar, ValorPar);
    else if (n == QLatin1String("PARESC"))
        Resultado = par(Params, SegundoParC, ValorParC);
}

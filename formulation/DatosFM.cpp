/*
 * Keeps the formulation database for two parallel families, the plain tables and the "SS" ones.
 * Each family has a formula table, its composition lines, a component catalogue and a memory table
 * holding the composition being edited. ConectaBD closes everything and opens the Paradox database
 * in DirDatos through a session. It then builds tables, choice queries and composition queries,
 * links the detail cursors to their masters, merges any pending catalogue update and applies
 * display formats; cierraTodo undoes this but leaves the memory tables and their rows. Transfer
 * methods copy between current rows and TComponente or TFormula records, and storage methods add,
 * delete or replace a formula with its lines in one transaction.
 */
#include "formulation/DatosFM.h"

#include "formulation/ConfigFM.h"
#include "formulation/EstructurasFM.h"

#include "common/Mensaje.h"
#include "data/Datos.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionText.h"
#include "platform/FileNames.h"
#include "platform/Format.h"
#include "platform/WaitCursor.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

using namespace campos;

namespace fm {

QPointer<TDatosFM> DatosFM;

using eng::FieldDef;
using eng::FieldType;
using eng::Value;

namespace {

const QString kIdFormula = formulas::IdFormula;

void errorDlg(const QString& texto)
{
    nrv::MessageDlg(texto, nrv::TMsgDlgType::mtError, nrv::mbOK);
}

// After a roll-back the current row may be gone.
void reubica(eng::DataSet& d)
{
    // refresh may fail when the rollback removed the current row, so first is the fallback. A
    // failure of first is ignored, so the original error still leaves enTransaccion.
    try {
        d.refresh();
    } catch (const std::exception&) {
        try {
            d.first();
        } catch (const std::exception&) {
        }
    }
}

// Runs paso inside the caller's transaction, or in one of its own. On a
// failure limpia runs first; a transaction of its own is then rolled back
// (so that no lock waits on the message), reported (mensaje + the error) and
// formulas put back on a row. The error passes on in every case.
template <class Paso, class Limpia>
void enTransaccion(eng::Database& db, eng::DataSet& formulas, const QString& mensaje, Paso paso, Limpia limpia)
{
    // propia is false when an outer call already holds a transaction, as when sustituye calls
    // borra and agrega. Then the inner call neither commits nor reports, and only the outermost
    // call rolls back and shows a message.
    const bool propia = !db.inTransaction();
    if (propia)
        db.startTransaction();
    try {
        paso();
        if (propia)
            db.commit();
    } catch (const std::exception& e) {
        // limpia runs at every nesting level, so each step cancels its own pending edits before
        // the exception leaves it.
        limpia();
        if (propia) {
            if (db.inTransaction())
                db.rollback();
            errorDlg(mensaje + nrv::ExceptionText(e));
            // reubica puts formulas back on a row that still exists after the rollback.
            reubica(formulas);
        }
        throw;
    }
}

template <class Paso>
void enTransaccion(eng::Database& db, eng::DataSet& formulas, const QString& mensaje, Paso paso)
{
    // This overload is for steps that leave no pending edit to cancel.
    enTransaccion(db, formulas, mensaje, paso, [] {});
}

void cancelaEdicion(eng::DataSet* d)
{
    // Only datasets in Edit or Insert state are cancelled; a null pointer or a browsing dataset is
    // left alone.
    if (d && (d->state() == eng::DataSet::Edit || d->state() == eng::DataSet::Insert))
        d->cancel();
}

// ayuda is the width of KeyAyuda: 50 for MForCom and 100 for MForComSS (see preparaMemorias).
QList<FieldDef> camposMemoria(int ayuda)
{
    using namespace memoria;
    auto f = [](eng::FieldName n, FieldType t, int size = 0) { return FieldDef{n, t, size, false}; };
    return {f(IdTIpo, FieldType::Integer),
            f(IdPA, FieldType::Integer),
            f(Nombre, FieldType::Text, 50),
            f(Precio, FieldType::Currency),
            f(Envase, FieldType::Text, 2),
            f(Valor, FieldType::Currency),
            f(ValorN, FieldType::Float),
            f(CSP, FieldType::Bool),
            f(Unidad, FieldType::Integer),
            f(Importe, FieldType::Currency),
            f(PA, FieldType::Bool),
            f(Seguro, FieldType::Bool),
            f(Caducidad, FieldType::SmallInt),
            f(KeyAyuda, FieldType::Text, ayuda)};
}

QString sqlEleccion(const QString& catalogo)
{
    // Columns are aliased to the memory-table names IdPA and Tipo, and Tipo 0 marks a component
    // row. QForCom unions this with its formula rows, which carry Tipo 1.
    return QStringLiteral("SELECT IdComponente AS IdPA, 0 AS Tipo, Nombre, Precio, Envase, PA, Seguro FROM %1")
        .arg(catalogo);
}

QStringList sqlComposicion(const QString& forcom, const QString& catalogo, const QString& formulas)
{
    // Lines with IdTipo 0 join the catalogue through IdTComponente, and lines with IdTipo 1 join
    // the formula table through IdTFormula. Both halves share the :IdFormula parameter that
    // AbreComposicion sets, and the union is ordered by name.
    return {QStringLiteral("SELECT L.IdFormula, 0 AS Tipo, C.Nombre, C.Precio, C.Envase, C.IdComponente AS IdPA,"),
            QStringLiteral("  L.Cantidad, L.Unidades, L.CSP, C.PA, C.Seguro"),
            QStringLiteral("FROM %1 L JOIN %2 C ON L.IdTComponente = C.IdComponente").arg(forcom, catalogo),
            QStringLiteral("WHERE L.IdTipo = 0 AND L.IdFormula = :IdFormula"),
            QStringLiteral("UNION"),
            QStringLiteral("SELECT L.IdFormula, 1 AS Tipo, F.Nombre, F.Precio, F.Envase, F.IdFormula AS IdPA,"),
            QStringLiteral("  L.Cantidad, L.Unidades, L.CSP, F.PA, F.Seguro"),
            QStringLiteral("FROM %1 L JOIN %2 F ON L.IdTFormula = F.IdFormula").arg(forcom, formulas),
            QStringLiteral("WHERE L.IdTipo = 1 AND L.IdFormula = :IdFormula"),
            QStringLiteral("ORDER BY Nombre")};
}

void tiposEleccion(eng::Query& q)
{
    // Declares the column types of the choice and composition queries, so the literal and aliased
    // columns read as integer, currency and logical fields.
    q.setFieldType(memoria::IdPA, FieldType::Integer);
    q.setFieldType(consultas::Tipo, FieldType::Integer);
    q.setFieldType(componentes::Precio, FieldType::Currency);
    q.setFieldType(componentes::PA, FieldType::Bool);
    q.setFieldType(componentes::Seguro, FieldType::Bool);
}

// Logical columns read "Sí" and "No".
void logicosSiNo(eng::DataSet& d)
{
    for (int i = 0; i < d.fieldCount(); ++i)
        if (d.fieldAt(i).type() == FieldType::Bool)
            d.fieldAt(i).setDisplayFormat(QStringLiteral("Sí;No"));
}

void textoTipo(eng::DataSet& q)
{
    logicosSiNo(q);
    // Installed through afterOpen, once the fields exist: Tipo 0 reads "Comp" and any other value
    // reads "Form".
    q.field(consultas::Tipo).onGetText = [](const eng::Field& f, bool) {
        return f.asInteger() == 0 ? QStringLiteral("Comp") : QStringLiteral("Form");
    };
}

} // namespace

// Bundles the objects of one family, so agrega, borra and sustituye use one code path for both.
// ficheroForcom is the lines table named in the UPDATE of sustituye.
struct TDatosFM::Familia {
    eng::Table* formulas;
    eng::Table* forcom;
    eng::MemTable* memoria;
    eng::Query* composicion;
    QString ficheroForcom;
    QString agregando = QStringLiteral("Error agregando formula: ");
};

TDatosFM::Familia TDatosFM::familia(bool ss)
{
    if (ss)
        return {FormulasSS.get(), ForComSS.get(), &MForComSS, QComponentesSS.get(), QStringLiteral("ForcomSS")};
    return {Formulas.get(), ForCom.get(), &MForCom, QComponentes.get(), QStringLiteral("Forcom")};
}

TDatosFM::TDatosFM(nrv::TComponent* owner) : nrv::TDataModule(owner)
{
    // The memory tables are prepared here rather than in ConectaBD, so their definitions and rows
    // outlive reconnections.
    SetName(QStringLiteral("DatosFM"));
    MForCom.tableName = QStringLiteral("MForCom");
    MForComSS.tableName = QStringLiteral("MForComSS");
    preparaMemorias();
}

TDatosFM::~TDatosFM()
{
    cierraTodo();
}

void TDatosFM::preparaMemorias()
{
    for (eng::MemTable* m : {&MForCom, &MForComSS}) {
        m->setFieldDefs(camposMemoria(m == &MForCom ? 50 : 100));
        m->addCalcField(FieldDef{memoria::Cantidad, FieldType::Text, 30, false});
        // With CSP true and Valor 2.5, Cantidad is "CSP " + 2.5 in FormatoUnidad + a space + the
        // unit text from aUni. A null Valor gives an empty Cantidad.
        m->onCalcFields = [this](eng::DataSet& d) {
            const eng::Field& valor = d.field(memoria::Valor);
            d.field(memoria::Cantidad)
                .set(valor.isNull() ? QString()
                                    : CadCantidad(d.field(memoria::CSP).asBool(), valor.asFloat(),
                                                  UnidadDe(d.field(memoria::Unidad).asInteger())));
        };
    }
}

void TDatosFM::DataModuleCreate()
{
    // A module recreated while connected drops its connection. ReglasEnvase is cleared first
    // because LeeReglasEnvase only appends.
    if (BDDFormulario && BDDFormulario->connected())
        cierraTodo();
    ReglasEnvase.clear();
    LeeReglasEnvase();
}

void TDatosFM::DataModuleDestroy()
{
    ReglasEnvase.clear();
    cierraTodo();
}

bool TDatosFM::CompruebaBD() const
{
    return BDDFormulario && BDDFormulario->connected();
}

// The working compositions are memory tables: they keep their rows.
void TDatosFM::cierraTodo()
{
    // Details before their masters.
    for (auto* t : {&ForCom1, &FCFormulas, &FCComponentes, &FCKDVComponentes, &ForCom, &ForComSS})
        t->reset();
    // The queries close before the master tables, and the database closes last. Once the pointer
    // is reset, CompruebaBD returns false.
    for (auto* q : {&QForCom, &QKDVForCom, &QComponentes, &QComponentesSS})
        q->reset();
    for (auto* t : {&Formulas, &FormulasSS, &Componentes, &ComponentesSS})
        t->reset();
    if (BDDFormulario)
        BDDFormulario->close();
    BDDFormulario.reset();
}

eng::Session& TDatosFM::sesion()
{
    // A session given to the module comes first, then the application's Datos session. Otherwise a
    // private session is created once, with its net directory under DirDatos + "Net/".
    if (sesionDada_)
        return *sesionDada_;
    if (Datos)
        return Datos->MiSession;
    if (!sesionPropia_) {
        sesionPropia_ = std::make_unique<eng::Session>(QStringLiteral("MiSesion"));
        sesionPropia_->setNetDir(nrv::resolvePath(DirDatos + QStringLiteral("Net/")));
        sesionPropia_->setPrivateDir(nrv::makePrivateDir(QStringLiteral("C:\\")));
    }
    return *sesionPropia_;
}

void TDatosFM::LeeReglasEnvase()
{
    // A configuration error propagates. Each section line becomes one rule through ReglaEnvaseDe,
    // in file order.
    if (!Conf)
        IniciaConfigFM();
    QStringList valores;
    Conf->LeeValoresSeccion(QStringLiteral("Envase"), valores);
    for (const QString& v : valores)
        ReglasEnvase.push_back(ReglaEnvaseDe(v));
}

void TDatosFM::ConectaBD()
{
    // Everything is closed first, so a second call rebuilds every object. If the settings cannot
    // be read, the formats keep their former values and only the message reports it.
    cierraTodo();
    try {
        if (!Conf)
            IniciaConfigFM();
        FormatoMoneda = Conf->AsString(QStringLiteral("FormatoMoneda"));
        FormatoPrecio = Conf->AsString(QStringLiteral("FormatoPrecio"));
        FormatoUnidad = Conf->AsString(QStringLiteral("FormatoUnidad"));
    } catch (const std::exception&) {
        nrv::ShowMessage(QStringLiteral("Error leyendo la configuración de Formulación") + DirDatos);
    }
    try {
        // Any failure from here on shows its message and is rethrown. Objects already created stay
        // as they are until the next cierraTodo.
        Sesion = &sesion();
        if (!Sesion->active())
            Sesion->open();
        BDDFormulario = std::make_unique<eng::Database>(*Sesion, QStringLiteral("DBFormulario"));
        // PATH points the driver at DirDatos, so every .db file named below is looked up in the
        // data directory.
        BDDFormulario->setParams({QStringLiteral("PATH=") + DirDatos, QStringLiteral("DEFAULT DRIVER=PARADOX"),
                                  QStringLiteral("ENABLE BCD=FALSE")});
        BDDFormulario->open();
        eng::Database& db = *BDDFormulario;
        auto tabla = [&db](const char* nombre) { return std::make_unique<eng::Table>(db, QString::fromUtf8(nombre)); };
        Componentes = tabla("Componentes.db");
        ComponentesSS = tabla("ComponentesSS.db");
        Formulas = tabla("Formulas.db");
        FormulasSS = tabla("FormulasSS.db");
        ForCom = tabla("Forcom.db");
        ForComSS = tabla("ForcomSS.db");
        // A second, read-only cursor on Forcom.db with no master link. EstaEnFormula can search
        // every line through it without moving ForCom.
        ForCom1 = tabla("Forcom.db");
        ForCom1->setReadOnly(true);
        // These cursors are linked below through IdPA to the current row of the choice queries, so
        // RellenaComponente reads the chosen item.
        FCFormulas = tabla("Formulas.db");
        FCComponentes = tabla("Componentes.db");
        FCKDVComponentes = tabla("ComponentesSS.db");
        QForCom = std::make_unique<eng::Query>(db);
        QForCom->setSql(QStringList{sqlEleccion(QStringLiteral("Componentes")), QStringLiteral("UNION"),
                                    QStringLiteral("SELECT IdFormula AS IdPA, 1 AS Tipo, Nombre, Precio, Envase, PA, "
                                                   "Seguro FROM Formulas"),
                                    QStringLiteral("ORDER BY Nombre")});
        QKDVForCom = std::make_unique<eng::Query>(db);
        QKDVForCom->setSql(sqlEleccion(QStringLiteral("ComponentesSS")));
        QComponentes = std::make_unique<eng::Query>(db);
        QComponentes->setSql(
            sqlComposicion(QStringLiteral("Forcom"), QStringLiteral("Componentes"), QStringLiteral("Formulas")));
        QComponentesSS = std::make_unique<eng::Query>(db);
        QComponentesSS->setSql(
            sqlComposicion(QStringLiteral("ForcomSS"), QStringLiteral("ComponentesSS"), QStringLiteral("FormulasSS")));
        for (eng::Query* q : {QForCom.get(), QKDVForCom.get(), QComponentes.get(), QComponentesSS.get()}) {
            tiposEleccion(*q);
            // textoTipo runs after each open of the four queries.
            q->afterOpen = textoTipo;
        }
        QForCom->addCalcField(FieldDef{consultas::Ident, FieldType::Text, 8, false});
        // Components show their id in Ident; formulas show "---".
        QForCom->onCalcFields = [](eng::DataSet& d) {
            d.field(consultas::Ident)
                .set(d.field(consultas::Tipo).asInteger() == 0 ? d.field(memoria::IdPA).asString()
                                                               : QStringLiteral("---"));
        };
        for (eng::Query* q : {QComponentes.get(), QComponentesSS.get()}) {
            q->setFieldType(forcom::Cantidad, FieldType::Float);
            q->setFieldType(forcom::Unidades, FieldType::Integer);
            q->setFieldType(forcom::CSP, FieldType::Bool);
            q->setFieldType(forcom::IdFormula, FieldType::Integer);
            q->addCalcField(FieldDef{consultas::SCantidad, FieldType::Text, 30, false});
            // SCantidad is empty on a row whose Nombre is null; otherwise it is CadCantidad on the
            // line's CSP, amount and unit.
            q->onCalcFields = [this](eng::DataSet& d) {
                d.field(consultas::SCantidad)
                    .set(d.field(componentes::Nombre).isNull()
                             ? QString()
                             : CadCantidad(d.field(forcom::CSP).asBool(), d.field(forcom::Cantidad).asFloat(),
                                           UnidadDe(d.field(forcom::Unidades).asInteger())));
            };
        }

        // The masters open before ActualizaComponentes, which closes Componentes and reopens it
        // exclusively. They also open before their details are linked and opened.
        Componentes->open();
        ComponentesSS->open();
        Formulas->open();
        FormulasSS->open();
        ActualizaComponentes();
        ForCom->setMasterLink(Formulas.get(), kIdFormula);
        ForComSS->setMasterLink(FormulasSS.get(), kIdFormula);
        ForCom->open();
        ForComSS->open();
        QForCom->open();
        QKDVForCom->open();
        // A memory table is created only when not active, so an existing working composition
        // survives a reconnection.
        for (eng::MemTable* m : {&MForCom, &MForComSS})
            if (!m->active())
                m->createTable();
        FCFormulas->setMasterLink(QForCom.get(), memoria::IdPA);
        FCComponentes->setMasterLink(QForCom.get(), memoria::IdPA);
        FCKDVComponentes->setMasterLink(QKDVForCom.get(), memoria::IdPA);
        FCFormulas->open();
        FCComponentes->open();
        FCKDVComponentes->open();

        // The composition queries follow the current formula.
        Formulas->afterScroll = [this](eng::DataSet&) { refrescaComposicion(false); };
        FormulasSS->afterScroll = [this](eng::DataSet&) { refrescaComposicion(true); };

        const std::initializer_list<eng::DataSet*> conPrecio = {
            Componentes.get(), ComponentesSS.get(), Formulas.get(), FormulasSS.get(),
            &MForCom,          &MForComSS,          QForCom.get(),  QKDVForCom.get()};
        for (eng::DataSet* d : conPrecio)
            d->field(componentes::Precio).setDisplayFormat(FormatoPrecio);
        for (eng::MemTable* m : {&MForCom, &MForComSS}) {
            m->field(memoria::Importe).setDisplayFormat(FormatoPrecio);
            m->field(memoria::Valor).setDisplayFormat(FormatoUnidad);
            m->field(memoria::ValorN).setDisplayFormat(FormatoUnidad);
        }
        Formulas->field(formulas::Cantidad).setDisplayFormat(FormatoMoneda);
        for (eng::DataSet* d : std::initializer_list<eng::DataSet*>{
                 Componentes.get(), ComponentesSS.get(), Formulas.get(), FormulasSS.get(), ForCom.get(), ForComSS.get(),
                 ForCom1.get(), FCFormulas.get(), FCComponentes.get(), FCKDVComponentes.get(), &MForCom, &MForComSS})
            logicosSiNo(*d);
    } catch (const std::exception& e) {
        nrv::ShowMessage(QStringLiteral("Error conectando a lasBD Formulacion: ") + nrv::ExceptionText(e));
        throw;
    }
}

void TDatosFM::refrescaComposicion(bool ss)
{
    eng::Query* q = ss ? QComponentesSS.get() : QComponentes.get();
    if (q && q->active())
        AbreComposicion(ss);
}

void TDatosFM::AbreComposicion(bool ss)
{
    eng::Query* q = ss ? QComponentesSS.get() : QComponentes.get();
    eng::Table* f = ss ? FormulasSS.get() : Formulas.get();
    q->close();
    // An empty formula table sets a null parameter, and the composition then has no rows.
    q->setParam(kIdFormula, f->isEmpty() ? Value() : f->field(kIdFormula).value());
    q->open();
}

void TDatosFM::ActualizaComponentes()
{
    eng::Table& c = *Componentes;
    c.close();
    // The name index is rebuilt under an exclusive open. On failure the table is closed, exclusive
    // is cleared and the error passes on, leaving Componentes closed.
    c.setExclusive(true);
    try {
        c.open();
        c.deleteIndex(IndiceNombre().name);
        c.addIndex(IndiceNombre());
        c.close();
    } catch (...) {
        c.close();
        c.setExclusive(false);
        throw;
    }
    c.setExclusive(false);
    c.open();

    // Catalogue updates arrive as compo.db in the data directory; when there is no such file the
    // method ends here.
    const QString fichero = nrv::resolvePath(DirDatos + QStringLiteral("compo.db"));
    if (!QFileInfo(fichero).isFile())
        return;
    nrv::WaitCursor espera;
    {
        eng::Table compo(*BDDFormulario, fichero);
        compo.setReadOnly(true);
        compo.open();
        if (!FMensaje)
            FMensaje = new TFMensaje(nrv::Application);
        FMensaje->Show();
        FMensaje->Mensaje(QStringLiteral("Actualizando Componentes..."));
        FMensaje->ProgressBar->SetMax(int(compo.recordCount()));
        FMensaje->ProgressBar->SetStep(1);
        try {
            eng::Transaction tx(*BDDFormulario);
            using namespace componentes;
            static constexpr eng::FieldName copiados[] = {Nombre, Precio, Envase, PA, Seguro, Caducidad, KeyAyuda};
            for (compo.first(); !compo.eof(); compo.next()) {
                // Lets the progress window repaint during the loop.
                if (nrv::Application)
                    nrv::Application->ProcessMessages();
                const Value id = compo.field(IdComponente).value();
                // A row whose id exists is overwritten field by field, and any other is appended
                // with that id. Running the same file twice gives the same catalogue.
                if (c.locate(IdComponente, {id})) {
                    c.edit();
                } else {
                    c.append();
                    c.field(IdComponente).set(id);
                }
                for (const eng::FieldName& n : copiados)
                    c.field(n).set(compo.field(n).value());
                c.post();
                FMensaje->StepIt();
            }
            tx.commit();
        } catch (...) {
            // The pending edit is cancelled and the progress window closed before the error passes
            // on. The file then stays in place, so the next ConectaBD tries again.
            cancelaEdicion(&c);
            FMensaje->Close();
            throw;
        }
        compo.close();
        FMensaje->Close();
    }
    // Reached only after the commit, so the file is removed only after a complete run.
    QFile::remove(fichero);
}

// ---- transfers ----

void TDatosFM::rellena(eng::Table& t, std::int32_t Id, TTipo Tipo, TComponente& C, bool via)
{
    // Id and Tipo come from the caller. Every other field is read from the current row of t, and
    // Via only when via is set.
    C.Tipo = Tipo;
    C.Id = Id;
    C.Nombre = t.field(componentes::Nombre).asString();
    C.Precio = t.field(componentes::Precio).asCurrency();
    C.Envase = t.field(componentes::Envase).asString();
    C.PA = t.field(componentes::PA).asBool();
    C.Seguro = t.field(componentes::Seguro).asBool();
    C.Caducidad = t.field(componentes::Caducidad).asInteger();
    C.KeyAyuda = t.field(componentes::KeyAyuda).asString();
    if (via)
        C.Via = t.field(componentes::Via).asString();
}

void TDatosFM::RellenaComponente(std::int32_t Id, TTipo Tipo, TComponente& C)
{
    // FCFormulas and FCComponentes follow the current row of QForCom, so QForCom must already
    // stand on the wanted item. Id is stored, not searched for.
    rellena(Tipo == ttFormula ? *FCFormulas : *FCComponentes, Id, Tipo, C, false);
}

void TDatosFM::RellenaComponentess(std::int32_t Id, TTipo Tipo, TComponente& C)
{
    // Always uses the SS catalogue cursor, which follows QKDVForCom. This is the only caller that
    // reads Via.
    rellena(*FCKDVComponentes, Id, Tipo, C, true);
}

void TDatosFM::compAMem(eng::MemTable& m, const TComponente& C)
{
    // Writes into the current record of m; the caller does any append or post.
    m.field(memoria::IdTIpo).set(int(C.Tipo));
    m.field(memoria::IdPA).set(C.Id);
    m.field(memoria::Nombre).set(C.Nombre);
    m.field(memoria::Precio).set(C.Precio);
    m.field(memoria::Envase).set(C.Envase);
    // Valor is stored as currency and ValorN as a plain float.
    m.field(memoria::Valor).set(nrv::Currency::fromDouble(C.Cantidad.Valor));
    m.field(memoria::ValorN).set(C.Cantidad.ValorN);
    m.field(memoria::CSP).set(C.Cantidad.CSP);
    m.field(memoria::Unidad).set(int(C.Cantidad.Unidad));
    m.field(memoria::Importe).set(C.Importe);
    m.field(memoria::PA).set(C.PA);
    m.field(memoria::Seguro).set(C.Seguro);
    m.field(memoria::Caducidad).set(C.Caducidad);
    m.field(memoria::KeyAyuda).set(C.KeyAyuda);
}

void TDatosFM::memAComp(eng::MemTable& m, TComponente& C)
{
    // IdTIpo 1 means formula, and any other value reads as a component. ValorN is not read back.
    C.Tipo = m.field(memoria::IdTIpo).asInteger() == 1 ? ttFormula : ttComponente;
    C.Id = m.field(memoria::IdPA).asInteger();
    C.Nombre = m.field(memoria::Nombre).asString();
    C.Precio = m.field(memoria::Precio).asCurrency();
    C.Envase = m.field(memoria::Envase).asString();
    C.Cantidad.Valor = m.field(memoria::Valor).asCurrency().toDouble();
    C.Cantidad.CSP = m.field(memoria::CSP).asBool();
    C.Cantidad.Unidad = UnidadDe(m.field(memoria::Unidad).asInteger());
    C.Importe = m.field(memoria::Importe).asCurrency();
    C.PA = m.field(memoria::PA).asBool();
    C.Seguro = m.field(memoria::Seguro).asBool();
    C.Caducidad = m.field(memoria::Caducidad).asInteger();
    C.KeyAyuda = m.field(memoria::KeyAyuda).asString();
}

void TDatosFM::CompAMForCom(const TComponente& C)
{
    compAMem(MForCom, C);
}
void TDatosFM::CompAMForComSS(const TComponente& C)
{
    compAMem(MForComSS, C);
}
void TDatosFM::MForComAComp(TComponente& C)
{
    memAComp(MForCom, C);
}
void TDatosFM::MForComACompSS(TComponente& C)
{
    memAComp(MForComSS, C);
}

template <class F>
void TDatosFM::tablaAFormula(eng::Table& t, F& formula)
{
    // Shared by TFormula and TFormulaSS, which need the same member names for it to compile.
    formula.Id = t.field(kIdFormula).asInteger();
    formula.Nombre = t.field(formulas::Nombre).asString();
    formula.Precio = t.field(formulas::Precio).asCurrency();
    formula.Envase = t.field(formulas::Envase).asString();
    formula.Cantidad.Valor = t.field(formulas::Cantidad).asFloat();
    formula.Cantidad.Unidad = UnidadDe(t.field(formulas::Unidades).asInteger());
    formula.Grupo = t.field(formulas::Grupo).asString();
    formula.PAFormula = t.field(formulas::PA).asBool();
    formula.SeguroFormula = t.field(formulas::Seguro).asBool();
    formula.CaducidadFormula = t.field(formulas::Caducidad).asInteger();
}

template <class F>
void TDatosFM::formulaATabla(eng::Table& t, const F& formula)
{
    // The id is not written: the table assigns it when the row is posted, and agrega reads it back
    // after post.
    t.field(formulas::Nombre).set(formula.Nombre);
    t.field(formulas::Precio).set(formula.Precio);
    t.field(formulas::Grupo).set(formula.Grupo);
    t.field(formulas::Cantidad).set(formula.Cantidad.Valor);
    t.field(formulas::Unidades).set(int(formula.Cantidad.Unidad));
    t.field(formulas::Envase).set(formula.Envase);
    t.field(formulas::PA).set(formula.PAFormula);
    t.field(formulas::Seguro).set(formula.SeguroFormula);
    t.field(formulas::Caducidad).set(formula.CaducidadFormula);
}

void TDatosFM::TablaAFormula(TFormula& F)
{
    tablaAFormula(*Formulas, F);
}
void TDatosFM::TablaAFormulaSS(TFormulaSS& F)
{
    tablaAFormula(*FormulasSS, F);
}
void TDatosFM::FormulaATabla(const TFormula& F)
{
    formulaATabla(*Formulas, F);
}
void TDatosFM::FormulaATablass(const TFormulaSS& F)
{
    formulaATabla(*FormulasSS, F);
}

// ---- storage ----

template <class F>
void TDatosFM::agrega(bool ss, const F& formula)
{
    // Adds the formula row, then one line for each memory-table row. The memory rows are only read
    // and are left in place, with the cursor at the end.
    Familia fam = familia(ss);
    enTransaccion(
        *BDDFormulario, *fam.formulas, fam.agregando,
        [&] {
            fam.formulas->append();
            formulaATabla(*fam.formulas, formula);
            fam.formulas->post();
            // Read after post, when the table has assigned the new row's id.
            const qint64 id = fam.formulas->field(kIdFormula).asInt();
            // Display controls detached while the loop walks the rows.
            fam.memoria->disableControls();
            // The guard re-enables the controls even when a post throws.
            const auto sc = qScopeGuard([&fam] { fam.memoria->enableControls(); });
            for (fam.memoria->first(); !fam.memoria->eof(); fam.memoria->next()) {
                const int tipo = fam.memoria->field(memoria::IdTIpo).asInteger();
                const qint64 pa = fam.memoria->field(memoria::IdPA).asInt();
                fam.forcom->append();
                fam.forcom->field(kIdFormula).set(id);
                fam.forcom->field(forcom::IdTipo).set(tipo);
                // A memory row with IdTIpo 1 and IdPA 42 gives IdTComponente 0 and IdTFormula 42;
                // IdTIpo 0 would put 42 in IdTComponente instead.
                fam.forcom->field(forcom::IdTComponente).set(tipo == 0 ? pa : qint64(0));
                fam.forcom->field(forcom::IdTFormula).set(tipo == 0 ? qint64(0) : pa);
                fam.forcom->field(forcom::Cantidad).set(fam.memoria->field(memoria::Valor).asCurrency().toDouble());
                fam.forcom->field(forcom::Unidades).set(fam.memoria->field(memoria::Unidad).asInteger());
                fam.forcom->field(forcom::CSP).set(fam.memoria->field(memoria::CSP).asBool());
                fam.forcom->post();
            }
        },
        [&] {
            // Cancels a half-written line first, then the formula row if it is still being edited.
            cancelaEdicion(fam.forcom);
            cancelaEdicion(fam.formulas);
        });
    refrescaComposicion(ss);
}

void TDatosFM::borra(bool ss)
{
    Familia fam = familia(ss);
    enTransaccion(*BDDFormulario, *fam.formulas, QStringLiteral("Error borrando formula: "), [&] {
        // ForCom is master-linked to the formula table, so it holds only the current formula's
        // lines. They are removed until none remain, then the formula row itself, which must be
        // the current one.
        fam.forcom->first();
        while (!fam.forcom->isEmpty())
            fam.forcom->remove();
        fam.formulas->remove();
    });
    refrescaComposicion(ss);
}

template <class F>
void TDatosFM::sustituye(bool ss, const F& formula)
{
    Familia fam = familia(ss);
    eng::Database& db = *BDDFormulario;
    enTransaccion(db, *fam.formulas, QStringLiteral("Error sustituyendo formula: "), [&] {
        // borra and agrega run inside this transaction and leave any reporting to it. With viejo
        // 15 and nuevo 23, every line with IdTipo 1 and IdTFormula 15 in other formulas gets
        // IdTFormula 23.
        const qint64 viejo = fam.formulas->field(kIdFormula).asInt();
        borra(ss);
        agrega(ss, formula);
        const qint64 nuevo = fam.formulas->field(kIdFormula).asInt();
        // Other formulas that use this one as a line follow its new id.
        eng::Query q(db);
        q.setSql(QStringLiteral("UPDATE %1 SET IdTFormula = :nuevo WHERE IdTipo = 1 AND IdTFormula = :viejo")
                     .arg(fam.ficheroForcom));
        q.setParam(QStringLiteral("nuevo"), nuevo);
        q.setParam(QStringLiteral("viejo"), viejo);
        q.execSql();
    });
    refrescaComposicion(ss);
}

void TDatosFM::AgregaFormula(const TFormula& F)
{
    agrega(false, F);
}
void TDatosFM::AgregaFormulass(const TFormulaSS& F)
{
    agrega(true, F);
}
void TDatosFM::BorraFormula()
{
    borra(false);
}
void TDatosFM::BorraFormulaSS()
{
    borra(true);
}
void TDatosFM::SustituyeFormula(const TFormula& F)
{
    sustituye(false, F);
}
void TDatosFM::SustituyeFormulaSS(const TFormulaSS& F)
{
    sustituye(true, F);
}

// ---- lookups ----

bool TDatosFM::BuscaFormula(const TFormula& F)
{
    // Moves Formulas to the first name match, ignoring case. The scroll then refreshes the
    // composition when its query is open.
    return Formulas->locate(formulas::Nombre, {F.Nombre}, eng::CaseInsensitive);
}

bool TDatosFM::BuscaFormulaSS(const TFormulaSS& F)
{
    return FormulasSS->locate(formulas::Nombre, {F.Nombre}, eng::CaseInsensitive);
}

void TDatosFM::buscaComponente(eng::TableState& Vista, eng::Table& t, const QList<Value>& clave, const QString& indice)
{
    // Vista takes the state of t only on the first search, so it keeps the state from before any
    // search; later searches only change the index.
    if (!Vista.holds(t))
        Vista.hold(t);
    Vista.index(indice);
    // findNearest lands on the closest key when nothing matches exactly: by name on the name index
    // for text, or by id under the empty index name.
    t.findNearest(clave);
}

void TDatosFM::BuscaComponente(eng::TableState& Vista, const QString& texto)
{
    buscaComponente(Vista, *Componentes, {texto}, IndiceNombre().name);
}
void TDatosFM::BuscaComponente(eng::TableState& Vista, std::int32_t id)
{
    buscaComponente(Vista, *Componentes, {id}, QString());
}
void TDatosFM::BuscaComponenteSS(eng::TableState& Vista, const QString& texto)
{
    buscaComponente(Vista, *ComponentesSS, {texto}, IndiceNombre().name);
}
void TDatosFM::BuscaComponenteSS(eng::TableState& Vista, std::int32_t id)
{
    buscaComponente(Vista, *ComponentesSS, {id}, QString());
}

bool TDatosFM::EstaEnFormula(TTipo tipo, std::int32_t id)
{
    // ForCom1 is opened only for this search when it was closed, and closed again afterwards.
    const bool abierta = ForCom1->active();
    if (!abierta)
        ForCom1->open();
    // The line is found by IdTipo together with IdTComponente for a component or IdTFormula for a
    // formula.
    const bool hay = ForCom1->locate(tipo == ttComponente ? eng::fieldList({forcom::IdTipo, forcom::IdTComponente})
                                                          : eng::fieldList({forcom::IdTipo, forcom::IdTFormula}),
                                     {int(tipo), id});
    if (!abierta)
        ForCom1->close();
    return hay;
}

std::int32_t TDatosFM::UltimoCompUser()
{
    eng::Table& c = *Componentes;
    // The current row is kept by bookmark and restored if still valid. porId changes the view only
    // between whole() and release().
    const eng::Bookmark marca = c.bookmark();
    eng::TableState porId(c);
    porId.whole();
    c.last();
    const std::int32_t ultimo = c.isEmpty() ? 0 : c.field(componentes::IdComponente).asInteger();
    porId.release();
    if (marca.valid && c.bookmarkValid(marca))
        c.gotoBookmark(marca);
    // A last id of 900120 gives 900120. An empty table, or a last id below 900000, gives 900000,
    // the highest protected id.
    return std::max<std::int32_t>(ultimo, 900000);
}

QString TDatosFM::CadCantidad(bool CSP, double valor, TUnidades u) const
{
    // With CSP false the result is the formatted amount, a space and the unit text; CSP true puts
    // "CSP " in front.
    return (CSP ? QStringLiteral("CSP ") : QString()) +
           nrv::FormatCurr(FormatoUnidad, nrv::Currency::fromDouble(valor)) + u' ' + aUni(u);
}

} // namespace fm

// Counts of lines and prescriptions, the report query of a month, and the
// moves of a month between Recetas and the history RecetasH.
#include "data/Datos.h"

#include "common/Config.h"
#include "data/Espera.h"
#include "data/Estructuras.h"
#include "engine/TableState.h"

#include <QScopeGuard>

using namespace campos;

std::function<void(const char*)> TDatos::PuntoDeTraspaso;

namespace {

constexpr std::int32_t kTRMultiple = 110;

const QString kNoTraspasa = QStringLiteral("No se ha podido transpasar todas las recetas.");
const QString kTraspaso = QStringLiteral("Traspaso");

std::int32_t mesActual()
{
    return Config ? Config->Mes : 0;
}

void punto(const char* paso)
{
    if (TDatos::PuntoDeTraspaso)
        TDatos::PuntoDeTraspaso(paso);
}

// The stored fields of a prescription line, as "A, B, ..." (SOrden left out
// when it is to be made anew).
QString columnasLinea(bool conSOrden)
{
    QStringList c;
    for (const eng::FieldDef& f : BuscaEstructura(QStringLiteral("recetas.DB"))->desc.fields)
        if (conSOrden || f.name != QLatin1String("SOrden"))
            c << f.name;
    return c.join(QStringLiteral(", "));
}

const QString kOrdenLinea = QStringLiteral("ORDER BY TipoReceta, Paquete, Orden, SOrden");

// One prescription is a (TipoReceta, Paquete, Orden) group; no rows counts 0.
QStringList agrupada(const QString& tabla, const QString& donde)
{
    return {QStringLiteral("SELECT count(*) as nRecetas FROM (SELECT 1 FROM ") + tabla,
            donde.isEmpty() ? QString() : QStringLiteral("WHERE ") + donde,
            QStringLiteral("GROUP BY TipoReceta, Paquete, Orden)")};
}

// Runs lineas in q (each a change) and returns the rows it changed.
int ejecuta(eng::Query& q, const QStringList& lineas, const QList<std::pair<QString, eng::Value>>& params = {})
{
    q.close();
    q.setSql(lineas);
    for (const auto& [nombre, valor] : params)
        q.setParam(nombre, valor);
    return q.execSql();
}

[[noreturn]] void noTraspasa(const QString& detalle)
{
    throw eng::EDatabaseError(eng::ErrKind::General, kNoTraspasa, detalle, kTraspaso);
}

// "INSERT INTO hacia (cols) SELECT cols FROM desde WHERE donde" in key
// order; conMes puts the month :nMes in front of every line copied.
QStringList copiaLineas(const QString& hacia, const QString& desde, const QString& donde, const QString& cols,
                        bool conMes)
{
    const QString mes = conMes ? QStringLiteral("Mes, ") : QString();
    const QString valorMes = conMes ? QStringLiteral(":nMes, ") : QString();
    return {QStringLiteral("INSERT INTO %1 (%2%3)").arg(hacia, mes, cols),
            QStringLiteral("SELECT %1%2 FROM %3").arg(valorMes, cols, desde), QStringLiteral("WHERE ") + donde,
            kOrdenLinea};
}

// Opens a closed table for the life of the object and closes it again.
class Abierta {
public:
    explicit Abierta(eng::Table& t) : t_(t), abre_(!t.active())
    {
        if (abre_)
            t_.open();
    }
    ~Abierta()
    {
        try {
            if (abre_)
                t_.close();
        } catch (...) {
        }
    }
    Abierta(const Abierta&) = delete;
    Abierta& operator=(const Abierta&) = delete;

private:
    eng::Table& t_;
    bool abre_;
};

// One move of lines between the tables, all or nothing.
struct Traspaso {
    QStringList copia;
    QList<std::pair<QString, eng::Value>> params; // of the copy
    std::function<std::int32_t()> cuenta;         // the lines the copy must move
    std::function<void()> antes;                  // first inside the transaction
    std::function<void(std::int32_t)> despues;    // after the copy, given the count
};

// Runs t in one transaction: antes, the count, the copy, the check that it
// moved the count, despues, the commit. Any database error but a busy one
// or another workstation's record lock fails as a move.
// Returns the lines copied.
std::int32_t traspasa(eng::Database& db, eng::Query& q, const Traspaso& t)
{
    // The copy attaches its table files now: no table can be attached
    // inside the transaction.
    q.close();
    q.setSql(t.copia);
    q.prepare();

    std::int32_t movidas = 0;
    try {
        eng::Transaction tx(db);
        if (t.antes)
            t.antes();
        const std::int32_t n = t.cuenta();
        punto("cuenta");
        movidas = ejecuta(q, t.copia, t.params);
        punto("copia");
        if (movidas != n)
            noTraspasa(QStringLiteral("%1 de %2").arg(movidas).arg(n));
        if (t.despues)
            t.despues(n);
        tx.commit();
        punto("hecho");
    } catch (const eng::EDatabaseError& e) {
        // Another workstation writing past the wait, or editing a line:
        // nothing was moved, and the message says why.
        if (e.where() == kTraspaso || e.kind() == eng::ErrKind::TableBusy || e.kind() == eng::ErrKind::LockConflict)
            throw;
        noTraspasa(e.Message());
    }
    return movidas;
}

} // namespace

std::int32_t TDatos::Cuenta(const QStringList& Sql, const QList<std::pair<QString, eng::Value>>& Params)
{
    TEspera espera;
    Query.close();
    Query.setSql(Sql);
    for (const auto& [nombre, valor] : Params)
        Query.setParam(nombre, valor);
    Query.open();
    const std::int32_t n = Query.isEmpty() ? 0 : Query.fieldAt(0).asInteger();
    Query.close();
    return n;
}

std::int32_t TDatos::NumeroRegistros()
{
    return Cuenta({QStringLiteral("SELECT count(*) as nRecetas FROM Recetas")});
}

std::int32_t TDatos::NumeroRecetas()
{
    return Cuenta(agrupada(QStringLiteral("Recetas"), {}));
}

std::int32_t TDatos::NumeroRecetas0()
{
    return Cuenta(agrupada(QStringLiteral("Recetas"), QStringLiteral("Entrega= 0")));
}

std::int32_t TDatos::NumeroRecetas1()
{
    return Cuenta(agrupada(QStringLiteral("Recetas"), QStringLiteral("Entrega<> 0")));
}

std::int32_t TDatos::NumeroRecetasE(std::int32_t AEntrega)
{
    return Cuenta(agrupada(QStringLiteral("Recetas"), QStringLiteral("Entrega= :e")),
                  {{QStringLiteral("e"), AEntrega}});
}

std::int32_t TDatos::NumeroRecetasME(std::int32_t AMes, std::int32_t AEntrega)
{
    if (AMes == mesActual())
        return NumeroRecetasE(AEntrega);
    return Cuenta(agrupada(QStringLiteral("RecetasH"), QStringLiteral("(Entrega= :e) and (Mes= :m)")),
                  {{QStringLiteral("e"), AEntrega}, {QStringLiteral("m"), AMes}});
}

bool TDatos::HayEntrega(std::int32_t AEntrega)
{
    return Cuenta({QStringLiteral("SELECT count(*) as nRecetas FROM Recetas"), QStringLiteral("WHERE Entrega= :e")},
                  {{QStringLiteral("e"), AEntrega}}) != 0;
}

bool TDatos::HayDatos(std::int32_t Mes)
{
    const bool actual = Mes == mesActual();
    eng::Table& t = actual ? Recetas : RecetasH;
    const Abierta abierta(t);
    // Every line, whatever a window left on the table.
    eng::TableState todas(t);
    todas.whole();
    return actual ? !t.isEmpty() : t.findKey({Mes});
}

void TDatos::MutuaPrimeraUltima(std::int32_t& Primera, std::int32_t& Ultima)
{
    const Abierta abierta(TipoRec);
    // In type order whatever a window left on the table; put back after.
    eng::TableState mutuas(TipoRec);
    mutuas.whole().filter(QStringLiteral("TipoReceta>= %1").arg(kTRMultiple));
    Primera = Ultima = 0;
    if (!TipoRec.isEmpty()) {
        TipoRec.first();
        Primera = TipoRec.field(tiporec::TipoReceta).asInteger();
        TipoRec.last();
        Ultima = TipoRec.field(tiporec::TipoReceta).asInteger();
    }
}

void TDatos::MesesPrimeroUltimo(std::int32_t& Primero, std::int32_t& Ultimo)
{
    TEspera espera;
    Query.close();
    Query.setSql({QStringLiteral("SELECT Mes FROM RecetasH Where TipoReceta< :k GROUP BY Mes ORDER BY Mes")});
    Query.setParam(QStringLiteral("k"), kTRMultiple);
    Query.open();
    if (Query.isEmpty()) {
        Primero = Ultimo = mesActual();
    } else {
        Query.first();
        Primero = Query.field(recetash::Mes).asInteger();
        Query.last();
        Ultimo = Query.field(recetash::Mes).asInteger();
    }
    Query.close();
}

void TDatos::QueryInformes(std::int32_t Mes)
{
    TEspera espera;
    IRecetas.close();
    if (Mes != mesActual()) {
        IRecetas.setSql({QStringLiteral("SELECT * FROM RecetasH"), QStringLiteral("WHERE Mes= :nMes"),
                         QStringLiteral("ORDER BY Mes, TipoReceta, Paquete, Orden, SOrden")});
    } else {
        IRecetas.setSql({QStringLiteral("SELECT :nMes as Mes, Recetas.* FROM Recetas"), kOrdenLinea});
        IRecetas.setFieldType(recetash::Mes, eng::FieldType::Integer);
    }
    IRecetas.setParam(QStringLiteral("nMes"), Mes);
    IRecetas.prepare();
}

std::int32_t TDatos::PasoAlHistorico()
{
    TEspera espera;
    // The open takes the history's shared open lock: a workstation packing
    // it makes the close fail here, before anything is written.
    const Abierta historico(RecetasH);
    const auto cierra = qScopeGuard([this] {
        try {
            Query.close();
            if (Recetas.active())
                Recetas.refresh();
        } catch (...) {
        }
    });

    Traspaso t;
    t.copia = copiaLineas(QStringLiteral("RecetasH"), QStringLiteral("Recetas"), QStringLiteral("Entrega<> 0"),
                          columnasLinea(true), true);
    t.params = {{QStringLiteral("nMes"), mesActual()}};
    // Write locks on both files first, so that no workstation stamps a line
    // between the copy and the delete.
    t.antes = [this] {
        ejecuta(Query, {QStringLiteral("DELETE FROM RecetasH WHERE 0")});
        ejecuta(Query, {QStringLiteral("DELETE FROM Recetas WHERE 0")});
        punto("bloqueo");
    };
    t.cuenta = [this] {
        return Cuenta({QStringLiteral("SELECT count(*) as nRecetas FROM Recetas WHERE Entrega<> 0")});
    };
    t.despues = [this](std::int32_t n) {
        if (n > 0) {
            // A line another workstation is editing is not taken from under it.
            Query.setRecordLocks(true);
            const auto sinBloqueos = qScopeGuard([this] { Query.setRecordLocks(false); });
            const int borradas = ejecuta(Query, {QStringLiteral("DELETE FROM Recetas WHERE Entrega<> 0")});
            punto("borrado");
            if (borradas != n)
                noTraspasa(QStringLiteral("%1 de %2 borradas").arg(borradas).arg(n));
        }
    };
    return traspasa(BaseDeDatos, Query, t);
}

std::int32_t TDatos::PasoDesdeHistorico(std::int32_t Mes)
{
    TEspera espera;
    const bool cerrada = !Recetas.active();
    if (cerrada)
        Recetas.open();
    const auto cierra = qScopeGuard([this, cerrada] {
        try {
            Query.close();
            if (cerrada)
                Recetas.close();
            else
                Recetas.refresh();
        } catch (...) {
        }
    });

    Traspaso t;
    // SOrden is left out: Recetas numbers the lines anew in key order.
    t.copia = copiaLineas(QStringLiteral("Recetas"), QStringLiteral("RecetasH"), QStringLiteral("Mes= :nMes"),
                          columnasLinea(false), false);
    t.params = {{QStringLiteral("nMes"), Mes}};
    t.cuenta = [this, &t] {
        return Cuenta({QStringLiteral("SELECT count(*) as nRecetas FROM RecetasH WHERE Mes= :nMes")}, t.params);
    };
    return traspasa(BaseDeDatos, Query, t);
}

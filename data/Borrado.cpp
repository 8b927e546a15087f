// Deleting and renumbering prescription lines, and the operations log.
#include "data/Datos.h"

#include "common/Config.h"
#include "data/Avisos.h"
#include "data/Estructuras.h"
#include "platform/Format.h"
#include "platform/Text1252.h"
#include "platform/WaitCursor.h"

#include <QFile>

using namespace campos;

// Clock that stamps log lines; it is a static std::function, so it can be reassigned, and by
// default it gives the current local date and time.
std::function<QDateTime()> TDatos::Reloj = [] { return QDateTime::currentDateTime(); };

namespace {

int entero(eng::Table& t, eng::FieldName campo)
{
    return t.field(campo).asInteger();
}

// True when the current row of t has the given prescription type and package, the pair that marks
// the lines renumbered together.
bool mismoPaquete(eng::Table& t, int tipo, int paquete)
{
    return entero(t, recetas::TipoReceta) == tipo && entero(t, recetas::Paquete) == paquete;
}

} // namespace

// Appends one line to nrv.log in DirExe, stamped with Reloj(), converted lossily to code page 1252
// and ended by CRLF. A file that cannot be opened and any exception are both swallowed, so logging
// never interrupts the caller.
void TDatos::Log(const QString& Texto)
{
    try {
        const QString linea =
            nrv::FormatDateTime(QStringLiteral("yyyy-mm-dd hh\":\"nn\":\"ss \"-> \""), Reloj()) + Texto;
        QFile f(DirExe + QStringLiteral("/nrv.log"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        f.write(nrv::toCp1252Lossy(linea) + "\r\n");
    } catch (...) {
    }
}

// Deletes the current line and, when later lines of the same type and package follow, lowers their
// Orden by one, all in one transaction. On any exception a pending edit or insert is cancelled and
// the table refreshed, and the exception is not rethrown.
void TDatos::BorrarRecetaActual()
{
    if (!Recetas.active() || Recetas.isEmpty())
        return;
    const int tipo = entero(Recetas, recetas::TipoReceta);
    const int paquete = entero(Recetas, recetas::Paquete);
    const int n = entero(Recetas, recetas::Orden);
    Log(QStringLiteral("Borrando receta actual: [%1 %2 %3 %4] %5")
            .arg(tipo)
            .arg(paquete)
            .arg(n)
            .arg(entero(Recetas, recetas::Codigo))
            .arg(Recetas.field(recetas::Nombre).asString()));
    try {
        eng::Transaction tx(BaseDeDatos);
        // A mutual-insurer prescription may keep a line just before this one.
        bool quedaLinea = false;
        // For types 110 and above the previous row is checked: if it has the same package and the
        // same Orden, that number stays in use and the following lines keep theirs.
        if (tipo >= 110) {
            const eng::Bookmark aqui = Recetas.bookmark();
            if (Recetas.prior())
                quedaLinea = mismoPaquete(Recetas, tipo, paquete) && entero(Recetas, recetas::Orden) == n;
            // Returns to the line being deleted, because prior() moved the cursor.
            Recetas.gotoBookmark(aqui);
        }
        Recetas.remove();
        // The row reached after remove() is checked; renumbering starts only when it is in the
        // same package with a larger Orden. Example: deleting Orden 3 of 1..5 turns 4 and 5 into 3
        // and 4.
        const bool renumera = !Recetas.isEmpty() && !Recetas.eof() && mismoPaquete(Recetas, tipo, paquete) &&
                              entero(Recetas, recetas::Orden) > n && !quedaLinea;
        if (renumera) {
            const eng::Bookmark primera = Recetas.bookmark();
            do {
                if (!mismoPaquete(Recetas, tipo, paquete))
                    break;
                Recetas.edit();
                Recetas.field(recetas::Orden).set(entero(Recetas, recetas::Orden) - 1);
                Recetas.post();
            } while (Recetas.next());
            // Leaves the cursor on the first renumbered line.
            Recetas.gotoBookmark(primera);
        }
        tx.commit();
    } catch (...) {
        if (Recetas.state() == eng::DataSet::Edit || Recetas.state() == eng::DataSet::Insert)
            Recetas.cancel();
        if (Recetas.active())
            Recetas.refresh();
    }
}

void TDatos::BorrarPaqueteActual()
{
    // Nothing is deleted without a current row or when its package is null.
    if (!Recetas.active() || Recetas.isEmpty() || Recetas.field(recetas::Paquete).isNull())
        return;
    const int tipo = entero(Recetas, recetas::TipoReceta);
    const int paquete = entero(Recetas, recetas::Paquete);
    Log(QStringLiteral("Borrando paquete: %1 %2").arg(tipo).arg(paquete));
    // Removes every line with the current type and package through one parameterized statement.
    EjecutaSql({QStringLiteral("DELETE FROM Recetas"), QStringLiteral("WHERE TipoReceta= :t"),
                QStringLiteral("AND Paquete= :p")},
               {{QStringLiteral("t"), tipo}, {QStringLiteral("p"), paquete}});
}

void TDatos::BorrarTipoRecetaActual()
{
    if (!Recetas.active() || Recetas.isEmpty() || Recetas.field(recetas::Paquete).isNull())
        return;
    BorrarTipoReceta(entero(Recetas, recetas::TipoReceta));
}

// Deletes every line of type Tipo whose Entrega is 0; lines with any other Entrega remain.
void TDatos::BorrarTipoReceta(std::int32_t Tipo)
{
    Log(QStringLiteral("Borrando tipo receta: %1").arg(Tipo));
    EjecutaSql({QStringLiteral("DELETE FROM Recetas"), QStringLiteral("WHERE TipoReceta= :t"),
                QStringLiteral("AND Entrega= 0")},
               {{QStringLiteral("t"), Tipo}});
}

// Closes gaps in Orden for the table's first package, from its first row on. The first row becomes
// 1, rows that share the previous Orden go on sharing it, and any jump larger than one shrinks so
// the numbers run on. Example: 3,3,4,7 becomes 1,1,2,3.
void TDatos::Renumera()
{
    if (!Recetas.active() || Recetas.isEmpty())
        return;
    Recetas.first();
    const int tipo = entero(Recetas, recetas::TipoReceta);
    const int paquete = entero(Recetas, recetas::Paquete);
    int anterior = entero(Recetas, recetas::Orden);
    int desplaza = anterior - 1;
    int final = 1;
    if (anterior != 1) {
        Recetas.edit();
        Recetas.field(recetas::Orden).set(1);
        Recetas.post();
    }
    while (Recetas.next()) {
        if (!mismoPaquete(Recetas, tipo, paquete))
            break;
        const int antes = entero(Recetas, recetas::Orden);
        // A number that neither repeats the previous one nor follows the last one written sets the
        // shift to the gap: after final 2, an Orden of 7 gives desplaza 4 and becomes 3.
        if (antes != anterior && antes != final + 1)
            desplaza = antes - final - 1;
        int ahora = antes;
        if (desplaza > 0) {
            ahora = antes - desplaza;
            Recetas.edit();
            Recetas.field(recetas::Orden).set(ahora);
            Recetas.post();
        }
        anterior = antes;
        final = ahora;
    }
}

// Moves every package of type Tipo above Paquete down by one. The PaqueteN limit is read from
// TipoRec when it is open, otherwise by a query; an unknown type gives 0.
void TDatos::RenumeraPaquetes(std::int32_t Tipo, std::int32_t Paquete)
{
    nrv::WaitCursor espera;
    Log(QStringLiteral("Renumera paquete: %1 %2").arg(Tipo).arg(Paquete));
    int limite = 0;
    if (TipoRec.active()) {
        const QList<eng::Value> v = TipoRec.lookup(tiporec::TipoReceta, {Tipo}, tiporec::PaqueteN);
        limite = v.isEmpty() ? 0 : int(v.first().toInt());
    } else {
        eng::Query q(BaseDeDatos);
        q.setSql(QStringLiteral("SELECT PaqueteN FROM TipoRec WHERE TipoReceta= :t"));
        q.setParam(QStringLiteral("t"), Tipo);
        q.open();
        limite = q.isEmpty() ? 0 : q.field(tiporec::PaqueteN).asInteger();
    }
    QStringList sql{QStringLiteral("UPDATE Recetas SET Paquete= Paquete- 1"), QStringLiteral("WHERE TipoReceta= :t"),
                    QStringLiteral("AND Paquete> :p")};
    QList<std::pair<QString, int>> params{{QStringLiteral("t"), Tipo}, {QStringLiteral("p"), Paquete}};
    // Example: Paquete 3 with PaqueteN 10 turns packages 4..9 into 3..8, and packages 10 and up
    // keep their number; a limit of 0, or one not above Paquete, adds no upper bound.
    if (limite != 0 && limite > Paquete) {
        sql << QStringLiteral("AND Paquete< :l");
        params.append({QStringLiteral("l"), limite});
    }
    EjecutaSql(sql, params);
}

void TDatos::LimpiaRecetas()
{
    // Only a yes answer empties the table; the deletion is logged before the statement runs.
    if (Aviso(QStringLiteral("Esta seguro de querer vaciar el fichero de Recetas"), QStringLiteral("Borrar Recetas"),
              {tdSiNo, tdInterrogacion}) != nrv::mrYes)
        return;
    nrv::WaitCursor espera;
    Log(QStringLiteral("Limpia recetas"));
    EjecutaSql({QStringLiteral("DELETE FROM Recetas")}, {});
}

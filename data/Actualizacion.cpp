// The catalogue update at start-up: "nomen.db" (a table of this engine or a
// genuine Paradox table) merged into Nomenclator, then deleted.
//
// An update whose codes are all different is merged by four statements
// (removals, edits, additions) in one transaction: the rows do not depend
// on each other, so the result and the counts are those of the row by row
// walk, which stays for an update that repeats a code (a later row then
// sees what an earlier one did).
#include "data/Datos.h"

#include "common/Mensaje.h"
#include "data/Avisos.h"
#include "data/Espera.h"
#include "data/Estructuras.h"
#include "engine/ForeignTables.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <iterator>
#include <utility>

using namespace campos;

namespace {

// The fields an update row gives the catalogue row.
constexpr eng::FieldName kCopiados[] = {nomenclator::Nombre, nomenclator::Familia,  nomenclator::Cicero,
                                        nomenclator::Grupo,  nomenclator::Envases,  nomenclator::Facturable,
                                        nomenclator::Estado, nomenclator::Situacion};
constexpr eng::FieldName kTextos[] = {nomenclator::Nombre, nomenclator::Grupo, nomenclator::Estado,
                                      nomenclator::Situacion};
constexpr eng::FieldName kFechas[] = {nomenclator::FechaBaja, nomenclator::FechaRetirada};
constexpr eng::FieldName kPrecios[] = {nomenclator::PVP, nomenclator::PVPRef, nomenclator::PVPB, nomenclator::PVPM};

// A code of 400000 or more takes the four prices; a lower one only when the
// update gives it a price.
bool tomaPrecios(std::int32_t codigo, const nrv::Currency& pvp)
{
    return codigo >= 400000 || pvp != nrv::Currency();
}

// The companion files of a Paradox table (primary index, memo file,
// secondary indexes, validity checks) beside its ".db".
void borraCompanerosParadox(const QString& tabla)
{
    static const QRegularExpression extension(QStringLiteral("^(PX|MB|VAL|TV|FAM|[XY][0-9A-Z]{2})$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QFileInfo fi(tabla);
    const QFileInfoList hermanos = fi.dir().entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& h : hermanos)
        if (h.completeBaseName().compare(fi.completeBaseName(), Qt::CaseInsensitive) == 0 &&
            extension.match(h.suffix()).hasMatch())
            QFile::remove(h.absoluteFilePath());
}

struct Cuentas {
    int corregidos = 0;
    int nuevos = 0;
};

// Row by row, in the file's order. Runs inside the caller's transaction.
Cuentas fusionaPorFilas(eng::Table& nomen, eng::Table& cat, TBarraProgreso* barra)
{
    using Campos = QList<std::pair<eng::Field*, int>>; // (catalogue field, number in the update)
    auto numeros = [&](const auto& nombres) {
        Campos out;
        for (const eng::FieldName& f : nombres)
            out.append({&cat.field(f), nomen.field(f).index()});
        return out;
    };
    const Campos siempre = numeros(kCopiados), fechas = numeros(kFechas), precios = numeros(kPrecios);
    const int nCodigo = nomen.field(nomenclator::Codigo).index();
    const int nPvp = nomen.field(nomenclator::PVP).index();
    eng::Field& codigoCat = cat.field(nomenclator::Codigo);
    // Read first: the file is held exclusively, and reading it between the
    // catalogue's writes would fetch it again at every row.
    const std::vector<eng::Row> filas = nomen.visibleRows();
    // Codigo7 is not looked at while merging.
    auto sinCalculo = qScopeGuard(
        [&cat, antes = std::exchange(cat.onCalcFields, nullptr)]() mutable { cat.onCalcFields = std::move(antes); });

    Cuentas c;
    for (const eng::Row& fila : filas) {
        ProcesaMensajes();
        const std::int32_t codigo = std::int32_t(fila.values.value(nCodigo).toInt());
        const nrv::Currency pvp = fila.values.value(nPvp).toCurrency();
        const bool borra = pvp < nrv::Currency();
        const bool hay = cat.findKey({codigo});
        if (!hay && borra) {
        } else if (!hay) {
            cat.append();
            codigoCat.set(codigo);
            ++c.nuevos;
        } else if (borra) {
            cat.remove();
        } else {
            cat.edit();
        }
        if (!borra) {
            for (const auto& [campo, n] : siempre)
                campo->set(fila.values.value(n));
            for (const auto& [campo, n] : fechas) {
                campo->clear();
                if (!fila.values.value(n).isNull())
                    campo->set(fila.values.value(n));
            }
            if (tomaPrecios(codigo, pvp))
                for (const auto& [campo, n] : precios)
                    campo->set(fila.values.value(n));
            ++c.corregidos;
            cat.post();
        }
        // The bar repaints itself when its picture changes.
        barra->StepIt();
    }
    return c;
}

QString columna(eng::FieldName nombre)
{
    return QLatin1Char('"') + QString(nombre) + QLatin1Char('"');
}

// An update column as the catalogue stores it (a blank text is no value).
QString valor(eng::FieldName nombre)
{
    for (const eng::FieldName& t : kTextos)
        if (t.view() == nombre.view())
            return QStringLiteral("NULLIF(u.%1, '')").arg(columna(nombre));
    return QStringLiteral("u.") + columna(nombre);
}

const QString kCodigo = QStringLiteral("coalesce(u.Codigo, 0)");
const QString kQuita = QStringLiteral("coalesce(u.PVP, 0) < 0");
const QString kTomaPrecios = QStringLiteral("(coalesce(u.Codigo, 0) >= 400000 OR coalesce(u.PVP, 0) <> 0)");

// The columns copied as they come: the fields, then the dates.
std::vector<eng::FieldName> copiadosYFechas()
{
    std::vector<eng::FieldName> out(std::begin(kCopiados), std::end(kCopiados));
    out.insert(out.end(), std::begin(kFechas), std::end(kFechas));
    return out;
}

QStringList sqlEdita()
{
    QStringList set;
    for (const eng::FieldName& f : copiadosYFechas())
        set << columna(f) + QStringLiteral(" = ") + valor(f);
    for (const eng::FieldName& f : kPrecios)
        set << QStringLiteral("%1 = CASE WHEN %2 THEN %3 ELSE Nomenclator.%1 END")
                   .arg(columna(f), kTomaPrecios, valor(f));
    return {QStringLiteral("UPDATE Nomenclator SET ") + set.join(QStringLiteral(", ")),
            QStringLiteral("FROM nomen AS u"),
            QStringLiteral("WHERE NOT ") + kQuita + QStringLiteral(" AND Nomenclator.Codigo = ") + kCodigo};
}

QStringList sqlAnade()
{
    QStringList cols{QStringLiteral("Codigo")}, vals{kCodigo};
    for (const eng::FieldName& f : copiadosYFechas()) {
        cols << columna(f);
        vals << valor(f);
    }
    for (const eng::FieldName& f : kPrecios) {
        cols << columna(f);
        vals << QStringLiteral("CASE WHEN %1 THEN %2 END").arg(kTomaPrecios, valor(f));
    }
    return {QStringLiteral("INSERT INTO Nomenclator (") + cols.join(QStringLiteral(", ")) + QLatin1Char(')'),
            QStringLiteral("SELECT ") + vals.join(QStringLiteral(", ")) + QStringLiteral(" FROM nomen AS u"),
            QStringLiteral("WHERE NOT ") + kQuita,
            QStringLiteral("AND NOT EXISTS (SELECT 1 FROM Nomenclator AS n WHERE n.Codigo = ") + kCodigo +
                QLatin1Char(')')};
}

int ejecuta(eng::Query& q, const QStringList& sql)
{
    q.close();
    q.setSql(sql);
    return q.execSql();
}

// Whether the update can go by statements: its codes are all different and
// SQL reaches it as "nomen". Also attaches both tables, which the
// transaction cannot do.
bool porSentencias(eng::Query& q)
{
    try {
        q.close();
        q.setSql(QStringLiteral("SELECT count(*) - count(DISTINCT coalesce(Codigo, 0)) FROM nomen"));
        q.open();
        const bool distintos = !q.isEmpty() && q.fieldAt(0).asInteger() == 0;
        q.close();
        if (!distintos)
            return false;
        q.setSql(sqlEdita());
        q.prepare();
        return true;
    } catch (const eng::EDatabaseError&) {
        q.close();
        return false;
    }
}

// By statements. Runs inside the caller's transaction.
Cuentas fusionaPorSentencias(eng::Query& q, TBarraProgreso* barra)
{
    Cuentas c;
    ProcesaMensajes();
    ejecuta(q, {QStringLiteral("DELETE FROM Nomenclator WHERE Codigo IN"),
                QStringLiteral("(SELECT ") + kCodigo + QStringLiteral(" FROM nomen AS u WHERE ") + kQuita +
                    QLatin1Char(')')});
    barra->SetPosition(barra->Max() / 3);
    ProcesaMensajes();
    c.corregidos = ejecuta(q, sqlEdita());
    barra->SetPosition(barra->Max() * 2 / 3);
    ProcesaMensajes();
    c.nuevos = ejecuta(q, sqlAnade());
    c.corregidos += c.nuevos;
    barra->SetPosition(barra->Max());
    q.close();
    return c;
}

} // namespace

void TDatos::ActualizaNomenclator()
{
    const QString fichero = nrv::resolvePath(dir_ + QStringLiteral("nomen.db"));
    if (!QFileInfo::exists(fichero))
        return;
    TEspera espera;
    {
        eng::Table nomen(BaseDeDatos, fichero);
        nomen.setExclusive(true);
        try {
            nomen.open();
        } catch (const eng::EDatabaseError&) {
            // Another workstation merged it and deleted it meanwhile.
            if (!QFileInfo::exists(fichero))
                return;
            Aviso(QStringLiteral("Se está llevando a cabo la actualización del Nomenclator desde otro "
                                 "puesto de trabajo.\r\nPor favor espere a que termine."),
                  QStringLiteral("Aviso"), {tdAceptar});
            throw;
        }
        Nomenclator.open();
        if (!FMensaje)
            FMensaje = new TFMensaje(nrv::Application);
        const auto progreso = qScopeGuard([] {
            if (FMensaje)
                FMensaje->Close();
        });
        FMensaje->Show();
        FMensaje->Mensaje(QStringLiteral("Actualizando Nomenclator..."));
        TBarraProgreso* barra = FMensaje->ProgressBar;
        barra->SetMax(int(nomen.recordCount()));
        barra->SetStep(1);
        Cuentas c;
        {
            const bool sentencias = porSentencias(Query);
            // One transaction for the whole merge: it is idempotent, and a
            // commit per row would take minutes on a share.
            eng::Transaction tx(BaseDeDatos);
            c = sentencias ? fusionaPorSentencias(Query, barra) : fusionaPorFilas(nomen, Nomenclator, barra);
            tx.commit();
        }
        nomen.close();
        Nomenclator.close();
        FMensaje->Close();
        Aviso(QStringLiteral("Actualización del Nomenclator completada\r\nSe han corregido %1 articulos\r\n(%2 nuevos)")
                  .arg(c.corregidos)
                  .arg(c.nuevos),
              QStringLiteral("Nomenclator"), {tdAceptar});
    }
    BaseDeDatos.detach(fichero);
    if (BaseDeDatos.connected())
        eng::detachDbfTable(BaseDeDatos.handle(), QStringLiteral("nomen"));
    QFile::remove(fichero);
    borraCompanerosParadox(fichero);
}

/*
 * Declares the six formulation tables and creates any that are missing from a database's folder.
 * Small builders produce the field and index lists. In formulas and componentes the two families
 * differ only in the help key's size (50 or 100) and in the Via field, which only the second
 * catalogue has. In forcom they differ only in the primary index's name. EstructurasFM builds the
 * list in a static on its first call, and CreaTablasFM walks it in that order.
 */
#include "formulation/EstructurasFM.h"

#include "engine/Database.h"
#include "engine/Table.h"
#include "platform/FileNames.h"

#include <QFileInfo>

namespace fm {

using eng::FieldDef;
using eng::FieldType;
using eng::IndexDef;

namespace {

FieldDef f(eng::FieldName name, FieldType t, int size = 0)
{
    return FieldDef{name, t, size, false};
}

eng::TableDesc formulas(int ayuda)
{
    using namespace campos::formulas;
    eng::TableDesc d;
    d.fields = {f(IdFormula, FieldType::AutoInc),   f(Nombre, FieldType::Text, 50),
                f(Grupo, FieldType::Text, 1),       f(Cantidad, FieldType::Float),
                f(Unidades, FieldType::SmallInt),   f(Precio, FieldType::Currency),
                f(Envase, FieldType::Text, 2),      f(PA, FieldType::Bool),
                f(Seguro, FieldType::Bool),         f(Caducidad, FieldType::SmallInt),
                f(KeyAyuda, FieldType::Text, ayuda)};
    // Formulas have a single unnamed index on IdFormula and no secondary index, unlike the
    // catalogues.
    d.indexes = {IndexDef{QString(), {IdFormula}, true, true, false, false}};
    return d;
}

eng::TableDesc componentes(int ayuda, bool via)
{
    using namespace campos::componentes;
    eng::TableDesc d;
    d.fields = {f(IdComponente, FieldType::Integer),
                f(Nombre, FieldType::Text, 50),
                f(Precio, FieldType::Currency),
                f(Envase, FieldType::Text, 2),
                f(PA, FieldType::Bool),
                f(Seguro, FieldType::Bool),
                f(Caducidad, FieldType::SmallInt),
                f(KeyAyuda, FieldType::Text, ayuda)};
    if (via)
        d.fields << f(Via, FieldType::Text, 15);
    // The catalogue's key is IdComponente, an Integer rather than AutoInc as in formulas, and the
    // shared name index is added.
    d.indexes = {IndexDef{QString(), {IdComponente}, true, true, false, false}, IndiceNombre()};
    return d;
}

eng::TableDesc forcom(const char* indice)
{
    using namespace campos::forcom;
    eng::TableDesc d;
    d.fields = {f(IdFormula, FieldType::Float),  f(IdTipo, FieldType::SmallInt),
                f(IdTFormula, FieldType::Float), f(IdTComponente, FieldType::Float),
                f(Cantidad, FieldType::Float),   f(Unidades, FieldType::SmallInt),
                f(CSP, FieldType::Bool)};
    // The key spans formula, type and both referenced ids, in that order.
    d.indexes = {
        IndexDef{QString::fromUtf8(indice), {IdFormula, IdTipo, IdTFormula, IdTComponente}, true, true, false, false}};
    return d;
}

} // namespace

eng::IndexDef IndiceNombre()
{
    return IndexDef{QStringLiteral("IDX Nombre"), {campos::componentes::Nombre}, false, false, false, true};
}

const QList<TEstructura>& EstructurasFM()
{
    static const QList<TEstructura> lista = {
        {QStringLiteral("Formulas.db"), formulas(50)},
        {QStringLiteral("Componentes.db"), componentes(50, false)},
        {QStringLiteral("Forcom.db"), forcom("ForComIndex1")},
        {QStringLiteral("FormulasSS.db"), formulas(100)},
        {QStringLiteral("ComponentesSS.db"), componentes(100, true)},
        {QStringLiteral("ForcomSS.db"), forcom("ForComSSIndex1")},
    };
    return lista;
}

QStringList CreaTablasFM(eng::Database& db)
{
    QStringList hechos;
    for (const TEstructura& e : EstructurasFM()) {
        // A file that already exists is left as it is, whatever its structure, and is not listed;
        // when all six exist the result is empty.
        if (nrv::pathExists(db.dir() + e.fichero))
            continue;
        // The table is created before it is recorded, so an engine error here leaves the earlier
        // tables created but unreported.
        eng::Table::create(db, e.fichero, e.desc);
        hechos << e.fichero;
    }
    return hechos;
}

} // namespace fm

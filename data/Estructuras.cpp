#include "data/Estructuras.h"

#include "engine/Database.h"
#include "engine/Table.h"
#include "platform/FileNames.h"

#include <QFileInfo>

using eng::FieldDef;
using eng::FieldType;
using eng::IndexDef;
using eng::TableDesc;

namespace {

IndexDef clave(const QStringList& campos)
{
    IndexDef d;
    d.primary = true;
    d.unique = true;
    d.fields = campos;
    return d;
}

IndexDef indice(const QString& nombre, const QStringList& campos, bool sinMayusculas = true)
{
    IndexDef d;
    d.name = nombre;
    d.fields = campos;
    d.caseInsens = sinMayusculas;
    return d;
}

// The prescription line fields after the leading key ones; tsi is the name of
// the health-card key field, which differs between current and history.
QList<FieldDef> camposLinea(const QString& tsi, FieldType sorden)
{
    return {{"TipoReceta", FieldType::SmallInt}, {"Paquete", FieldType::SmallInt},
            {"Orden", FieldType::SmallInt},      {"SOrden", sorden},
            {"Codigo", FieldType::Integer},      {"Nombre", FieldType::Text, 40},
            {"Familia", FieldType::SmallInt},    {"PVP", FieldType::Currency},
            {"PVPRef", FieldType::Currency},     {"Cicero", FieldType::Bool},
            {"Envases", FieldType::SmallInt},    {"Situacion", FieldType::Text, 2},
            {"Entrega", FieldType::SmallInt},    {"Aport", FieldType::Currency},
            {"AportC", FieldType::Currency},     {"Moneda", FieldType::Text, 1},
            {"TAIR", FieldType::Text, 62},       {"NReceta", FieldType::Text, 12},
            {tsi, FieldType::Text, 6},           {"PB", FieldType::Bool},
            {"NumReceta", FieldType::Text, 20}};
}

TEstructura tabla(const QString& fichero, QList<FieldDef> campos, QList<IndexDef> indices)
{
    TEstructura e;
    e.fichero = fichero;
    e.desc.fields = std::move(campos);
    e.desc.indexes = std::move(indices);
    return e;
}

QList<TEstructura> declara()
{
    QList<TEstructura> t;
    t << tabla("recetas.DB", camposLinea("TSI", FieldType::AutoInc),
               {clave({"TipoReceta", "Paquete", "Orden", "SOrden"})});

    QList<FieldDef> h = camposLinea("Tsi", FieldType::Integer);
    h.prepend({"Mes", FieldType::Integer});
    t << tabla("recetash.db", h, {clave({"Mes", "TipoReceta", "Paquete", "Orden", "SOrden"})});

    t << tabla("nomenclator.DB",
               {{"Codigo", FieldType::Integer},      {"Nombre", FieldType::Text, 40},
                {"Familia", FieldType::SmallInt},    {"Cicero", FieldType::Bool},
                {"Grupo", FieldType::Text, 5},       {"PVP", FieldType::Currency},
                {"PVPRef", FieldType::Currency},     {"Envases", FieldType::SmallInt},
                {"Situación", FieldType::Text, 2},   {"Fecha baja", FieldType::Date},
                {"Facturable", FieldType::Bool},     {"Fecha retirada", FieldType::Date},
                {"Estado", FieldType::Text, 1},      {"PVPB", FieldType::Currency},
                {"PVPM", FieldType::Currency}},
               {clave({"Codigo"}), indice("Index Nombre", {"Nombre"})});

    t << tabla("nomenclatorb.db",
               {{"Rama", FieldType::SmallInt}, {"Codigo", FieldType::Integer},
                {"PVP", FieldType::Currency},  {"PVPRef", FieldType::Currency}},
               {clave({"Rama", "Codigo"})});

    t << tabla("tiporec.db",
               {{"TipoReceta", FieldType::SmallInt},       {"Nombre", FieldType::Text, 20},
                {"Paquete", FieldType::SmallInt},          {"PaqueteN", FieldType::SmallInt},
                {"Aport", FieldType::SmallInt},            {"AportMax", FieldType::Currency},
                {"AportCicero", FieldType::SmallInt},      {"AportCiceroMax", FieldType::Currency},
                {"Entrega", FieldType::SmallInt},          {"Incompleto", FieldType::SmallInt},
                {"CodigosDispensables", FieldType::Text, 10}, {"Familia", FieldType::SmallInt},
                {"GrupoIX", FieldType::Text, 1},           {"Grupo", FieldType::Text, 5},
                {"TLD", FieldType::Text, 1},               {"CodigosEspeciales", FieldType::Text, 10},
                {"PVPRef", FieldType::Bool},               {"Rama", FieldType::SmallInt},
                {"SNTSI", FieldType::Bool},                {"SnPB", FieldType::Bool},
                {"SnNumRec", FieldType::Bool},             {"SnExento", FieldType::Bool}},
               {clave({"TipoReceta"}), indice("Index Nombre", {"Nombre"})});

    t << tabla("Tsi.db",
               {{"Codigo", FieldType::Text, 6}, {"Clave", FieldType::Text, 7}, {"Aporta", FieldType::Float}},
               {clave({"Codigo"})});

    t << tabla("campos.db",
               {{"Impreso", FieldType::Text, 2}, {"IdCampo", FieldType::Integer},
                {"Entrega", FieldType::SmallInt}, {"Campo", FieldType::Text, 25},
                {"Valor", FieldType::Text, 1}},
               {clave({"Impreso", "IdCampo"}), indice("Define", {"Impreso", "Campo"})});

    t << tabla("tipos.db",
               {{"Impreso", FieldType::Text, 2}, {"IdCampo", FieldType::Integer}, {"Tipo", FieldType::SmallInt}},
               {clave({"Impreso", "IdCampo", "Tipo"})});

    const QList<FieldDef> valida = {{"Receta", FieldType::Text, 20},  {"Presc", FieldType::Text, 6},
                                    {"Gpresc", FieldType::Text, 5},   {"Pvppresc", FieldType::Float},
                                    {"Medica", FieldType::Text, 6},   {"Gmedica", FieldType::Text, 5},
                                    {"Pvpmedica", FieldType::Float},  {"Fecha", FieldType::Date},
                                    {"Periodo", FieldType::Text, 7},  {"Valido", FieldType::Bool}};
    t << tabla("validarec.DB", valida, {indice("Receta", {"Receta"}, false)});
    t << tabla("validarecH.DB", valida, {indice("Receta", {"Receta"}, false)});
    return t;
}

QString conExtension(const QString& fichero)
{
    return QFileInfo(fichero).suffix().isEmpty() ? fichero + QStringLiteral(".db") : fichero;
}

} // namespace

const QList<TEstructura>& Estructuras()
{
    static const QList<TEstructura> lista = declara();
    return lista;
}

const TEstructura* BuscaEstructura(const QString& fichero)
{
    const QString buscado = conExtension(QFileInfo(fichero).fileName());
    for (const TEstructura& e : Estructuras())
        if (e.fichero.compare(buscado, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

QStringList CreaTablas(eng::Database& db)
{
    QStringList creadas;
    for (const TEstructura& e : Estructuras()) {
        if (nrv::pathExists(db.dir() + e.fichero))
            continue;
        eng::Table::create(db, e.fichero, e.desc);
        creadas << e.fichero;
    }
    return creadas;
}

QStringList ComparaCampos(const QString& fichero, const QList<eng::FieldDef>& campos)
{
    QStringList dif;
    const TEstructura* e = BuscaEstructura(fichero);
    if (!e)
        return {QStringLiteral("%1: tabla no declarada").arg(fichero)};
    const QList<FieldDef>& decl = e->desc.fields;
    if (decl.size() != campos.size())
        dif << QStringLiteral("%1: %2 campos, se esperaban %3").arg(fichero).arg(campos.size()).arg(decl.size());
    for (qsizetype i = 0; i < std::min(decl.size(), campos.size()); ++i) {
        const FieldDef& a = decl[i];
        const FieldDef& b = campos[i];
        const bool tamano = a.type == FieldType::Text && a.size != b.size;
        if (a.name.compare(b.name, Qt::CaseInsensitive) != 0 || a.type != b.type || tamano)
            dif << QStringLiteral("%1: campo %2 es %3 %4(%5), se esperaba %6 %7(%8)")
                       .arg(fichero)
                       .arg(i + 1)
                       .arg(b.name, eng::fieldTypeName(b.type))
                       .arg(b.size)
                       .arg(a.name, eng::fieldTypeName(a.type))
                       .arg(a.size);
    }
    return dif;
}

// Shared fixture of the engine tests: a session and a database on a fresh
// data directory, and the prescription-line and type tables in small form.
#pragma once

#include "engine/Database.h"
#include "engine/Maintenance.h"
#include "engine/Query.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "tests/support/Puesto.h"
#include "tests/support/TestEnv.h"

#include <initializer_list>
#include <memory>

namespace enginetest {

inline eng::TableDesc recetasDesc()
{
    using eng::FieldType;
    eng::TableDesc d;
    d.fields = {
        {"TipoReceta", FieldType::SmallInt}, {"Paquete", FieldType::SmallInt}, {"Orden", FieldType::SmallInt},
        {"SOrden", FieldType::AutoInc},      {"Codigo", FieldType::Integer},   {"Nombre", FieldType::Text, 40},
        {"PVP", FieldType::Currency},        {"Envases", FieldType::SmallInt}, {"Entrega", FieldType::SmallInt},
        {"Aport", FieldType::Currency},      {"TAIR", FieldType::Text, 62},    {"NumReceta", FieldType::Text, 20},
        {"Cicero", FieldType::Bool},         {"Fecha", FieldType::Date}};
    eng::IndexDef pk;
    pk.primary = true;
    pk.fields = QStringList{"TipoReceta", "Paquete", "Orden", "SOrden"};
    d.indexes = {pk};
    return d;
}

inline eng::TableDesc tipoRecDesc()
{
    using eng::FieldType;
    eng::TableDesc d;
    d.fields = {{"TipoReceta", FieldType::SmallInt},
                {"Nombre", FieldType::Text, 20},
                {"Aport", FieldType::SmallInt},
                {"AportMax", FieldType::Currency}};
    eng::IndexDef pk;
    pk.primary = true;
    pk.fields = QStringList{"TipoReceta"};
    eng::IndexDef byName;
    byName.name = "Index Nombre";
    byName.fields = QStringList{"Nombre"};
    byName.caseInsens = true;
    d.indexes = {pk, byName};
    return d;
}

// The history of the lines: Mes leads the fields and the key, SOrden is a
// plain copy.
inline eng::TableDesc recetasHDesc()
{
    eng::TableDesc h = recetasDesc();
    h.fields.prepend({"Mes", eng::FieldType::Integer});
    h.fields[4].type = eng::FieldType::Integer;
    h.indexes[0].fields.prepend("Mes");
    return h;
}

// A table of articles keyed by an integer Codigo, with a Nombre.
inline eng::TableDesc codigoDesc(int nombre = 20)
{
    using eng::FieldType;
    eng::TableDesc d;
    d.fields = {{"Codigo", FieldType::Integer}, {"Nombre", FieldType::Text, nombre}};
    eng::IndexDef pk;
    pk.primary = true;
    pk.fields = QStringList{"Codigo"};
    d.indexes = {pk};
    return d;
}

// One workstation, with a short busy wait.
struct Workstation : nrvtest::Puesto {
    explicit Workstation(const QString& dataDir, const QString& name = "MiSesion") : Puesto(dataDir, name)
    {
        db->setBusyTimeout(200);
    }
};

class EngineTest : public nrvtest::EnvTest {
protected:
    void SetUp() override { ws = std::make_unique<Workstation>(env.dataDir()); }
    void TearDown() override { ws.reset(); }
    eng::Database& db() { return *ws->db; }

    // recetas.DB, recetash.db and tiporec.db, the types tipos in it named
    // "Tipo N".
    void createLineTables(std::initializer_list<int> tipos)
    {
        eng::Table::create(db(), "recetas.DB", recetasDesc());
        eng::Table::create(db(), "tiporec.db", tipoRecDesc());
        eng::Table::create(db(), "recetash.db", recetasHDesc());
        eng::Table tr(db(), "TipoRec");
        tr.open();
        for (int n : tipos) {
            tr.append();
            tr.field("TipoReceta").set(n);
            tr.field("Nombre").set(QString("Tipo %1").arg(n));
            tr.post();
        }
    }
    // Appends a prescription line through a cursor.
    static void addLine(eng::Table& t, int tipo, int paquete, int orden, int codigo, const QString& nombre = {},
                        int entrega = 0)
    {
        t.append();
        t.field("TipoReceta").set(tipo);
        t.field("Paquete").set(paquete);
        t.field("Orden").set(orden);
        t.field("Codigo").set(codigo);
        t.field("Nombre").set(nombre);
        t.field("Entrega").set(entrega);
        t.post();
    }
    // The file is sound and every index matches its table (a dBase file:
    // the table utility's verify finds nothing).
    void expectSound(const QString& file)
    {
        if (file.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive)) {
            eng::hTUSes tu = 0;
            ASSERT_EQ(eng::TUInit(&tu), eng::kTUOk);
            EXPECT_EQ(eng::TUVerifyTable(tu, db(), file, "DBASE", {}, {}, 0), eng::kTUOk) << file.toStdString();
            eng::TUExit(tu);
            return;
        }
        EXPECT_EQ(db().checkIntegrity(db().resolve(file)), QStringList()) << file.toStdString();
    }
    // Codigo of every visible row, in cursor order.
    static QList<int> codes(eng::DataSet& t)
    {
        QList<int> out;
        t.first();
        while (!t.eof()) {
            out << t.field("Codigo").asInteger();
            t.next();
        }
        return out;
    }

    std::unique_ptr<Workstation> ws;
};

} // namespace enginetest

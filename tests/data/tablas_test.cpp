// The report, deduction and validation tables of a new data directory, the
// in-memory per-delivery record, and the type names and strips the data
// module offers to the listings.
#include "DatosFixture.h"

#include "data/Semilla.h"
#include "engine/Query.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

using datostest::DatosTest;

// One expected table of a new data directory: its name, file, kind, field count, and whether it
// ships demo rows.
struct NuevaTabla {
    const char* nombre;  // as SQL and BuscaEstructura name it
    const char* fichero; // the file made
    const char* tipo;    // cursor table type
    int campos;
    bool demo; // holds demo rows
};

const NuevaTabla nuevas[] = {
    {"trapdt", "trapdt.dbf", "DBASE", 2, true},       {"concepto", "concepto.dbf", "DBASE", 5, true},
    {"entidades", "entidades.dbf", "DBASE", 2, true}, {"traconce", "traconce.DB", "PARADOX", 3, true},
    {"grupo", "grupo.DB", "PARADOX", 2, true},        {"nomendes", "nomendes.DB", "PARADOX", 2, false},
    {"tvalida", "tvalida.DB", "PARADOX", 5, false},
};

// Seeds a fresh "nuevo/" directory under the temporary data directory and opens a database whose
// PATH points at it, so tables are read where SiembraDatos made them.
class SemillaTablas : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = env.dataDir() + QStringLiteral("nuevo/");
        // SiembraDatos returns the names of the files it made, which are checked per table below.
        hechos = SiembraDatos(dir);
        s.setNetDir(dir + QStringLiteral("Net/"));
        db.setParams({QStringLiteral("PATH=") + dir});
        db.open();
    }
    // Returns the first column of the first row as an integer, which suits count(*) queries.
    int cuenta(const QString& sql)
    {
        eng::Query q(db);
        q.setSql(sql);
        q.open();
        return q.fieldAt(0).asInt();
    }

    nrvtest::TempEnv env;
    QString dir;
    QStringList hechos;
    // The session is declared before the database that names it, so it is built first and
    // destroyed last.
    eng::Session s{QStringLiteral("Prueba")};
    eng::Database db{s, QStringLiteral("Prueba")};
};

TEST_F(SemillaTablas, EachNewTableIsMadeWithItsKindAndFields)
{
    for (const NuevaTabla& c : nuevas) {
        SCOPED_TRACE(c.fichero);
        const QString fichero = QString::fromLatin1(c.fichero);
        const TEstructura* e = BuscaEstructura(QString::fromLatin1(c.nombre));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->fichero, fichero);
        EXPECT_TRUE(hechos.contains(fichero));
        EXPECT_TRUE(QFileInfo::exists(dir + fichero));
        // The SQL name must resolve to the file in the seeded directory.
        EXPECT_EQ(db.resolve(QString::fromLatin1(c.nombre)), dir + fichero);
        datostest::expectSoundIn(db, fichero);
        eng::Table t(db, fichero);
        t.open();
        const eng::CursorProps p = t.properties();
        EXPECT_EQ(p.tableType, QString::fromLatin1(c.tipo));
        EXPECT_EQ(p.fieldCount, c.campos);
        // ComparaCampos lists differences from the structure, so an empty list means the fields
        // match.
        EXPECT_EQ(ComparaCampos(fichero, t.fieldDefs()), QStringList());
        EXPECT_EQ(t.recordCount() > 0, c.demo);
        t.close();
    }
    // The per-delivery record lives in memory only.
    EXPECT_EQ(BuscaEstructura(QStringLiteral("entrega.dbf")), nullptr);
    EXPECT_TRUE(QDir(dir).entryList({QStringLiteral("entrega.*")}, QDir::Files).isEmpty());
}

TEST_F(SemillaTablas, EveryDemoTypeHasItsConceptAndEntity)
{
    // The economic summary stops at a type without a concept or entity.
    const int tipos = cuenta(QStringLiteral("SELECT count(*) FROM tiporec"));
    ASSERT_GT(tipos, 0);
    // The join count must equal the number of types. A type lacking its trapdt, concepto or
    // entidades row drops out of the join and lowers the count.
    EXPECT_EQ(cuenta(QStringLiteral("SELECT count(*) FROM tiporec t, trapdt m, concepto c, entidades e "
                                    "WHERE m.tr = t.TipoReceta AND c.clave = m.concepto AND e.entidad = c.entidad")),
              tipos);
    // The same check for the statement link through traconce.
    EXPECT_EQ(cuenta(QStringLiteral("SELECT count(*) FROM tiporec t, traconce m, concepto c "
                                    "WHERE m.tr = t.TipoReceta AND c.clave = m.claveconce")),
              tipos);
}

TEST_F(SemillaTablas, TheStatementJoinRunsOverTheDemoConcepts)
{
    eng::Table rec(db, QStringLiteral("recetas.DB"));
    rec.open();
    const struct {
        int tipo, orden, codigo, envases, entrega;
    } lineas[] = {{10, 1, 6500019, 2, 1}, {10, 2, 6500026, 1, 1}, {20, 1, 6500019, 1, 1}, {110, 1, 6500019, 3, 2}};
    for (const auto& l : lineas) {
        rec.append();
        rec.field(QStringLiteral("TipoReceta")).set(l.tipo);
        rec.field(QStringLiteral("Paquete")).set(1);
        rec.field(QStringLiteral("Orden")).set(l.orden);
        rec.field(QStringLiteral("Codigo")).set(l.codigo);
        rec.field(QStringLiteral("Envases")).set(l.envases);
        rec.field(QStringLiteral("Entrega")).set(l.entrega);
        rec.post();
    }
    rec.close();

    eng::Query q(db);
    q.setSql(QStringList{
        QStringLiteral("select concepto.entidad, concepto.orden, concepto.descripcio, count(codigo) as TotalRecetas, "
                       "sum(envases) as Precintos"),
        QStringLiteral("from recetas as rec, traconce, concepto"),
        QStringLiteral(
            "where tiporeceta= traconce.tr and traconce.claveconce= concepto.clave and rec.entrega= :entrega"),
        QStringLiteral("group by concepto.entidad, concepto.orden, concepto.descripcio"),
        QStringLiteral("order by concepto.entidad, concepto.orden")});
    // Traced per delivery: types 10 and 20 map to ACTIVOS and PENSIONISTAS of entity 1. So
    // delivery 1 gives 2 lines with 2 + 1 = 3 units, and 1 line with 1 unit. Type 110 maps to
    // MUTUAS of entity 2. Delivery 3 has no lines and so no groups.
    const struct {
        int entrega;
        QList<std::tuple<int, QString, int, int>> filas; // entidad, descripcio, recetas, precintos
    } casos[] = {
        {1, {{1, QStringLiteral("ACTIVOS"), 2, 3}, {1, QStringLiteral("PENSIONISTAS"), 1, 1}}},
        {2, {{2, QStringLiteral("MUTUAS"), 1, 3}}},
        {3, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.entrega);
        // The query is closed before the parameter changes and reopened to run with it.
        q.close();
        q.setParam(QStringLiteral("entrega"), c.entrega);
        q.open();
        QList<std::tuple<int, QString, int, int>> filas;
        for (q.first(); !q.eof(); q.next())
            filas.append({int(q.field(QStringLiteral("entidad")).asInt()),
                          q.field(QStringLiteral("descripcio")).asString(),
                          int(q.field(QStringLiteral("TotalRecetas")).asInt()),
                          int(q.field(QStringLiteral("Precintos")).asInt())});
        EXPECT_EQ(filas, c.filas);
    }
}

TEST_F(DatosTest, CreaEntregaMakesTheEmptyInMemoryRecord)
{
    eng::MemTable mt;
    // CreaEntrega builds the per-delivery record in memory, tied to the MiSesion session and the
    // data directory, with no file on disk.
    d->CreaEntrega(mt);
    EXPECT_TRUE(mt.active());
    EXPECT_EQ(mt.tableName, QStringLiteral("entrega.dbf"));
    EXPECT_EQ(mt.sessionName, QStringLiteral("MiSesion"));
    EXPECT_EQ(mt.databaseName, DirDatos);
    const QList<eng::FieldDef> campos = mt.fieldDefs();
    // The record has 259 fields. The sampled ones pin names, types and text sizes from the first
    // index through the middle to the last.
    ASSERT_EQ(campos.size(), 259);
    const struct {
        int indice;
        const char* nombre;
        eng::FieldType tipo;
        int tamano;
    } casos[] = {
        {0, "N_Farmacia", eng::FieldType::Text, 6},
        {1, "Licenciado", eng::FieldType::Text, 50},
        {4, "Nif", eng::FieldType::Text, 10},
        {8, "CODIGOPOS", eng::FieldType::Text, 6},
        {9, "A_T_Activos_1", eng::FieldType::Integer, 0},
        {36, "B_Pensionistas_D", eng::FieldType::Integer, 0},
        {98, "I_Seguro_Acc", eng::FieldType::Integer, 0},
        {99, "Ss_Gral_Tox_Esp", eng::FieldType::Integer, 0},
        {102, "Ss_Gral_Tox_Esp_C", eng::FieldType::Integer, 0},
        {171, "Mu_Esp", eng::FieldType::Integer, 0},
        {174, "Mu_Esp_C", eng::FieldType::Integer, 0},
        {258, "Ar_Camp_C", eng::FieldType::Integer, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.indice);
        EXPECT_EQ(campos[c.indice].name, QString::fromLatin1(c.nombre));
        EXPECT_EQ(campos[c.indice].type, c.tipo);
        // Size is checked for text fields only.
        if (c.tipo == eng::FieldType::Text) {
            EXPECT_EQ(campos[c.indice].size, c.tamano);
        }
        EXPECT_FALSE(campos[c.indice].required);
    }
    QSet<QString> nombres;
    for (const eng::FieldDef& f : campos)
        nombres.insert(f.name.toLower());
    // Names are compared in lower case, so no two fields may differ only by case.
    EXPECT_EQ(nombres.size(), campos.size());

    // A second call on a used component rebuilds it empty.
    mt.append();
    mt.field(QStringLiteral("Nif")).set(QStringLiteral("X1"));
    mt.post();
    EXPECT_EQ(mt.recordCount(), 1);
    // Called again on a table holding one row, CreaEntrega rebuilds it empty with the same 259
    // fields.
    d->CreaEntrega(mt);
    EXPECT_EQ(mt.recordCount(), 0);
    EXPECT_EQ(mt.fieldDefs().size(), 259);
    EXPECT_TRUE(QDir(DirDatos).entryList({QStringLiteral("entrega.*")}, QDir::Files).isEmpty());
}

TEST_F(DatosTest, NombreTRecetaNamesTheType)
{
    tipo(10, {{"Nombre", QStringLiteral("ACTIVOS")}});
    // 0 names all types, a stored type gives its Nombre, and an unknown number gives Desconocido.
    const std::pair<int, const char*> casos[] = {{0, "Todos"}, {10, "ACTIVOS"}, {999, "Desconocido"}};
    for (const auto& [t, nombre] : casos)
        EXPECT_EQ(d->NombreTReceta(t), QString::fromLatin1(nombre)) << t;
}

TEST_F(DatosTest, TirasDeGrupoUsesTheModuleTablesAndTheSettings)
{
    const QString antes = QDir::currentPath();
    QDir().mkpath(env.dataDir() + QStringLiteral("actual"));
    // The current directory is moved to a fresh one and restored at the end.
    QDir::setCurrent(env.dataDir() + QStringLiteral("actual"));
    Config->NumeroFarmacia = 45;
    // The printer port is a plain file, so the strip text can be read back.
    Config->PuertoImpresora = env.dataDir() + QStringLiteral("puerto");
    tipo(10, {{"Nombre", QStringLiteral("ACTIVOS")}});
    tipo(20, {{"Nombre", QStringLiteral("PENSIONISTAS")}});
    linea(10, 3, 1, 654321);
    linea(20, 4, 1, 654321, 2);

    // With the first bound at 0, both types print. Each strip is the type name padded to 16
    // characters, then NF with the pharmacy number and P with the package, also 16 wide.
    TDatos::TirasDeGrupo(0, 0, 0, 0, 0);
    const QByteArray todas = env.readFile(QStringLiteral("puerto"));
    EXPECT_TRUE(todas.startsWith("\x0F\r\nACTIVOS         \r\nNF:  45 P:  3   \r\n")) << todas.left(60).toStdString();
    EXPECT_TRUE(todas.contains("\r\nPENSIONISTAS    \r\nNF:  45 P:  4   \r\n"));
    // The delivery bound reaches the filter.
    TDatos::TirasDeGrupo(2, 0, 0, 0, 0);
    EXPECT_TRUE(env.readFile(QStringLiteral("puerto")).startsWith("\x0F\r\nPENSIONISTAS    \r\nNF:  45 P:  4   \r\n"));
    // No row: the message, then a silent abort.
    EXPECT_THROW(TDatos::TirasDeGrupo(1, 0, 0, 0, 0), nrv::EAbort);
    EXPECT_EQ(mensajes(), (QList<std::pair<QString, QString>>{
                              {QStringLiteral("No hay recetas que imprimir"), QStringLiteral("Imprimir Tiras")}}));
    QDir::setCurrent(antes);
}

} // namespace

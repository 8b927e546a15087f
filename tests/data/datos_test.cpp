// The data module's life, tables, queries, display and calculated fields,
// the table structures and the ready data directory.
#include "DatosFixture.h"

#include "data/Semilla.h"
#include "engine/Query.h"
#include "platform/Application.h"
#include "platform/Format.h"
#include "platform/IniFile.h"

#include <QFileInfo>

using datostest::DatosTest;

namespace {

// Checks TextoCodigo7 on four codes. Only the seven-digit one, 1234568, gets a point before its
// last digit and reads "123456.8". The six-digit code, the eight-digit code and zero come back as
// plain digits.
TEST(Codigo7, TextOfTheCode)
{
    struct Case {
        int codigo;
        const char* texto;
    };
    for (const Case& c :
         {Case{1234568, "123456.8"}, Case{654321, "654321"}, Case{12345678, "12345678"}, Case{0, "0"}}) {
        EXPECT_EQ(TextoCodigo7(c.codigo), QString::fromLatin1(c.texto)) << c.codigo;
    }
    struct T {
        const char* tair;
        const char* nreceta;
        const char* t;
    };
    // TextoT gives "s" when only one of its two texts is filled, either TAIR or NRECETA. It gives
    // "S" when both are filled and an empty text when neither is.
    for (const T& c : {T{"AB12CD34", "", "s"}, T{"", "000000000001", "s"}, T{"X", "Y", "S"}, T{"", "", ""}})
        EXPECT_EQ(TextoT(QString::fromLatin1(c.tair), QString::fromLatin1(c.nreceta)), QString::fromLatin1(c.t));
}

// Builds the data module through the fixture and checks everything it declares against what the
// database holds.
TEST_F(DatosTest, CreationMakesNetAndTheTablesMatchTheirDeclaration)
{
    EXPECT_TRUE(QFileInfo(env.dataDir() + QStringLiteral("Net")).isDir());
    EXPECT_EQ(d->Name(), QStringLiteral("Datos"));
    // For each declared structure, ComparaCampos must list no differences against the opened
    // table's fields. The table must also have as many indexes as its declaration names.
    for (const TEstructura& e : Estructuras()) {
        SCOPED_TRACE(e.fichero.toStdString());
        eng::Table t(d->BaseDeDatos, e.fichero);
        t.open();
        EXPECT_EQ(ComparaCampos(e.fichero, t.fieldDefs()), QStringList());
        EXPECT_EQ(t.indexDefs().size(), e.desc.indexes.size());
        expectSound(e.fichero);
    }
    // A one-field declaration for Tsi cannot match the real table, so ComparaCampos must report at
    // least one difference.
    EXPECT_FALSE(ComparaCampos(QStringLiteral("Tsi"), {{"Codigo", eng::FieldType::Text, 6}}).isEmpty());
    // BuscaEstructura finds a table whatever the case and with or without the ".db" ending, and
    // returns null for a name no structure declares.
    EXPECT_NE(BuscaEstructura(QStringLiteral("RECETAS.db")), nullptr);
    EXPECT_NE(BuscaEstructura(QStringLiteral("nomenclatorb")), nullptr);
    EXPECT_EQ(BuscaEstructura(QStringLiteral("otra.db")), nullptr);
}

TEST_F(DatosTest, CalculatedFieldsAndDisplayFormats)
{
    // Per the argument order noted in the queries test, this is one line of type 10, bundle 1,
    // order 1, with code 1234568.
    linea(10, 1, 1, 1234568);
    d->Recetas.first();
    EXPECT_EQ(d->Recetas.field(QStringLiteral("Codigo7")).asString(), QStringLiteral("123456.8"));
    // The line was stored without TAIR or NRECETA, so T reads empty, as TextoT gives for two empty
    // texts.
    EXPECT_EQ(d->Recetas.field(QStringLiteral("T")).asString(), QString());
    // Each row and each change of the code gets its own text.
    linea(10, 1, 2, 7000006);
    // A second line, order 2, shows that Codigo7 is worked out per row: each row's text follows
    // its own code.
    QStringList textos;
    for (d->Recetas.first(); !d->Recetas.eof(); d->Recetas.next())
        textos << d->Recetas.field(QStringLiteral("Codigo7")).asString();
    EXPECT_EQ(textos, (QStringList{QStringLiteral("123456.8"), QStringLiteral("700000.6")}));
    // Setting Codigo while editing changes Codigo7 at once, before any post. Cancel brings back
    // the stored code's text.
    d->Recetas.edit();
    d->Recetas.field(QStringLiteral("Codigo")).set(654321);
    EXPECT_EQ(d->Recetas.field(QStringLiteral("Codigo7")).asString(), QStringLiteral("654321"));
    d->Recetas.cancel();
    EXPECT_EQ(d->Recetas.field(QStringLiteral("Codigo7")).asString(), QStringLiteral("700000.6"));
    d->Recetas.first();
    struct Case {
        const char* formato;
        const char* pvp;
        const char* texto;
    };
    // ",0." drops the decimals and groups thousands with a point, so 1234.4 shows "1.234". ",0.##"
    // keeps up to two decimals after a comma, so 1234.5 shows "1.234,5" and 0.25 shows "0,25".
    for (const Case& c :
         {Case{",0.", "1234.4", "1.234"}, Case{",0.##", "1234.5", "1.234,5"}, Case{",0.##", "0.25", "0,25"}}) {
        SCOPED_TRACE(c.formato);
        // The format is set on the field first. Then each value is posted and read back through
        // displayText.
        d->Recetas.field(QStringLiteral("PVP")).setDisplayFormat(QString::fromLatin1(c.formato));
        d->Recetas.edit();
        d->Recetas.field(QStringLiteral("PVP")).set(C(c.pvp));
        d->Recetas.post();
        EXPECT_EQ(d->Recetas.field(QStringLiteral("PVP")).displayText(), QString::fromLatin1(c.texto));
    }
    // The module sets the settings' format on the twelve currency fields.
    EXPECT_EQ(d->RecetasH.field(QStringLiteral("AportC")).displayFormat(), QStringLiteral(",0.##"));
    // TipoRec's currency fields get the same format as those of RecetasH.
    EXPECT_EQ(d->TipoRec.field(QStringLiteral("AportCiceroMax")).displayFormat(), QStringLiteral(",0.##"));
    // Nomenclator carries Codigo7 too. A six-digit code keeps its plain digits there.
    articulo(654321);
    ASSERT_TRUE(d->Nomenclator.findKey({654321}));
    EXPECT_EQ(d->Nomenclator.field(QStringLiteral("Codigo7")).asString(), QStringLiteral("654321"));
}

TEST_F(DatosTest, AbreFicherosClearsTheFilterOfRecetas)
{
    // The second line is keyed with Entrega 1, so the filter "Entrega= 0" leaves only the first
    // line.
    linea(10, 1, 1, 1);
    linea(10, 1, 2, 2, 1);
    d->Recetas.setFilter(QStringLiteral("Entrega= 0"));
    d->Recetas.setFiltered(true);
    EXPECT_EQ(d->Recetas.recordCount(), 1);
    // Reopening the files drops both the filter text and the filtered flag, so both lines show
    // again.
    d->AbreFicheros();
    EXPECT_FALSE(d->Recetas.filtered());
    EXPECT_TRUE(d->Recetas.filter().isEmpty());
    EXPECT_EQ(d->Recetas.recordCount(), 2);
    // CierraFicheros must leave each of the five tables inactive.
    d->CierraFicheros();
    for (eng::Table* t : {&d->NomenclatorB, &d->Nomenclator, &d->Recetas, &d->TipoRec, &d->Tsi})
        EXPECT_FALSE(t->active()) << t->tableName().toStdString();
}

TEST_F(DatosTest, AnotherWorkstationSeesAStoredLineAtOnce)
{
    // Opens a second workstation on the same data directory, with its own database connection.
    const nrvtest::Puesto otra(env.dataDir(), QStringLiteral("Otra"));
    eng::Database& db = *otra.db;
    eng::Query q(db);
    q.setSql(QStringLiteral("SELECT count(*) AS n FROM Recetas"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("n")).asInt(), 0);
    q.close();
    TReceta r;
    r.TipoReceta = 10;
    r.Paquete = 1;
    r.Orden = 1;
    r.Codigo = 1234568;
    // InsertaReceta is called with true. The other connection counts the new line as soon as its
    // query reopens, and no commit call is made here.
    d->InsertaReceta(r, true);
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("n")).asInt(), 1);
}

TEST_F(DatosTest, TheModuleQueriesRunInSQLite)
{
    tipo(10, {{"Nombre", "ORDINARIA"}});
    tipo(11, {{"Nombre", "OTRA"}});
    // (tipo, paquete, orden, codigo, entrega, pvp, envases, aport)
    linea(11, 1, 25, 3, 1);
    linea(10, 1, 1, 1, 1);
    linea(10, 2, 25, 2, 0);
    // Each line gets a PVP of 2.5, two units and a contribution of 1.25.
    for (d->Recetas.first(); !d->Recetas.eof(); d->Recetas.next()) {
        d->Recetas.edit();
        d->Recetas.field(QStringLiteral("PVP")).set(C("2.5"));
        d->Recetas.field(QStringLiteral("Envases")).set(2);
        d->Recetas.field(QStringLiteral("Aport")).set(C("1.25"));
        d->Recetas.post();
    }
    d->QPaquetes.open();
    QList<QStringList> filas;
    for (d->QPaquetes.first(); !d->QPaquetes.eof(); d->QPaquetes.next())
        filas << QStringList{d->QPaquetes.field(QStringLiteral("TipoReceta")).asString(),
                             d->QPaquetes.field(QStringLiteral("Nombre")).asString(),
                             d->QPaquetes.field(QStringLiteral("Recetas")).asString(),
                             nrv::CurrToStr(d->QPaquetes.field(QStringLiteral("TotalPVP")).asCurrency()),
                             nrv::CurrToStr(d->QPaquetes.field(QStringLiteral("TotalAportacion")).asCurrency())};
    // PVP is counted per unit and contribution per line. Type 10's two lines give 2 × 2.5 × 2 = 10
    // PVP but only 2 × 1.25 = 2,5 contribution. Type 11's single line gives 5 and 1,25.
    EXPECT_EQ(filas, (QList<QStringList>{{"10", "ORDINARIA", "2", "10", "2,5"}, {"11", "OTRA", "1", "5", "1,25"}}));
    // Shown with the format ",0." (whole numbers, thousands with a point).
    d->QPaquetes.first();
    EXPECT_EQ(d->QPaquetes.field(QStringLiteral("TotalPVP")).displayText(), QStringLiteral("10"));
    EXPECT_EQ(d->QPaquetes.field(QStringLiteral("Recetas")).displayText(), QStringLiteral("2"));
    EXPECT_EQ(d->QPaquetes.field(QStringLiteral("TotalAportacion")).displayFormat(), QStringLiteral(",0."));
    d->QPaquetes.close();

    d->QTotal.open();
    // Over all three lines, 3 × 2.5 × 2 = 15.
    EXPECT_EQ(d->QTotal.field(QStringLiteral("Recetas")).asInt(), 3);
    EXPECT_EQ(d->QTotal.field(QStringLiteral("TotalPVP")).asCurrency(), C("15"));
    d->QTotal.close();

    d->QPCompletos.open();
    // Two rows, matching the two bundles that hold an order 25 line. Type 10's bundle 1 has only
    // order 1.
    EXPECT_EQ(d->QPCompletos.recordCount(), 2);
    d->QPCompletos.close();

    d->QHistorico.setParam(QStringLiteral("nMes"), 200203);
    // The historic batch moves two lines. QRecetas with the same nMes then lists codes 1 and 3,
    // the two lines keyed with Entrega 1.
    EXPECT_EQ(d->BMHistorico.execute(), 2);
    d->QHistorico.close();
    d->QRecetas.setParam(QStringLiteral("nMes"), 200203);
    d->QRecetas.open();
    QList<int> codigos;
    for (d->QRecetas.first(); !d->QRecetas.eof(); d->QRecetas.next())
        codigos << d->QRecetas.field(QStringLiteral("Codigo")).asInteger();
    EXPECT_EQ(codigos, (QList<int>{1, 3}));
    d->QRecetas.close();

    d->QBorrarPaquete.setParam(QStringLiteral("nTipoReceta"), 10);
    d->QBorrarPaquete.setParam(QStringLiteral("nPaquete"), 2);
    // Bundle 2 of type 10 holds a single line, so one row is deleted.
    EXPECT_EQ(d->QBorrarPaquete.execSql(), 1);

    d->QImpreso.setParam(QStringLiteral("sImpreso"), QStringLiteral("R1"));
    d->QImpreso.open();
    // No line was stored with the printed-form value "R1", so the query finds no rows.
    EXPECT_EQ(d->QImpreso.recordCount(), 0);
}

// The logical fields that the grids show read "Sí" and "No".
TEST_F(DatosTest, LogicalFieldsShowSiAndNo)
{
    articulo(1234568, {{"Cicero", true}, {"Facturable", false}});
    tipo(10, {{"PVPRef", true}});
    ASSERT_TRUE(d->Nomenclator.findKey({1234568}));
    EXPECT_EQ(d->Nomenclator.field(QStringLiteral("Cicero")).displayText(), QStringLiteral("Sí"));
    EXPECT_EQ(d->Nomenclator.field(QStringLiteral("Facturable")).displayText(), QStringLiteral("No"));
    ASSERT_TRUE(d->TipoRec.findKey({10}));
    EXPECT_EQ(d->TipoRec.field(QStringLiteral("PVPRef")).displayText(), QStringLiteral("Sí"));
    // Still so after the tables close and open again.
    d->CierraFicheros();
    d->AbreFicheros();
    ASSERT_TRUE(d->Nomenclator.findKey({1234568}));
    EXPECT_EQ(d->Nomenclator.field(QStringLiteral("Cicero")).displayText(), QStringLiteral("Sí"));
}

TEST_F(DatosTest, ASessionThatCannotUseNetShowsItsErrorAndEnds)
{
    // The fixture's module is freed and d cleared before Net is replaced, so this test builds and
    // frees its own module.
    d->Free();
    d = nullptr;
    // Net becomes a plain file, so the session cannot use it as a folder.
    QDir(env.dataDir() + QStringLiteral("Net")).removeRecursively();
    env.writeFile(QStringLiteral("Net"), "not a folder");
    // A fresh application object: a terminated one stays so.
    auto app = std::make_unique<nrv::TApplication>();
    auto* m = new TDatos(nullptr);
    // AfterConstruction shows the session error as its first modal message, terminates the
    // application and leaves the database disconnected.
    m->AfterConstruction();
    ASSERT_FALSE(nrv::ModalScript::Shown().empty());
    EXPECT_TRUE(
        nrv::ModalScript::Shown()[0].text.startsWith(QStringLiteral("Error abriendo sesión de base de datos: ")))
        << nrv::ModalScript::Shown()[0].text.toStdString();
    EXPECT_TRUE(nrv::Application->Terminated());
    EXPECT_FALSE(m->BaseDeDatos.connected());
    m->Free();
}

TEST(Semilla, MakesAReadyDataDirectoryAndRefusesAFilledOne)
{
    nrvtest::TempEnv env;
    const QString dir = env.dataDir() + QStringLiteral("nuevo/");
    // SiembraDatos returns the names of the files it made in the new folder.
    const QStringList hechos = SiembraDatos(dir);
    EXPECT_TRUE(hechos.contains(QStringLiteral("codigos.dat")));
    EXPECT_TRUE(TieneTablas(dir));
    // The catalogue's situations, name and code in pairs.
    ASSERT_TRUE(hechos.contains(QStringLiteral("nrvdatos.ini")));
    const QStringList situaciones =
        nrv::TIniFile(dir + QStringLiteral("nrvdatos.ini")).ReadSectionValues(QStringLiteral("Situacion"));
    QStringList codigos;
    // The section's values alternate a name and a code, starting with a name. Odd positions
    // therefore hold the codes, taken after the '='.
    for (int i = 1; i < situaciones.size(); i += 2)
        codigos << situaciones[i].section(u'=', 1);
    EXPECT_EQ(codigos, (QStringList{"AB", "AG", "BN", "BV"}));
    EXPECT_EQ(situaciones.value(0), QStringLiteral("Nombre1=Situación AB"));
    const nrvtest::Puesto s(dir, QStringLiteral("Prueba"));
    eng::Database& db = *s.db;
    for (const TEstructura& e : Estructuras())
        datostest::expectSoundIn(db, e.fichero);
    // Runs a one-column count and returns its first field as an integer.
    auto cuenta = [&db](const char* sql) {
        eng::Query q(db);
        q.setSql(QString::fromLatin1(sql));
        q.open();
        return q.fieldAt(0).asInt();
    };
    // These are minimum counts for the seeded catalogue and types. The two prescription tables
    // must start empty.
    EXPECT_GE(cuenta("SELECT count(*) FROM Nomenclator"), 30);
    EXPECT_EQ(cuenta("SELECT count(*) FROM Recetas"), 0);
    EXPECT_EQ(cuenta("SELECT count(*) FROM RecetasH"), 0);
    EXPECT_GE(cuenta("SELECT count(*) FROM Tsi"), 3);
    EXPECT_GE(cuenta("SELECT count(*) FROM TipoRec WHERE SnExento"), 1);
    EXPECT_GE(cuenta("SELECT count(*) FROM TipoRec WHERE SnPB"), 1);
    EXPECT_GE(cuenta("SELECT count(*) FROM TipoRec WHERE PVPRef"), 1);
    // At least one seeded type lies in the 110–299 range that EsTipoMutua treats as mutual, and it
    // has both SNTSI and SnNumRec set.
    EXPECT_GE(
        cuenta("SELECT count(*) FROM TipoRec WHERE TipoReceta >= 110 AND TipoReceta < 300 AND SNTSI AND SnNumRec"), 1);
    EXPECT_GE(cuenta("SELECT count(*) FROM TipoRec WHERE AportCicero > 0"), 1);
    EXPECT_GE(cuenta("SELECT count(DISTINCT Familia) FROM Nomenclator"), 3);
    // Every catalogue code carries a valid check digit.
    TDatos m(nullptr);
    eng::Table nom(db, QStringLiteral("nomenclator.DB"));
    nom.open();
    for (nom.first(); !nom.eof(); nom.next())
        EXPECT_TRUE(m.EsCodigoNacional(nom.field(QStringLiteral("Codigo")).asInteger()));
    nom.close();
    db.close();

    QFile especiales(dir + QStringLiteral("codigos.dat"));
    ASSERT_TRUE(especiales.open(QIODevice::ReadOnly));
    const QByteArray antes = especiales.readAll();
    // The special-codes file ends in CRLF. A second seeding of the now filled folder throws, and
    // the file stays byte for byte the same.
    EXPECT_TRUE(antes.endsWith("\r\n"));
    EXPECT_THROW(SiembraDatos(dir), nrv::Exception);
    especiales.close();
    ASSERT_TRUE(especiales.open(QIODevice::ReadOnly));
    EXPECT_EQ(especiales.readAll(), antes);
}

} // namespace

namespace {

TEST_F(DatosTest, ActualizaNomenclatorMergesTheUpdateFileAndDeletesIt)
{
    // Three articles already in the catalogue, which the update file then edits, renames and
    // removes.
    articulo(4000001, {{"PVP", C("10")}, {"PVPRef", C("9")}, {"Nombre", "VIEJO"}});
    articulo(300001, {{"PVP", C("5")}, {"PVPB", C("4")}});
    articulo(4000003, {{"PVP", C("3")}});
    {
        // The update file nomen.db is made with the catalogue's own structure.
        eng::TableDesc desc = BuscaEstructura(QStringLiteral("nomenclator.DB"))->desc;
        eng::Table::create(d->BaseDeDatos, QStringLiteral("nomen.db"), desc);
        eng::Table n(d->BaseDeDatos, QStringLiteral("nomen.db"));
        n.open();
        const std::tuple<int, const char*, const char*> filas[] = {
            {4000001, "NUEVO NOMBRE", "12.5"}, // edited, prices copied
            {300001, "SIN PRECIO", "0"},       // below 400000 with price 0: prices kept
            {4000003, "BORRADO", "-1"},        // removed
            {4000009, "NO ESTABA", "-1"},      // removal of a missing article: nothing
            {4000004, "ALTA", "7"}};           // added
        for (const auto& [codigo, nombre, pvp] : filas) {
            n.append();
            // Each update row carries two units and a withdrawal date. None of them sets PVPB.
            pon(n, {{"Codigo", codigo},
                    {"Nombre", nombre},
                    {"PVP", C(pvp)},
                    {"Envases", 2},
                    {"Fecha retirada", QDate(2030, 1, 1)}});
            n.post();
        }
        n.close();
    }
    // The tables are closed before the merge runs.
    d->CierraFicheros();
    d->ActualizaNomenclator();
    using M = QList<std::pair<QString, QString>>;
    // A single message reports three corrected articles, one of them new, with "Nomenclator" as
    // its caption.
    EXPECT_EQ(
        mensajes(),
        (M{{QStringLiteral("Actualización del Nomenclator completada\r\nSe han corregido 3 articulos\r\n(1 nuevos)"),
            QStringLiteral("Nomenclator")}}));
    EXPECT_FALSE(env.exists(QStringLiteral("nomen.db")));
    d->AbreFicheros();
    QStringList filas;
    for (d->Nomenclator.first(); !d->Nomenclator.eof(); d->Nomenclator.next())
        filas << QStringLiteral("%1 %2 %3 %4")
                     .arg(d->Nomenclator.field(QStringLiteral("Codigo")).asInteger())
                     .arg(d->Nomenclator.field(QStringLiteral("Nombre")).asString(),
                          nrv::CurrToStr(d->Nomenclator.field(QStringLiteral("PVP")).asCurrency()),
                          nrv::CurrToStr(d->Nomenclator.field(QStringLiteral("PVPB")).asCurrency()));
    // 300001 takes its new name but keeps PVP 5 and PVPB 4. 4000001 takes 12,5 with PVPB 0.
    // 4000003 is gone, 4000009 never appears, and 4000004 is added.
    EXPECT_EQ(filas, (QStringList{"300001 SIN PRECIO 5 4", "4000001 NUEVO NOMBRE 12,5 0", "4000004 ALTA 7 0"}));
    ASSERT_TRUE(d->Nomenclator.findKey({4000001}));
    // The withdrawal date is copied from the update row as well.
    EXPECT_EQ(d->Nomenclator.field(QStringLiteral("Fecha retirada")).asDate(), QDate(2030, 1, 1));
    expectSound(QStringLiteral("nomenclator.DB"));
}

} // namespace

namespace {

TEST_F(DatosTest, AnUpdateHeldByAnotherWorkstationIsLeftToItAndCreationGoesOn)
{
    d->Free();
    d = nullptr;
    // A one-line special-codes file is written before the module is built.
    env.writeFile(QStringLiteral("codigos.dat"), "A,5000123,0,0,2,TIRAS,False\r\n");
    const nrvtest::Puesto otra(env.dataDir(), QStringLiteral("Otra"));
    eng::Database& db = *otra.db;
    // The other workstation creates nomen.db and keeps it open while this module starts.
    eng::Table::create(db, QStringLiteral("nomen.db"), BuscaEstructura(QStringLiteral("nomenclator.DB"))->desc);
    eng::Table held(db, QStringLiteral("nomen.db"));
    held.open();

    // The shown list is cleared, so the first entry is this module's warning.
    nrv::ModalScript::ClearShown();
    d = new TDatos(nullptr);
    Datos = d;
    d->AfterConstruction();
    const auto& shown = nrv::ModalScript::Shown();
    ASSERT_GE(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              QStringLiteral("Se está llevando a cabo la actualización del Nomenclator desde otro puesto "
                             "de trabajo.\r\nPor favor espere a que termine."));
    EXPECT_EQ(shown[0].caption, QStringLiteral("Aviso"));
    // Despite the held update, startup goes on. It loads the one special code, sets the currency
    // display format, leaves nomen.db in place and stays connected.
    EXPECT_EQ(d->NumCodigosEspeciales, 1) << "the special codes are loaded all the same";
    EXPECT_EQ(d->Recetas.field(QStringLiteral("PVP")).displayFormat(), QStringLiteral(",0.##"));
    EXPECT_TRUE(env.exists(QStringLiteral("nomen.db")));
    EXPECT_TRUE(d->BaseDeDatos.connected());
}

} // namespace

namespace {

TEST_F(DatosTest, ATableWhoseFieldsDriftedIsRefusedAtOpen)
{
    d->CierraFicheros();
    // tiporec.db is recreated with its last field dropped and its second field resized to 30.
    eng::TableDesc desc = BuscaEstructura(QStringLiteral("tiporec.db"))->desc;
    desc.fields.removeLast();
    desc.fields[1].size = 30;
    eng::Table::create(d->BaseDeDatos, QStringLiteral("tiporec.db"), desc);
    // Opening must throw EDatabaseError with the fixed message. The engine text names the field
    // "Nombre".
    try {
        d->AbreFicheros();
        FAIL() << "opened";
    } catch (const eng::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("La estructura de la tabla tiporec.db no es la esperada"));
        EXPECT_TRUE(e.engineText().contains(QStringLiteral("Nombre"))) << e.engineText().toStdString();
    }
}

} // namespace

// The about box, the special-operations window and its SQL console, opened
// from the main menu, and the comparison options dialog the application
// offers by class name.
#include "app/Acerca.h"
#include "app/Birra.h"
#include "app/ComparaOp.h"
#include "app/Fondo.h"
#include "app/Menu.h"
#include "common/Funciones.h"
#include "data/RejillaEdita.h"

#include "engine/Query.h"
#include "platform/ClassRegistry.h"

#include "tests/data/DatosFixture.h"
#include "tests/support/AplicacionTest.h"
#include "tests/support/Puesto.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <functional>

using namespace nrv;

namespace {

class Especiales : public datostest::DatosTest {
protected:
    void SetUp() override
    {
        nrvtest::NuevaAplicacion();
        DatosTest::SetUp();
        // Every modal is answered with mrOk. A modal form is first shown, enVentana is run on it
        // while it is open, and then the form is closed, so tests act inside the modal windows.
        ModalScript::SetResponder([this](const ModalRequest& r) {
            if (r.kind == ModalKind::Form && enVentana && r.widget) {
                auto* f = static_cast<TForm*>(r.widget);
                f->show();
                enVentana(f);
                f->Close();
            }
            return ModalAnswer{mrOk, QString()};
        });
        // The background form (whose table makes the about box) and the menu;
        // the settings are the fixture's.
        TFondo::SetCreadorConfig([] {});
        Application->CreateForm(Fondo);
        Application->CreateForm(FMenu);
        // Five lines of bundle 1 of type 10, the first three delivered.
        d->Recetas.open();
        // The seeded Entrega values are 1,1,1,0,0, which is kSinCambio; TipoReceta and Orden give
        // kCinco.
        for (int orden = 1; orden <= 5; ++orden) {
            d->Recetas.append();
            d->Recetas.field(QStringLiteral("TipoReceta")).set(10);
            d->Recetas.field(QStringLiteral("Paquete")).set(1);
            d->Recetas.field(QStringLiteral("Orden")).set(orden);
            d->Recetas.field(QStringLiteral("Entrega")).set(orden <= 3 ? 1 : 0);
            d->Recetas.post();
        }
        // Boxes shown during setup are cleared, so each test sees only its own boxes.
        ModalScript::ClearShown();
    }
    void TearDown() override
    {
        delete FMenu.data();
        delete FAcerca.data();
        delete Fondo.data();
        // The empty creator is removed, so later tests make their settings normally.
        TFondo::SetCreadorConfig({});
        DatosTest::TearDown();
    }
    void varios()
    {
        // The SIVarios tool button opens the special-operations window as a modal, so the
        // responder runs enVentana on it.
        auto* b = FMenu->findChild<QToolButton*>(QStringLiteral("SIVarios"));
        ASSERT_NE(b, nullptr);
        b->click();
    }
    // Each row becomes its cells' display text joined with commas, for example "10,1". Without a
    // model, the result is an empty list.
    static QStringList rejilla(QTableView* v)
    {
        QStringList filas;
        if (!v->model())
            return filas;
        for (int r = 0; r < v->model()->rowCount(); ++r) {
            QStringList celdas;
            for (int c = 0; c < v->model()->columnCount(); ++c)
                celdas << v->model()->index(r, c).data().toString();
            filas << celdas.join(QLatin1Char(','));
        }
        return filas;
    }
    // Reads Entrega from each row of Recetas in the table's order.
    QStringList entregas()
    {
        QStringList r;
        for (d->Recetas.first(); !d->Recetas.eof(); d->Recetas.next())
            r << d->Recetas.field(QStringLiteral("Entrega")).asString();
        return r;
    }
    // What a refused statement leaves as it was: the schema of the
    // connection's databases and of the two tables' files, the tables'
    // descriptions, the connection's settings and transaction, and the
    // data directory's files.
    QStringList huella()
    {
        // Attaching by resolved file name gives the schema name under which each table's file is
        // reachable, so that schema can be queried.
        eng::Database& db = d->BaseDeDatos;
        const QString recetas = db.attach(db.resolve(QStringLiteral("recetas.DB")));
        const QString historico = db.attach(db.resolve(QStringLiteral("recetash.db")));
        QStringList consultas;
        for (const QString& e : {QStringLiteral("main"), QStringLiteral("temp"), recetas, historico})
            consultas << QStringLiteral("SELECT type, name, sql FROM %1.sqlite_master ORDER BY name").arg(e)
                      << QStringLiteral("PRAGMA %1.journal_mode").arg(e);
        consultas << QStringLiteral("SELECT v FROM %1._meta").arg(recetas)
                  << QStringLiteral("PRAGMA %1.schema_version").arg(recetas)
                  << QStringLiteral("PRAGMA %1.max_page_count").arg(recetas) << QStringLiteral("SELECT 'A' LIKE 'a'");
        for (const char* p : {"locking_mode", "synchronous", "query_only", "writable_schema", "full_column_names",
                              "busy_timeout", "hard_heap_limit", "temp_store_directory"})
            consultas << QStringLiteral("PRAGMA ") + QLatin1String(p);
        QStringList r;
        for (const QString& c : consultas) {
            eng::Query q(db);
            q.setSql(c);
            q.open();
            for (; !q.eof(); q.next())
                for (int i = 0; i < q.fieldCount(); ++i)
                    r << c + QStringLiteral(": ") + q.fieldAt(i).asString();
        }
        // An empty entry stands for "no transaction", so leaving a transaction open after a
        // statement changes the footprint.
        r << (db.inTransaction() ? QStringLiteral("in a transaction") : QString());
        r << QDir(env.dataDir()).entryList(QDir::Files);
        return r;
    }
    // Runs each statement in the console of one showing of the window; the
    // message each one showed (empty for none).
    QStringList enConsola(const QStringList& sentencias)
    {
        QStringList avisos;
        enVentana = [&](TForm* f) {
            auto* b = static_cast<TBirra*>(f);
            for (const QString& sql : sentencias) {
                ModalScript::ClearShown();
                b->Memo->setPlainText(sql);
                b->ExeSQL->click();
                avisos << (cajas().empty() ? QString() : cajas().front().text);
            }
        };
        varios();
        enVentana = nullptr;
        return avisos;
    }
    // Another workstation's edit of the first or the last line of t, not posted.
    static void editaEnOtroPuesto(eng::Table& t, bool ultima)
    {
        t.open();
        if (ultima)
            t.last();
        else
            t.first();
        t.edit();
        t.field(QStringLiteral("Nombre")).set(QStringLiteral("PUESTO 1"));
    }
    std::vector<ModalRequest> cajas() const
    {
        std::vector<ModalRequest> r;
        for (const ModalRequest& m : ModalScript::Shown())
            if (m.kind == ModalKind::MessageBox)
                r.push_back(m);
        return r;
    }

    // Called by the responder while a modal form is shown; when it is null, modals are only
    // answered.
    std::function<void(TForm*)> enVentana;
};

TEST_F(Especiales, AboutBoxShowsTheVersionAndScrollsOnCredits)
{
    FMenu->Item(QStringLiteral("MAcerca"))->trigger();
    ASSERT_TRUE(FAcerca);
    EXPECT_EQ(FAcerca->Caption(), QStringLiteral("Acerca de Norvela"));
    EXPECT_EQ(FAcerca->Version->text(), VersionAsString());
    EXPECT_EQ(FAcerca->ProductName->text(), QStringLiteral("Norvela"));
    EXPECT_EQ(FAcerca->LVersion->text(), QStringLiteral("Version"));
    EXPECT_TRUE(FAcerca->OKButton->isDefault());
    EXPECT_FALSE(FAcerca->Panel->Activo());

    // Button1 starts the scrolling; waiting for a displacement of at least 2 shows that it keeps
    // moving, not just that it started.
    FAcerca->Button1->click();
    EXPECT_TRUE(FAcerca->Panel->Activo());
    EXPECT_TRUE(QTest::qWaitFor([] { return FAcerca->Panel->Desplazamiento() >= 2; }, 2000));

    // Kept for the next use; a double click on the panel also starts it.
    TFAcerca* antes = FAcerca;
    FMenu->Item(QStringLiteral("MAcerca"))->trigger();
    EXPECT_EQ(FAcerca.data(), antes);
    delete FAcerca.data();
    FMenu->Item(QStringLiteral("MAcerca"))->trigger();
    QTest::mouseDClick(FAcerca->Panel, Qt::LeftButton);
    EXPECT_TRUE(FAcerca->Panel->Activo());
}

// Both windows open in the middle of the screen, at the size they show with.
TEST_F(Especiales, AboutBoxAndSpecialOperationsOpenCentred)
{
    const struct {
        const char* nombre;
        std::function<void()> abre;
    } casos[] = {
        {"special operations", [this] { varios(); }},
        // Last: the menu shown again after it asks this fixture's users file
        // for a login, which ends the application.
        {"about box", [] { FMenu->Item(QStringLiteral("MAcerca"))->trigger(); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        QRect zona, marco;
        // Events are processed first so the window's final placement is applied before its frame
        // is measured.
        enVentana = [&](TForm* f) {
            QApplication::processEvents();
            zona = f->screen()->availableGeometry();
            marco = f->frameGeometry();
        };
        c.abre();
        enVentana = nullptr;
        ASSERT_FALSE(marco.isEmpty()) << "not shown";
        // The centres may differ by one pixel, which allows for rounding with odd sizes.
        EXPECT_LE(std::abs(marco.center().x() - zona.center().x()), 1);
        EXPECT_LE(std::abs(marco.center().y() - zona.center().y()), 1);
    }
}

// The console, statement after statement, in one showing of the window.
struct PasoSql {
    QString sql;
    QStringList filas; // DBGrid1 afterwards
    // A null aviso means no box is expected, and also skips the footprint check; {} in a case
    // gives a null QString.
    QString aviso;     // the message shown ("Error en SQL" and its reason), null for none
};

struct CasoSql {
    const char* nombre;
    std::vector<PasoSql> pasos;
    QStringList entregas; // of Recetas afterwards
};
void PrintTo(const CasoSql& c, std::ostream* os)
{
    *os << c.nombre;
}

class Consola : public Especiales, public ::testing::WithParamInterface<CasoSql> {};

// TipoReceta and Orden of the five seeded rows, as the grid shows them.
const QStringList kCinco = {"10,1", "10,2", "10,3", "10,4", "10,5"};
const QStringList kSinCambio = {"1", "1", "1", "0", "0"};

// A statement that fails changes nothing; a statement that runs is seen
// to have run by the next one.
TEST_P(Consola, RunsOneStatementAtATime)
{
    enVentana = [this](TForm* f) {
        auto* b = static_cast<TBirra*>(f);
        for (const PasoSql& p : GetParam().pasos) {
            SCOPED_TRACE(p.sql.toStdString());
            // The footprint is taken only when a refusal is expected, because a refused statement
            // must leave it exactly as it was.
            const QStringList antes = p.aviso.isNull() ? QStringList() : huella();
            ModalScript::ClearShown();
            b->Memo->setPlainText(p.sql);
            b->ExeSQL->click();
            EXPECT_EQ(rejilla(b->DBGrid1), p.filas);
            QStringList avisos;
            // Only information message boxes are counted, joined with '|', so two boxes for one
            // statement would not match a single expected text.
            for (const ModalRequest& m : ModalScript::Shown())
                if (m.kind == ModalKind::MessageBox && m.icon == ModalIcon::Information)
                    avisos << m.text;
            EXPECT_EQ(avisos.join(u'|').toStdString(), p.aviso.toStdString());
            if (!p.aviso.isNull()) {
                EXPECT_EQ(huella().join(u'\n').toStdString(), antes.join(u'\n').toStdString());
            }
        }
    };
    varios();
    // After the window closes, Entrega shows what the steps really changed, and the recetas file
    // must still be sound.
    EXPECT_EQ(entregas(), GetParam().entregas);
    datostest::expectSoundIn(d->BaseDeDatos, QStringLiteral("recetas.DB"));
}

// Wrong statements show this text alone, with no reason added.
const QString kError = QStringLiteral("Error en SQL");
const QString kEstructura = QStringLiteral(
    "Error en SQL\n\nLa estructura de la tabla recetas es la del programa: no se puede cambiar desde aquí.");
const QString kDescripcion =
    QStringLiteral("Error en SQL\n\nLa descripción de la tabla la lleva el programa: no se puede cambiar desde aquí.");
const QString kIndices = QStringLiteral(
    "Error en SQL\n\nLos índices recetas$... son los del programa: no se pueden crear ni borrar desde aquí.");
const QString kCalcula = QStringLiteral("Error en SQL\n\nUn índice UNIQUE, de una expresión o con WHERE haría fallar "
                                        "las escrituras del programa en recetas: no se puede crear desde aquí.");
const QString kColumna =
    QStringLiteral("Error en SQL\n\nUna columna con CHECK, REFERENCES o calculada haría fallar las "
                   "escrituras del programa en recetas: no se puede añadir desde aquí.");
const QString kTransaccion =
    QStringLiteral("Error en SQL\n\nUna transacción empezada aquí seguiría abierta y bloquearía "
                   "a los demás puestos: no se puede empezar desde aquí.");
const QString kVirtual = QStringLiteral("Error en SQL\n\nLas tablas virtuales leen otros ficheros o hacen fallar al "
                                        "programa al cerrar sus tablas: no se pueden crear desde aquí.");

PasoSql pragma(const char* sql, const char* nombre)
{
    return {QString::fromUtf8(sql),
            {},
            QStringLiteral("Error en SQL\n\nPRAGMA %1 cambiaría cómo trabaja el programa con los ficheros: no se "
                           "puede cambiar desde aquí.")
                .arg(QLatin1String(nombre))};
}

// A step refused because it would create or rename something to the name of one of the program's
// tables.
PasoSql nombre(const char* sql, const char* tabla)
{
    return {QString::fromUtf8(sql),
            {},
            QStringLiteral("Error en SQL\n\n%1 es una tabla del programa: otra tabla o vista con ese nombre "
                           "ocuparía su lugar.")
                .arg(QLatin1String(tabla))};
}

// Amounts read as four implied decimals shown with two: PVP 145420 shows as 14,54. Two rows of two
// packs give 2×145420×2 = 581680, shown as 58,17, and the five rows total 1454200, shown as
// 145,42. PVP*PVP prints unscaled as 21146976400. A semicolon inside a quoted string does not
// count as a second statement.
INSTANTIATE_TEST_SUITE_P(
    Birra, Consola,
    ::testing::Values(
        CasoSql{"SelectFillsTheGrid", {{"SELECT TipoReceta, Orden FROM Recetas", kCinco, {}}}, kSinCambio},
        CasoSql{"UpdateChangesOnceAndEmptiesTheGrid",
                {{"SELECT TipoReceta, Orden FROM Recetas", kCinco, {}},
                 {"UPDATE Recetas SET Entrega=0 WHERE Entrega=1", {}, {}}},
                {"0", "0", "0", "0", "0"}},
        CasoSql{"EngineDialectDelete",
                {{"DELETE Recetas WHERE Orden > 3", {}, {}},
                 {"SELECT TipoReceta, Orden FROM Recetas;", {"10,1", "10,2", "10,3"}, {}}},
                {"1", "1", "1"}},
        CasoSql{"WrongStatementKeepsTheRows",
                {{"SELECT TipoReceta, Orden FROM Recetas WHERE Orden < 3", {"10,1", "10,2"}, {}},
                 {"SELEC x", {"10,1", "10,2"}, kError},
                 {"SELECT Nada FROM Recetas", {"10,1", "10,2"}, kError},
                 {"UPDATE Recetas SET Entrega='x' WHERE Entrega=", {"10,1", "10,2"}, kError}},
                kSinCambio},
        // Amounts as the system prints them, computed ones too.
        CasoSql{"AmountsShowAsPrinted",
                {{"UPDATE Recetas SET PVP = 145420, Envases = 2", {}, {}},
                 {"SELECT TipoReceta, Entrega, count(*), sum(PVP*Envases) FROM Recetas GROUP BY TipoReceta, Entrega",
                  {"10,0,2,58,17", "10,1,3,87,25"},
                  {}},
                 {"SELECT sum(PVP*Envases) AS Total, avg(PVP), max(Envases) FROM Recetas", {"145,42,14,54,2"}, {}},
                 {"SELECT Orden, PVP, PVP * PVP FROM Recetas WHERE Orden = 1", {"1,14,54,21146976400"}, {}}},
                kSinCambio},
        CasoSql{"OneStatementAtATime",
                {{"UPDATE Recetas SET Entrega=2; DELETE FROM Recetas",
                  {},
                  "Error en SQL\n\nSolo se puede ejecutar una sentencia cada vez."},
                 {"SELECT COUNT(*) FROM Recetas WHERE Nombre = 'a;b'", {"0"}, {}}},
                kSinCambio},
        // Any other single statement runs.
        CasoSql{"IndexesColumnsAndTablesOfOnesOwn",
                {{"CREATE INDEX PorNombre ON Recetas (Nombre COLLATE NOCASE, Orden DESC)", {}, {}},
                 {"SELECT count(*) FROM recetas.sqlite_master WHERE name = 'PorNombre'", {"1"}, {}},
                 {"DROP INDEX PorNombre", {}, {}},
                 {"DROP INDEX PorNombre", {}, kError},
                 {"ALTER TABLE Recetas ADD COLUMN Nuevo INTEGER", {}, {}},
                 {"ALTER TABLE Recetas ADD COLUMN Siete INTEGER NOT NULL DEFAULT 7", {}, {}},
                 {"SELECT count(Nuevo), sum(Siete) FROM Recetas", {"0,35"}, {}},
                 {"CREATE TABLE recetas.Otra (a INTEGER)", {}, {}},
                 {"INSERT INTO recetas.Otra VALUES (7)", {}, {}},
                 {"SELECT a FROM recetas.Otra", {"7"}, {}},
                 {"DROP TABLE recetas.Otra", {}, {}},
                 {"CREATE TABLE Mia (a INTEGER)", {}, {}},
                 {"INSERT INTO Mia VALUES (7)", {}, {}},
                 {"ALTER TABLE Mia ADD COLUMN b INTEGER CHECK (b > 0)", {}, {}},
                 {"CREATE UNIQUE INDEX Unica ON Mia (a)", {}, {}},
                 {"ALTER TABLE Mia RENAME TO Tuya", {}, {}},
                 {"SELECT a FROM Tuya", {"7"}, {}},
                 {"UPDATE recetas.sqlite_sequence SET seq = 0", {}, {}},
                 {"SELECT seq FROM recetas.sqlite_sequence", {"0"}, {}}},
                kSinCambio},
        CasoSql{"VacuumAndPragmasThatChangeNothingShared",
                {{"CREATE INDEX PorNombre ON Recetas (Nombre)", {}, {}},
                 {"DROP INDEX PorNombre", {}, {}},
                 {"PRAGMA recetas.freelist_count", {"1"}, {}},
                 {"VACUUM recetas", {}, {}},
                 {"PRAGMA recetas.freelist_count", {"0"}, {}},
                 {"VACUUM", {}, {}},
                 {"PRAGMA journal_mode=DELETE", {"delete"}, {}},
                 {"PRAGMA synchronous=EXTRA", {}, {}},
                 {"PRAGMA synchronous", {"3"}, {}},
                 {"PRAGMA recetas.user_version=3", {}, {}},
                 {"PRAGMA recetas.user_version", {"3"}, {}},
                 {"PRAGMA cache_size=100", {}, {}},
                 {"PRAGMA cache_size", {"100"}, {}},
                 {"PRAGMA quick_check", {"ok"}, {}},
                 {"PRAGMA journal_mode", {"delete"}, {}}},
                kSinCambio},
        // None is open: SQLite says so.
        CasoSql{"EndingATransactionThatIsNotOpen",
                {{"COMMIT", {}, kError}, {"ROLLBACK", {}, kError}, {"RELEASE a", {}, kError}},
                kSinCambio},
        // What changes which files the engine reaches or what code it runs.
        CasoSql{"FilesAndCodeRefused",
                {{"ATTACH 'x.db' AS x",
                  {},
                  "Error en SQL\n\nLas tablas las abre el programa: ATTACH y DETACH no se pueden ejecutar."},
                 {"DETACH recetas",
                  {},
                  "Error en SQL\n\nLas tablas las abre el programa: ATTACH y DETACH no se pueden ejecutar."},
                 {"SELECT load_extension('x')", {}, "Error en SQL\n\nNo se pueden cargar extensiones."},
                 {"VACUUM INTO 'copia.db'",
                  {},
                  "Error en SQL\n\nVACUUM INTO escribiría otro fichero: no se puede ejecutar desde aquí."},
                 {"CREATE TEMP TRIGGER t AFTER INSERT ON Recetas BEGIN UPDATE Recetas SET Envases = 7; END",
                  {},
                  "Error en SQL\n\nUn disparador cambiaría lo que escribe el programa: no se puede crear desde aquí."},
                 {"CREATE TRIGGER recetas.t AFTER UPDATE ON recetas BEGIN SELECT 1; END",
                  {},
                  "Error en SQL\n\nUn disparador cambiaría lo que escribe el programa: no se puede crear desde aquí."},
                 {"CREATE VIRTUAL TABLE temp.v USING fts5(a)", {}, kVirtual},
                 {"CREATE VIRTUAL TABLE recetas.r USING rtree(id, a, b)", {}, kVirtual},
                 pragma("PRAGMA temp_store_directory = '/tmp'", "temp_store_directory")},
                kSinCambio},
        CasoSql{"TransactionsRefused",
                {{"BEGIN", {}, kTransaccion}, {"SAVEPOINT a", {}, kTransaccion}, {"BEGIN IMMEDIATE", {}, kTransaccion}},
                kSinCambio},
        CasoSql{"PragmasThatChangeHowTheFilesAreSharedRefused",
                {pragma("PRAGMA journal_mode=WAL", "journal_mode"),
                 pragma("PRAGMA recetas.journal_mode = 'wal'", "journal_mode"),
                 pragma("PRAGMA journal_mode=OFF", "journal_mode"),
                 pragma("PRAGMA locking_mode=EXCLUSIVE", "locking_mode"),
                 pragma("PRAGMA synchronous=OFF", "synchronous"), pragma("PRAGMA synchronous=1", "synchronous"),
                 pragma("PRAGMA busy_timeout=0", "busy_timeout"), pragma("PRAGMA query_only=ON", "query_only"),
                 pragma("PRAGMA writable_schema=1", "writable_schema"),
                 pragma("PRAGMA case_sensitive_like=true", "case_sensitive_like"),
                 pragma("PRAGMA full_column_names=yes", "full_column_names"),
                 pragma("PRAGMA recetas.schema_version=1", "schema_version"),
                 pragma("PRAGMA recetas.max_page_count=2", "max_page_count"),
                 pragma("PRAGMA hard_heap_limit=100000", "hard_heap_limit")},
                kSinCambio},
        CasoSql{"StructureOfTheProgramsTablesRefused",
                {{"ALTER TABLE Recetas RENAME TO Otra", {}, kEstructura},
                 {"ALTER TABLE Recetas RENAME COLUMN Envases TO Unidades", {}, kEstructura},
                 {"ALTER TABLE Recetas DROP COLUMN Envases", {}, kEstructura},
                 {"DROP TABLE Recetas", {}, kEstructura},
                 {"ALTER TABLE Recetas ADD COLUMN Nuevo INTEGER CHECK (Nombre <> 'X')", {}, kColumna},
                 {"ALTER TABLE Recetas ADD COLUMN Nuevo INTEGER REFERENCES Tsi (Codigo)", {}, kColumna},
                 {"ALTER TABLE Recetas ADD COLUMN Nuevo INTEGER AS (Orden * 2)", {}, kColumna},
                 {"DROP INDEX \"recetas$pk\"", {}, kIndices},
                 {"CREATE INDEX \"recetas$Nombre\" ON Recetas (Nombre)", {}, kIndices},
                 {"CREATE UNIQUE INDEX Unica ON Recetas (Nombre)", {}, kCalcula},
                 {"CREATE INDEX PorNombre ON Recetas (lower(Nombre))", {}, kCalcula},
                 {"CREATE INDEX PorNombre ON Recetas (Nombre) WHERE Entrega = 1", {}, kCalcula},
                 {"DELETE FROM recetas._meta", {}, kDescripcion},
                 {"INSERT INTO recetas._meta VALUES ('otra', 'x')", {}, kDescripcion},
                 {"DROP TABLE recetas._meta", {}, kDescripcion},
                 {"SELECT TipoReceta, Orden FROM Recetas", kCinco, {}}},
                kSinCambio},
        CasoSql{"NamesOfTheProgramsTablesRefused",
                {nombre("CREATE TABLE RecetasH (Mes INTEGER)", "RecetasH"),
                 nombre("CREATE TEMP VIEW Recetas AS SELECT 1 AS Orden", "Recetas"),
                 nombre("CREATE TABLE recetas.recetash (Mes INTEGER)", "recetash"),
                 {"CREATE TABLE Mia (a INTEGER)", {}, {}},
                 nombre("ALTER TABLE Mia RENAME TO \"RecetasH\"", "RecetasH")},
                kSinCambio}),
    [](const ::testing::TestParamInfo<CasoSql>& i) { return std::string(i.param.nombre); });

// A VACUUM of a table's file keeps every row where it was: another
// workstation's edit of a line, held across it, is posted on that line.
TEST_F(Especiales, VacuumKeepsALineAnotherWorkstationIsEditing)
{
    d->RecetasH.open();
    for (int orden = 1; orden <= 6; ++orden) {
        d->RecetasH.append();
        pon(d->RecetasH, {{"Mes", 199901},
                          {"TipoReceta", 10},
                          {"Paquete", 1},
                          {"Orden", orden},
                          {"SOrden", orden},
                          {"Nombre", QStringLiteral("LINEA %1").arg(orden)}});
        d->RecetasH.post();
    }
    ASSERT_TRUE(d->RecetasH.findKey({199901, 10, 1, 2, 2}));
    d->RecetasH.remove();
    nrvtest::Puesto otro(env.dataDir());
    eng::Table t(*otro.db, QStringLiteral("recetash.db"));
    editaEnOtroPuesto(t, true);
    EXPECT_EQ(enConsola({QStringLiteral("VACUUM recetash")}), QStringList{QString()});
    t.post();
    QStringList nombres;
    for (d->RecetasH.first(); !d->RecetasH.eof(); d->RecetasH.next())
        nombres << d->RecetasH.field(QStringLiteral("Nombre")).asString();
    EXPECT_EQ(nombres, (QStringList{"LINEA 1", "LINEA 3", "LINEA 4", "LINEA 5", "PUESTO 1"}));
    datostest::expectSoundIn(d->BaseDeDatos, QStringLiteral("recetash.db"));
}

// The window opens the two tables it shows and closes only those it opened;
// each use makes a fresh window and frees it.
struct CasoTablas {
    const char* nombre;
    bool recetasAbierta, historicoAbierta;
};
void PrintTo(const CasoTablas& c, std::ostream* os)
{
    *os << c.nombre;
}

class TablasBirra : public Especiales, public ::testing::WithParamInterface<CasoTablas> {};

TEST_P(TablasBirra, LeavesEachTableAsItFoundIt)
{
    const CasoTablas& c = GetParam();
    // Recetas is open after the fixture's setup, so it is closed only for the cases that start
    // with it closed.
    if (!c.recetasAbierta)
        d->Recetas.close();
    if (c.historicoAbierta)
        d->RecetasH.open();
    else
        d->RecetasH.close();
    QPointer<TBirra> vista;
    // While the window is up, both tables are open and the grids are filled: five Recetas rows and
    // no rows in the history.
    enVentana = [&](TForm* f) {
        vista = static_cast<TBirra*>(f);
        EXPECT_EQ(f, Birra.data());
        EXPECT_EQ(f->Caption(), QStringLiteral("Operaciones Especiales"));
        EXPECT_TRUE(d->Recetas.active());
        EXPECT_TRUE(d->RecetasH.active());
        EXPECT_EQ(vista->PageControl->tabPosition(), QTabWidget::South);
        QStringList tabs;
        for (int i = 0; i < vista->PageControl->count(); ++i)
            tabs << vista->PageControl->tabText(i);
        EXPECT_EQ(tabs, (QStringList{"Recetas", "Histórico", "SQL"}));
        EXPECT_EQ(vista->DBGrid2->model()->rowCount(), 5);
        EXPECT_EQ(vista->DBGrid2->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("TipoReceta"));
        EXPECT_EQ(vista->DBGrid3->model()->rowCount(), 0);
        EXPECT_TRUE(vista->ExeSQL->isDefault());
    };
    varios();
    // The guarded pointers are null once the modal returns, so the window is freed after each use.
    EXPECT_FALSE(vista) << "freed after the modal";
    EXPECT_FALSE(Birra);
    EXPECT_EQ(d->Recetas.active(), c.recetasAbierta);
    EXPECT_EQ(d->RecetasH.active(), c.historicoAbierta);

    // The next use builds a new window.
    varios();
    EXPECT_FALSE(Birra);
    EXPECT_EQ(d->Recetas.active(), c.recetasAbierta);
}

INSTANTIATE_TEST_SUITE_P(Birra, TablasBirra,
                         ::testing::Values(CasoTablas{"BothClosed", false, false},
                                           CasoTablas{"RecetasOpenByAnEntryWindow", true, false},
                                           CasoTablas{"BothOpen", true, true}),
                         [](const ::testing::TestParamInfo<CasoTablas>& i) { return std::string(i.param.nombre); });

TEST_F(Especiales, NavigatorEditsTheTableDirectly)
{
    enVentana = [this](TForm* f) {
        auto* b = static_cast<TBirra*>(f);
        auto* nav = b->findChild<TNavegador*>(QStringLiteral("DBNavigator1"));
        ASSERT_NE(nav, nullptr);
        // Last and then Delete remove the fifth row through the window, so Entrega loses its final
        // "0".
        nav->Pulsa(TBotonNav::Last);
        nav->Pulsa(TBotonNav::Delete);
        EXPECT_EQ(b->DBGrid2->model()->rowCount(), 4);
        datostest::expectSoundIn(d->BaseDeDatos, QStringLiteral("recetas.DB"));
    };
    varios();
    EXPECT_EQ(entregas(), (QStringList{"1", "1", "1", "0"}));
}

// A line another workstation is editing: the console's writes that would
// touch it change nothing and say why, and that workstation's post then
// stores its own change over the line as it was.
TEST_F(Especiales, ConsoleLeavesALineAnotherWorkstationIsEditing)
{
    // Another workstation holds the first row. The console's update of that row and the DELETE of
    // all rows are both refused; the update of SOrden 2 runs and sets that row's Entrega to 2.
    nrvtest::Puesto otro(env.dataDir());
    eng::Table t(*otro.db, QStringLiteral("recetas.DB"));
    editaEnOtroPuesto(t, false);
    const QStringList avisos = enConsola({QStringLiteral("UPDATE recetas SET Nombre='SQL', PVP=1 WHERE SOrden=1"),
                                          QStringLiteral("DELETE FROM Recetas"),
                                          QStringLiteral("UPDATE Recetas SET Entrega = 2 WHERE SOrden = 2")});
    const QString bloqueo =
        QStringLiteral("Error en SQL\n\nRegistro bloqueado por otro puesto de trabajo.\nTabla: recetas.DB");
    EXPECT_EQ(avisos, (QStringList{bloqueo, bloqueo, QString()}));
    // The post stores the other workstation's name on the first row, and PVP stays null because
    // the console's update never applied.
    t.post();
    EXPECT_EQ(entregas(), (QStringList{"1", "2", "1", "0", "0"}));
    d->Recetas.first();
    EXPECT_EQ(d->Recetas.field(QStringLiteral("Nombre")).asString(), QStringLiteral("PUESTO 1"));
    EXPECT_TRUE(d->Recetas.field(QStringLiteral("PVP")).isNull());
}

TEST(ComparaOp, OfferedByClassNameWithItsOptions)
{
    nrvtest::NuevaAplicacion();
    // The form is created through the class registry by name, with the application as owner, and
    // AfterConstruction is run right after the factory call.
    ComponentFactory crea = GetClass(QStringLiteral("TFComparaOp"));
    ASSERT_NE(crea, nullptr);
    TComponent* c = crea(Application);
    c->AfterConstruction();
    auto* f = dynamic_cast<TFComparaOp*>(c);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), QStringLiteral("Comprueba recetas"));
    QStringList cajas;
    for (QCheckBox* b : f->findChildren<QCheckBox*>())
        cajas << b->objectName() + QLatin1Char('=') + b->text();
    EXPECT_EQ(cajas,
              (QStringList{"chkPrecinto=Precinto", "chkPVP=PVP", "chkAport=Aportación", "chkEnvases=Envases",
                           "chkSinCorrespR=Recetas sin correspondencia", "chkNofacturadoR=Recetas no facturadas",
                           "chkDistNum=Paquetes distinta numeración", "chkSinCorrespP=Paquetes sin correspondencia",
                           "chkNoFacturadoP=Paquetes no facturados", "chkMismoTR=Forzar mismo Tipo Receta"}));
    // Laid out without overlaps: the deviation under every box.
    f->show();
    QApplication::processEvents();
    const QRect error(f->EError->mapTo(f, QPoint()), f->EError->size());
    for (QCheckBox* b : f->findChildren<QCheckBox*>())
        EXPECT_FALSE(QRect(b->mapTo(f, QPoint()), b->size()).intersects(error)) << b->objectName().toStdString();
    f->hide();
    // The value is shown with a dot for thousands and a comma for decimals, so 1234.5 becomes
    // "1.234,5", and "2,75" reads back as 2.75.
    f->SetError(1234.5);
    EXPECT_EQ(f->EError->text(), QStringLiteral("1.234,5"));
    EXPECT_DOUBLE_EQ(f->Error(), 1234.5);
    f->EError->setText(QStringLiteral("2,75"));
    EXPECT_DOUBLE_EQ(f->Error(), 2.75);

    // The responder clicks Cancel and returns the form's own ModalResult, so ShowModal reports
    // mrCancel; Reset puts back the default responder for later tests.
    ModalScript::SetResponder([](const ModalRequest& r) {
        auto* d = static_cast<TFComparaOp*>(r.widget);
        d->BCancela->click();
        return ModalAnswer{d->ModalResult(), QString()};
    });
    EXPECT_EQ(f->ShowModal(), mrCancel);
    c->Free();
    ModalScript::Reset();
}

} // namespace

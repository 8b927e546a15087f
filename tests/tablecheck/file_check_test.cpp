// Table check operations: structure files, check results, rebuild, indexes,
// pack and lock refusals, on Paradox-kind and dBase tables.
#include "engine/Database.h"
#include "engine/DbfFile.h"
#include "engine/DbfIndex.h"
#include "engine/ForeignTables.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "tablecheck/Dbi.h"
#include "tablecheck/FileCheck.h"
#include "tests/support/Puesto.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>

#include <functional>

// GoogleTest finds these printers by argument-dependent lookup in Qt's namespace, so a failed
// EXPECT_EQ on a QString or QByteArray shows the text in quotes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace tavrel;
using eng::FieldDef;
using eng::FieldType;
using eng::IndexDef;
using eng::Value;

namespace {

// A second workstation on the data directory: makes and reads tables.
struct Station : nrvtest::Puesto {
    // Named "Station", with its own session object and its network control directory under dir, so
    // tables are made and read apart from the checker fc.
    explicit Station(const QString& dir) : Puesto(dir, QStringLiteral("Station")) {}

    void create(const QString& name, const eng::TableDesc& d) { eng::Table::create(*db, name, d); }
    // Inserts rows 1 to n, with row(i) giving the values of each, inside one transaction that is
    // committed before the table closes.
    void fill(const QString& name, int n, const std::function<QList<Value>(int)>& row)
    {
        eng::Table t(*db, name);
        t.open();
        eng::Transaction tr(*db);
        for (int i = 1; i <= n; ++i)
            t.insertRow(row(i));
        tr.commit();
        t.close();
    }
    std::vector<eng::Row> rows(const QString& name)
    {
        eng::Table t(*db, name);
        t.open();
        auto r = t.visibleRows();
        t.close();
        return r;
    }
    // Reads the description without opening the table.
    eng::TableDesc describe(const QString& name)
    {
        eng::Table t(*db, name);
        return t.describe();
    }
};

// Five fields and two indexes: the unnamed primary index on Tipo + Paquete and the
// case-insensitive secondary "IDX Nombre". A made structure file writes them as
// "Hoofdkey=2;1+2;[ixPrimary,ixUnique]" and "IDX Nombre=1;3;[ixCaseInsensitive]".
eng::TableDesc recetasDesc()
{
    eng::TableDesc d;
    d.fields = {FieldDef{QStringLiteral("Tipo"), FieldType::SmallInt, 0, false},
                FieldDef{QStringLiteral("Paquete"), FieldType::Integer, 0, false},
                FieldDef{QStringLiteral("Nombre"), FieldType::Text, 80, false},
                FieldDef{QStringLiteral("Importe"), FieldType::Currency, 0, false},
                FieldDef{QStringLiteral("Fecha"), FieldType::Date, 0, false}};
    d.indexes = {IndexDef{QString(), {QStringLiteral("Tipo"), QStringLiteral("Paquete")}, true, true, false, false},
                 IndexDef{QStringLiteral("IDX Nombre"), {QStringLiteral("Nombre")}, false, false, false, true}};
    return d;
}

// Row i: Tipo repeats every 7 rows while Paquete = i keeps the primary key unique, so row 8 has
// Tipo 1. The name is "Paciente i " plus 60 x, which makes rows wide and lets a row's text be
// found in the file. Importe is i * 12345 raw currency and Fecha is 2024-01-01 plus i days. Tests
// match rows back to this function through Paquete.
QList<Value> recetaRow(int i)
{
    return {Value(i % 7), Value(i), Value(QStringLiteral("Paciente %1 ").arg(i) + QString(60, u'x')),
            Value(nrv::Currency::fromRaw(qint64(i) * 12345)), Value(QDate(2024, 1, 1).addDays(i))};
}

// A character code, two numerics (PRECIO with 2 decimals), a date and a memo field; the memo goes
// with the .DBT file that the dBase rebuild test expects a backup of.
QList<eng::DbfField> facarFields()
{
    return {eng::DbfField{QStringLiteral("CODIGO"), 'C', 6, 0}, eng::DbfField{QStringLiteral("UNIDADES"), 'N', 5, 0},
            eng::DbfField{QStringLiteral("PRECIO"), 'N', 10, 2}, eng::DbfField{QStringLiteral("FECHA"), 'D', 8, 0},
            eng::DbfField{QStringLiteral("NOTA"), 'M', 10, 0}};
}

// Writes n records, with CODIGO zero-padded to six digits (7 gives "000007"). It then drops the
// writer before opening the file as a foreign table to add two tags: a unique tag on CODIGO and
// the expression tag FECCOD on DTOS(FECHA)+CODIGO.
void makeDbf(const QString& path, int n)
{
    auto f = eng::DbfFile::create(path, facarFields());
    for (int i = 1; i <= n; ++i)
        f->appendRecord({Value(QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'))), Value(i % 13), Value(i * 1.25),
                         Value(QDate(2023, 5, 1).addDays(i)), Value(QStringLiteral("nota %1").arg(i))});
    f.reset();
    auto b = eng::openForeignTable(path, true);
    b->addIndex(IndexDef{QStringLiteral("CODIGO"), {QStringLiteral("CODIGO")}, false, true, false, false});
    b->addIndex(IndexDef{QStringLiteral("FECCOD"), {QStringLiteral("DTOS(FECHA)+CODIGO")}, false, false, false, false});
}

using nrvtest::readAll;

class FileCheckTest : public nrvtest::EnvTest {
protected:
    // Structure files go to a dbi folder beside the data directory, and XDG_DATA_HOME to a share
    // folder there; the responder answers every dialog at once, so a run never stops on one.
    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", (env.dataDir() + QStringLiteral("../share")).toUtf8());
        QDir().mkpath(env.dataDir() + QStringLiteral("../dbi"));
        QDir().mkpath(env.dataDir() + QStringLiteral("../share"));
        fc.SetStructureDir(env.dataDir() + QStringLiteral("../dbi/"));
        nrv::ModalScript::SetResponder([](const nrv::ModalRequest&) { return nrv::ModalAnswer{1, {}}; });
    }
    // The structure file fc writes for a table base name, in the folder SetUp gave it.
    QString dbi(const QString& base) const { return fc.StructureDir() + base + QStringLiteral(".DBI"); }
    // Texts of dialogs shown with the error icon since the last reset or ClearShown; an empty list
    // means the run reported no error.
    QStringList errorTexts() const
    {
        QStringList out;
        for (const nrv::ModalRequest& r : nrv::ModalScript::Shown())
            if (r.icon == nrv::ModalIcon::Error)
                out << r.text;
        return out;
    }
    void run(const QString& file, bool pack, bool make, bool check, bool empty, bool rebuild, bool indexes, bool regen)
    {
        fc.CheckTableFile(file, pack, nullptr, nullptr, QStringLiteral("Tavrel"), QStringLiteral("1.0.0.0"), make,
                          check, empty, rebuild, indexes, regen);
    }
    TZRN_FileCheck fc;
};

} // namespace

// Each case formats one part of a structure file line, or a file name, and compares it with the
// text the file must hold.
TEST(StructureLines, PartsOfTheFile)
{
    struct Case {
        const char* name;
        std::function<QString()> got;
        QString want;
    };
    DbiIndex none;
    none.fields = {2};
    DbiIndex all;
    // Every flag is set, so FlagsText must list all five in its fixed order.
    all.primary = all.unique = all.descending = all.isExpression = all.caseInsens = true;
    all.fields = {1, 2, 3};
    DbiIndex expr;
    expr.isExpression = true;
    expr.expression = QStringLiteral("DTOS(FECHA)+CODIGO");
    // A Paradox index value is count;fields joined by +;flags, and a dBase tag is
    // expression;count;fields;flags. A backup name is "Old" plus at most the first five letters of
    // the base name, extension kept. A structure file is the base name with .DBI in the structure
    // folder.
    const Case cases[] = {
        {"flags none", [&] { return FlagsText(none); }, QStringLiteral("[]")},
        {"flags all in order", [&] { return FlagsText(all); },
         QStringLiteral("[ixPrimary,ixUnique,ixDescending,ixExPression,ixCaseInsensitive]")},
        {"paradox index", [&] { return ParadoxIndexValue(all); },
         QStringLiteral("3;1+2+3;[ixPrimary,ixUnique,ixDescending,ixExPression,ixCaseInsensitive]")},
        {"dbase field tag", [&] { return DBaseIndexValue(none); }, QStringLiteral(";1;2;[]")},
        {"dbase expression tag", [&] { return DBaseIndexValue(expr); },
         QStringLiteral("DTOS(FECHA)+CODIGO;0;;[ixExPression]")},
        {"text field",
         [] {
             return FieldValue(LogicalField(FieldDef{QStringLiteral("Nombre"), FieldType::Text, 40, false}, 3));
         },
         QStringLiteral("Nombre;1;0;40;0")},
        {"currency",
         [] {
             return FieldValue(LogicalField(FieldDef{QStringLiteral("Imp"), FieldType::Currency, 0, false}, 1));
         },
         QStringLiteral("Imp;7;21;0;0")},
        {"autoinc",
         [] {
             return FieldValue(LogicalField(FieldDef{QStringLiteral("Id"), FieldType::AutoInc, 0, false}, 1));
         },
         QStringLiteral("Id;6;29;0;0")},
        {"dbase numeric",
         [] {
             return FieldValue(LogicalField(eng::DbfField{QStringLiteral("PRECIO"), 'N', 10, 2}, 1));
         },
         QStringLiteral("PRECIO;7;0;10;2")},
        {"backup name", [] { return BackupFileName(QStringLiteral("/d/recetas.DB")); },
         QStringLiteral("/d/Oldrecet.DB")},
        {"backup of a short name", [] { return BackupFileName(QStringLiteral("/d/Tsi.db")); },
         QStringLiteral("/d/OldTsi.db")},
        {"memo name", [] { return DBaseMemoFileName(QStringLiteral("/d/facar.dbf")); }, QStringLiteral("/d/facar.DBT")},
        {"structure file of a dBase table",
         [] { return StructureFileName(QStringLiteral("/p"), QStringLiteral("/d/recetas.DBF")); },
         QStringLiteral("/p/recetas.DBI")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got(), c.want) << c.name;
}

// A given percentage (40) is used as it is. With -1, the number after "Records copied: " is taken
// as records out of count: 5 of 10 gives 50, and 1 of 3 gives 33, rounded down. No number, 0
// copied or a count of 0 gives 100.
TEST(StructureLines, ProgressPosition)
{
    struct Case {
        int pct;
        const char* msg;
        qint64 count;
        int want;
    } cases[] = {
        {40, "", 10, 40},
        {-1, "Records copied: 5", 10, 50},
        {-1, "Records copied: 1", 3, 33},
        {-1, "Records copied: many", 10, 100},
        {-1, "Records copied: 0", 10, 100},
        {-1, "Records copied: 5", 0, 100}, // record count 0
        {-1, "no number", 10, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressPosition(c.pct, QString::fromLatin1(c.msg), c.count), c.want) << c.msg;
}

TEST(StructureLines, ReadingIgnoresFlagOrderAndRefusesShortValues)
{
    nrvtest::TempEnv env;
    const QString path = env.path("t.DBI");
    // Flags in braces, spaced and in any case, still read, and a subtype "x" reads as 0; the IDX
    // line counts 1 field but lists 2+1.
    env.writeFile("t.DBI", "[Velden]\r\n1=Tipo;5;0;0;0\r\n2=Nombre;1;x;40;0\r\n[Indexen]\r\nHoofdkey=1;1;{ixunique "
                           "ixPRIMARY}\r\nIDX=1;2+1;[]\r\n");
    const nrv::TIniFile ini(path);
    const QList<DbiField> f = ReadFields(ini);
    ASSERT_EQ(f.size(), 2);
    EXPECT_EQ(f[1].subType, 0); // not a number reads as 0
    const QList<DbiIndex> i = ReadIndexesParadox(ini);
    ASSERT_EQ(i.size(), 2);
    EXPECT_TRUE(i[0].primary && i[0].unique && !i[0].descending);
    EXPECT_EQ(i[1].fields, QList<int>{2}); // only COUNT fields are taken
    EXPECT_FALSE(i[1].primary || i[1].unique);

    // Each of these must throw EStructureFile instead of reading short or non-numeric items.
    struct Bad {
        const char* name;
        const char* text;
        bool indexes;
    } bad[] = {
        {"too few field items", "[Velden]\r\n1=Tipo;5;0;0\r\n", false},
        {"field number not a number", "[Velden]\r\nuno=Tipo;5;0;0;0\r\n", false},
        {"count not a number", "[Indexen]\r\nHoofdkey=a;1;[]\r\n", true},
        {"more fields counted than listed", "[Indexen]\r\nHoofdkey=3;1+2;[]\r\n", true},
        {"too few index items", "[Indexen]\r\nHoofdkey=1;1\r\n", true},
    };
    for (const Bad& b : bad) {
        env.writeFile("b.DBI", b.text);
        const nrv::TIniFile bi(env.path("b.DBI"));
        if (b.indexes)
            EXPECT_THROW(ReadIndexesParadox(bi), EStructureFile) << b.name;
        else
            EXPECT_THROW(ReadFields(bi), EStructureFile) << b.name;
    }
}

// Makes the structure file and checks that it matches (2). It then builds an empty table at
// another path from that file and makes its structure file again: both files must hold the same
// bytes.
TEST_F(FileCheckTest, StructureFileRoundTrips)
{
    struct Case {
        const char* name;
        QString file;
        std::function<void()> make;
        QByteArray expected; // the start of the structure file
    };
    const Case cases[] = {
        {"paradox-kind", QStringLiteral("recetas.DB"),
         [&] {
             Station s(env.dataDir());
             s.create(QStringLiteral("recetas.DB"), recetasDesc());
             s.fill(QStringLiteral("recetas.DB"), 3, recetaRow);
         },
         "[Versiegegevens]\r\nTavrel=1.0.0.0\r\n[Velden]\r\n1=Tipo;5;0;0;0\r\n2=Paquete;6;0;0;0\r\n3=Nombre;1;0;80;"
         "0\r\n"
         "4=Importe;7;21;0;0\r\n5=Fecha;2;0;0;0\r\n[Indexen]\r\nHoofdkey=2;1+2;[ixPrimary,ixUnique]\r\n"
         "IDX Nombre=1;3;[ixCaseInsensitive]\r\n"},
        {"dbase", QStringLiteral("FACAR.DBF"), [&] { makeDbf(env.path("FACAR.DBF"), 4); },
         "[Versiegegevens]\r\nTavrel=1.0.0.0\r\n[Velden]\r\n1=CODIGO;1;0;6;0\r\n2=UNIDADES;7;0;5;0\r\n3=PRECIO;7;0;10;"
         "2\r\n"
         "4=FECHA;2;0;0;0\r\n5=NOTA;3;22;0;0\r\n[Indexen]\r\nCODIGO=;1;1;[ixUnique]\r\nFECCOD=DTOS(FECHA)+CODIGO;0;;["
         "ixExPression]\r\n"},
    };
    for (const Case& c : cases) {
        c.make();
        const QString table = env.path(c.file);
        const QString base = QFileInfo(c.file).completeBaseName();
        // Only make is on, so the run writes the structure file of the table as it stands.
        run(table, false, true, false, false, false, false, false);
        const QByteArray first = readAll(dbi(base));
        EXPECT_EQ(first, c.expected) << c.name;
        const int check =
            IsDBase(table)
                ? fc.CheckStructureDBase(table, nullptr, QStringLiteral("Tavrel"), QStringLiteral("1.0.0.0"))
                : fc.CheckStructureParadox(table, nullptr, QStringLiteral("Tavrel"), QStringLiteral("1.0.0.0"));
        EXPECT_EQ(check, 2) << c.name;

        // A table made anew from the file describes itself with the same lines.
        QDir().mkpath(env.dataDir() + QStringLiteral("copy"));
        const QString copy = env.dataDir() + QStringLiteral("copy/") + c.file;
        // With empty on and no table at that path, the run creates the table from the structure
        // file.
        run(copy, false, false, false, true, false, false, false);
        ASSERT_TRUE(QFileInfo::exists(copy)) << c.name;
        // The copy has the same base name and so the same structure file; removing it makes the
        // next run write the file from the copy alone.
        QFile::remove(dbi(base));
        run(copy, false, true, false, false, false, false, false);
        EXPECT_EQ(readAll(dbi(base)), first) << c.name;
        EXPECT_TRUE(errorTexts().isEmpty()) << c.name << errorTexts().join(u'|').toStdString();
    }
}

// Results follow what was edited in the structure file. A match gives 2, and field-name case,
// index order and a missing section don't count against it. A difference in indexes alone gives 1,
// and any field difference gives 0.
TEST_F(FileCheckTest, CheckResultsOnChangedStructures)
{
    struct Case {
        const char* name;
        bool dbase;
        std::function<void(nrv::TIniFile&)> edit;
        int want;
    };
    const Case cases[] = {
        {"unchanged", false, [](nrv::TIniFile&) {}, 2},
        {"field name in other case", false, [](nrv::TIniFile& i) { i.WriteString(kVelden, "3", "NOMBRE;1;0;80;0"); },
         2},
        {"field renamed", false, [](nrv::TIniFile& i) { i.WriteString(kVelden, "3", "Apellido;1;0;40;0"); }, 0},
        {"field type changed", false, [](nrv::TIniFile& i) { i.WriteString(kVelden, "2", "Paquete;5;0;0;0"); }, 0},
        {"text size changed", false, [](nrv::TIniFile& i) { i.WriteString(kVelden, "3", "Nombre;1;0;30;0"); }, 0},
        {"field added", false, [](nrv::TIniFile& i) { i.WriteString(kVelden, "6", "Nuevo;4;0;0;0"); }, 0},
        {"index flag changed", false, [](nrv::TIniFile& i) { i.WriteString(kIndexen, "IDX Nombre", "1;3;[ixUnique]"); },
         1},
        {"index missing", false, [](nrv::TIniFile& i) { i.DeleteKey(kIndexen, "IDX Nombre"); }, 1},
        {"indexes in other order", false,
         [](nrv::TIniFile& i) {
             const QString v = i.ReadString(kIndexen, kHoofdkey, {});
             i.DeleteKey(kIndexen, kHoofdkey);
             i.WriteString(kIndexen, kHoofdkey, v);
         },
         2},
        {"no index lines", false, [](nrv::TIniFile& i) { i.EraseSection(kIndexen); }, 2},
        {"no field lines", false, [](nrv::TIniFile& i) { i.EraseSection(kVelden); }, 2},
        {"dbase unchanged", true, [](nrv::TIniFile&) {}, 2},
        {"dbase width changed", true, [](nrv::TIniFile& i) { i.WriteString(kVelden, "3", "PRECIO;7;0;12;2"); }, 0},
        {"dbase tag changed", true, [](nrv::TIniFile& i) { i.WriteString(kIndexen, "CODIGO", ";1;1;[]"); }, 1},
        {"dbase tag expression changed", true,
         [](nrv::TIniFile& i) { i.WriteString(kIndexen, "FECCOD", "CODIGO+DTOS(FECHA);0;;[ixExPression]"); }, 1},
    };
    {
        Station s(env.dataDir());
        s.create(QStringLiteral("recetas.DB"), recetasDesc());
    }
    makeDbf(env.path("FACAR.DBF"), 2);
    for (const Case& c : cases) {
        const QString table = env.path(c.dbase ? "FACAR.DBF" : "recetas.DB");
        // Make runs again in each case, so every edit starts from the table's own structure.
        run(table, false, true, false, false, false, false, false);
        {
            nrv::TIniFile ini(fc.StructureFile(table));
            c.edit(ini);
            ini.UpdateFile();
        }
        const int got =
            c.dbase ? fc.CheckStructureDBase(table, nullptr, QStringLiteral("Tavrel"), QStringLiteral("2.0.0.0"))
                    : fc.CheckStructureParadox(table, nullptr, QStringLiteral("Tavrel"), QStringLiteral("2.0.0.0"));
        EXPECT_EQ(got, c.want) << c.name;
        // The version entry is written first.
        EXPECT_EQ(nrv::TIniFile(fc.StructureFile(table)).ReadString(kVersie, QStringLiteral("Tavrel"), {}),
                  QStringLiteral("2.0.0.0"))
            << c.name;
        fc.CloseDatabases();
    }
    // A table without its primary index has no index file: 1.
    {
        Station s(env.dataDir());
        eng::TableDesc d = recetasDesc();
        d.indexes.clear();
        s.create(QStringLiteral("sinidx.DB"), d);
    }
    const QString table = env.path("sinidx.DB");
    run(table, false, true, false, false, false, false, false);
    {
        nrv::TIniFile ini(fc.StructureFile(table));
        EXPECT_FALSE(ini.SectionExists(kIndexen));
        // A primary key line that the table lacks is an index difference only.
        ini.WriteString(kIndexen, kHoofdkey, "1;1;[ixPrimary]");
        ini.UpdateFile();
    }
    EXPECT_EQ(fc.CheckStructureParadox(table, nullptr, {}, {}), 1);
    // A missing table gives 2 and writes nothing.
    EXPECT_EQ(fc.CheckStructureParadox(env.path("nada.DB"), nullptr, QStringLiteral("Tavrel"), QStringLiteral("1")), 2);
    EXPECT_FALSE(QFileInfo::exists(dbi(QStringLiteral("nada"))));
}

TEST_F(FileCheckTest, CheckRunRepairsWhatDiffers)
{
    {
        Station s(env.dataDir());
        s.create(QStringLiteral("recetas.DB"), recetasDesc());
        s.fill(QStringLiteral("recetas.DB"), 20, recetaRow);
    }
    const QString table = env.path("recetas.DB");
    run(table, false, true, false, false, false, false, false);
    {
        // The structure drops Fecha, adds Nuevo and makes the name index unique.
        nrv::TIniFile ini(fc.StructureFile(table));
        ini.EraseSection(kVelden);
        ini.WriteString(kVelden, "1", "Tipo;5;0;0;0");
        ini.WriteString(kVelden, "2", "Paquete;6;0;0;0");
        ini.WriteString(kVelden, "3", "Nombre;1;0;80;0");
        ini.WriteString(kVelden, "4", "Importe;7;21;0;0");
        ini.WriteString(kVelden, "5", "Nuevo;4;0;0;0");
        ini.WriteString(kIndexen, "IDX Nombre", "1;3;[ixUnique,ixCaseInsensitive]");
        ini.UpdateFile();
    }
    // An old backup goes to the trash; a file of another kind named like it stays.
    env.writeFile("Oldrecet.DB", "old backup");
    env.writeFile("Oldrecet.txt", "notes");
    // With check on, the field differences lead to a rebuild to the edited structure, and the
    // backup name receives a fresh copy.
    run(table, false, false, true, false, false, false, false);
    EXPECT_TRUE(errorTexts().isEmpty()) << errorTexts().join(u'|').toStdString();
    EXPECT_EQ(env.readFile("Oldrecet.txt"), QByteArray("notes"));
    // The backup file was replaced; Oldrecet.txt shares the name but not the .DB extension, so it
    // stays.
    EXPECT_NE(env.readFile("Oldrecet.DB"), QByteArray("old backup"));
    EXPECT_EQ(fc.CheckStructureParadox(table, nullptr, {}, {}), 2);
    fc.CloseDatabases();
    Station s(env.dataDir());
    const eng::TableDesc d = s.describe(QStringLiteral("recetas.DB"));
    ASSERT_EQ(d.fields.size(), 5);
    EXPECT_EQ(d.fields[4].name, QStringLiteral("Nuevo"));
    const auto rows = s.rows(QStringLiteral("recetas.DB"));
    ASSERT_EQ(rows.size(), 20u);
    for (const eng::Row& r : rows) {
        // Each row is matched to its source through Paquete, since order is not relied on. The
        // four kept fields keep their values, and Nuevo, now at position 4, is null.
        const QList<Value> want = recetaRow(int(r.values[1].toInt()));
        EXPECT_EQ(r.values[2].toString(), want[2].toString());
        EXPECT_EQ(r.values[3].toCurrency(), want[3].toCurrency());
        EXPECT_TRUE(r.values[4].isNull());
    }
    EXPECT_TRUE(QFileInfo::exists(env.path("Oldrecet.DB")));
    EXPECT_TRUE(s.db->checkIntegrity(table).isEmpty());
}

TEST_F(FileCheckTest, RebuildRecoversReadableRowsOfADamagedFile)
{
    // 3000 wide rows make the table span more than 40 pages of 4096 bytes, so losing one leaf
    // costs well under a tenth of the rows.
    const int n = 3000;
    {
        Station s(env.dataDir());
        s.create(QStringLiteral("recetas.DB"), recetasDesc());
        s.fill(QStringLiteral("recetas.DB"), n, recetaRow);
    }
    const QString table = env.path("recetas.DB");
    run(table, false, true, false, false, false, false, false);
    fc.CloseDatabases();
    // Garbage over every page holding row 1500 (a leaf of the table and
    // one of the name index).
    {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        ASSERT_GT(bytes.size() / 4096, 40);
        int hit = 0;
        // Every 4096-byte page where row 1500's name appears is overwritten with 0x5a bytes; pages
        // 0 to 2 must not be among them.
        for (qsizetype at = bytes.indexOf("Paciente 1500 x"); at >= 0; at = bytes.indexOf("Paciente 1500 x", at + 1)) {
            const qint64 page = at / 4096;
            ASSERT_GT(page, 2);
            f.seek(page * 4096);
            f.write(QByteArray(4096, '\x5a'));
            ++hit;
        }
        ASSERT_GE(hit, 1);
    }
    {
        Station s(env.dataDir());
        QStringList problems;
        try {
            // A damaged file may be reported as a list of problems or as a thrown error; either
            // counts as found.
            problems = s.db->checkIntegrity(table);
        } catch (const eng::EDatabaseError& e) {
            problems << e.Message();
        }
        EXPECT_FALSE(problems.isEmpty());
    }
    // Rebuild only: the readable rows go into a new file, and the old file remains as Oldrecet.DB.
    run(table, false, false, false, false, true, false, false);
    EXPECT_TRUE(errorTexts().isEmpty()) << errorTexts().join(u'|').toStdString();
    fc.CloseDatabases();
    EXPECT_TRUE(QFileInfo::exists(env.path("Oldrecet.DB")));
    Station s(env.dataDir());
    EXPECT_TRUE(s.db->checkIntegrity(table).isEmpty());
    const auto rows = s.rows(QStringLiteral("recetas.DB"));
    // More than 2700 of the 3000 rows must survive.
    EXPECT_GT(rows.size(), size_t(n * 9 / 10));
    EXPECT_LT(rows.size(), size_t(n)); // the rows of the damaged leaf are gone
    for (const eng::Row& r : rows) {
        const QList<Value> want = recetaRow(int(r.values[1].toInt()));
        ASSERT_EQ(r.values[2].toString(), want[2].toString());
        ASSERT_EQ(r.values[4].toDate(), want[4].toDate());
    }
    // The indexes are back as described.
    EXPECT_EQ(s.describe(QStringLiteral("recetas.DB")).indexes.size(), 2);
}

TEST_F(FileCheckTest, FailedRebuildsKeepTheOriginal)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString errorStart;
    };
    const QString table = env.path("recetas.DB");
    // The first case adds a unique index on Tipo, which repeats every 7 rows, so the copy hits a
    // key violation. The second puts a folder where the backup file goes, so renaming to the
    // backup name fails.
    const Case cases[] = {
        {"key violation during the copy",
         [&] {
             nrv::TIniFile ini(fc.StructureFile(table));
             ini.WriteString(kIndexen, "IDX Tipo", "1;1;[ixUnique]");
             ini.UpdateFile();
         },
         QStringLiteral("Rebuilding ")},
        {"backup name taken by a folder", [&] { QDir().mkpath(env.path("Oldrecet.DB")); },
         QStringLiteral("Error renaming ")},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh 30-row table with no backup file or folder left by the
        // case before.
        QFile::remove(table);
        QDir(env.path("Oldrecet.DB")).removeRecursively();
        QFile::remove(env.path("Oldrecet.DB"));
        {
            Station s(env.dataDir());
            s.create(QStringLiteral("recetas.DB"), recetasDesc());
            s.fill(QStringLiteral("recetas.DB"), 30, recetaRow);
        }
        run(table, false, true, false, false, false, false, false);
        c.prepare();
        const QByteArray before = readAll(table);
        // Only dialogs shown by this rebuild count.
        nrv::ModalScript::ClearShown();
        // Failure shows as a false return plus an error dialog; an exception here would fail the
        // test.
        EXPECT_FALSE(fc.RebuildTableParadox(table, nullptr, nullptr)) << c.name;
        fc.CloseDatabases();
        const QStringList errors = errorTexts();
        ASSERT_FALSE(errors.isEmpty()) << c.name;
        EXPECT_TRUE(errors.last().startsWith(c.errorStart)) << c.name << errors.join(u'|').toStdString();
        // The failed rebuild leaves the table's bytes as they were and no backup file; the second
        // case's folder is not a file.
        EXPECT_EQ(readAll(table), before) << c.name;
        EXPECT_FALSE(QFileInfo(env.path("Oldrecet.DB")).isFile()) << c.name;
        Station s(env.dataDir());
        EXPECT_EQ(s.rows(QStringLiteral("recetas.DB")).size(), 30u) << c.name;
    }
}

TEST_F(FileCheckTest, DamagedStructureFileSkipsThatTableOnly)
{
    {
        Station s(env.dataDir());
        s.create(QStringLiteral("a.DB"), recetasDesc());
        s.create(QStringLiteral("b.DB"), recetasDesc());
        s.fill(QStringLiteral("a.DB"), 5, recetaRow);
        s.fill(QStringLiteral("b.DB"), 5, recetaRow);
    }
    // The wildcard makes structure files for a.DB and b.DB in one run.
    run(env.path("*.DB"), false, true, false, false, false, false, false);
    // a.DBI gets a field line with too few items and a non-numeric index count, both of which
    // reading refuses.
    env.writeFile("../dbi/a.DBI", "[Velden]\r\n1=Tipo;5;0\r\n[Indexen]\r\nHoofdkey=x;1;[]\r\n");
    {
        nrv::TIniFile ini(dbi(QStringLiteral("b")));
        // b's name index loses its case-insensitive flag, which the indexes flag then applies to
        // the table.
        ini.WriteString(kIndexen, "IDX Nombre", "1;3;[]");
        ini.UpdateFile();
    }
    const QByteArray a = readAll(env.path("a.DB"));
    // Empty and indexes are on over both tables. a is skipped with one error naming its structure
    // file and keeps its bytes, while b is processed.
    run(env.path("*.DB"), false, false, false, true, false, true, false);
    const QStringList errors = errorTexts();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("a.DBI"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("is skipped"))) << errors[0].toStdString();
    fc.CloseDatabases();
    EXPECT_EQ(readAll(env.path("a.DB")), a);
    Station s(env.dataDir());
    // b was emptied and its indexes made from its structure file.
    EXPECT_TRUE(s.rows(QStringLiteral("b.DB")).empty());
    const auto idx = s.describe(QStringLiteral("b.DB")).indexes;
    ASSERT_EQ(idx.size(), 2);
    // The second index is IDX Nombre, made without the case-insensitive flag, as b.DBI now says.
    EXPECT_FALSE(idx[1].caseInsens);
}

// Pack must shrink what the file stores and keep the live rows with their indexes. That leaves 100
// of 2000 Paradox-kind rows (Paquete up to 100) and 10 of 50 dBase records (11 to 50 marked
// deleted).
TEST_F(FileCheckTest, PackKeepsLiveRows)
{
    struct Case {
        const char* name;
        QString file;
        std::function<void()> make;
        std::function<qint64()> stored; // records or bytes the file holds
        qint64 live;
    };
    const Case cases[] = {
        {"paradox-kind", QStringLiteral("recetas.DB"),
         [&] {
             Station s(env.dataDir());
             s.create(QStringLiteral("recetas.DB"), recetasDesc());
             s.fill(QStringLiteral("recetas.DB"), 2000, recetaRow);
             eng::Table t(*s.db, QStringLiteral("recetas.DB"));
             t.open();
             eng::Transaction tr(*s.db);
             t.first();
             while (!t.eof())
                 if (t.field(QStringLiteral("Paquete")).asInt() > 100)
                     t.remove();
                 else
                     t.next();
             tr.commit();
             t.close();
         },
         [&] { return QFileInfo(env.path("recetas.DB")).size(); }, 100},
        {"dbase", QStringLiteral("FACAR.DBF"),
         [&] {
             makeDbf(env.path("FACAR.DBF"), 50);
             auto f = eng::DbfFile::open(env.path("FACAR.DBF"), false);
             for (quint32 r = 11; r <= 50; ++r)
                 f->setDeleted(r, true);
         },
         [&] { return qint64(eng::DbfFile::open(env.path("FACAR.DBF"), true)->recordCount()); }, 10},
    };
    for (const Case& c : cases) {
        c.make();
        // The stored amount is the file's byte size for the Paradox-kind table and the record
        // count for dBase, whose deleted records stay counted until packed.
        const qint64 before = c.stored();
        run(env.path(c.file), true, false, false, false, false, false, false);
        fc.CloseDatabases();
        EXPECT_LT(c.stored(), before) << c.name;
        Station s(env.dataDir());
        const auto rows = s.rows(c.file);
        EXPECT_EQ(qint64(rows.size()), c.live) << c.name;
        // For the Paradox-kind table the integrity check must come back clean; for dBase both tags
        // must still be there.
        if (c.file.endsWith(QLatin1String(".DB")))
            EXPECT_TRUE(s.db->checkIntegrity(env.path(c.file)).isEmpty());
        else
            EXPECT_EQ(eng::DbfTags::load(env.path(c.file)).size(), 2) << c.name;
    }
}

TEST_F(FileCheckTest, RunRefusedWhereAnotherSessionHoldsTheTable)
{
    struct Case {
        const char* name;
        bool pack, empty, rebuild, indexes, regen;
    } cases[] = {
        {"pack", true, false, false, false, false},
        {"regenerate indexes", false, false, false, false, true},
        {"indexes from structure", false, false, false, true, false},
        {"rebuild", false, false, true, false, false},
        {"empty and rebuild", false, true, false, false, false},
    };
    {
        Station s(env.dataDir());
        s.create(QStringLiteral("recetas.DB"), recetasDesc());
        s.fill(QStringLiteral("recetas.DB"), 10, recetaRow);
    }
    makeDbf(env.path("FACAR.DBF"), 5);
    // "*.DB*" matches recetas.DB and FACAR.DBF, so both get structure files before any case runs.
    run(env.path("*.DB*"), false, true, false, false, false, false, false);
    fc.CloseDatabases();
    for (const QString& file : {QStringLiteral("recetas.DB"), QStringLiteral("FACAR.DBF")}) {
        Station other(env.dataDir());
        // Another workstation keeps the table open through every case of this file.
        eng::Table held(*other.db, file);
        held.open();
        const QByteArray before = readAll(env.path(file));
        for (const Case& c : cases) {
            try {
                // Each destructive run must throw TableBusy, leaving the bytes as they were, with
                // no backup file and no error dialog.
                run(env.path(file), c.pack, false, false, c.empty, c.rebuild, c.indexes, c.regen);
                ADD_FAILURE() << c.name << " ran on a table in use";
            } catch (const eng::EDatabaseError& e) {
                EXPECT_EQ(e.kind(), eng::ErrKind::TableBusy) << c.name << " " << e.what();
            }
            EXPECT_EQ(readAll(env.path(file)), before) << c.name;
            EXPECT_FALSE(QFileInfo::exists(BackupFileName(env.path(file)))) << c.name;
        }
        EXPECT_TRUE(errorTexts().isEmpty());
        held.close();
    }
}

TEST_F(FileCheckTest, DBaseRebuildKeepsDataMemosAndBackups)
{
    const QString table = env.path("FACAR.DBF");
    makeDbf(table, 20);
    run(table, false, true, false, false, false, false, false);
    {
        // UNIDADES goes, PRECIO widens; the tags stay as they were.
        nrv::TIniFile ini(fc.StructureFile(table));
        ini.EraseSection(kVelden);
        ini.WriteString(kVelden, "1", "CODIGO;1;0;6;0");
        ini.WriteString(kVelden, "2", "PRECIO;7;0;12;2");
        ini.WriteString(kVelden, "3", "FECHA;2;0;0;0");
        ini.WriteString(kVelden, "4", "NOTA;3;22;0;0");
        ini.UpdateFile();
    }
    // Check sees the field differences and rebuilds, backing up both the .DBF and its memo .DBT.
    run(table, false, false, true, false, false, false, false);
    EXPECT_TRUE(errorTexts().isEmpty()) << errorTexts().join(u'|').toStdString();
    fc.CloseDatabases();
    EXPECT_TRUE(env.exists("OldFACAR.DBF"));
    EXPECT_TRUE(env.exists("OldFACAR.DBT"));
    EXPECT_EQ(fc.CheckStructureDBase(table, nullptr, {}, {}), 2);
    auto f = eng::DbfFile::open(table, true);
    // UNIDADES is gone, so there are four fields, the second being PRECIO at width 12.
    ASSERT_EQ(f->fields().size(), 4);
    EXPECT_EQ(f->fields()[1].length, 12);
    ASSERT_EQ(f->recordCount(), 20u);
    for (quint32 r = 1; r <= 20; ++r) {
        // PRECIO keeps r * 1.25 in its wider column, and NOTA, now at position 3, keeps its memo
        // text.
        const QList<Value> v = f->readRecord(r);
        EXPECT_EQ(v[0].toString(), QStringLiteral("%1").arg(r, 6, 10, QLatin1Char('0')));
        EXPECT_DOUBLE_EQ(v[1].toDouble(), r * 1.25);
        EXPECT_EQ(v[3].toString(), QStringLiteral("nota %1").arg(r));
    }
    EXPECT_EQ(eng::DbfTags::load(table).size(), 2);
}

TEST_F(FileCheckTest, ProgressMovesTheBarAndChainsToTheCallbackBefore)
{
    {
        Station s(env.dataDir());
        s.create(QStringLiteral("recetas.DB"), recetasDesc());
        s.fill(QStringLiteral("recetas.DB"), 600, recetaRow);
    }
    const QString table = env.path("recetas.DB");
    run(table, false, true, false, false, false, false, false);
    QList<int> before;
    // Installed on fc's session before the rebuild. Each message becomes a bar position out of 600
    // records, so the last record copied gives 100.
    eng::ProgressFn mine = [&](int pct, const QString& msg, quint32) {
        before << ProgressPosition(pct, msg, 600);
        return true;
    };
    fc.session().setProgress(mine);
    QProgressBar bar;
    bar.setRange(0, 100);
    // Rebuild with a bar: progress goes to the bar and on to the callback installed before.
    EXPECT_TRUE(fc.RebuildTableParadox(table, nullptr, &bar));
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(before.last(), 100); // the last record copied
    EXPECT_EQ(bar.value(), 100);
    // The callback installed before is back.
    before.clear();
    // Only the earlier callback answers now: 300 of 600 records gives 50.
    fc.session().progress(-1, QStringLiteral("x: 300"), 0);
    EXPECT_EQ(before, QList<int>{50});
}

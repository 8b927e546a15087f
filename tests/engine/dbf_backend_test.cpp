// The foreign-format backends: format choice, key-ordered scans against a
// reference model, writes, unique tags, read-only Paradox tables.
#include "engine/DbfFile.h"
#include "engine/DbfIndex.h"
#include "engine/ForeignTables.h"

#include "tests/support/TestEnv.h"

#include <QFile>
#include <QRandomGenerator>

#include <map>
#include <set>

using namespace eng;

using DbfBackendTest = nrvtest::EnvTest;

namespace {

using nrvtest::readAll;

// Collects the row ids of a scan result in the order returned, so a scan can be compared with a
// list of expected ids.
std::vector<RowId> ids(const std::vector<Row>& rows)
{
    std::vector<RowId> out;
    for (const Row& r : rows)
        out.push_back(r.id);
    return out;
}

// Every row in the order of index, walked one step at a time from the start.
std::vector<RowId> walk(TableBackend& b, const QString& index, bool forward, const QStringList& keyFields)
{
    // Each key name is looked up case-insensitively among the backend's fields. A name that
    // matches no field, such as the expression of a tag in ExpressionTags, adds no position, so
    // the resume key then holds only the row id.
    const QList<FieldDef> fs = b.fields();
    QList<int> keyNos;
    for (const QString& k : keyFields)
        for (int i = 0; i < fs.size(); ++i)
            if (fs[i].name.compare(k, Qt::CaseInsensitive) == 0)
                keyNos << i;
    std::vector<RowId> out;
    ScanSpec s;
    s.index = index;
    s.forward = forward;
    // Each step scans from the last row seen and keeps only the first row returned, so the walk
    // checks positioning as well as order. A scan that keeps giving rows fails the test after
    // 100000 steps instead of looping forever.
    for (int guard = 0; guard < 100000; ++guard) {
        const std::vector<Row> r = b.scan(s);
        if (r.empty())
            return out;
        out.push_back(r[0].id);
        // The next start is the key values of the row just taken plus its id, and the id tells
        // apart rows with equal keys. inclusive false makes the next scan begin strictly after
        // that row.
        KeyPos p;
        for (int n : keyNos)
            p.key << r[0].values[n];
        p.id = r[0].id;
        s.from = p;
        s.inclusive = false;
    }
    ADD_FAILURE() << "the walk does not end";
    return out;
}

} // namespace

// The backend kind follows the bytes, not the extension. recetas.DB with an SQLite header, a plain
// text file and a missing path all give null, meaning no foreign table, while the dBase and
// Paradox fixtures give their type names.
TEST_F(DbfBackendTest, FormatChosenByContent)
{
    const QString dbf = nrvtest::copyFixture(QStringLiteral("dbase/FACAR.DBF"), env.dataDir());
    const QString px = nrvtest::copyFixture(QStringLiteral("paradox/nomen.db"), env.dataDir());
    // The 16 bytes are the SQLite header string with its terminating zero, followed by 100 zero
    // bytes.
    env.writeFile(QStringLiteral("recetas.DB"), QByteArray("SQLite format 3\0", 16) + QByteArray(100, '\0'));
    env.writeFile(QStringLiteral("texto.db"), QByteArray("just some text, not a table at all"));
    const struct {
        QString path;
        const char* type;
    } cases[] = {
        {dbf, "DBASE"},
        {px, "PARADOX"},
        {env.path(QStringLiteral("recetas.DB")), nullptr},
        {env.path(QStringLiteral("texto.db")), nullptr},
        {env.path(QStringLiteral("missing.db")), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        auto b = openForeignTable(c.path, false);
        if (!c.type) {
            EXPECT_EQ(b, nullptr);
            continue;
        }
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->tableType(), QLatin1String(c.type));
    }
    // A damaged dBase file is an engine error, not "some other format".
    env.writeFile(QStringLiteral("ROTA.DBF"), readAll(dbf).left(200));
    EXPECT_THROW(openForeignTable(env.path(QStringLiteral("ROTA.DBF")), false), EDatabaseError);
}

TEST_F(DbfBackendTest, DeletedRecordsAreNotRows)
{
    auto b = openForeignTable(nrvtest::copyFixture(QStringLiteral("dbase/FACAR.DBF"), env.dataDir()), false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->count({}, {}), 5);
    // With no index and no key fields the walk resumes by id alone, giving record order forwards
    // and its reverse backwards.
    EXPECT_EQ(walk(*b, {}, true, {}), (std::vector<RowId>{1, 2, 3, 4, 5}));
    EXPECT_EQ(walk(*b, {}, false, {}), (std::vector<RowId>{5, 4, 3, 2, 1}));
    EXPECT_FALSE(b->read(6).has_value());
    EXPECT_TRUE(b->read(5).has_value());
    // A dBase file with no tag added lists no indexes.
    EXPECT_TRUE(b->indexes().isEmpty());
    const QList<FieldDef> f = b->fields();
    EXPECT_EQ(f[0].type, FieldType::SmallInt);
    EXPECT_EQ(f[1].type, FieldType::Text);
    EXPECT_EQ(f[1].size, 4);
    EXPECT_EQ(f[4].type, FieldType::Float);
}

TEST_F(DbfBackendTest, ParadoxIsReadOnly)
{
    const QString path = nrvtest::copyFixture(QStringLiteral("paradox/nomen.db"), env.dataDir());
    const QByteArray before = readAll(path);
    // The table is opened with the same true flag that WritesAndUniqueTags uses for writing, and
    // the Paradox table must still report itself read-only.
    auto b = openForeignTable(path, true);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isReadOnly());
    EXPECT_EQ(b->count({}, {}), 4);
    EXPECT_EQ(b->read(3)->values[1].toString(), QStringLiteral("ESPAÑA PEDIÁTRICO JARABE 100ML"));
    const QList<Value> row = b->read(1)->values;
    // Every change, to rows or to indexes, must fail with a State error naming read-only. The byte
    // comparison at the end shows that none of them touched the file.
    const std::function<void()> writes[] = {
        [&] { b->insert(row); },
        [&] { b->update(1, row); },
        [&] { b->remove(1); },
        [&] {
            b->addIndex(IndexDef{QStringLiteral("X"), {QStringLiteral("Nombre")}});
        },
        [&] { b->deleteIndex(QStringLiteral("X")); },
        [&] { b->regenerateIndexes(); },
        [&] { b->pack(); },
    };
    for (const auto& w : writes) {
        try {
            w();
            // Reached only when the call returned without throwing.
            ADD_FAILURE() << "write accepted";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.kind(), ErrKind::State);
            EXPECT_TRUE(e.Message().contains(QLatin1String("read-only")));
        }
    }
    EXPECT_EQ(readAll(path), before);
}

// Writes through the backend land in the file as dBase records; unique tags
// refuse duplicates with KeyViolation and leave the file unchanged.
TEST_F(DbfBackendTest, WritesAndUniqueTags)
{
    const QString path = nrvtest::copyFixture(QStringLiteral("dbase/FACRE.DBF"), env.dataDir());
    auto b = openForeignTable(path, true);
    // Adds a unique two-field tag. Adding it sets the header's index flag, seen through a fresh
    // DbfFile open, and it is then the only index listed.
    b->addIndex(
        IndexDef{QStringLiteral("GRUPO"), {QStringLiteral("FACARPERIO"), QStringLiteral("FACARNGRUP")}, false, true});
    EXPECT_TRUE(DbfFile::open(path, true)->hasIndexFlag());
    EXPECT_EQ(b->indexes().size(), 1);

    // Record 1's own values repeat its key under the unique tag, so inserting them must raise
    // KeyViolation. The catch rethrows so that EXPECT_THROW still sees the exception, and the file
    // keeps its 4 records.
    QList<Value> row = b->read(1)->values;
    EXPECT_THROW(
        {
            try {
                b->insert(row);
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.kind(), ErrKind::KeyViolation);
                throw;
            }
        },
        EDatabaseError);
    EXPECT_EQ(DbfFile::open(path, true)->recordCount(), 4u);

    // A new value in the first field gives a key not yet present, so the row is accepted and
    // appended as record 5.
    row[0] = Value(QStringLiteral("0009"));
    row[3] = Value(QStringLiteral("NUEVA"));
    const RowId id = b->insert(row);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(DbfFile::open(path, true)->readValue(5, 3).toString(), QStringLiteral("NUEVA"));
    // Edit into a duplicate key is refused; an edit keeping its own key is not.
    QList<Value> dup = row;
    dup[0] = Value(QStringLiteral("0001"));
    EXPECT_THROW(b->update(id, dup), EDatabaseError);
    row[3] = Value(QStringLiteral("OTRA"));
    EXPECT_NO_THROW(b->update(id, row));
    EXPECT_EQ(b->read(id)->values[3].toString(), QStringLiteral("OTRA"));

    // Removal only sets the deleted mark of record 2 in the file. The count through the tag, named
    // here in lower case, falls from 5 rows to 4.
    b->remove(2);
    EXPECT_TRUE(DbfFile::open(path, true)->isDeleted(2));
    EXPECT_EQ(b->count(QStringLiteral("grupo"), {}), 4);
    // Unknown index.
    ScanSpec unknown;
    unknown.index = QStringLiteral("NADA");
    EXPECT_THROW(b->scan(unknown), EDatabaseError);

    // Pack renumbers and keeps the tag.
    b->pack();
    // Pack drops the deleted record, so the file again holds 4 records, and the tag still counts
    // all 4 after renumbering.
    EXPECT_EQ(DbfFile::open(path, true)->recordCount(), 4u);
    EXPECT_EQ(b->count(QStringLiteral("GRUPO"), {}), 4);
    // Deleting the tag, again by a differently cased name, removes its tag file and clears the
    // header's index flag.
    b->deleteIndex(QStringLiteral("grupo"));
    EXPECT_FALSE(QFile::exists(DbfTags::pathFor(path)));
    EXPECT_FALSE(DbfFile::open(path, true)->hasIndexFlag());
    // A tag that the data break is refused.
    EXPECT_THROW(b->addIndex(IndexDef{QStringLiteral("TIPO"), {QStringLiteral("FACTVTIPOV")}, false, true}),
                 EDatabaseError);
    // The refused tag leaves no tag file behind.
    EXPECT_FALSE(QFile::exists(DbfTags::pathFor(path)));
}

// Another workstation's write shows at the next scan.
TEST_F(DbfBackendTest, LiveOverTheFile)
{
    // The inner block opens a second DbfFile on the same path for writing. It appends a copy of
    // record 1, marks record 1 deleted, and closes at the end of the block.
    const QString path = nrvtest::copyFixture(QStringLiteral("dbase/FACRE.DBF"), env.dataDir());
    auto b = openForeignTable(path, false);
    EXPECT_EQ(b->count({}, {}), 4);
    {
        auto other = DbfFile::open(path, false);
        other->appendRecord(other->readRecord(1));
        other->setDeleted(1, true);
    }
    // b is neither reopened nor refreshed, yet the count stays 4 (one row gone, one added) and the
    // walk shows record 1 missing and record 5 present.
    EXPECT_EQ(b->count({}, {}), 4);
    EXPECT_EQ(walk(*b, {}, true, {}), (std::vector<RowId>{2, 3, 4, 5}));
}

// Key expressions of tags order as dBase would.
TEST_F(DbfBackendTest, ExpressionTags)
{
    const QString path = nrvtest::copyFixture(QStringLiteral("dbase/FACAR.DBF"), env.dataDir());
    auto b = openForeignTable(path, false);
    const struct {
        const char* expr;
        bool desc;
        std::vector<RowId> order;
    } cases[] = {
        {"FACARNGRUP", false, {1, 2, 4, 5, 3}},
        {"SUBSTR(FACARPERIO,4,2)+SUBSTR(FACARPERIO,1,2)+FACARNGRUP+FACARNORD", false, {1, 2, 3, 4, 5}},
        {"UPPER(FACATNOM)", true, {4, 5, 3, 2, 1}},
        {"STR(FACATPVP,10,2)", false, {1, 4, 3, 2, 5}},
        {"STR(FACTVTIPOV)+FACARCODFA", false, {1, 5, 3, 2, 4}},
        // Out-of-range arguments are clamped: an empty part, a default width.
        {"SUBSTR(FACATNOM,99999999999999999999)+FACARCODFA", false, {1, 5, 4, 3, 2}},
        {"STR(FACATPVP,99999999999999999999,99999999999999999999)+FACARCODFA", false, {1, 5, 4, 3, 2}},
    };
    // Each case adds its own tag T1, T2 and so on, so earlier tags stay and seven exist at the
    // end.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        const QString name = QStringLiteral("T%1").arg(++n);
        IndexDef d{name, {QString::fromLatin1(c.expr)}};
        d.descending = c.desc;
        b->addIndex(d);
        // The expression itself is passed as the key name, so the walk resumes by row id. The
        // expected list gives the five fixture rows in the order the expression sorts them,
        // reversed by descending in the third case.
        EXPECT_EQ(walk(*b, name, true, {QString::fromLatin1(c.expr)}), c.order);
    }
    // Each is refused at addIndex: an unknown name, a function outside the accepted set, a number
    // added to a text, an unclosed call, and UPPER of a number.
    const char* bad[] = {"NOEXISTE", "LOWER(FACATNOM)", "FACATPVP+FACATNOM", "SUBSTR(FACATNOM", "UPPER(FACATPVP)"};
    for (const char* e : bad)
        EXPECT_THROW(b->addIndex(IndexDef{QStringLiteral("MALA"), {QString::fromLatin1(e)}}), EDatabaseError) << e;
    // The tags survive a reopen.
    auto again = openForeignTable(path, false);
    // A fresh backend on the same path lists seven tags, so the tags are stored with the file and
    // none of the refused ones was kept.
    EXPECT_EQ(again->indexes().size(), 7);
}

// Scans against a reference model: random rows, random positions, ranges
// and directions, on a two-field tag with a case-insensitive text.
TEST_F(DbfBackendTest, ScansMatchAReferenceModel)
{
    const QString path = env.path(QStringLiteral("MODELO.DBF"));
    // A new file with a 3-wide numeric group and a 6-wide text name, holding no records.
    DbfFile::create(path, {{QStringLiteral("GRUPO"), 'N', 3, 0}, {QStringLiteral("NOMBRE"), 'C', 6, 0}});
    auto b = openForeignTable(path, false);
    b->addIndex(
        IndexDef{QStringLiteral("GN"), {QStringLiteral("GRUPO"), QStringLiteral("NOMBRE")}, false, false, false, true});
    // A fixed seed makes every run perform the same operations, so a failure repeats.
    QRandomGenerator rng(20261215);
    // The empty string stands for a null name. "ana"/"Ana" and "BEA"/"bea" compare equal
    // case-insensitively, so ties inside a group fall to the row id.
    const QStringList names = {QString(),
                               QStringLiteral("ana"),
                               QStringLiteral("Ana"),
                               QStringLiteral("BEA"),
                               QStringLiteral("bea"),
                               QStringLiteral("Ñu"),
                               QStringLiteral("zoe")};
    // Reference: (group, name, id) -> id, null lowest, names compared as
    // the engine compares case-insensitive texts.
    using Key = std::tuple<int, QString, RowId>;
    // Mirrors the expected tag order. Groups compare as ints with -1 for null, so null sorts
    // first; then names go through compareValues with case-insensitivity set and empty names as
    // null values; then the row id decides.
    struct KeyLess {
        bool operator()(const Key& a, const Key& b) const
        {
            if (std::get<0>(a) != std::get<0>(b))
                return std::get<0>(a) < std::get<0>(b);
            auto v = [](const QString& s) { return s.isEmpty() ? Value() : Value(s); };
            const int c = compareValues(v(std::get<1>(a)), v(std::get<1>(b)), true);
            return c != 0 ? c < 0 : std::get<2>(a) < std::get<2>(b);
        }
    };
    std::map<Key, RowId, KeyLess> model;
    std::map<RowId, Key> byId;
    // Reads a stored group back as an int, with -1 for null, matching the model's encoding.
    auto groupOf = [](const Value& v) { return v.isNull() ? -1 : int(v.toInt()); };
    for (int step = 0; step < 400; ++step) {
        // About 60% of steps insert, and every step inserts when no row is left; 20% remove a
        // random row and 20% update one. Groups run from -1 (null) to 3.
        const int op = int(rng.bounded(10));
        if (op < 6 || byId.empty()) {
            const int g = int(rng.bounded(5)) - 1;
            const QString nm = names[int(rng.bounded(names.size()))];
            const RowId id = b->insert({g < 0 ? Value() : Value(qint64(g)), nm.isEmpty() ? Value() : Value(nm)});
            const Key k{g, nm, id};
            model[k] = id;
            byId[id] = k;
        } else if (op < 8) {
            auto it = byId.begin();
            // Advancing by a bounded random count picks a uniformly random live row. The two maps
            // are kept in step so that the row's model key can be erased through its id.
            std::advance(it, rng.bounded(int(byId.size())));
            const RowId id = it->first;
            b->remove(id);
            model.erase(it->second);
            byId.erase(it);
        } else {
            auto it = byId.begin();
            std::advance(it, rng.bounded(int(byId.size())));
            const RowId id = it->first;
            const int g = int(rng.bounded(5)) - 1;
            // An update always sets the name to "bea" and draws a new random group, so the row
            // moves within the tag. Its model entry is replaced, and byId is updated through the
            // iterator.
            b->update(id, {g < 0 ? Value() : Value(qint64(g)), Value(QStringLiteral("bea"))});
            model.erase(it->second);
            const Key k{g, QStringLiteral("bea"), id};
            model[k] = id;
            it->second = k;
        }
        // The checks run after steps 19, 39, … 399, which makes twenty rounds.
        if (step % 20 != 19)
            continue;
        // Whole walks both ways.
        std::vector<RowId> want;
        for (const auto& [k, id] : model)
            want.push_back(id);
        ASSERT_EQ(walk(*b, QStringLiteral("GN"), true, {QStringLiteral("GRUPO"), QStringLiteral("NOMBRE")}), want);
        std::reverse(want.begin(), want.end());
        // The lower-case tag name checks that index names match regardless of case.
        ASSERT_EQ(walk(*b, QStringLiteral("gn"), false, {QStringLiteral("GRUPO"), QStringLiteral("NOMBRE")}), want);
        // A range on the group, and a prefix position inside it.
        const int lo = int(rng.bounded(4)) - 1, hi = lo + int(rng.bounded(3));
        ScanSpec s;
        s.index = QStringLiteral("GN");
        s.range.lo = {lo < 0 ? Value() : Value(qint64(lo))};
        s.range.hi = {Value(qint64(hi))};
        // The limit exceeds the 400 rows that can exist at most, so the range scan returns every
        // row in range.
        s.limit = 1000;
        std::vector<RowId> inRange;
        for (const auto& [k, id] : model)
            if (std::get<0>(k) >= lo && std::get<0>(k) <= hi)
                inRange.push_back(id);
        ASSERT_EQ(ids(b->scan(s)), inRange);
        ASSERT_EQ(b->count(QStringLiteral("GN"), s.range), qint64(inRange.size()));
        // The position gives only the group at = lo + 1, with id 0. Inclusive starts at the first
        // row of that group; exclusive skips the whole group. The range's upper bound still ends
        // the result at hi, so lo 0 and hi 2 give groups 1 to 2 inclusive and only group 2
        // exclusive.
        const int at = lo + 1;
        s.from = KeyPos{{Value(qint64(at))}, 0};
        for (bool inclusive : {true, false}) {
            s.inclusive = inclusive;
            std::vector<RowId> after;
            for (const auto& [k, id] : model)
                if (std::get<0>(k) <= hi && (inclusive ? std::get<0>(k) >= at : std::get<0>(k) > at))
                    after.push_back(id);
            ASSERT_EQ(ids(b->scan(s)), after) << "inclusive " << inclusive;
        }
    }
    // The file agrees with the model after all of it.
    auto f = DbfFile::open(path, true);
    std::set<RowId> live;
    for (quint32 r = 1; r <= f->recordCount(); ++r)
        if (!f->isDeleted(r))
            live.insert(r);
    std::set<RowId> want;
    for (const auto& [id, k] : byId)
        want.insert(id);
    EXPECT_EQ(live, want);
    for (RowId id : want)
        EXPECT_EQ(groupOf(f->readValue(quint32(id), 0)), std::get<0>(byId[id]));
}

// Randomised cursor operations against a std::map of rows, with injected
// I/O errors along the way; the table must match the map after every step.
// Over a Paradox-kind file and a dBase file.
#include "EngineFixture.h"

#include "engine/FaultInjection.h"

#include <map>
#include <random>

using namespace eng;
using enginetest::EngineTest;

namespace {

// The test runs once for each file name given to INSTANTIATE_TEST_SUITE_P.
class RandomTest : public EngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RandomTest, CursorMatchesAReferenceMap)
{
    const QString file = QString::fromLatin1(GetParam());
    TableDesc d;
    d.fields = {{"A", FieldType::SmallInt}, {"B", FieldType::Text, 4}, {"V", FieldType::Integer}};
    IndexDef pk;
    pk.primary = true;
    pk.fields = QStringList{"A", "B"};
    d.indexes = {pk};
    // A dBase file keys its rows by a named tag.
    const bool dbase = file.endsWith(QLatin1String(".dbf"));
    if (dbase)
        d.indexes[0].name = "Clave";
    Table::create(db(), file, d);
    Table t(db(), file);
    t.open();
    if (dbase)
        t.setIndexName("Clave");

    using Key = std::pair<int, QString>; // "" stands for a blank B, lowest
    // The map orders keys by A and then B, with "" lowest; this is the order the table's cursor
    // must follow.
    std::map<Key, int> model;
    // The fixed seed makes every run take the same steps.
    std::mt19937 rng(20261215);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const QStringList bs{"", "a", "b", "ab", "zz"};
    int injected = 0; // faults that fired

    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE(step);
        // 0-3 insert, 4-5 update, 6-7 delete, 8 find nearest, 9 range.
        const int op = pick(10);
        // A runs 0..5 and B takes one of 5 strings, so there are 30 keys and inserts often hit an
        // existing key.
        const Key k{pick(6), bs[pick(bs.size())]};
        // About one step in twelve arms a fault, and firedBefore tells whether it fired during the
        // step.
        const bool armed = pick(12) == 0;
        const int firedBefore = faults::fired();
        if (armed)
            faults::failIoAfter(1);
        bool threw = false;
        try {
            if (op < 4) { // insert
                t.append();
                t.field("A").set(k.first);
                t.field("B").set(k.second);
                t.field("V").set(step);
                try {
                    // A key violation is only allowed when the map already holds k; any other
                    // error goes to the outer handler after cancel.
                    t.post();
                    model[k] = step;
                } catch (const EDatabaseError& e) {
                    t.cancel();
                    if (e.kind() == ErrKind::KeyViolation)
                        EXPECT_TRUE(model.count(k));
                    else
                        throw;
                }
            } else if (op < 6) { // update the row found by key
                if (t.findKey({k.first, k.second})) {
                    ASSERT_TRUE(model.count(k));
                    t.edit();
                    t.field("V").set(-step);
                    t.post();
                    model[k] = -step;
                } else {
                    // A miss is only wrong when the map holds k and no fault fired.
                    EXPECT_FALSE(model.count(k) && faults::fired() == firedBefore);
                }
            } else if (op < 8) { // delete by key
                if (t.findKey({k.first, k.second})) {
                    t.remove();
                    model.erase(k);
                }
            } else if (op == 8) { // nearest
                // Must land on the first map key not below k, or on eof when there is none.
                t.findNearest({k.first, k.second});
                auto it = model.lower_bound(k);
                if (it == model.end())
                    EXPECT_TRUE(t.eof());
                else
                    EXPECT_EQ(t.field("V").asInteger(), it->second);
            } else { // range over one A
                // The range covers a single A value, so its count must equal the number of map
                // keys with that A.
                t.setRange({k.first}, {k.first});
                int n = 0;
                for (auto& [mk, mv] : model)
                    n += mk.first == k.first;
                EXPECT_EQ(t.recordCount(), n);
                t.cancelRange();
            }
        } catch (const EDatabaseError& e) {
            threw = true;
            // The only error expected here is the one injected I/O fault.
            EXPECT_EQ(faults::fired(), firedBefore + 1) << e.Message().toStdString();
            EXPECT_EQ(e.kind(), ErrKind::Io);
            faults::failIoAfter(0);
            t.cancel();
            t.cancelRange();
            // The write either happened whole or not at all: take what the
            // table holds for k, and check the rest below.
            if (op < 8) {
                if (t.findKey({k.first, k.second}))
                    model[k] = t.field("V").asInteger();
                else
                    model.erase(k);
            }
        }
        // Disarms whether or not the fault fired.
        faults::failIoAfter(0);
        const bool fault = faults::fired() > firedBefore;
        if (fault) {
            ++injected;
            EXPECT_TRUE(threw) << "a fault that fires is reported";
        }
        // The full comparison runs on armed steps and on every 50th step.
        if (armed || step % 50 == 0) {
            // The whole table against the model, both directions.
            std::vector<std::pair<Key, int>> rows;
            for (t.first(); !t.eof(); t.next())
                rows.push_back({{t.field("A").asInteger(), t.field("B").asString()}, t.field("V").asInteger()});
            ASSERT_EQ(rows.size(), model.size());
            auto it = model.begin();
            for (const auto& r : rows) {
                EXPECT_EQ(r.first, it->first);
                EXPECT_EQ(r.second, it->second);
                ++it;
            }
            std::vector<int> back;
            // Walks backwards with prior() until it reports no earlier row.
            for (t.last(); !t.isEmpty();) {
                back.push_back(t.field("V").asInteger());
                if (!t.prior())
                    break;
            }
            ASSERT_EQ(back.size(), model.size());
            auto rit = model.rbegin();
            for (int v : back)
                EXPECT_EQ(v, (rit++)->second);
        }
    }
    // Over 600 steps, more than 10 faults must fire, or the fault paths go untested.
    EXPECT_GT(injected, 10);
    expectSound(file);
}

// Names each instance Paradox or dBase after the file's extension.
INSTANTIATE_TEST_SUITE_P(Files, RandomTest, ::testing::Values("rnd.db", "rnd.dbf"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             return QString::fromLatin1(p.param).endsWith(QLatin1String(".dbf"))
                                        ? std::string("dBase")
                                        : std::string("Paradox");
                         });

} // namespace

// Values in their fields' kinds: coercesToItself() against coerce(), and
// rows given so stored as given by a table of ours.
#include "EngineFixture.h"

using namespace eng;
using enginetest::EngineTest;

namespace {

// coercesToItself(v, f) says exactly when coerce(v, f) gives v back.
TEST(FieldValueTest, CoercesToItselfWhenCoerceGivesTheValueBack)
{
    // These values sit on both sides of the 16-bit range (-32769, 40000) and past the 32-bit
    // range, and include texts of 2 and 4 characters set against a Text field of size 3, plus null
    // and empty values.
    const QList<Value> valores{Value(),
                               Value(qint64(5)),
                               Value(qint64(-32769)),
                               Value(qint64(40000)),
                               Value(qint64(3000000000)),
                               Value(1.5),
                               Value(nrv::Currency::fromRaw(12345)),
                               Value(true),
                               Value(QString()),
                               Value(QStringLiteral("ab")),
                               Value(QStringLiteral("abcd")),
                               Value(QStringLiteral("7")),
                               Value(QDate(2002, 5, 1)),
                               Value(QTime(10, 30)),
                               Value(QDateTime(QDate(2002, 5, 1), QTime(10, 30))),
                               Value(QByteArray("xy"))};
    // T has size 3 and U has no size; each value is tried against every field.
    const QList<FieldDef> campos{{"S", FieldType::SmallInt}, {"I", FieldType::Integer},  {"A", FieldType::AutoInc},
                                 {"F", FieldType::Float},    {"C", FieldType::Currency}, {"B", FieldType::Bool},
                                 {"T", FieldType::Text, 3},  {"U", FieldType::Text},     {"M", FieldType::Memo},
                                 {"D", FieldType::Date},     {"H", FieldType::Time},     {"X", FieldType::DateTime},
                                 {"O", FieldType::Blob}};
    for (const FieldDef& f : campos)
        for (const Value& v : valores) {
            bool mismo = false;
            // A coerce() that throws counts as not giving the value back, so mismo stays false.
            try {
                mismo = coerce(v, f) == v;
            } catch (const EDatabaseError&) {
            }
            EXPECT_EQ(coercesToItself(v, f), mismo)
                << f.name.toStdString() << " <- kind " << int(v.kind()) << " " << v.toString().toStdString();
        }
}

class InsertRowTest : public EngineTest {};

// A row given in its fields' kinds is stored as given; one that is not
// (a long text, numbers as texts) is converted first, and one that does
// not convert is refused with nothing stored; a row posted after them
// reads back as posted.
TEST_F(InsertRowTest, RowsInTheirKindsAreStoredAsGiven)
{
    TableDesc d;
    d.fields = {{"K", FieldType::Integer},  {"S", FieldType::SmallInt}, {"F", FieldType::Float},
                {"C", FieldType::Currency}, {"B", FieldType::Bool},     {"T", FieldType::Text, 3},
                {"M", FieldType::Memo},     {"D", FieldType::Date}};
    IndexDef pk;
    pk.primary = true;
    pk.fields = QStringList{"K"};
    d.indexes = {pk};
    // The table has eight fields with K as primary key, so findKey({k}) below reaches each stored
    // row.
    Table::create(db(), "tipos.db", d);
    Table t(db(), "tipos.db");
    t.open();
    const nrv::Currency precio = nrv::Currency::fromRaw(12345);
    const QDate dia(2002, 5, 1);
    t.insertRow({qint64(1), qint64(-7), 2.5, precio, true, QStringLiteral("abc"), QStringLiteral("largo"), dia});
    // The text "abcdef" is cut to the field's size 3; row 2 is expected to read "abc".
    t.insertRow({qint64(2), qint64(8), 2.5, precio, true, QStringLiteral("abcdef"), {}, {}});
    // Here the texts "5" and "2.5", the float 1.2345 and the int 1 are converted into the Integer,
    // Float, Currency and Bool kinds; row 5 reads back with the same values as row 1's kinds.
    t.insertRow({QStringLiteral("5"), 8, QStringLiteral("2.5"), 1.2345, 1, QStringLiteral("abc"), {}, {}});
    // 40000 does not fit SmallInt, so the whole row is refused and key 3 is never stored.
    EXPECT_THROW(t.insertRow({qint64(3), qint64(40000)}), EDatabaseError);
    t.append();
    t.field("K").set(4);
    t.field("T").set(QStringLiteral("xyz"));
    t.post();
    EXPECT_EQ(t.field("T").asString(), QStringLiteral("xyz"));

    // Expected rows for keys 1, 2, 4 and 5; fields left unset on the posted row 4 read back as
    // null.
    const struct {
        int k;
        QList<Value> fila;
    } guardadas[] = {
        {1, {qint64(1), qint64(-7), 2.5, precio, true, QStringLiteral("abc"), QStringLiteral("largo"), dia}},
        {2, {qint64(2), qint64(8), 2.5, precio, true, QStringLiteral("abc"), {}, {}}},
        {4, {qint64(4), {}, {}, {}, {}, QStringLiteral("xyz"), {}, {}}},
        {5, {qint64(5), qint64(8), 2.5, precio, true, QStringLiteral("abc"), {}, {}}},
    };
    // Four rows: the refused key 3 adds nothing.
    EXPECT_EQ(t.recordCount(), 4);
    for (const auto& g : guardadas) {
        SCOPED_TRACE(g.k);
        ASSERT_TRUE(t.findKey({g.k}));
        for (int i = 0; i < g.fila.size(); ++i)
            EXPECT_EQ(t.fieldAt(i).value(), g.fila[i]) << t.fieldAt(i).name().toStdString();
    }
    expectSound("tipos.db");
}

} // namespace

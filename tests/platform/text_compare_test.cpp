// The order of Spanish names without regard to case: the table-driven
// comparison gives the collator's answer.
#include "platform/Format.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The reference order is Spanish of Spain with case ignored and numeric mode off. Digit runs
// therefore compare character by character, which puts "12" before "2".
QCollator spanish()
{
    QCollator c{QLocale(QLocale::Spanish, QLocale::Spain)};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(false);
    return c;
}

// Names of every kind the catalogue and the users hold.
const char* const kNames[] = {
    "Núñez",       "NUÑEZ",      "Nuñez",      "Nunez",    "nuñez",       "Muñoz",      "MUÑOZ",
    "Peña",        "Pena",       "Penalva",    "PEÑALVER", "Ávila",       "avila",      "AVILA",
    "Álvarez",     "Alvarez",    "alvárez",    "Ángel",    "angel",       "José María", "JOSE MARIA",
    "Jose-Maria",  "José",       "jose",       "JOSÉ",     "O'Donnell",   "Çelik",      "celik",
    "Zoë",         "ZOE",        "ÑANDÚ",      "ñandu",    "Ñu",          "nz",         "Ürgüp",
    "urgup",       "Æther",      "Straße",     "strasse",  "a\u0301vila", "n\u0303u",   "ARTICULO 1",
    "ARTICULO 12", "articulo 2", "ARTÍCULO 3", "",         " ",           "  ",         "x y",
    "x-y",         "x_y",        "x.y",        "x/y",      "x(y)",        "x,y",        "X",
    "á",           "à",          "â",          "ä",        "ã",           "å",          "A",
    "a",           "1",          "12",         "2",        "10 mg",       "10MG",       "ÿ",
    "Ý",           "ý",          "Ø",          "ø",        "Ö",           "õ",          "ß",
    "ª",           "º",          "µ",          "Ð",        "Þ",           "\u00a0a",    "\u4e2d\u6587",
    "Ωmega",       "omega",      "É",          "é",        "è",           "ê",          "ë",
    "Í",           "ì",          "î",          "ï",        "Ó",           "ò",          "ô",
    "Ú",           "ù",          "û",          "ü"};

TEST(TextCompare, NamesInBothFormsFollowTheCollator)
{
    const QCollator col = spanish();
    QStringList names;
    for (const char* n : kNames)
        names << QString::fromUtf8(n);
    // Every ordered pair is checked, including each name against itself and both orders of a pair,
    // so equality and symmetry are covered too.
    for (const QString& a : names)
        for (const QString& b : names) {
            // QCollator may return any negative or positive value; clamping to -1..1 makes it
            // comparable with CompareText, which is expected to return exactly -1, 0 or 1.
            const int want = std::clamp(col.compare(a, b), -1, 1);
            // The UTF-8 form takes byte lengths, so a name like "ñu" is passed with length 3, not
            // 2.
            const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
            ASSERT_EQ(nrv::CompareText(a, b), want) << a.toStdString() << " / " << b.toStdString();
            ASSERT_EQ(nrv::CompareTextUtf8(ua.constData(), ua.size(), ub.constData(), ub.size()), want)
                << a.toStdString() << " / " << b.toStdString();
        }
}

// Every string of one and two characters of printable ASCII and Latin-1
// letters: the table's order is the collator's.
TEST(TextCompare, ShortStringsFollowTheCollator)
{
    const QCollator col = spanish();
    QStringList one;
    // Codes 0x20 to 0x7e are the 95 printable ASCII characters.
    for (char16_t u = 0x20; u < 0x7f; ++u)
        one << QString(QChar(u));
    // Codes 0xc0 to 0xff add 64 more, including × and ÷, which gives 159 single-character strings.
    for (char16_t u = 0xc0; u <= 0xff; ++u)
        one << QString(QChar(u));
    for (const QString& a : one)
        for (const QString& b : one)
            ASSERT_EQ(nrv::CompareText(a, b), std::clamp(col.compare(a, b), -1, 1))
                << a.toStdString() << b.toStdString();
    // 159 × 159 = 25281 two-character strings, which are too many to test pair by pair; sorting
    // them and checking neighbours tests the whole order with one comparison per adjacent pair.
    QStringList two;
    for (const QString& a : one)
        for (const QString& b : one)
            two << a + b;
    // stable_sort keeps strings that CompareText finds equal in input order, and the collator must
    // then find those neighbours equal too.
    std::stable_sort(two.begin(), two.end(),
                     [](const QString& a, const QString& b) { return nrv::CompareText(a, b) < 0; });
    for (qsizetype i = 1; i < two.size(); ++i)
        ASSERT_EQ(nrv::CompareText(two[i - 1], two[i]), std::clamp(col.compare(two[i - 1], two[i]), -1, 1))
            << two[i - 1].toStdString() << " / " << two[i].toStdString();
}

} // namespace

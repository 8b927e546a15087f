// Structure file lines: composing, parsing and comparing.
#include "tablecheck/Dbi.h"

#include <QFileInfo>

namespace tavrel {

namespace {

// Reads a number that must be valid, such as a key or a count, after trimming blanks. On failure
// it throws EStructureFile naming the file, what was read and the raw text.
int strictInt(const QString& text, const QString& what, const QString& file)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw EStructureFile(QStringLiteral("Structure file %1: %2 \"%3\" is not a number.").arg(file, what, text));
    return v;
}

// Used for type, subtype and size items, so a blank or unreadable item counts as 0 instead of
// stopping the read.
int looseInt(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Messages name the file without its folder.
QString fileOf(const nrv::TIniFile& ini)
{
    return QFileInfo(ini.FileName()).fileName();
}

// Splits the entry's value at ';', keeping empty items. More items than needed are allowed.
// "NAME;1;0;20" has 4 items, so it throws when 5 are needed. A missing key reads as "", which is
// one empty item.
QStringList itemsOf(const nrv::TIniFile& ini, const QString& section, const QString& key, int need)
{
    const QStringList items = SplitText(ini.ReadString(section, key, QString()), u';');
    if (items.size() < need)
        throw EStructureFile(QStringLiteral("Structure file %1: entry \"%2\" of section [%3] has %4 items, %5 needed.")
                                 .arg(fileOf(ini), key, section)
                                 .arg(items.size())
                                 .arg(need));
    return items;
}

// Matches substrings after upper-casing, so flags are found in any case and order; the
// "ixExPression" that FlagsText writes reads back as an expression.
void readFlags(const QString& flags, DbiIndex& i)
{
    const QString f = flags.toUpper();
    i.primary = f.contains(QLatin1String("IXPRIMARY"));
    i.unique = f.contains(QLatin1String("IXUNIQUE"));
    i.descending = f.contains(QLatin1String("IXDESCENDING"));
    i.isExpression = f.contains(QLatin1String("IXEXPRESSION"));
    i.caseInsens = f.contains(QLatin1String("IXCASEINSENSITIVE"));
}

// count must lie between 0 and the number of '+' parts; parts beyond count are ignored. A count of
// 2 with "3+1+5" gives [3, 1]. An empty list splits into one empty part, so a count of 0 still
// reads.
QList<int> keyFields(const QString& fields, int count, const QString& key, const QString& file)
{
    const QStringList parts = SplitText(fields, u'+');
    if (count < 0 || count > parts.size())
        throw EStructureFile(QStringLiteral("Structure file %1: index \"%2\" names %3 fields but lists \"%4\".")
                                 .arg(file, key)
                                 .arg(count)
                                 .arg(fields));
    QList<int> out;
    for (int k = 0; k < count; ++k)
        out << strictInt(parts[k], QStringLiteral("key field of index \"%1\"").arg(key), file);
    return out;
}

// [3, 1] becomes "3+1", and an empty list becomes "".
QString positions(const QList<int>& fields)
{
    QStringList p;
    for (int f : fields)
        p << QString::number(f);
    return p.join(u'+');
}

} // namespace

// An empty dir leaves the name relative. completeBaseName drops only the last extension:
// "a/x.old.DB" gives "x.old.DBI".
QString StructureFileName(const QString& dir, const QString& tablePath)
{
    QString d = dir;
    if (!d.isEmpty() && !d.endsWith(u'/'))
        d += u'/';
    return d + QFileInfo(tablePath).completeBaseName() + QStringLiteral(".DBI");
}

// The name is cut to 31 characters. Only text, memo and blob fields keep their size; fixed types
// keep 0 in both units. Memo takes subtype 22, blob 23, auto-increment 29 and currency 21.
DbiField LogicalField(const eng::FieldDef& f, int number)
{
    using eng::FieldType;
    DbiField d;
    d.number = number;
    d.name = f.name.left(31);
    switch (f.type) {
    case FieldType::Text:
        d.type = 1;
        d.units1 = f.size;
        break;
    case FieldType::Date: d.type = 2; break;
    case FieldType::Memo:
        d.type = 3;
        d.subType = 22;
        d.units1 = f.size;
        break;
    case FieldType::Blob:
        d.type = 3;
        d.subType = 23;
        d.units1 = f.size;
        break;
    case FieldType::Bool: d.type = 4; break;
    case FieldType::SmallInt: d.type = 5; break;
    case FieldType::Integer: d.type = 6; break;
    case FieldType::AutoInc:
        d.type = 6;
        d.subType = 29;
        break;
    case FieldType::Float: d.type = 7; break;
    case FieldType::Currency:
        d.type = 7;
        d.subType = 21;
        break;
    case FieldType::Time: d.type = 10; break;
    case FieldType::DateTime: d.type = 11; break;
    }
    return d;
}

// 'N' and 'F' both become float (7) with the dBase length and decimals. A memo carries no size. An
// unknown letter gives type 0, which ParadoxField and DBaseField both refuse.
DbiField LogicalField(const eng::DbfField& f, int number)
{
    DbiField d;
    d.number = number;
    d.name = f.name.left(31);
    switch (f.type) {
    case 'C':
        d.type = 1;
        d.units1 = f.length;
        break;
    case 'N':
    case 'F':
        d.type = 7;
        d.units1 = f.length;
        d.units2 = f.decimals;
        break;
    case 'D': d.type = 2; break;
    case 'L': d.type = 4; break;
    case 'M':
        d.type = 3;
        d.subType = 22;
        break;
    default: d.type = 0; break;
    }
    return d;
}

// Subtypes 22 and 24 make a memo and every other subtype of 3 a blob. BCD (8) is kept as float and
// bytes (9) as a blob.
eng::FieldDef ParadoxField(const DbiField& f)
{
    using eng::FieldType;
    eng::FieldDef d;
    d.name = f.name;
    switch (f.type) {
    case 1:
        d.type = FieldType::Text;
        d.size = f.units1;
        break;
    case 2: d.type = FieldType::Date; break;
    case 3:
        d.type = (f.subType == 22 || f.subType == 24) ? FieldType::Memo : FieldType::Blob;
        d.size = f.units1;
        break;
    case 4: d.type = FieldType::Bool; break;
    case 5: d.type = FieldType::SmallInt; break;
    case 6: d.type = f.subType == 29 ? FieldType::AutoInc : FieldType::Integer; break;
    case 7: d.type = f.subType == 21 ? FieldType::Currency : FieldType::Float; break;
    case 8: d.type = FieldType::Float; break;
    case 9:
        d.type = FieldType::Blob;
        d.size = f.units1;
        break;
    case 10: d.type = FieldType::Time; break;
    case 11: d.type = FieldType::DateTime; break;
    default:
        throw EStructureFile(
            QStringLiteral("Field %1 (%2) has the unknown type %3.").arg(f.number).arg(f.name).arg(f.type));
    }
    // A text type read from a file with a zero or missing size is refused here, before any table
    // is made from it.
    if (d.type == FieldType::Text && d.size <= 0)
        throw EStructureFile(QStringLiteral("Field %1 (%2) is a text field without size.").arg(f.number).arg(f.name));
    return d;
}

// Names are upper-cased. The 10-character limit is checked after the type, so a type error is
// reported first. Fixed types get fixed widths: date 8, logical 1, memo 10, 16-bit 6 and 32-bit
// 11.
eng::DbfField DBaseField(const DbiField& f)
{
    eng::DbfField d;
    d.name = f.name.toUpper();
    auto refuse = [&] {
        throw EStructureFile(QStringLiteral("Field %1 (%2) of type %3 cannot be kept in a dBase table.")
                                 .arg(f.number)
                                 .arg(f.name)
                                 .arg(f.type));
    };
    switch (f.type) {
    case 1:
        d.type = 'C';
        d.length = f.units1;
        break;
    case 2:
        d.type = 'D';
        d.length = 8;
        break;
    // Only plain and formatted memos fit a dBase memo; other blob subtypes are refused.
    case 3:
        if (f.subType != 22 && f.subType != 24)
            refuse();
        d.type = 'M';
        d.length = 10;
        break;
    case 4:
        d.type = 'L';
        d.length = 1;
        break;
    case 5:
        d.type = 'N';
        d.length = 6;
        break;
    case 6:
        d.type = 'N';
        d.length = 11;
        break;
    case 7:
    case 8:
        d.type = 'N';
        // A float without a size gets width 20, with 4 decimals for money and 6 otherwise: type 7,
        // subtype 21, units 0 gives N(20,4).
        if (f.units1 > 0) {
            d.length = f.units1;
            d.decimals = f.units2;
        } else {
            d.length = 20;
            d.decimals = f.subType == 21 ? 4 : 6;
        }
        break;
    // Time, timestamp, bytes and unknown types are refused.
    default: refuse();
    }
    if (d.name.size() > 10)
        throw EStructureFile(
            QStringLiteral("Field %1 (%2): a dBase field name has at most 10 characters.").arg(f.number).arg(f.name));
    return d;
}

QString FieldValue(const DbiField& f)
{
    // The item order matches ReadFields: a 30-character text field NAME gives "NAME;1;0;30;0".
    return QStringLiteral("%1;%2;%3;%4;%5").arg(f.name).arg(f.type).arg(f.subType).arg(f.units1).arg(f.units2);
}

QString FlagsText(const DbiIndex& i)
{
    QStringList f;
    if (i.primary)
        f << QStringLiteral("ixPrimary");
    if (i.unique)
        f << QStringLiteral("ixUnique");
    if (i.descending)
        f << QStringLiteral("ixDescending");
    if (i.isExpression)
        f << QStringLiteral("ixExPression");
    if (i.caseInsens)
        f << QStringLiteral("ixCaseInsensitive");
    return u'[' + f.join(u',') + u']';
}

QString ParadoxIndexValue(const DbiIndex& i)
{
    // The count is the number of positions: a unique index on fields 1 and 3 gives
    // "2;1+3;[ixUnique]".
    return QStringLiteral("%1;%2;%3").arg(i.fields.size()).arg(positions(i.fields), FlagsText(i));
}

QString DBaseIndexValue(const DbiIndex& i)
{
    // The expression item stays empty unless the tag is an expression. An expression tag has no
    // positions, so it is written as "EXPR;0;;[ixExPression]", which ReadIndexesDBase reads back
    // with a count of 0.
    return QStringLiteral("%1;%2;%3;%4")
        .arg(i.isExpression ? i.expression : QString())
        .arg(i.fields.size())
        .arg(positions(i.fields), FlagsText(i));
}

// Returns the position counted from 1, compared without regard to case, or 0 when no field has
// that name.
static int positionOf(const QString& field, const QStringList& names)
{
    for (int k = 0; k < names.size(); ++k)
        if (names[k].compare(field, Qt::CaseInsensitive) == 0)
            return k + 1;
    return 0;
}

DbiIndex DescribeIndex(const eng::IndexDef& d, const QStringList& fieldNames)
{
    DbiIndex i;
    // A primary index is always keyed "Hoofdkey", and its engine name is dropped. A field name not
    // in the list gives position 0.
    i.key = d.primary ? kHoofdkey : d.name;
    for (const QString& f : d.fields)
        i.fields << positionOf(f, fieldNames);
    i.primary = d.primary;
    i.unique = d.unique;
    i.descending = d.descending;
    i.caseInsens = d.caseInsens;
    return i;
}

// There are three cases. An expression that is exactly one field name ("name" with fields NAME,
// CITY) is stored as field [1], not as an expression. Any other non-empty expression ("NAME+CITY")
// is kept upper-cased. An empty expression takes the tag's own field list.
DbiIndex DescribeTag(const eng::DbfTag& t, const QStringList& fieldNames)
{
    DbiIndex i;
    i.key = t.name;
    const QString e = t.expression.trimmed();
    const int lone = e.isEmpty() ? 0 : positionOf(e, fieldNames);
    if (!e.isEmpty() && lone == 0) {
        i.isExpression = true;
        i.expression = e.toUpper();
    } else if (lone > 0) {
        i.fields << lone;
    } else {
        for (const QString& f : t.fields)
            i.fields << positionOf(f, fieldNames);
    }
    i.unique = t.unique;
    i.descending = t.descending;
    i.caseInsens = t.caseInsens;
    return i;
}

QStringList SplitText(const QString& text, QChar sep)
{
    // An empty text gives one empty part, not an empty list.
    return text.split(sep, Qt::KeepEmptyParts);
}

// One field per key of "Velden", in the order ReadSection returns the keys. The key must be a
// number; the item values read loosely.
QList<DbiField> ReadFields(const nrv::TIniFile& ini)
{
    QList<DbiField> out;
    for (const QString& key : ini.ReadSection(kVelden)) {
        const QStringList it = itemsOf(ini, kVelden, key, 5);
        DbiField f;
        f.number = strictInt(key, QStringLiteral("field number"), fileOf(ini));
        f.name = it[0].left(31);
        f.type = looseInt(it[1]);
        f.subType = looseInt(it[2]);
        f.units1 = looseInt(it[3]);
        f.units2 = looseInt(it[4]);
        out << f;
    }
    return out;
}

QList<DbiIndex> ReadIndexesParadox(const nrv::TIniFile& ini)
{
    QList<DbiIndex> out;
    for (const QString& key : ini.ReadSection(kIndexen)) {
        const QStringList it = itemsOf(ini, kIndexen, key, 3);
        DbiIndex i;
        i.key = key;
        // The key is the index name, and the count must read.
        const int count = strictInt(it[0], QStringLiteral("field count of index \"%1\"").arg(key), fileOf(ini));
        i.fields = keyFields(it[1], count, key, fileOf(ini));
        readFlags(it[2], i);
        out << i;
    }
    return out;
}

QList<DbiIndex> ReadIndexesDBase(const nrv::TIniFile& ini)
{
    QList<DbiIndex> out;
    for (const QString& key : ini.ReadSection(kIndexen)) {
        const QStringList it = itemsOf(ini, kIndexen, key, 4);
        DbiIndex i;
        i.key = key;
        // A blank count reads as 0, as written for expression tags.
        const int count = it[1].trimmed().isEmpty()
                              ? 0
                              : strictInt(it[1], QStringLiteral("field count of tag \"%1\"").arg(key), fileOf(ini));
        i.fields = keyFields(it[2], count, key, fileOf(ini));
        readFlags(it[3], i);
        // The expression is kept only when the flags mark the tag as an expression.
        if (i.isExpression)
            i.expression = it[0].toUpper();
        out << i;
    }
    return out;
}

void WriteVersion(nrv::TIniFile& ini, const QString& product, const QString& version)
{
    if (!product.isEmpty())
        ini.WriteString(kVersie, product, version);
}

void WriteStructure(nrv::TIniFile& ini, const QString& product, const QString& version, const QList<DbiField>& fields,
                    const QStringList& indexLines)
{
    // Both sections are erased first, so no key of an earlier structure survives beside the new
    // ones.
    ini.EraseSection(kVelden);
    ini.EraseSection(kIndexen);
    WriteVersion(ini, product, version);
    for (const DbiField& f : fields)
        ini.WriteString(kVelden, QString::number(f.number), FieldValue(f));
    for (const QString& line : indexLines) {
        // Each index line is split at its first '=' into key and value.
        const int eq = line.indexOf(u'=');
        ini.WriteString(kIndexen, line.left(eq), line.mid(eq + 1));
    }
}

// Order is ignored and each line of a only has to occur somewhere in b, so ["A","A"] against
// ["A","B"] gives true.
bool SameLists(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (const QString& line : a)
        if (!b.contains(line, Qt::CaseInsensitive))
            return false;
    return true;
}

int CompareStructure(const nrv::TIniFile& ini, const QStringList& tableFieldLines, bool hasIndexFile,
                     const QStringList& tableIndexLines)
{
    // Fields are compared line by line in order, without regard to case; indexes are compared as
    // sets through SameLists.
    const QStringList fileFields = ini.ReadSectionValues(kVelden);
    // An empty "Velden" means there is nothing to compare, and counts as agreement.
    if (fileFields.isEmpty())
        return 2;
    if (fileFields.size() != tableFieldLines.size())
        return 0;
    for (int k = 0; k < fileFields.size(); ++k)
        if (fileFields[k].compare(tableFieldLines[k], Qt::CaseInsensitive) != 0)
            return 0;
    const QStringList fileIndexes = ini.ReadSectionValues(kIndexen);
    // With the fields agreeing, a file listing no indexes also counts as agreement. A file that
    // lists indexes for a table without an index file gives 1.
    if (fileIndexes.isEmpty())
        return 2;
    if (!hasIndexFile)
        return 1;
    return SameLists(fileIndexes, tableIndexLines) ? 2 : 1;
}

} // namespace tavrel

// Table structure files (".DBI"): one Windows-profile ini file per table,
// named after the table's base name, with the sections "Velden" (fields in
// logical types), "Indexen" (index descriptions) and "Versiegegevens" (the
// writing program). This file turns engine descriptions into the file's
// lines, parses them back and compares a table with its file.
//
// Logical field types (the numbering old structure files use): 1 string,
// 2 date, 3 blob, 4 Boolean, 5 16-bit integer, 6 32-bit integer, 7 float,
// 8 BCD, 9 bytes, 10 time, 11 timestamp; subtypes 21 money, 22 memo,
// 23 binary, 24 formatted memo, 25 OLE, 26 graphic, 29 auto-increment.
// Fixed-size types carry 0 in both size units.
#pragma once

#include "engine/DbfFile.h"
#include "engine/DbfIndex.h"
#include "engine/FieldValue.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tavrel {

// A structure file whose content cannot be used (an item missing, a number
// that does not read, a type the table kind cannot hold).
class EStructureFile : public nrv::Exception {
public:
    using nrv::Exception::Exception;
};

inline const QString kVelden = QStringLiteral("Velden");
inline const QString kIndexen = QStringLiteral("Indexen");
inline const QString kVersie = QStringLiteral("Versiegegevens");
inline const QString kHoofdkey = QStringLiteral("Hoofdkey");

struct DbiField {
    int number = 0;
    QString name;
    int type = 0, subType = 0, units1 = 0, units2 = 0;
    bool operator==(const DbiField&) const = default;
};

struct DbiIndex {
    QString key;        // index or tag name; "Hoofdkey" for the primary
    QString expression; // dBase key expression (upper case), used with isExpression
    QList<int> fields;  // key field positions, from 1
    bool primary = false, unique = false, descending = false, isExpression = false, caseInsens = false;
};

// "<dir>/<base name>.DBI" for a table file (its extension ignored).
QString StructureFileName(const QString& dir, const QString& tablePath);

// Logical description of engine and dBase fields (number = position from 1).
DbiField LogicalField(const eng::FieldDef& f, int number);
DbiField LogicalField(const eng::DbfField& f, int number);
// The engine field / dBase field for a logical description; throws
// EStructureFile for a type the kind cannot hold.
eng::FieldDef ParadoxField(const DbiField& f);
eng::DbfField DBaseField(const DbiField& f);

// "NAME;TYPE;SUBTYPE;UNITS1;UNITS2".
QString FieldValue(const DbiField& f);
// "[ixPrimary,ixUnique,...]" in the fixed order; "[]" with no flag.
QString FlagsText(const DbiIndex& i);
// Paradox: "COUNT;F1+F2;FLAGS"; dBase: "EXPR;COUNT;F1+F2;FLAGS".
QString ParadoxIndexValue(const DbiIndex& i);
QString DBaseIndexValue(const DbiIndex& i);
// Index descriptions of an engine table / a dBase tag list against the
// table's field names (positions looked up without regard to case).
DbiIndex DescribeIndex(const eng::IndexDef& d, const QStringList& fieldNames);
DbiIndex DescribeTag(const eng::DbfTag& t, const QStringList& fieldNames);

// Splits text at sep keeping empty parts (a text without sep is one part).
QStringList SplitText(const QString& text, QChar sep);

// Readers of an opened structure file. Throw EStructureFile for a key or
// value that does not read.
QList<DbiField> ReadFields(const nrv::TIniFile& ini);
QList<DbiIndex> ReadIndexesParadox(const nrv::TIniFile& ini);
QList<DbiIndex> ReadIndexesDBase(const nrv::TIniFile& ini);

// Writes the version entry (key product, value version); other entries of
// the section stay. Nothing is written when product is empty.
void WriteVersion(nrv::TIniFile& ini, const QString& product, const QString& version);
// Erases "Velden" and "Indexen", writes the version entry, the field lines
// and the index lines ("key=value"); does not save the file.
void WriteStructure(nrv::TIniFile& ini, const QString& product, const QString& version, const QList<DbiField>& fields,
                    const QStringList& indexLines);

// Same count and every line of a found in b, without regard to case.
bool SameLists(const QStringList& a, const QStringList& b);

// The comparison of a table (its "pos=..." field lines, whether it has an
// index file, its index lines) with the file's sections: 0 fields differ,
// 1 indexes differ, 2 they agree or nothing can be compared.
int CompareStructure(const nrv::TIniFile& ini, const QStringList& tableFieldLines, bool hasIndexFile,
                     const QStringList& tableIndexLines);

} // namespace tavrel

// Index tags of a dBase table, kept in a companion file of our own format
// beside the table: the table's path with the extension ".MDX" (the name
// dBase gives its production index, so that the file is renamed, copied and
// recycled with the table as the system expects), holding the tag list as
// JSON. Header byte 28 of the table says whether the file exists.
//
// A tag orders the table by a list of fields or by a key expression in the
// dBase subset: field names, "+" (concatenation), UPPER(), DTOS(), STR(n[,
// len[, dec]]) and SUBSTR(s, start[, len]). An expression outside it raises
// the engine error when the tag is added or read.
//
// The tag file stores definitions only: the key order is computed from the
// data when a cursor needs it, so "regenerate" checks every tag against the
// table (fields exist, expressions compile, unique tags hold) and rewrites
// the file. A file of that name in another format (a genuine production
// index) reads as no tags and is replaced when tags are written.
#pragma once

#include "engine/DbfFile.h"
#include "engine/FieldValue.h"
#include "engine/nrv_engine_export.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace eng {

struct DbfTag {
    QString name;
    QString expression; // upper case; empty for a tag on fields
    QStringList fields; // the key fields, for a tag without expression
    bool unique = false;
    bool descending = false;
    bool caseInsens = false;
    bool operator==(const DbfTag&) const = default;
};

// The compiled key of a tag over a table's fields.
class DbfKey {
public:
    // Compiles tag against fields; throws NotFound for an unknown field and
    // General for an expression outside the subset.
    DbfKey(const DbfTag& tag, const QList<DbfField>& fields);
    ~DbfKey();
    DbfKey(DbfKey&&) noexcept;
    DbfKey& operator=(DbfKey&&) noexcept;
    // The key of a record: the key fields' values, or one text for an
    // expression tag.
    QList<Value> keyOf(const QList<Value>& record) const;
    int size() const;
    const DbfTag& tag() const { return tag_; }

    struct Node; // a compiled expression (internal)

private:
    DbfTag tag_;
    QList<int> fieldNos_;
    std::unique_ptr<Node> expr_;
};

namespace DbfTags {
// The companion file of a table (an existing one is found whatever the case
// of its extension).
NRV_ENGINE_EXPORT QString pathFor(const QString& dbfPath);
// The tags of a table: none when the companion file is missing or foreign.
// Throws Io when our own file is damaged.
NRV_ENGINE_EXPORT QList<DbfTag> load(const QString& dbfPath);
// Writes the tags (atomically) and sets header byte 28 of table; an empty
// list removes the file and clears the byte.
void save(DbfFile& table, const QList<DbfTag>& tags);
} // namespace DbfTags

} // namespace eng

// SqliteTable: the backend of a Paradox-kind table, one SQLite file holding
// one table of the file's base name, its indexes (the primary key a unique
// index "<table>$pk", others "<table>$<name>") and a "_meta" table with the
// field kinds and index descriptors. Reached through the Database's
// connection, attached on demand; every call runs short statements from the
// Database's cache and resets them.
//
// Storage: integers as INTEGER, currency as INTEGER ten-thousandths, Boolean
// 0/1, dates as ISO text, blank texts as NULL. An auto-increment field is
// the table's INTEGER PRIMARY KEY (so its value is the row id and never
// reused). Key scans run one indexed query per key level (equal prefix plus
// one bound), so each costs an index seek whatever the table's size.
#pragma once

#include "engine/Database.h"
#include "engine/TableBackend.h"
#include "engine/nrv_engine_export.h"

#include <QHash>

namespace eng {

class NRV_ENGINE_EXPORT SqliteTable : public TableBackend {
public:
    // Opens the table file at path (absolute). Throws Io when it is not a
    // table file of ours or is damaged.
    SqliteTable(Database& db, const QString& path, bool readOnly);
    ~SqliteTable() override;

    // Creates (replacing) the file at path from desc. Throws General for a
    // bad descriptor (no fields, two auto-increment fields, unknown key field).
    static void create(Database& db, const QString& path, const TableDesc& desc);
    // True when the first bytes are SQLite's header.
    static bool isSqliteFile(const QString& path);

    QString path() const override { return path_; }
    QString tableName() const override { return table_; }
    QString tableType() const override { return QStringLiteral("PARADOX"); }
    bool isReadOnly() const override { return readOnly_; }
    QList<FieldDef> fields() const override { return fields_; }
    QList<IndexDef> indexes() const override { return indexes_; }
    // True for a table file of ours (its field kinds recorded in it).
    bool isOwnFormat() const { return hasMeta_; }

    std::vector<Row> scan(const ScanSpec& spec) override;
    // The first row in the order of index whose leading key fields equal
    // key (no blank in it): what a forward scan from key gives when its
    // first row has that prefix, by an equality seek.
    std::optional<Row> firstEqual(const QString& index, const QList<Value>& key);
    std::optional<Row> read(RowId id) override;
    qint64 count(const QString& index, const KeyRange& range) override;
    RowId insert(const QList<Value>& values) override;
    void update(RowId id, const QList<Value>& values) override;
    // update() of a row known to be stored as stored (nothing can have
    // written it since it was read): writes only the fields whose value
    // changes, so that the indexes over the others stay untouched.
    void updateChanged(RowId id, const QList<Value>& values, const QList<Value>& stored);
    // updateChanged() of a row read in part (the fields cols, a bit per
    // field number, as a scan with columns gives it): writes only the read
    // fields whose value changes, never the others (State when one of them
    // comes with a value).
    void updateRead(RowId id, const QList<Value>& values, const QList<Value>& read, quint64 cols);
    // Database::writeLockToken() of this file.
    quint64 writeLockToken() const;
    void remove(RowId id) override;
    // The row of the last insert/update as bound, without reading it, when
    // it is stored exactly so (tables of ours); else read.
    std::optional<Row> readBack(RowId id) override;
    qint64 changeStamp() override;
    // Case-insensitive keys follow the Spanish order of names (the index
    // collation); others compareValues().
    int compareKeyValues(const Value& a, const Value& b, bool caseInsensitive) const override;
    void addIndex(const IndexDef& index) override;
    void deleteIndex(const QString& name) override;
    void regenerateIndexes() override;
    void pack() override;
    std::optional<Row> locate(const QString& index, const KeyRange& range, const QList<int>& fieldNos,
                              const QList<Value>& values, int opts) override;
    // Reads only the columns asked for, by one indexed statement.
    std::optional<QList<Value>> locateValues(const QString& index, const KeyRange& range, const QList<int>& fieldNos,
                                             const QList<Value>& values, int opts, const QList<int>& columns) override;

private:
    struct Key {
        QList<int> nos; // field numbers
        bool nocase = false;
        bool unique = false; // a primary or unique index
    };
    QString schema();
    QString qualified();
    Key keyOf(const QString& index) const;
    // keyOf, kept for the index scanned last.
    const Key& keyFor(const QString& index);
    std::optional<std::pair<QString, Key>> lastKey_;
    QString colExpr(int fieldNo, bool nocase) const;
    // A row of the fields cols (bits by field number, 0 = all), the others null.
    Row readRow(void* stmt, quint64 cols = 0) const;
    // The select list of the fields cols (0 = all), kept for the last one.
    const QString& selectFor(quint64 cols);
    std::pair<quint64, QString> someCols_;
    void loadMeta();
    void writeMeta();
    QString rangeWhere(const Key& k, const KeyRange& range, QList<Value>& binds) const;
    void checkWritable() const;
    std::optional<Row> storedForm(RowId id, QList<Value> bound) const;
    // SQLite lets unique indexes hold several nulls; the engine's keys do not.
    // coerced: the values are already in their fields' kinds.
    void checkBlankKeys(const QList<Value>& values, RowId self, bool coerced = false);
    // only: the fields that may be written (bits by field number).
    void write(RowId id, const QList<Value>& values, const QList<Value>* stored, quint64 only = ~quint64(0));

    // A statement text with the statement prepared for it last.
    struct Cached {
        QString text;
        mutable Database::StatementSlot slot;
    };
    sqlite3_stmt* prepared(const QString& schema, const Cached& c) const
    {
        return db_.cachedStatement(schema, c.text, c.slot);
    }
    // Statement texts of the row operations for the current schema name.
    struct Texts {
        QString schema;
        Cached insert, update, remove, read;
        // The updates of some fields, by the mask of their numbers.
        QHash<quint64, Cached> updateSome;
        // The blank-key checks, by unique key (high word) and nulls (low word).
        QHash<quint64, Cached> blankKey;
    };
    const Texts& texts();
    Texts texts_;
    QList<Key> uniqueKeys_; // field numbers of the unique indexes
    // Statement texts of forward scans by their shape (index, schema name,
    // position with its row id, inclusive, position and stop lengths, the
    // leading columns given as equal, the columns read).
    struct ForwardShape {
        QString index;
        QString schema;
        bool full;
        bool incl;
        int pos;
        int stop;
        int equal;
        quint64 cols;
        bool operator==(const ForwardShape&) const = default;
    };
    std::vector<std::pair<ForwardShape, Cached>> forwardTexts_;
    // Statement texts of locates without a range by their shape (index,
    // schema name, each field's number and test, the columns read).
    struct LocateShape {
        QString index;
        QString schema;
        QList<int> tests;
        QList<int> columns;
        bool someColumns;
        bool operator==(const LocateShape&) const = default;
    };
    std::vector<std::pair<LocateShape, Cached>> locateTexts_;
    // locate() in SQL, reading the whole row (columns null) or those
    // columns; opts kAsIndexed: every field equal as the index compares
    // (firstEqual()).
    static constexpr int kAsIndexed = 8;
    std::optional<Row> locateIn(const QString& index, const KeyRange& range, const QList<int>& fieldNos,
                                const QList<Value>& values, int opts, const QList<int>* columns);
    bool hasMeta_ = false;          // a table file of ours (field kinds recorded)
    mutable quint64 lockToken_ = 0; // writeLockToken() found last
    std::optional<Row> written_;    // the last write's row id and values as bound

    Database& db_;
    QString path_;
    QString table_;
    bool readOnly_;
    QList<FieldDef> fields_;
    QList<IndexDef> indexes_;
    QString selectCols_;
};

} // namespace eng

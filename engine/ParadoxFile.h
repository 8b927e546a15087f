// ParadoxFile: read-only reader of genuine Paradox table files (".DB"),
// file versions 3 to 7, as delivered from outside (catalogue and component
// updates).
//
// Use: ParadoxFile::open(path) reads and checks the whole file at once and
// keeps its rows in memory (these files are small and never written by us);
// then fields(), keyFieldCount() and rows() in the file's block order.
//
// Field types read: alpha (A), date (D), short (S), long (I), money ($),
// number (N), logical (L) and autoincrement (+); a table with any other
// type is refused. Text is decoded in the file's code page: Windows-1252 for
// the ANSI sort orders, else the header's code page (437, 850 or 1252; 437
// when a version-3 file names none).
//
// Every offset, count and pointer read from the file is checked against the
// file before use; a damaged, truncated or hostile file raises the engine
// error (Io) naming the fault, never reads out of bounds.
#pragma once

#include "engine/FieldValue.h"
#include "engine/nrv_engine_export.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace eng {

struct ParadoxField {
    QString name;
    quint8 type = 0; // the file's type byte (0x01 alpha, 0x02 date, ...)
    int size = 0;    // bytes in the record
};

class NRV_ENGINE_EXPORT ParadoxFile {
public:
    // Reads the table at path. Throws EDatabaseError(Io) on a bad file.
    static std::unique_ptr<ParadoxFile> open(const QString& path);
    // The same from the file's bytes (name used in messages).
    static std::unique_ptr<ParadoxFile> parse(const QByteArray& bytes, const QString& name);
    // True when head (the file's first bytes) looks like a Paradox table
    // header; a cheap test before open() when choosing a reader.
    static bool sniff(const QByteArray& head);

    // The file version byte: 3 (3.0), 4 (3.5), 5-9 (4.x), 10-11 (5.x), 12 (7).
    int fileVersion() const { return version_; }
    const char* codePage() const { return codePage_; }
    QString sortOrder() const { return sortOrder_; }
    const QList<ParadoxField>& fields() const { return fields_; }
    // The leading fields that make the primary key (0: none).
    int keyFieldCount() const { return keyFields_; }
    // The engine's descriptors of the fields.
    QList<FieldDef> fieldDefs() const;
    const std::vector<QList<Value>>& rows() const { return rows_; }

    // The date of a Paradox day number (1 = 1 January of year 1).
    static QDate dateFromDayNumber(qint64 day);

private:
    ParadoxFile() = default;
    void parseAll(const QByteArray& b, const QString& name);

    int version_ = 0;
    const char* codePage_ = "windows-1252";
    QString sortOrder_;
    QList<ParadoxField> fields_;
    int keyFields_ = 0;
    std::vector<QList<Value>> rows_;
};

} // namespace eng

// DbfFile: a genuine dBase III/IV table file (".DBF") with its ".DBT" memo
// file, read and written in place.
//
// Use: open() an existing file or create() one from field descriptors, then
// read, write, append and (un)delete records by their 1-based number. The
// driver keeps no record cache: every read goes to the file, so records
// written by another workstation show up at once; refresh() re-reads the
// record count from the header. Deleted records stay in the file (flag "*")
// until pack(); walking them is the caller's choice (cursors skip them).
//
// Text is converted with the file's code page, taken from the header's
// language-driver byte (0x01 -> 437, 0x02 -> 850, 0x03/0x57 -> 1252; a file
// without one is read as 850). New files are written at level 4: version
// byte 0x03, or 0x8B with a memo, language driver 0x03 (Windows-1252).
//
// Every structure read from the file is checked before use: a truncated or
// hostile file is refused at open with an engine error, and nothing is ever
// written to a file that failed to open. Every read and write is checked
// (Io on failure) and is one call of the engine's fault seam; an append
// that fails puts the end of the file back, so the header never counts a
// record that is not there nor leaves one uncounted.
//
// Costs: one read per record access; append writes the record with the end
// mark, then the header; pack rewrites the file through a temporary copy.
#pragma once

#include "engine/nrv_engine_export.h"

#include "engine/FieldValue.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QFile>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace eng {

// A stored value that does not read as its field's kind: letters in a
// number, a date that is none, a logical other than T, F, Y, N or "?". The
// record gives it as null; text is the field's bytes without surrounding
// blanks, in the file's code page.
struct DbfUnreadable {
    int field = 0;
    QString text;
    bool operator==(const DbfUnreadable&) const = default;
};

struct DbfField {
    QString name;    // at most 10 characters, stored in upper case
    char type = 'C'; // 'C' text, 'N' numeric, 'F' float, 'L' logical, 'D' date, 'M' memo
    int length = 0;
    int decimals = 0;

    // How a value of the field reads: an integer (N without decimals and at
    // most 9 digits), a double (other N and F), text, Boolean or date.
    bool isInteger() const { return type == 'N' && decimals == 0 && length <= 9; }
    bool isSmallInteger() const { return isInteger() && length <= 4; }
    bool operator==(const DbfField&) const = default;
};

class NRV_ENGINE_EXPORT DbfFile {
public:
    ~DbfFile();
    DbfFile(const DbfFile&) = delete;
    DbfFile& operator=(const DbfFile&) = delete;

    // Opens an existing file (and its ".DBT" when a field is a memo).
    // Throws the engine error on a missing, truncated or malformed file.
    static std::unique_ptr<DbfFile> open(const QString& path, bool readOnly);
    // Creates the file anew at level 4 (overwriting any file of that name),
    // with a ".DBT" when a field is a memo. Throws on invalid descriptors.
    static std::unique_ptr<DbfFile> create(const QString& path, const QList<DbfField>& fields);

    QString path() const { return path_; }
    bool readOnly() const { return readOnly_; }
    quint8 version() const { return version_; }
    quint8 languageDriver() const { return ldid_; }
    const char* codePage() const { return codePage_; }
    const QList<DbfField>& fields() const { return fields_; }
    // The position of the field named name (case ignored), or -1.
    int fieldIndex(const QString& name) const;
    // Records in the file, deleted ones included.
    quint32 recordCount() const { return count_; }
    // Re-reads the record count from the header (other workstations append).
    void refresh();
    // Whole records that follow the ones the header counts (a damaged
    // header: a sound file has none, its end mark aside).
    quint32 uncountedRecords() const;
    // Throws the engine error (Io) when the file's size is not the one its
    // header gives: the header, the records it counts, then the end mark
    // 0x1A or nothing. A count below the records present, or bytes after
    // them, is a damaged file.
    void checkSize() const;

    bool isDeleted(quint32 recno) const;
    // The values of record recno (1-based): null, text, integer, double,
    // Boolean or date by the field's kind (blanks are null). Throws on a record out of range.
    // Fields that do not read as their kind are null; unreadable, when
    // given, receives them.
    QList<Value> readRecord(quint32 recno, QList<DbfUnreadable>* unreadable = nullptr) const;
    Value readValue(quint32 recno, int field) const;
    // Calls visit for every record in file order, reading in large chunks.
    // The lists handed to visit are updated in place from one record to the
    // next (a copy kept by visit keeps its record's values); a field is
    // decoded again only when its bytes differ from the last record's.
    void scanRecords(const std::function<void(quint32 recno, bool deleted, const QList<Value>& values)>& visit) const;
    // The same, with the fields of each record that do not read as their kind.
    void scanChecked(const std::function<void(quint32 recno, bool deleted, const QList<Value>& values,
                                              const QList<DbfUnreadable>& unreadable)>& visit) const;
    // The same, reading only the fields numbered in columns: the others are
    // null and never unreadable. Throws on a field number out of range.
    void scanColumns(QList<int> columns,
                     const std::function<void(quint32 recno, bool deleted, const QList<Value>& values,
                                              const QList<DbfUnreadable>& unreadable)>& visit) const;
    // Writes every field of record recno; the deleted flag is kept.
    // Throws on a read-only file, a value that does not fit or an unencodable text.
    void writeRecord(quint32 recno, const QList<Value>& values);
    // Appends a record; returns its number.
    quint32 appendRecord(const QList<Value>& values);
    void setDeleted(quint32 recno, bool deleted);
    // Rewrites the file without its deleted records (memos are kept).
    // progress(percent) may answer false to abort before the file is replaced.
    void pack(const std::function<bool(int)>& progress = {});

    // Header byte 28: the file has a production index (our tag file).
    bool hasIndexFlag() const { return mdxFlag_ != 0; }
    void setIndexFlag(bool on);

    // The raw bytes of a record, deleted flag first (for checks and copies).
    QByteArray rawRecord(quint32 recno) const;
    int headerSize() const { return headerSize_; }
    int recordSize() const { return recordSize_; }

    // The memo file beside a table file: its path with the extension ".DBT".
    static QString memoPath(const QString& dbfPath);
    // Validates a list of descriptors as create() does; throws on the first fault.
    static void checkDescriptors(const QList<DbfField>& fields);

private:
    DbfFile() = default;
    void readHeader();
    void openMemo();
    void writeHeaderCounts();
    QByteArray encodeRecord(const QList<Value>& values, const QByteArray& old);
    // The value of field in rec; null, with *unreadable set when given,
    // for stored text that does not read as the field's kind.
    Value decodeValue(QByteArrayView rec, int field, bool* unreadable = nullptr) const;
    QList<Value> decodeRecord(QByteArrayView rec, QList<DbfUnreadable>* unreadable) const;
    // The bytes of field in rec without surrounding blanks, as text.
    QString unreadableText(QByteArrayView rec, int field) const;
    QString readMemo(quint32 block) const;
    quint32 writeMemo(const QString& text);
    qint64 recordOffset(quint32 recno) const { return headerSize_ + qint64(recno - 1) * recordSize_; }
    void checkRecno(quint32 recno) const;
    void checkWritable() const;

    QString path_;
    bool readOnly_ = true;
    mutable QFile file_;
    mutable QFile memo_;
    quint8 version_ = 0x03;
    quint8 ldid_ = 0x03;
    quint8 mdxFlag_ = 0;
    const char* codePage_ = "windows-1252";
    QList<DbfField> fields_;
    QList<int> offsets_;
    int headerSize_ = 0;
    int recordSize_ = 0;
    quint32 count_ = 0;
    bool memoIv_ = false;
    quint32 memoBlockSize_ = 512;
};

} // namespace eng

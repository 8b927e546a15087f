/*
 * Reads and writes dBase tables (.DBF) and their memo files (.DBT), byte by byte, through
 * unbuffered QFile handles. create writes a fresh header, and a memo file when needed, then
 * reopens the result through open, which validates the header in readHeader, builds the field list
 * and byte offsets, and opens the memo if any field is of type M. Reads go through rawRecord or
 * chunked scans into decodeValue, which turns each fixed-width cell into a Value in the table's
 * code page. Writes go through encodeRecord, which appends changed memo text through writeMemo.
 * count_ is cached from the header and re-read by refresh before appends and packs, and every
 * storage failure raises an EDatabaseError.
 */
#include "engine/DbfFile.h"

#include "engine/DatabaseError.h"
#include "engine/FaultInjection.h"
#include "platform/Exceptions.h"
#include "platform/Text1252.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>
#include <vector>

namespace eng {

namespace {

// The file header and each field descriptor take 32 bytes each; the descriptors start right after
// the header and end with a 0x0D byte.
constexpr int kFileHeader = 32;
constexpr int kDescriptor = 32;

// Each byte passes through quint8 first, so a char above 0x7F does not sign-extend into the high
// bits.
quint16 le16(const char* p)
{
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}
// Little-endian 32-bit read, with the same unsigned widening of every byte.
quint32 le32(const char* p)
{
    return quint32(quint8(p[0])) | (quint32(quint8(p[1])) << 8) | (quint32(quint8(p[2])) << 16) |
           (quint32(quint8(p[3])) << 24);
}
// Writes only the low 16 bits of v, little-endian; higher bits are dropped, so 70000 would be
// stored as 4464.
void put16(char* p, quint32 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}
// Writes v as four little-endian bytes, the lowest byte first.
void put32(char* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

// Maps the header's driver byte (offset 29) to the code page name used for text conversion; any
// byte not listed, including 0, falls back to IBM850.
const char* codePageOf(quint8 ldid)
{
    switch (ldid) {
    case 0x01: return "IBM437";
    case 0x03:
    case 0x57: return "windows-1252";
    default: return "IBM850"; // 0x02, and DOS files without a driver byte
    }
}

// Version bytes this reader accepts, and readHeader refuses all others; 0x8B and 0x8E are also the
// ones openMemo reads as block-headed memo files.
bool knownVersion(quint8 v)
{
    switch (v) {
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x83:
    case 0x8B:
    case 0x8E: return true;
    default: return false;
    }
}

bool hasMemoField(const QList<DbfField>& fields)
{
    for (const auto& f : fields)
        if (f.type == 'M')
            return true;
    return false;
}

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The message uses the file's bare name, and QFile's errorString becomes the engine text.
[[noreturn]] void ioFailure(const QFile& f, const char* what)
{
    throw EDatabaseError(ErrKind::Io,
                         QStringLiteral("Cannot %1 \"%2\"").arg(QLatin1String(what), fileName(f.fileName())),
                         f.errorString(), QStringLiteral("dbase file"));
}

// Every access to the table and memo files goes through these two: each is
// one storage call for the fault seam, and a failed seek, read or write
// raises the engine error. readAt may return fewer bytes at the end of the file.
QByteArray readAt(QFile& f, qint64 pos, qint64 n)
{
    // A failed seek leaves got at -1, so it is reported like a failed read, while a short read
    // only shrinks the array.
    faults::checkpoint("dbase read");
    QByteArray b(qsizetype(n), Qt::Uninitialized);
    qint64 got = -1;
    if (f.seek(pos))
        got = f.read(b.data(), n);
    if (got < 0)
        ioFailure(f, "read");
    b.truncate(qsizetype(got));
    return b;
}

void writeAt(QFile& f, qint64 pos, const QByteArray& bytes)
{
    // A failed seek, a short write and a failed flush all count as failure.
    faults::checkpoint("dbase write");
    if (!f.seek(pos) || f.write(bytes) != bytes.size() || !f.flush())
        ioFailure(f, "write");
}

// Puts back the end of a file that a failed write extended: its size and
// the bytes it had from at on. Best effort: the write's error is what counts.
void restoreEnd(QFile& f, qint64 at, const QByteArray& tail)
{
    // Resizing first drops whatever the failed write added past at, and the saved tail is then
    // rewritten; errors here are ignored.
    if (f.resize(at) && f.seek(at))
        f.write(tail);
}

// Unbuffered, so each readAt and writeAt goes straight to the file rather than through a QFile
// buffer.
constexpr QIODevice::OpenMode kReadWrite = QIODevice::ReadWrite | QIODevice::Unbuffered;
constexpr QIODevice::OpenMode kReadOnly = QIODevice::ReadOnly | QIODevice::Unbuffered;

} // namespace

DbfFile::~DbfFile() = default;

// For "dir/ORDERS.dbf", an existing "orders.dbt" is returned with its own spelling; when none
// exists, the result is "dir/ORDERS.DBT".
QString DbfFile::memoPath(const QString& dbfPath)
{
    QFileInfo fi(dbfPath);
    QString base = fi.completeBaseName();
    QString dir = fi.path();
    QString want = base + QStringLiteral(".DBT");
    // An existing memo file is found whatever the case of its extension.
    const QStringList entries = QDir(dir).entryList(QDir::Files);
    for (const auto& e : entries)
        if (e.compare(want, Qt::CaseInsensitive) == 0)
            return dir + QLatin1Char('/') + e;
    return dir + QLatin1Char('/') + want;
}

// Checks field definitions before create writes them: 1 to 255 fields, ASCII names of at most 10
// characters that start with a letter, no names repeated ignoring case, and size and decimals
// limits per type.
void DbfFile::checkDescriptors(const QList<DbfField>& fields)
{
    if (fields.isEmpty() || fields.size() > 255)
        raiseForeignError(QStringLiteral("A dBase table needs 1 to 255 fields"));
    // Starts at 1 for the deletion flag byte that leads every record, so the total must fit the
    // 16-bit record size word.
    int total = 1;
    QStringList seen;
    for (const auto& f : fields) {
        const QString n = f.name.toUpper();
        bool nameOk = !n.isEmpty() && n.size() <= 10 && n.at(0).isLetter();
        for (QChar c : n)
            if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == u'_'))
                nameOk = false;
        if (!nameOk)
            raiseForeignError(QStringLiteral("Invalid dBase field name \"%1\"").arg(f.name));
        if (seen.contains(n))
            raiseForeignError(QStringLiteral("Duplicate field name \"%1\"").arg(f.name));
        seen << n;
        bool ok = false;
        switch (f.type) {
        case 'C': ok = f.length >= 1 && f.length <= 254 && f.decimals == 0; break;
        case 'N':
        case 'F':
            // Decimals leave room for at least a digit and the point: length 5 allows up to 3
            // decimals, as in "9.999".
            ok = f.length >= 1 && f.length <= 20 && f.decimals >= 0 && (f.decimals == 0 || f.decimals <= f.length - 2);
            break;
        case 'L': ok = f.length == 1 && f.decimals == 0; break;
        case 'D': ok = f.length == 8 && f.decimals == 0; break;
        case 'M': ok = f.length == 10 && f.decimals == 0; break;
        default: break;
        }
        if (!ok)
            raiseForeignError(QStringLiteral("Invalid dBase field \"%1\" (type %2, size %3, %4 decimals)")
                                  .arg(f.name, QString(QChar::fromLatin1(f.type)))
                                  .arg(f.length)
                                  .arg(f.decimals));
        total += f.length;
    }
    if (total > 65535)
        raiseForeignError(QStringLiteral("dBase record too large"));
}

// Writes the header with zero records, then the memo file if any field is M, and reopens the
// result read-write through open, so the same validation applies.
std::unique_ptr<DbfFile> DbfFile::create(const QString& path, const QList<DbfField>& fields)
{
    checkDescriptors(fields);
    const bool memo = hasMemoField(fields);
    const int n = int(fields.size());
    QByteArray head(kFileHeader + n * kDescriptor + 1, '\0');
    char* h = head.data();
    // 0x8B marks a table that has a memo file, which openMemo then reads in the block-headed
    // layout.
    h[0] = char(memo ? 0x8B : 0x03);
    const QDate today = QDate::currentDate();
    // Last-update date, stored as the year less 1900, then the month and the day, one byte each.
    h[1] = char(today.year() - 1900);
    h[2] = char(today.month());
    h[3] = char(today.day());
    put32(h + 4, 0);
    // The header size covers the 32-byte header, one descriptor per field and the 0x0D terminator:
    // 3 fields give 32 + 96 + 1 = 129.
    put16(h + 8, quint32(head.size()));
    int recSize = 1;
    for (const auto& f : fields)
        recSize += f.length;
    put16(h + 10, quint32(recSize));
    // Driver byte 0x03, which codePageOf maps to windows-1252, so new tables store their text in
    // that code page.
    h[29] = 0x03;
    for (int i = 0; i < n; ++i) {
        char* d = h + kFileHeader + i * kDescriptor;
        const QByteArray name = fields[i].name.toUpper().toLatin1();
        // Names were checked to be at most 10 ASCII characters, so they fit the 11-byte name slot
        // and leave its trailing zero.
        memcpy(d, name.constData(), size_t(name.size()));
        d[11] = fields[i].type;
        d[16] = char(fields[i].length);
        d[17] = char(fields[i].decimals);
    }
    // The descriptor terminator goes in the last header byte, followed by the end-of-file mark
    // that closes the still empty record area.
    h[head.size() - 1] = 0x0D;
    head.append(char(0x1A));

    // QSaveFile writes to a temporary file and renames it on commit, so a failure leaves no
    // half-written table at path.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(head) != head.size() || !out.commit())
        raiseForeignError(QStringLiteral("Cannot create the table \"%1\"").arg(path));
    if (memo) {
        // Memo header block: next free block 1 at offset 0 (block 0 is this header), the table's
        // base name at 8, and the block size 512 at 20.
        QByteArray mh(512, '\0');
        put32(mh.data(), 1);
        const QByteArray base = QFileInfo(path).completeBaseName().toUpper().toLatin1().left(8);
        memcpy(mh.data() + 8, base.constData(), size_t(base.size()));
        put16(mh.data() + 20, 512);
        QSaveFile m(memoPath(path));
        if (!m.open(QIODevice::WriteOnly) || m.write(mh) != mh.size() || !m.commit())
            raiseForeignError(QStringLiteral("Cannot create the memo file of \"%1\"").arg(path));
    }
    return open(path, false);
}

// If the open or the validation raises, the unique_ptr frees the half-built object as the error
// propagates.
std::unique_ptr<DbfFile> DbfFile::open(const QString& path, bool readOnly)
{
    std::unique_ptr<DbfFile> f(new DbfFile);
    f->path_ = path;
    f->readOnly_ = readOnly;
    f->file_.setFileName(path);
    if (!f->file_.open(readOnly ? kReadOnly : kReadWrite))
        raiseForeignError(QStringLiteral("Cannot open the table \"%1\": %2").arg(path, f->file_.errorString()));
    f->readHeader();
    if (hasMemoField(f->fields_))
        f->openMemo();
    return f;
}

// Loads and checks the header and descriptors, filling fields_ and offsets_, which hold each
// field's byte position in a record after the flag byte. Any inconsistency raises, with its reason
// appended to the common text.
void DbfFile::readHeader()
{
    const QString bad = QStringLiteral("\"%1\" is not a valid dBase table: %2").arg(fileName(path_));
    const qint64 size = file_.size();
    if (size < kFileHeader + 1)
        raiseForeignError(bad.arg(QStringLiteral("file too short")));
    const QByteArray h = readAt(file_, 0, kFileHeader);
    if (h.size() != kFileHeader)
        raiseForeignError(bad.arg(QStringLiteral("header unreadable")));
    version_ = quint8(h[0]);
    if (!knownVersion(version_))
        raiseForeignError(bad.arg(QStringLiteral("unknown version byte %1").arg(version_, 2, 16, QLatin1Char('0'))));
    count_ = le32(h.constData() + 4);
    headerSize_ = le16(h.constData() + 8);
    recordSize_ = le16(h.constData() + 10);
    mdxFlag_ = quint8(h[28]);
    ldid_ = quint8(h[29]);
    codePage_ = codePageOf(ldid_);
    // The header must hold at least one descriptor and its terminator, and it must lie within the
    // file.
    if (headerSize_ < kFileHeader + kDescriptor + 1 || headerSize_ > size)
        raiseForeignError(bad.arg(QStringLiteral("header size %1").arg(headerSize_)));
    // A nonzero byte 15 is treated as an encrypted table and refused.
    if (quint8(h[15]) != 0)
        raiseForeignError(bad.arg(QStringLiteral("the table is encrypted")));

    const QByteArray desc = readAt(file_, kFileHeader, headerSize_ - kFileHeader);
    if (desc.size() != headerSize_ - kFileHeader)
        raiseForeignError(bad.arg(QStringLiteral("header unreadable")));
    fields_.clear();
    offsets_.clear();
    int offset = 1;
    int pos = 0;
    bool terminated = false;
    // Walks the 32-byte descriptors up to the 0x0D terminator; a trailing fragment shorter than a
    // descriptor stops the walk, which then fails as unterminated.
    while (pos < desc.size()) {
        if (quint8(desc[pos]) == 0x0D) {
            terminated = true;
            break;
        }
        if (pos + kDescriptor > desc.size())
            break;
        const char* d = desc.constData() + pos;
        // The name slot is 11 bytes, cut at its first NUL and then trimmed.
        QByteArray rawName(d, 11);
        const int nul = rawName.indexOf('\0');
        if (nul >= 0)
            rawName.truncate(nul);
        DbfField f;
        f.name = QString::fromLatin1(rawName).trimmed();
        // The type letter is upper-cased, so a lowercase type is accepted.
        f.type = char(QChar::fromLatin1(d[11]).toUpper().toLatin1());
        f.length = quint8(d[16]);
        f.decimals = quint8(d[17]);
        bool ok = !f.name.isEmpty();
        switch (f.type) {
        case 'C': ok = ok && f.length >= 1; break;
        case 'N':
        // Reading accepts numeric fields up to 32 characters, wider than the 20 that create
        // allows.
        case 'F': ok = ok && f.length >= 1 && f.length <= 32 && f.decimals < f.length; break;
        case 'L': ok = ok && f.length == 1; break;
        case 'D': ok = ok && f.length == 8; break;
        case 'M': ok = ok && f.length == 10; break;
        default: ok = false; break;
        }
        if (!ok)
            raiseForeignError(bad.arg(QStringLiteral("field %1 (type %2, size %3) not supported")
                                          .arg(fields_.size() + 1)
                                          .arg(QString(QChar::fromLatin1(d[11])))
                                          .arg(f.length)));
        offsets_ << offset;
        offset += f.length;
        fields_ << f;
        pos += kDescriptor;
    }
    if (!terminated || fields_.isEmpty())
        raiseForeignError(bad.arg(QStringLiteral("field list not terminated")));
    // At this point offset is 1 plus every field length; recordSize_ may exceed it, which keeps
    // padding at the end of each record, but it may not fall short of it.
    if (recordSize_ < offset)
        raiseForeignError(bad.arg(QStringLiteral("record size %1 below the fields' %2").arg(recordSize_).arg(offset)));
    // Computed in 64 bits, so a huge announced count cannot overflow: a 129-byte header with 1000
    // records of 51 bytes needs 51129 bytes.
    if (qint64(headerSize_) + qint64(count_) * recordSize_ > size)
        raiseForeignError(bad.arg(QStringLiteral("the file is truncated (%1 records announced)").arg(count_)));
}

// Opens the memo file with the table's access mode. Only versions 0x8B and 0x8E read a block size
// from offset 20 of the memo header, where 0 keeps 512; all other versions use 512-byte blocks.
void DbfFile::openMemo()
{
    const QString mp = memoPath(path_);
    memo_.setFileName(mp);
    if (!memo_.open(readOnly_ ? kReadOnly : kReadWrite))
        raiseForeignError(QStringLiteral("The memo file \"%1\" of the table cannot be opened").arg(fileName(mp)));
    const QByteArray h = readAt(memo_, 0, 512);
    if (h.size() < 24)
        raiseForeignError(QStringLiteral("The memo file \"%1\" is damaged").arg(fileName(mp)));
    memoIv_ = (version_ == 0x8B || version_ == 0x8E);
    memoBlockSize_ = 512;
    if (memoIv_) {
        const quint32 bs = le16(h.constData() + 20);
        if (bs != 0)
            memoBlockSize_ = bs;
        // A block size below 32 is refused as a damaged file.
        if (memoBlockSize_ < 32)
            raiseForeignError(QStringLiteral("The memo file \"%1\" is damaged").arg(fileName(mp)));
    }
}

// Re-reads the record count from disk, so a count changed since the open is picked up; a count the
// file is too short to hold raises and leaves count_ as it was.
void DbfFile::refresh()
{
    const QByteArray c = readAt(file_, 4, 4);
    if (c.size() != 4)
        raiseForeignError(QStringLiteral("Cannot read the table \"%1\"").arg(fileName(path_)));
    const quint32 n = le32(c.constData());
    if (qint64(headerSize_) + qint64(n) * recordSize_ > file_.size())
        raiseForeignError(QStringLiteral("The table \"%1\" is truncated").arg(fileName(path_)));
    count_ = n;
}

// Counts the whole records lying past the counted ones, where at is the start of record count_ +
// 1. If 102 bytes follow and records are 51 bytes long, whole is 2, but it is returned only if the
// byte at at is a blank or a '*' flag rather than the end mark.
quint32 DbfFile::uncountedRecords() const
{
    const qint64 at = recordOffset(count_ + 1);
    const qint64 whole = (file_.size() - at) / recordSize_;
    if (whole <= 0)
        return 0;
    // Past the records a sound file holds only its end mark (0x1A).
    const QByteArray flag = readAt(file_, at, 1);
    if (flag.size() != 1 || (flag[0] != ' ' && flag[0] != '*'))
        return 0;
    // Clamped to the range of 32-bit record numbers.
    return quint32(qMin<qint64>(whole, UINT32_MAX));
}

// Raises unless the file is exactly the header plus count_ records, optionally followed by a
// single 0x1A end mark.
void DbfFile::checkSize() const
{
    const qint64 size = file_.size();
    const qint64 records = headerSize_ + qint64(count_) * recordSize_;
    bool sound = size == records;
    if (size == records + 1) {
        const QByteArray end = readAt(file_, records, 1);
        sound = end.size() == 1 && end[0] == char(0x1A);
    }
    if (!sound)
        raiseForeignError(QStringLiteral("\"%1\" is damaged: its header counts %2 records of %3 bytes after %4 "
                                         "bytes, but the file holds %5 bytes")
                              .arg(fileName(path_))
                              .arg(count_)
                              .arg(recordSize_)
                              .arg(headerSize_)
                              .arg(size));
}

// Case-insensitive lookup, which returns -1 when no field matches.
int DbfFile::fieldIndex(const QString& name) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void DbfFile::checkRecno(quint32 recno) const
{
    // Record numbers start at 1.
    if (recno < 1 || recno > count_)
        raiseForeignError(QStringLiteral("Record %1 out of range in \"%2\"").arg(recno).arg(fileName(path_)));
}

void DbfFile::checkWritable() const
{
    if (readOnly_)
        raiseForeignError(QStringLiteral("The table \"%1\" is open read-only").arg(fileName(path_)));
}

// Returns the record's bytes with its flag byte first; a short read, from a file that shrank since
// its count was read, raises.
QByteArray DbfFile::rawRecord(quint32 recno) const
{
    checkRecno(recno);
    QByteArray r = readAt(file_, recordOffset(recno), recordSize_);
    if (r.size() != recordSize_)
        raiseForeignError(QStringLiteral("Cannot read record %1 of \"%2\"").arg(recno).arg(fileName(path_)));
    return r;
}

// Reads only the flag byte: '*' means deleted, and anything else means live.
bool DbfFile::isDeleted(quint32 recno) const
{
    checkRecno(recno);
    const QByteArray c = readAt(file_, recordOffset(recno), 1);
    if (c.size() != 1)
        raiseForeignError(QStringLiteral("Cannot read record %1 of \"%2\"").arg(recno).arg(fileName(path_)));
    return c[0] == '*';
}

// Decodes every field. When unreadable is given, each cell that fails to decode yields a null
// Value plus an entry with its index and raw text; entries are appended without clearing the list.
QList<Value> DbfFile::decodeRecord(QByteArrayView rec, QList<DbfUnreadable>* unreadable) const
{
    QList<Value> out;
    out.reserve(fields_.size());
    for (int i = 0; i < fields_.size(); ++i) {
        bool bad = false;
        out << decodeValue(rec, i, unreadable ? &bad : nullptr);
        if (bad)
            unreadable->append({i, unreadableText(rec, i)});
    }
    return out;
}

// The cell's raw bytes, trimmed and converted from the table's code page, to show what could not
// be decoded.
QString DbfFile::unreadableText(QByteArrayView rec, int field) const
{
    return nrv::fromCodePage(rec.sliced(offsets_[field], fields_[field].length).trimmed().toByteArray(), codePage_);
}

// The list is cleared here because decodeRecord only appends to it.
QList<Value> DbfFile::readRecord(quint32 recno, QList<DbfUnreadable>* unreadable) const
{
    if (unreadable)
        unreadable->clear();
    return decodeRecord(rawRecord(recno), unreadable);
}

// Scans every record and field, dropping the unreadable list for callers that do not need it.
void DbfFile::scanRecords(const std::function<void(quint32, bool, const QList<Value>&)>& visit) const
{
    scanChecked([&visit](quint32 recno, bool deleted, const QList<Value>& values, const QList<DbfUnreadable>&) {
        visit(recno, deleted, values);
    });
}

void DbfFile::scanChecked(
    const std::function<void(quint32, bool, const QList<Value>&, const QList<DbfUnreadable>&)>& visit) const
{
    // Field indexes 0 to n-1, so every column is decoded.
    QList<int> all(fields_.size());
    std::iota(all.begin(), all.end(), 0);
    scanColumns(all, visit);
}

// Visits every record in order, deleted ones included and flagged by the bool, and decodes only
// the requested columns. values keeps one slot per field, and the slots of other fields stay null.
// The columns are checked, sorted and de-duplicated first.
void DbfFile::scanColumns(
    QList<int> columns,
    const std::function<void(quint32, bool, const QList<Value>&, const QList<DbfUnreadable>&)>& visit) const
{
    for (int c : columns)
        if (c < 0 || c >= fields_.size())
            raiseForeignError(QStringLiteral("Field %1 out of range").arg(c));
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    // A column's value is a function of its bytes: it is decoded again only
    // when they differ from the last record's (memos are always read).
    struct Column {
        int field;
        bool bad;
        QString text;
    };
    std::vector<Column> cols;
    cols.reserve(std::size_t(columns.size()));
    for (int c : columns)
        cols.push_back({c, false, {}});
    QList<Value> values(fields_.size());
    QList<DbfUnreadable> unreadable;
    QByteArray last(recordSize_, Qt::Uninitialized);
    bool haveLast = false;
    // Reads about 1 MiB at a time: with 100-byte records, 1048576 / 100 gives 10485 records per
    // read.
    const quint32 perChunk = quint32(qMax(1, (1 << 20) / recordSize_));
    for (quint32 first = 1; first <= count_; first += perChunk) {
        // The last chunk holds only what remains: 25000 records at 10485 per chunk are read as
        // 10485, 10485 and then 4030.
        const quint32 n = qMin(perChunk, count_ - first + 1);
        const QByteArray chunk = readAt(file_, recordOffset(first), qint64(n) * recordSize_);
        if (chunk.size() != qint64(n) * recordSize_)
            raiseForeignError(QStringLiteral("Cannot read the table \"%1\"").arg(fileName(path_)));
        for (quint32 i = 0; i < n; ++i) {
            const char* rec = chunk.constData() + qsizetype(i) * recordSize_;
            const QByteArrayView view(rec, recordSize_);
            bool badChanged = false;
            for (Column& c : cols) {
                const DbfField& f = fields_[c.field];
                const int at = offsets_[c.field];
                // Cells with unchanged bytes keep their previous value and bad state; this skip
                // applies only once a first record has been decoded.
                if (haveLast && f.type != 'M' && std::memcmp(last.constData() + at, rec + at, size_t(f.length)) == 0)
                    continue;
                bool bad = false;
                values[c.field] = decodeValue(view, c.field, &bad);
                // The unreadable list is rebuilt only when some column is bad now or was bad
                // before, so a run of clean records reuses the same empty list.
                badChanged = badChanged || bad || c.bad;
                c.bad = bad;
                if (bad)
                    c.text = unreadableText(view, c.field);
            }
            if (badChanged) {
                unreadable.clear();
                for (const Column& c : cols)
                    if (c.bad)
                        unreadable.append({c.field, c.text});
            }
            // Kept for the comparison with the next record.
            std::memcpy(last.data(), rec, size_t(recordSize_));
            haveLast = true;
            // values and unreadable are reused and change after visit returns, so visit must copy
            // whatever it keeps.
            visit(first + i, rec[0] == '*', values, unreadable);
        }
    }
}

// Reads the whole record, then decodes just the one field.
Value DbfFile::readValue(quint32 recno, int field) const
{
    if (field < 0 || field >= fields_.size())
        raiseForeignError(QStringLiteral("Field %1 out of range").arg(field));
    return decodeValue(rawRecord(recno), field);
}

namespace {

// Bytes that read the same in every code page a table may have.
bool printableAscii(QByteArrayView t)
{
    // char may be signed, so bytes above 0x7F read as negative and fail the first test.
    for (char c : t)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

// A plain decimal ("-123.45", at most 15 digits) as the nearest double: its
// digits and the power of ten are exact doubles, so one division rounds as
// the full parser does. Any other form is left to that parser.
std::optional<double> plainDecimal(QByteArrayView t)
{
    // Powers of ten up to 1e15, which matches the 15-digit limit; all of them are exact doubles.
    static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    qsizetype i = !t.isEmpty() && t[0] == '-' ? 1 : 0;
    const bool negative = i == 1;
    quint64 digits = 0;
    int count = 0, before = 0, decimals = -1;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        // Only the first point counts, and only after at least one digit, so ".5" and "1.2.3" go
        // to the full parser.
        if (c == '.' && decimals < 0 && count > 0) {
            decimals = 0;
            before = count;
            continue;
        }
        if (c < '0' || c > '9' || ++count > 15)
            return std::nullopt;
        digits = digits * 10 + quint64(c - '0');
    }
    // A point with no digits after it, as in "12.", is also left to the full parser.
    if (count == 0 || (decimals == 0 && count == before))
        return std::nullopt;
    // For "-123.45", digits is 12345, count 5 and before 3, so 12345 / 1e2 = 123.45, which is then
    // negated.
    const double d = double(digits) / kTens[decimals < 0 ? 0 : count - before];
    return negative ? -d : d;
}

} // namespace

// Decodes field i of rec according to its type. A blank cell, or one holding a not-set mark,
// decodes as null; a cell whose bytes cannot be read sets *unreadable when given and also yields
// null, so that flag is the only way to tell the two apart.
Value DbfFile::decodeValue(QByteArrayView rec, int i, bool* unreadable) const
{
    const DbfField& f = fields_[i];
    const QByteArrayView raw = rec.sliced(offsets_[i], f.length);
    const auto none = [unreadable] {
        if (unreadable)
            *unreadable = true;
        return Value();
    };
    switch (f.type) {
    case 'C': {
        qsizetype n = raw.size();
        // Trailing blanks and NULs are padding; leading blanks are kept.
        while (n > 0 && (raw[n - 1] == ' ' || raw[n - 1] == '\0'))
            --n;
        if (n == 0)
            return {};
        const QByteArrayView t = raw.first(n);
        // Text that is only printable ASCII skips the code-page conversion.
        if (printableAscii(t))
            return QString::fromLatin1(t);
        return nrv::fromCodePage(t.toByteArray(), codePage_);
    }
    case 'N':
    case 'F': {
        const QByteArrayView t = raw.trimmed();
        if (t.isEmpty())
            return {};
        bool ok = false;
        if (f.isInteger()) {
            const qint64 v = t.toLongLong(&ok);
            if (ok)
                return v;
            // Some writers put decimals in an integer field.
            const double d = t.toDouble(&ok);
            // A decimal cell is rounded when it is finite and below 9e18 in size, which is within
            // the qint64 range, so "12.6" gives 13.
            return ok && std::isfinite(d) && std::fabs(d) < 9.0e18 ? Value(qint64(std::llround(d))) : none();
        }
        if (const std::optional<double> plain = plainDecimal(t))
            return *plain;
        const double d = t.toDouble(&ok);
        return ok && std::isfinite(d) ? Value(d) : none();
    }
    case 'L': {
        // Even an empty slice is read as blank.
        const char c = raw.isEmpty() ? ' ' : raw[0];
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
            return true;
        if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
            return false;
        // Blank, "?" or NUL: not set.
        return c == ' ' || c == '?' || c == '\0' ? Value() : none();
    }
    case 'D': {
        const QByteArrayView t = raw.trimmed();
        // Blank, or the zeros some writers put for no date.
        if (t.isEmpty() || t == "00000000")
            return {};
        // Only a valid 8-character yyyyMMdd date is accepted; an impossible day fails QDate's
        // validation and is reported unreadable.
        const QDate d = t.size() == 8 ? QDate::fromString(QString::fromLatin1(t), QStringLiteral("yyyyMMdd")) : QDate();
        return d.isValid() ? Value(d) : none();
    }
    case 'M': {
        const QByteArray t = raw.trimmed().toByteArray();
        if (t.isEmpty())
            return {};
        bool ok = false;
        // The cell holds the memo's starting block number in ASCII: non-digits make it unreadable,
        // and block 0 means there is no memo.
        const quint32 block = t.toUInt(&ok);
        if (!ok)
            return none();
        if (block == 0)
            return {};
        const QString text = readMemo(block);
        // An empty memo decodes as null, the same as a blank cell.
        return text.isEmpty() ? Value() : Value(text);
    }
    default: return {};
    }
}

// Block-headed files mark each memo with FF FF 08 00 and a 32-bit length that includes those 8
// bytes. A block without that mark, and every memo in a file without the header layout, is read as
// text up to the first 0x1A.
QString DbfFile::readMemo(quint32 block) const
{
    const qint64 size = memo_.size();
    const qint64 pos = qint64(block) * memoBlockSize_;
    const QString bad = QStringLiteral("The memo file of \"%1\" is damaged (block %2)").arg(fileName(path_)).arg(block);
    if (pos >= size)
        raiseForeignError(bad);
    if (memoIv_) {
        const QByteArray h = readAt(memo_, pos, 8);
        if (h.size() == 8 && quint8(h[0]) == 0xFF && quint8(h[1]) == 0xFF && h[2] == 0x08 && h[3] == 0x00) {
            const quint32 len = le32(h.constData() + 4);
            // The length counts the 8 header bytes, so a length below 8, or one past the end of
            // the file, is treated as damage.
            if (len < 8 || qint64(len) > size - pos)
                raiseForeignError(bad);
            const QByteArray data = readAt(memo_, pos + 8, len - 8);
            if (data.size() != qint64(len) - 8)
                raiseForeignError(bad);
            return nrv::fromCodePage(data, codePage_);
        }
        // else written in the dBase III layout
    }
    // dBase III layout: text up to the end mark 0x1A.
    QByteArray data;
    // Text without an end mark is cut at the end of the file or at 16 MiB, and read 4 KiB at a
    // time.
    const qint64 limit = qMin<qint64>(size - pos, 16 * 1024 * 1024);
    while (data.size() < limit) {
        const QByteArray chunk = readAt(memo_, pos + data.size(), qMin<qint64>(limit - data.size(), 4096));
        if (chunk.isEmpty())
            break;
        const int end = chunk.indexOf(char(0x1A));
        if (end >= 0) {
            data.append(chunk.left(end));
            break;
        }
        data.append(chunk);
    }
    return nrv::fromCodePage(data, codePage_);
}

// Appends text as a new memo and returns its first block; the blocks of a replaced memo are not
// reused. The start is the header's next-free block, moved up to the file's end when the header
// points below it.
quint32 DbfFile::writeMemo(const QString& text)
{
    const QByteArray bytes = nrv::toCodePage(text, codePage_);
    const QByteArray h = readAt(memo_, 0, 4);
    if (h.size() != 4)
        raiseForeignError(QStringLiteral("The memo file of \"%1\" is damaged").arg(fileName(path_)));
    quint32 next = le32(h.constData());
    const qint64 oldSize = memo_.size();
    // Counts the blocks in use, rounding up: a 1100-byte file with 512-byte blocks spans 3 blocks,
    // so the new memo starts at block 3 or later.
    const quint32 end = quint32((oldSize + memoBlockSize_ - 1) / memoBlockSize_);
    if (next < 1 || next < end)
        next = qMax<quint32>(1, end);
    QByteArray block;
    if (memoIv_) {
        block.resize(8);
        block[0] = char(0xFF);
        block[1] = char(0xFF);
        block[2] = 0x08;
        block[3] = 0x00;
        // The stored length includes the 8-byte header, so 100 bytes of text store 108.
        put32(block.data() + 4, quint32(bytes.size() + 8));
        block.append(bytes);
    } else {
        block = bytes;
        // In the plain layout the text ends with two 0x1A marks.
        block.append(char(0x1A));
        block.append(char(0x1A));
    }
    // Padded to whole blocks: 108 bytes in 512-byte blocks take 1 block, so the next-free pointer
    // moves from next to next + 1.
    const quint32 blocks = quint32((block.size() + memoBlockSize_ - 1) / memoBlockSize_);
    block.resize(qsizetype(blocks) * memoBlockSize_, '\0');
    QByteArray nh(4, '\0');
    put32(nh.data(), next + blocks);
    // The block goes past the old end: a failure leaves the file as it was.
    try {
        // The header's pointer is written only after the block lands; whichever write fails,
        // resizing to oldSize drops the new block.
        writeAt(memo_, qint64(next) * memoBlockSize_, block);
        writeAt(memo_, 0, nh);
    } catch (const EDatabaseError&) {
        memo_.resize(oldSize);
        throw;
    }
    return next;
}

// Builds a record's bytes from one Value per field, starting from old (the record on disk) or from
// blanks. The flag byte comes from old, or is blank for a new record, and an M field may append to
// the memo file while the record is encoded.
QByteArray DbfFile::encodeRecord(const QList<Value>& values, const QByteArray& old)
{
    if (values.size() != fields_.size())
        raiseForeignError(QStringLiteral("%1 values for the %2 fields of \"%3\"")
                              .arg(values.size())
                              .arg(fields_.size())
                              .arg(fileName(path_)));
    QByteArray rec = old.isEmpty() ? QByteArray(recordSize_, ' ') : old;
    for (int i = 0; i < fields_.size(); ++i) {
        const DbfField& f = fields_[i];
        const Value& v = values[i];
        QByteArray cell;
        const bool null = v.isNull();
        switch (f.type) {
        case 'C': {
            QString s = null ? QString() : v.toString();
            QByteArray b;
            try {
                b = nrv::toCodePage(s, codePage_);
            } catch (const nrv::EEncodingError& e) {
                raiseForeignError(QStringLiteral("Field %1: %2").arg(f.name, e.Message()));
            }
            // Longer text is cut at the field length in bytes, and shorter text is padded with
            // blanks on the right.
            cell = b.left(f.length).leftJustified(f.length, ' ');
            break;
        }
        case 'N':
        case 'F': {
            if (null) {
                cell = QByteArray(f.length, ' ');
                break;
            }
            QByteArray t;
            // Int and Bool values are written from their integer value, so 7 in an N field of 6
            // with 2 decimals gives "  7.00".
            if (v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Bool) {
                const qint64 n = v.toInt();
                t = f.decimals == 0 ? QByteArray::number(n) : QByteArray::number(double(n), 'f', f.decimals);
            } else {
                const double d = v.toDouble();
                if (!std::isfinite(d))
                    raiseForeignError(QStringLiteral("Field %1: \"%2\" is not a number").arg(f.name, v.toString()));
                t = QByteArray::number(d, 'f', f.decimals);
                // Negative zero after rounding loses its sign: -0.001 with 2 decimals prints
                // "-0.00" and is stored as "0.00".
                if (t == "-0" || (t.startsWith("-0.") && t.count('0') == t.size() - 2))
                    t.remove(0, 1);
            }
            // Numbers are right-aligned, and a number that needs more characters than the field
            // raises instead of being cut.
            if (t.size() > f.length)
                raiseForeignError(QStringLiteral("Field %1: the value %2 does not fit in %3 characters")
                                      .arg(f.name, QString::fromLatin1(t))
                                      .arg(f.length));
            cell = t.rightJustified(f.length, ' ');
            break;
        }
        // Logical values are stored as T or F, or as a blank for null.
        case 'L': cell = null ? QByteArray(" ") : QByteArray(v.toBool() ? "T" : "F"); break;
        case 'D': {
            const QDate d = null ? QDate() : v.toDate();
            if (!null && !d.isValid())
                raiseForeignError(QStringLiteral("Field %1: \"%2\" is not a date").arg(f.name, v.toString()));
            // Years are limited to four digits, so the yyyyMMdd cell keeps 8 characters.
            if (d.isValid() && (d.year() < 1 || d.year() > 9999))
                raiseForeignError(QStringLiteral("Field %1: date out of range").arg(f.name));
            cell = d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")).toLatin1() : QByteArray(8, ' ');
            break;
        }
        case 'M': {
            const QString s = null ? QString() : v.toString();
            if (s.isEmpty()) {
                cell = QByteArray(10, ' ');
            } else {
                // Unchanged text keeps its block.
                const Value before = old.isEmpty() ? Value() : decodeValue(old, i);
                if (!before.isNull() && before.toString() == s)
                    cell = old.mid(offsets_[i], 10);
                else
                    cell = QByteArray::number(writeMemo(s)).rightJustified(10, ' ');
            }
            break;
        }
        // Fields of any other type are written as blanks.
        default: cell = QByteArray(f.length, ' '); break;
        }
        rec.replace(offsets_[i], f.length, cell);
    }
    return rec;
}

// Rewrites the first 8 header bytes: the version, today's date and count_.
void DbfFile::writeHeaderCounts()
{
    QByteArray h(8, '\0');
    const QDate today = QDate::currentDate();
    h[0] = char(version_);
    h[1] = char(today.year() - 1900);
    h[2] = char(today.month());
    h[3] = char(today.day());
    put32(h.data() + 4, count_);
    writeAt(file_, 0, h);
}

// Rewrites a record in place; the old bytes are read first, so the record keeps its deletion flag
// and its unchanged memo blocks.
void DbfFile::writeRecord(quint32 recno, const QList<Value>& values)
{
    checkWritable();
    const QByteArray old = rawRecord(recno);
    const QByteArray rec = encodeRecord(values, old);
    writeAt(file_, recordOffset(recno), rec);
}

// Refreshes the count first, so the new record lands after any records counted on disk since the
// open. It then writes the record with a new end mark, and after that the header count.
quint32 DbfFile::appendRecord(const QList<Value>& values)
{
    checkWritable();
    refresh();
    QByteArray rec = encodeRecord(values, {});
    rec[0] = ' ';
    const quint32 recno = count_ + 1;
    rec.append(char(0x1A));
    // What follows the last record (the end mark, or nothing) is put back
    // when the record or the count cannot be written, so that the file
    // never holds a record its header does not count.
    const qint64 at = recordOffset(recno);
    // Saves up to one record plus one byte after the append point, the same length as rec, so the
    // write of rec can be undone.
    const QByteArray tail = readAt(file_, at, qMax<qint64>(0, qMin<qint64>(file_.size() - at, recordSize_ + 1)));
    try {
        writeAt(file_, at, rec);
        count_ = recno;
        writeHeaderCounts();
    } catch (const EDatabaseError&) {
        // count_ is set back too, so it stays in step with the header on disk.
        count_ = recno - 1;
        restoreEnd(file_, at, tail);
        throw;
    }
    return recno;
}

void DbfFile::setDeleted(quint32 recno, bool deleted)
{
    checkWritable();
    checkRecno(recno);
    // Only the flag byte is written; the record stays in place until pack.
    writeAt(file_, recordOffset(recno), QByteArray(1, deleted ? '*' : ' '));
}

void DbfFile::setIndexFlag(bool on)
{
    checkWritable();
    const quint8 flag = on ? 1 : 0;
    // Byte 28 of the header; mdxFlag_ is updated only after the write succeeds.
    writeAt(file_, 28, QByteArray(1, char(flag)));
    mdxFlag_ = flag;
}

// Rebuilds the table without its deleted records: the header bytes are copied unchanged except for
// the count, then the kept records in order, then the end mark. progress receives a percentage
// every 256 records and at the last one, and returning false aborts before anything is written.
void DbfFile::pack(const std::function<bool(int)>& progress)
{
    checkWritable();
    refresh();
    QByteArray out = readAt(file_, 0, headerSize_);
    if (out.size() != headerSize_)
        raiseForeignError(QStringLiteral("Cannot read the table \"%1\"").arg(fileName(path_)));
    quint32 kept = 0;
    for (quint32 r = 1; r <= count_; ++r) {
        const QByteArray rec = rawRecord(r);
        if (rec[0] != '*') {
            out.append(rec);
            ++kept;
        }
        // With count_ 1000, progress receives 25, 51, 76 and 100; with no records the loop never
        // runs, so nothing is divided by zero.
        if (progress && (r % 256 == 0 || r == count_) && !progress(int(qint64(r) * 100 / count_)))
            raiseForeignError(QStringLiteral("Pack of \"%1\" aborted").arg(fileName(path_)));
    }
    out.append(char(0x1A));
    // Only the count changes; the header keeps its old update date.
    put32(out.data() + 4, kept);
    // Written through a temporary file, then renamed over the table.
    QSaveFile save(path_);
    if (!save.open(QIODevice::WriteOnly) || save.write(out) != out.size() || !save.commit())
        raiseForeignError(QStringLiteral("Cannot pack \"%1\"").arg(fileName(path_)));
    // The table is reopened by name so the handle reads the packed file, and readHeader then
    // resets count_ and the field data.
    file_.close();
    file_.setFileName(path_);
    if (!file_.open(kReadWrite))
        raiseForeignError(QStringLiteral("Cannot reopen \"%1\" after the pack").arg(fileName(path_)));
    readHeader();
}

} // namespace eng

/*
 * Reads a whole Paradox table file into memory and checks it as it goes. parseAll reads the fixed
 * header through a Reader that bounds-checks every access and raises the foreign-table error on
 * any fault. It then reads the field type and size pairs, the field names, and the sort order that
 * fixes the code page. Finally it walks the chain of data blocks from the first one, decoding each
 * record into a list of Values. open() reads the file and hands its bytes to parse(), which builds
 * the object; sniff() looks only at header fields, and fieldDefs() maps the stored type bytes to
 * engine field types.
 */
#include "engine/ParadoxFile.h"

#include "engine/DatabaseError.h"
#include "platform/Text1252.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cmath>
#include <cstring>

namespace eng {

namespace {

// Header offsets.
constexpr int kRecordSize = 0x00;
constexpr int kHeaderSize = 0x02;
constexpr int kFileType = 0x04;
constexpr int kMaxTableSize = 0x05;
constexpr int kNumRecords = 0x06;
constexpr int kFirstBlock = 0x0E;
constexpr int kNumFields = 0x21;
constexpr int kKeyFields = 0x23;
constexpr int kEncryption1 = 0x25;
constexpr int kVersion = 0x39;
constexpr int kEncryption2 = 0x5C;
constexpr int kCodePage = 0x6A;
// The field list starts at kBaseHeader in headers below version 5 and at kExtHeader from version 5
// on; kBlockHeader is the number of bytes before the first record of every data block.
constexpr int kBaseHeader = 0x58;
constexpr int kExtHeader = 0x78;
constexpr int kBlockHeader = 6;

// Checked reads from the file's bytes: every access goes through here.
class Reader {
public:
    // Holds a reference to the bytes, so the array must outlive the Reader; name_ only labels
    // error messages, and sniff passes an empty one.
    Reader(const QByteArray& b, QString name) : b_(b), name_(std::move(name)) {}
    [[noreturn]] void fail(const QString& why) const
    {
        raiseForeignError(QStringLiteral("\"%1\" is not a valid Paradox table: %2").arg(name_, why));
    }
    void need(qint64 pos, qint64 len, const char* what) const
    {
        // Rejects negative positions or lengths and any range ending past the data, so every read
        // through this class stays inside b_; what only names the part in the message.
        if (pos < 0 || len < 0 || pos + len > b_.size())
            fail(QStringLiteral("%1 lies beyond the end of the file").arg(QLatin1String(what)));
    }
    quint8 u8(qint64 pos) const
    {
        need(pos, 1, "header");
        return quint8(b_[pos]);
    }
    quint16 le16(qint64 pos) const
    {
        need(pos, 2, "header");
        // Little-endian: bytes 34 12 give 0x1234.
        return quint16(quint8(b_[pos]) | (quint8(b_[pos + 1]) << 8));
    }
    quint32 le32(qint64 pos) const
    {
        need(pos, 4, "header");
        // Two checked le16 reads: bytes 78 56 34 12 give 0x12345678.
        return quint32(le16(pos)) | (quint32(le16(pos + 2)) << 16);
    }
    const char* at(qint64 pos, qint64 len, const char* what) const
    {
        need(pos, len, what);
        return b_.constData() + pos;
    }
    qint64 size() const { return b_.size(); }

private:
    const QByteArray& b_;
    QString name_;
};

// Big-endian value of n bytes, at most 4: bytes 80 00 00 05 give 0x80000005; the caller has
// already bounded p.
quint32 be(const char* p, int n)
{
    quint32 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | quint8(p[i]);
    return v;
}

bool validBlockSize(int kb)
{
    // The block sizes in KB that a header may give; any other value refuses the file.
    return kb == 1 || kb == 2 || kb == 3 || kb == 4 || kb == 8 || kb == 16 || kb == 32;
}

int fixedSize(quint8 type)
{
    // The width each fixed-size type must have; 0 marks a type byte this reader does not decode
    // (alpha, 0x01, carries its own size and is checked by the caller).
    switch (type) {
    case 0x02:
    case 0x04:
    case 0x16: return 4;
    case 0x03: return 2;
    case 0x05:
    case 0x06: return 8;
    case 0x09: return 1;
    default: return 0;
    }
}

const char* codePageFor(int cp)
{
    // Codec name for nrv::fromCodePage; nullptr for any other number, which parseAll replaces with
    // IBM437.
    switch (cp) {
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 1252: return "windows-1252";
    default: return nullptr;
    }
}

// Names written as UTF-8 by some tools are taken as such; otherwise the
// table's code page.
QString decodeName(const QByteArray& raw, const char* cp)
{
    // An all-ASCII name skips the UTF-8 attempt; a name with high bytes is kept as UTF-8 only when
    // it decodes without error, else the table's code page decodes it.
    bool ascii = true;
    for (char c : raw)
        if (quint8(c) >= 0x80)
            ascii = false;
    if (!ascii) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString s = utf8.decode(raw);
        if (!utf8.hasError())
            return s;
    }
    return nrv::fromCodePage(raw, cp);
}

} // namespace

QDate ParadoxFile::dateFromDayNumber(qint64 day)
{
    // Julian day 1721426 is 1 January of year 1 (proleptic Gregorian).
    if (day < 1 || day > 3652059)
        return {};
    // Day 1 gives Julian day 1721426, 1 January of year 1; a day outside the accepted range gives
    // an invalid QDate, which record decoding turns into a null value.
    return QDate::fromJulianDay(1721425 + day);
}

bool ParadoxFile::sniff(const QByteArray& head)
{
    // Every offset read below lies inside the first kBaseHeader bytes, so once this length check
    // passes none of the Reader's checks can throw.
    if (head.size() < kBaseHeader)
        return false;
    Reader r(head, QString());
    const quint16 rec = r.le16(kRecordSize);
    const quint16 hdr = r.le16(kHeaderSize);
    const quint8 type = r.u8(kFileType);
    const quint8 kb = r.u8(kMaxTableSize);
    const quint8 ver = r.u8(kVersion);
    const quint16 nf = r.le16(kNumFields);
    // The same tests parseAll applies to these header fields, without the encryption, field list
    // and block checks, so a true result does not promise that open() succeeds.
    return rec > 0 && hdr >= kBaseHeader && (type == 0 || type == 2) && validBlockSize(kb) && ver >= 3 && ver <= 12 &&
           nf >= 1 && nf <= 255;
}

std::unique_ptr<ParadoxFile> ParadoxFile::open(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened raises NotFound; the size cap below keeps readAll from loading
    // more than any table can hold.
    if (!f.open(QIODevice::ReadOnly))
        raiseForeignError(QStringLiteral("Cannot open the table \"%1\": %2").arg(path, f.errorString()),
                          ErrKind::NotFound);
    // A Paradox table holds at most 65535 blocks of 32 KB plus its header.
    if (f.size() > qint64(65536) * 32768 + 65536)
        raiseForeignError(QStringLiteral("\"%1\" is too large for a Paradox table").arg(path));
    const QByteArray bytes = f.readAll();
    // A read returning fewer bytes than the file's size is refused instead of being parsed.
    if (bytes.size() != f.size())
        raiseForeignError(QStringLiteral("Cannot read the table \"%1\"").arg(path));
    // Only the file name, not the full path, appears in parse errors.
    return parse(bytes, QFileInfo(path).fileName());
}

std::unique_ptr<ParadoxFile> ParadoxFile::parse(const QByteArray& bytes, const QString& name)
{
    // The constructor is private; if parseAll throws, the unique_ptr frees the partly filled
    // object.
    std::unique_ptr<ParadoxFile> p(new ParadoxFile);
    p->parseAll(bytes, name);
    return p;
}

void ParadoxFile::parseAll(const QByteArray& b, const QString& name)
{
    Reader r(b, name);
    if (b.size() < kBaseHeader)
        r.fail(QStringLiteral("file too short"));
    const int recordSize = r.le16(kRecordSize);
    const int headerSize = r.le16(kHeaderSize);
    const int fileType = r.u8(kFileType);
    const int blockKb = r.u8(kMaxTableSize);
    const quint32 numRecords = r.le32(kNumRecords);
    const int firstBlock = r.le16(kFirstBlock);
    const int numFields = r.le16(kNumFields);
    keyFields_ = r.le16(kKeyFields);
    version_ = r.u8(kVersion);

    // Each header value is checked before it is used as a size or a count; the first failure
    // throws through Reader::fail.
    if (fileType != 0 && fileType != 2)
        r.fail(QStringLiteral("file type %1 is not a table").arg(fileType));
    if (version_ < 3 || version_ > 12)
        r.fail(QStringLiteral("unknown file version %1").arg(version_));
    if (!validBlockSize(blockKb))
        r.fail(QStringLiteral("block size %1 KB").arg(blockKb));
    if (headerSize < kBaseHeader || headerSize > b.size())
        r.fail(QStringLiteral("header size %1").arg(headerSize));
    if (numFields < 1 || numFields > 255)
        r.fail(QStringLiteral("%1 fields").arg(numFields));
    // The key fields are the leading ones, so their count cannot exceed the field count; 0 means
    // no key.
    if (keyFields_ > numFields)
        r.fail(QStringLiteral("%1 key fields of %2").arg(keyFields_).arg(numFields));
    if (recordSize < 1)
        r.fail(QStringLiteral("record size %1").arg(recordSize));

    // From version 5 the header is extended: the encryption word and code page sit at other
    // offsets and the field list starts later.
    const bool ext = version_ >= 5;
    const quint32 enc = ext ? r.le32(kEncryption2) : r.le32(kEncryption1);
    // A nonzero encryption word means a password, except the one value accepted in pre-5 headers;
    // this raises its own message rather than a validity failure.
    if (enc != 0 && !(!ext && enc == 0xFF00FF00u))
        raiseForeignError(QStringLiteral("The Paradox table \"%1\" is password protected").arg(name));

    // Field descriptors: type and size pairs.
    qint64 pos = ext ? kExtHeader : kBaseHeader;
    // numFields pairs of type and size bytes, bounds-checked in one call.
    const char* info = r.at(pos, qint64(numFields) * 2, "field list");
    int total = 0;
    for (int i = 0; i < numFields; ++i) {
        ParadoxField f;
        f.type = quint8(info[2 * i]);
        f.size = quint8(info[2 * i + 1]);
        const int fixed = fixedSize(f.type);
        // Alpha fields take any size of at least 1 byte; every other type must be one fixedSize
        // knows, at exactly that width, so an unknown type refuses the file.
        const bool ok = f.type == 0x01 ? f.size >= 1 : (fixed != 0 && f.size == fixed);
        if (!ok)
            r.fail(QStringLiteral("field %1 has type %2 (size %3), not supported")
                       .arg(i + 1)
                       .arg(f.type, 2, 16, QLatin1Char('0'))
                       .arg(f.size));
        total += f.size;
        fields_ << f;
    }
    // The fields lie end to end in the record, so their widths must add up to the header's record
    // size; record decoding relies on this to stay inside each record.
    if (total != recordSize)
        r.fail(QStringLiteral("record size %1, fields %2").arg(recordSize).arg(total));
    // Past the field list come the table name pointer and a 4-byte pointer per field, then the
    // table name itself: 261 bytes from version 12, 79 before.
    pos += qint64(numFields) * 2;
    // Table name pointer, one name pointer per field, the table name.
    pos += 4 + qint64(numFields) * 4;
    pos += version_ >= 12 ? 261 : 79;
    if (pos > headerSize)
        r.fail(QStringLiteral("field names beyond the header"));

    // Code page: ANSI sort orders are Windows-1252, else the header's page.
    int cp = ext ? r.le16(kCodePage) : 0;
    // Pre-5 headers carry no code page, so cp stays 0 and the choice below falls back to IBM437
    // unless the sort order is ANSI.
    QList<QByteArray> rawNames;
    for (int i = 0; i < numFields; ++i) {
        // at() checks pos against the file and headerSize was checked against the file size, so
        // memchr searches only bytes inside the header.
        const char* start = r.at(pos, 1, "field names");
        const qint64 room = headerSize - pos;
        const void* nul = memchr(start, 0, size_t(room));
        if (!nul)
            r.fail(QStringLiteral("field name %1 not terminated").arg(i + 1));
        const qint64 len = static_cast<const char*>(nul) - start;
        // An empty name or one longer than 100 bytes is refused.
        if (len == 0 || len > 25 * 4)
            r.fail(QStringLiteral("field name %1 has %2 bytes").arg(i + 1).arg(len));
        rawNames << QByteArray(start, len);
        pos += len + 1;
    }
    // The field numbers, then the sort order's name (when the header holds it).
    pos += qint64(numFields) * 2;
    // The sort order name is optional: it is taken only when a NUL ends it inside the header and
    // it is 1 to 31 printable ASCII bytes; otherwise sortOrder_ stays empty.
    if (pos < headerSize) {
        const char* start = b.constData() + pos;
        const void* nul = memchr(start, 0, size_t(headerSize - pos));
        if (nul) {
            const QByteArray so(start, static_cast<const char*>(nul) - start);
            bool printable = !so.isEmpty() && so.size() < 32;
            for (char c : so)
                if (quint8(c) < 0x20 || quint8(c) >= 0x7F)
                    printable = false;
            if (printable)
                sortOrder_ = QString::fromLatin1(so);
        }
    }
    // An ANSI sort order wins over the header's code page; an unknown or absent page gives IBM437.
    if (sortOrder_.startsWith(QLatin1String("ANSI"), Qt::CaseInsensitive))
        codePage_ = "windows-1252";
    else if (const char* named = codePageFor(cp))
        codePage_ = named;
    else
        codePage_ = "IBM437";
    // Names are decoded only now because the code page depends on the sort order, which lies after
    // them; rawNames keeps their bytes until then.
    for (int i = 0; i < numFields; ++i)
        fields_[i].name = decodeName(rawNames[i], codePage_);

    // Data blocks: a chain from the first block.
    const qint64 blockSize = qint64(blockKb) * 1024;
    // Only whole blocks after the header count; block numbers run from 1 to this value.
    const qint64 blocksInFile = (b.size() - headerSize) / blockSize;
    // Records fitting after the 6-byte block header: a 2 KB block with 10-byte records holds (2048
    // - 6) / 10 = 204.
    const int perBlock = int((blockSize - kBlockHeader) / recordSize);
    // The announced count must fit in the blocks present, which also bounds the reserve below by
    // the file's size; a perBlock of 0 allows only an empty table.
    if (numRecords > quint64(blocksInFile) * quint64(qMax(perBlock, 0)))
        r.fail(QStringLiteral("%1 records announced, the file is truncated").arg(numRecords));
    // Indexed by block number, which starts at 1 (hence the extra slot), to catch a chain that
    // revisits a block.
    std::vector<bool> seen(size_t(blocksInFile) + 1, false);
    rows_.reserve(numRecords);
    int block = numRecords == 0 && firstBlock == 0 ? 0 : firstBlock;
    while (block != 0) {
        if (block > blocksInFile)
            r.fail(QStringLiteral("block %1 lies beyond the end of the file").arg(block));
        if (seen[size_t(block)])
            r.fail(QStringLiteral("the block chain loops at block %1").arg(block));
        seen[size_t(block)] = true;
        // Block 1 starts right after the header.
        const qint64 start = headerSize + qint64(block - 1) * blockSize;
        const char* bh = r.at(start, blockSize, "data block");
        // The first two bytes link to the next block; 0 ends the chain.
        const int next = int(quint8(bh[0]) | (quint8(bh[1]) << 8));
        const qint16 addData = qint16(quint16(quint8(bh[4]) | (quint8(bh[5]) << 8)));
        int inBlock = 0;
        if (addData >= 0) {
            if (addData % recordSize != 0)
                r.fail(QStringLiteral("block %1 has a bad record count").arg(block));
            // The signed word is the offset of the last record: with 10-byte records, 20 means
            // three records; a negative value means an empty block.
            inBlock = addData / recordSize + 1;
            if (inBlock > perBlock)
                r.fail(QStringLiteral("block %1 holds more records than fit").arg(block));
        }
        // Keeps a chain from delivering more rows than the header announced.
        if (rows_.size() + size_t(inBlock) > numRecords)
            r.fail(QStringLiteral("more records than the %1 announced").arg(numRecords));
        for (int k = 0; k < inBlock; ++k) {
            const char* rec = bh + kBlockHeader + qint64(k) * recordSize;
            QList<Value> values;
            values.reserve(numFields);
            int off = 0;
            int fieldNo = 0;
            for (const ParadoxField& f : fields_) {
                ++fieldNo;
                const char* p = rec + off;
                // Offsets stay inside the record because the field widths sum to recordSize.
                off += f.size;
                switch (f.type) {
                case 0x01: {
                    // Text ends at the first NUL or fills the field; an empty text is null.
                    const void* nul = memchr(p, 0, size_t(f.size));
                    const qint64 len = nul ? static_cast<const char*>(nul) - p : f.size;
                    values << (len == 0 ? Value() : Value(nrv::fromCodePage(QByteArray(p, len), codePage_)));
                    break;
                }
                case 0x02: {
                    const quint32 raw = be(p, 4);
                    // Stored big-endian with the sign bit flipped: 0x80000005 is day 5. All-zero
                    // bytes are a null date, and so is a day outside dateFromDayNumber's range.
                    const QDate d = raw == 0 ? QDate() : dateFromDayNumber(qint32(raw ^ 0x80000000u));
                    values << (d.isValid() ? Value(d) : Value());
                    break;
                }
                case 0x03: {
                    const quint32 raw = be(p, 2);
                    // After the flip, 0x8003 gives 3 and 0x7FFF gives -1; zero is null.
                    values << (raw == 0 ? Value() : Value(qint64(qint16(quint16(raw ^ 0x8000u)))));
                    break;
                }
                case 0x04:
                case 0x16: {
                    const quint32 raw = be(p, 4);
                    // The same encoding on 4 bytes, for long and autoincrement fields.
                    values << (raw == 0 ? Value() : Value(qint64(qint32(raw ^ 0x80000000u))));
                    break;
                }
                case 0x05:
                case 0x06: {
                    unsigned char d[8];
                    memcpy(d, p, 8);
                    bool zero = true;
                    for (unsigned char c : d)
                        if (c)
                            zero = false;
                    // Eight zero bytes are a null number.
                    if (zero) {
                        values << Value();
                        break;
                    }
                    // A set top bit marks a non-negative value and only that bit is flipped back;
                    // otherwise every byte was inverted. 1.0 is stored as BF F0 00… and comes back
                    // as the IEEE pattern 3F F0 00….
                    if (d[0] & 0x80) {
                        d[0] ^= 0x80;
                    } else {
                        for (unsigned char& c : d)
                            c = static_cast<unsigned char>(~c);
                    }
                    // The big-endian bytes become the double's bit pattern through memcpy.
                    quint64 bits = 0;
                    for (unsigned char c : d)
                        bits = (bits << 8) | c;
                    double v;
                    memcpy(&v, &bits, 8);
                    // NaN or infinity refuses the file.
                    if (!std::isfinite(v))
                        r.fail(QStringLiteral("field %1 holds no number").arg(fieldNo));
                    if (f.type == 0x06) {
                        values << Value(v);
                    } else {
                        // Money beyond ±9.0e14 is refused before conversion to Currency.
                        if (std::fabs(v) > 9.0e14)
                            r.fail(QStringLiteral("a money value out of range"));
                        values << Value(nrv::Currency::fromDouble(v));
                    }
                    break;
                }
                case 0x09: {
                    const quint8 c = quint8(p[0]);
                    // Zero is null; otherwise any of the low seven bits set means true, so 0x81
                    // reads true and 0x80 false.
                    values << (c == 0 ? Value() : Value((c & 0x7F) != 0));
                    break;
                }
                // Not reached for a parsed file, since the field check admits only the types
                // above.
                default: values << Value(); break;
                }
            }
            rows_.push_back(std::move(values));
        }
        block = next;
    }
    // A chain that ends early leaves fewer rows than announced and is refused too.
    if (rows_.size() != numRecords)
        r.fail(QStringLiteral("%1 records found of the %2 announced").arg(rows_.size()).arg(numRecords));
}

QList<FieldDef> ParadoxFile::fieldDefs() const
{
    QList<FieldDef> out;
    // parseAll admits only the type bytes handled here, so every field gets a case; only alpha
    // fields carry a size, the others keep FieldDef's default.
    for (const ParadoxField& f : fields_) {
        FieldDef d;
        d.name = f.name;
        switch (f.type) {
        case 0x01:
            d.type = FieldType::Text;
            d.size = f.size;
            break;
        case 0x02: d.type = FieldType::Date; break;
        case 0x03: d.type = FieldType::SmallInt; break;
        case 0x04: d.type = FieldType::Integer; break;
        case 0x05: d.type = FieldType::Currency; break;
        case 0x06: d.type = FieldType::Float; break;
        case 0x09: d.type = FieldType::Bool; break;
        case 0x16: d.type = FieldType::AutoInc; break;
        default: break;
        }
        out << d;
    }
    return out;
}

} // namespace eng

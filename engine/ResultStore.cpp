// ResultStore: query rows packed in pages, in memory and then in a file.
#include "engine/ResultStore.h"

#include <QDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

namespace eng {

namespace {

// Packed forms of a value (the first byte).
enum Tag : quint8 {
    Null,
    Real,      // a double: read as Float, or a Currency stored as a float
    Whole,     // an int64: an integer, Boolean or Currency
    Text,      // SQLite's text of the value
    Bytes,     // SQLite's bytes of the value
    Stored,    // the value as stored (its SQLite type, then the value)
    StoredText // the value as stored, then SQLite's text of it
};

// Room for n more bytes at the end of out (grown by half when full).
char* room(QByteArray& out, qsizetype n)
{
    // Growing by half plus 4096 keeps many small appends from reallocating each time; for example,
    // a full capacity of 10000 that needs 8 more bytes reserves 19096.
    const qsizetype at = out.size();
    if (out.capacity() < at + n)
        out.reserve(std::max(at + n, out.capacity() + out.capacity() / 2 + 4096));
    out.resize(at + n);
    return out.data() + at;
}

template <class T>
void put(QByteArray& out, const T& v)
{
    // Raw host-order bytes, read back by take() in the same process, so no byte order is fixed.
    std::memcpy(room(out, sizeof v), &v, sizeof v);
}

// Integers in 7-bit groups, the sign folded in: small ones take a byte.
void putWhole(QByteArray& out, qint64 v)
{
    // Zigzag fold: 0, -1, 1, -2 become 0, 1, 2, 3, and -3 becomes 5, so small negative numbers
    // also take one byte.
    quint64 u = (quint64(v) << 1) ^ quint64(v >> 63);
    char buf[10];
    int n = 0;
    // Each pass stores the low 7 bits with the high bit set to mean "more follows", so the value's
    // groups run low to high; for example, u = 300 gives the bytes 0xAC and 0x02. Ten bytes hold
    // the 64 bits at most.
    while (u >= 0x80) {
        buf[n++] = char(u | 0x80);
        u >>= 7;
    }
    buf[n++] = char(u);
    std::memcpy(room(out, n), buf, size_t(n));
}

// A length, then the bytes; an empty value writes only its length of 0.
void putBytes(QByteArray& out, const void* p, int n)
{
    putWhole(out, n);
    if (n > 0)
        std::memcpy(room(out, n), p, size_t(n));
}

template <class T>
T take(const char*& p)
{
    T v;
    // Copied rather than cast because a value inside a page has no alignment.
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

qint64 takeWhole(const char*& p)
{
    quint64 u = 0;
    int shift = 0;
    quint8 b;
    do {
        b = quint8(*p++);
        u |= quint64(b & 0x7f) << shift;
        shift += 7;
    } while (b & 0x80);
    // Unfolds the zigzag; for example, u = 5 gives 2 ^ -1 = -3.
    return qint64(u >> 1) ^ -qint64(u & 1);
}

QByteArrayView takeBytes(const char*& p)
{
    const auto n = qsizetype(takeWhole(p));
    // A view into the page's bytes, valid only while they live; callers copy it with toByteArray()
    // or fromUtf8().
    const QByteArrayView b(p, n);
    p += n;
    return b;
}

void putStored(QByteArray& out, sqlite3_stmt* st, int i, int type)
{
    // The tag is SQLite's own type code, which takeStored() switches on; text falls to the
    // default.
    put(out, quint8(type));
    switch (type) {
    case SQLITE_INTEGER: putWhole(out, sqlite3_column_int64(st, i)); break;
    case SQLITE_FLOAT: put(out, sqlite3_column_double(st, i)); break;
    case SQLITE_BLOB: putBytes(out, sqlite3_column_blob(st, i), sqlite3_column_bytes(st, i)); break;
    default: putBytes(out, sqlite3_column_text(st, i), sqlite3_column_bytes(st, i)); break;
    }
}

// The value as stored, as readColumnAny() reads it.
Value takeStored(const char*& p)
{
    switch (take<quint8>(p)) {
    case SQLITE_INTEGER: return Value(takeWhole(p));
    case SQLITE_FLOAT: return Value(take<double>(p));
    case SQLITE_BLOB: return Value(takeBytes(p).toByteArray());
    default: return Value(QString::fromUtf8(takeBytes(p)));
    }
}

// Packs column i of st as readColumn() reads it for the column's kind: the
// same SQLite conversions, made now.
void encode(QByteArray& out, sqlite3_stmt* st, int i, const ResultStore::Column& c)
{
    const int type = sqlite3_column_type(st, i);
    // A null of any kind packs as one byte and decodes to a null Value.
    if (type == SQLITE_NULL) {
        put(out, quint8(Null));
        return;
    }
    // A column of no known kind keeps SQLite's type, and decode() hands the value back unchanged.
    if (!c.known) {
        put(out, quint8(Stored));
        putStored(out, st, i, type);
        return;
    }
    switch (c.def.type) {
    case FieldType::Float:
        put(out, quint8(Real));
        put(out, sqlite3_column_double(st, i));
        return;
    case FieldType::Bool:
        put(out, quint8(Whole));
        putWhole(out, sqlite3_column_int64(st, i));
        return;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::Currency:
        // An integer kind read from a non-integer value (text, or a float outside Currency) is
        // kept as stored, and decode() converts it then, keeping the stored value if the
        // conversion throws.
        if (type == SQLITE_INTEGER) {
            put(out, quint8(Whole));
            putWhole(out, sqlite3_column_int64(st, i));
        } else if (type == SQLITE_FLOAT && c.def.type == FieldType::Currency) {
            put(out, quint8(Real));
            put(out, sqlite3_column_double(st, i));
        } else {
            put(out, quint8(Stored));
            putStored(out, st, i, type);
        }
        return;
    case FieldType::Text:
    case FieldType::Memo: {
        put(out, quint8(Text));
        const unsigned char* t = sqlite3_column_text(st, i);
        putBytes(out, t, sqlite3_column_bytes(st, i));
        return;
    }
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        // Text and bytes are parsed from their own bytes on decode; a number keeps its stored form
        // beside SQLite's text of it, so decode() can parse the text and fall back to the number.
        if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
            put(out, quint8(Stored));
            putStored(out, st, i, type);
        } else {
            put(out, quint8(StoredText));
            putStored(out, st, i, type);
            const unsigned char* t = sqlite3_column_text(st, i);
            putBytes(out, t, sqlite3_column_bytes(st, i));
        }
        return;
    case FieldType::Blob: {
        put(out, quint8(Bytes));
        const void* b = sqlite3_column_blob(st, i);
        putBytes(out, b, sqlite3_column_bytes(st, i));
        return;
    }
    }
}

Value fromText(const QString& text, FieldType type)
{
    switch (type) {
    case FieldType::Date: return Value(Value(text).toDate());
    case FieldType::Time: return Value(Value(text).toTime());
    case FieldType::DateTime: return Value(Value(text).toDateTime());
    default: return Value(text);
    }
}

Value decode(const char*& p, const ResultStore::Column& c)
{
    const FieldType type = c.def.type;
    Value v;
    switch (Tag(take<quint8>(p))) {
    case Null: return {};
    case Real: {
        const double d = take<double>(p);
        // The double is the raw amount; for example, 1234.6 becomes fromRaw(1235).
        v = type == FieldType::Currency ? Value(nrv::Currency::fromRaw(qint64(std::llround(d)))) : Value(d);
        break;
    }
    case Whole: {
        const qint64 w = takeWhole(p);
        // For a Bool, any nonzero value is true, so 2 reads as true.
        v = type == FieldType::Bool       ? Value(w != 0)
            : type == FieldType::Currency ? Value(nrv::Currency::fromRaw(w))
                                          : Value(w);
        break;
    }
    case Text: v = Value(QString::fromUtf8(takeBytes(p))); break;
    case Bytes: v = Value(takeBytes(p).toByteArray()); break;
    case Stored: {
        // q marks the SQLite type byte, so the value can be read again when a conversion fails.
        const char* q = p;
        v = takeStored(p);
        if (!c.known)
            return v;
        try {
            // A value another program stored in a form of its own stays as it is.
            if (type == FieldType::Currency) {
                v = Value(v.toCurrency());
            } else if (type == FieldType::Date || type == FieldType::Time || type == FieldType::DateTime) {
                // Stored as text or bytes: SQLite's text is those bytes.
                const char* t = q + 1;
                v = fromText(QString::fromUtf8(takeBytes(t)), type);
            } else {
                // Only the integer kinds reach here, because encode() packs Bool, Float, Text,
                // Memo and Blob under their own tags.
                v = Value(v.toInt());
            }
        } catch (const EDatabaseError&) {
            // As the statement hands it over; bytes read as text once stay text.
            v = takeStored(q);
            // For a date kind, bytes come back as text, as SQLite hands them over.
            if (v.kind() == Value::Kind::Bytes &&
                (type == FieldType::Date || type == FieldType::Time || type == FieldType::DateTime))
                v = Value(QString::fromUtf8(v.toBytes()));
        }
        break;
    }
    case StoredText: {
        const Value stored = takeStored(p);
        const QString text = QString::fromUtf8(takeBytes(p));
        try {
            v = fromText(text, type);
        } catch (const EDatabaseError&) {
            v = stored;
        }
        break;
    }
    }
    // A column whose kind was learnt holds values of that kind.
    if (c.learnt && !v.isNull()) {
        // The size is cleared before coerce(); if coerce() throws, the value stays as decoded.
        FieldDef g = c.def;
        g.size = 0;
        try {
            v = coerce(v, g);
        } catch (const EDatabaseError&) {
        }
    }
    return v;
}

[[noreturn]] void fileError(const QTemporaryFile* f, const char* what)
{
    throw EDatabaseError(ErrKind::Io,
                         QStringLiteral("Cannot %1 the temporary file of a query result").arg(QLatin1String(what)),
                         f ? f->errorString() : QString(), QStringLiteral("Query"));
}

} // namespace

// pageRows must be above zero because it divides every row id; memoryBytes caps the page bytes
// kept in memory before pages go to the file.
ResultStore::ResultStore(qsizetype memoryBytes, int pageRows) : memoryBytes_(memoryBytes), pageRows_(pageRows)
{
}

ResultStore::~ResultStore() = default;

void ResultStore::clear()
{
    size_ = 0;
    memory_.clear();
    file_.reset();
    fileStart_.clear();
    memoryUsed_ = 0;
    filling_.clear();
    fillingRows_ = 0;
    // -1 means no page is decoded into cache_.
    cachedPage_ = -1;
    cache_.clear();
}

void ResultStore::start(QList<Column> columns)
{
    // Cleared first, so rows of an earlier result are never decoded with the new columns.
    clear();
    columns_ = std::move(columns);
}

void ResultStore::learn(int column, FieldType type)
{
    // Only decoding reads the kind, so dropping the cache applies the kind to rows already
    // appended too.
    columns_[column].def.type = type;
    columns_[column].known = true;
    columns_[column].learnt = true;
    cachedPage_ = -1;
}

void ResultStore::append(sqlite3_stmt* st)
{
    // The page being filled is (size_ - fillingRows_) / pageRows_; for example, with 100 rows a
    // page, size 250 and 50 filling gives page 2. If that page is cached, the cache goes stale.
    if (cachedPage_ == (size_ - fillingRows_) / pageRows_)
        cachedPage_ = -1; // the page being filled changes
    for (int i = 0; i < columns_.size(); ++i)
        encode(filling_, st, i, columns_[i]);
    ++size_;
    // A short last page stays in filling_, where pageBytes() finds it.
    if (++fillingRows_ == pageRows_)
        endPage();
}

void ResultStore::endPage()
{
    // Once a file exists, every later page goes to it even if it would fit in memory, so the
    // memory pages always come before the file pages, as pageBytes() assumes.
    if (memoryUsed_ + filling_.size() <= memoryBytes_ && !file_) {
        memoryUsed_ += filling_.size();
        memory_.push_back(std::exchange(filling_, {}));
    } else {
        if (!file_) {
            file_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/nrv-consulta-XXXXXX"));
            if (!file_->open())
                fileError(file_.get(), "create");
            // Offsets k and k+1 bound file page k, so fileStart_ holds one entry more than there
            // are file pages.
            fileStart_ = {0};
        }
        // Reading moves the file position, so each write first seeks back to the end of the
        // written pages.
        if (!file_->seek(fileStart_.back()) || file_->write(filling_) != filling_.size())
            fileError(file_.get(), "write");
        fileStart_.push_back(fileStart_.back() + filling_.size());
        // resize(0) keeps the buffer's capacity for the next page.
        filling_.resize(0);
    }
    fillingRows_ = 0;
}

QByteArray ResultStore::pageBytes(qint64 page)
{
    if (page < qint64(memory_.size()))
        return memory_[size_t(page)];
    const qint64 inFile = page - qint64(memory_.size());
    // For example, with 3 memory pages and fileStart_ of size 3 (2 file pages), page 5 gives
    // inFile 2 and is the page still filling.
    if (inFile >= qint64(fileStart_.size()) - 1)
        return filling_;
    const qint64 start = fileStart_[size_t(inFile)], end = fileStart_[size_t(inFile) + 1];
    // Flushed because written pages may still sit in QFile's buffer.
    if (!file_->flush() || !file_->seek(start))
        fileError(file_.get(), "read");
    QByteArray bytes = file_->read(end - start);
    if (bytes.size() != end - start)
        fileError(file_.get(), "read");
    return bytes;
}

void ResultStore::makePage(qint64 page)
{
    // Kept in a local so the views that decode() takes stay valid while the page is decoded.
    const QByteArray bytes = pageBytes(page);
    cache_.clear();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    // Ids start at 1: with 100 rows a page, page 2 begins at id 201.
    RowId id = page * pageRows_;
    // Each row consumes exactly its own bytes, so the page's end is the end of its last row.
    while (p < end) {
        Row r;
        r.id = ++id;
        r.values.reserve(columns_.size());
        for (const Column& c : std::as_const(columns_))
            r.values << decode(p, c);
        cache_.push_back(std::move(r));
    }
    cachedPage_ = page;
}

std::optional<Row> ResultStore::at(qint64 id)
{
    if (id < 1 || id > size_)
        return std::nullopt;
    // For example, id 250 with 100 rows a page falls on page 2, slot 49; a walk in order decodes
    // each page once.
    const qint64 page = (id - 1) / pageRows_;
    if (page != cachedPage_)
        makePage(page);
    return cache_[size_t((id - 1) % pageRows_)];
}

} // namespace eng

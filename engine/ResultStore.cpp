// ResultStore: query rows in memory, then in pages of a temporary file.
#include "engine/ResultStore.h"

#include <QDir>
#include <QTemporaryFile>
#include <cstring>

namespace eng {

namespace {

template <class T>
void put(QByteArray& out, const T& v)
{
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <class T>
T take(const char*& p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

void putText(QByteArray& out, const QString& s)
{
    put(out, qint32(s.size()));
    out.append(reinterpret_cast<const char*>(s.utf16()), s.size() * qsizetype(sizeof(char16_t)));
}

QString takeText(const char*& p)
{
    const auto n = take<qint32>(p);
    QString s(reinterpret_cast<const QChar*>(p), n);
    p += qsizetype(n) * qsizetype(sizeof(char16_t));
    return s;
}

void encode(QByteArray& out, const QList<Value>& values)
{
    put(out, qint32(values.size()));
    for (const Value& v : values) {
        put(out, quint8(v.kind()));
        const Value::Data& d = v.data();
        switch (v.kind()) {
        case Value::Kind::Null: break;
        case Value::Kind::Int: put(out, std::get<qint64>(d)); break;
        case Value::Kind::Float: put(out, std::get<double>(d)); break;
        case Value::Kind::Currency: put(out, std::get<nrv::Currency>(d).raw()); break;
        case Value::Kind::Bool: put(out, quint8(std::get<bool>(d))); break;
        case Value::Kind::Text: putText(out, std::get<QString>(d)); break;
        case Value::Kind::Date: put(out, qint64(std::get<QDate>(d).toJulianDay())); break;
        case Value::Kind::Time: put(out, qint32(std::get<QTime>(d).msecsSinceStartOfDay())); break;
        case Value::Kind::DateTime: putText(out, std::get<QDateTime>(d).toString(Qt::ISODateWithMs)); break;
        case Value::Kind::Bytes: {
            const QByteArray& b = std::get<QByteArray>(d);
            put(out, qint32(b.size()));
            out.append(b);
            break;
        }
        }
    }
}

QList<Value> decode(const char*& p)
{
    const auto n = take<qint32>(p);
    QList<Value> values;
    values.reserve(n);
    for (qint32 i = 0; i < n; ++i) {
        switch (Value::Kind(take<quint8>(p))) {
        case Value::Kind::Null: values << Value(); break;
        case Value::Kind::Int: values << Value(take<qint64>(p)); break;
        case Value::Kind::Float: values << Value(take<double>(p)); break;
        case Value::Kind::Currency: values << Value(nrv::Currency::fromRaw(take<qint64>(p))); break;
        case Value::Kind::Bool: values << Value(take<quint8>(p) != 0); break;
        case Value::Kind::Text: values << Value(takeText(p)); break;
        case Value::Kind::Date: values << Value(QDate::fromJulianDay(take<qint64>(p))); break;
        case Value::Kind::Time: values << Value(QTime::fromMSecsSinceStartOfDay(take<qint32>(p))); break;
        case Value::Kind::DateTime: values << Value(QDateTime::fromString(takeText(p), Qt::ISODateWithMs)); break;
        case Value::Kind::Bytes: {
            const auto len = take<qint32>(p);
            values << Value(QByteArray(p, len));
            p += len;
            break;
        }
        }
    }
    return values;
}

[[noreturn]] void fileError(const QTemporaryFile* f, const char* what)
{
    throw EDatabaseError(ErrKind::Io, QStringLiteral("Cannot %1 the temporary file of a query result").arg(QLatin1String(what)),
                         f ? f->errorString() : QString(), QStringLiteral("Query"));
}

} // namespace

ResultStore::ResultStore(int memoryRows, int pageRows) : memoryRows_(memoryRows), pageRows_(pageRows) {}

ResultStore::~ResultStore() = default;

void ResultStore::clear()
{
    size_ = 0;
    head_.clear();
    head_.shrink_to_fit();
    file_.reset();
    pageStart_.clear();
    writing_.clear();
    writingRows_ = 0;
    cachedPage_ = -1;
    cache_.clear();
}

void ResultStore::append(QList<Value> values)
{
    ++size_;
    if (size_ <= memoryRows_) {
        head_.push_back(Row{size_, std::move(values)});
        return;
    }
    if (!file_) {
        file_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/nrv-consulta-XXXXXX"));
        if (!file_->open())
            fileError(file_.get(), "create");
        pageStart_ = {0};
    }
    if (cachedPage_ == qint64(pageStart_.size()) - 1)
        cachedPage_ = -1; // the page being filled changes
    encode(writing_, values);
    if (++writingRows_ == pageRows_)
        writePage();
}

void ResultStore::writePage()
{
    if (!file_->seek(pageStart_.back()) || file_->write(writing_) != writing_.size())
        fileError(file_.get(), "write");
    pageStart_.push_back(pageStart_.back() + writing_.size());
    writing_.clear();
    writingRows_ = 0;
}

void ResultStore::readPage(qint64 page)
{
    QByteArray bytes;
    const QByteArray* from = &writing_;
    if (page < qint64(pageStart_.size()) - 1) {
        const qint64 start = pageStart_[size_t(page)];
        if (!file_->flush() || !file_->seek(start))
            fileError(file_.get(), "read");
        bytes = file_->read(pageStart_[size_t(page) + 1] - start);
        if (bytes.size() != pageStart_[size_t(page) + 1] - start)
            fileError(file_.get(), "read");
        from = &bytes;
    }
    cache_.clear();
    const char* p = from->constData();
    const char* end = p + from->size();
    RowId id = memoryRows_ + page * pageRows_;
    while (p < end)
        cache_.push_back(Row{++id, decode(p)});
    cachedPage_ = page;
}

std::optional<Row> ResultStore::at(qint64 id)
{
    if (id < 1 || id > size_)
        return std::nullopt;
    if (id <= memoryRows_)
        return head_[size_t(id - 1)];
    const qint64 page = (id - memoryRows_ - 1) / pageRows_;
    if (page != cachedPage_)
        readPage(page);
    return cache_[size_t((id - memoryRows_ - 1) % pageRows_)];
}

} // namespace eng

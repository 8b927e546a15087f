// Named-stream container: see VXStreamCol.h for the file format and rules.
#include "components/VXStreamCol.h"

#include "platform/FileNames.h"
#include "platform/Text1252.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nrv {

const char Goodbytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const char CompressedByte[2] = {'\x20', '\x26'};
const char EncryptedByte[2] = {'\x20', '\x2A'};

namespace {

// Limits set by the file format: a name length is stored in 16 bits (at most 65535 bytes) and a
// data size as a signed 32-bit integer (at most 2147483647 bytes).
constexpr qsizetype kMaxName = 0xFFFF;
constexpr qsizetype kMaxData = 0x7FFFFFFF;

// Encodes a name as it will be stored and refuses one the 16-bit length field cannot hold; a
// 70000-byte name throws before anything changes.
QByteArray nameBytes(const QString& name)
{
    QByteArray bytes = toCp1252(name);
    if (bytes.size() > kMaxName)
        throw Exception(QStringLiteral("Stream name too long."));
    return bytes;
}

[[noreturn]] void readError()
{
    throw EInOutError(QStringLiteral("Stream read error"));
}

void writeExact(QIODevice* dev, const QByteArray& bytes)
{
    if (!bytes.isEmpty() && dev->write(bytes) != bytes.size())
        throw EInOutError(QStringLiteral("Stream write error"));
}

// On a random-access device the size is checked against the bytes left before reading, so a
// damaged size field of, say, 2000000000 fails at once instead of being allocated; a negative size
// fails too, and every failure is EInOutError.
QByteArray readExact(QIODevice* dev, qint64 size)
{
    if (size < 0 || (!dev->isSequential() && size > dev->bytesAvailable()))
        readError();
    QByteArray bytes = dev->read(size);
    if (bytes.size() != size)
        readError();
    return bytes;
}

// A random-access device is rewound so its whole content is taken; a sequential one is read from
// where it stands to its end.
QByteArray readFromStart(QIODevice* dev)
{
    if (!dev->isReadable() || (!dev->isSequential() && !dev->seek(0)))
        readError();
    return dev->readAll();
}

QByteArray le32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Writes bytes to path through a temporary file in the same folder, synced,
// then renamed over path; the folder is synced after the rename.
void replaceFile(const QString& path, const QByteArray& bytes)
{
    // When path is a symbolic link, the file it points to is replaced, so the link itself survives
    // the save.
    QFileInfo info(path);
    if (info.isSymLink())
        info = QFileInfo(info.symLinkTarget());
    const QByteArray dir = QFile::encodeName(info.absolutePath());
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    // The temporary name is hidden by a leading dot and lies in the target's own folder, so the
    // later rename stays on one file system and swaps the file in one step.
    QByteArray tmpl = dir + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
    auto fail = [&](int err) -> void {
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, systemError(err)));
    };

    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        fail(errno);
    // Any failure once the temporary file exists closes and deletes it before throwing, so no
    // stray file is left beside the target.
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(tmpl.constData());
        fail(err);
    };

    struct stat st {};
    mode_t mode;
    // mkstemp creates the file with mode 0600, so it gets the existing target's permission bits
    // or, for a new file, 0666 less the umask, which can only be read by setting it and restoring
    // it.
    if (::stat(target.constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        abandon(errno);

    const char* p = bytes.constData();
    qint64 left = bytes.size();
    // write may take fewer bytes than asked or be interrupted; the loop advances past what was
    // written and retries on EINTR.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            abandon(errno);
        }
        p += n;
        left -= n;
    }
    // The data reaches the disk before the rename, so the name never points at content that could
    // still be lost.
    if (::fsync(fd) != 0)
        abandon(errno);
    // The descriptor is released even when close fails, so only the temporary file is removed
    // here.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        fail(err);
    }
    if (::rename(tmpl.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        fail(err);
    }
    // Syncing the folder makes the rename durable; a failure is ignored because the new file is
    // already in place.
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

} // namespace

// ---------------------------------------------------------------- list

int TVXStreamList::IndexOf(const QString& name) const
{
    // Binary search that relies on Put keeping items_ sorted case-insensitively; with "Alpha" and
    // "beta" stored, "BETA" lands on index 1 and matches.
    auto it = std::lower_bound(items_.begin(), items_.end(), name, [](const Item& item, const QString& n) {
        return QString::compare(item.name, n, Qt::CaseInsensitive) < 0;
    });
    if (it != items_.end() && QString::compare(it->name, name, Qt::CaseInsensitive) == 0)
        return int(it - items_.begin());
    return -1;
}

QStringList TVXStreamList::Names() const
{
    QStringList names;
    names.reserve(qsizetype(items_.size()));
    for (const Item& item : items_)
        names.append(item.name);
    return names;
}

QString TVXStreamList::Text() const
{
    QString text;
    for (const Item& item : items_)
        text += item.name + u'\n';
    return text;
}

// On a match only the data changes, so Put("REPORT", ...) over "Report" keeps the spelling
// "Report" and its stored bytes.
void TVXStreamList::Put(const QString& name, QByteArray rawName, QByteArray data)
{
    auto it = std::lower_bound(items_.begin(), items_.end(), name, [](const Item& item, const QString& n) {
        return QString::compare(item.name, n, Qt::CaseInsensitive) < 0;
    });
    if (it != items_.end() && QString::compare(it->name, name, Qt::CaseInsensitive) == 0)
        it->data = std::move(data);
    else
        items_.insert(it, Item{name, std::move(rawName), std::move(data)});
}

// ---------------------------------------------------------------- container

TVXStreams::TVXStreams(TComponent* owner) : TComponent(owner)
{
}

TVXStreams::~TVXStreams() = default;

void TVXStreams::AddStream(const QString& name, QIODevice* source)
{
    if (name.isEmpty() || source == nullptr)
        return;
    // The name is encoded first, so an unusable name throws before the source is read or the list
    // changes.
    QByteArray raw = nameBytes(name);
    QByteArray data = readFromStart(source);
    if (data.size() > kMaxData)
        throw Exception(QStringLiteral("Stream too large."));
    list_.Put(name, std::move(raw), std::move(data));
}

void TVXStreams::GetStream(const QString& name, QIODevice* dest)
{
    if (name.isEmpty() || dest == nullptr)
        return;
    const int index = list_.IndexOf(name);
    if (index >= 0)
        writeExact(dest, list_.Data(index));
    // dest is rewound even when the name was absent and nothing was written.
    if (!dest->isSequential())
        dest->seek(0);
}

void TVXStreams::RemoveStream(const QString& name)
{
    if (name.isEmpty())
        return;
    const int index = list_.IndexOf(name);
    if (index >= 0)
        list_.RemoveAt(index);
}

void TVXStreams::ClearStreams()
{
    list_.Clear();
}

QByteArray TVXStreams::FileBytes(const QString& fileName)
{
    QFile file(resolvePath(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    return bytes;
}

void TVXStreams::LoadFromFile(const QString& fileName)
{
    QByteArray bytes = FileBytes(fileName);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    LoadFromStream(&buffer);
}

void TVXStreams::SaveToFile(const QString& fileName)
{
    // The whole container is built in memory first, so a failure while compressing or enciphering
    // throws before the file is touched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    SaveToStream(&buffer);
    buffer.close();
    replaceFile(resolvePath(fileName), bytes);
}

void TVXStreams::LoadFromStream(QIODevice* source)
{
    if (source == nullptr)
        return;
    QByteArray file = readFromStart(source);
    if (file.size() < 2)
        FoundCorrupt();
    // Any byte other than the matching "true" flag value means not compressed or not enciphered.
    const char compressedFlag = file.at(0);
    const char encryptedFlag = file.at(1);
    QByteArray body = file.mid(2);
    file.clear();

    // A key from OnAskForKey replaces the stored one for this read and is kept after a successful
    // load for later saves.
    QString key = key_;
    if (encryptedFlag == EncryptedByte[1]) {
        if (onAskForKey_)
            key = onAskForKey_(this);
        bool failed = false;
        // Any exception while deciphering, an unusable key or a bad padding alike, is reported as
        // corruption.
        try {
            DecryptStream(body, key);
        } catch (const std::exception&) {
            failed = true;
        }
        if (failed)
            FoundCorrupt();
    }

    QByteArray plain;
    if (compressedFlag == CompressedByte[1]) {
        bool failed = false;
        try {
            QBuffer in(&body);
            in.open(QIODevice::ReadOnly);
            QBuffer out(&plain);
            out.open(QIODevice::WriteOnly);
            LHAExpand(in, out);
        } catch (const std::exception&) {
            failed = true;
        }
        if (failed)
            FoundCorrupt();
    } else {
        plain = std::move(body);
    }

    // Parsing fills a local list; list, key and flags are assigned only after it succeeds, so a
    // damaged file leaves the container as it was.
    TVXStreamList loaded;
    parsePlain(plain, loaded);
    list_ = std::move(loaded);
    key_ = key;
    compressed_ = compressedFlag == CompressedByte[1];
    encrypted_ = encryptedFlag == EncryptedByte[1];
}

void TVXStreams::SaveToStream(QIODevice* target)
{
    if (target == nullptr)
        return;
    // With Encrypted set but an empty key the body is written plain and the cipher flag byte says
    // so.
    const bool cipher = encrypted_ && !key_.isEmpty();
    QByteArray body = plainBytes();
    // Compression comes before enciphering, the reverse of the order LoadFromStream undoes them.
    if (compressed_) {
        QByteArray packed;
        QBuffer in(&body);
        in.open(QIODevice::ReadOnly);
        QBuffer out(&packed);
        out.open(QIODevice::WriteOnly);
        LHACompress(in, out);
        body = std::move(packed);
    }
    if (cipher)
        EncryptStream(body, key_);
    QByteArray file;
    file.reserve(body.size() + 2);
    file.append(CompressedByte[compressed_ ? 1 : 0]);
    file.append(EncryptedByte[cipher ? 1 : 0]);
    file.append(body);
    writeExact(target, file);
}

// The bytes carry no flag bytes; the compression and cipher flags and the key stay as they are.
void TVXStreams::LoadFromStreamNor(QIODevice* source)
{
    if (source == nullptr)
        return;
    const QByteArray plain = readFromStart(source);
    TVXStreamList loaded;
    parsePlain(plain, loaded);
    list_ = std::move(loaded);
}

void TVXStreams::SaveToStreamNor(QIODevice* target)
{
    if (target != nullptr)
        writeExact(target, plainBytes());
}

void TVXStreams::CheckGood(QIODevice* stream)
{
    QByteArray head;
    // A null stream, a failed seek or fewer than 8 bytes all count as a mismatch; a sequential
    // stream is read from its current position.
    if (stream != nullptr && (stream->isSequential() || stream->seek(0)))
        head = stream->read(8);
    if (head.size() != 8 || std::memcmp(head.constData(), Goodbytes, 8) != 0)
        FoundCorrupt();
}

void TVXStreams::FoundCorrupt()
{
    if (onCorrupt_)
        onCorrupt_(this);
    throw ECorruptFile(QStringLiteral("File is corrupt."));
}

QString TVXStreams::ReadStr(QIODevice* stream)
{
    const QByteArray len = readExact(stream, 2);
    const quint16 n = qFromLittleEndian<quint16>(len.constData());
    return fromCp1252(readExact(stream, n));
}

void TVXStreams::WriteStr(QIODevice* stream, const QString& text)
{
    const QByteArray bytes = nameBytes(text);
    QByteArray out(2, '\0');
    qToLittleEndian(quint16(bytes.size()), out.data());
    out.append(bytes);
    writeExact(stream, out);
}

QByteArray TVXStreams::plainBytes() const
{
    // Entries go out in sorted order with their stored name bytes rather than re-encoded names.
    QByteArray out(Goodbytes, 8);
    out.append(le32(qint32(list_.Count())));
    for (const auto& item : list_.items_) {
        QByteArray len(2, '\0');
        qToLittleEndian(quint16(item.rawName.size()), len.data());
        out.append(len);
        out.append(item.rawName);
        out.append(le32(qint32(item.data.size())));
        out.append(item.data);
    }
    return out;
}

void TVXStreams::parsePlain(const QByteArray& plain, TVXStreamList& into)
{
    QByteArray bytes = plain;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    CheckGood(&in);
    bool damaged = false;
    try {
        // An entry whose name matches an earlier one without regard to case replaces its data
        // through Put: "A" then "a" leave one entry "A" holding the second data.
        const qint32 count = qFromLittleEndian<qint32>(readExact(&in, 4).constData());
        for (qint32 i = 0; i < count; ++i) {
            const quint16 nameLen = qFromLittleEndian<quint16>(readExact(&in, 2).constData());
            QByteArray raw = readExact(&in, nameLen);
            const qint32 size = qFromLittleEndian<qint32>(readExact(&in, 4).constData());
            QByteArray data = readExact(&in, size);
            const QString name = fromCp1252(raw);
            into.Put(name, std::move(raw), std::move(data));
        }
    } catch (const EInOutError&) {
        // Only a short read gets here; it becomes OnCorrupt and ECorruptFile like any other
        // damage.
        damaged = true;
    }
    if (damaged)
        FoundCorrupt();
}

} // namespace nrv

// TVXStreams: byte streams kept under names and saved together in one file,
// compressed by default (the report template store "Impresos.dat").
//
// File: a compression flag byte (26h "&" compressed, else not), a cipher flag
// byte (2Ah "*" enciphered, else not), then the body: the plain container,
// compressed (LHACompress) when flagged, then enciphered (EncryptStream) when
// flagged. Plain container: the 8 signature bytes Goodbytes, a signed 32-bit
// count, then per entry a 16-bit name length, the name's Windows-1252 bytes,
// a signed 32-bit data size and the data; entries sorted by name without
// regard to case. All integers little-endian.
//
// Loading is all or nothing: a damaged file (bad signature, failed decipher
// or expansion, entries that run past the data, a body under 8 bytes) calls
// OnCorrupt and throws ECorruptFile "File is corrupt.", and the content and
// flags stay as they were. SaveToFile writes a temporary file beside the
// target and renames it into place, so the old file survives any failure.
// User-interface thread only.
#pragma once

#include "components/VXStreamRoutines.h"
#include "components/kestro_export.h"
#include "platform/Component.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace nrv {

// The signature of a plain container.
extern KESTRO_EXPORT const char Goodbytes[8];
// Flag bytes by value of Compressed and Encrypted: [false] 20h, [true] 26h / 2Ah.
extern const char CompressedByte[2];
extern const char EncryptedByte[2];

class TVXStreams;

// Asked for the key when an enciphered file is read.
using TOnAskForKey = std::function<QString(TVXStreams* sender)>;
using TVXNotifyEvent = std::function<void(TVXStreams* sender)>;

// The stored streams, sorted by name without regard to case; a name occurs once.
class KESTRO_EXPORT TVXStreamList {
public:
    int Count() const { return int(items_.size()); }
    const QString& Strings(int index) const { return items_.at(std::size_t(index)).name; }
    const QByteArray& Data(int index) const { return items_.at(std::size_t(index)).data; }
    // Position of name (case ignored), -1 when absent.
    int IndexOf(const QString& name) const;
    QStringList Names() const;
    // The names, each followed by a line break.
    QString Text() const;

private:
    friend class TVXStreams;
    struct Item {
        QString name;
        QByteArray rawName; // the name's bytes as stored
        QByteArray data;
    };
    // Stores data under name: replaces the data of a name present (which
    // keeps its spelling), else inserts in sorted place.
    void Put(const QString& name, QByteArray rawName, QByteArray data);
    void RemoveAt(int index) { items_.erase(items_.begin() + index); }
    void Clear() { items_.clear(); }
    std::vector<Item> items_;
};

class KESTRO_EXPORT TVXStreams : public TComponent {
public:
    explicit TVXStreams(TComponent* owner = nullptr);
    ~TVXStreams() override;

    bool Compressed() const { return compressed_; }
    void SetCompressed(bool value) { compressed_ = value; }
    // Takes effect when writing only with a non-empty Key.
    bool Encrypted() const { return encrypted_; }
    void SetEncrypted(bool value) { encrypted_ = value; }
    const QString& Key() const { return key_; }
    void SetKey(const QString& value) { key_ = value; }
    const TOnAskForKey& OnAskForKey() const { return onAskForKey_; }
    void SetOnAskForKey(TOnAskForKey handler) { onAskForKey_ = std::move(handler); }
    const TVXNotifyEvent& OnCorrupt() const { return onCorrupt_; }
    void SetOnCorrupt(TVXNotifyEvent handler) { onCorrupt_ = std::move(handler); }

    const TVXStreamList& StreamList() const { return list_; }

    // Copies all of source (from its start) under name, replacing the stream
    // of a name present (case ignored; the stored spelling stays). Nothing for
    // an empty name or a null source. Throws EEncodingError for a name that
    // Windows-1252 cannot hold, Exception for one over 65535 bytes,
    // EInOutError for a source that is not open for reading.
    void AddStream(const QString& name, QIODevice* source);
    // Writes the stream stored under name at dest's position, then puts dest
    // at position 0 (also when the name is absent). Nothing for an empty name.
    void GetStream(const QString& name, QIODevice* dest);
    // Drops the stream of name; an empty or absent name changes nothing.
    void RemoveStream(const QString& name);
    void ClearStreams();

    // Reads fileName (found without regard to case). Throws EInOutError when
    // it cannot be read, ECorruptFile when it is damaged.
    void LoadFromFile(const QString& fileName);
    // The bytes of fileName as LoadFromFile reads them (same errors).
    static QByteArray FileBytes(const QString& fileName);
    // Writes the whole container to fileName (an existing file found without
    // regard to case) through a temporary file and a rename. Throws
    // EInOutError; the previous file is then untouched.
    void SaveToFile(const QString& fileName);
    // Reads a container file's bytes from source's start. Throws EInOutError
    // for a source that cannot be read, ECorruptFile for damaged bytes.
    void LoadFromStream(QIODevice* source);
    // Writes the flag bytes and the body at target's position.
    void SaveToStream(QIODevice* target);
    // Reads a plain container from source's start.
    void LoadFromStreamNor(QIODevice* source);
    // Writes a plain container at target's position.
    void SaveToStreamNor(QIODevice* target);
    // Compares the first 8 bytes of stream with Goodbytes; FoundCorrupt on a mismatch.
    void CheckGood(QIODevice* stream);
    // Calls OnCorrupt, then throws ECorruptFile "File is corrupt.".
    [[noreturn]] void FoundCorrupt();

    // A name as a 16-bit length and its Windows-1252 bytes.
    static QString ReadStr(QIODevice* stream);
    static void WriteStr(QIODevice* stream, const QString& text);

private:
    QByteArray plainBytes() const;
    void parsePlain(const QByteArray& plain, TVXStreamList& into);

    bool compressed_ = true;
    bool encrypted_ = false;
    QString key_;
    TOnAskForKey onAskForKey_;
    TVXNotifyEvent onCorrupt_;
    TVXStreamList list_;
};

} // namespace nrv

// Byte-stream transforms of the named-stream container: an -lh5- compressor
// and expander with a framing of our own (a signed 32-bit little-endian count
// of plain bytes, then the bit stream; no archive header, no check sum), and
// the Blowfish block cipher with its stream padding.
//
// The codec keeps its buffers for one call only and is reentrant. The cipher
// state (rounds and boxes) is process-wide: whoever calls Blowfish_Init last
// owns it; EncryptStream and DecryptStream always initialise it with their key.
// Both are for the user-interface thread only.
#pragma once

#include "components/kestro_export.h"
#include "platform/Exceptions.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QtGlobal>

namespace nrv {

// A damaged container or compressed stream.
class KESTRO_EXPORT ECorruptFile : public Exception {
public:
    using Exception::Exception;
};

// Largest count of plain bytes the expander accepts; a larger count is damage.
inline constexpr qint64 LHAMaxExpandedSize = qint64(256) * 1024 * 1024;

// Writes the count of bytes from source's position to its end, then their
// -lh5- stream, at dest's position. Throws EInOutError when a device is not
// open or fails, or the source holds 2 GiB or more.
KESTRO_EXPORT void LHACompress(QIODevice& source, QIODevice& dest);
// Reads the count and the bit stream from source's position to its end and
// writes exactly count bytes at dest's position (nothing on failure). Throws
// ECorruptFile "Compressed file is corrupt" for any damage.
KESTRO_EXPORT void LHAExpand(QIODevice& source, QIODevice& dest);

// The cipher's working boxes: up to 34 P words, then the four S-boxes.
struct TBlowfishBoxes {
    quint32 P[34];
    quint32 S[4][256];
};
static_assert(sizeof(TBlowfishBoxes) == 4232);

// Key schedule over key[0..length) (length 1..255) from initial (nullptr: the
// published constants) with rounds clamped to 2..32 and made even (outside:
// 16). False for a weak key (an S-box value occurring twice). Throws
// Exception for a length of 0 or above 255.
KESTRO_EXPORT bool Blowfish_Init(const quint8* key, int length, const TBlowfishBoxes* initial, int rounds);
// 16 rounds and the published boxes again.
KESTRO_EXPORT void Blowfish_Done();
// Every whole 8-byte block of data in place; a shorter tail is left as it is.
KESTRO_EXPORT void Blowfish_ECBEncrypt(void* data, qint64 size);
KESTRO_EXPORT void Blowfish_ECBDecrypt(void* data, qint64 size);
// Cipher-block chaining over the whole blocks; chain0/chain1 (the left and
// right halves) are updated so that a further call continues the chain.
KESTRO_EXPORT void Blowfish_CBCEncrypt(void* data, qint64 size, quint32& chain0, quint32& chain1);
KESTRO_EXPORT void Blowfish_CBCDecrypt(void* data, qint64 size, quint32& chain0, quint32& chain1);
// The current working boxes.
KESTRO_EXPORT TBlowfishBoxes* Blowfish_GetBoxPointer();

// Pads (n = 8 - (size + 1) mod 8 bytes 01h, then the byte n) and enciphers
// stream in place with key (Windows-1252 bytes, 1..255 of them). An empty
// stream or a weak key leaves it unchanged. Throws EEncodingError or
// Exception for a key that cannot be used.
KESTRO_EXPORT void EncryptStream(QByteArray& stream, const QString& key);
// Deciphers stream in place and removes the padding. An empty stream or a
// weak key leaves it unchanged; a padding count that does not fit throws
// ECorruptFile.
KESTRO_EXPORT void DecryptStream(QByteArray& stream, const QString& key);

} // namespace nrv

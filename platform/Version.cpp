/*
 * Reads the version note from a 64-bit little-endian ELF file. It maps the file, walks the section
 * headers to the section named ".note.nrv" and parses the note records there. Every read is
 * checked against the mapped size, and any malformed header gives a FileVersion with present false
 * instead of an error.
 */
#include "platform/Version.h"

#include "platform/FileNames.h"

#include <QFile>

#include <cstdint>
#include <cstring>
#include <elf.h>

namespace nrv {

namespace {

// Copies a T from offset only when all of it lies within size; comparing size minus offset avoids
// overflowing offset plus sizeof(T).
template <class T>
bool readAt(const uchar* data, qint64 size, quint64 offset, T& out)
{
    if (offset > quint64(size) || quint64(size) - offset < sizeof(T))
        return false;
    std::memcpy(&out, data + offset, sizeof(T));
    return true;
}

// Parses the notes of one ".note.nrv" section.
bool parseNotes(const uchar* data, qint64 size, quint64 off, quint64 len, FileVersion& v)
{
    if (off > quint64(size) || quint64(size) - off < len)
        return false;
    quint64 pos = 0;
    // Each note is a 12-byte header (name size, descriptor size, type) followed by the name and
    // the descriptor, each padded to a multiple of 4. For example, namesz 4 gives nameLen 4 and
    // descsz 13 gives descLen 16.
    while (len - pos >= 12) {
        std::uint32_t namesz, descsz, type;
        std::memcpy(&namesz, data + off + pos, 4);
        std::memcpy(&descsz, data + off + pos + 4, 4);
        std::memcpy(&type, data + off + pos + 8, 4);
        pos += 12;
        quint64 nameLen = (quint64(namesz) + 3) & ~quint64(3);
        quint64 descLen = (quint64(descsz) + 3) & ~quint64(3);
        if (len - pos < nameLen || len - pos - nameLen < descsz)
            return false;
        const char* name = reinterpret_cast<const char*>(data + off + pos);
        const uchar* desc = data + off + pos + nameLen;
        // The wanted note is named "NRV" with its terminating zero (4 bytes) and has type 1. Its
        // descriptor holds four 16-bit parts, then zero-separated key=value texts.
        if (namesz == 4 && std::memcmp(name, "NRV", 4) == 0 && type == 1 && descsz >= 8) {
            std::uint16_t parts[4];
            std::memcpy(parts, desc, 8);
            v.present = true;
            v.major = parts[0];
            v.minor = parts[1];
            v.release = parts[2];
            v.build = parts[3];
            const QByteArray text(reinterpret_cast<const char*>(desc + 8), int(descsz - 8));
            for (const QByteArray& item : text.split('\0')) {
                if (item.startsWith("Description="))
                    v.description = QString::fromUtf8(item.mid(12));
                else if (item.startsWith("Comments="))
                    v.comments = QString::fromUtf8(item.mid(9));
            }
            return true;
        }
        pos += nameLen + descLen;
        if (pos > len)
            break;
    }
    return false;
}

} // namespace

FileVersion ReadFileVersion(const QString& path)
{
    FileVersion v;
    QFile f(resolvePath(path));
    if (!f.open(QIODevice::ReadOnly))
        return v;
    const qint64 size = f.size();
    const uchar* data = f.map(0, size);
    if (!data)
        return v;
    Elf64_Ehdr eh;
    if (!readAt(data, size, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB ||
        eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum)
        return v;
    Elf64_Shdr strtab;
    if (!readAt(data, size, eh.e_shoff + quint64(eh.e_shstrndx) * sizeof(Elf64_Shdr), strtab))
        return v;
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        if (!readAt(data, size, eh.e_shoff + quint64(i) * sizeof(Elf64_Shdr), sh))
            return v;
        // A name offset outside the string table or the file skips the section, and maxLen keeps
        // strnlen from reading past either.
        if (sh.sh_name >= strtab.sh_size || strtab.sh_offset + sh.sh_name >= quint64(size))
            continue;
        const char* name = reinterpret_cast<const char*>(data + strtab.sh_offset + sh.sh_name);
        const quint64 maxLen =
            std::min<quint64>(strtab.sh_size - sh.sh_name, quint64(size) - strtab.sh_offset - sh.sh_name);
        // A SHT_NOBITS section has no bytes in the file, so its offset points at no note data.
        if (::strnlen(name, maxLen) == sizeof(".note.nrv") - 1 && std::memcmp(name, ".note.nrv", 9) == 0 &&
            sh.sh_type != SHT_NOBITS) {
            if (parseNotes(data, size, sh.sh_offset, sh.sh_size, v))
                return v;
        }
    }
    return v;
}

FileVersion RunningVersion()
{
    return ReadFileVersion(runningProgramPath());
}

} // namespace nrv

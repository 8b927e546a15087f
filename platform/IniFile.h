// Windows-profile ini files ("nrv.ini", "nrvusu.ini", menu files, ".DBI").
//
// The file is read whole on construction (a missing file is an empty one).
// Sections and keys keep file order, duplicates are kept, keys and section
// names match without regard to case and the first match wins. Text is
// Windows-1252 with CR LF line ends. Writes change the copy in memory:
// a key already present is rewritten in place, a new key goes at the end of
// its section, a new section at the end of the file. UpdateFile() writes the
// whole file atomically (temporary file in the same folder, then rename);
// nothing is written otherwise. Update() re-reads and writes under a lock
// of the file, for files that several workstations write.
//
// A file larger than MaxSize is refused on reading: settings files are
// small, and a huge one would take the memory of the program.
#pragma once

#include "platform/nrv_platform_export.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace nrv {

class NRV_PLATFORM_EXPORT TIniFile {
public:
    static constexpr qint64 MaxSize = 1024 * 1024;

    // Reads path (resolved without regard to case). Throws EInOutError when
    // the file exists but cannot be read or is larger than MaxSize.
    explicit TIniFile(const QString& path);

    // Takes an exclusive lock of the file (waiting up to ten seconds for
    // another process that holds it), reads it afresh, lets change edit it,
    // and writes it with UpdateFile before the lock is let go, so that two
    // processes changing different keys keep both changes. A missing file
    // is made. Throws what reading, change or UpdateFile throw, and
    // EInOutError when the lock cannot be had.
    static void Update(const QString& path, const std::function<void(TIniFile&)>& change);

    const QString& FileName() const { return path_; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // The integer value, or def when missing or not an integer.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // Any integer but 0 is true; a value that is not an integer gives def.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    // Throws nrv::Exception for a line break in section, key or value, or a
    // key that is empty or holds "=" (either would corrupt the file).
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value); // "1" / "0"

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSections() const;
    // Keys of a section in file order (duplicates included).
    QStringList ReadSection(const QString& section) const;
    // "key=value" lines of a section in file order.
    QStringList ReadSectionValues(const QString& section) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);

    // Writes the file atomically in Windows-1252 with CR LF. Throws
    // EEncodingError for text Windows-1252 cannot hold (the file is then
    // left as it was) and EInOutError when it cannot be written.
    void UpdateFile();

    // The whole content as it would be written (Windows-1252 bytes).
    QByteArray ToBytes() const;

private:
    struct Line {
        QString key; // empty for lines that are not "key=value"
        QString value;
        QString raw; // the line as read, for comments and blank lines
        bool isPair = false;
    };
    struct Section {
        QString name;
        std::vector<Line> lines;
    };
    Section* find(const QString& section);
    const Section* find(const QString& section) const;

    QString path_;
    std::vector<Line> preamble_;
    std::vector<Section> sections_;
};

// Comma text of the original runtime: items split at commas, each trimmed,
// "..." quoting with "" inside. The writer quotes an item that holds a
// character <= 0x20, a quote or a comma.
NRV_PLATFORM_EXPORT QStringList SplitCommaText(const QString& text);
NRV_PLATFORM_EXPORT QString JoinCommaText(const QStringList& items);

} // namespace nrv

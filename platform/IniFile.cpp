/*
 * Holds an INI file in memory as a preamble plus an ordered list of sections. Each line keeps its
 * raw text, so comments, blank lines and unparsed lines are written back as they were. The
 * constructor decodes the whole file with fromCp1252. Reads look up sections and keys without
 * regard to case and take the first match, while writes edit pairs in place or insert new ones.
 * UpdateFile writes everything back through QSaveFile, and Update wraps the read, change and write
 * in an exclusive lock so that processes updating the same file take turns. SplitCommaText and
 * JoinCommaText convert comma lists with quoting.
 */
#include "platform/IniFile.h"

#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/Format.h"
#include "platform/Text1252.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nrv {

namespace {

bool sameName(const QString& a, const QString& b)
{
    // Section and key names match without regard to case, using Qt's case folding.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void checkText(const QString& what, const QString& text)
{
    // Every entry is stored as one text line, so a line break in a name or value would split it
    // into separate lines when the file is read back.
    if (text.contains(u'\n') || text.contains(u'\r'))
        throw Exception(QStringLiteral("Invalid line break in ini %1 \"%2\"").arg(what, text));
}

} // namespace

// A path that does not exist gives an empty ini without error; a later write creates the file.
TIniFile::TIniFile(const QString& path) : path_(resolvePath(path))
{
    QFileInfo info(path_);
    if (!info.exists())
        return;
    QFile f(path_);
    if (info.isDir() || !f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(path_, f.errorString()));
    const auto tooLarge = [this] {
        return EInOutError(QStringLiteral("File \"%1\" is larger than %2 bytes").arg(path_).arg(MaxSize));
    };
    // The reported size is checked first, and then MaxSize + 1 bytes are read, so a file that grew
    // after the check, or reports no size, is still caught.
    if (f.size() > MaxSize)
        throw tooLarge();
    const QByteArray bytes = f.read(MaxSize + 1);
    if (bytes.size() > MaxSize)
        throw tooLarge();
    if (f.error() != QFile::NoError)
        throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(path_, f.errorString()));
    const QString text = fromCp1252(bytes);
    QStringList lines = text.split(u'\n');
    // Text that ends in a line break leaves an empty last piece; dropping it keeps ToBytes from
    // adding a blank line on every save.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the final line end
    for (QString raw : lines) {
        // Accepts both CRLF and LF line ends.
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        const QString t = Trim(raw);
        // A header takes the text up to the first ']', or the rest of the line when there is none.
        // Anything after ']' is lost, because headers are rewritten from the name. Repeated names
        // become separate sections.
        if (t.startsWith(u'[')) {
            int close = int(t.indexOf(u']'));
            QString name = close < 0 ? t.mid(1) : t.mid(1, close - 1);
            sections_.push_back({Trim(name), {}});
            continue;
        }
        Line line;
        line.raw = raw;
        int eq = int(t.indexOf(u'='));
        // eq > 0 rejects a line that starts with '=', and lines starting with ';' are comments
        // even when they contain '='. Such lines are kept only as raw text.
        if (eq > 0 && !t.startsWith(u';')) {
            line.isPair = true;
            line.key = Trim(t.left(eq));
            line.value = Trim(t.mid(eq + 1));
        }
        // Lines before the first header go to the preamble, which no lookup searches.
        if (sections_.empty())
            preamble_.push_back(line);
        else
            sections_.back().lines.push_back(line);
    }
}

TIniFile::Section* TIniFile::find(const QString& section)
{
    // Returns the first section with a matching name; later duplicates are reached only by
    // EraseSection and ReadSections.
    for (Section& s : sections_)
        if (sameName(s.name, section))
            return &s;
    return nullptr;
}

const TIniFile::Section* TIniFile::find(const QString& section) const
{
    for (const Section& s : sections_)
        if (sameName(s.name, section))
            return &s;
    return nullptr;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    // Returns the trimmed value of the first matching pair, or def when the section or key is
    // missing.
    if (const Section* s = find(section))
        for (const Line& l : s->lines)
            if (l.isPair && sameName(l.key, key))
                return l.value;
    return def;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    // A missing key reads as empty text, which StrToIntDef turns into def, as it does any value
    // that is not an integer.
    return StrToIntDef(ReadString(section, key, QString()), def);
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    // Any non-zero integer is true; text such as "true" is not an integer and gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    checkText(QStringLiteral("section"), section);
    checkText(QStringLiteral("key"), key);
    checkText(QStringLiteral("value"), value);
    // A blank key, or one containing '=', would not read back as the same key.
    if (Trim(key).isEmpty() || key.contains(u'='))
        throw Exception(QStringLiteral("Invalid ini key \"%1\"").arg(key));
    Section* s = find(section);
    if (!s) {
        // A new section is appended under the name exactly as given.
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    for (Line& l : s->lines) {
        if (l.isPair && sameName(l.key, key)) {
            l.value = value;
            // The line is rebuilt as key=value with the stored key spelling, so its former spacing
            // is not kept.
            l.raw = l.key + u'=' + value;
            return;
        }
    }
    // After the last line that is not blank, so blank separators stay before the next section.
    auto pos = s->lines.end();
    // Steps back over trailing blank lines: with lines "a=1", "", "" the new pair goes right after
    // "a=1".
    while (pos != s->lines.begin() && Trim(std::prev(pos)->raw).isEmpty())
        --pos;
    Line line;
    line.isPair = true;
    line.key = key;
    line.value = value;
    line.raw = key + u'=' + value;
    s->lines.insert(pos, line);
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    // Stored as 1 or 0, which ReadBool reads back.
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString& section) const
{
    return find(section) != nullptr;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    if (const Section* s = find(section))
        for (const Line& l : s->lines)
            if (l.isPair && sameName(l.key, key))
                return true;
    return false;
}

QStringList TIniFile::ReadSections() const
{
    // A name repeated in the file is listed once, with its first spelling.
    QStringList out;
    for (const Section& s : sections_) {
        bool seen = false;
        for (const QString& n : out)
            seen = seen || sameName(n, s.name);
        if (!seen)
            out << s.name;
    }
    return out;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList out;
    // Keys of the first matching section, in file order; a repeated key appears each time.
    if (const Section* s = find(section))
        for (const Line& l : s->lines)
            if (l.isPair)
                out << l.key;
    return out;
}

QStringList TIniFile::ReadSectionValues(const QString& section) const
{
    QStringList out;
    if (const Section* s = find(section))
        for (const Line& l : s->lines)
            if (l.isPair)
                out << l.key + u'=' + l.value;
    return out;
}

void TIniFile::EraseSection(const QString& section)
{
    // Removes every section with a matching name, duplicates included, along with all their lines.
    std::erase_if(sections_, [&](const Section& s) { return sameName(s.name, section); });
}

void TIniFile::DeleteKey(const QString& section, const QString& key)
{
    if (Section* s = find(section)) {
        // Removes only the first matching pair; returning at once avoids using the erased
        // iterator.
        for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
            if (it->isPair && sameName(it->key, key)) {
                s->lines.erase(it);
                return;
            }
        }
    }
}

// Writes the preamble, then each section as a "[name]" header followed by its raw lines, ends
// every line with CRLF, and encodes the text with toCp1252.
QByteArray TIniFile::ToBytes() const
{
    QString text;
    for (const Line& l : preamble_)
        text += l.raw + QStringLiteral("\r\n");
    for (const Section& s : sections_) {
        text += u'[' + s.name + QStringLiteral("]\r\n");
        for (const Line& l : s.lines)
            text += l.raw + QStringLiteral("\r\n");
    }
    return toCp1252(text);
}

void TIniFile::UpdateFile()
{
    const QByteArray bytes = ToBytes(); // throws before anything is written
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(path_, f.errorString()));
    if (f.write(bytes) != bytes.size() || !f.commit())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(path_, f.errorString()));
}

namespace {

// An exclusive open-file-description lock of the file at path, held for
// the life of the object. The file is replaced by rename when written, so
// a lock won on a file no longer at the path is let go and taken again.
class UpdateLock {
public:
    // Loops until it holds a lock on the file currently at the path, retrying every 5 ms and
    // throwing after 10 seconds of contention.
    explicit UpdateLock(const QString& path) : path_(path)
    {
        const QByteArray name = QFile::encodeName(path);
        QElapsedTimer clock;
        clock.start();
        while (true) {
            fd_ = ::open(name.constData(), O_RDWR | O_CLOEXEC);
            if (fd_ < 0 && errno == ENOENT) {
                // Creates the file exclusively when it is missing; EEXIST means another process
                // created it in between, so the loop opens it again.
                fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                // Records that this process made the file, for dropIfEmpty.
                created_ = fd_ >= 0;
                if (fd_ < 0 && errno == EEXIST)
                    continue;
            }
            if (fd_ < 0) {
                // Not writable here: the write that follows reports it.
                return;
            }
            struct flock fl;
            std::memset(&fl, 0, sizeof fl);
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            // A non-blocking write lock over the whole file. An open-file-description lock belongs
            // to this descriptor and ends when the descriptor is closed. EAGAIN or EACCES means
            // another holder and leads to a retry.
            if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) {
                struct stat held, now;
                // Success counts only if the locked file is still the one at the path. After
                // another writer's rename, the lock would guard a file nobody reads, so it is
                // released and taken again.
                if (::fstat(fd_, &held) == 0 && ::stat(name.constData(), &now) == 0 && held.st_dev == now.st_dev &&
                    held.st_ino == now.st_ino)
                    return;
            } else if (errno != EAGAIN && errno != EACCES) {
                return; // no locks on this file system: go on unlocked
            }
            // Closing the descriptor drops any lock held on it before the next attempt.
            release();
            if (clock.elapsed() > 10000)
                throw EInOutError(QStringLiteral("Cannot lock file \"%1\": another process holds it").arg(path));
            QThread::msleep(5);
        }
    }
    ~UpdateLock() { release(); }
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;

    // Removes the file this lock made when nothing was written to it.
    void dropIfEmpty()
    {
        struct stat st;
        // Removes the file only if this lock created it, it is still empty and it is still linked.
        // Once a rename has replaced it, st_nlink is 0, which keeps the new file at the path from
        // being unlinked.
        if (created_ && fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_size == 0 && st.st_nlink > 0)
            ::unlink(QFile::encodeName(path_).constData());
    }

private:
    void release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        // Reset so that a file created on an earlier attempt is not taken for one created by this
        // attempt.
        created_ = false;
    }

    QString path_;
    int fd_ = -1;
    bool created_ = false;
};

} // namespace

// Holds the lock across the read, the change and the write, so Update calls on the same file from
// different processes run one after another instead of losing each other's changes. If anything
// throws, the empty file the lock may have created is removed before the exception goes on. The
// lock lasts until return, after the commit.
void TIniFile::Update(const QString& path, const std::function<void(TIniFile&)>& change)
{
    const QString resolved = resolvePath(path);
    UpdateLock lock(resolved);
    try {
        TIniFile ini(resolved);
        change(ini);
        ini.UpdateFile();
    } catch (...) {
        lock.dropIfEmpty();
        throw;
    }
}

// Splits comma-separated text into items. Blank-only text gives an empty list, unquoted items are
// trimmed, and quoted items keep inner blanks and commas.
QStringList SplitCommaText(const QString& text)
{
    QStringList out;
    const int n = int(text.size());
    int i = 0;
    auto skipBlanks = [&] {
        while (i < n && text[i].unicode() <= 0x20)
            ++i;
    };
    skipBlanks();
    if (i == n)
        return out;
    while (true) {
        QString item;
        if (i < n && text[i] == u'"') {
            ++i;
            while (i < n) {
                // A doubled quote inside quotes stands for one quote; an unclosed quote takes the
                // rest of the text.
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            // Anything between the closing quote and the comma belongs to the item.
            int start = i;
            while (i < n && text[i] != u',')
                ++i;
            // For example, "x" y before a comma gives the item xy.
            item += Trim(text.mid(start, i - start));
        } else {
            int start = i;
            while (i < n && text[i] != u',')
                ++i;
            item = Trim(text.mid(start, i - start));
        }
        out << item;
        if (i >= n)
            break;
        ++i; // the comma
        skipBlanks();
        // A trailing comma adds a final empty item, so "a," gives "a" and "".
        if (i >= n) {
            out << QString();
            break;
        }
    }
    return out;
}

QString JoinCommaText(const QStringList& items)
{
    // A single empty item is written as "" so that it reads back as one item; empty text would
    // read back as an empty list.
    if (items.size() == 1 && items[0].isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    for (const QString& item : items) {
        bool quote = false;
        // Items containing blanks or control characters, quotes or commas are quoted with each
        // quote doubled, so SplitCommaText restores them.
        for (QChar c : item)
            if (c.unicode() <= 0x20 || c == u'"' || c == u',')
                quote = true;
        if (quote) {
            QString q = item;
            q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            parts << u'"' + q + u'"';
        } else {
            parts << item;
        }
    }
    return parts.join(u',');
}

} // namespace nrv

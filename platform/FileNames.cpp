/*
 * Maps the system's Windows-style paths onto Linux and finds files whatever the case of their
 * names. fromWindowsPath turns a drive letter into a folder under driveRoot, which reads the
 * registry value "Unidades" or falls back to a folder under the home folder. resolvePath walks a
 * path one component at a time through matchEntry, which tries the exact name with lstat before
 * listing the folder. The other helpers add or drop trailing slashes, create folders, and locate
 * the running program and the user's configuration folder.
 */
#include "platform/FileNames.h"

#include "platform/Registry.h"
#include "platform/SystemNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nrv {

namespace {

// lstat does not follow links, so a dangling symbolic link still counts as an existing entry.
bool entryExists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The entry of dir whose name matches name without regard to case; an exact
// match is preferred, then the first in name order. Empty when none.
QString matchEntry(const QString& dir, const QString& name)
{
    // dir is empty or ends in "/", so the concatenation is a valid path; the exact spelling costs
    // one lstat and avoids listing the folder.
    if (entryExists(dir + name))
        return name;
    QDir d(dir.isEmpty() ? QStringLiteral(".") : dir);
    // Hidden and System let dot files and special entries match too; sorting by name makes the
    // pick stable when "Datos" and "DATOS" both exist.
    const QStringList entries =
        d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return {};
}

QString homeDir()
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        if (const passwd* pw = ::getpwuid(::getuid()))
            home = QFile::decodeName(pw->pw_dir);
    }
    return home;
}

} // namespace

// Example: "/home/u/DATOS/Nuevo.txt" with /home/u/datos present and no such file gives
// "/home/u/datos/Nuevo.txt"; after the first component that does not match, resolving stays off
// and the rest is copied as given.
QString resolvePath(const QString& path)
{
    if (path.isEmpty())
        return path;
    QString p = path;
    p.replace(u'\\', u'/');
    const bool absolute = p.startsWith(u'/');
    // Empty parts are kept, so "a//b" and a trailing "/" survive; the empty part before a leading
    // "/" is skipped by starting at 1.
    const QStringList parts = p.split(u'/');
    QString done = absolute ? QStringLiteral("/") : QString();
    int i = absolute ? 1 : 0;
    bool resolving = true;
    for (; i < parts.size(); ++i) {
        const QString& part = parts[i];
        const bool last = i == parts.size() - 1;
        QString name = part;
        // Empty parts, "." and ".." are copied unchanged and never looked up.
        if (resolving && !part.isEmpty() && part != u'.' && part != QLatin1String("..")) {
            QString found = matchEntry(done, part);
            if (found.isEmpty())
                resolving = false;
            else
                name = found;
        }
        done += name;
        if (!last)
            done += u'/';
    }
    return done;
}

bool pathExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    return QFileInfo::exists(resolvePath(path));
}

// Example: "c:\tmp" becomes "c:/tmp", rest is "/tmp", and the result is driveRoot() + "/c/tmp";
// "A:\" leaves rest "/", which is cleared, giving driveRoot() + "/a"; "a:x" gets rest "/x".
QString fromWindowsPath(const QString& path)
{
    QString p = path.trimmed();
    static const QRegularExpression lpt(QStringLiteral("^LPT([1-9]):?$"), QRegularExpression::CaseInsensitiveOption);
    auto m = lpt.match(p);
    if (m.hasMatch())
        return QStringLiteral("/dev/lp%1").arg(m.captured(1).toInt() - 1);
    p = path;
    p.replace(u'\\', u'/');
    if (p.size() >= 2 && p[0].isLetter() && p[0].unicode() < 128 && p[1] == u':') {
        QString rest = p.mid(2);
        if (rest == u'/')
            rest.clear(); // the drive's root
        else if (!rest.isEmpty() && !rest.startsWith(u'/'))
            rest.prepend(u'/');
        return driveRoot() + u'/' + p[0].toLower() + rest;
    }
    return p;
}

// A relative or missing value, or any exception while reading the store, falls through to the
// home-based default.
QString driveRoot()
{
    try {
        const TRegistry reg(RegistryKey);
        if (reg.ValueExists(QStringLiteral("Unidades"))) {
            const QString r = reg.ReadString(QStringLiteral("Unidades")).trimmed();
            if (r.startsWith(u'/'))
                return withoutSlash(QDir::cleanPath(r));
        }
    } catch (const std::exception&) {
        // An unreadable store or a value of another type: the default.
    }
    return withoutSlash(homeDir()) + QStringLiteral("/Norvela");
}

QString makePrivateDir(const QString& path)
{
    const QString dir = fromWindowsPath(path);
    if (!QFileInfo(dir).isDir()) {
        // Missing parents are made with default permissions; only the final folder is created with
        // mode 0700.
        QDir().mkpath(QFileInfo(dir).path());
        ::mkdir(QFile::encodeName(dir).constData(), 0700);
    }
    return dir;
}

QString absoluteDir(const QString& dir)
{
    const QString d = fromWindowsPath(dir);
    // An empty result is taken as the current folder; "c:\x" gives driveRoot() + "/c/x/".
    return withSlash(QDir(d.isEmpty() ? QStringLiteral(".") : d).absolutePath());
}

QString withSlash(const QString& dir)
{
    if (dir.isEmpty() || dir.endsWith(u'/'))
        return dir;
    return dir + u'/';
}

QString withoutSlash(const QString& dir)
{
    QString d = dir;
    // The size check keeps the root: "///" becomes "/", and "/a//" becomes "/a".
    while (d.size() > 1 && d.endsWith(u'/'))
        d.chop(1);
    return d;
}

bool DirectoryExists(const QString& Nombre)
{
    return QFileInfo(Nombre).isDir();
}

bool ForceDirectories(const QString& Dir)
{
    const QString d = withoutSlash(Dir);
    if (d.isEmpty())
        return false;
    // withoutSlash leaves "/" as it is, so the root counts as existing; an empty name gives false.
    return DirectoryExists(d) || QDir().mkpath(d);
}

QString runningProgramPath()
{
    char buf[PATH_MAX + 1];
    // readlink does not end the text with a NUL, so only the n bytes it reports are decoded; a
    // failure (-1) or zero gives an empty path.
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0)
        return {};
    return QFile::decodeName(QByteArray(buf, int(n)));
}

QString runningProgramDir()
{
    QString exe = runningProgramPath();
    int slash = int(exe.lastIndexOf(u'/'));
    if (slash < 0)
        return {};
    // "/opt/app/prog" gives "/opt/app"; a program at the root, "/prog", gives "/".
    return slash == 0 ? QStringLiteral("/") : exe.left(slash);
}

QString userConfigDir()
{
    QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG convention requires.
    if (!xdg.isEmpty() && xdg.startsWith(u'/'))
        return withoutSlash(xdg);
    return withoutSlash(homeDir()) + QStringLiteral("/.config");
}

} // namespace nrv

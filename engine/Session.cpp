// Session: names, folders, aliases and lock files of one workstation.
#include "engine/Session.h"

#include "engine/Database.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFileInfo>

namespace eng {

Session::Session(QString name) : name_(std::move(name))
{
}

Session::~Session()
{
    // Closing the session closes every database still attached.
    close();
}

void Session::setNetDir(const QString& dir)
{
    // Stored cleaned and with a trailing slash; an empty value clears it, so lockFile falls back
    // to dataDir + "Net/".
    netDir_ = dir.isEmpty() ? QString() : nrv::withSlash(QDir::cleanPath(nrv::fromWindowsPath(dir)));
}

void Session::setPrivateDir(const QString& dir)
{
    privateDir_ = dir.isEmpty() ? QString() : nrv::withSlash(nrv::fromWindowsPath(dir));
}

// The driver argument is ignored. Names are stored lower-case, so lookups ignore case and
// re-adding a name replaces its folder.
void Session::addStandardAlias(const QString& alias, const QString& path, const QString&)
{
    aliases_.insert(alias.toLower(), path);
}

void Session::removeAlias(const QString& alias)
{
    aliases_.remove(alias.toLower());
}

bool Session::hasAlias(const QString& alias) const
{
    return aliases_.contains(alias.toLower());
}

QString Session::aliasPath(const QString& alias) const
{
    return aliases_.value(alias.toLower());
}

void Session::open()
{
    active_ = true;
}

void Session::close()
{
    // Iterates a copy, so a database that detaches itself while closing does not change the list
    // being walked.
    const QList<Database*> dbs = databases_;
    for (Database* db : dbs)
        db->close();
    active_ = false;
}

ProgressFn Session::setProgress(ProgressFn fn)
{
    ProgressFn old = std::move(progress_);
    progress_ = std::move(fn);
    return old;
}

bool Session::progress(int pct, const QString& msg, quint32 process) const
{
    // With no callback installed, work always goes on.
    return progress_ ? progress_(pct, msg, process) : true;
}

LockFile& Session::lockFile(const QString& tablePath, const QString& dataDir)
{
    // Keyed by absolute path, so different spellings of one table file share one lock file.
    const QString key = QFileInfo(tablePath).absoluteFilePath();
    auto it = locks_.find(key);
    if (it != locks_.end())
        return **it;
    QString dir = netDir_.isEmpty() ? nrv::withSlash(dataDir) + QStringLiteral("Net/") : netDir_;
    dir = nrv::resolvePath(dir);
    QDir().mkpath(dir);
    // The lock file name is the lower-cased table file name plus ".lck": Cust.db gives
    // "cust.db.lck" in the Net folder.
    const QString file = nrv::withSlash(dir) + QFileInfo(key).fileName().toLower() + QStringLiteral(".lck");
    auto lf = std::make_shared<LockFile>(file);
    locks_.insert(key, lf);
    return *lf;
}

void Session::dropUnusedLockFile(const QString& tablePath)
{
    const QString key = QFileInfo(tablePath).absoluteFilePath();
    auto it = locks_.find(key);
    // A lock file is forgotten only when it has no opens left; one still in use stays.
    if (it != locks_.end() && (*it)->opens() == 0)
        locks_.erase(it);
}

void Session::releaseHeld(quint64 holder)
{
    for (const std::shared_ptr<LockFile>& f : std::as_const(locks_))
        f->releaseHolder(holder);
}

void Session::attachDatabase(Database* db)
{
    if (!databases_.contains(db))
        databases_ << db;
}

void Session::detachDatabase(Database* db)
{
    databases_.removeAll(db);
}

int Session::nextSerial()
{
    // Static, so the counter is shared by every session in the process and the first call returns
    // 1.
    static std::atomic<int> serial{0};
    return ++serial;
}

} // namespace eng

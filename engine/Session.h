// Session: one workstation's view of the engine. A session has a name, a
// network control directory shared by every workstation ("Net/" of the data
// directory: lock files and session files live there), a private directory,
// standard aliases (name -> folder) and the progress callback. It owns one
// lock file per table file it has open (see LockFile.h); two sessions in one
// process behave as two workstations.
//
//   inactive --open()--> active --close()--> inactive
#pragma once

#include "engine/LockFile.h"
#include "engine/nrv_engine_export.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

namespace eng {

class Database;

// Progress callback: percentage, message, process word (its top byte the
// phase: 0 header, 1 indexes, 2 data, 8 rebuild); false asks to stop.
using ProgressFn = std::function<bool(int pct, const QString& msg, quint32 process)>;

class NRV_ENGINE_EXPORT Session {
public:
    explicit Session(QString name = QStringLiteral("Default"));
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const QString& name() const { return name_; }
    // Folder with or without a trailing "/" (stored with one). Created at open
    // of a database when missing.
    void setNetDir(const QString& dir);
    QString netDir() const { return netDir_; }
    void setPrivateDir(const QString& dir);
    QString privateDir() const { return privateDir_; }

    // Alias names compare without regard to case. removeAlias of an absent
    // alias does nothing.
    void addStandardAlias(const QString& alias, const QString& path, const QString& driver = QStringLiteral("PARADOX"));
    void removeAlias(const QString& alias);
    bool hasAlias(const QString& alias) const;
    QString aliasPath(const QString& alias) const; // "" when absent

    void open();
    // Closes every database of the session first.
    void close();
    bool active() const { return active_; }

    // Installs fn and returns the previous callback.
    ProgressFn setProgress(ProgressFn fn);
    // Calls the callback; true = go on (also when none is set).
    bool progress(int pct, const QString& msg, quint32 process) const;

    // The session's lock file for a table file (absolute path), made on
    // first use in netDir (or dataDir + "Net/" when no netDir is set).
    LockFile& lockFile(const QString& tablePath, const QString& dataDir);
    void dropUnusedLockFile(const QString& tablePath);
    // LockFile::releaseHolder() on every lock file of the session.
    void releaseHeld(quint64 holder);

    // Databases register themselves for close().
    void attachDatabase(Database* db);
    void detachDatabase(Database* db);
    // A fresh process-unique number for session files.
    int nextSerial();

private:
    QString name_;
    QString netDir_;
    QString privateDir_;
    QHash<QString, QString> aliases_; // lower-case name -> folder
    bool active_ = false;
    ProgressFn progress_;
    QHash<QString, std::shared_ptr<LockFile>> locks_;
    QList<Database*> databases_;
};

} // namespace eng

// Files and folders that belong to another user, for the tests of the
// loading rule. Only root can give a file away: the tests that need it skip
// otherwise.
#pragma once

#include <QFile>
#include <QString>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nrvtest {

inline bool PuedeDarFicheros()
{
    return ::geteuid() == 0 && ::getpwnam("nobody");
}

// Gives path (not a link it may be) to the user nobody; false when it cannot.
inline bool DaANobody(const QString& path)
{
    const passwd* pw = ::getpwnam("nobody");
    return pw && ::lchown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) == 0;
}

inline bool PonModo(const QString& path, mode_t modo)
{
    return ::chmod(QFile::encodeName(path).constData(), modo) == 0;
}

} // namespace nrvtest

/*
 * Gives each test a temporary root holding Datos, config and home, and points XDG_CONFIG_HOME and
 * HOME into it. On destruction it puts both variables back, or unsets them, and it resets the
 * modal script at both ends. Seeding copies installation files, found relative to buildBin, into
 * the data directory. The free helpers read and write whole files and find fixtures through
 * NRV_FIXTURES, then NRV_FIXTURES_SHARED.
 */
#include "tests/support/TestEnv.h"

#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace nrvtest {

TempEnv::TempEnv()
{
    // Whether each variable was set is kept apart from its value, so a variable that was unset is
    // unset again instead of being left empty.
    hadConfig_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    oldConfig_ = qgetenv("XDG_CONFIG_HOME");
    QDir(root_.path()).mkpath(QStringLiteral("Datos"));
    QDir(root_.path()).mkpath(QStringLiteral("config"));
    QDir(root_.path()).mkpath(QStringLiteral("home"));
    qputenv("XDG_CONFIG_HOME", configDir().toUtf8());
    hadHome_ = qEnvironmentVariableIsSet("HOME");
    oldHome_ = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(root_.path() + QStringLiteral("/home")));
    nrv::ModalScript::Reset();
}

TempEnv::~TempEnv()
{
    nrv::ModalScript::Reset();
    if (hadConfig_)
        qputenv("XDG_CONFIG_HOME", oldConfig_);
    else
        qunsetenv("XDG_CONFIG_HOME");
    if (hadHome_)
        qputenv("HOME", oldHome_);
    else
        qunsetenv("HOME");
}

QString TempEnv::dataDir() const
{
    return root_.path() + QStringLiteral("/Datos/");
}
QString TempEnv::configDir() const
{
    return root_.path() + QStringLiteral("/config");
}

void TempEnv::writeFile(const QString& name, const QByteArray& bytes) const
{
    writeAll(path(name), bytes);
}

QByteArray TempEnv::readFile(const QString& name) const
{
    return readAll(path(name));
}

bool TempEnv::exists(const QString& name) const
{
    return QFileInfo::exists(path(name));
}

bool TempEnv::seedReadyData() const
{
    const QString bin = buildBin();
    // QFile::copy refuses an existing destination, so seeding a data directory that already holds
    // any of these files returns false.
    if (!QFile::copy(bin + QStringLiteral("/../data/seed/nrvusu.ini"), path(QStringLiteral("nrvusu.ini"))))
        return false;
    const QDir tablas(bin + QStringLiteral("/../seed/Datos"));
    const QStringList files = tablas.entryList(QDir::Files);
    // An empty tables folder counts as missing files.
    if (files.isEmpty())
        return false;
    for (const QString& f : files)
        if (!QFile::copy(tablas.filePath(f), path(f)))
            return false;
    return true;
}

bool TempEnv::seedFormulacion() const
{
    const QString bin = buildBin();
    const QDir semilla(bin + QStringLiteral("/../seed/formulacion"));
    const QStringList files = semilla.entryList(QDir::Files);
    // Nothing is copied when the seed folder lacks the rules file.
    if (!files.contains(QStringLiteral("nrvfm.ini")))
        return false;
    for (const QString& f : files)
        if (!QFile::copy(semilla.filePath(f), path(f)))
            return false;
    // The package comes from the build folder itself and is copied as a real file.
    return QFile::copy(bin + QStringLiteral("/nrvfm.bpl"), path(QStringLiteral("nrvfm.bpl")));
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return;
    }
    f.write(bytes);
}

QString fixturePath(const QString& relative)
{
    // When neither folder holds the file, the first path is still returned, so copyFixture's
    // failure message names it.
    const QString first = qEnvironmentVariable("NRV_FIXTURES") + QLatin1Char('/') + relative;
    if (QFileInfo::exists(first))
        return first;
    const QString shared = qEnvironmentVariable("NRV_FIXTURES_SHARED");
    if (!shared.isEmpty() && QFileInfo::exists(shared + QLatin1Char('/') + relative))
        return shared + QLatin1Char('/') + relative;
    return first;
}

QString copyFixture(const QString& relative, const QString& dir)
{
    QString src = fixturePath(relative);
    QString dst = dir + QLatin1Char('/') + QFileInfo(relative).fileName();
    // The old file is removed first because QFile::copy will not overwrite.
    QFile::remove(dst);
    if (!QFile::copy(src, dst))
        ADD_FAILURE() << "fixture missing: " << src.toStdString();
    // Owner read and write, so a test can change its copy of a read-only fixture.
    QFile(dst).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return dst;
}

QString buildBin()
{
    QString b = qEnvironmentVariable("NRV_BUILD_BIN");
    // An empty or unset variable falls back to the folder of the running executable.
    return b.isEmpty() ? QCoreApplication::applicationDirPath() : b;
}

} // namespace nrvtest

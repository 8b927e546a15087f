// Per-test environment: a temporary data directory, a temporary config
// folder (XDG_CONFIG_HOME) and home (HOME, so the default drive root is
// the test's own), all removed at the end of the test, and the modal
// script reset so no dialog can block.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace nrvtest {

class TempEnv {
public:
    TempEnv();
    ~TempEnv();
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    // The data directory, with a trailing "/".
    QString dataDir() const;
    QString configDir() const;
    QString path(const QString& name) const { return dataDir() + name; }

    void writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;
    bool exists(const QString& name) const;
    // Fills the data directory as the build seeds a new installation: the
    // sealed users file and the ready tables. False when a file is missing.
    bool seedReadyData() const;
    // Adds the formulation module as a new installation holds it: its
    // tables, the demo rules "nrvfm.ini" and the package "nrvfm.bpl" (a copy
    // of the built one: a link is not loaded). False when a file is missing.
    bool seedFormulacion() const;

private:
    QTemporaryDir root_;
    QByteArray oldConfig_;
    bool hadConfig_ = false;
    QByteArray oldHome_;
    bool hadHome_ = false;
};

// The bytes of the file at path; empty when it cannot be read.
QByteArray readAll(const QString& path);
// Puts bytes in the file at path in place of what it held; a file that
// cannot be opened fails the test.
void writeAll(const QString& path, const QByteArray& bytes);

// The path of a foreign fixture file: $NRV_FIXTURES (the project's
// tests/fixtures) first, then $NRV_FIXTURES_SHARED when it holds the file.
QString fixturePath(const QString& relative);
// A copy of a fixture file in dir; returns its path.
QString copyFixture(const QString& relative, const QString& dir);
// The folder of the built programs and libraries.
QString buildBin();

class EnvTest : public ::testing::Test {
protected:
    TempEnv env;
};

} // namespace nrvtest

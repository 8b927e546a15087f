// A test case of this very program run in a child process: the side of a
// second workstation or of a process killed half-way, picked out by the
// environment its parent gives it.
#pragma once

#include <QMap>
#include <QProcess>
#include <QString>

namespace nrvtest {

// Starts the test case caso (a DISABLED_ one too) in p, with vars added to
// the environment; does not wait for it.
void lanzaCaso(QProcess& p, const QString& caso, const QMap<QString, QString>& vars = {});
// Kills p espera ms after its first line of output (the child's "listo"),
// or when no line came in 20 s.
void mataTrasListo(QProcess& p, int espera);

} // namespace nrvtest

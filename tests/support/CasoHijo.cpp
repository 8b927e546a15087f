/*
 * Runs one test case of this same program in a child process, and kills that child a set time
 * after its first output line.
 */
#include "tests/support/CasoHijo.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QThread>

namespace nrvtest {

void lanzaCaso(QProcess& p, const QString& caso, const QMap<QString, QString>& vars)
{
    if (!vars.isEmpty()) {
        // Starts from the parent's whole environment, so vars only add or override entries.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (auto it = vars.begin(); it != vars.end(); ++it)
            e.insert(it.key(), it.value());
        p.setProcessEnvironment(e);
    }
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=") + caso, QStringLiteral("--gtest_also_run_disabled_tests")});
}

void mataTrasListo(QProcess& p, int espera)
{
    // Ends on a buffered full line, or after 20 s with no new output.
    while (!p.canReadLine() && p.waitForReadyRead(20000)) {
    }
    QThread::msleep(static_cast<unsigned long>(espera));
    p.kill();
}

} // namespace nrvtest

// Another workstation that writes without pause: a child process (this test
// program run again for one test case) that appends prescription lines to
// "recetas.DB" of a data directory, each in a transaction of its own, until
// its standard input closes. For tests of workstations waiting for each
// other's write locks. Header only: the programs that use it link the engine.
#pragma once

#include "engine/Table.h"
#include "tests/support/CasoHijo.h"
#include "tests/support/Puesto.h"

#include <QProcess>
#include <QRegularExpression>
#include <cstdio>
#include <poll.h>

namespace nrvtest {

// The environment variable that gives the child its data directory.
inline constexpr const char* kOtroPuestoDir = "NRV_OTRO_PUESTO_DIR";

// The child's work: lines of type tipo (bundles of 25, code 1234568, not
// delivered) in dir, one per transaction, as fast as it can. Prints "listo"
// after the first line and "lineas N" at the end; a busy wait that runs out
// is tried again, any other error ends it. Returns the exit code.
inline int escribeSinParar(const QString& dir, int tipo)
{
    try {
        const Puesto p(dir, QStringLiteral("OtroPuesto"));
        eng::Database& db = *p.db;
        eng::Table t(db, QStringLiteral("recetas.DB"));
        t.open();
        int n = 0;
        bool dicho = false;
        for (;;) {
            pollfd entrada{0, POLLIN, 0};
            if (::poll(&entrada, 1, 0) > 0)
                break;
            try {
                eng::Transaction tx(db);
                t.append();
                t.field(QStringLiteral("TipoReceta")).set(tipo);
                t.field(QStringLiteral("Paquete")).set(1 + n / 25);
                t.field(QStringLiteral("Orden")).set(1 + n % 25);
                t.field(QStringLiteral("Codigo")).set(1234568);
                t.field(QStringLiteral("Envases")).set(1);
                t.field(QStringLiteral("Entrega")).set(0);
                t.post();
                tx.commit();
                ++n;
            } catch (const eng::EDatabaseError& e) {
                if (t.state() == eng::DataSet::Insert)
                    t.cancel();
                if (e.kind() != eng::ErrKind::TableBusy)
                    throw;
            }
            if (!dicho && n > 0) {
                std::puts("listo");
                std::fflush(stdout);
                dicho = true;
            }
        }
        std::printf("lineas %d\n", n);
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& e) {
        std::printf("error %s\n", e.what());
        std::fflush(stdout);
        return 1;
    }
}

// The parent's side: starts the child (the test case named caso of this
// program) on dir.
class OtroPuesto {
public:
    OtroPuesto(const QString& dir, const QString& caso)
    {
        lanzaCaso(p_, caso, {{QString::fromLatin1(kOtroPuestoDir), dir}});
    }
    ~OtroPuesto()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(10000);
        }
    }
    // True once the child has stored its first line.
    bool escribe()
    {
        while (!salida_.contains("listo") && p_.waitForReadyRead(20000))
            salida_ += p_.readAllStandardOutput();
        return salida_.contains("listo");
    }
    // Stops the child; the lines it stored, or -1 when it failed.
    int termina()
    {
        p_.closeWriteChannel();
        if (!p_.waitForFinished(30000))
            return -1;
        salida_ += p_.readAllStandardOutput();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("lineas (\\d+)")).match(QString::fromUtf8(salida_));
        return p_.exitCode() == 0 && m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    const QByteArray& salida() const { return salida_; }

private:
    QProcess p_;
    QByteArray salida_;
};

} // namespace nrvtest

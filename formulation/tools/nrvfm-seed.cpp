// nrvfm-seed <folder>: creates the formulation tables (empty) and the demo
// rules file "nrvfm.ini" that folder lacks, so a new data directory is
// ready for the formulation module.
#include "formulation/EstructurasFM.h"
#include "formulation/tools/DemoFM.h"

#include "engine/Database.h"
#include "engine/Session.h"
#include "platform/FileNames.h"
#include "platform/Text1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <stdexcept>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "uso: nrvfm-seed <directorio de datos>\n");
        return 1;
    }
    const QString dir = nrv::withSlash(QDir(args[1]).absolutePath());
    QDir().mkpath(dir);
    try {
        eng::Session session(QStringLiteral("Semilla"));
        session.setNetDir(dir + QStringLiteral("Net/"));
        session.setPrivateDir(dir);
        eng::Database db(session, QStringLiteral("DBFormulario"));
        db.setParams({QStringLiteral("PATH=") + dir, QStringLiteral("DEFAULT DRIVER=PARADOX"),
                      QStringLiteral("ENABLE BCD=FALSE")});
        db.open();
        for (const QString& f : fm::CreaTablasFM(db))
            std::printf("%s\n", qPrintable(f));
        if (!nrv::pathExists(dir + QStringLiteral("nrvfm.ini"))) {
            QFile ini(dir + QStringLiteral("nrvfm.ini"));
            if (!ini.open(QIODevice::WriteOnly) || ini.write(nrv::toCp1252(fm::IniDemoFM())) < 0)
                throw std::runtime_error("no se pudo escribir nrvfm.ini");
            std::printf("nrvfm.ini\n");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nrvfm-seed: %s\n", e.what());
        return 1;
    }
    return 0;
}

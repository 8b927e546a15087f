// nrvfm-seed <folder>: creates the formulation tables (empty) that folder
// lacks, so a new data directory is ready for the formulation module.
#include "formulation/EstructurasFM.h"

#include "engine/Database.h"
#include "engine/Session.h"
#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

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
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nrvfm-seed: %s\n", e.what());
        return 1;
    }
    return 0;
}

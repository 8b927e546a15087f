// nrvdatos-seed <folder>: makes a ready data directory in folder (every
// table, the demo catalogue, prescription types, health-card keys and
// special codes). Refuses a folder that already holds tables (exit 2).
#include "data/Semilla.h"

#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "uso: nrvdatos-seed <directorio de datos>\n");
        return 1;
    }
    if (TieneTablas(args[1])) {
        std::fprintf(stderr, "nrvdatos-seed: %s ya contiene tablas; no se modifica\n", qPrintable(args[1]));
        return 2;
    }
    try {
        const QStringList hechos = SiembraDatos(args[1]);
        for (const QString& f : hechos)
            std::printf("%s\n", qPrintable(f));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nrvdatos-seed: %s\n", e.what());
        return 1;
    }
    return 0;
}

// nrv-impresos <folder>: writes <folder>/Impresos.dat holding every default
// report template (replacing that file).
#include "listings/templates/Impresos.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // arguments() includes the program name, so exactly one folder argument is needed; anything
    // else exits with code 2.
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: nrv-impresos <folder>\n");
        return 2;
    }
    // Any std::exception from building or writing the file is reported on stderr with exit code 1;
    // on success the written path goes to stdout.
    try {
        const QString ruta = QDir(args.at(1)).filePath(QStringLiteral("Impresos.dat"));
        EscribeImpresosPorDefecto(ruta);
        std::printf("%s\n", qPrintable(ruta));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nrv-impresos: %s\n", e.what());
        return 1;
    }
    return 0;
}

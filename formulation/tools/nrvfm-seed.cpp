// nrvfm-seed <folder>: creates the formulation tables that folder lacks (the
// component catalogues with the demo components, the others empty) and the
// demo rules file "nrvfm.ini", so a new data directory is ready for the
// formulation module.
#include "formulation/EstructurasFM.h"
#include "formulation/tools/DemoFM.h"

#include "engine/Database.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "platform/Currency.h"
#include "platform/FileNames.h"
#include "platform/Text1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <stdexcept>

namespace {

// The demo components into a catalogue just made.
void siembra(eng::Database& db, const QString& tabla, const std::vector<fm::TComponenteDemo>& filas)
{
    // The table has just been created by name in this database, so it starts empty.
    eng::Table t(db, tabla);
    t.open();
    // Whether the table has a Via field decides if routes are written. This lets the same routine
    // fill catalogues with and without that column, and c.Via is ignored when the field is
    // missing.
    const bool via = t.findField(campos::componentes::Via);
    for (const fm::TComponenteDemo& c : filas) {
        t.append();
        t.field(campos::componentes::IdComponente).set(c.Id);
        t.field(campos::componentes::Nombre).set(QString::fromUtf8(c.Nombre));
        // Demo prices are kept as text and parsed here as decimals, so "0.045" reaches the field
        // as written.
        t.field(campos::componentes::Precio).set(nrv::Currency::parseDecimal(QString::fromLatin1(c.Precio)));
        t.field(campos::componentes::Envase).set(QString::fromLatin1(c.Envase));
        t.field(campos::componentes::PA).set(c.PA);
        t.field(campos::componentes::Seguro).set(c.Seguro);
        t.field(campos::componentes::Caducidad).set(c.Caducidad);
        if (via)
            t.field(campos::componentes::Via).set(QString::fromUtf8(c.Via));
        // Each row is posted before the next append.
        t.post();
    }
    t.close();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exactly one argument is allowed besides the program name; anything else prints the usage
    // line and exits with 1.
    if (args.size() != 2) {
        std::fprintf(stderr, "uso: nrvfm-seed <directorio de datos>\n");
        return 1;
    }
    // A relative folder is made absolute. Later paths are built by appending names straight onto
    // dir, as in "Net/" and "nrvfm.ini", so dir must end in a separator.
    const QString dir = nrv::withSlash(QDir(args[1]).absolutePath());
    // Creates the folder and any missing parents; a folder that already exists is accepted.
    QDir().mkpath(dir);
    try {
        eng::Session session(QStringLiteral("Semilla"));
        session.setNetDir(dir + QStringLiteral("Net/"));
        session.setPrivateDir(dir);
        eng::Database db(session, QStringLiteral("DBFormulario"));
        db.setParams({QStringLiteral("PATH=") + dir, QStringLiteral("DEFAULT DRIVER=PARADOX"),
                      QStringLiteral("ENABLE BCD=FALSE")});
        db.open();
        // Only the names CreaTablasFM returns are visited. Each one is printed, and the two
        // catalogues among them are filled with demo rows first.
        for (const QString& f : fm::CreaTablasFM(db)) {
            if (f == QLatin1String("Componentes.db"))
                siembra(db, f, fm::ComponentesDemo());
            else if (f == QLatin1String("ComponentesSS.db"))
                siembra(db, f, fm::ComponentesDemoSS());
            std::printf("%s\n", qPrintable(f));
        }
        // An existing nrvfm.ini is left untouched, so running the tool again keeps any rules
        // already edited.
        if (!nrv::pathExists(dir + QStringLiteral("nrvfm.ini"))) {
            QFile ini(dir + QStringLiteral("nrvfm.ini"));
            // The text is written in Windows-1252 with the CRLF line ends it contains. A failed
            // open or write becomes an exception, which the catch below turns into exit code 1.
            if (!ini.open(QIODevice::WriteOnly) || ini.write(nrv::toCp1252(fm::IniDemoFM())) < 0)
                throw std::runtime_error("no se pudo escribir nrvfm.ini");
            std::printf("nrvfm.ini\n");
        }
    } catch (const std::exception& e) {
        // Any std::exception from the session, database or table steps ends the run here, after
        // the tables and file handled so far.
        std::fprintf(stderr, "nrvfm-seed: %s\n", e.what());
        return 1;
    }
    return 0;
}

// tavrel-dbi <folder> <version>: writes the structure file of every table
// the data module declares into folder. Each table is made empty in a
// temporary folder from its declaration and described by the same code the
// table check program uses, so the files say what a real table says.
#include "data/Estructuras.h"
#include "engine/Database.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "platform/Exceptions.h"
#include "tablecheck/FileCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: tavrel-dbi <folder> <version>\n");
        return 2;
    }
    const QString out = QDir(args[1]).absolutePath();
    QDir().mkpath(out);
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "tavrel-dbi: no temporary folder\n");
        return 1;
    }
    try {
        const QString dir = work.path() + u'/';
        {
            eng::Session session(QStringLiteral("TavrelDbi"));
            session.open();
            eng::Database db(session, QStringLiteral("TavrelDbi"));
            db.setParams({QStringLiteral("PATH=") + dir});
            db.open();
            for (const TEstructura& e : Estructuras())
                eng::Table::create(db, e.fichero, e.desc);
            db.close();
        }
        tavrel::TZRN_FileCheck fc;
        fc.SetStructureDir(out);
        for (const TEstructura& e : Estructuras()) {
            const QString path = dir + e.fichero;
            if (tavrel::IsDBase(path))
                fc.MakeStructureDBase(path, nullptr, QStringLiteral("Tavrel"), args[2]);
            else
                fc.MakeStructureParadox(path, nullptr, QStringLiteral("Tavrel"), args[2]);
        }
        fc.CloseDatabases();
    } catch (const nrv::Exception& e) {
        std::fprintf(stderr, "tavrel-dbi: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}

// Unit fundatos: record locks and packing over the engine's Table.
#include "common/fundatos.h"

#include "engine/DatabaseError.h"

bool EstaBlockeadoRegistro(eng::Table& t)
{
    return t.isRecordLocked();
}

bool BlockeaRegistro(eng::Table& t)
{
    return t.lockRecord();
}

void LiberaBloqueos(eng::Table& t)
{
    t.releaseLocks();
}

void PackTable(eng::Table& t)
{
    using eng::EDatabaseError;
    using eng::ErrKind;
    if (!t.active())
        throw EDatabaseError(ErrKind::State, QStringLiteral("La tabla debe estar abierta para \"pack\""), {},
                             QStringLiteral("PackTable"));
    if (!t.exclusive())
        throw EDatabaseError(ErrKind::State, QStringLiteral("La tabla debe ser exclusiva para \"pack\""), {},
                             QStringLiteral("PackTable"));
    const QString type = t.properties().tableType;
    if (type != QLatin1String("PARADOX") && type != QLatin1String("DBASE"))
        throw EDatabaseError(ErrKind::General, QStringLiteral("La tabla debe ser Paradox o dBase para \"pack\""), {},
                             QStringLiteral("PackTable"));
    // The rewrite runs while the exclusive open still holds the table, so no
    // other workstation can open it between the close and the rewrite.
    try {
        t.pack();
        if (type == QLatin1String("DBASE"))
            t.regenerateIndexes();
    } catch (...) {
        t.close();
        throw;
    }
    t.close();
    t.open();
}

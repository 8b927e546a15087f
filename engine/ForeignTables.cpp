#include "engine/ForeignTables.h"

namespace eng {

void raiseForeignError(const QString& text, ErrKind kind)
{
    throw EDatabaseError(kind, text, {}, QStringLiteral("foreign table"));
}

std::unique_ptr<TableBackend> openForeignTable(const QString&, bool)
{
    return nullptr;
}

} // namespace eng

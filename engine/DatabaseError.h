// Engine errors. Every failure of the engine is an EDatabaseError carrying a
// kind (so callers can tell a lock conflict from a missing table), the
// engine's own text (SQLite's message, errno text) and where it was raised.
#pragma once

#include "engine/nrv_engine_export.h"
#include "platform/Exceptions.h"

#include <QString>

namespace eng {

enum class ErrKind {
    General,      // anything without a kind of its own
    NotFound,     // missing table, field, index or parameter
    KeyViolation, // duplicate key
    LockConflict, // a record lock held by another session
    TableBusy,    // exclusive open refused / table in use
    Conversion,   // value does not fit the field kind
    Sql,          // SQL that does not prepare
    Io,           // read/write failure, damaged file
    Aborted,      // a progress callback asked to stop
    State         // operation not valid in the dataset's state
};

class NRV_ENGINE_EXPORT EDatabaseError : public nrv::Exception {
public:
    // message: the text shown; engineText: the engine's own text (may be
    // empty); where: the operation that raised it.
    EDatabaseError(ErrKind kind, const QString& message, QString engineText = {}, QString where = {})
        : nrv::Exception(message), kind_(kind), engineText_(std::move(engineText)), where_(std::move(where))
    {
    }
    ErrKind kind() const noexcept { return kind_; }
    const QString& engineText() const noexcept { return engineText_; }
    const QString& where() const noexcept { return where_; }

private:
    ErrKind kind_;
    QString engineText_;
    QString where_;
};

using DbError = EDatabaseError;

// What a user reads when another workstation holds the record (LockConflict,
// table: the table's file name) or removed it, or changed its key, since it
// was read (NotFound).
inline QString lockedText(const QString& table)
{
    return QStringLiteral("Registro bloqueado por otro puesto de trabajo.\nTabla: %1").arg(table);
}
inline QString deletedText()
{
    return QStringLiteral("El registro ya no existe: se ha borrado o ha cambiado su clave.");
}

// Raises the engine error for a foreign table file (bad file, refused write).
[[noreturn]] inline void raiseForeignError(const QString& text, ErrKind kind = ErrKind::Io)
{
    throw EDatabaseError(kind, text, {}, QStringLiteral("foreign table"));
}

} // namespace eng

// The line format of "codigos.dat": seven comma-separated fields per special
// code (Id, Codigo, Aport, PVP, Envases, Descripcion, Cicero); a field with a
// blank, a control character, a comma or a double quote is quoted, inner
// quotes doubled. Amounts are written with the system's decimal separator
// and read with "," or ".".
#pragma once

#include "common/Receta.h"
#include "data/dravon_export.h"

#include <QStringList>

namespace codigosdat {

// The fields of a line by the comma-text rule (blanks around fields skipped;
// a trailing empty field is not returned).
DRAVON_EXPORT QStringList Separa(const QString& linea);
// One field as written: quoted when it needs it.
DRAVON_EXPORT QString Campo(const QString& s);
// The line of a record (without the line end).
QString Linea(const TCodsEsp& c);
// A record from a line's fields; missing trailing fields read as empty.
// Throws nrv::EConvertError for a number or amount that does not read.
DRAVON_EXPORT TCodsEsp Registro(const QStringList& campos);
// Field readers used by Registro and the editor; throw nrv::EConvertError.
std::int32_t Entero(const QString& s);
nrv::Currency Importe(const QString& s);

} // namespace codigosdat

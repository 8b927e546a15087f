// The bundle strips for the matrix printer: plain text, two blocks of five
// 16-character columns a page (one bundle a column, at most 25 lines), sent
// to the printer port and kept in the file "tiras" of the current directory
// (Windows-1252, every line ended by CR LF). Only types below 110 have strips.
//
// The printer port is the setting PuertoImpresora: "LPTn" or "LPTn:" is the
// parallel device /dev/lp(n-1), a value starting with "/" is a device or file
// path used as it stands, a drive path ("C:\puerto.txt") a file through the
// drive mapping (nrv::fromWindowsPath), "cups:QUEUE" sends the bytes to a raw
// print queue (lp -o raw). Paths may not climb with "..". Any other name
// ("COM1:", "PRN", a relative path) is refused with a message. A symbolic
// link at the port's name is refused, never followed.
#pragma once

#include "data/dravon_export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace eng {
class DataSet;
class Table;
} // namespace eng

// The name of prescription type Tipo: "Todos" for 0, else the Nombre of its
// TipoRec row found by number (whatever index or filter the table has,
// which it keeps), "Desconocido" when it has none. TipoRec must be open.
DRAVON_EXPORT QString NombreTipoReceta(eng::Table& TipoRec, std::int32_t Tipo);

// The filter text of the strips: each bound only when not 0, in the order
// type from, type to, bundle from, bundle to, delivery, then always
// clausulaTipos ("(TipoReceta< 110)" for the matrix printer), joined with " and ".
DRAVON_EXPORT QString FiltroTiras(std::int32_t Entrega, std::int32_t TipoIni, std::int32_t TipoFin, std::int32_t PaqIni,
                                  std::int32_t PaqFin,
                                  const QString& clausulaTipos = QStringLiteral("(TipoReceta< 110)"));

// The strip pages of the rows of Recetas from its first row on (the caller
// filters and orders them), without the leading 0Fh line: per page block 1
// (31 lines), an empty line, block 2 (31 lines) and a 0Ch line. Nombre gives
// a type's name. Moves Recetas to its end.
QStringList PaginasTiras(eng::DataSet& Recetas, std::int32_t NumeroFarmacia,
                         const std::function<QString(std::int32_t)>& Nombre);

// The path the port setting names (see above); empty for a print queue.
// Throws EInOutError, with the message for the user, for a name that is
// none of the accepted forms.
DRAVON_EXPORT QString RutaPuertoImpresora(const QString& Puerto);
// Writes bytes to the port. Throws EInOutError when it cannot be opened or
// written, or the queue refuses the job.
void EscribePuertoImpresora(const QString& Puerto, const QByteArray& bytes);

// The data module's strip printout (0 = no bound): filters Recetas, builds
// the pages (NombreTipo names the types, NumeroFarmacia heads each column),
// writes them to the port and, in every case, restores Recetas' filter and
// open state and saves the lines to "tiras" in the current directory.
// With no row: the message "No hay recetas que imprimir" ("Imprimir Tiras",
// [tdAceptar, tdStop]) and then a silent EAbort. A port failure raises its
// EInOutError after "tiras" is saved.
DRAVON_EXPORT void TirasDeGrupo(eng::Table& Recetas, const std::function<QString(std::int32_t)>& NombreTipo,
                                std::int32_t NumeroFarmacia, const QString& PuertoImpresora, std::int32_t Entrega,
                                std::int32_t TipoIni, std::int32_t TipoFin, std::int32_t PaqIni, std::int32_t PaqFin);

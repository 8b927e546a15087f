// The structure of every table the data directory holds, declared once:
// fields (kind, size), primary key and secondary indexes. Creating the tables
// of a new data directory, checking an open table against what the code
// expects, and the table check program's structure files all read this list.
#pragma once

#include "data/dravon_export.h"
#include "engine/FieldValue.h"

#include <QList>
#include <QString>

namespace eng {
class Database;
}

struct TEstructura {
    QString fichero;        // file name as the system spells it ("recetas.DB")
    eng::TableDesc desc;
};

// Every table of the data directory, in a fixed order.
DRAVON_EXPORT const QList<TEstructura>& Estructuras();
// The fields of the per-delivery record "entrega.dbf", in order: nine
// identity texts and 250 integer boxes. It is an in-memory table, made by
// TDatos::CreaEntrega; no file of the data directory holds it.
const QList<eng::FieldDef>& CamposEntrega();
// The structure of a table by file name (compared without regard to case,
// ".db", then ".dbf", tried when no extension is given); nullptr when it is
// not one of ours.
DRAVON_EXPORT const TEstructura* BuscaEstructura(const QString& fichero);
// Creates in db's folder every declared table that is missing (existing
// files are left as they are). Returns the files created. Engine errors pass on.
DRAVON_EXPORT QStringList CreaTablas(eng::Database& db);
// The differences between the declared fields of fichero and the fields of
// a table file: empty when they match in order, names, kinds and sizes.
DRAVON_EXPORT QStringList ComparaCampos(const QString& fichero, const QList<eng::FieldDef>& campos);

// A table's rows as the formulation tests compare them.
#pragma once

#include "engine/Database.h"
#include "engine/Table.h"

#include <QStringList>

namespace fmtest {

// The rows of tabla in key order, each the texts of campos joined by "|".
inline QStringList filasDe(eng::Database& db, const QString& tabla, const QStringList& campos)
{
    eng::Table t(db, tabla);
    t.open();
    QStringList out;
    for (t.first(); !t.eof(); t.next()) {
        QStringList r;
        for (const QString& c : campos)
            r << t.field(c).asString();
        out << r.join(u'|');
    }
    return out;
}

} // namespace fmtest

// BatchMove: copies the rows of a source dataset into a destination.
// Append adds them to the destination; Copy first gives a memory table the
// source's structure (a table is emptied instead). Fields map by the
// mappings "dest=source" (or "name" for the same name on both sides) when
// given, else by position. The rows are written in one transaction of the
// destination's database; with abortOnKeyViol a duplicate key rolls back
// every row of the move and raises KeyViolation, else the row is skipped
// and counted in keyViolCount.
#pragma once

#include "engine/DataSet.h"
#include "engine/nrv_engine_export.h"

#include <QStringList>

namespace eng {

struct NRV_ENGINE_EXPORT BatchMove {
    enum Mode { Append, Copy } mode = Append;
    DataSet* source = nullptr;
    DataSet* dest = nullptr;
    QStringList mappings;
    bool abortOnKeyViol = true;
    int movedCount = 0;
    int keyViolCount = 0;
    // Runs the move; returns movedCount. Opens source and dest when closed.
    int execute();
};

} // namespace eng

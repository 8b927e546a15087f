// TableState: what a window or a walk may change on a shared table cursor
// (its index, key range, text filter and the fields read), set through this
// guard and put back as it was when the guard lets go.
//
// Use: a walk over "all the lines" holds one for its run
//     eng::TableState todas(Datos->Recetas);
//     todas.whole();                 // primary index, no range, no filter
//     todas.reads({"Codigo", "PVP"}); // only these fields (Table::setFieldsRead)
// and a window holds one from showing to hiding (hold() at show, release()
// at hide), setting its view through it. Moving the cursor, editing and
// opening or closing the table are the holder's own business and are not
// put back; only the settings are. The table may be closed in
// between: a closed table gets the settings back for its next open.
//
// Cost: nothing until a setting differs; putting back one that differs
// repositions the cursor on its first row, as the setting itself does.
#pragma once

#include "engine/Table.h"
#include "engine/nrv_engine_export.h"

#include <QList>
#include <QString>

namespace eng {

class NRV_ENGINE_EXPORT TableState {
public:
    TableState() = default;
    // Remembers t's settings now.
    explicit TableState(Table& t) { hold(t); }
    // Puts them back; an error doing so is swallowed (see release()).
    ~TableState();
    TableState(const TableState&) = delete;
    TableState& operator=(const TableState&) = delete;

    // Puts back the table held before, then remembers t's settings now.
    void hold(Table& t);
    // Puts the remembered settings back and lets go of the table; nothing
    // when none is held. An open table in edit posts first; the engine's
    // error (a post refused) passes on after the settings are put back.
    void release();
    bool holding() const { return table_ != nullptr; }
    bool holds(const Table& t) const { return table_ == &t; }
    // Lets go without putting anything back (the table is being freed).
    void forget() { table_ = nullptr; }

    // The settings, applied at once (State when nothing is held). An open
    // table moves to its first row when one changes, as its own setters do.
    TableState& index(const QString& name);
    // Inclusive bounds on the leading key fields (see Table::setRange).
    TableState& range(const QList<Value>& lo, const QList<Value>& hi);
    TableState& noRange();
    // The text filter, on; an empty text turns filtering off.
    TableState& filter(const QString& text);
    // The text filter and, apart, whether it applies.
    TableState& filter(const QString& text, bool on);
    TableState& noFilter();
    // Primary index, no range, no filter: every line in key order.
    TableState& whole();
    // The fields the holder reads (see Table::setFieldsRead); none = all.
    // The table must be open and not filtered.
    TableState& reads(const QStringList& fields);

private:
    Table& held(const char* where) const;
    // Writes the settings back into t, open or closed.
    static void put(Table& t, const QString& index, const KeyRange& range, const QString& filter, bool filtered,
                    const QStringList& reads);

    Table* table_ = nullptr;
    QString index_;
    KeyRange range_;
    QString filter_;
    bool filtered_ = false;
    QStringList reads_;
};

} // namespace eng

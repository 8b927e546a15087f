// DataSet: moves, fields, filters and the edit cycle over the storage hooks.
#include "engine/DataSet.h"

#include "engine/FilterExpr.h"
#include "platform/Format.h"

#include <QScopeGuard>
#include <utility>

namespace eng {

namespace {
// Raises a State error naming the operation. Being noreturn, it lets callers use it as a guard
// without an else.
[[noreturn]] void stateError(const QString& msg, const char* where)
{
    throw EDatabaseError(ErrKind::State, msg, {}, QString::fromLatin1(where));
}
} // namespace

// ---------------------------------------------------------------- Field

Field::Field(DataSet* ds, int no, FieldDef def, bool calculated)
    : ds_(ds), no_(no), def_(std::move(def)), calc_(calculated)
{
}

// Returns a copy of the slot. slotConst throws when the field is outside a limited set of fields
// read.
Value Field::value() const
{
    return ds_->slotConst(no_);
}

const Value& Field::stored() const
{
    return ds_->slotConst(no_);
}

// Empty text counts as null, as does a true null.
bool Field::isNull() const
{
    const Value& v = ds_->slotConst(no_);
    return v.isNull() || (v.kind() == Value::Kind::Text && v.toString().isEmpty());
}

// Null gives an empty string. Float, currency and date kinds use the platform formatters; every
// other type uses Value::toString.
QString textOf(const Value& v, FieldType type)
{
    if (v.isNull())
        return {};
    switch (type) {
    case FieldType::Float: return nrv::FloatToStr(v.toDouble());
    case FieldType::Currency: return nrv::CurrToStr(v.toCurrency());
    case FieldType::Date: return nrv::DateToStr(v.toDate());
    case FieldType::DateTime: return nrv::DateTimeToStr(v.toDateTime());
    case FieldType::Time: return nrv::TimeToStr(v.toTime());
    default: return v.toString();
    }
}

QString Field::asString() const
{
    return textOf(stored(), def_.type);
}

// The read check comes first. A calculated field is writable only inside onCalcFields (state
// CalcFields); a stored one needs Edit or Insert and no readOnly_. The value is coerced to the
// field's definition before it is stored.
void Field::set(const Value& v)
{
    const DataSet::State st = ds_->state_;
    if (!calc_ && !ds_->reads(no_))
        ds_->notRead(no_, "Field::set");
    if (calc_) {
        if (st != DataSet::CalcFields)
            stateError(QStringLiteral("Field '%1' is calculated").arg(def_.name), "Field::set");
    } else {
        if (st != DataSet::Edit && st != DataSet::Insert)
            stateError(QStringLiteral("Dataset not in edit or insert mode"), "Field::set");
        if (readOnly_)
            stateError(QStringLiteral("Field '%1' cannot be modified").arg(def_.name), "Field::set");
    }
    ds_->slot(no_) = coerce(v, def_);
    // Calculated fields are set on every fetch, also of rows a grid only
    // reads (rowTexts): observers hear of changes to the record only.
    if (!calc_) {
        // Calculated fields are recomputed because they may depend on the stored value just
        // changed.
        ds_->calcFields();
        ds_->notify(DataSetEvent::RecordChanged);
    }
}

QString Field::displayText() const
{
    // An onGetText handler replaces all formatting below.
    if (onGetText)
        return onGetText(*this, true);
    const Value v = value();
    if (v.isNull())
        return {};
    // For Bool, displayFormat_ holds "true;false" texts. "Yes;No" shows Yes for true. A missing
    // part gives an empty string.
    if (!displayFormat_.isEmpty()) {
        switch (def_.type) {
        case FieldType::Currency: return nrv::FormatCurr(displayFormat_, v.toCurrency());
        case FieldType::Float:
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::AutoInc: return nrv::FormatFloat(displayFormat_, v.toDouble());
        case FieldType::Date:
        case FieldType::DateTime: return nrv::FormatDateTime(displayFormat_, v.toDateTime());
        case FieldType::Bool: {
            const QStringList parts = displayFormat_.split(u';');
            return v.toBool() ? parts.value(0) : parts.value(1);
        }
        default: break;
        }
    }
    if (def_.type == FieldType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return asString();
}

// ---------------------------------------------------------------- DataSet

DataSet::DataSet() = default;

DataSet::~DataSet()
{
    // Observers are copied and cleared first, so an observer that detaches itself in dataSetGone
    // cannot disturb the loop.
    const QList<DataSetObserver*> obs = observers_;
    observers_.clear();
    for (DataSetObserver* o : obs)
        o->dataSetGone(*this);
}

void DataSet::checkActive(const char* where) const
{
    if (state_ == Inactive)
        stateError(QStringLiteral("Cannot perform this operation on a closed dataset"), where);
}

// Stored fields are numbered first, in cur_.values; calculated ones follow, in calc_. With
// storedCount_ 3, field 4 is calc_[1].
Value& DataSet::slot(int no)
{
    if (no < storedCount_)
        return cur_.values[no];
    return calc_[no - storedCount_];
}

void DataSet::notRead(int no, const char* where) const
{
    throw EDatabaseError(ErrKind::State,
                         QStringLiteral("%1: Field '%2' is not among the fields read")
                             .arg(displayName(), no >= 0 && no < int(fields_.size()) ? fields_[no]->name() : QString()),
                         {}, QString::fromLatin1(where));
}

// The mask is indexed by field number, and an empty mask means all fields are read. Limiting is
// refused while filtered, since a filter may need any field. calcRead_ is true when every field is
// read or any calculated field in the mask is set.
void DataSet::setReads(QList<bool> mask)
{
    if (!mask.isEmpty() && filtered_)
        stateError(QStringLiteral("%1: fields read cannot be limited while filtered").arg(displayName()),
                   "setFieldsRead");
    reads_ = std::move(mask);
    calcRead_ = reads_.isEmpty();
    for (int i = storedCount_; i < reads_.size(); ++i)
        calcRead_ |= reads_[i];
}

void DataSet::readAllFields()
{
    setReads({});
}

// The read check is skipped while allRead_ is set (rowTexts). An index past the held values
// returns a shared null Value instead of failing.
const Value& DataSet::slotConst(int no) const
{
    static const Value none;
    if (!reads_.isEmpty() && !allRead_ && !reads(no))
        notRead(no, "field");
    if (no < storedCount_)
        return no < cur_.values.size() ? cur_.values[no] : none;
    return no - storedCount_ < calc_.size() ? calc_[no - storedCount_] : none;
}

// Existing Field objects are reused when their name matches without regard to case and their
// calculated flag matches, so held Field pointers survive a reopen with a new number and
// definition. Unmatched ones die with old.
void DataSet::buildFields(const QList<FieldDef>& stored)
{
    std::vector<std::unique_ptr<Field>> old = std::move(fields_);
    fields_.clear();
    auto take = [&](const FieldDef& d, int no, bool calc) {
        for (auto& f : old)
            if (f && f->calc_ == calc && f->name().compare(d.name, Qt::CaseInsensitive) == 0) {
                f->no_ = no;
                f->def_ = d;
                fields_.push_back(std::move(f));
                return;
            }
        fields_.push_back(std::make_unique<Field>(this, no, d, calc));
    };
    for (int i = 0; i < stored.size(); ++i)
        take(stored[i], i, false);
    for (int i = 0; i < calcDefs_.size(); ++i)
        take(calcDefs_[i], int(stored.size()) + i, true);
    storedCount_ = int(stored.size());
}

// Before fields exist the definition is only kept; buildFields adds it later. Otherwise it is
// appended after the last calculated field, and calc_ grows to match.
void DataSet::addCalcField(const FieldDef& def)
{
    calcDefs_ << def;
    if (!fields_.empty() || active()) {
        fields_.push_back(std::make_unique<Field>(this, storedCount_ + int(calcDefs_.size()) - 1, def, true));
        calc_.resize(calcDefs_.size());
    }
}

Field* DataSet::findField(const QString& name)
{
    // A closed dataset with no fields builds them from peekFieldDefs, so names resolve before
    // open(). The value slots are sized to match.
    if (fields_.empty() && !active()) {
        const QList<FieldDef> defs = peekFieldDefs();
        if (!defs.isEmpty() || !calcDefs_.isEmpty()) {
            buildFields(defs);
            cur_.values = QList<Value>(storedCount_);
            calc_ = QList<Value>(calcDefs_.size());
        }
    }
    // Names of other lengths never match without regard to case either; the
    // same name is told at once.
    for (auto& f : fields_)
        if (f->name().size() == name.size() && (f->name() == name || f->name().compare(name, Qt::CaseInsensitive) == 0))
            return f.get();
    return nullptr;
}

Field& DataSet::field(const QString& name)
{
    if (Field* f = findField(name))
        return *f;
    throw EDatabaseError(ErrKind::NotFound, QStringLiteral("%1: Field '%2' not found").arg(displayName(), name), {},
                         QStringLiteral("field"));
}

int DataSet::fieldCount()
{
    // The empty name only triggers the lazy build of the fields.
    if (fields_.empty())
        findField(QString());
    return int(fields_.size());
}

Field& DataSet::fieldAt(int i)
{
    fieldCount();
    return *fields_.at(i);
}

QList<FieldDef> DataSet::fieldDefs()
{
    fieldCount();
    QList<FieldDef> out;
    for (auto& f : fields_)
        out << f->def();
    return out;
}

// "a;b" yields one number per name, with surrounding spaces trimmed and empty parts skipped. Each
// unknown name throws NotFound through field().
QList<int> DataSet::fieldNumbers(const QString& names)
{
    QList<int> out;
    // One name (the usual case) is looked up as it is.
    if (!names.contains(u';') && !names.isEmpty() && !names.front().isSpace() && !names.back().isSpace())
        out << field(names).index();
    else
        for (const QString& n : names.split(u';', Qt::SkipEmptyParts))
            out << field(n.trimmed()).index();
    return out;
}

void DataSet::notify(DataSetEvent ev)
{
    // Nothing is sent while disableControls calls outnumber enableControls. Observers are copied
    // so that one may detach during the call.
    if (disabled_ > 0)
        return;
    const QList<DataSetObserver*> obs = observers_;
    for (DataSetObserver* o : obs)
        o->dataSetEvent(*this, ev);
}

// change_ describes the row change only while DataChanged is being delivered, and is cleared
// afterwards even when an observer throws.
void DataSet::notifyChange(RowChange::Kind kind, RowId id, const Row* row)
{
    // After a write that failed part-way nobody knows what is stored.
    if (stale_)
        kind = RowChange::Any;
    stale_ = false;
    change_ = kind == RowChange::Any ? RowChange{} : RowChange{kind, id, row};
    try {
        notify(DataSetEvent::DataChanged);
    } catch (...) {
        change_ = RowChange{};
        throw;
    }
    change_ = RowChange{};
}

void DataSet::addObserver(DataSetObserver* o)
{
    if (!observers_.contains(o))
        observers_ << o;
}

void DataSet::removeObserver(DataSetObserver* o)
{
    observers_.removeAll(o);
}

void DataSet::disableControls()
{
    ++disabled_;
}

void DataSet::enableControls()
{
    // Only the call that brings the count back to zero sends a DataChanged.
    if (disabled_ > 0 && --disabled_ == 0)
        notify(DataSetEvent::DataChanged);
}

// calc_ always starts as nulls. onCalcFields runs in state CalcFields, so Field::set accepts
// calculated fields; the previous state is restored even on a throw. With no current row, or no
// calculated field read, the values simply stay null.
void DataSet::calcFields()
{
    if (calcDefs_.isEmpty())
        return;
    // Cleared in place unless shared (a row handed out holds it).
    if (calc_.size() == calcDefs_.size() && calc_.isDetached())
        std::fill(calc_.begin(), calc_.end(), Value());
    else
        calc_ = QList<Value>(calcDefs_.size());
    // Nobody reads them meanwhile.
    if (!onCalcFields || !hasRow_ || (!calcRead_ && !allRead_))
        return;
    const State keep = state_;
    state_ = CalcFields;
    try {
        onCalcFields(*this);
    } catch (...) {
        state_ = keep;
        throw;
    }
    state_ = keep;
}

// Short rows are padded to storedCount_ so every stored field has a slot.
void DataSet::setCurrent(const Row& r)
{
    cur_ = r;
    while (cur_.values.size() < storedCount_)
        cur_.values << Value();
    hasRow_ = true;
    calcFields();
}

void DataSet::setEmpty()
{
    cur_ = Row();
    cur_.values = QList<Value>(storedCount_);
    hasRow_ = false;
    calc_ = QList<Value>(calcDefs_.size());
    eof_ = bof_ = true;
}

bool DataSet::filterActive() const
{
    return filtered_ && (filterExpr_ || filterFn_);
}

// When the expression uses only fields inside the row, it is tested on the stored values.
// Otherwise the calculated values are computed by making the row current briefly, then the current
// row is restored. filterFn_ then sees the row as current; inFilterFn_ skips it when the function
// itself moves the dataset, so the row is then judged by the expression alone.
bool DataSet::accepts(const Row& r)
{
    if (!filtered_)
        return true;
    if (filterExpr_ && filterExpr_->lastField() < r.values.size()) {
        // Stored fields only: the row as it is.
        if (!filterExpr_->matches(r.values))
            return false;
    } else if (filterExpr_) {
        QList<Value> all = r.values;
        if (!calcDefs_.isEmpty()) {
            // Calculated fields may take part: compute them for this row.
            const Row keep = cur_;
            const QList<Value> keepCalc = calc_;
            const bool keepHas = hasRow_;
            setCurrent(r);
            all << calc_;
            cur_ = keep;
            calc_ = keepCalc;
            hasRow_ = keepHas;
        }
        if (!filterExpr_->matches(all))
            return false;
    }
    if (filterFn_ && !inFilterFn_) {
        const Row keep = cur_;
        const QList<Value> keepCalc = calc_;
        const bool keepHas = hasRow_;
        setCurrent(r);
        inFilterFn_ = true;
        bool ok = false;
        try {
            ok = filterFn_(*this);
        } catch (...) {
            inFilterFn_ = false;
            cur_ = keep;
            calc_ = keepCalc;
            hasRow_ = keepHas;
            throw;
        }
        inFilterFn_ = false;
        cur_ = keep;
        calc_ = keepCalc;
        hasRow_ = keepHas;
        return ok;
    }
    return true;
}

void DataSet::setFilter(const QString& expr)
{
    filterText_ = expr;
    // Switching off and on again recompiles the expression and moves to the first visible row.
    if (filtered_ && active()) {
        setFiltered(false);
        setFiltered(true);
    }
}

void DataSet::setFiltered(bool on)
{
    if (on && !reads_.isEmpty())
        stateError(QStringLiteral("%1: no filter while the fields read are limited").arg(displayName()), "setFiltered");
    // Compiling needs the field definitions, so on a closed dataset it waits for open(). An empty
    // text removes the expression.
    if (on && active() && !filterText_.trimmed().isEmpty())
        filterExpr_ = std::make_unique<FilterExpr>(filterText_, fieldDefs());
    else if (!on || filterText_.trimmed().isEmpty())
        filterExpr_.reset();
    filtered_ = on;
    if (active()) {
        // A pending edit is posted before the cursor moves to the first row of the new filter.
        checkBrowseMode();
        first();
        notify(DataSetEvent::DataChanged);
    }
}

void DataSet::setFilterFn(std::function<bool(DataSet&)> fn)
{
    filterFn_ = std::move(fn);
    if (active() && filtered_) {
        first();
        notify(DataSetEvent::DataChanged);
    }
}

void DataSet::open()
{
    if (active())
        return;
    // The state becomes Browse before the first fetch. Any failure returns the dataset to Inactive
    // and closes the storage before rethrowing. Afterwards bof is true, and eof is true when no
    // row is visible.
    const QList<FieldDef> stored = doOpen();
    buildFields(stored);
    state_ = Browse;
    try {
        if (filtered_ && !filterText_.trimmed().isEmpty())
            filterExpr_ = std::make_unique<FilterExpr>(filterText_, fieldDefs());
        setEmpty();
        settleForward(fetchFirst());
        bof_ = true;
        eof_ = !hasRow_;
    } catch (...) {
        state_ = Inactive;
        doClose();
        throw;
    }
    notify(DataSetEvent::Opened);
    if (afterOpen)
        afterOpen(*this);
}

void DataSet::close()
{
    if (!active())
        return;
    // A pending edit is discarded, not posted. The limit on fields read is dropped.
    if (state_ == Edit || state_ == Insert)
        cancel();
    doClose();
    state_ = Inactive;
    reads_.clear();
    calcRead_ = true;
    setEmpty();
    notify(DataSetEvent::Closed);
}

void DataSet::checkBrowseMode()
{
    checkActive("move");
    // Every move posts a pending edit first; a failing post stops the move.
    if (state_ == Edit || state_ == Insert)
        post();
}

// Rows out of range or rejected by the filter are skipped until one is accepted. Only that row
// becomes current.
bool DataSet::settleForward(std::optional<Row> r)
{
    while (r) {
        if (inRange(*r) && accepts(*r)) {
            setCurrent(*r);
            return true;
        }
        r = fetchAfter(*r);
    }
    return false;
}

bool DataSet::settleBackward(std::optional<Row> r)
{
    while (r) {
        if (inRange(*r) && accepts(*r)) {
            setCurrent(*r);
            return true;
        }
        r = fetchBefore(*r);
    }
    return false;
}

void DataSet::afterMove()
{
    notify(DataSetEvent::Scrolled);
    if (afterScroll)
        afterScroll(*this);
}

void DataSet::first()
{
    checkBrowseMode();
    if (!settleForward(fetchFirst()))
        setEmpty();
    bof_ = true;
    eof_ = !hasRow_;
    afterMove();
}

void DataSet::last()
{
    checkBrowseMode();
    if (!settleBackward(fetchLast()))
        setEmpty();
    eof_ = true;
    bof_ = !hasRow_;
    afterMove();
}

bool DataSet::next()
{
    checkBrowseMode();
    // Without a current row there is nothing to step from. When no later row is accepted, cur_
    // stays on the last row, only eof is set, and no Scrolled is sent.
    if (!hasRow_) {
        eof_ = true;
        return false;
    }
    const Row keep = cur_;
    if (settleForward(fetchAfter(keep))) {
        bof_ = eof_ = false;
        afterMove();
        return true;
    }
    // Stay on the last row; refresh it when it changed meanwhile.
    eof_ = true;
    return false;
}

bool DataSet::prior()
{
    checkBrowseMode();
    if (!hasRow_) {
        bof_ = true;
        return false;
    }
    const Row keep = cur_;
    if (settleBackward(fetchBefore(keep))) {
        bof_ = eof_ = false;
        afterMove();
        return true;
    }
    bof_ = true;
    return false;
}

// The return value is the distance actually moved, negative backwards. For example, moveBy(5) with
// two rows ahead returns 2.
int DataSet::moveBy(int n)
{
    int moved = 0;
    while (n > 0 && next()) {
        --n;
        ++moved;
    }
    while (n < 0 && prior()) {
        ++n;
        --moved;
    }
    return moved;
}

qint64 DataSet::recordCount()
{
    checkActive("recordCount");
    // countFast is used only without a filter. A negative answer means the storage cannot count,
    // so the visible rows are walked.
    if (!filterActive()) {
        const qint64 n = countFast();
        if (n >= 0)
            return n;
    }
    qint64 n = 0;
    for (std::optional<Row> r = fetchFirst(); r; r = fetchAfter(*r))
        if (inRange(*r) && accepts(*r))
            ++n;
    return n;
}

// The result is the 1-based position among visible rows, found by walking from the first row to
// the current id; it is 0 without a row.
qint64 DataSet::recNo()
{
    checkActive("recNo");
    if (!hasRow_)
        return 0;
    qint64 n = 0;
    for (std::optional<Row> r = fetchFirst(); r; r = fetchAfter(*r)) {
        if (inRange(*r) && accepts(*r))
            ++n;
        if (r->id == cur_.id)
            return n;
    }
    return n;
}

std::vector<Row> DataSet::visibleRows()
{
    std::vector<Row> out;
    if (!active())
        return out;
    // wanted_ is INT_MAX for the walk. The scope guard restores it even when a fetch throws.
    const int keep = std::exchange(wanted_, INT_MAX);
    const auto restore = qScopeGuard([&] { wanted_ = keep; });
    for (std::optional<Row> r = fetchFirst(); r; r = fetchAfter(*r))
        if (inRange(*r) && accepts(*r))
            out.push_back(*r);
    return out;
}

// Returns up to limit visible rows after or before from, or from the matching end when from is
// null. Rows are listed in walking order.
std::vector<Row> DataSet::visibleRows(const Row* from, int limit, bool forward)
{
    std::vector<Row> out;
    if (!active() || limit <= 0)
        return out;
    const int keep = std::exchange(wanted_, limit);
    const auto restore = qScopeGuard([&] { wanted_ = keep; });
    std::optional<Row> r =
        from ? (forward ? fetchAfter(*from) : fetchBefore(*from)) : (forward ? fetchFirst() : fetchLast());
    while (r) {
        if (inRange(*r) && accepts(*r)) {
            out.push_back(*r);
            if (int(out.size()) == limit)
                break;
        }
        r = forward ? fetchAfter(*r) : fetchBefore(*r);
    }
    return out;
}

// Values already of their fields' kinds are returned unchanged. Otherwise Partial text keys become
// strings, and the rest are coerced with the field size set to 0. Missing values become nulls.
QList<Value> DataSet::locateKey(const QList<int>& nos, const QList<Value>& values, int opts) const
{
    // Values already of their fields' kinds (a number for a number) are
    // looked up as they are.
    const auto asIs = [&](int i) {
        const Value& v = values[i];
        const FieldDef& d = fields_[nos[i]]->def();
        const bool text = d.type == FieldType::Text || d.type == FieldType::Memo;
        return !((opts & Partial) && text) && v.kind() != Value::Kind::Text && coercesToItself(v, d);
    };
    if (values.size() == nos.size()) {
        int i = 0;
        while (i < nos.size() && asIs(i))
            ++i;
        if (i == nos.size())
            return values;
    }
    QList<Value> want;
    want.reserve(nos.size());
    for (int i = 0; i < nos.size(); ++i) {
        const Value& v = values.value(i);
        const FieldDef& d = fields_[nos[i]]->def();
        if ((opts & Partial) && (d.type == FieldType::Text || d.type == FieldType::Memo))
            want << Value(v.toString());
        else if (v.kind() != Value::Kind::Text && coercesToItself(v, d))
            want << v;
        else {
            FieldDef g = d;
            g.size = 0;
            want << coerce(v, g);
        }
    }
    return want;
}

bool DataSet::locate(const QString& fields, const QList<Value>& values, int opts)
{
    return locateNos(fieldNumbers(fields), values, opts);
}

bool DataSet::locateNos(const QList<int>& nos, const QList<Value>& values, int opts)
{
    checkBrowseMode();
    for (int n : nos)
        if (!reads(n))
            notRead(n, "locate");
    const QList<Value> want = locateKey(nos, values, opts);
    bool calcInvolved = false;
    for (int n : nos)
        calcInvolved |= n >= storedCount_;
    // locateFast is tried only for stored fields without a filter. An empty outer optional means
    // the storage cannot answer and the rows are walked; an empty inner one means no match.
    if (!filterActive() && !calcInvolved) {
        if (auto fast = locateFast(nos, want, opts)) {
            if (!*fast)
                return false;
            setCurrent(**fast);
            bof_ = eof_ = false;
            afterMove();
            return true;
        }
    }
    for (std::optional<Row> r = fetchFirst(); r; r = fetchAfter(*r)) {
        if (!inRange(*r) || !accepts(*r))
            continue;
        Row full = *r;
        // Calculated key fields are compared after computing them for the row. The current row is
        // put back unless it matches.
        if (calcInvolved) {
            const Row keep = cur_;
            const QList<Value> keepCalc = calc_;
            setCurrent(*r);
            full.values << calc_;
            cur_ = keep;
            calc_ = keepCalc;
        }
        if (rowMatches(full, nos, want, opts)) {
            setCurrent(*r);
            bof_ = eof_ = false;
            afterMove();
            return true;
        }
    }
    return false;
}

QList<Value> DataSet::lookup(const QString& keyFields, const QList<Value>& keyValues, const QString& resultFields)
{
    checkActive("lookup");
    return lookup(fieldNumbers(keyFields), keyValues, fieldNumbers(resultFields));
}

// Numbers are checked before any lookup. The fast path answers without moving. Otherwise locateNos
// runs with notifications off and afterScroll removed, then the cursor, eof and bof return to
// where they were. Calculated fields are recomputed for the restored row.
QList<Value> DataSet::lookup(const QList<int>& keyNos, const QList<Value>& keyValues, const QList<int>& resultNos)
{
    checkActive("lookup");
    checkBrowseMode();
    for (const QList<int>* nos : {&keyNos, &resultNos})
        for (int n : *nos)
            if (n < 0 || n >= int(fields_.size()))
                throw EDatabaseError(ErrKind::NotFound, QStringLiteral("Field number %1 not found").arg(n), {},
                                     QStringLiteral("lookup"));
            else if (!reads(n))
                notRead(n, "lookup");
    // Stored fields only, no filter: the storage answers without moving.
    const auto stored = [this](const QList<int>& nos) {
        return std::all_of(nos.begin(), nos.end(), [this](int n) { return n < storedCount_; });
    };
    if (!filterActive() && stored(keyNos) && stored(resultNos))
        if (std::optional<QList<Value>> fast = lookupFast(keyNos, locateKey(keyNos, keyValues, Exact), resultNos))
            return std::move(*fast);
    const Row keep = cur_;
    const bool had = hasRow_;
    const bool e = eof_, b = bof_;
    QList<Value> out;
    // The cursor comes back where it was: no one hears of the moves.
    const int keepDisabled = disabled_;
    std::function<void(DataSet&)> keepScroll = std::exchange(afterScroll, nullptr);
    disabled_ = 1;
    try {
        if (locateNos(keyNos, keyValues, Exact))
            for (int n : resultNos)
                out << slotConst(n);
    } catch (...) {
        disabled_ = keepDisabled;
        afterScroll = std::move(keepScroll);
        throw;
    }
    disabled_ = keepDisabled;
    afterScroll = std::move(keepScroll);
    if (had)
        setCurrent(keep);
    else
        setEmpty();
    eof_ = e;
    bof_ = b;
    return out;
}

Bookmark DataSet::bookmark() const
{
    Bookmark b;
    // A bookmark holds only the row id; without a current row it is invalid.
    if (hasRow_) {
        b.id = cur_.id;
        b.valid = true;
    }
    return b;
}

void DataSet::gotoBookmark(const Bookmark& b)
{
    checkBrowseMode();
    // The row is fetched by id with no range or filter check; bookmarkValid applies both.
    std::optional<Row> r = b.valid ? fetchId(b.id) : std::nullopt;
    if (!r)
        throw EDatabaseError(ErrKind::NotFound, QStringLiteral("Record not found"), {}, QStringLiteral("gotoBookmark"));
    setCurrent(*r);
    bof_ = eof_ = false;
    afterMove();
}

bool DataSet::bookmarkValid(const Bookmark& b)
{
    if (!active() || !b.valid)
        return false;
    const std::optional<Row> r = fetchId(b.id);
    return r && inRange(*r) && accepts(*r);
}

void DataSet::append()
{
    insert();
}

void DataSet::insert()
{
    checkBrowseMode();
    if (!canModify())
        stateError(QStringLiteral("Cannot modify a read-only dataset"), "insert");
    // The current row is saved so cancel can return to it. hasRow_ is set so the new, all-null row
    // can take values.
    saved_ = cur_;
    savedHad_ = hasRow_;
    cur_ = Row();
    cur_.values = QList<Value>(storedCount_);
    state_ = Insert;
    hasRow_ = true;
    calcFields();
    notify(DataSetEvent::StateChanged);
}

void DataSet::edit()
{
    checkActive("edit");
    if (state_ == Edit || state_ == Insert)
        return;
    if (!canModify())
        stateError(QStringLiteral("Cannot modify a read-only dataset"), "edit");
    if (!hasRow_)
        stateError(QStringLiteral("Cannot perform this operation on an empty dataset"), "edit");
    // A fresh copy of the stored row is edited. If none is found, the row counts as deleted.
    std::optional<Row> fresh = fetchForEdit(cur_);
    if (!fresh)
        throw EDatabaseError(ErrKind::NotFound, deletedText(), {}, QStringLiteral("edit"));
    beginRowEdit(*fresh);
    saved_ = *fresh;
    savedHad_ = true;
    setCurrent(*fresh);
    state_ = Edit;
    notify(DataSetEvent::StateChanged);
}

void DataSet::reposition(const Row& oldPos, bool rowVisible, const std::optional<Row>& stored)
{
    // The cursor stays on the stored row when it is visible. Otherwise it takes the next visible
    // row after oldPos, then the previous one (eof set), else nothing.
    if (rowVisible && stored) {
        setCurrent(*stored);
        bof_ = eof_ = false;
        return;
    }
    if (settleForward(fetchAfter(oldPos))) {
        bof_ = eof_ = false;
        return;
    }
    if (settleBackward(fetchBefore(oldPos))) {
        eof_ = true;
        bof_ = false;
        return;
    }
    setEmpty();
}

void DataSet::post()
{
    checkActive("post");
    if (state_ != Edit && state_ != Insert)
        return;
    // beforePost may throw to stop the post while the state stays Edit or Insert.
    if (beforePost)
        beforePost(*this);
    const bool inserting = state_ == Insert;
    const QList<Value> values = cur_.values;
    RowId id = 0;
    std::optional<Row> stored;
    bool visible = false;
    try {
        if (inserting) {
            id = doInsert(values);
        } else {
            id = saved_.id;
            doUpdate(saved_, values);
        }
        state_ = Browse;
        stored = fetchPosted(id);
        visible = stored && inRange(*stored) && accepts(*stored);
        // After an insert, the row's stored position is the anchor when it can be fetched.
        const Row oldPos = inserting ? (stored ? *stored : saved_) : saved_;
        if (!inserting)
            endRowEdit(id, true);
        reposition(oldPos, visible, stored);
    } catch (...) {
        // The next notifyChange reports Any because the outcome is unknown.
        stale_ = true; // the row may be stored or not
        throw;
    }
    // A row read in part is not handed out: observers get it whole.
    std::optional<Row> whole;
    // With fields read limited, observers get the row fetched whole by id; while notifications are
    // off no fetch is made and null is told.
    if (visible && !reads_.isEmpty() && !observers_.isEmpty() && disabled_ == 0)
        whole = fetchId(id);
    const Row* told = visible && (reads_.isEmpty() || observers_.isEmpty()) ? &*stored : whole ? &*whole : nullptr;
    notifyChange(inserting ? RowChange::Inserted : RowChange::Updated, id, told);
    if (afterPost)
        afterPost(*this);
}

void DataSet::cancel()
{
    if (state_ != Edit && state_ != Insert)
        return;
    // The state returns to Browse before endRowEdit. The saved row is refetched, or its neighbour
    // is used when it is gone.
    const bool editing = state_ == Edit;
    state_ = Browse;
    if (editing)
        endRowEdit(saved_.id, false);
    if (savedHad_) {
        std::optional<Row> r = fetchId(saved_.id);
        if (r)
            setCurrent(*r);
        else
            reposition(saved_, false, std::nullopt);
    } else {
        setEmpty();
    }
    notifyChange(RowChange::Nothing);
}

void DataSet::remove()
{
    checkActive("remove");
    // An unposted insert is simply discarded. A pending edit is cancelled so the stored row is
    // what gets deleted.
    if (state_ == Insert) {
        cancel();
        return;
    }
    if (state_ == Edit)
        cancel();
    if (!canModify())
        stateError(QStringLiteral("Cannot modify a read-only dataset"), "remove");
    if (!hasRow_)
        stateError(QStringLiteral("Cannot perform this operation on an empty dataset"), "remove");
    const Row old = cur_;
    beforeDelete(old);
    try {
        doDelete(old);
        reposition(old, false, std::nullopt);
    } catch (...) {
        stale_ = true;
        throw;
    }
    notifyChange(RowChange::Deleted, old.id);
}

QStringList DataSet::rowTexts(const Row& r)
{
    const Row keep = cur_;
    const QList<Value> keepCalc = calc_;
    const bool keepHas = hasRow_;
    // The caller's row, every field of it (grids hold whole rows).
    const bool keepAll = std::exchange(allRead_, true);
    const auto restoreAll = qScopeGuard([&] { allRead_ = keepAll; });
    QStringList out;
    try {
        setCurrent(r);
        for (auto& f : fields_)
            out << f->displayText();
    } catch (...) {
        cur_ = keep;
        calc_ = keepCalc;
        hasRow_ = keepHas;
        throw;
    }
    cur_ = keep;
    calc_ = keepCalc;
    hasRow_ = keepHas;
    return out;
}

RowId DataSet::insertRow(const QList<Value>& values)
{
    checkBrowseMode();
    if (!canModify())
        stateError(QStringLiteral("Cannot modify a read-only dataset"), "insert");
    // Every backend converts the values to its fields' kinds; it is given
    // one value per stored field.
    if (values.size() == storedCount_)
        return doInsert(values);
    // Values are padded with nulls or cut to storedCount_. The cursor does not move and observers
    // are not told.
    QList<Value> v(storedCount_);
    for (int i = 0; i < storedCount_ && i < values.size(); ++i)
        v[i] = values[i];
    return doInsert(v);
}

void DataSet::refresh()
{
    checkBrowseMode();
    // The read limit is dropped, and the current row is refetched by id. It stays current if still
    // visible; otherwise a neighbour is chosen.
    if (!reads_.isEmpty())
        readAllFields();
    if (hasRow_) {
        const Row old = cur_;
        std::optional<Row> r = fetchId(old.id);
        reposition(old, r && inRange(*r) && accepts(*r), r);
    } else {
        first();
    }
    notify(DataSetEvent::DataChanged);
}

} // namespace eng

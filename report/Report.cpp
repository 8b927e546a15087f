// Preparation of a report: the band walk, layout into pages and the second
// pass that fills in page counts. See Report.h for the rules.
#include "report/Report.h"

#include "platform/Format.h"
#include "report/TextLayout.h"

#include <QHash>
#include <QScopeGuard>
#include <cmath>

namespace nrv::report {

namespace {

const QString kPagePlaceholder = QStringLiteral("\u0001P\u0001");
const QString kTotalPlaceholder = QStringLiteral("\u0001T\u0001");
// Tolerance for millimetre comparisons, so that a band whose height equals the space left, give or
// take rounding, still counts as fitting.
constexpr double kEps = 1e-6;

// An empty picture falls back to the value's own text. Int and Float both go through the float
// formatter; kinds other than numbers, money and dates ignore the picture.
QString formatValue(const Value& v, const QString& picture)
{
    if (picture.isEmpty())
        return v.toString();
    switch (v.kind()) {
    case Value::Kind::Int:
    case Value::Kind::Float: return nrv::FormatFloat(picture, v.toDouble());
    case Value::Kind::Money: return nrv::FormatCurr(picture, v.toCurrency());
    case Value::Kind::Date:
    case Value::Kind::DateTime: return nrv::FormatDateTime(picture, v.toDateTime());
    default: return v.toString();
    }
}

// A condition may be written bare or as one "[...]".
QString stripBrackets(const QString& s)
{
    // "[Total]" becomes "Total" only when the whole text parses as one expression part; "[a] +
    // [b]" also starts and ends with brackets but gives several parts, so it is returned trimmed
    // but otherwise unchanged.
    QString t = s.trimmed();
    if (t.startsWith(u'[') && t.endsWith(u']')) {
        auto parts = parseMemoText(t);
        if (parts.size() == 1 && parts[0].isExpression)
            return parts[0].text;
    }
    return t;
}

} // namespace

// One preparation run. As the EvalContext it answers every name, field, aggregate and user
// function that the template's expressions ask for, using the row and layout state below, and it
// builds the result in out.
class Report::Engine : public EvalContext {
public:
    explicit Engine(Report& r) : r_(r) {}

    void run();

    Value variable(const QString& name) override;
    Value field(const QString& dataset, const QString& field) override;
    Value aggregate(const ExprNode& call) override;
    Value userFunction(const QString& name, const QStringList& argTexts) override;

    // Each distinct expression text is parsed once and kept in cache_; later calls with the same
    // text only evaluate the stored tree.
    Value evaluate(const QString& text)
    {
        auto it = cache_.find(text);
        if (it == cache_.end())
            it = cache_.insert(text, Expression::parse(text));
        return it->evaluate(*this);
    }

    PreparedReport out;

private:
    // A template object with its work done once per run: memo text split into parts, its font
    // registered, and its picture decoded.
    struct CompiledObject {
        const ReportObject* obj = nullptr;
        std::vector<MemoPart> parts;
        int font = 0;          // memo: its font in out.fonts
        double lineHeight = 0; // memo, mm
        int image = -1;        // picture: its image in out.images
    };
    struct CompiledBand {
        const Band* band = nullptr;
        std::vector<CompiledObject> objects;
    };
    // When an accumulator starts over: never, when its group opens, on each new page, or on each
    // detail run of one master row.
    enum class Reset { Never, Group, Page, Detail };
    // One accumulator per aggregate call in a band's memos. target is the data band whose rows
    // feed it. pending holds the argument evaluated on the current row before that band is placed;
    // commitAccums folds it in after placement.
    struct Accum {
        const ExprNode* node = nullptr;
        int target = -1;
        Reset reset = Reset::Never;
        int group = -1;
        Value sum, min, max, pending;
        std::int64_t count = 0;
    };
    // header and footer are band indices, and footer is -1 when no footer names the header.
    // current is the condition's value for the group now open.
    struct Group {
        int header = -1, footer = -1;
        Expression condition;
        Value current;
    };
    // One expanded band in band-relative millimetres. pageKnown is true when page numbers were
    // already resolved during expansion, which happens for page and column headers and for page
    // footers.
    struct Instance {
        double height = 0;
        bool pageKnown = false;
        std::vector<PreparedItem> items;
    };

    void compile();
    int bandIndex(BandKind kind) const;
    RowSource* sourceOf(const Band& b) const;
    Instance expand(int band, bool pageKnown = false);
    void place(Instance inst);
    // Moves the instance's items onto the current page.
    void put(Instance&& inst);
    bool split(const Instance& in, double cut, Instance& first, Instance& rest) const;
    void newPage();
    void finishPage(bool last);
    void breakPage();
    void placeBand(int band);
    void runMaster();
    void processMasterRow();
    void openGroups(int from, const std::vector<Value>& values);
    void closeGroups(int from);
    void snapshot();
    void prepareAccums(int band);
    void commitAccums(int band);
    void resetAccums(Reset scope, int group = -1);
    void collectRefs(const ExprNode& n);

    Report& r_;
    QHash<QString, Expression> cache_;
    std::vector<CompiledBand> bands_;
    std::vector<Accum> accums_;
    QHash<const ExprNode*, int> accumIndex_;
    std::vector<Group> groups_;
    int master_ = -1, detail_ = -1;
    RowSource* masterSrc_ = nullptr;
    RowSource* detailSrc_ = nullptr;

    // Layout state (mm from the sheet's top).
    int page_ = 0;
    // cursor_ is the next free y. contentTop_ is the y just below the page and column headers.
    // bottomLimit_ is the lowest y body bands may reach, above the space kept for the page footer.
    double cursor_ = 0, contentTop_ = 0, bottomLimit_ = 0, footerHeight_ = 0;
    // True once any body band sits on the current page; place uses it to choose between breaking
    // the page and letting an oversized band overflow.
    bool pageHasBody_ = false;
    // Set only inside runMaster, so the column header repeats on new pages only while data rows
    // are running.
    bool inData_ = false;
    bool pageKnown_ = false;

    // Row state.
    std::int64_t masterLine_ = 0, detailLine_ = 0, currentLine_ = 0;
    // While true, bare names look in the detail source before the master source.
    bool inDetail_ = false;
    // Set while footers are placed. By then the master source has moved on to the row that opened
    // the new group, or past its end, so field and variable read prev_, the values of the last row
    // printed.
    bool usePrev_ = false;
    QStringList refFields_;      // "ds.field" read by footers
    QStringList refNames_;       // bare names read by footers
    QHash<QString, Value> prev_; // their values in the last master row
};

// Compilation -----------------------------------------------------------

int Report::Engine::bandIndex(BandKind kind) const
{
    // Returns the first band of that kind, or -1 when there is none. It is a linear scan on every
    // call.
    for (std::size_t i = 0; i < bands_.size(); ++i)
        if (bands_[i].band->kind == kind)
            return int(i);
    return -1;
}

// A band with no dataset gets null, and runMaster then prints the master band once with no rows; a
// dataset name that no source matches throws.
RowSource* Report::Engine::sourceOf(const Band& b) const
{
    if (b.dataset.isEmpty())
        return nullptr;
    RowSource* s = r_.dataSource(b.dataset);
    if (!s)
        throw EReportError(QStringLiteral("Origen de datos desconocido: %1").arg(b.dataset));
    return s;
}

// Walks the whole tree and records, lowercased and without duplicates, each "dataset.field" and
// each bare name, so that snapshot can keep their values for the footers.
void Report::Engine::collectRefs(const ExprNode& n)
{
    if (n.type == ExprNode::Type::Field) {
        QString k = n.name.toLower() + u'.' + n.field.toLower();
        if (!refFields_.contains(k))
            refFields_ << k;
    } else if (n.type == ExprNode::Type::Ident) {
        QString k = n.name.toLower();
        if (!refNames_.contains(k))
            refNames_ << k;
    }
    for (const auto& a : n.args)
        collectRefs(*a);
}

// The order matters: bands first, then the master and detail indices, then the groups. The
// accumulators need all three to find their reset scope, their group and their target.
void Report::Engine::compile()
{
    for (const Band& b : r_.tmpl_.bands) {
        CompiledBand cb;
        cb.band = &b;
        for (const ReportObject& o : b.objects) {
            CompiledObject co;
            co.obj = &o;
            if (o.type == ReportObject::Type::Memo) {
                co.parts = parseMemoText(o.text);
                const FontSpec font{o.fontFamily, o.fontSize, o.bold, o.italic, o.underline};
                // addFont returns the existing index for an equal FontSpec, so memos with the same
                // font share one entry.
                co.font = out.addFont(font);
                co.lineHeight = lineHeightMm(font);
            } else if (o.type == ReportObject::Type::Picture) {
                QImage image;
                // Picture bytes are decoded once; bytes that fail to load leave a null QImage,
                // which is still added and still gets an index.
                image.loadFromData(o.image);
                co.image = out.addImage(std::move(image));
            }
            cb.objects.push_back(std::move(co));
        }
        bands_.push_back(std::move(cb));
    }
    master_ = bandIndex(BandKind::MasterData);
    detail_ = bandIndex(BandKind::DetailData);

    // Groups, outermost first, with their footers.
    for (std::size_t i = 0; i < bands_.size(); ++i) {
        const Band& b = *bands_[i].band;
        if (b.kind != BandKind::GroupHeader)
            continue;
        Group g;
        g.header = int(i);
        g.condition = Expression::parse(stripBrackets(b.condition));
        for (std::size_t j = 0; j < bands_.size(); ++j) {
            const Band& f = *bands_[j].band;
            if (f.kind == BandKind::GroupFooter && !b.name.isEmpty() &&
                f.group.compare(b.name, Qt::CaseInsensitive) == 0)
                g.footer = int(j);
        }
        groups_.push_back(std::move(g));
    }

    // Aggregates and the fields footers read.
    for (std::size_t i = 0; i < bands_.size(); ++i) {
        const Band& b = *bands_[i].band;
        int group = -1;
        Reset reset = Reset::Never;
        int target = master_;
        // A band's kind fixes how its aggregates reset: group bands per group, page bands per
        // page, detail header and footer per detail run (fed by detail rows). Every other band
        // never resets and is fed by master rows.
        switch (b.kind) {
        case BandKind::GroupHeader:
        case BandKind::GroupFooter:
            reset = Reset::Group;
            for (std::size_t g = 0; g < groups_.size(); ++g)
                if (groups_[g].header == int(i) || groups_[g].footer == int(i))
                    group = int(g);
            break;
        case BandKind::PageHeader:
        case BandKind::PageFooter: reset = Reset::Page; break;
        case BandKind::DetailHeader:
        case BandKind::DetailFooter:
            reset = Reset::Detail;
            target = detail_;
            break;
        default: break;
        }
        // Only these bands are placed with usePrev_ set, so only their names need to be captured
        // by snapshot.
        bool footer =
            b.kind == BandKind::GroupFooter || b.kind == BandKind::MasterFooter || b.kind == BandKind::Summary;
        for (const CompiledObject& co : bands_[i].objects) {
            for (const MemoPart& p : co.parts) {
                if (!p.isExpression)
                    continue;
                if (footer && p.expr.root())
                    collectRefs(*p.expr.root());
                for (const ExprNode* n : p.expr.aggregates()) {
                    Accum a;
                    a.node = n;
                    a.reset = reset;
                    a.group = group;
                    a.target = target;
                    bool isCount = n->name == QLatin1String("COUNT");
                    const ExprNode* last = n->args.empty() ? nullptr : n->args.back().get();
                    // A trailing bare name that matches a band name becomes the source of rows,
                    // for example SUM([Amount], Detail1) or COUNT(Detail1); other aggregates need
                    // at least two arguments for this. The match ignores case, and the last
                    // matching band wins.
                    if (last && last->type == ExprNode::Type::Ident && (isCount || n->args.size() >= 2)) {
                        for (std::size_t k = 0; k < bands_.size(); ++k)
                            if (!bands_[k].band->name.isEmpty() &&
                                bands_[k].band->name.compare(last->name, Qt::CaseInsensitive) == 0)
                                a.target = int(k);
                    }
                    if (!isCount && n->args.empty())
                        throw EReportError(QStringLiteral("%1 necesita un argumento").arg(n->name));
                    // There is no band to feed it: the template has no master band and no band was
                    // named.
                    if (a.target < 0)
                        throw EReportError(QStringLiteral("%1 sin banda de datos").arg(n->name));
                    // The key is the call node itself, so two identical calls in different memos
                    // keep separate totals; aggregate finds its accumulator by the same node.
                    accumIndex_.insert(n, int(accums_.size()));
                    accums_.push_back(std::move(a));
                }
            }
        }
    }
}

// Aggregates ------------------------------------------------------------

void Report::Engine::prepareAccums(int band)
{
    // Runs before the band is placed, while the row is current. COUNT always takes 1; the others
    // evaluate their first argument.
    for (Accum& a : accums_) {
        if (a.target != band)
            continue;
        if (a.node->name == QLatin1String("COUNT"))
            a.pending = Value(1);
        else
            a.pending = Expression::evaluateNode(*a.node->args[0], *this);
    }
}

// count grows for every row, null or not, so COUNT and the AVG divisor include null rows while
// sum, min and max skip them. For example, 4, null and 8 give count 3 and sum 12, so AVG is 4.
void Report::Engine::commitAccums(int band)
{
    for (Accum& a : accums_) {
        if (a.target != band)
            continue;
        ++a.count;
        if (a.pending.isNull())
            continue;
        a.sum = a.sum.isNull() ? a.pending : binaryOp(QStringLiteral("+"), a.sum, a.pending);
        if (a.min.isNull() || binaryOp(QStringLiteral("<"), a.pending, a.min).toBool())
            a.min = a.pending;
        if (a.max.isNull() || binaryOp(QStringLiteral(">"), a.pending, a.max).toBool())
            a.max = a.pending;
    }
}

// A Group reset clears only the accumulators of that one group index; pending is left as it is
// because prepareAccums overwrites it.
void Report::Engine::resetAccums(Reset scope, int group)
{
    for (Accum& a : accums_) {
        if (a.reset != scope || (scope == Reset::Group && a.group != group))
            continue;
        a.sum = a.min = a.max = Value();
        a.count = 0;
    }
}

// A call with no compiled accumulator throws, which is the case for any aggregate asked through
// Report::evaluate outside a run. SUM over no rows gives 0, MIN and MAX give null, and any other
// name is treated as AVG.
Value Report::Engine::aggregate(const ExprNode& call)
{
    int i = accumIndex_.value(&call, -1);
    if (i < 0)
        throw EReportError(QStringLiteral("%1 no se puede usar aquí").arg(call.name));
    const Accum& a = accums_[std::size_t(i)];
    const QString& f = call.name;
    if (f == QLatin1String("COUNT"))
        return Value(a.count);
    if (f == QLatin1String("MIN"))
        return a.min;
    if (f == QLatin1String("MAX"))
        return a.max;
    if (f == QLatin1String("SUM"))
        return a.sum.isNull() ? Value(0) : a.sum;
    // AVG
    if (a.count == 0 || a.sum.isNull())
        return Value(0);
    // Money is divided as currency so the average keeps the money kind; every other kind becomes a
    // double.
    if (a.sum.kind() == Value::Kind::Money)
        return Value(a.sum.toCurrency() / a.count);
    return Value(a.sum.toDouble() / double(a.count));
}

// Names -----------------------------------------------------------------

Value Report::Engine::variable(const QString& name)
{
    // Names resolve in this order: the built-in names, the onGetValue_ hook, the previous-row
    // snapshot, the detail row when inside details, the master row, and finally an empty string.
    const QString u = name.toUpper();
    if (u == QLatin1String("PAGE#") || u == QLatin1String("PAGE"))
        return pageKnown_ ? Value(page_) : Value(kPagePlaceholder);
    if (u == QLatin1String("TOTALPAGES"))
        return Value(kTotalPlaceholder);
    if (u == QLatin1String("LINE#"))
        return Value(currentLine_);
    if (u == QLatin1String("DATE"))
        return Value(QDate::currentDate());
    if (u == QLatin1String("TIME"))
        return Value(nrv::TimeToStr(QTime::currentTime()));
    if (u == QLatin1String("NOW"))
        return Value(QDateTime::currentDateTime());
    Value v;
    if (r_.onGetValue_)
        r_.onGetValue_(name, v);
    if (!v.isNull())
        return v;
    if (usePrev_) {
        auto it = prev_.find(name.toLower());
        if (it != prev_.end())
            return *it;
    }
    if (inDetail_ && detailSrc_ && detailSrc_->hasField(name))
        return detailSrc_->value(name);
    if (masterSrc_ && masterSrc_->hasField(name))
        return masterSrc_->value(name);
    return Value(QString());
}

// During footers a captured "dataset.field" value wins over the source's current row. Otherwise an
// unknown source or field throws instead of giving an empty value.
Value Report::Engine::field(const QString& dataset, const QString& name)
{
    if (usePrev_) {
        auto it = prev_.find(dataset.toLower() + u'.' + name.toLower());
        if (it != prev_.end())
            return *it;
    }
    RowSource* s = r_.dataSource(dataset);
    if (!s)
        throw EReportError(QStringLiteral("Origen de datos desconocido: %1").arg(dataset));
    if (!s->hasField(name))
        throw EReportError(QStringLiteral("Campo desconocido: %1.%2").arg(dataset, name));
    return s->value(name);
}

Value Report::Engine::userFunction(const QString& name, const QStringList& argTexts)
{
    // The hook must set a non-null result; a name it leaves unanswered throws.
    Value result;
    if (r_.onUserFunction_)
        r_.onUserFunction_(name, argTexts, result);
    if (result.isNull())
        throw EReportError(QStringLiteral("Función desconocida: %1").arg(name));
    return result;
}

// Called after each master row is printed and before the source moves on, so prev_ holds that
// row's values. Fields are skipped at end of data or when missing. Keys are lowercase, which
// matches the lowercased lookups in variable and field.
void Report::Engine::snapshot()
{
    prev_.clear();
    for (const QString& k : refFields_) {
        int dot = k.indexOf(u'.');
        RowSource* s = r_.dataSource(k.left(dot));
        QString f = k.mid(dot + 1);
        if (s && !s->eof() && s->hasField(f))
            prev_.insert(k, s->value(f));
    }
    for (const QString& k : refNames_) {
        if (masterSrc_ && !masterSrc_->eof() && masterSrc_->hasField(k))
            prev_.insert(k, masterSrc_->value(k));
    }
}

// Expansion and layout --------------------------------------------------

Report::Engine::Instance Report::Engine::expand(int band, bool pageKnown)
{
    const CompiledBand& cb = bands_[std::size_t(band)];
    const Band& b = *cb.band;
    Instance inst;
    inst.pageKnown = pageKnown;
    // Switches PAGE to its real number only while this band's expressions run; it is cleared again
    // before returning.
    pageKnown_ = pageKnown;
    double height = b.height;
    inst.items.reserve(cb.objects.size());
    for (const CompiledObject& co : cb.objects) {
        const ReportObject& o = *co.obj;
        PreparedItem it;
        it.x = o.x;
        it.y = o.y;
        it.w = o.w;
        it.h = o.h;
        switch (o.type) {
        case ReportObject::Type::Memo: {
            QString text;
            bool literal = false;
            // The hook gets the raw text as lines; if it changes them, the result is shown
            // literally and no bracketed expression in it is evaluated.
            if (r_.onEnterRect_) {
                QString raw = o.text;
                raw.remove(u'\r');
                QStringList lines = raw.isEmpty() ? QStringList() : raw.split(u'\n');
                const QStringList original = lines;
                r_.onEnterRect_(lines, o);
                if (lines != original) {
                    text = lines.join(u'\n');
                    literal = true;
                }
            }
            if (!literal) {
                for (const MemoPart& p : co.parts)
                    text += p.isExpression ? formatValue(p.expr.evaluate(*this), o.format) : p.text;
            }
            it.type = PreparedItem::Type::Text;
            it.font = co.font;
            it.hAlign = o.hAlign;
            it.vAlign = o.vAlign;
            it.frame = o.frame;
            it.lineHeight = co.lineHeight;
            // The wrap width leaves room for the horizontal padding on both sides; a stretching
            // memo then grows to hold every wrapped line.
            it.lines = wrapText(out.fonts[std::size_t(co.font)], text, o.w - 2 * kMemoPadX, o.wordWrap);
            double needed = it.lines.size() * it.lineHeight + 2 * kMemoPadY;
            if (o.stretch && needed > it.h)
                it.h = needed;
            break;
        }
        case ReportObject::Type::Line:
            it.type = PreparedItem::Type::Line;
            it.lineWidth = o.lineWidth;
            break;
        case ReportObject::Type::Picture:
            it.type = PreparedItem::Type::Picture;
            it.image = co.image;
            it.keepAspect = o.keepAspect;
            break;
        }
        // A stretching band grows to cover the bottom of its tallest text; other objects do not
        // affect its height.
        if (b.stretch && it.type == PreparedItem::Type::Text)
            height = std::max(height, it.y + it.h);
        inst.items.push_back(std::move(it));
    }
    // Text that does not fit its box (or its band) is cut at a whole line.
    for (PreparedItem& it : inst.items) {
        if (it.type != PreparedItem::Type::Text)
            continue;
        // A text box may not extend below its band's bottom. fit counts whole lines within the box
        // less padding, and the 1e-3 lets an exact fit computed as 2.9999 still give 3; for
        // example 10 mm of room at 4 mm a line keeps 2 lines. At least one line is always kept.
        it.h = std::min(it.h, std::max(height - it.y, 0.0));
        int fit = it.lineHeight > 0 ? int(std::floor((it.h - 2 * kMemoPadY) / it.lineHeight + 1e-3)) : 0;
        fit = std::max(fit, 1);
        if (it.lines.size() > fit)
            it.lines = it.lines.mid(0, fit);
    }
    inst.height = height;
    pageKnown_ = false;
    return inst;
}

void Report::Engine::put(Instance&& inst)
{
    PreparedPage& pg = out.pages.back();
    const QString pageNo = QString::number(page_);
    for (PreparedItem& it : inst.items) {
        it.x += r_.tmpl_.page.left;
        it.y += cursor_;
        if (!inst.pageKnown)
            for (QString& l : it.lines)
                l.replace(kPagePlaceholder, pageNo);
        pg.items.push_back(std::move(it));
    }
    cursor_ += inst.height;
}

// Items wholly above cut stay in first; items wholly below move up by cut. A text straddling the
// cut is split at the last whole line above it, with the remainder at the top of rest. Any other
// straddler, including text that cannot be split, moves whole to rest at y 0.
bool Report::Engine::split(const Instance& in, double cut, Instance& first, Instance& rest) const
{
    first = Instance{};
    rest = Instance{};
    first.pageKnown = rest.pageKnown = in.pageKnown;
    bool anyFirst = false;
    double restH = 0;
    for (const PreparedItem& it : in.items) {
        double top = it.y, bottom = it.y + it.h;
        // A line's h may be negative, so its top and bottom are taken from both ends.
        if (it.type == PreparedItem::Type::Line) {
            top = std::min(it.y, it.y + it.h);
            bottom = std::max(it.y, it.y + it.h);
        }
        if (bottom <= cut + kEps) {
            first.items.push_back(it);
            anyFirst = true;
            continue;
        }
        PreparedItem moved = it;
        if (top >= cut - kEps) {
            moved.y -= cut;
            rest.items.push_back(moved);
            restH = std::max(restH, bottom - cut);
            continue;
        }
        if (it.type == PreparedItem::Type::Text && it.lineHeight > 0) {
            int k = int(std::floor((cut - top - kMemoPadY) / it.lineHeight + 1e-3));
            if (k >= 1 && k < it.lines.size()) {
                PreparedItem a = it;
                a.lines = it.lines.mid(0, k);
                a.h = cut - top;
                a.vAlign = VAlign::Top;
                first.items.push_back(a);
                anyFirst = true;
                moved.lines = it.lines.mid(k);
                moved.vAlign = VAlign::Top;
                moved.h = moved.lines.size() * it.lineHeight + 2 * kMemoPadY;
            }
        }
        moved.y = 0;
        rest.items.push_back(moved);
        restH = std::max(restH, moved.h);
    }
    first.height = cut;
    rest.height = restH;
    // Reports success only when something stayed above the cut and rest is shorter than the whole,
    // so place never loops on an instance that cannot shrink.
    return anyFirst && restH < in.height - kEps;
}

// Tries in turn: put it here if it fits; start a new page if it would fit on an empty one; split
// it across the break; break anyway when the page already has body bands. A band taller than a
// page that cannot be split is put down as it is and runs past the limit.
void Report::Engine::place(Instance inst)
{
    for (;;) {
        double avail = bottomLimit_ - cursor_;
        if (inst.height <= avail + kEps) {
            put(std::move(inst));
            pageHasBody_ = true;
            return;
        }
        double full = bottomLimit_ - contentTop_;
        if (pageHasBody_ && inst.height <= full + kEps) {
            breakPage();
            continue;
        }
        Instance first, rest;
        if (avail > 0 && split(inst, avail, first, rest)) {
            put(std::move(first));
            pageHasBody_ = true;
            breakPage();
            inst = std::move(rest);
            continue;
        }
        if (pageHasBody_) {
            breakPage();
            continue;
        }
        put(std::move(inst)); // taller than a page and cannot be cut: it overflows
        pageHasBody_ = true;
        return;
    }
}

void Report::Engine::newPage()
{
    ++page_;
    out.pages.emplace_back();
    // Pages of a report hold about as many items as the one before.
    if (out.pages.size() > 1)
        out.pages.back().items.reserve(out.pages[out.pages.size() - 2].items.size());
    const PageSetup& ps = r_.tmpl_.page;
    cursor_ = ps.top;
    // Keeps the page footer's height clear below the body. Page aggregates reset before the page
    // header is expanded, so the header sees fresh totals.
    bottomLimit_ = ps.height - ps.bottom - footerHeight_;
    resetAccums(Reset::Page);
    int ph = bandIndex(BandKind::PageHeader);
    // The page header is skipped on page 1 unless onFirstPage is set. The column header repeats on
    // new pages only while data rows run.
    if (ph >= 0 && (page_ > 1 || bands_[std::size_t(ph)].band->onFirstPage))
        put(expand(ph, true));
    int ch = bandIndex(BandKind::ColumnHeader);
    if (inData_ && ch >= 0)
        put(expand(ch, true));
    contentTop_ = cursor_;
    pageHasBody_ = false;
}

void Report::Engine::finishPage(bool last)
{
    int pf = bandIndex(BandKind::PageFooter);
    if (pf < 0)
        return;
    const Band& b = *bands_[std::size_t(pf)].band;
    // A one-page report is both first and last, so either flag can suppress the footer there.
    if ((page_ == 1 && !b.onFirstPage) || (last && !b.onLastPage))
        return;
    const PageSetup& ps = r_.tmpl_.page;
    double keep = cursor_;
    // The footer is drawn at a fixed y just above the bottom margin, wherever the body ended; the
    // cursor is then restored.
    cursor_ = ps.height - ps.bottom - footerHeight_;
    put(expand(pf, true));
    cursor_ = keep;
}

void Report::Engine::breakPage()
{
    finishPage(false);
    newPage();
}

void Report::Engine::placeBand(int band)
{
    // A negative index is ignored, so callers pass bandIndex results straight through for optional
    // bands.
    if (band < 0)
        return;
    // startNewPage breaks only when this page already holds body bands, so a band that opens a
    // page does not leave an empty one.
    if (bands_[std::size_t(band)].band->startNewPage && pageHasBody_)
        breakPage();
    place(expand(band));
}

void Report::Engine::openGroups(int from, const std::vector<Value>& values)
{
    // Opens the group at index from and every group inside it, outermost first, each with fresh
    // totals and its header.
    for (std::size_t i = std::size_t(from); i < groups_.size(); ++i) {
        groups_[i].current = values[i];
        resetAccums(Reset::Group, int(i));
        placeBand(groups_[i].header);
    }
}

void Report::Engine::closeGroups(int from)
{
    // Footers close innermost first and read the last printed row through usePrev_.
    usePrev_ = true;
    for (int i = int(groups_.size()) - 1; i >= from; --i)
        if (groups_[std::size_t(i)].footer >= 0)
            placeBand(groups_[std::size_t(i)].footer);
    usePrev_ = false;
}

void Report::Engine::processMasterRow()
{
    currentLine_ = masterLine_;
    inDetail_ = false;
    prepareAccums(master_);
    placeBand(master_);
    commitAccums(master_);
    // Detail header, rows and footer appear only when the detail source has rows for this master
    // row; LINE# counts detail rows from 1 on each run.
    if (detail_ < 0 || !detailSrc_)
        return;
    detailSrc_->first();
    if (detailSrc_->eof())
        return;
    resetAccums(Reset::Detail);
    inDetail_ = true;
    detailLine_ = 0;
    currentLine_ = 0;
    placeBand(bandIndex(BandKind::DetailHeader));
    while (!detailSrc_->eof()) {
        currentLine_ = ++detailLine_;
        prepareAccums(detail_);
        placeBand(detail_);
        commitAccums(detail_);
        detailSrc_->next();
    }
    placeBand(bandIndex(BandKind::DetailFooter));
    inDetail_ = false;
    currentLine_ = masterLine_;
}

void Report::Engine::runMaster()
{
    if (master_ < 0)
        return;
    masterSrc_ = sourceOf(*bands_[std::size_t(master_)].band);
    if (detail_ >= 0)
        detailSrc_ = sourceOf(*bands_[std::size_t(detail_)].band);
    inData_ = true;
    int ch = bandIndex(BandKind::ColumnHeader);
    if (ch >= 0)
        place(expand(ch));
    // The column header goes through place once at the start; contentTop_ then includes it, so the
    // page-fits test in place measures the real room for body bands.
    contentTop_ = std::max(contentTop_, cursor_);
    placeBand(bandIndex(BandKind::MasterHeader));
    // With no master source the master band and its details run once, as row 1.
    if (!masterSrc_) {
        masterLine_ = 1;
        processMasterRow();
    } else {
        bool firstRow = true;
        masterSrc_->first();
        while (!masterSrc_->eof()) {
            ++masterLine_;
            currentLine_ = masterLine_;
            // Group conditions are evaluated on the new row before any footer is placed. The first
            // row opens every group; after that, the first group whose value changed closes along
            // with all groups inside it and reopens with the new values.
            std::vector<Value> values;
            for (const Group& g : groups_)
                values.push_back(g.condition.evaluate(*this));
            int from = -1;
            if (firstRow) {
                from = 0;
            } else {
                for (std::size_t i = 0; i < groups_.size(); ++i) {
                    if (!(values[i] == groups_[i].current)) {
                        from = int(i);
                        break;
                    }
                }
                if (from >= 0)
                    closeGroups(from);
            }
            if (from >= 0)
                openGroups(from, values);
            firstRow = false;
            processMasterRow();
            snapshot();
            masterSrc_->next();
        }
        // The last groups close only when at least one row was read.
        if (!firstRow)
            closeGroups(0);
    }
    // Footers after the data see the last row only when a real source produced rows.
    usePrev_ = masterSrc_ != nullptr && masterLine_ > 0;
    placeBand(bandIndex(BandKind::MasterFooter));
    usePrev_ = false;
    inData_ = false;
}

void Report::Engine::run()
{
    compile();
    out.page = r_.tmpl_.page;
    int pf = bandIndex(BandKind::PageFooter);
    // Must be set before the first newPage, which reserves this height when it sets bottomLimit_.
    footerHeight_ = pf >= 0 ? bands_[std::size_t(pf)].band->height : 0;
    newPage();
    placeBand(bandIndex(BandKind::Title));
    runMaster();
    usePrev_ = masterSrc_ != nullptr && masterLine_ > 0;
    placeBand(bandIndex(BandKind::Summary));
    usePrev_ = false;
    finishPage(true);
    // Second pass: the page count.
    const QString total = QString::number(out.pageCount());
    for (std::size_t p = 0; p < out.pages.size(); ++p)
        for (PreparedItem& it : out.pages[p].items)
            for (QString& l : it.lines) {
                l.replace(kTotalPlaceholder, total);
                l.replace(kPagePlaceholder, QString::number(p + 1));
            }
}

// Report ----------------------------------------------------------------

Report::Report() = default;
Report::~Report() = default;

void Report::loadFromStream(const QByteArray& bytes)
{
    tmpl_ = ReportTemplate::fromJson(bytes);
}

QByteArray Report::saveToStream() const
{
    return tmpl_.toJson();
}

void Report::setDataSource(const QString& name, RowSource* source)
{
    // Names match without case: a known name gets the new source or, when it is given null, is
    // removed; null for an unknown name does nothing.
    for (auto it = sources_.begin(); it != sources_.end(); ++it) {
        if (it->first.compare(name, Qt::CaseInsensitive) == 0) {
            if (source)
                it->second = source;
            else
                sources_.erase(it);
            return;
        }
    }
    if (source)
        sources_.emplace_back(name, source);
}

void Report::clearDataSources()
{
    sources_.clear();
}

RowSource* Report::dataSource(const QString& name) const
{
    for (const auto& s : sources_)
        if (s.first.compare(name, Qt::CaseInsensitive) == 0)
            return s.second;
    return nullptr;
}

QStringList Report::dataSourceNames() const
{
    QStringList out;
    for (const auto& s : sources_)
        out << s.first;
    return out;
}

Value Report::evaluate(const QString& expression)
{
    // During prepare it evaluates against the running row state; otherwise a fresh engine with
    // nothing compiled answers, where aggregates throw and no page number is known.
    if (running_)
        return running_->evaluate(expression);
    Engine idle(*this);
    return idle.evaluate(expression);
}

void Report::prepare()
{
    // If run throws, prepared_ stays as this empty report with only the page setup filled in; the
    // scope guard clears running_ on every exit.
    prepared_ = PreparedReport{};
    prepared_.page = tmpl_.page;
    if (running_)
        throw EReportError(QStringLiteral("El informe ya se está preparando"));
    Engine engine(*this);
    running_ = &engine;
    const auto done = qScopeGuard([this] { running_ = nullptr; });
    engine.run();
    prepared_ = std::move(engine.out);
}

bool Report::printPrepared(const QString& printerName, int copies, int first, int last, bool collate) const
{
    return prepared_.print(printerName, copies, first, last, collate);
}

void Report::showPrepared(QWidget* parent) const
{
    // An empty template title falls back to "Vista previa".
    prepared_.showPreview(parent, tmpl_.title.isEmpty() ? QStringLiteral("Vista previa") : tmpl_.title);
}

void Report::exportPdf(const QString& path) const
{
    prepared_.writePdf(path);
}

} // namespace nrv::report

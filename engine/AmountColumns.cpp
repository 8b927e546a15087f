// Amount columns of a select: a reader of SQLite's expression syntax that
// keeps only what the kinds need. See AmountColumns.h.
#include "engine/AmountColumns.h"

#include "engine/SqliteUtil.h"

#include <QSet>
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

namespace eng {

namespace {

// The kinds the reader tracks. Zero is a literal 0, kept apart so that it can join Currency in a
// CASE or COALESCE. Other is any non-numeric value. Unknown ends any claim about the column.
enum class Kind { Unknown, Null, Zero, Integer, Float, Currency, Other };

struct Tok {
    enum Type { End, Word, Quoted, Num, Str, Param, Op } type = End;
    QString text; // upper case for words and operators
    // real marks a number with a '.' or an exponent, and zero marks a number whose value is 0. pos
    // and end are character offsets, with end exclusive.
    bool real = false;
    bool zero = false;
    int pos = 0, end = 0;
};

bool wordChar(QChar c)
{
    // '$' and every non-ASCII character count as word characters.
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() > 127;
}

std::vector<Tok> lex(const QString& s)
{
    std::vector<Tok> out;
    const int n = int(s.size());
    int i = 0;
    // Called after i has moved past the token. The text defaults to the upper-cased source slice.
    const auto add = [&](Tok::Type t, int from, QString text = {}) {
        Tok k;
        k.type = t;
        k.pos = from;
        k.end = i;
        k.text = text.isNull() ? s.mid(from, i - from).toUpper() : text;
        out.push_back(k);
    };
    // Leaves i past the closing character. A doubled quote stays inside the token, except for ']',
    // which has no doubling. An unclosed quote runs to the end of the text.
    const auto quoted = [&](QChar close) {
        for (++i; i < n; ++i) {
            if (s[i] != close)
                continue;
            if (close != u']' && i + 1 < n && s[i + 1] == close) {
                ++i;
                continue;
            }
            ++i;
            return;
        }
    };
    while (i < n) {
        const QChar c = s[i];
        const int from = i;
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            // Line comments are dropped up to the newline.
            while (i < n && s[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const int close = int(s.indexOf(QLatin1String("*/"), i + 2));
            // An unclosed block comment swallows the rest of the text.
            i = close < 0 ? n : close + 2;
        } else if ((c == u'x' || c == u'X') && i + 1 < n && s[i + 1] == u'\'') {
            // An X'..' blob literal becomes a Str token like any string.
            ++i;
            quoted(u'\'');
            add(Tok::Str, from);
        } else if (c == u'\'') {
            quoted(u'\'');
            add(Tok::Str, from);
        } else if (c == u'"' || c == u'`' || c == u'[') {
            quoted(c == u'[' ? QChar(u']') : c);
            // Quoted names keep their case and quotes, so the reference can be written back into
            // SQL as it stands.
            add(Tok::Quoted, from, s.mid(from, i - from));
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            bool real = false;
            if (c == u'0' && i + 1 < n && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
                // For hex literals every word character after 0x belongs to the number; real stays
                // false.
                for (i += 2; i < n && wordChar(s[i]); ++i) {
                }
            } else {
                // Underscores are allowed as digit separators, so "1_000.5" is real and "1e3" is
                // real because of its exponent.
                while (i < n && (s[i].isDigit() || s[i] == u'.' || s[i] == u'_')) {
                    real |= s[i] == u'.';
                    ++i;
                }
                if (i < n && (s[i] == u'e' || s[i] == u'E')) {
                    real = true;
                    ++i;
                    if (i < n && (s[i] == u'+' || s[i] == u'-'))
                        ++i;
                    while (i < n && s[i].isDigit())
                        ++i;
                }
            }
            add(Tok::Num, from);
            Tok& k = out.back();
            k.real = real;
            bool ok = false;
            // zero holds only when the text without underscores parses as a number equal to 0, as
            // with "0.0" or "0_0".
            k.zero = QString(k.text).remove(u'_').toDouble(&ok) == 0 && ok;
        } else if (wordChar(c)) {
            while (i < n && wordChar(s[i]))
                ++i;
            add(Tok::Word, from);
        } else if (c == u'?' || c == u':' || c == u'@' || c == u'$') {
            for (++i; i < n && wordChar(s[i]); ++i) {
            }
            add(Tok::Param, from);
        } else {
            // Three-character operators come first, so "->>" wins over "->". Any other character
            // becomes a one-character Op token.
            static const char* const longOps[] = {"->>", "||", "->", "<<", ">>", "<=", ">=", "==", "!=", "<>"};
            int len = 1;
            for (const char* o : longOps)
                if (s.mid(i, int(qstrlen(o))) == QLatin1String(o)) {
                    len = int(qstrlen(o));
                    break;
                }
            i += len;
            add(Tok::Op, from);
        }
    }
    // A final End token at the text's length ends every token list.
    Tok end;
    end.pos = end.end = n;
    out.push_back(end);
    return out;
}

// The result item of a select, read into the nodes its kind depends on.
class Item {
public:
    // Reads toks (one item, its alias allowed at the end); false when the
    // reader cannot follow it.
    bool read(const QString& text, const std::vector<Tok>& toks)
    {
        // nodes_ and refs_ are never cleared, so each Item reads exactly one item. text_ and toks_
        // are used only while reading.
        text_ = &text;
        toks_ = &toks;
        i_ = 0;
        try {
            root_ = expr();
            if (word("AS")) {
                // Skips the AS keyword and the alias after it.
                ++i_;
                ++i_;
            } else if (tok().type == Tok::Word || tok().type == Tok::Quoted || tok().type == Tok::Str) {
                ++i_;
            }
            // Succeeds only when the whole item was consumed, so "a b c" fails.
            return tok().type == Tok::End;
        } catch (const Fail&) {
            return false;
        }
    }
    // The column references, as written, in the order kindOf() takes them.
    const QStringList& refs() const { return refs_; }
    Kind kindOf(const QList<Kind>& refKinds) const { return eval(root_, refKinds); }

private:
    struct Fail {};
    enum class Op { Fixed, Ref, Neg, Add, Mul, Div, Mod, Func, Choice, Cast };
    struct Node {
        Op op = Op::Fixed;
        Kind kind = Kind::Unknown; // Fixed: the kind; Cast: the target's
        // Ref: the index into refs_, which is also the index into the refKinds list passed to
        // kindOf.
        int ref = -1;
        QString name; // Func: lower-case name
        QList<int> args;
    };

    const Tok& tok(int ahead = 0) const
    {
        // Clamped to the last token, End, so lookahead past the end reads End.
        const std::size_t k = std::min(std::size_t(i_ + ahead), toks_->size() - 1);
        return (*toks_)[k];
    }
    bool word(const char* w, int ahead = 0) const
    {
        const Tok& t = tok(ahead);
        return t.type == Tok::Word && t.text == QLatin1String(w);
    }
    bool op(const char* o, int ahead = 0) const
    {
        const Tok& t = tok(ahead);
        return t.type == Tok::Op && t.text == QLatin1String(o);
    }
    void expectWord(const char* w)
    {
        if (!word(w))
            throw Fail();
        ++i_;
    }
    void expectOp(const char* o)
    {
        if (!op(o))
            throw Fail();
        ++i_;
    }
    int node(Op o, QList<int> args = {}, Kind k = Kind::Unknown)
    {
        Node n;
        n.op = o;
        n.args = std::move(args);
        n.kind = k;
        nodes_.push_back(n);
        // Nodes are appended, so children always come before their parents and indices stay
        // stable.
        return int(nodes_.size()) - 1;
    }
    int fixed(Kind k) { return node(Op::Fixed, {}, k); }
    // From an opening parenthesis past its closing one.
    void skipParens()
    {
        expectOp("(");
        // i_ ends just past the matching ')'; reaching End throws Fail.
        for (int depth = 1; depth > 0; ++i_) {
            if (tok().type == Tok::End)
                throw Fail();
            depth += op("(") ? 1 : op(")") ? -1 : 0;
        }
    }

    // Precedence, from lowest to highest: OR, AND, NOT, comparison, relation, bits, + and -, * /
    // %, concatenation, unary and primary.
    int expr() { return orExpr(); }
    // Operands from next joined by any of ops: a value of kind k.
    int chain(int (Item::*next)(), std::initializer_list<const char*> ops, Kind k)
    {
        const auto any = [&] {
            return std::any_of(ops.begin(), ops.end(), [&](const char* o) { return op(o) || word(o); });
        };
        // Left-associative. The operands are still parsed, so their refs are collected, but a
        // fixed node of kind k replaces the whole chain. For "a OR b" the result is Integer
        // whatever a and b are.
        int l = (this->*next)();
        while (any()) {
            ++i_;
            (this->*next)();
            l = fixed(k);
        }
        return l;
    }
    int orExpr() { return chain(&Item::andExpr, {"OR"}, Kind::Integer); }
    int andExpr() { return chain(&Item::notExpr, {"AND"}, Kind::Integer); }
    int notExpr()
    {
        if (word("NOT") && !word("EXISTS", 1)) {
            ++i_;
            notExpr();
            return fixed(Kind::Integer);
        }
        return comparison();
    }
    int comparison()
    {
        int l = relation();
        for (;;) {
            const bool no = word("NOT");
            // at is 1 when a NOT comes before LIKE, IN, BETWEEN or NULL. Every operator found
            // turns l into an Integer node, and the loop then goes on for chains such as "a = b =
            // c".
            const int at = no ? 1 : 0;
            if (!no && (op("=") || op("==") || op("!=") || op("<>"))) {
                ++i_;
                relation();
            } else if (!no && word("IS")) {
                ++i_;
                if (word("NOT"))
                    ++i_;
                if (word("DISTINCT")) {
                    ++i_;
                    expectWord("FROM");
                }
                relation();
            } else if (!no && (word("ISNULL") || word("NOTNULL"))) {
                ++i_;
            } else if (no && word("NULL", 1)) {
                i_ += 2;
            } else if (word("LIKE", at) || word("GLOB", at) || word("MATCH", at) || word("REGEXP", at)) {
                i_ += at + 1;
                relation();
                if (word("ESCAPE")) {
                    ++i_;
                    relation();
                }
            } else if (word("IN", at)) {
                i_ += at + 1;
                // A parenthesised list or subquery is skipped. Otherwise the name after IN is read
                // as a column reference.
                if (op("("))
                    skipParens();
                else
                    ref();
            } else if (word("BETWEEN", at)) {
                i_ += at + 1;
                relation();
                expectWord("AND");
                relation();
            } else {
                return l;
            }
            l = fixed(Kind::Integer);
        }
    }
    int relation() { return chain(&Item::bits, {"<", "<=", ">", ">="}, Kind::Integer); }
    int bits() { return chain(&Item::sum, {"&", "|", "<<", ">>"}, Kind::Integer); }
    int sum()
    {
        int l = product();
        while (op("+") || op("-")) {
            ++i_;
            // Op::Add covers both + and -, whose kind rules are the same.
            l = node(Op::Add, {l, product()});
        }
        return l;
    }
    int product()
    {
        int l = concat();
        while (op("*") || op("/") || op("%")) {
            const Op o = op("*") ? Op::Mul : op("/") ? Op::Div : Op::Mod;
            ++i_;
            l = node(o, {l, concat()});
        }
        return l;
    }
    // ||, -> and ->> bind tighter than * and give Other.
    int concat() { return chain(&Item::unary, {"||", "->", "->>"}, Kind::Other); }
    int unary()
    {
        if (op("-")) {
            ++i_;
            // Unary minus keeps the operand's kind, unary plus returns the operand unchanged and ~
            // gives Integer.
            return node(Op::Neg, {unary()});
        }
        if (op("+")) {
            ++i_;
            return unary();
        }
        if (op("~")) {
            ++i_;
            unary();
            return fixed(Kind::Integer);
        }
        int p = primary();
        while (word("COLLATE")) {
            // COLLATE and its name are skipped, since they do not change the kind.
            i_ += 2;
        }
        return p;
    }
    int primary()
    {
        const Tok& t = tok();
        switch (t.type) {
        case Tok::Num: {
            ++i_;
            // zero is tested first, so "0.0" is Zero, "1.5" is Float and "7" is Integer.
            return fixed(t.zero ? Kind::Zero : t.real ? Kind::Float : Kind::Integer);
        }
        case Tok::Str: ++i_; return fixed(Kind::Other);
        // A bound parameter's value is not known when the text is read.
        case Tok::Param: ++i_; return fixed(Kind::Unknown);
        case Tok::Quoted: return ref();
        case Tok::Op:
            if (op("("))
                return parens();
            throw Fail();
        case Tok::Word: break;
        case Tok::End: throw Fail();
        }
        if (word("NULL")) {
            ++i_;
            return fixed(Kind::Null);
        }
        if (word("TRUE") || word("FALSE")) {
            ++i_;
            return fixed(Kind::Integer);
        }
        if (word("CURRENT_DATE") || word("CURRENT_TIME") || word("CURRENT_TIMESTAMP")) {
            ++i_;
            return fixed(Kind::Other);
        }
        if (word("CASE"))
            return caseExpr();
        if (word("CAST"))
            return cast();
        if (word("EXISTS")) {
            ++i_;
            skipParens();
            return fixed(Kind::Integer);
        }
        static const QSet<QString> reserved = {
            QStringLiteral("AND"),     QStringLiteral("OR"),       QStringLiteral("NOT"),    QStringLiteral("IS"),
            QStringLiteral("IN"),      QStringLiteral("LIKE"),     QStringLiteral("GLOB"),   QStringLiteral("MATCH"),
            QStringLiteral("REGEXP"),  QStringLiteral("BETWEEN"),  QStringLiteral("ESCAPE"), QStringLiteral("WHEN"),
            QStringLiteral("THEN"),    QStringLiteral("ELSE"),     QStringLiteral("END"),    QStringLiteral("AS"),
            QStringLiteral("FROM"),    QStringLiteral("SELECT"),   QStringLiteral("WHERE"),  QStringLiteral("RAISE"),
            QStringLiteral("COLLATE"), QStringLiteral("DISTINCT"), QStringLiteral("FILTER"), QStringLiteral("OVER")};
        // A keyword where a value is expected fails the whole read.
        if (reserved.contains(t.text))
            throw Fail();
        // A word followed by '(' is a function call; otherwise it is a column reference.
        if (op("(", 1))
            return call();
        return ref();
    }
    int parens()
    {
        // Subqueries and row values such as "(a, b)" are Unknown. A single parenthesised
        // expression passes its kind through.
        if (word("SELECT", 1) || word("WITH", 1) || word("VALUES", 1)) {
            skipParens();
            return fixed(Kind::Unknown);
        }
        ++i_;
        int e = expr();
        if (op(",")) {
            while (op(",")) {
                ++i_;
                expr();
            }
            e = fixed(Kind::Unknown);
        }
        expectOp(")");
        return e;
    }
    int ref()
    {
        const Tok& first = tok();
        int last = i_;
        // Reads dotted names such as t.col or "t"."c". The reference is the source slice from the
        // first token to the last one, so it can be prepared again exactly as written.
        for (;;) {
            if (tok().type != Tok::Word && tok().type != Tok::Quoted)
                throw Fail();
            last = i_++;
            if (!op("."))
                break;
            ++i_;
        }
        const Tok& end = (*toks_)[std::size_t(last)];
        Node n;
        n.op = Op::Ref;
        n.ref = int(refs_.size());
        refs_ << text_->mid(first.pos, end.end - first.pos);
        nodes_.push_back(n);
        return int(nodes_.size()) - 1;
    }
    int call()
    {
        Node n;
        n.op = Op::Func;
        // The name is lower-cased for the lookups in function(). count(*) has no arguments, and
        // DISTINCT or ALL before the first argument is skipped.
        n.name = tok().text.toLower();
        ++i_;
        expectOp("(");
        if (op("*")) {
            ++i_;
        } else if (!op(")")) {
            if (word("DISTINCT") || word("ALL"))
                ++i_;
            n.args << expr();
            while (op(",")) {
                ++i_;
                n.args << expr();
            }
        }
        expectOp(")");
        if (word("FILTER")) {
            ++i_;
            skipParens();
        }
        // OVER takes either a parenthesised window or a single window name.
        if (word("OVER")) {
            ++i_;
            if (op("("))
                skipParens();
            else
                ++i_;
        }
        nodes_.push_back(n);
        return int(nodes_.size()) - 1;
    }
    int caseExpr()
    {
        ++i_;
        // In the "CASE x WHEN" form the operand is parsed but does not affect the kind.
        if (!word("WHEN"))
            expr();
        QList<int> branches;
        while (word("WHEN")) {
            ++i_;
            expr();
            expectWord("THEN");
            branches << expr();
        }
        if (branches.isEmpty())
            throw Fail();
        if (word("ELSE")) {
            ++i_;
            branches << expr();
        } else {
            // Without ELSE a Null branch is added, and choice ignores it. "CASE WHEN p THEN price
            // ELSE 0 END" with price Currency gives Currency.
            branches << fixed(Kind::Null);
        }
        expectWord("END");
        return node(Op::Choice, branches);
    }
    int cast()
    {
        ++i_;
        expectOp("(");
        const int x = expr();
        expectWord("AS");
        QString type;
        // Type tokens are joined with spaces. "NUMERIC(10,2)" becomes "NUMERIC ( 10 , 2 ) ", which
        // matches none of the tests and is Unknown.
        for (int depth = 0; !(depth == 0 && op(")")); ++i_) {
            if (tok().type == Tok::End)
                throw Fail();
            depth += op("(") ? 1 : op(")") ? -1 : 0;
            type += tok().text + QLatin1Char(' ');
        }
        ++i_;
        // SQLite's affinity of the type name.
        Kind k = Kind::Unknown;
        // Only the exact name CURRENCY gives Currency. INT is tested before the others, so
        // "FLOATING POINT" counts as Integer, as in SQLite's own rule order.
        if (type.trimmed() == QLatin1String("CURRENCY"))
            k = Kind::Currency;
        else if (type.contains(QLatin1String("INT")))
            k = Kind::Integer;
        else if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
                 type.contains(QLatin1String("TEXT")) || type.contains(QLatin1String("BLOB")))
            k = Kind::Other;
        else if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
                 type.contains(QLatin1String("DOUB")))
            k = Kind::Float;
        return node(Op::Cast, {x}, k);
    }

    static bool numeric(Kind k) { return k == Kind::Zero || k == Kind::Integer || k == Kind::Float; }
    // The kind of a value that is one of ks (CASE, COALESCE...).
    static Kind choice(const QList<Kind>& ks)
    {
        // Nulls are skipped and all-Null stays Null. Zero joined with Currency is Currency.
        // Numerics widen to Float when any is Float, otherwise Integer. Any other mix, such as
        // Currency with Integer, is Unknown.
        Kind r = Kind::Null;
        for (Kind k : ks) {
            if (k == Kind::Null || k == r)
                continue;
            if (r == Kind::Null)
                r = k;
            else if ((r == Kind::Currency && k == Kind::Zero) || (r == Kind::Zero && k == Kind::Currency))
                r = Kind::Currency;
            else if (numeric(r) && numeric(k))
                r = (r == Kind::Float || k == Kind::Float) ? Kind::Float : Kind::Integer;
            else
                return Kind::Unknown;
        }
        return r;
    }
    static Kind arithmetic(Op o, Kind a, Kind b)
    {
        const auto known = [](Kind k) { return numeric(k) || k == Kind::Currency || k == Kind::Null; };
        // Operands that are text or Unknown make the result Unknown, and a Null operand makes it
        // Null.
        if (!known(a) || !known(b))
            return Kind::Unknown;
        if (a == Kind::Null || b == Kind::Null)
            return Kind::Null;
        const bool ca = a == Kind::Currency, cb = b == Kind::Currency;
        const Kind plain = (a == Kind::Float || b == Kind::Float) ? Kind::Float : Kind::Integer;
        switch (o) {
        // Currency + 3 is Currency and Zero + Zero is Integer.
        case Op::Add: return ca || cb ? Kind::Currency : plain;
        // Currency * Integer is Currency, and Currency * Currency is Unknown.
        case Op::Mul: return ca && cb ? Kind::Unknown : ca || cb ? Kind::Currency : plain;
        // Currency / Currency is Float, Currency / 2 is Currency and 2 / Currency is Unknown.
        case Op::Div: return ca && cb ? Kind::Float : ca ? Kind::Currency : cb ? Kind::Unknown : plain;
        // % with a Currency operand is Unknown.
        default: return ca || cb ? Kind::Unknown : plain;
        }
    }
    Kind function(const Node& n, const QList<Kind>& refKinds) const
    {
        QList<Kind> a;
        // Every argument is evaluated before the function is looked up.
        for (int x : n.args)
            a << eval(x, refKinds);
        static const QSet<QString> keeping = {
            QStringLiteral("sum"),     QStringLiteral("total"), QStringLiteral("avg"),   QStringLiteral("min"),
            QStringLiteral("max"),     QStringLiteral("abs"),   QStringLiteral("round"), QStringLiteral("ceil"),
            QStringLiteral("ceiling"), QStringLiteral("floor"), QStringLiteral("trunc")};
        static const QSet<QString> counting = {QStringLiteral("count"), QStringLiteral("length"),
                                               QStringLiteral("instr"), QStringLiteral("sign")};
        // These functions give Integer whatever their arguments.
        if (counting.contains(n.name))
            return Kind::Integer;
        if (a.isEmpty())
            return Kind::Unknown;
        // min or max with several arguments act like choice. With one argument they fall through
        // to the keeping rule below.
        if ((n.name == QLatin1String("min") || n.name == QLatin1String("max")) && a.size() > 1)
            return choice(a);
        if (keeping.contains(n.name)) {
            // Only the first argument counts, so sum(price) and round(price, 2) stay Currency
            // while numeric arguments give Float.
            if (a[0] == Kind::Currency || a[0] == Kind::Null)
                return a[0];
            return numeric(a[0]) ? Kind::Float : Kind::Unknown;
        }
        if (n.name == QLatin1String("coalesce") || n.name == QLatin1String("ifnull"))
            return choice(a);
        // iif's kind is the choice of its two result branches; its condition is ignored.
        if (n.name == QLatin1String("iif") && a.size() == 3)
            return choice({a[1], a[2]});
        if (n.name == QLatin1String("nullif") || n.name == QLatin1String("likely") ||
            n.name == QLatin1String("unlikely") || n.name == QLatin1String("likelihood"))
            return a[0];
        return Kind::Unknown;
    }
    Kind eval(int at, const QList<Kind>& refKinds) const
    {
        const Node& n = nodes_[std::size_t(at)];
        switch (n.op) {
        case Op::Fixed: return n.kind;
        // Reference indices outside refKinds give Unknown.
        case Op::Ref: return refKinds.value(n.ref, Kind::Unknown);
        case Op::Neg: {
            const Kind k = eval(n.args[0], refKinds);
            return numeric(k) || k == Kind::Currency || k == Kind::Null ? k : Kind::Unknown;
        }
        case Op::Add:
        case Op::Mul:
        case Op::Div:
        case Op::Mod: return arithmetic(n.op, eval(n.args[0], refKinds), eval(n.args[1], refKinds));
        case Op::Func: return function(n, refKinds);
        case Op::Choice: {
            QList<Kind> ks;
            for (int x : n.args)
                ks << eval(x, refKinds);
            return choice(ks);
        }
        case Op::Cast: {
            const Kind x = eval(n.args[0], refKinds);
            // Currency survives a cast to an integer, real or unrecognised type. A cast to text
            // gives Other.
            if (x == Kind::Currency && (n.kind == Kind::Integer || n.kind == Kind::Float || n.kind == Kind::Unknown))
                return Kind::Currency;
            return n.kind;
        }
        }
        return Kind::Unknown;
    }

    const QString* text_ = nullptr;
    const std::vector<Tok>* toks_ = nullptr;
    int i_ = 0;
    int root_ = -1;
    std::vector<Node> nodes_;
    QStringList refs_;
};

// The first SELECT of a statement: its items (tokens and text) and FROM clause.
struct Select {
    struct Part {
        // The item's tokens with positions relative to text, followed by an End token.
        std::vector<Tok> toks;
        QString text;
        // The item is "*" or "t.*".
        bool star = false;
    };
    std::vector<Part> items;
    QString from;
};

std::optional<Select> firstSelect(const QString& s)
{
    const std::vector<Tok> toks = lex(s);
    const auto isWord = [&](std::size_t k, const char* w) {
        return k < toks.size() && toks[k].type == Tok::Word && toks[k].text == QLatin1String(w);
    };
    // Only text that starts with SELECT is read. WITH and VALUES statements give nullopt.
    if (!isWord(0, "SELECT"))
        return std::nullopt;
    std::size_t k = 1;
    if (isWord(k, "DISTINCT") || isWord(k, "ALL"))
        ++k;
    static const QSet<QString> ends = {QStringLiteral("WHERE"),  QStringLiteral("GROUP"),     QStringLiteral("HAVING"),
                                       QStringLiteral("WINDOW"), QStringLiteral("ORDER"),     QStringLiteral("LIMIT"),
                                       QStringLiteral("UNION"),  QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT")};
    Select out;
    const auto item = [&](std::size_t from, std::size_t end) {
        // An empty item, as in "a,,b" or a trailing comma, makes the whole select nullopt.
        if (from >= end)
            return false;
        Select::Part p;
        p.toks.assign(toks.begin() + std::ptrdiff_t(from), toks.begin() + std::ptrdiff_t(end));
        const int base = p.toks.front().pos;
        p.text = s.mid(base, p.toks.back().end - base);
        const std::size_t n = p.toks.size();
        p.star = p.toks.back().type == Tok::Op && p.toks.back().text == QLatin1String("*") &&
                 (n == 1 || (n == 3 && p.toks[1].text == QLatin1String(".")));
        Tok last;
        // The appended End lets Item's lookahead stop at the item's own end.
        last.pos = last.end = p.toks.back().end;
        p.toks.push_back(last);
        // Positions in the item's own text.
        for (Tok& t : p.toks) {
            t.pos -= base;
            t.end -= base;
        }
        out.items.push_back(std::move(p));
        return true;
    };
    // The top level of the statement from token "from": the token that ends the
    // clause (the end, ";", or one of stops), items split at commas.
    const auto clauseEnd = [&](std::size_t from, const QSet<QString>& stops, bool split) -> std::optional<std::size_t> {
        std::size_t start = from, at = from;
        // Only tokens at depth 0 split items or stop the clause. lex's End token guarantees the
        // loop stops.
        for (int depth = 0;; ++at) {
            const Tok& t = toks[at];
            const bool top = depth == 0;
            if (t.type == Tok::End || (top && t.type == Tok::Op && t.text == QLatin1String(";")))
                break;
            if (t.type == Tok::Op && t.text == QLatin1String("("))
                ++depth;
            else if (t.type == Tok::Op && t.text == QLatin1String(")"))
                --depth;
            if (!top)
                continue;
            // The FROM of "IS DISTINCT FROM" does not end the item list.
            if (t.type == Tok::Word && stops.contains(t.text) &&
                !(t.text == QLatin1String("FROM") && isWord(at - 1, "DISTINCT")))
                break;
            if (split && t.type == Tok::Op && t.text == QLatin1String(",")) {
                if (!item(start, at))
                    return std::nullopt;
                start = at + 1;
            }
        }
        // The last item runs from the last comma to the stopping token.
        if (split && !item(start, at))
            return std::nullopt;
        return at;
    };
    static const QSet<QString> listEnds = ends + QSet<QString>{QStringLiteral("FROM")};
    const std::optional<std::size_t> listEnd = clauseEnd(k, listEnds, true);
    if (!listEnd)
        return std::nullopt;
    if (isWord(*listEnd, "FROM")) {
        // With split false this never returns nullopt. The kept text includes the FROM keyword, so
        // "SELECT a FROM t WHERE x" gives "FROM t ".
        const std::size_t fromEnd = *clauseEnd(*listEnd + 1, ends, false);
        const int from = toks[*listEnd].pos;
        out.from = s.mid(from, toks[fromEnd].pos - from);
    }
    return out;
}

// The statement prepared (never run), or nullptr when it does not prepare.
sqlite3_stmt* prepared(sqlite3* h, const QString& text)
{
    const QByteArray u = text.toUtf8();
    sqlite3_stmt* st = nullptr;
    // Text holding only whitespace or comments also gives nullptr, because SQLite then returns OK
    // with no statement. The caller finalizes any statement it gets.
    if (sqlite3_prepare_v2(h, u.constData(), int(u.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    return st;
}

Kind declared(sqlite3_stmt* st, int i)
{
    // SQLite gives no declared type for an expression column, and such a column is Unknown.
    const char* decl = sqlite3_column_decltype(st, i);
    FieldType type;
    int size = 0;
    if (!decl || !sql::kindFromDecl(QString::fromUtf8(decl), type, size))
        return Kind::Unknown;
    switch (type) {
    case FieldType::Currency: return Kind::Currency;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::Bool: return Kind::Integer;
    case FieldType::Float: return Kind::Float;
    default: return Kind::Other;
    }
}

} // namespace

QList<bool> amountColumns(sqlite3* h, const QString& text, int columns)
{
    // Every column false is the answer whenever the select cannot be matched to its columns.
    const QList<bool> none(columns, false);
    const std::optional<Select> sel = firstSelect(text);
    if (!sel)
        return none;
    const QString tail = sel->from.isEmpty() ? QString() : QStringLiteral(" ") + sel->from;
    std::vector<std::optional<Item>> items;
    QStringList refs;
    QList<int> widths;
    for (const Select::Part& p : sel->items) {
        if (p.star) {
            // A star item's width comes from preparing it over the same FROM, and its columns are
            // never marked as amounts.
            sqlite3_stmt* st = prepared(h, QStringLiteral("SELECT ") + p.text + tail);
            if (!st)
                return none;
            widths << sqlite3_column_count(st);
            sqlite3_finalize(st);
            items.emplace_back();
            continue;
        }
        Item it;
        widths << 1;
        // An item the reader cannot follow still counts as one column, marked false.
        if (!it.read(p.text, p.toks)) {
            items.emplace_back();
            continue;
        }
        refs << it.refs();
        items.emplace_back(std::move(it));
    }
    int total = 0;
    for (int w : widths)
        total += w;
    // The widths must add up to columns. "SELECT *, price FROM t" on a 4-column t gives widths 4
    // and 1, so columns must be 5.
    if (total != columns)
        return none;
    // The kinds SQLite declares for the references, over the same FROM.
    QList<Kind> kinds(refs.size(), Kind::Unknown);
    if (!refs.isEmpty()) {
        // All references go into one statement in reading order. If it fails to prepare or returns
        // another column count, every reference stays Unknown.
        if (sqlite3_stmt* st = prepared(h, QStringLiteral("SELECT ") + refs.join(QStringLiteral(", ")) + tail)) {
            if (sqlite3_column_count(st) == refs.size())
                for (int i = 0; i < refs.size(); ++i)
                    kinds[i] = declared(st, i);
            sqlite3_finalize(st);
        }
    }
    QList<bool> out;
    int at = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i]) {
            for (int w = 0; w < widths[int(i)]; ++w)
                out << false;
            continue;
        }
        const int n = int(items[i]->refs().size());
        // at walks the shared refs list. Items "price*qty" and "sum(total)" take the kinds [0,2)
        // and [2,3), which match each item's own ref indices.
        out << (items[i]->kindOf(kinds.mid(at, n)) == Kind::Currency);
        at += n;
    }
    return out;
}

} // namespace eng

// Filter expression parser (recursive descent) and evaluator.
#include "engine/FilterExpr.h"

#include <algorithm>

namespace eng {

// A parse tree node: Or and And use both children, Not only a. For Cmp and IsNull an operand whose
// field number (fa, fb) is 0 or more reads that column of the row; otherwise the literal (la, lb)
// is used.
struct FilterExpr::Node {
    enum Kind { Or, And, Not, Cmp, IsNull } kind = Cmp;
    QString op; // for Cmp
    std::unique_ptr<Node> a, b;
    // operands of Cmp / IsNull: field number or literal
    int fa = -1, fb = -1;
    Value la, lb;
    bool negate = false; // IsNull: is not null
};

namespace {

// Single-quoted text becomes Str, a literal; double-quoted text becomes Ident, so "My Field" names
// a field.
struct Tok {
    enum T { End, Ident, Str, Num, LP, RP, Op } t = End;
    QString s;
};

// Precedence from loosest to tightest is or, and, not, comparison, with one token of lookahead in
// tok_; the constructor reads the first token so every rule starts with it ready.
class Parser {
public:
    Parser(const QString& text, const QList<FieldDef>& fields) : src_(text), fields_(fields) { advance(); }

    // The whole text must be consumed: "a = 1 b" fails on 'b' instead of ignoring the tail.
    std::unique_ptr<FilterExpr::Node> parse()
    {
        auto n = orExpr();
        if (tok_.t != Tok::End)
            fail(QStringLiteral("unexpected '%1'").arg(tok_.s));
        return n;
    }

private:
    [[noreturn]] void fail(const QString& why) const
    {
        throw EDatabaseError(ErrKind::General, QStringLiteral("Filter expression \"%1\": %2").arg(src_, why), {},
                             QStringLiteral("filter"));
    }

    // Skips spaces and reads one token; at the end of input tok_ stays End with empty text.
    void advance()
    {
        while (pos_ < src_.size() && src_[pos_].isSpace())
            ++pos_;
        tok_ = Tok();
        if (pos_ >= src_.size())
            return;
        const QChar c = src_[pos_];
        if (c == u'(') {
            tok_ = {Tok::LP, QStringLiteral("(")};
            ++pos_;
            return;
        }
        if (c == u')') {
            tok_ = {Tok::RP, QStringLiteral(")")};
            ++pos_;
            return;
        }
        if (c == u'\'' || c == u'"') {
            QString s;
            ++pos_;
            for (;;) {
                if (pos_ >= src_.size())
                    fail(QStringLiteral("unterminated text"));
                // A doubled quote inside quoted text stands for one quote: 'O''Brien' gives
                // O'Brien.
                if (src_[pos_] == c) {
                    if (pos_ + 1 < src_.size() && src_[pos_ + 1] == c) {
                        s += c;
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                s += src_[pos_++];
            }
            tok_ = {c == u'\'' ? Tok::Str : Tok::Ident, s};
            return;
        }
        // A bracketed name is taken verbatim up to the first ']', so names with spaces work but
        // cannot contain ']'.
        if (c == u'[') {
            const int end = src_.indexOf(u']', pos_);
            if (end < 0)
                fail(QStringLiteral("unterminated field name"));
            tok_ = {Tok::Ident, src_.mid(pos_ + 1, end - pos_ - 1)};
            pos_ = end + 1;
            return;
        }
        // Reads one- or two-character operators and normalises "!=" to "<>", so evaluation handles
        // a single spelling of not-equal; a lone '!' is an error.
        if (c == u'<' || c == u'>' || c == u'=' || c == u'!') {
            QString op(c);
            ++pos_;
            if (pos_ < src_.size() && (src_[pos_] == u'=' || (c == u'<' && src_[pos_] == u'>'))) {
                op += src_[pos_];
                ++pos_;
            }
            if (op == QLatin1String("!="))
                op = QStringLiteral("<>");
            if (op == QLatin1String("!"))
                fail(QStringLiteral("unexpected '!'"));
            tok_ = {Tok::Op, op};
            return;
        }
        // A '-' or '.' starts a number only when a digit follows, so "-3.5" is one token; the
        // digits and points that follow are taken whole.
        if (c.isDigit() || ((c == u'-' || c == u'.') && pos_ + 1 < src_.size() && src_[pos_ + 1].isDigit())) {
            int e = pos_ + 1;
            while (e < src_.size() && (src_[e].isDigit() || src_[e] == u'.'))
                ++e;
            tok_ = {Tok::Num, src_.mid(pos_, e - pos_)};
            pos_ = e;
            return;
        }
        if (c.isLetter() || c == u'_') {
            int e = pos_ + 1;
            while (e < src_.size() && (src_[e].isLetterOrNumber() || src_[e] == u'_'))
                ++e;
            tok_ = {Tok::Ident, src_.mid(pos_, e - pos_)};
            pos_ = e;
            return;
        }
        fail(QStringLiteral("unexpected '%1'").arg(c));
    }

    bool keyword(const char* kw) const
    {
        return tok_.t == Tok::Ident && tok_.s.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }

    // Builds a left-leaning chain: "a=1 or b=2 or c=3" becomes ((a=1 or b=2) or c=3).
    std::unique_ptr<FilterExpr::Node> orExpr()
    {
        auto l = andExpr();
        while (keyword("or")) {
            advance();
            auto n = std::make_unique<FilterExpr::Node>();
            n->kind = FilterExpr::Node::Or;
            n->a = std::move(l);
            n->b = andExpr();
            l = std::move(n);
        }
        return l;
    }

    std::unique_ptr<FilterExpr::Node> andExpr()
    {
        auto l = notExpr();
        while (keyword("and")) {
            advance();
            auto n = std::make_unique<FilterExpr::Node>();
            n->kind = FilterExpr::Node::And;
            n->a = std::move(l);
            n->b = notExpr();
            l = std::move(n);
        }
        return l;
    }

    // not binds tighter than and: "not a=1 and b=2" means (not a=1) and b=2; parentheses restart
    // at orExpr.
    std::unique_ptr<FilterExpr::Node> notExpr()
    {
        if (keyword("not")) {
            advance();
            auto n = std::make_unique<FilterExpr::Node>();
            n->kind = FilterExpr::Node::Not;
            n->a = notExpr();
            return n;
        }
        if (tok_.t == Tok::LP) {
            advance();
            auto n = orExpr();
            if (tok_.t != Tok::RP)
                fail(QStringLiteral("missing ')'"));
            advance();
            return n;
        }
        return comparison();
    }

    // The word null (any case) gives a null literal; any other identifier must name a field,
    // matched case-insensitively, and with duplicate names the last match wins because the loop
    // does not stop.
    void operand(int& fieldNo, Value& lit, bool quotedIsField)
    {
        if (tok_.t == Tok::Str) {
            lit = tok_.s;
        } else if (tok_.t == Tok::Num) {
            bool ok = false;
            const qint64 i = tok_.s.toLongLong(&ok);
            // A number that reads as a 64-bit integer stays Int; otherwise it is read as a double:
            // "2.5" gives 2.5.
            lit = ok ? Value(i) : Value(tok_.s.toDouble());
        } else if (tok_.t == Tok::Ident) {
            if (tok_.s.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
                lit = Value();
            } else {
                fieldNo = -1;
                for (int i = 0; i < fields_.size(); ++i)
                    if (fields_[i].name.compare(tok_.s, Qt::CaseInsensitive) == 0)
                        fieldNo = i;
                if (fieldNo < 0)
                    fail(QStringLiteral("field '%1' not found").arg(tok_.s));
            }
        } else {
            fail(tok_.t == Tok::End ? QStringLiteral("incomplete") : QStringLiteral("unexpected '%1'").arg(tok_.s));
        }
        Q_UNUSED(quotedIsField);
        advance();
    }

    std::unique_ptr<FilterExpr::Node> comparison()
    {
        auto n = std::make_unique<FilterExpr::Node>();
        operand(n->fa, n->la, true);
        // "x is null" and "x is not null" build an IsNull node and return before any operator is
        // read.
        if (keyword("is")) {
            advance();
            n->kind = FilterExpr::Node::IsNull;
            if (keyword("not")) {
                n->negate = true;
                advance();
            }
            if (!keyword("null"))
                fail(QStringLiteral("'null' expected"));
            advance();
            return n;
        }
        if (tok_.t != Tok::Op)
            fail(QStringLiteral("comparison expected"));
        n->op = tok_.s;
        advance();
        operand(n->fb, n->lb, true);
        // Literals read as the kind of the field they meet.
        if (n->fa >= 0 && n->fb < 0)
            n->lb = literalFor(n->lb, fields_[n->fa]);
        if (n->fb >= 0 && n->fa < 0)
            n->la = literalFor(n->la, fields_[n->fb]);
        return n;
    }

    // Text and Memo fields keep literals as text, so 10 against a Name field compares as "10";
    // empty text stays blank; text ending in '*' is kept for the prefix match in evalNode.
    // Everything else is coerced with size 0 so nothing is cut, and a literal that does not
    // convert is a parse error naming the field.
    Value literalFor(const Value& v, const FieldDef& f)
    {
        if (v.isNull())
            return v;
        if ((f.type == FieldType::Text || f.type == FieldType::Memo) ||
            (v.kind() == Value::Kind::Text && v.toString().isEmpty()))
            return v.kind() == Value::Kind::Text ? v : Value(v.toString());
        if (v.kind() == Value::Kind::Text && v.toString().endsWith(u'*'))
            return v;
        try {
            FieldDef g = f;
            g.size = 0;
            return coerce(v, g);
        } catch (const EDatabaseError&) {
            fail(QStringLiteral("'%1' does not fit field '%2'").arg(v.toString(), f.name));
        }
    }

    QString src_;
    const QList<FieldDef>& fields_;
    int pos_ = 0;
    Tok tok_;
};

// Null and empty text count alike as blank, both for "is null" and for comparisons.
bool blank(const Value& v)
{
    return v.isNull() || (v.kind() == Value::Kind::Text && v.toString().isEmpty());
}

// Or and And short-circuit. With a blank operand, = holds only when both are blank and <> only
// when exactly one is, and ordering operators are false: Name = '' matches null and empty names
// alike.
bool evalNode(const FilterExpr::Node& n, const QList<Value>& row)
{
    using N = FilterExpr::Node;
    switch (n.kind) {
    case N::Or: return evalNode(*n.a, row) || evalNode(*n.b, row);
    case N::And: return evalNode(*n.a, row) && evalNode(*n.b, row);
    case N::Not: return !evalNode(*n.a, row);
    case N::IsNull: {
        const Value& v = n.fa >= 0 ? row.at(n.fa) : n.la;
        return blank(v) != n.negate;
    }
    case N::Cmp: break;
    }
    const Value& a = n.fa >= 0 ? row.at(n.fa) : n.la;
    const Value& b = n.fb >= 0 ? row.at(n.fb) : n.lb;
    const bool ba = blank(a), bb = blank(b);
    if (ba || bb) {
        if (n.op == QLatin1String("="))
            return ba && bb;
        if (n.op == QLatin1String("<>"))
            return ba != bb;
        return false;
    }
    // Only a literal right operand ending in '*' with = does a prefix match, case-sensitive and on
    // text: Name = 'Ab*' matches "Abc" but not "abc".
    if (n.op == QLatin1String("=") && b.kind() == Value::Kind::Text && n.fb < 0 && b.toString().endsWith(u'*'))
        return a.toString().startsWith(b.toString().chopped(1));
    const int c = compareValues(a, b);
    if (n.op == QLatin1String("="))
        return c == 0;
    if (n.op == QLatin1String("<>"))
        return c != 0;
    if (n.op == QLatin1String("<"))
        return c < 0;
    if (n.op == QLatin1String(">"))
        return c > 0;
    if (n.op == QLatin1String("<="))
        return c <= 0;
    return c >= 0;
}

} // namespace

namespace {
// Returns the highest field number the tree reads, or -1 when it reads only literals.
int lastFieldOf(const FilterExpr::Node* n)
{
    if (!n)
        return -1;
    return std::max({n->fa, n->fb, lastFieldOf(n->a.get()), lastFieldOf(n->b.get())});
}
} // namespace

// Parse errors surface from here as EDatabaseError(General) quoting the filter text.
FilterExpr::FilterExpr(const QString& text, const QList<FieldDef>& fields)
{
    Parser p(text, fields);
    root_ = p.parse();
    lastField_ = lastFieldOf(root_.get());
}

FilterExpr::~FilterExpr() = default;

bool FilterExpr::matches(const QList<Value>& row) const
{
    return !root_ || evalNode(*root_, row);
}

} // namespace eng

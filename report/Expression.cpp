/*
 * Turns expression text into an immutable tree of ExprNode and evaluates that tree against an
 * EvalContext. tokenize splits the text into tokens and always ends the list with an End token.
 * Parser is a recursive-descent parser with one method per precedence level, from parseOr down to
 * parsePrimary. evaluateNode walks the tree: operators go through binaryOp, which either compares
 * with compareValues or computes with arith, and calls go through callBuiltin before falling back
 * to the context's user function. parseMemoText cuts memo text at bracketed parts and parses each
 * one, and a thread-local counter limits how deeply user-function text results are evaluated
 * again.
 */
#include "report/Expression.h"

#include "platform/Format.h"

#include <QDateTime>
#include <QScopeGuard>
#include <cmath>

namespace nrv::report {

namespace {

// One lexical unit. pos and end are offsets into the source text, so the parser can quote the
// unparsed rest in errors and cut out the source text of each call argument. The final End token
// has empty text, and both offsets equal the source length.
struct Token {
    enum class Kind { End, Number, Text, Ident, Quoted, Op };
    Kind kind = Kind::End;
    QString text; // identifier, operator, text content
    // Set only for Number tokens: an Int when the digits fit a 64-bit integer, otherwise a Float.
    Value number;
    int pos = 0; // offset in the source
    int end = 0;
};

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == u'_';
}
bool isIdentPart(QChar c)
{
    // '#' is accepted only after the first character, so PAGE# is one identifier, while a leading
    // '#' is rejected as an unexpected character.
    return c.isLetterOrNumber() || c == u'_' || c == u'#';
}

// Skips whitespace and always appends the End token, so the parser can look at cur() without its
// own bounds checks. An unknown character or a missing closing quote throws EReportError, and the
// message quotes the whole source.
std::vector<Token> tokenize(const QString& s)
{
    std::vector<Token> out;
    int i = 0;
    const int n = s.size();
    auto fail = [&](const QString& why) {
        throw EReportError(QStringLiteral("Expresión incorrecta «%1»: %2").arg(s, why));
    };
    while (i < n) {
        QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.pos = i;
        if (c.isDigit()) {
            int j = i;
            while (j < n && s[j].isDigit())
                ++j;
            bool isFloat = false;
            // A dot is a decimal point only when a digit follows it. So '3.' lexes as the number 3
            // followed by the operator '.', and '.5' lexes as the operator '.' followed by 5.
            if (j + 1 < n && s[j] == u'.' && s[j + 1].isDigit()) {
                isFloat = true;
                ++j;
                while (j < n && s[j].isDigit())
                    ++j;
            }
            QString lit = s.mid(i, j - i);
            t.kind = Token::Kind::Number;
            if (isFloat) {
                t.number = Value(lit.toDouble());
            } else {
                bool ok = false;
                qlonglong v = lit.toLongLong(&ok);
                // Digits that overflow a 64-bit integer, e.g. twenty nines, become a double
                // instead of failing.
                t.number = ok ? Value(std::int64_t(v)) : Value(lit.toDouble());
            }
            i = j;
        } else if (c == u'\'') {
            QString text;
            int j = i + 1;
            bool closed = false;
            while (j < n) {
                if (s[j] == u'\'') {
                    // A doubled quote inside a text stands for one quote, so 'it''s' yields it's.
                    if (j + 1 < n && s[j + 1] == u'\'') {
                        text += u'\'';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                text += s[j++];
            }
            if (!closed)
                fail(QStringLiteral("falta la comilla de cierre"));
            t.kind = Token::Kind::Text;
            t.text = text;
            i = j;
        } else if (c == u'"') {
            // A double-quoted name has no escape: it runs to the next double quote, so the name
            // itself cannot contain one.
            int j = s.indexOf(u'"', i + 1);
            if (j < 0)
                fail(QStringLiteral("falta la comilla de cierre"));
            t.kind = Token::Kind::Quoted;
            t.text = s.mid(i + 1, j - i - 1);
            i = j + 1;
        } else if (isIdentStart(c)) {
            int j = i;
            while (j < n && isIdentPart(s[j]))
                ++j;
            t.kind = Token::Kind::Ident;
            t.text = s.mid(i, j - i);
            i = j;
        } else {
            // Two-character operators are tried first, so '<=' is one token rather than '<'
            // followed by '='.
            static const QString two[] = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">=")};
            t.kind = Token::Kind::Op;
            bool matched = false;
            for (const QString& op : two) {
                if (s.mid(i, 2) == op) {
                    t.text = op;
                    i += 2;
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                if (QStringLiteral("+-*/=<>(),.").contains(c)) {
                    t.text = QString(c);
                    ++i;
                } else {
                    fail(QStringLiteral("carácter inesperado '%1'").arg(c));
                }
            }
        }
        t.end = i;
        out.push_back(t);
    }
    Token e;
    e.pos = e.end = n;
    out.push_back(e);
    return out;
}

using NodeP = std::shared_ptr<const ExprNode>;

class Parser {
public:
    // Tokenizes the whole text in the constructor, so lexical errors are thrown before any parsing
    // starts.
    explicit Parser(const QString& s) : src_(s), toks_(tokenize(s)) {}

    // The whole input must be consumed. Leftover tokens, as in '1 2', throw with the unparsed tail
    // cut from src_ at the current token's offset.
    NodeP parseAll()
    {
        NodeP n = parseOr();
        if (cur().kind != Token::Kind::End)
            fail(QStringLiteral("sobra «%1»").arg(src_.mid(cur().pos)));
        return n;
    }

private:
    // pos_ never moves past the End token, because the parser consumes only tokens it has matched.
    // This index therefore stays in range.
    const Token& cur() const { return toks_[pos_]; }
    bool isKeyword(const char* kw) const
    {
        // Keywords are ordinary Ident tokens matched without regard to case, so AND, And and and
        // are all the same keyword.
        return cur().kind == Token::Kind::Ident && cur().text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    bool isOp(const char* op) const { return cur().kind == Token::Kind::Op && cur().text == QLatin1String(op); }
    [[noreturn]] void fail(const QString& why) const
    {
        throw EReportError(QStringLiteral("Expresión incorrecta «%1»: %2").arg(src_, why));
    }
    void expectOp(const char* op)
    {
        if (!isOp(op))
            fail(QStringLiteral("se esperaba «%1»").arg(QLatin1String(op)));
        ++pos_;
    }

    static NodeP binary(const QString& op, NodeP l, NodeP r)
    {
        auto n = std::make_shared<ExprNode>();
        n->type = ExprNode::Type::Binary;
        n->op = op;
        n->args = {std::move(l), std::move(r)};
        return n;
    }
    static NodeP unary(const QString& op, NodeP a)
    {
        auto n = std::make_shared<ExprNode>();
        n->type = ExprNode::Type::Unary;
        n->op = op;
        n->args = {std::move(a)};
        return n;
    }

    // The loop builds left-associative chains: 'a or b or c' becomes (a or b) or c.
    NodeP parseOr()
    {
        NodeP l = parseAnd();
        while (isKeyword("or")) {
            ++pos_;
            l = binary(QStringLiteral("or"), l, parseAnd());
        }
        return l;
    }
    NodeP parseAnd()
    {
        NodeP l = parseNot();
        while (isKeyword("and")) {
            ++pos_;
            l = binary(QStringLiteral("and"), l, parseNot());
        }
        return l;
    }
    NodeP parseNot()
    {
        if (isKeyword("not")) {
            ++pos_;
            // not binds looser than comparison, so 'not a = b' means not (a = b), and 'not not x'
            // nests.
            return unary(QStringLiteral("not"), parseNot());
        }
        return parseCompare();
    }
    NodeP parseCompare()
    {
        NodeP l = parseAdd();
        // Only one comparison is taken per level. In 'a = b = c' the second '= c' is left over,
        // and parseAll reports it.
        for (const char* op : {"=", "<>", "<=", ">=", "<", ">"}) {
            if (isOp(op)) {
                ++pos_;
                return binary(QLatin1String(op), l, parseAdd());
            }
        }
        return l;
    }
    NodeP parseAdd()
    {
        NodeP l = parseMul();
        // Left-associative: 10 - 3 - 2 is (10 - 3) - 2 = 5.
        while (isOp("+") || isOp("-")) {
            QString op = cur().text;
            ++pos_;
            l = binary(op, l, parseMul());
        }
        return l;
    }
    NodeP parseMul()
    {
        NodeP l = parseUnary();
        for (;;) {
            QString op;
            // div and mod are keywords at the same level as * and /, so '7 div 2 * 3' is (7 div 2)
            // * 3 = 9.
            if (isOp("*") || isOp("/"))
                op = cur().text;
            else if (isKeyword("div"))
                op = QStringLiteral("div");
            else if (isKeyword("mod"))
                op = QStringLiteral("mod");
            else
                return l;
            ++pos_;
            l = binary(op, l, parseUnary());
        }
    }
    NodeP parseUnary()
    {
        // Unary minus binds tighter than *, so -2 * 3 parses as (-2) * 3. A leading '+' is dropped
        // without making a node.
        if (isOp("-")) {
            ++pos_;
            return unary(QStringLiteral("-"), parseUnary());
        }
        if (isOp("+")) {
            ++pos_;
            return parseUnary();
        }
        return parsePrimary();
    }
    // Dispatches on the current token. Numbers and texts become literals, '(' opens a nested
    // expression, a double-quoted name becomes an identifier, and an identifier becomes a call, a
    // dataset field or a bare variable depending on the token after it.
    NodeP parsePrimary()
    {
        const Token t = cur();
        switch (t.kind) {
        case Token::Kind::Number:
        case Token::Kind::Text: {
            ++pos_;
            auto n = std::make_shared<ExprNode>();
            n->type = ExprNode::Type::Literal;
            n->literal = t.kind == Token::Kind::Number ? t.number : Value(t.text);
            return n;
        }
        case Token::Kind::Op:
            if (t.text == QLatin1String("(")) {
                ++pos_;
                NodeP n = parseOr();
                expectOp(")");
                return n;
            }
            fail(QStringLiteral("se esperaba un valor en lugar de «%1»").arg(t.text));
        // A double-quoted name standing alone is a variable, so "Grand total" reads the variable
        // whose name contains a space.
        case Token::Kind::Quoted: {
            ++pos_;
            auto n = std::make_shared<ExprNode>();
            n->type = ExprNode::Type::Ident;
            n->name = t.text;
            return n;
        }
        case Token::Kind::Ident: {
            ++pos_;
            if (isOp("(")) {
                ++pos_;
                auto n = std::make_shared<ExprNode>();
                n->type = ExprNode::Type::Call;
                // Call names are upper-cased here, so callBuiltin and isAggregate compare against
                // fixed upper-case names whatever case the template uses.
                n->name = t.text.toUpper();
                if (!isOp(")")) {
                    for (;;) {
                        // Each argument's text runs from the start of its first token to the end
                        // of the last token consumed, and is then trimmed. For f(a + 1, 'x') the
                        // texts are a + 1 and 'x', quotes included, and user functions receive
                        // these texts.
                        int start = cur().pos;
                        n->args.push_back(parseOr());
                        int end = toks_[pos_ - 1].end;
                        n->argTexts << src_.mid(start, end - start).trimmed();
                        if (isOp(",")) {
                            ++pos_;
                            continue;
                        }
                        break;
                    }
                }
                expectOp(")");
                return n;
            }
            // ds.Field or ds."Field name". The dataset part keeps its case as written; only call
            // names are upper-cased.
            if (isOp(".")) {
                ++pos_;
                if (cur().kind != Token::Kind::Ident && cur().kind != Token::Kind::Quoted)
                    fail(QStringLiteral("se esperaba un campo tras «%1.»").arg(t.text));
                auto n = std::make_shared<ExprNode>();
                n->type = ExprNode::Type::Field;
                n->name = t.text;
                n->field = cur().text;
                ++pos_;
                return n;
            }
            auto n = std::make_shared<ExprNode>();
            n->type = ExprNode::Type::Ident;
            n->name = t.text;
            return n;
        }
        case Token::Kind::End: break;
        }
        // Reached only when an End token sits where a value is needed, e.g. in '1 +' or '()'.
        fail(QStringLiteral("expresión incompleta"));
    }

    QString src_;
    std::vector<Token> toks_;
    std::size_t pos_ = 0;
};

// Arithmetic ----------------------------------------------------------------

enum class NumKind { Int, Money, Float };

// Picks the arithmetic kind of a pair. Float wins over everything, then Money; any other kind
// counts as Int. E.g. Int 2 with Money gives Money, and the text '2.5' with Int 1 gives Float.
NumKind numKind(const Value& a, const Value& b)
{
    auto k = [](const Value& v) {
        switch (v.kind()) {
        case Value::Kind::Float: return NumKind::Float;
        case Value::Kind::Money: return NumKind::Money;
        case Value::Kind::Text: {
            // A text operand counts as a float unless it reads as a whole number.
            QString s = v.toString().trimmed();
            bool ok = false;
            s.toLongLong(&ok);
            return ok ? NumKind::Int : NumKind::Float;
        }
        default: return NumKind::Int;
        }
    };
    NumKind ka = k(a), kb = k(b);
    if (ka == NumKind::Float || kb == NumKind::Float)
        return NumKind::Float;
    if (ka == NumKind::Money || kb == NumKind::Money)
        return NumKind::Money;
    return NumKind::Int;
}

[[noreturn]] void divisionByZero()
{
    throw EReportError(QStringLiteral("División por cero"));
}

bool isDateKind(const Value& v)
{
    return v.kind() == Value::Kind::Date || v.kind() == Value::Kind::DateTime;
}

// The cases are tried in order, and the first match decides: text joining for '+', a date plus or
// minus days, the difference of two dates, integer div and mod, '/', and finally +, - and * in the
// pair's common kind.
Value arith(const QString& op, const Value& a, const Value& b)
{
    if (op == QLatin1String("+") && (a.isText() || b.isText()))
        return Value(a.toString() + b.toString());
    if ((op == QLatin1String("+") || op == QLatin1String("-")) && a.kind() == Value::Kind::Date && b.isNumeric())
        return Value(a.toDate().addDays(op == QLatin1String("+") ? b.toInt() : -b.toInt()));
    if (op == QLatin1String("-") && a.kind() == Value::Kind::Date && b.kind() == Value::Kind::Date)
        return Value(std::int64_t(b.toDate().daysTo(a.toDate())));
    if (op == QLatin1String("div") || op == QLatin1String("mod")) {
        // div and mod truncate toward zero on toInt of both sides, as C++ integer division does: 7
        // div 2 = 3, -7 mod 2 = -1.
        std::int64_t x = a.toInt(), y = b.toInt();
        if (y == 0)
            divisionByZero();
        return Value(op == QLatin1String("div") ? x / y : x % y);
    }
    NumKind k = numKind(a, b);
    // '/' never yields an Int. Money over Money stays Money, and every other pair is divided as
    // doubles, so 7 / 2 = 3.5.
    if (op == QLatin1String("/")) {
        if (k == NumKind::Money) {
            if (b.toCurrency().raw() == 0)
                divisionByZero();
            return Value(a.toCurrency() / b.toCurrency());
        }
        if (b.toDouble() == 0.0)
            divisionByZero();
        return Value(a.toDouble() / b.toDouble());
    }
    switch (k) {
    case NumKind::Int: {
        std::int64_t x = a.toInt(), y = b.toInt();
        if (op == QLatin1String("+"))
            return Value(x + y);
        if (op == QLatin1String("-"))
            return Value(x - y);
        return Value(x * y);
    }
    case NumKind::Money: {
        Currency x = a.toCurrency(), y = b.toCurrency();
        if (op == QLatin1String("+"))
            return Value(x + y);
        if (op == QLatin1String("-"))
            return Value(x - y);
        return Value(x * y);
    }
    case NumKind::Float: {
        double x = a.toDouble(), y = b.toDouble();
        if (op == QLatin1String("+"))
            return Value(x + y);
        if (op == QLatin1String("-"))
            return Value(x - y);
        return Value(x * y);
    }
    }
    return {};
}

bool readsAsNumber(const Value& v)
{
    if (v.isNumeric())
        return true;
    if (!v.isText())
        return false;
    QString s = v.toString().trimmed();
    if (s.isEmpty())
        return false;
    double d = 0;
    if (nrv::TryStrToFloat(s, d))
        return true;
    bool ok = false;
    s.toDouble(&ok);
    return ok;
}

// Texts compare as texts; a text against a number compares as a number when
// it reads as one; null is "" against a text and 0 against a number.
int compareValues(const Value& a, const Value& b)
{
    // A date or date-time on either side makes both sides compare through toDateTime, whatever the
    // other side's kind.
    if (isDateKind(a) || isDateKind(b)) {
        QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    bool textual = false;
    // A text against a non-text compares as text when the other side is null or the text does not
    // read as a number. So '10' against 9 compares as numbers (greater), but 'abc' against 9
    // compares the texts abc and 9.
    if (a.isText() && b.isText())
        textual = true;
    else if (a.isText())
        textual = b.isNull() || !readsAsNumber(a);
    else if (b.isText())
        textual = a.isNull() || !readsAsNumber(b);
    if (textual) {
        // QString::compare is case-sensitive by default and compares UTF-16 code units, so 'B'
        // sorts before 'a'.
        int c = a.toString().compare(b.toString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    switch (numKind(a, b)) {
    case NumKind::Int: {
        std::int64_t x = a.toInt(), y = b.toInt();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case NumKind::Money: {
        Currency x = a.toCurrency(), y = b.toCurrency();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case NumKind::Float: {
        double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    }
    return 0;
}

// How many user-function text results are currently being evaluated again on this thread. Because
// it is thread_local, evaluations on different threads each have their own limit.
thread_local int reevalDepth = 0;

void needArgs(const ExprNode& n, int min, int max)
{
    int c = int(n.args.size());
    if (c < min || c > max)
        throw EReportError(QStringLiteral("Número de argumentos incorrecto en %1").arg(n.name));
}

// Sets known to false only for names that are neither built in nor aggregates; evaluateNode then
// asks the user function. Arguments are evaluated lazily through arg, so a builtin evaluates only
// the arguments it uses.
Value callBuiltin(const ExprNode& n, EvalContext& ctx, bool& known)
{
    known = true;
    const QString& f = n.name;
    auto arg = [&](int i) { return Expression::evaluateNode(*n.args[std::size_t(i)], ctx); };
    if (f == QLatin1String("IF")) {
        needArgs(n, 2, 3);
        if (arg(0).toBool())
            return arg(1);
        // IF without an else branch yields an empty text when the condition is false.
        return n.args.size() > 2 ? arg(2) : Value(QString());
    }
    if (f == QLatin1String("STR")) {
        needArgs(n, 1, 1);
        return Value(arg(0).toString());
    }
    if (f == QLatin1String("COPY")) {
        needArgs(n, 2, 3);
        QString s = arg(0).toString();
        std::int64_t from = arg(1).toInt();
        // A from below 1 counts as 1, and a negative count or a start past the end yields an empty
        // text. COPY('abcdef', 2, 3) takes mid(1, 3) = bcd; without a count the copy runs to the
        // end.
        std::int64_t count = n.args.size() > 2 ? arg(2).toInt() : s.size();
        if (from < 1)
            from = 1;
        if (count < 0 || from > s.size())
            return Value(QString());
        return Value(s.mid(int(from - 1), int(std::min<std::int64_t>(count, s.size()))));
    }
    if (f == QLatin1String("LENGTH")) {
        needArgs(n, 1, 1);
        return Value(std::int64_t(arg(0).toString().size()));
    }
    if (f == QLatin1String("UPPERCASE")) {
        needArgs(n, 1, 1);
        return Value(nrv::AnsiUpperCase(arg(0).toString()));
    }
    if (f == QLatin1String("LOWERCASE")) {
        needArgs(n, 1, 1);
        return Value(arg(0).toString().toLower());
    }
    if (f == QLatin1String("TRIM")) {
        needArgs(n, 1, 1);
        return Value(nrv::Trim(arg(0).toString()));
    }
    if (f == QLatin1String("INT")) {
        needArgs(n, 1, 1);
        Value v = arg(0);
        // Money is truncated to zero decimals and divided by Currency::Scale to give an Int. Int
        // and Bool go through toInt. Anything else is truncated toward zero as a double, so
        // INT(-2.7) is -2.
        if (v.kind() == Value::Kind::Money)
            return Value(v.toCurrency().truncated(0).raw() / Currency::Scale);
        if (v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Bool)
            return Value(v.toInt());
        return Value(std::int64_t(std::trunc(v.toDouble())));
    }
    if (f == QLatin1String("ROUND")) {
        needArgs(n, 1, 1);
        return Value(arg(0).toInt());
    }
    if (f == QLatin1String("FORMATFLOAT")) {
        needArgs(n, 2, 2);
        QString pic = arg(0).toString();
        Value v = arg(1);
        if (v.kind() == Value::Kind::Money)
            return Value(nrv::FormatCurr(pic, v.toCurrency()));
        return Value(nrv::FormatFloat(pic, v.toDouble()));
    }
    if (f == QLatin1String("FORMATDATETIME")) {
        needArgs(n, 2, 2);
        return Value(nrv::FormatDateTime(arg(0).toString(), arg(1).toDateTime()));
    }
    // DATE, TIME and NOW take no arguments; the context answers them as variables with those
    // names.
    if (f == QLatin1String("DATE") || f == QLatin1String("TIME") || f == QLatin1String("NOW")) {
        needArgs(n, 0, 0);
        return ctx.variable(f);
    }
    // Aggregates are checked after every builtin, and the context supplies their value for the
    // current band.
    if (n.isAggregate())
        return ctx.aggregate(n);
    known = false;
    return {};
}

} // namespace

// The six comparisons yield a Bool from compareValues. Every other operator goes to arith, which
// throws EReportError on division by zero.
Value binaryOp(const QString& op, const Value& a, const Value& b)
{
    if (op == QLatin1String("="))
        return Value(compareValues(a, b) == 0);
    if (op == QLatin1String("<>"))
        return Value(compareValues(a, b) != 0);
    if (op == QLatin1String("<"))
        return Value(compareValues(a, b) < 0);
    if (op == QLatin1String(">"))
        return Value(compareValues(a, b) > 0);
    if (op == QLatin1String("<="))
        return Value(compareValues(a, b) <= 0);
    if (op == QLatin1String(">="))
        return Value(compareValues(a, b) >= 0);
    return arith(op, a, b);
}

bool ExprNode::isAggregate() const
{
    if (type != Type::Call)
        return false;
    return name == QLatin1String("SUM") || name == QLatin1String("COUNT") || name == QLatin1String("MIN") ||
           name == QLatin1String("MAX") || name == QLatin1String("AVG");
}

Expression Expression::parse(const QString& text)
{
    Expression e;
    e.text_ = text;
    // Blank or whitespace-only text gives an expression with no root. isEmpty reports it, and
    // evaluate turns it into an empty text. The source text is kept in either case.
    if (text.trimmed().isEmpty())
        return e;
    Parser p(text);
    e.root_ = p.parseAll();
    return e;
}

Value Expression::evaluate(const QString& text, EvalContext& ctx)
{
    return parse(text).evaluate(ctx);
}

Value Expression::evaluate(EvalContext& ctx) const
{
    if (!root_)
        return Value(QString());
    return evaluateNode(*root_, ctx);
}

Value Expression::evaluateNode(const ExprNode& n, EvalContext& ctx)
{
    switch (n.type) {
    case ExprNode::Type::Literal: return n.literal;
    case ExprNode::Type::Ident: return ctx.variable(n.name);
    case ExprNode::Type::Field: return ctx.field(n.name, n.field);
    case ExprNode::Type::Unary: {
        Value a = evaluateNode(*n.args[0], ctx);
        if (n.op == QLatin1String("not"))
            return Value(!a.toBool());
        switch (a.kind()) {
        case Value::Kind::Money: return Value(-a.toCurrency());
        case Value::Kind::Float: return Value(-a.toDouble());
        case Value::Kind::Text: {
            // A negated text becomes a double unless it reads as a whole number, in which case it
            // becomes an Int. Pairing it with Value(0) reuses numKind's rule for texts.
            NumKind k = numKind(a, Value(0));
            return k == NumKind::Float ? Value(-a.toDouble()) : Value(-a.toInt());
        }
        default: return Value(-a.toInt());
        }
    }
    case ExprNode::Type::Binary: {
        // and and or short-circuit: the right side is evaluated only when the left side does not
        // decide. The result is always a Bool.
        if (n.op == QLatin1String("and")) {
            if (!evaluateNode(*n.args[0], ctx).toBool())
                return Value(false);
            return Value(evaluateNode(*n.args[1], ctx).toBool());
        }
        if (n.op == QLatin1String("or")) {
            if (evaluateNode(*n.args[0], ctx).toBool())
                return Value(true);
            return Value(evaluateNode(*n.args[1], ctx).toBool());
        }
        Value a = evaluateNode(*n.args[0], ctx);
        Value b = evaluateNode(*n.args[1], ctx);
        return binaryOp(n.op, a, b);
    }
    case ExprNode::Type::Call: {
        bool known = false;
        // A builtin wins over a user function of the same name. A non-text result from the user
        // function is returned as it is.
        Value v = callBuiltin(n, ctx, known);
        if (known)
            return v;
        Value r = ctx.userFunction(n.name, n.argTexts);
        if (!r.isText())
            return r;
        // Evaluation stops after 16 nested re-evaluations, so a user function whose text result
        // calls it again throws instead of recursing without end.
        if (reevalDepth >= 16)
            throw EReportError(QStringLiteral("Demasiadas evaluaciones anidadas en %1").arg(n.name));
        Expression e;
        // Only the parse is caught here. An EReportError thrown while evaluating the reparsed text
        // still propagates to the caller.
        try {
            e = parse(r.toString());
        } catch (const EReportError&) {
            return r;
        }
        ++reevalDepth;
        // The guard lowers the depth even when evaluation throws, so a failure does not leave the
        // counter raised for later evaluations on this thread.
        const auto guard = qScopeGuard([] { --reevalDepth; });
        return e.evaluate(ctx);
    }
    }
    return {};
}

// Walks the tree depth-first with an explicit stack. Children are pushed in reverse so they come
// off left to right. For SUM(a) + COUNT(b) the result lists SUM and then COUNT.
std::vector<const ExprNode*> Expression::aggregates() const
{
    std::vector<const ExprNode*> out;
    std::vector<const ExprNode*> stack;
    if (root_)
        stack.push_back(root_.get());
    while (!stack.empty()) {
        const ExprNode* n = stack.back();
        stack.pop_back();
        if (n->isAggregate()) {
            out.push_back(n);
            continue; // an aggregate inside an aggregate's argument is evaluated per row
        }
        for (auto it = n->args.rbegin(); it != n->args.rend(); ++it)
            stack.push_back(it->get());
    }
    return out;
}

// Collects literal characters until a '[', then looks for the matching ']' with a depth counter
// that ignores brackets inside single-quoted texts. A literal run becomes a part only when it is
// not empty. 'Total: [SUM(x)]!' gives a literal Total: , the expression SUM(x), and the literal !.
std::vector<MemoPart> parseMemoText(const QString& text)
{
    std::vector<MemoPart> parts;
    QString literal;
    const int n = text.size();
    int i = 0;
    while (i < n) {
        if (text[i] != u'[') {
            literal += text[i++];
            continue;
        }
        // Find the matching "]", skipping quoted texts and nested brackets.
        int depth = 0;
        int j = i;
        bool inQuote = false;
        int close = -1;
        for (; j < n; ++j) {
            QChar c = text[j];
            if (inQuote) {
                // A doubled quote closes the quote and opens it again at once, so brackets after
                // an escaped quote are still skipped.
                if (c == u'\'')
                    inQuote = false;
                continue;
            }
            if (c == u'\'')
                inQuote = true;
            else if (c == u'[')
                ++depth;
            else if (c == u']' && --depth == 0) {
                close = j;
                break;
            }
        }
        // With no matching ']', everything from the '[' to the end stays literal, and the scan
        // stops.
        if (close < 0) {
            literal += text.mid(i);
            break;
        }
        if (!literal.isEmpty()) {
            parts.push_back({false, literal, {}});
            literal.clear();
        }
        MemoPart p;
        p.isExpression = true;
        p.text = text.mid(i + 1, close - i - 1);
        // Each bracket is parsed at once, so a syntax error in any of them throws EReportError out
        // of parseMemoText.
        p.expr = Expression::parse(p.text);
        parts.push_back(std::move(p));
        i = close + 1;
    }
    if (!literal.isEmpty())
        parts.push_back({false, literal, {}});
    return parts;
}

} // namespace nrv::report

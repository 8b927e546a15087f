// Report expressions: the little language inside the "[...]" of a memo and
// in group conditions.
//
//   numbers (12, 3.5), 'texts' ('' is a quote), identifiers (PAGE#, MES),
//   dataset fields (ds.Field, ds."Field name"), + - * / div mod,
//   = <> < > <= >=, and or not, parentheses, function calls f(a, b, ...).
// Precedence, loosest first: or, and, not, comparison, + -, * / div mod,
// unary minus. "+" joins texts when either side is a text.
//
// Built-in functions: IF(c, a, b) (only the chosen branch is evaluated),
// STR, COPY(s, from, count) (1-based), LENGTH, UPPERCASE, LOWERCASE, TRIM,
// INT, ROUND, FORMATFLOAT(picture, v), FORMATDATETIME(picture, d), DATE,
// TIME, NOW, and the aggregates SUM, COUNT, MIN, MAX, AVG, which the
// context answers. Any other function goes to the context's user function,
// which gets the argument texts unevaluated; a text result is parsed and
// evaluated again (so "'abc'" yields abc and "345" the number 345), a text
// that does not parse is used as it stands.
//
// A parsed expression is immutable and may be evaluated any number of times.
#pragma once

#include "platform/Exceptions.h"
#include "report/Value.h"
#include "report/nrv_report_export.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace nrv::report {

// Errors of templates and expressions (bad syntax, unknown function, bad
// template bytes); the message is for the user.
class NRV_REPORT_EXPORT EReportError : public nrv::Exception {
public:
    using Exception::Exception;
};

struct ExprNode {
    enum class Type { Literal, Ident, Field, Unary, Binary, Call };
    Type type = Type::Literal;
    Value literal;                                     // Literal
    QString name;                                      // Ident, Call (upper case), Field: dataset
    QString field;                                     // Field
    QString op;                                        // Unary, Binary: "-", "not", "+", "div", "<=", ...
    std::vector<std::shared_ptr<const ExprNode>> args; // operands or call arguments
    QStringList argTexts;                              // Call: the source text of each argument

    bool isAggregate() const; // a call of SUM, COUNT, MIN, MAX or AVG
};

// What an expression needs from the report that evaluates it.
class EvalContext {
public:
    virtual ~EvalContext() = default;
    // A bare identifier, as written.
    virtual Value variable(const QString& name) = 0;
    // ds.field.
    virtual Value field(const QString& dataset, const QString& field) = 0;
    // A call of SUM/COUNT/MIN/MAX/AVG: its value in the current band.
    virtual Value aggregate(const ExprNode& call) = 0;
    // A function that is not built in; name upper case. Throws EReportError
    // when nobody knows it.
    virtual Value userFunction(const QString& name, const QStringList& argTexts) = 0;
};

class Expression {
public:
    Expression() = default;
    // Throws EReportError on a syntax error.
    static Expression parse(const QString& text);
    // parse(text).evaluate(ctx).
    static Value evaluate(const QString& text, EvalContext& ctx);

    Value evaluate(EvalContext& ctx) const;
    // Evaluates a node of this or another expression in ctx.
    static Value evaluateNode(const ExprNode& node, EvalContext& ctx);

    const QString& text() const { return text_; }
    bool isEmpty() const { return !root_; }
    const ExprNode* root() const { return root_.get(); }
    // Every aggregate call in the expression, outermost first.
    std::vector<const ExprNode*> aggregates() const;

private:
    QString text_;
    std::shared_ptr<const ExprNode> root_;
};

// The value of a binary operator ("+", "-", "*", "/", "div", "mod", "=",
// "<>", "<", ">", "<=", ">=") on two values, as expressions compute it.
// Throws EReportError on division by zero.
Value binaryOp(const QString& op, const Value& a, const Value& b);

// Memo text split into literal parts and "[expression]" parts. A "[" that
// has no matching "]" is literal text; brackets inside quoted texts and
// nested brackets are part of the expression.
struct MemoPart {
    bool isExpression = false;
    QString text; // literal text, or the expression's source
    Expression expr;
};
NRV_REPORT_EXPORT std::vector<MemoPart> parseMemoText(const QString& text);

} // namespace nrv::report

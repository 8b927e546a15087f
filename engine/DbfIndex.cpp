/*
 * Compiles index keys over a table's fields and evaluates them per record, and keeps a table's
 * list of tags in a JSON file beside it. A DbfKey is built either from an expression or from a
 * list of field names. An expression is parsed by a recursive-descent parser that fixes each
 * node's result kind ('T', 'N' or 'D') at parse time and refuses mixed kinds, so evaluation never
 * checks kinds again. keyOf then gives one value per key part. DbfTags finds the tag file by a
 * case-insensitive name match, loads it (a file not starting with '{' yields no tags), and saves
 * it in one step, setting the table's header index flag after a write and clearing it when the
 * file is removed.
 */
#include "engine/DbfIndex.h"

#include "engine/DatabaseError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>

namespace eng {

// ---- key expressions ----

struct DbfKey::Node {
    // kind picks the branch of eval; type is the result kind, set by the parser and relied on by
    // eval instead of the values' own kinds.
    enum Kind { Field, Number, Text, Concat, Add, Upper, Dtos, Str, Substr } kind = Text;
    char type = 'T'; // result: 'T' text, 'N' number, 'D' date
    int field = -1;
    // A text field's value is padded or cut to this width, so every key built from one field has
    // the same length.
    int width = 0; // text width of a text field
    double number = 0;
    QString text;
    std::vector<std::unique_ptr<Node>> args;

    Value eval(const QList<Value>& rec) const;
};

namespace {

// Raises a General error naming the expression; being noreturn lets parser branches end without
// returning a node.
[[noreturn]] void badExpr(const QString& expr, const QString& why)
{
    raiseForeignError(QStringLiteral("Index expression \"%1\": %2").arg(expr, why), ErrKind::General);
}

// Grammar: expr is term ('+' term)*, term is quoted text, an unsigned number, a field name or
// NAME(args); p_ is the cursor into s_. fields_ is held by reference, so the parser must not
// outlive the list it was given.
class Parser {
public:
    Parser(const QString& s, const QList<DbfField>& fields) : s_(s), fields_(fields) {}

    std::unique_ptr<DbfKey::Node> parseAll()
    {
        auto n = expr();
        skip();
        if (p_ != s_.size())
            badExpr(s_, QStringLiteral("unexpected \"%1\"").arg(s_.mid(p_)));
        return n;
    }

private:
    using NodeP = std::unique_ptr<DbfKey::Node>;
    void skip()
    {
        while (p_ < s_.size() && s_[p_].isSpace())
            ++p_;
    }
    bool eat(QChar c)
    {
        skip();
        if (p_ < s_.size() && s_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    // '+' is left-associative: "A + B + C" becomes Concat(Concat(A, B), C). Text+text
    // concatenates, number+number adds, date+number adds days; number+date is refused. depth_
    // counts open expr calls, including function arguments, and caps nesting at 64 so a hostile
    // expression cannot exhaust the stack.
    NodeP expr()
    {
        if (++depth_ > 64)
            badExpr(s_, QStringLiteral("nested too deeply"));
        NodeP left = term();
        while (eat(u'+')) {
            NodeP right = term();
            auto n = std::make_unique<DbfKey::Node>();
            if (left->type == 'T' && right->type == 'T') {
                n->kind = DbfKey::Node::Concat;
                n->type = 'T';
            } else if (left->type == 'N' && right->type == 'N') {
                n->kind = DbfKey::Node::Add;
                n->type = 'N';
            } else if (left->type == 'D' && right->type == 'N') {
                n->kind = DbfKey::Node::Add;
                n->type = 'D';
            } else {
                badExpr(s_, QStringLiteral("\"+\" of values of different kinds"));
            }
            n->args.push_back(std::move(left));
            n->args.push_back(std::move(right));
            left = std::move(n);
        }
        --depth_;
        return left;
    }
    NodeP term()
    {
        skip();
        if (p_ >= s_.size())
            badExpr(s_, QStringLiteral("incomplete"));
        const QChar c = s_[p_];
        auto n = std::make_unique<DbfKey::Node>();
        // Text ends at the next quote of the same kind, with no escapes; the other kind may appear
        // inside, as in "it's".
        if (c == u'\'' || c == u'"') {
            const int end = int(s_.indexOf(c, p_ + 1));
            if (end < 0)
                badExpr(s_, QStringLiteral("text not closed"));
            n->kind = DbfKey::Node::Text;
            n->text = s_.mid(p_ + 1, end - p_ - 1);
            p_ = end + 1;
            return n;
        }
        // Digits and dots are taken together, so "1.5" parses but "1.2.3" fails as a bad number; a
        // leading '-' or '.' is never a number here.
        if (c.isDigit()) {
            const int start = p_;
            while (p_ < s_.size() && (s_[p_].isDigit() || s_[p_] == u'.'))
                ++p_;
            bool ok = false;
            n->kind = DbfKey::Node::Number;
            n->type = 'N';
            n->number = s_.mid(start, p_ - start).toDouble(&ok);
            if (!ok)
                badExpr(s_, QStringLiteral("bad number"));
            return n;
        }
        if (!(c.isLetter() || c == u'_'))
            badExpr(s_, QStringLiteral("unexpected \"%1\"").arg(c));
        const int start = p_;
        while (p_ < s_.size() && (s_[p_].isLetterOrNumber() || s_[p_] == u'_'))
            ++p_;
        // Upper-casing makes function names case-blind; field names are also compared ignoring
        // case below.
        const QString id = s_.mid(start, p_ - start).toUpper();
        if (eat(u'(')) {
            std::vector<NodeP> args;
            if (!eat(u')')) {
                do
                    args.push_back(expr());
                while (eat(u','));
                if (!eat(u')'))
                    badExpr(s_, QStringLiteral("\")\" missing"));
            }
            // Checks the count against min and the number of listed kinds, then the kind of each
            // given argument: SUBSTR accepts 2 or 3 arguments, typed T, N, N.
            auto want = [&](std::initializer_list<char> types, size_t min) {
                if (args.size() < min || args.size() > types.size())
                    badExpr(s_, QStringLiteral("%1 takes %2 to %3 arguments").arg(id).arg(min).arg(types.size()));
                size_t i = 0;
                for (char t : types) {
                    if (i < args.size() && args[i]->type != t)
                        badExpr(s_, QStringLiteral("argument %1 of %2 of the wrong kind").arg(i + 1).arg(id));
                    ++i;
                }
            };
            if (id == QLatin1String("UPPER")) {
                want({'T'}, 1);
                n->kind = DbfKey::Node::Upper;
            } else if (id == QLatin1String("DTOS")) {
                want({'D'}, 1);
                n->kind = DbfKey::Node::Dtos;
            } else if (id == QLatin1String("STR")) {
                want({'N', 'N', 'N'}, 1);
                n->kind = DbfKey::Node::Str;
            } else if (id == QLatin1String("SUBSTR")) {
                want({'T', 'N', 'N'}, 2);
                n->kind = DbfKey::Node::Substr;
            } else {
                badExpr(s_, QStringLiteral("function %1 not supported").arg(id));
            }
            // Every supported function yields text, whatever its arguments.
            n->type = 'T';
            n->args = std::move(args);
            return n;
        }
        // The first field with a matching name is used. A logical field keys as text ("T"/"F"); a
        // memo is refused.
        for (int i = 0; i < fields_.size(); ++i) {
            if (fields_[i].name.compare(id, Qt::CaseInsensitive) != 0)
                continue;
            const DbfField& f = fields_[i];
            n->kind = DbfKey::Node::Field;
            n->field = i;
            n->width = f.length;
            switch (f.type) {
            case 'C':
            case 'L': n->type = 'T'; break;
            case 'N':
            case 'F': n->type = 'N'; break;
            case 'D': n->type = 'D'; break;
            default: badExpr(s_, QStringLiteral("memo field %1 in a key").arg(f.name));
            }
            return n;
        }
        // An unknown field is reported as NotFound, unlike the other parse faults, which are
        // General.
        raiseForeignError(QStringLiteral("Index expression \"%1\": unknown field %2").arg(s_, id), ErrKind::NotFound);
    }

    QString s_;
    const QList<DbfField>& fields_;
    int p_ = 0;
    int depth_ = 0;
};

// A numeric argument as an int, clamped (arguments may be any number).
int argInt(double v)
{
    // Infinity and NaN become 0; the clamp to ±1e6 keeps the conversion to int from overflowing.
    if (!std::isfinite(v))
        return 0;
    return int(qBound(-1.0e6, v, 1.0e6));
}

QString strOf(double v, int len, int dec)
{
    if (len < 1 || len > 255)
        len = 10;
    dec = qBound(0, dec, 15);
    QString t = QString::number(v, 'f', dec);
    if (t.size() > len)
        return QString(len, u'*');
    return t.rightJustified(len, u' ');
}

} // namespace

Value DbfKey::Node::eval(const QList<Value>& rec) const
{
    switch (kind) {
    case Field: {
        const Value& v = rec.value(field);
        // Null gives only blanks, a Boolean "T" or "F", anything else its text; with truncation
        // on, "AB" at width 4 becomes "AB  " and longer text is cut.
        if (type == 'T') {
            QString t = v.isNull()
                            ? QString()
                            : (v.kind() == Value::Kind::Bool ? (v.toBool() ? QStringLiteral("T") : QStringLiteral("F"))
                                                             : v.toString());
            return t.leftJustified(width, u' ', true);
        }
        // A null number keys as 0.0, so numeric keys never hold null.
        if (type == 'N')
            return v.isNull() ? Value(0.0) : Value(v.toDouble());
        return v;
    }
    case Number: return number;
    case Text: return text;
    case Concat: return args[0]->eval(rec).toString() + args[1]->eval(rec).toString();
    case Add: {
        const Value a = args[0]->eval(rec), b = args[1]->eval(rec);
        // A null date stays null; the day count goes through argInt, so a huge or non-finite
        // number cannot overflow.
        if (type == 'D')
            return a.isNull() ? Value() : Value(a.toDate().addDays(argInt(b.toDouble())));
        return a.toDouble() + b.toDouble();
    }
    case Upper: return args[0]->eval(rec).toString().toUpper();
    case Dtos: {
        const Value d = args[0]->eval(rec);
        // A null date gives eight blanks, the same width as a yyyyMMdd string.
        return d.isNull() ? QString(8, u' ') : d.toDate().toString(QStringLiteral("yyyyMMdd"));
    }
    case Str: {
        // STR defaults to length 10 and no decimals, as strOf does for a bad length.
        const int len = args.size() > 1 ? argInt(args[1]->eval(rec).toDouble()) : 10;
        const int dec = args.size() > 2 ? argInt(args[2]->eval(rec).toDouble()) : 0;
        return strOf(args[0]->eval(rec).toDouble(), len, dec);
    }
    case Substr: {
        const QString s = args[0]->eval(rec).toString();
        // Start is 1-based and anything below 1 counts as 1; without a length the rest is taken:
        // SUBSTR("ABCDE", 2, 3) is "BCD".
        const int start = qMax(1, argInt(args[1]->eval(rec).toDouble()));
        const int len = args.size() > 2 ? qMax(0, argInt(args[2]->eval(rec).toDouble())) : int(s.size());
        return s.mid(start - 1, len);
    }
    }
    // Reached by no kind the parser builds.
    return {};
}

// A non-empty expression takes priority over the field list. Otherwise each name is matched
// ignoring case; the loop does not stop at a match, so with duplicate names the last field wins.
DbfKey::DbfKey(const DbfTag& tag, const QList<DbfField>& fields) : tag_(tag)
{
    if (!tag.expression.isEmpty()) {
        expr_ = Parser(tag.expression, fields).parseAll();
        return;
    }
    if (tag.fields.isEmpty())
        raiseForeignError(QStringLiteral("Index tag \"%1\" has no key").arg(tag.name), ErrKind::General);
    for (const QString& name : tag.fields) {
        int found = -1;
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                found = i;
        if (found < 0)
            raiseForeignError(QStringLiteral("Index tag \"%1\": unknown field %2").arg(tag.name, name),
                              ErrKind::NotFound);
        if (fields[found].type == 'M')
            raiseForeignError(QStringLiteral("Index tag \"%1\": memo field %2 in a key").arg(tag.name, name),
                              ErrKind::General);
        fieldNos_ << found;
    }
}

DbfKey::~DbfKey() = default;
DbfKey::DbfKey(DbfKey&&) noexcept = default;
DbfKey& DbfKey::operator=(DbfKey&&) noexcept = default;

// An expression key is a single value; a field-list key has one part per field.
int DbfKey::size() const
{
    return expr_ ? 1 : int(fieldNos_.size());
}

// record.value returns a null Value for a position past the record's end, so a short record gives
// null key parts.
QList<Value> DbfKey::keyOf(const QList<Value>& record) const
{
    if (expr_)
        return {expr_->eval(record)};
    QList<Value> k;
    k.reserve(fieldNos_.size());
    for (int n : fieldNos_)
        k << record.value(n);
    return k;
}

// ---- the tag file ----

namespace DbfTags {

namespace {
const QLatin1String kFormat("nrv-dbf-tags");
}

// The directory is searched for base name + ".MDX" ignoring case, so "orders.mdx" is found on
// case-sensitive file systems. With none found, the path with the upper-case extension is returned
// for creation. completeBaseName drops only the last suffix.
QString pathFor(const QString& dbfPath)
{
    QFileInfo fi(dbfPath);
    const QString want = fi.completeBaseName() + QStringLiteral(".MDX");
    const QStringList entries = QDir(fi.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& e : entries)
        if (e.compare(want, Qt::CaseInsensitive) == 0)
            return fi.path() + QLatin1Char('/') + e;
    return fi.path() + QLatin1Char('/') + want;
}

// A missing file means no tags. At most 4 MiB is read; a larger file fails the JSON parse and is
// reported as damaged. The format marker must match, and every tag needs a name plus an expression
// or fields.
QList<DbfTag> load(const QString& dbfPath)
{
    QFile f(pathFor(dbfPath));
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        raiseForeignError(QStringLiteral("Cannot read the index file \"%1\"").arg(QFileInfo(f).fileName()));
    const QByteArray bytes = f.read(4 * 1024 * 1024);
    if (!bytes.startsWith('{'))
        return {}; // another program's index file
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    const QJsonObject root = doc.object();
    if (err.error != QJsonParseError::NoError || root.value(QLatin1String("format")).toString() != kFormat)
        raiseForeignError(QStringLiteral("The index file \"%1\" is damaged").arg(QFileInfo(f).fileName()));
    QList<DbfTag> out;
    const QJsonArray tags = root.value(QLatin1String("tags")).toArray();
    for (const QJsonValue& v : tags) {
        const QJsonObject o = v.toObject();
        DbfTag t;
        t.name = o.value(QLatin1String("name")).toString();
        t.expression = o.value(QLatin1String("expression")).toString();
        for (const QJsonValue& fv : o.value(QLatin1String("fields")).toArray())
            t.fields << fv.toString();
        t.unique = o.value(QLatin1String("unique")).toBool();
        t.descending = o.value(QLatin1String("descending")).toBool();
        t.caseInsens = o.value(QLatin1String("caseInsensitive")).toBool();
        if (t.name.isEmpty() || (t.expression.isEmpty() && t.fields.isEmpty()))
            raiseForeignError(QStringLiteral("The index file \"%1\" is damaged").arg(QFileInfo(f).fileName()));
        out << t;
    }
    return out;
}

void save(DbfFile& table, const QList<DbfTag>& tags)
{
    const QString path = pathFor(table.path());
    // An empty list removes the file and clears the header flag; the flag is written only when it
    // changes, sparing a header write.
    if (tags.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path))
            raiseForeignError(QStringLiteral("Cannot delete the index file \"%1\"").arg(QFileInfo(path).fileName()));
        if (table.hasIndexFlag())
            table.setIndexFlag(false);
        return;
    }
    QJsonArray arr;
    for (const DbfTag& t : tags) {
        QJsonObject o;
        o.insert(QLatin1String("name"), t.name);
        if (!t.expression.isEmpty())
            o.insert(QLatin1String("expression"), t.expression);
        o.insert(QLatin1String("fields"), QJsonArray::fromStringList(t.fields));
        o.insert(QLatin1String("unique"), t.unique);
        o.insert(QLatin1String("descending"), t.descending);
        o.insert(QLatin1String("caseInsensitive"), t.caseInsens);
        arr.append(o);
    }
    QJsonObject root;
    root.insert(QLatin1String("format"), kFormat);
    root.insert(QLatin1String("version"), 1);
    root.insert(QLatin1String("tags"), arr);
    const QByteArray bytes = QJsonDocument(root).toJson();
    // QSaveFile replaces the file only on commit, so a failed write leaves the previous tag file
    // whole and the index flag untouched.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        raiseForeignError(QStringLiteral("Cannot write the index file \"%1\"").arg(QFileInfo(path).fileName()));
    if (!table.hasIndexFlag())
        table.setIndexFlag(true);
}

} // namespace DbfTags

} // namespace eng

// FieldName: the name of a table's field as a compile-time constant.
//
// A table's declaration names its fields with FieldName constants, and code
// that reaches a field by name uses the same constant, so a misspelt name
// fails to compile instead of raising NotFound at run time. Only a string
// literal makes one (u"Nombre"), so the characters live as long as the
// program. A FieldName converts to the QString that field(), locate(),
// lookup(), index field lists and field descriptors take without copying its
// characters (as QStringLiteral does): a lookup costs what it cost with a
// literal.
#pragma once

#include <QString>
#include <QStringView>
#include <initializer_list>

namespace eng {

class FieldName {
public:
    template <qsizetype N>
    consteval FieldName(const char16_t (&literal)[N]) : chars_(literal), size_(N - 1)
    {
    }

    constexpr QStringView view() const { return {chars_, size_}; }
    operator QString() const { return QString::fromRawData(reinterpret_cast<const QChar*>(chars_), size_); }

private:
    const char16_t* chars_;
    qsizetype size_;
};

// The names joined by ";", as locate(), lookup() and index field lists take them.
inline QString fieldList(std::initializer_list<FieldName> names)
{
    QString s;
    for (const FieldName& n : names) {
        if (!s.isEmpty())
            s += u';';
        s += n.view();
    }
    return s;
}

} // namespace eng

// How the formulation tests print Qt texts in their failures. Every test
// file of the folder includes it: gtest's printers are templates that the
// linker keeps once for the whole executable, so all files must see the
// same overloads.
#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << l.join(QStringLiteral(" / ")).toStdString();
}

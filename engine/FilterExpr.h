// Filter expressions of datasets: compiled once against the field list,
// evaluated per row in the cursor. Syntax: comparisons (= <> < > <= >=) of
// fields (bare or "quoted") with 'texts' ('' is a quote), numbers, null, or
// other fields; "is [not] null"; and / or / not; parentheses. A text ending
// in "*" compared with = matches by prefix. A literal compared with a field
// reads as the field's kind ('01/03/2002' for a date). A blank field equals
// '' and null; ordered comparisons with a blank are false.
#pragma once

#include "engine/FieldValue.h"

#include <memory>
#include <vector>

namespace eng {

class FilterExpr {
public:
    // Throws EDatabaseError(General) naming the problem when text does not
    // parse or names an unknown field.
    FilterExpr(const QString& text, const QList<FieldDef>& fields);
    ~FilterExpr();
    bool matches(const QList<Value>& row) const;
    // The highest field number the expression reads, -1 when none.
    int lastField() const { return lastField_; }

    struct Node;

private:
    std::unique_ptr<Node> root_;
    int lastField_ = -1;
};

} // namespace eng

// Which result columns of a select compute an amount.
//
// SQLite gives the declared kind of a result column only when the column is
// a table's column; an expression over amounts (stored as ten-thousandths)
// comes back as a bare number. This reads the first SELECT of a statement
// (its result items up to the FROM clause) and follows the kinds through
// each item: a column's kind is its declared one, found by SQLite itself
// from a statement of the item's column references over the same FROM
// clause. An amount stays an amount through sum, total, avg, min, max, abs,
// round, ceil, floor and trunc, through + and - with a number or an amount,
// a change of sign, a product with or a quotient by a plain number, CASE,
// COALESCE, IFNULL, IIF, NULLIF, MIN/MAX of several, and a cast to a
// number (CAST(x AS CURRENCY) makes one). A product or quotient of two
// amounts, text, comparisons, sub-selects, parameters and every function
// not named above give no amount, and so does an item the reader cannot
// follow. Only the statement's first SELECT is read (a WITH or VALUES
// statement has none); a column of a sub-select in FROM keeps only a kind
// SQLite declares for it.
//
// Cost: the statement text is read once and one more statement (two with
// "*" items) is prepared, never run.
#pragma once

#include <QList>
#include <QString>

struct sqlite3;

namespace eng {

// One flag per result column of text (columns of them): true when it
// computes an amount. All false when the columns cannot be matched to the
// items. The tables text names must be attached on h.
QList<bool> amountColumns(sqlite3* h, const QString& text, int columns);

} // namespace eng

// ResultStore: the rows of a query result as the query's cursor walks them.
//
// Rows are appended once, in order, straight from the statement, and get
// the ids 1, 2, 3... Each value is kept in the form its field kind reads
// (the statement's own conversions done at once: a number read as text
// keeps SQLite's text of it), packed into pages of pageRows rows. The first
// bytes of pages stay in memory (memoryBytes); the rest go to a temporary
// file. Values are made a page at a time, when a row of the page is asked
// for, so the memory a result takes does not grow with its size and no
// allocation is made per row while it is read. A walk makes each page once;
// a row elsewhere costs one page read.
//
// The file is removed when the store is cleared or destroyed.
#pragma once

#include "engine/TableBackend.h"

#include <QByteArray>
#include <QList>
#include <memory>
#include <optional>
#include <vector>

class QTemporaryFile;
struct sqlite3_stmt;

namespace eng {

class ResultStore {
public:
    // How a column is read: its field kind, and whether the kind is known
    // (a column of no kind yet holds nulls only) or learnt from its first
    // value (then every value is converted to it).
    struct Column {
        FieldDef def;
        bool known = false;
        bool learnt = false;
    };

    explicit ResultStore(qsizetype memoryBytes = 4 << 20, int pageRows = 256);
    ~ResultStore();
    ResultStore(const ResultStore&) = delete;
    ResultStore& operator=(const ResultStore&) = delete;

    // Starts a result of these columns (dropping the rows held).
    void start(QList<Column> columns);
    // The column's kind became known at the next row appended.
    void learn(int column, FieldType type);
    // Adds the current row of st (its columns as start() named them).
    // Throws EDatabaseError(Io) when the temporary file cannot be written.
    void append(sqlite3_stmt* st);
    qint64 size() const { return size_; }
    // The row with id (1-based), or none outside 1..size().
    std::optional<Row> at(qint64 id);
    // Drops every row and the file.
    void clear();

private:
    void endPage();
    QByteArray pageBytes(qint64 page);
    void makePage(qint64 page);

    qsizetype memoryBytes_;
    int pageRows_;
    QList<Column> columns_;
    qint64 size_ = 0;
    std::vector<QByteArray> memory_;       // the first pages
    std::unique_ptr<QTemporaryFile> file_; // the pages after them
    std::vector<qint64> fileStart_;        // file offset of every page there, and the end
    qsizetype memoryUsed_ = 0;
    QByteArray filling_; // the page being filled
    int fillingRows_ = 0;
    qint64 cachedPage_ = -1;
    std::vector<Row> cache_; // rows of cachedPage_
};

} // namespace eng

// ResultStore: the rows of a query result as the query's cursor walks them.
//
// Rows are appended once, in order, and get the ids 1, 2, 3... The first
// ones (memoryRows) stay in memory; the rest go to a temporary file in pages
// of pageRows rows and come back a page at a time, so the memory a result
// takes does not grow with its size. A row is found by id at the cost of at
// most one page read, forward or back; a walk reads each page once.
//
// Values keep their kind exactly (texts as UTF-16, dates as day numbers).
// The file is removed when the store is cleared or destroyed.
#pragma once

#include "engine/TableBackend.h"

#include <QByteArray>
#include <QList>
#include <memory>
#include <optional>
#include <vector>

class QTemporaryFile;

namespace eng {

class ResultStore {
public:
    explicit ResultStore(int memoryRows = 2048, int pageRows = 256);
    ~ResultStore();
    ResultStore(const ResultStore&) = delete;
    ResultStore& operator=(const ResultStore&) = delete;

    // Adds the next row (its id is ignored: it becomes size() + 1). Throws
    // EDatabaseError(Io) when the temporary file cannot be written.
    void append(QList<Value> values);
    qint64 size() const { return size_; }
    // The row with id (1-based), or none outside 1..size().
    std::optional<Row> at(qint64 id);
    // Drops every row and the file.
    void clear();

private:
    void writePage();
    void readPage(qint64 page);

    int memoryRows_;
    int pageRows_;
    qint64 size_ = 0;
    std::vector<Row> head_;                 // rows 1..memoryRows
    std::unique_ptr<QTemporaryFile> file_;  // the pages after them
    std::vector<qint64> pageStart_;         // file offset of every page, and the end
    QByteArray writing_;                    // the page being filled
    int writingRows_ = 0;
    qint64 cachedPage_ = -1;
    std::vector<Row> cache_;                // rows of cachedPage_
};

} // namespace eng

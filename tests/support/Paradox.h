// Genuine Paradox table files laid out by hand, independently of the
// engine's reader: field values in the file's own encodings and a whole
// table (header, field list, data blocks in chain order).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace nrvtest {

// Field values as a data block holds them; a null is all zero bytes.
QByteArray pxAlpha(const QByteArray& s, int size);
QByteArray pxText(const QString& s, int size); // Windows-1252
QByteArray pxShort(int v);
QByteArray pxLong(qint32 v);
QByteArray pxDate(qint32 day);
QByteArray pxBool(bool v);
QByteArray pxDouble(double v); // also money
QByteArray pxNull(int size);

struct PxCol {
    QByteArray name;
    quint8 type;
    int size;
};

struct PxTable {
    QList<PxCol> cols;
    QList<QList<QByteArray>> rows;
    int version = 12;
    int codePage = 1252;
    QByteArray sortOrder = "ANSIINTL";
    QByteArray name = "tabla";
    int keyFields = 0;
    int perBlock = 1000; // records per block
    bool reverseChain = false;
};

// The file's bytes, in 2 KB blocks.
QByteArray makeParadox(const PxTable& t);

} // namespace nrvtest

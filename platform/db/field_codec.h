#pragma once

// Decoding one column of an output message: plain functions over the
// column's description and its bytes, so they are tested without a server.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

namespace tally::db::codec {

// What the server says of one output column (type without the NULL bit).
struct ColumnShape {
    QString name;
    unsigned type = 0;
    int subType = 0;
    unsigned length = 0;
    int scale = 0;
};

// The contents of a blob, given its id's bytes; asked only for blob columns.
using BlobReader = std::function<QByteArray(const unsigned char* blobId)>;

// `p` points at the column's bytes of a row whose value is not NULL.
// NULL numbers read as 0 and NULL texts as "" (the callers' affair).
qint32 asInteger(const ColumnShape& c, const unsigned char* p, const BlobReader& blob);
double asDouble(const ColumnShape& c, const unsigned char* p, const BlobReader& blob);
QDateTime asDateTime(const ColumnShape& c, const unsigned char* p);
// The same without the local time a QDateTime works out on building, which
// costs a look at the zone rules each time.
struct DayAndTime {
    QDate day;
    QTime time;
};
DayAndTime asDayAndTime(const ColumnShape& c, const unsigned char* p);
QByteArray asBytes(const ColumnShape& c, const unsigned char* p);
// Dates at midnight as the short date, other times as date and time,
// numbers in general form, through the current FormatSettings.
QString asText(const ColumnShape& c, const unsigned char* p, const BlobReader& blob);

} // namespace tally::db::codec

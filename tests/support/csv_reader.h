#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace tally::test {

// A reader of RFC 4180 files written apart from the program's writer, to
// read its files back as a spreadsheet would: fields split at the
// separator, quoted fields with doubled quotes and line breaks inside,
// records ended by CRLF (or LF). A malformed file throws std::runtime_error.
class CsvReader {
public:
    // UTF-8 bytes; a leading byte-order mark is dropped, and whether there
    // was one is kept.
    explicit CsvReader(const QByteArray& bytes, QChar separator = QLatin1Char(';'));

    bool hadByteOrderMark() const { return bom_; }
    const QList<QStringList>& records() const { return records_; }

private:
    bool bom_ = false;
    QList<QStringList> records_;
};

// The whole file, or a failed test's exception.
QByteArray readFileBytes(const QString& path);

} // namespace tally::test

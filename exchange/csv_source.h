#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tally::exchange {

enum class CsvEncoding { Utf8WithMark, Utf8, Cp1251 };

// One record of a CSV file: its fields and the lines of the file it spans.
struct CsvRecord {
    int line = 0;     // 1-based, where it starts
    int lastLine = 0; // where it ends: later than `line` when a quoted field holds line breaks
    QStringList fields;
    // A quote opened and not closed before the end of the file or before
    // the field grew past kMaxFieldBytes. The record then ends with its
    // first line: the lines after it are records of their own.
    bool unclosedQuote = false;
    int swallowedLines = 0;     // lines the open quote would have taken in
    bool fieldTooLong = false;  // a field longer than kMaxFieldBytes, cut there
    bool tooManyFields = false; // more than kMaxFields, the rest left out
};

// A CSV file read with an encoding and a separator. The records are kept
// as places in the file's bytes (16 bytes a record) and their fields are
// decoded when asked for, so memory stays a small multiple of the file.
class CsvTable {
public:
    CsvEncoding encoding = CsvEncoding::Utf8;
    QChar separator = QLatin1Char(';');

    qsizetype size() const { return qsizetype(records_.size()); }
    bool isEmpty() const { return records_.empty(); }
    CsvRecord record(qsizetype index) const;
    // Empty lines are left out.
    QList<CsvRecord> first(qsizetype count) const;

private:
    friend class CsvSource;
    struct Place {
        qint64 start = 0;
        qint32 line = 0;
        quint16 extraLines = 0; // saturating; lastLine comes from a new scan when it is full
        quint16 flags = 0;
    };
    QByteArray bytes_;
    qsizetype bodyStart_ = 0; // after a byte-order mark
    std::vector<Place> records_;
};

// Reads the CSV files people bring: from our own export, a spreadsheet or a
// bank, in UTF-8 (with or without a byte-order mark) or code page 1251,
// with ";", "," or tab between fields, RFC 4180 quoting, CRLF or LF.
class CsvSource {
public:
    // Bounds that keep a bad file from taking time and memory beyond its
    // size: a field holds at most this many bytes (a quoted field that has
    // not closed by then is taken as an unclosed quote), a record at most
    // this many fields.
    static constexpr qsizetype kMaxFieldBytes = 64 * 1024;
    static constexpr int kMaxFields = 256;

    static const QList<QChar>& separators();

    // A byte-order mark, else valid UTF-8, else code page 1251 (which
    // decodes any bytes).
    static CsvEncoding detectEncoding(const QByteArray& bytes);
    // The separator that splits the first lines into the same number of
    // fields, more than one, most often; ";" when none does.
    static QChar detectSeparator(const QByteArray& bytes, CsvEncoding encoding);

    // Detects what is not given. Quoted fields may hold separators,
    // doubled quotes and line breaks; a quote inside an unquoted field is
    // kept as it is.
    static CsvTable read(const QByteArray& bytes, std::optional<CsvEncoding> encoding = std::nullopt,
                         std::optional<QChar> separator = std::nullopt);

    static QString encodingName(CsvEncoding encoding);
    static QString separatorName(QChar separator);
};

} // namespace tally::exchange

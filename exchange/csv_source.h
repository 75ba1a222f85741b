#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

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

// A CSV file read with an encoding and a separator. Only its first records
// are kept; the others are read again from the file, a piece at a time,
// whenever they are gone through, so a file of any size takes the memory
// of a piece and of its first records.
class CsvTable {
public:
    // Enough for a preview, the title line and the columns offered.
    static constexpr qsizetype kHeadRecords = 256;

    CsvEncoding encoding = CsvEncoding::Utf8;
    QChar separator = QLatin1Char(';');

    bool isEmpty() const { return head_.isEmpty(); }
    // Whether the file has more than `count` records.
    bool hasMoreThan(qsizetype count) const;
    CsvRecord record(qsizetype index) const;
    // Empty lines are left out.
    QList<CsvRecord> first(qsizetype count) const;
    // Every record from the first, in order, empty lines left out. A file
    // whose bytes are no longer those first read throws once its end is
    // reached, so that what was previewed is what is written.
    void forEach(const std::function<void(const CsvRecord&)>& visit) const;
    // The same file read with another encoding and separator.
    CsvTable readAs(CsvEncoding encoding, QChar separator) const;

private:
    friend class CsvSource;
    // The first records, with the separator detected unless given.
    void readHead(std::optional<QChar> separator);
    QString path_;     // a file read in pieces; empty: bytes_
    QByteArray bytes_; // bytes given whole
    qint64 size_ = 0;  // the file's bytes when first read
    quint64 fingerprint_ = 0;
    QList<CsvRecord> head_;
    bool moreThanHead_ = false;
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
    // A file is read in pieces of this size.
    static constexpr qsizetype kPieceBytes = 1 << 20;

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
    // The same from a file, which is read through once here and again by
    // every CsvTable::forEach; a file that cannot be read throws.
    static CsvTable readFile(const QString& path, std::optional<CsvEncoding> encoding = std::nullopt,
                             std::optional<QChar> separator = std::nullopt);

    // A file without a byte-order mark whose bytes are valid UTF-8 and yet
    // read in UTF-8 as letters no Russian text has: detection guessed. The
    // first line that reads differently, in each reading, for the user to
    // pick.
    struct EncodingDoubt {
        QString asUtf8;
        QString asCp1251;
    };
    static std::optional<EncodingDoubt> encodingDoubt(const CsvTable& table);

    static QString encodingName(CsvEncoding encoding);
    static QString separatorName(QChar separator);
};

} // namespace tally::exchange

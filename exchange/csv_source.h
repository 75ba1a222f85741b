#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tally::exchange {

enum class CsvEncoding { Utf8WithMark, Utf8, Cp1251 };

// One record of a CSV file: its fields and the line of the file it starts on.
struct CsvRecord {
    int line = 0; // 1-based
    QStringList fields;
    bool unclosedQuote = false; // the file ended inside a quoted field
};

// A CSV file as text records, with the encoding and separator it was read with.
struct CsvTable {
    CsvEncoding encoding = CsvEncoding::Utf8;
    QChar separator = QLatin1Char(';');
    QList<CsvRecord> records; // empty lines left out
};

// Reads the CSV files people bring: from our own export, a spreadsheet or a
// bank, in UTF-8 (with or without a byte-order mark) or code page 1251,
// with ";", "," or tab between fields, RFC 4180 quoting, CRLF or LF.
class CsvSource {
public:
    static const QList<QChar>& separators();

    // A byte-order mark, else valid UTF-8, else code page 1251 (which
    // decodes any bytes).
    static CsvEncoding detectEncoding(const QByteArray& bytes);
    static QString decode(const QByteArray& bytes, CsvEncoding encoding);
    // The separator that splits the first lines into the same number of
    // fields, more than one, most often; ";" when none does.
    static QChar detectSeparator(const QString& text);
    // Quoted fields may hold separators, doubled quotes and line breaks; a
    // quote inside an unquoted field is kept as it is.
    static QList<CsvRecord> split(const QString& text, QChar separator, int maxRecords = -1);

    // Detects what is not given.
    static CsvTable read(const QByteArray& bytes, std::optional<CsvEncoding> encoding = std::nullopt,
                         std::optional<QChar> separator = std::nullopt);

    static QString encodingName(CsvEncoding encoding);
    static QString separatorName(QChar separator);
};

} // namespace tally::exchange

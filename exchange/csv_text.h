#pragma once

#include "platform/text/format_settings.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QStringList>
#include <optional>

namespace tally::exchange {

// The text rules of the program's CSV files, made for the spreadsheets
// Russian users open them in: UTF-8 with a byte-order mark, ";" between
// fields, CRLF after every line, RFC 4180 quoting.
class CsvText {
public:
    static constexpr QChar kSeparator = QLatin1Char(';');
    static constexpr QLatin1StringView kLineEnd{"\r\n"};

    static QByteArray byteOrderMark();

    // A text that must stay text: one a spreadsheet would read as a formula
    // (leading "=", "+", "-", "@", tab or carriage return) gets a leading
    // apostrophe; then quoted if needed.
    static QString textField(const QString& value);
    // A number in general form with the settings' decimal separator and no
    // group separators, so a spreadsheet reads it as a number, with the
    // digits the import needs to read back the same double; empty for
    // nothing.
    static QString numberField(std::optional<double> value, const text::FormatSettings& fs);
    // In double quotes, with quotes inside doubled, when it holds the
    // separator, a quote or a line break; otherwise as it is.
    static QString quoted(const QString& value);

    // The fields, already made by the functions above, as one line with its end.
    static QString line(const QStringList& fields);

    // The same rules, each field appended in UTF-8 to the file's bytes: a
    // writer of many lines makes no string per field. The functions above
    // are these with a string made of the bytes.
    static void appendTextField(QByteArray& utf8, QStringView value);
    static void appendNumberField(QByteArray& utf8, std::optional<double> value, const text::FormatSettings& fs);
    // `field` in UTF-8, quoted as quoted() does.
    static void appendQuoted(QByteArray& utf8, QByteArrayView field);
};

} // namespace tally::exchange

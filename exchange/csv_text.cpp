#include "exchange/csv_text.h"

#include "platform/text/number_text.h"

namespace tally::exchange {

QByteArray CsvText::byteOrderMark()
{
    return QByteArrayLiteral("\xEF\xBB\xBF");
}

QString CsvText::textField(const QString& value)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!value.isEmpty() && formulaStarts.contains(value.front()))
        return quoted(QLatin1Char('\'') + value);
    return quoted(value);
}

QString CsvText::numberField(std::optional<double> value, const text::FormatSettings& fs)
{
    return value ? quoted(text::floatToExactText(*value, fs)) : QString();
}

QString CsvText::quoted(const QString& value)
{
    const bool needsQuotes = value.contains(kSeparator) || value.contains(QLatin1Char('"'))
                             || value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
    if (!needsQuotes)
        return value;
    QString out = value;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString CsvText::line(const QStringList& fields)
{
    return fields.join(kSeparator) + kLineEnd;
}

} // namespace tally::exchange

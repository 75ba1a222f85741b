#include "exchange/csv_source.h"

#include "platform/text/cp1251.h"

#include <QStringDecoder>

namespace tally::exchange {
namespace {

const QByteArray kUtf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");

// Enough lines to tell the separator, few enough to look at quickly.
constexpr int kSampleRecords = 30;

} // namespace

const QList<QChar>& CsvSource::separators()
{
    static const QList<QChar> list = {QLatin1Char(';'), QLatin1Char(','), QLatin1Char('\t')};
    return list;
}

CsvEncoding CsvSource::detectEncoding(const QByteArray& bytes)
{
    if (bytes.startsWith(kUtf8Mark))
        return CsvEncoding::Utf8WithMark;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? CsvEncoding::Cp1251 : CsvEncoding::Utf8;
}

QString CsvSource::decode(const QByteArray& bytes, CsvEncoding encoding)
{
    switch (encoding) {
    case CsvEncoding::Cp1251:
        return text::decodeCp1251(bytes);
    case CsvEncoding::Utf8WithMark:
    case CsvEncoding::Utf8:
        break;
    }
    const QByteArrayView body = bytes.startsWith(kUtf8Mark) ? QByteArrayView(bytes).sliced(kUtf8Mark.size())
                                                            : QByteArrayView(bytes);
    return QString::fromUtf8(body);
}

QList<CsvRecord> CsvSource::split(const QString& text, QChar separator, int maxRecords)
{
    QList<CsvRecord> records;
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    while (i < n && (maxRecords < 0 || records.size() < maxRecords)) {
        CsvRecord record;
        record.line = line;
        QString field;
        bool ended = false;
        while (!ended) {
            if (i < n && text[i] == QLatin1Char('"') && field.isEmpty()) {
                // A quoted field: up to the closing quote; "" is one quote.
                ++i;
                bool closed = false;
                while (i < n) {
                    const QChar c = text[i++];
                    if (c == QLatin1Char('"')) {
                        if (i < n && text[i] == QLatin1Char('"')) {
                            field += QLatin1Char('"');
                            ++i;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    if (c == QLatin1Char('\n'))
                        ++line;
                    field += c;
                }
                if (!closed)
                    record.unclosedQuote = true;
            }
            // The rest of the field, unquoted.
            while (i < n && text[i] != separator && text[i] != QLatin1Char('\n') && text[i] != QLatin1Char('\r'))
                field += text[i++];
            record.fields << field;
            field.clear();
            if (i < n && text[i] == separator) {
                ++i;
                continue;
            }
            if (i < n && text[i] == QLatin1Char('\r'))
                ++i;
            if (i < n && text[i] == QLatin1Char('\n'))
                ++i;
            ++line;
            ended = true;
        }
        const bool blank = record.fields.size() == 1 && record.fields[0].isEmpty() && !record.unclosedQuote;
        if (!blank)
            records << record;
    }
    return records;
}

QChar CsvSource::detectSeparator(const QString& text)
{
    QChar best = separators().front();
    int bestScore = 0;
    for (const QChar candidate : separators()) {
        const QList<CsvRecord> sample = split(text, candidate, kSampleRecords);
        if (sample.isEmpty() || sample.front().fields.size() < 2)
            continue;
        int score = 0;
        for (const CsvRecord& r : sample)
            score += r.fields.size() == sample.front().fields.size() ? 1 : 0;
        if (score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

CsvTable CsvSource::read(const QByteArray& bytes, std::optional<CsvEncoding> encoding, std::optional<QChar> separator)
{
    CsvTable table;
    table.encoding = encoding ? *encoding : detectEncoding(bytes);
    const QString text = decode(bytes, table.encoding);
    table.separator = separator ? *separator : detectSeparator(text);
    table.records = split(text, table.separator);
    return table;
}

QString CsvSource::encodingName(CsvEncoding encoding)
{
    switch (encoding) {
    case CsvEncoding::Utf8WithMark:
        return QStringLiteral("UTF-8 с BOM");
    case CsvEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case CsvEncoding::Cp1251:
        return QStringLiteral("Windows-1251");
    }
    return {};
}

QString CsvSource::separatorName(QChar separator)
{
    if (separator == QLatin1Char('\t'))
        return QStringLiteral("табуляция");
    return QStringLiteral("«%1»").arg(separator);
}

} // namespace tally::exchange

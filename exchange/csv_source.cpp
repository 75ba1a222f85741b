#include "exchange/csv_source.h"

#include "platform/text/cp1251.h"

#include <algorithm>

namespace tally::exchange {
namespace {

const QByteArray kUtf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");

// Enough lines to tell the separator, few enough to look at quickly.
constexpr int kSampleRecords = 30;

// One record scanned from its first byte. The quote, the separators and
// the line ends are ASCII, which neither UTF-8 nor code page 1251 uses
// inside another character, so the bytes can be split before decoding.
struct Scan {
    qsizetype end = 0;  // where the next record starts
    int extraLines = 0; // line breaks inside quoted fields
    int fieldCount = 0; // all of them, also those beyond kMaxFields
    bool blank = true;  // an empty line
    bool unclosedQuote = false;
    int swallowedLines = 0;
    bool fieldTooLong = false;
};

// Scans the record at `pos`; with `fields`, decodes them there.
Scan scanRecord(const QByteArray& bytes, qsizetype pos, char separator, CsvEncoding encoding, QStringList* fields)
{
    const char* b = bytes.constData();
    const qsizetype n = bytes.size();
    Scan scan;
    QByteArray field;
    qsizetype i = pos;
    const auto take = [&](qsizetype from, qsizetype to) {
        if (!fields || to <= from)
            return;
        const qsizetype room = CsvSource::kMaxFieldBytes - field.size();
        if (to - from > room) {
            scan.fieldTooLong = true;
            to = from + std::max<qsizetype>(room, 0);
        }
        field.append(b + from, to - from);
    };
    for (;;) {
        field.clear();
        qsizetype fieldBytes = 0;
        bool lineEnded = false;
        if (i < n && b[i] == '"') {
            scan.blank = false;
            // A quoted field: up to the closing quote; "" is one quote.
            qsizetype j = i + 1;
            int breaks = 0;
            bool closed = false;
            while (j < n && j - i <= CsvSource::kMaxFieldBytes) {
                if (b[j] == '"') {
                    if (j + 1 < n && b[j + 1] == '"') {
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                if (b[j] == '\n' && j + 1 < n) // a line follows
                    ++breaks;
                ++j;
            }
            if (closed) {
                // Runs between doubled quotes, each "" giving one quote.
                for (qsizetype k = i + 1; fields && k < j;) {
                    qsizetype run = k;
                    while (run < j && b[run] != '"')
                        ++run;
                    take(k, std::min(run + 1, j));
                    k = run + 2;
                }
                fieldBytes = j - i - 1;
                scan.extraLines += breaks;
                i = j + 1;
            } else {
                // The record ends with this line; the lines after it are
                // read as records of their own.
                scan.unclosedQuote = true;
                scan.swallowedLines = breaks;
                qsizetype lineEnd = i;
                while (lineEnd < n && b[lineEnd] != '\n')
                    ++lineEnd;
                const qsizetype contentEnd = lineEnd > i && b[lineEnd - 1] == '\r' ? lineEnd - 1 : lineEnd;
                take(i + 1, contentEnd);
                fieldBytes = contentEnd - i - 1;
                i = lineEnd;
                lineEnded = true;
            }
        }
        if (!lineEnded) {
            // The rest of the field, unquoted.
            qsizetype j = i;
            while (j < n && b[j] != separator && b[j] != '\n' && b[j] != '\r')
                ++j;
            take(i, j);
            fieldBytes += j - i;
            i = j;
        }
        if (fieldBytes > CsvSource::kMaxFieldBytes)
            scan.fieldTooLong = true;
        if (fieldBytes > 0)
            scan.blank = false;
        ++scan.fieldCount;
        if (fields && scan.fieldCount <= CsvSource::kMaxFields)
            *fields << (encoding == CsvEncoding::Cp1251 ? text::decodeCp1251(field) : QString::fromUtf8(field));
        if (!lineEnded && i < n && b[i] == separator) {
            scan.blank = false;
            ++i;
            continue;
        }
        if (i < n && b[i] == '\r')
            ++i;
        if (i < n && b[i] == '\n')
            ++i;
        scan.end = i;
        return scan;
    }
}

qsizetype bodyStart(const QByteArray& bytes, CsvEncoding encoding)
{
    return encoding != CsvEncoding::Cp1251 && bytes.startsWith(kUtf8Mark) ? kUtf8Mark.size() : 0;
}

char separatorByte(QChar separator)
{
    return separator.unicode() < 0x80 ? char(separator.unicode()) : ';';
}

} // namespace

CsvRecord CsvTable::record(qsizetype index) const
{
    const Place& place = records_[size_t(index)];
    CsvRecord r;
    r.line = place.line;
    const Scan scan = scanRecord(bytes_, qsizetype(place.start), separatorByte(separator), encoding, &r.fields);
    r.lastLine = place.line + scan.extraLines;
    r.unclosedQuote = scan.unclosedQuote;
    r.swallowedLines = scan.swallowedLines;
    r.fieldTooLong = scan.fieldTooLong;
    r.tooManyFields = scan.fieldCount > CsvSource::kMaxFields;
    return r;
}

QList<CsvRecord> CsvTable::first(qsizetype count) const
{
    QList<CsvRecord> out;
    for (qsizetype i = 0; i < std::min(count, size()); ++i)
        out << record(i);
    return out;
}

const QList<QChar>& CsvSource::separators()
{
    static const QList<QChar> list = {QLatin1Char(';'), QLatin1Char(','), QLatin1Char('\t')};
    return list;
}

CsvEncoding CsvSource::detectEncoding(const QByteArray& bytes)
{
    if (bytes.startsWith(kUtf8Mark))
        return CsvEncoding::Utf8WithMark;
    return QByteArrayView(bytes).isValidUtf8() ? CsvEncoding::Utf8 : CsvEncoding::Cp1251;
}

QChar CsvSource::detectSeparator(const QByteArray& bytes, CsvEncoding encoding)
{
    QChar best = separators().front();
    int bestScore = 0;
    for (const QChar candidate : separators()) {
        QList<int> counts;
        for (qsizetype pos = bodyStart(bytes, encoding); pos < bytes.size() && counts.size() < kSampleRecords;) {
            const Scan scan = scanRecord(bytes, pos, separatorByte(candidate), encoding, nullptr);
            pos = scan.end;
            if (!scan.blank)
                counts << scan.fieldCount;
        }
        if (counts.isEmpty() || counts.front() < 2)
            continue;
        const int score = int(std::count(counts.begin(), counts.end(), counts.front()));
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
    table.bytes_ = bytes;
    table.encoding = encoding ? *encoding : detectEncoding(bytes);
    table.separator = separator ? *separator : detectSeparator(bytes, table.encoding);
    table.bodyStart_ = bodyStart(bytes, table.encoding);
    const char sep = separatorByte(table.separator);
    int line = 1;
    for (qsizetype pos = table.bodyStart_; pos < bytes.size();) {
        const Scan scan = scanRecord(bytes, pos, sep, table.encoding, nullptr);
        if (!scan.blank)
            table.records_.push_back({qint64(pos), qint32(line)});
        line += 1 + scan.extraLines;
        pos = scan.end;
    }
    table.records_.shrink_to_fit();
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

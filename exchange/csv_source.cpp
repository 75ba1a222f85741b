#include "exchange/csv_source.h"

#include "platform/text/cp1251.h"
#include "platform/text/error.h"
#include "platform/text/safe_file.h"

#include <QDir>
#include <QHashFunctions>

#include <algorithm>
#include <cstring>
#include <memory>

namespace tally::exchange {
namespace {

const QByteArray kUtf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");

// Enough lines to tell the separator, few enough to look at quickly.
constexpr int kSampleRecords = 30;

// The bytes of a file or of memory, read forward a piece at a time. Only
// the bytes from the place a reader still needs on are kept.
class Bytes {
public:
    explicit Bytes(const QByteArray& whole) : data_(whole), end_(whole.size()), atEnd_(true) {}
    explicit Bytes(const QString& path) : file_(std::make_unique<text::FileReader>(path)) {}

    // Whether the byte at `pos` exists, reading on as needed; the bytes
    // before `keep` may be let go then.
    bool has(qint64 pos, qint64 keep) { return pos < end_ || fill(pos, keep); }
    char at(qint64 pos) const { return data_.constData()[pos - base_]; }
    const char* ptr(qint64 pos) const { return data_.constData() + (pos - base_); }
    // Where the bytes read so far end.
    qint64 end() const { return end_; }
    // Of every byte read so far, in pieces of the same size on every reading.
    quint64 fingerprint() const { return fingerprint_; }

private:
    bool fill(qint64 pos, qint64 keep)
    {
        if (atEnd_)
            return false;
        const qsizetype drop = qsizetype(std::min(keep, end_) - base_);
        if (drop > 0) {
            std::memmove(data_.data(), data_.constData() + drop, size_t(data_.size() - drop));
            data_.resize(data_.size() - drop);
            base_ += drop;
        }
        while (pos >= end_) {
            const qsizetype kept = data_.size();
            data_.resize(kept + CsvSource::kPieceBytes);
            qsizetype got = 0;
            while (got < CsvSource::kPieceBytes) {
                const qsizetype n = file_->read(data_.data() + kept + got, CsvSource::kPieceBytes - got);
                if (n == 0)
                    break;
                got += n;
            }
            data_.resize(kept + got);
            if (got == 0) {
                atEnd_ = true;
                return false;
            }
            fingerprint_ = qHashBits(data_.constData() + kept, size_t(got), size_t(fingerprint_));
            end_ += got;
        }
        return true;
    }

    std::unique_ptr<text::FileReader> file_;
    QByteArray data_;
    qint64 base_ = 0; // where data_ starts in the file
    qint64 end_ = 0;
    bool atEnd_ = false;
    quint64 fingerprint_ = 0;
};

Bytes bytesOf(const QString& path, const QByteArray& bytes)
{
    return path.isEmpty() ? Bytes(bytes) : Bytes(path);
}

// Whether bytes given in pieces are valid UTF-8 as a whole: a character
// cut by a piece's end is checked with the next piece.
class Utf8Check {
public:
    void add(const char* piece, qsizetype size)
    {
        if (!valid_)
            return;
        QByteArray data = carry_;
        data.append(piece, size);
        qsizetype cut = data.size();
        for (qsizetype k = 1; k <= std::min<qsizetype>(3, data.size()); ++k) {
            const uchar c = uchar(data[data.size() - k]);
            if ((c & 0xC0) == 0x80)
                continue;
            const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (length > k)
                cut = data.size() - k;
            break;
        }
        valid_ = QByteArrayView(data.constData(), cut).isValidUtf8();
        carry_ = data.mid(cut);
    }
    bool valid() const { return valid_ && carry_.isEmpty(); }

private:
    QByteArray carry_;
    bool valid_ = true;
};

// One record scanned from its first byte. The quote, the separators and
// the line ends are ASCII, which neither UTF-8 nor code page 1251 uses
// inside another character, so the bytes can be split before decoding.
struct Scan {
    qint64 end = 0;     // where the next record starts
    int extraLines = 0; // line breaks inside quoted fields
    int fieldCount = 0; // all of them, also those beyond kMaxFields
    bool blank = true;  // an empty line
    bool unclosedQuote = false;
    int swallowedLines = 0;
    bool fieldTooLong = false;
};

// Scans the record at `pos`; with `fields`, decodes them there. Bytes
// already taken are let go, so a record of any length takes the memory
// of its fields (each cut at kMaxFieldBytes).
Scan scanRecord(Bytes& b, qint64 pos, char separator, CsvEncoding encoding, QStringList* fields)
{
    Scan scan;
    QByteArray field;
    qint64 i = pos;
    const auto take = [&](const char* from, qint64 count) {
        if (!fields || count <= 0)
            return;
        const qint64 room = std::max<qint64>(CsvSource::kMaxFieldBytes - field.size(), 0);
        field.append(from, qsizetype(std::min(count, room)));
    };
    for (;;) {
        field.clear();
        qint64 fieldBytes = 0;
        bool lineEnded = false;
        if (b.has(i, i) && b.at(i) == '"') {
            scan.blank = false;
            // A quoted field: up to the closing quote; "" is one quote.
            qint64 j = i + 1;
            int breaks = 0;
            bool closed = false;
            while (j - i <= CsvSource::kMaxFieldBytes && b.has(j, i)) {
                const char c = b.at(j);
                if (c == '"') {
                    if (b.has(j + 1, i) && b.at(j + 1) == '"') {
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                if (c == '\n' && b.has(j + 1, i)) // a line follows
                    ++breaks;
                ++j;
            }
            if (closed) {
                // Runs between doubled quotes, each "" giving one quote.
                for (qint64 k = i + 1; fields && k < j;) {
                    qint64 run = k;
                    while (run < j && b.at(run) != '"')
                        ++run;
                    take(b.ptr(k), std::min(run + 1, j) - k);
                    k = run + 2;
                }
                fieldBytes = j - i - 1;
                scan.extraLines += breaks;
                i = j + 1;
            } else {
                // The record ends with this line; the lines after it are
                // read as records of their own. The line's carriage
                // return is held back until more of the line follows it.
                scan.unclosedQuote = true;
                scan.swallowedLines = breaks;
                qint64 k = i + 1;
                bool carriageReturn = false;
                while (b.has(k, k)) {
                    const char* from = b.ptr(k);
                    const char* to = from + (b.end() - k);
                    const char* lineEnd = static_cast<const char*>(std::memchr(from, '\n', size_t(to - from)));
                    const char* stop = lineEnd ? lineEnd : to;
                    if (stop > from) {
                        if (carriageReturn) {
                            take("\r", 1);
                            ++fieldBytes;
                        }
                        carriageReturn = stop[-1] == '\r';
                        const qint64 count = (stop - from) - (carriageReturn ? 1 : 0);
                        take(from, count);
                        fieldBytes += count;
                    }
                    k += stop - from;
                    if (lineEnd)
                        break;
                }
                i = k;
                lineEnded = true;
            }
        }
        if (!lineEnded) {
            // The rest of the field, unquoted.
            while (b.has(i, i)) {
                const char* from = b.ptr(i);
                const char* to = from + (b.end() - i);
                const char* stop = from;
                while (stop < to && *stop != separator && *stop != '\n' && *stop != '\r')
                    ++stop;
                take(from, stop - from);
                fieldBytes += stop - from;
                i += stop - from;
                if (stop < to)
                    break;
            }
        }
        if (fieldBytes > CsvSource::kMaxFieldBytes)
            scan.fieldTooLong = true;
        if (fieldBytes > 0)
            scan.blank = false;
        ++scan.fieldCount;
        if (fields && scan.fieldCount <= CsvSource::kMaxFields)
            *fields << (encoding == CsvEncoding::Cp1251 ? text::decodeCp1251(field) : QString::fromUtf8(field));
        if (!lineEnded && b.has(i, i) && b.at(i) == separator) {
            scan.blank = false;
            ++i;
            continue;
        }
        if (b.has(i, i) && b.at(i) == '\r')
            ++i;
        if (b.has(i, i) && b.at(i) == '\n')
            ++i;
        scan.end = i;
        return scan;
    }
}

char separatorByte(QChar separator)
{
    return separator.unicode() < 0x80 ? char(separator.unicode()) : ';';
}

bool startsWithMark(Bytes& b)
{
    return b.has(kUtf8Mark.size() - 1, 0)
           && std::memcmp(b.ptr(0), kUtf8Mark.constData(), size_t(kUtf8Mark.size())) == 0;
}

// The records of a file one after the other, from its first; empty lines
// are left out.
class RecordReader {
public:
    RecordReader(Bytes& bytes, char separator, CsvEncoding encoding)
        : bytes_(bytes),
          separator_(separator),
          encoding_(encoding)
    {
        if (encoding != CsvEncoding::Cp1251 && startsWithMark(bytes_))
            pos_ = kUtf8Mark.size();
    }

    // The next record; with `decode` false only its place and its flags.
    bool next(CsvRecord& record, bool decode = true)
    {
        while (bytes_.has(pos_, pos_)) {
            record.fields.clear();
            const Scan scan = scanRecord(bytes_, pos_, separator_, encoding_, decode ? &record.fields : nullptr);
            const int line = line_;
            line_ += 1 + scan.extraLines;
            pos_ = scan.end;
            if (scan.blank)
                continue;
            record.line = line;
            record.lastLine = line + scan.extraLines;
            record.unclosedQuote = scan.unclosedQuote;
            record.swallowedLines = scan.swallowedLines;
            record.fieldTooLong = scan.fieldTooLong;
            record.tooManyFields = scan.fieldCount > CsvSource::kMaxFields;
            return true;
        }
        return false;
    }

    // The number of fields of the next record that is not empty, 0 at the end.
    int nextFieldCount()
    {
        while (bytes_.has(pos_, pos_)) {
            const Scan scan = scanRecord(bytes_, pos_, separator_, encoding_, nullptr);
            pos_ = scan.end;
            if (!scan.blank)
                return scan.fieldCount;
        }
        return 0;
    }

private:
    Bytes& bytes_;
    char separator_;
    CsvEncoding encoding_;
    qint64 pos_ = 0;
    int line_ = 1;
};

QChar separatorOf(const QString& path, const QByteArray& bytes, CsvEncoding encoding)
{
    QChar best = CsvSource::separators().front();
    int bestScore = 0;
    for (const QChar candidate : CsvSource::separators()) {
        Bytes b = bytesOf(path, bytes);
        RecordReader reader(b, separatorByte(candidate), encoding);
        QList<int> counts;
        while (counts.size() < kSampleRecords)
            if (const int count = reader.nextFieldCount(); count > 0)
                counts << count;
            else
                break;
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

} // namespace

bool CsvTable::hasMoreThan(qsizetype count) const
{
    return count < head_.size() || (count >= kHeadRecords && moreThanHead_ && first(count + 1).size() > count);
}

CsvRecord CsvTable::record(qsizetype index) const
{
    if (index < head_.size())
        return head_[index];
    return first(index + 1).value(index);
}

QList<CsvRecord> CsvTable::first(qsizetype count) const
{
    if (count <= head_.size() || !moreThanHead_)
        return head_.first(std::min(count, head_.size()));
    QList<CsvRecord> out;
    Bytes bytes = bytesOf(path_, bytes_);
    RecordReader reader(bytes, separatorByte(separator), encoding);
    CsvRecord r;
    while (out.size() < count && reader.next(r))
        out << r;
    return out;
}

void CsvTable::forEach(const std::function<void(const CsvRecord&)>& visit) const
{
    Bytes bytes = bytesOf(path_, bytes_);
    RecordReader reader(bytes, separatorByte(separator), encoding);
    CsvRecord r;
    while (reader.next(r))
        visit(r);
    if (!path_.isEmpty() && (bytes.end() != size_ || bytes.fingerprint() != fingerprint_))
        throw Error(QStringLiteral("Файл «%1» изменился после того, как был прочитан. Откройте его снова.")
                        .arg(QDir::toNativeSeparators(path_)));
}

CsvTable CsvTable::readAs(CsvEncoding encoding, QChar separator) const
{
    CsvTable table = *this;
    table.encoding = encoding;
    table.readHead(separator);
    return table;
}

void CsvTable::readHead(std::optional<QChar> separator)
{
    this->separator = separator ? *separator : separatorOf(path_, bytes_, encoding);
    Bytes bytes = bytesOf(path_, bytes_);
    RecordReader reader(bytes, separatorByte(this->separator), encoding);
    head_.clear();
    CsvRecord r;
    while (head_.size() < kHeadRecords && reader.next(r))
        head_ << r;
    moreThanHead_ = head_.size() == kHeadRecords && reader.next(r, false);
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
    return separatorOf(QString(), bytes, encoding);
}

CsvTable CsvSource::read(const QByteArray& bytes, std::optional<CsvEncoding> encoding, std::optional<QChar> separator)
{
    CsvTable table;
    table.bytes_ = bytes;
    table.size_ = bytes.size();
    table.encoding = encoding ? *encoding : detectEncoding(bytes);
    table.readHead(separator);
    return table;
}

CsvTable CsvSource::readFile(const QString& path, std::optional<CsvEncoding> encoding, std::optional<QChar> separator)
{
    CsvTable table;
    table.path_ = path;
    // Through the whole file once: its fingerprint, and whether it is UTF-8.
    Bytes bytes(path);
    const bool marked = startsWithMark(bytes);
    Utf8Check utf8;
    for (qint64 pos = 0; bytes.has(pos, pos); pos = bytes.end())
        utf8.add(bytes.ptr(pos), qsizetype(bytes.end() - pos));
    table.size_ = bytes.end();
    table.fingerprint_ = bytes.fingerprint();
    table.encoding = encoding       ? *encoding
                     : marked       ? CsvEncoding::Utf8WithMark
                     : utf8.valid() ? CsvEncoding::Utf8
                                    : CsvEncoding::Cp1251;
    table.readHead(separator);
    return table;
}

std::optional<CsvSource::EncodingDoubt> CsvSource::encodingDoubt(const CsvTable& table)
{
    if (table.encoding == CsvEncoding::Utf8WithMark)
        return std::nullopt;
    // Russian text, its punctuation and the signs banks write.
    const auto russian = [](QChar c) {
        return c.unicode() < 0x80 || (c.unicode() >= 0x0400 && c.unicode() <= 0x045F) || c == QChar(0x00A0)
               || c == QChar(0x00AB) || c == QChar(0x00BB) || c == QChar(0x00B0) || c == QChar(0x2116)
               || (c.unicode() >= 0x2010 && c.unicode() <= 0x2026) || c == QChar(0x20BD) || c == QChar(0x20AC);
    };
    const QList<CsvRecord> utf8 = table.readAs(CsvEncoding::Utf8, table.separator).first(CsvTable::kHeadRecords);
    const QList<CsvRecord> cp1251 = table.readAs(CsvEncoding::Cp1251, table.separator).first(CsvTable::kHeadRecords);
    for (qsizetype i = 0; i < std::min(utf8.size(), cp1251.size()); ++i) {
        const QString a = utf8[i].fields.join(table.separator);
        const QString b = cp1251[i].fields.join(table.separator);
        if (a == b)
            continue;
        if (a.contains(QChar::ReplacementCharacter))
            return std::nullopt; // the bytes are no UTF-8: code page 1251 for sure
        if (std::all_of(a.begin(), a.end(), russian))
            return std::nullopt;
        return EncodingDoubt{a, b};
    }
    return std::nullopt;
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

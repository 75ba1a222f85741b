/*
 * Splits CSV bytes into records with a state machine that takes the decoded text one character at
 * a time. Characters gather in a field, a separator moves the field into the current record, and a
 * line end moves the record into records_. The constructor does all the parsing, so an object that
 * exists holds a fully read file, and malformed input leaves no object behind.
 */
#include "support/csv_reader.h"

#include <QFile>
#include <stdexcept>

namespace tally::test {

CsvReader::CsvReader(const QByteArray& bytes, QChar separator)
{
    QByteArray body = bytes;
    // Noted on the raw bytes, before decoding can hide the mark.
    if (body.startsWith("\xEF\xBB\xBF")) {
        bom_ = true;
        body.remove(0, 3);
    }
    const QString text = QString::fromUtf8(body);
    enum class State { FieldStart, Plain, Quoted, QuoteInQuoted } state = State::FieldStart;
    QString field;
    QStringList record;
    auto endField = [&] {
        record << field;
        field.clear();
    };
    auto endRecord = [&] {
        endField();
        records_ << record;
        record.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A carriage return counts only with a line feed right after it; the branches below step
        // over that line feed, or it would end a second, empty record.
        const bool lineEnd = c == QLatin1Char('\n')
                             || (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'));
        switch (state) {
        case State::FieldStart:
        case State::Plain:
            if (c == separator) {
                endField();
                state = State::FieldStart;
            } else if (lineEnd) {
                if (c == QLatin1Char('\r'))
                    ++i;
                endRecord();
                state = State::FieldStart;
            } else if (c == QLatin1Char('"')) {
                if (state == State::Plain)
                    throw std::runtime_error("quote inside an unquoted field, record "
                                             + std::to_string(records_.size() + 1));
                state = State::Quoted;
            } else if (c == QLatin1Char('\r')) {
                throw std::runtime_error("bare carriage return outside quotes");
            } else {
                field += c;
                state = State::Plain;
            }
            break;
        case State::Quoted:
            if (c == QLatin1Char('"'))
                state = State::QuoteInQuoted;
            else
                field += c;
            break;
        // The quote just seen either closed the field or began a doubled one, and this character
        // decides: in "a""b" the second middle quote is added and reading goes on, giving a"b.
        case State::QuoteInQuoted:
            if (c == QLatin1Char('"')) {
                field += c;
                state = State::Quoted;
            } else if (c == separator) {
                endField();
                state = State::FieldStart;
            } else if (lineEnd) {
                if (c == QLatin1Char('\r'))
                    ++i;
                endRecord();
                state = State::FieldStart;
            } else {
                throw std::runtime_error("text after a closing quote, record " + std::to_string(records_.size() + 1));
            }
            break;
        }
    }
    if (state == State::Quoted)
        throw std::runtime_error("quoted field not closed at the end of the file");
    // A final "a;" still gives two fields, since record already holds one; after a line end record
    // is empty and nothing more is added.
    if (state != State::FieldStart || !record.isEmpty())
        endRecord(); // a last record without its line end
}

QByteArray readFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

} // namespace tally::test

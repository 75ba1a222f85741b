#include "exchange/entry_export.h"

#include "exchange/batch_queue.h"
#include "exchange/csv_text.h"
#include "platform/text/error.h"
#include "platform/text/number_text.h"
#include "platform/text/safe_file.h"

#include <QHash>

namespace tally::exchange {
namespace {

// Written in pieces of about this size rather than line by line.
constexpr qsizetype kChunkBytes = 1 << 16;
// Entries handed to the writing thread at a time, and how many such
// batches may wait: memory stays small whatever the ledger's size.
constexpr std::size_t kBatch = 1024;
constexpr std::size_t kWaitingBatches = 4;

QString kindText(ledger::Kind kind)
{
    return kind == ledger::Kind::Income ? QStringLiteral("Приход") : QStringLiteral("Расход");
}

// Lines as line() makes them, appended in UTF-8 to the file's bytes. A
// ledger holds few distinct days, so each day's field is made once.
class LineWriter {
public:
    explicit LineWriter(const text::FormatSettings& fs) : fs_(fs) {}

    void append(QByteArray& utf8, const ledger::LedgerEntry& e)
    {
        CsvText::appendTextField(utf8, e.year);
        utf8 += kSeparator;
        CsvText::appendTextField(utf8, e.month);
        utf8 += kSeparator;
        CsvText::appendTextField(utf8, e.project);
        utf8 += kSeparator;
        utf8 += e.kind == ledger::Kind::Income ? income_ : expense_;
        utf8 += kSeparator;
        if (e.entry.day)
            utf8 += dayField(*e.entry.day);
        utf8 += kSeparator;
        CsvText::appendTextField(utf8, e.entry.name);
        utf8 += kSeparator;
        CsvText::appendNumberField(utf8, e.entry.amount, fs_);
        utf8 += QByteArrayView(CsvText::kLineEnd.data(), CsvText::kLineEnd.size());
    }

private:
    static constexpr char kSeparator = char(CsvText::kSeparator.unicode());

    QByteArray dayField(const QDateTime& day)
    {
        const auto make = [&] {
            QByteArray field;
            CsvText::appendQuoted(field, text::dateTimeToText(day, fs_).toUtf8());
            return field;
        };
        if (!day.isValid())
            return make();
        const qint64 key = day.date().toJulianDay() * 86'400'000 + day.time().msecsSinceStartOfDay();
        if (const auto found = days_.constFind(key); found != days_.cend())
            return *found;
        if (days_.size() >= 1 << 16)
            days_.clear();
        return *days_.insert(key, make());
    }

    const text::FormatSettings fs_;
    const QByteArray income_ = kindText(ledger::Kind::Income).toUtf8();
    const QByteArray expense_ = kindText(ledger::Kind::Expense).toUtf8();
    QHash<qint64, QByteArray> days_;
};

} // namespace

const QStringList& EntryExport::header()
{
    static const QStringList names = {
        QStringLiteral("Год"),   QStringLiteral("Месяц"), QStringLiteral("Проект"),
        QStringLiteral("Вид"),   QStringLiteral("День"),  QStringLiteral("Название операции"),
        QStringLiteral("Сумма"),
    };
    return names;
}

QString EntryExport::line(const ledger::LedgerEntry& e, const text::FormatSettings& fs)
{
    return CsvText::line({
        CsvText::textField(e.year),
        CsvText::textField(e.month),
        CsvText::textField(e.project),
        kindText(e.kind),
        e.entry.day ? CsvText::quoted(text::dateTimeToText(*e.entry.day, fs)) : QString(),
        CsvText::textField(e.entry.name),
        CsvText::numberField(e.entry.amount, fs),
    });
}

EntryExport::Result EntryExport::writeFile(ledger::Ledger& ledger, const QString& path, const text::FormatSettings& fs,
                                           const Progress& progress, int progressEvery)
{
    text::AtomicFile file(path);
    file.open();
    QStringList headerFields;
    for (const QString& name : header())
        headerFields << CsvText::textField(name);
    file.write(CsvText::byteOrderMark() + CsvText::line(headerFields).toUtf8());

    // The database is read here, on the caller's thread as every use of the
    // connection, while a second thread makes the lines and writes them: the
    // file's side then adds next to nothing to the statement's time.
    BatchQueue<ledger::LedgerEntry> queue(kWaitingBatches);
    ThreadBeside writer(
        [&file, &queue, fs] {
            LineWriter lines(fs);
            QByteArray chunk;
            chunk.reserve(2 * kChunkBytes);
            while (const auto batch = queue.take()) {
                for (const ledger::LedgerEntry& entry : *batch) {
                    lines.append(chunk, entry);
                    if (chunk.size() >= kChunkBytes) {
                        file.write(chunk);
                        chunk.resize(0);
                    }
                }
            }
            file.write(chunk);
        },
        [&queue] { queue.stop(); });

    const auto goOn = [&progress](qint64 n) { return !progress || progress(n); };
    qint64 taken = 0;
    bool stopped = false;
    std::vector<ledger::LedgerEntry> batch;
    batch.reserve(kBatch);
    ledger.forEachEntry([&](const ledger::LedgerEntry& entry) {
        batch.push_back(entry);
        if (batch.size() == kBatch) {
            if (!queue.put(std::move(batch)))
                return false; // the writer failed; finish() below says why
            batch = {};
            batch.reserve(kBatch);
        }
        ++taken;
        if (progressEvery > 0 && taken % progressEvery == 0 && !goOn(taken))
            stopped = true;
        return !stopped;
    });
    if (!stopped) {
        if (!batch.empty())
            queue.put(std::move(batch));
        queue.close();
        writer.finish();
    }
    if (stopped || !goOn(taken)) {
        writer.abandon();
        file.cancel();
        return Result::Stopped;
    }
    file.commit();
    return Result::Written;
}

} // namespace tally::exchange

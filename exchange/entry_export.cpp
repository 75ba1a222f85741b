#include "exchange/entry_export.h"

#include "exchange/csv_text.h"
#include "platform/text/error.h"
#include "platform/text/number_text.h"
#include "platform/text/safe_file.h"

namespace tally::exchange {
namespace {

// Written in pieces of about this size rather than line by line.
constexpr qsizetype kChunkBytes = 1 << 16;

QString kindText(ledger::Kind kind)
{
    return kind == ledger::Kind::Income ? QStringLiteral("Приход") : QStringLiteral("Расход");
}

void writeOut(text::AtomicFile& file, QByteArray& chunk)
{
    file.write(chunk);
    chunk.clear();
}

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

    QByteArray chunk = CsvText::byteOrderMark();
    QStringList headerFields;
    for (const QString& name : header())
        headerFields << CsvText::textField(name);
    chunk += CsvText::line(headerFields).toUtf8();

    const auto goOn = [&progress](qint64 n) { return !progress || progress(n); };
    qint64 written = 0;
    bool stopped = false;
    ledger.forEachEntry([&](const ledger::LedgerEntry& entry) {
        chunk += line(entry, fs).toUtf8();
        if (chunk.size() >= kChunkBytes)
            writeOut(file, chunk);
        ++written;
        if (progressEvery > 0 && written % progressEvery == 0 && !goOn(written))
            stopped = true;
        return !stopped;
    });
    if (stopped || !goOn(written)) {
        file.cancel();
        return Result::Stopped;
    }
    writeOut(file, chunk);
    file.commit();
    return Result::Written;
}

} // namespace tally::exchange

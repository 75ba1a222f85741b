#pragma once

#include "ledger/ledger.h"
#include "platform/text/format_settings.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace tally::exchange {

// Every entry of the database as a CSV file, one line per entry, in the
// ledger's export order: Год, Месяц, Проект, Вид, День, Название операции,
// Сумма.
class EntryExport {
public:
    // Told how many entries are taken so far (their lines follow them into
    // the file; the last call comes once all are written); returns false
    // to stop.
    using Progress = std::function<bool(qint64 written)>;
    enum class Result { Written, Stopped };

    static const QStringList& header();
    // One entry as its line: names guarded and quoted, the day as the
    // sheet shows it, the amount a number.
    static QString line(const ledger::LedgerEntry& entry, const text::FormatSettings& fs);

    // Writes to a temporary file beside `path` and puts it in place only
    // when complete, so a failure or a stop leaves whatever was there
    // before. `progress` is told every `progressEvery` entries and at the
    // end. A file that cannot be written throws tally::Error naming it and
    // the reason; a database error is thrown as it is.
    static Result writeFile(ledger::Ledger& ledger, const QString& path, const text::FormatSettings& fs,
                            const Progress& progress, int progressEvery = 500);
};

} // namespace tally::exchange

/*
 * Asks where to save, writes the ledger's entries there as CSV behind a modal progress window, and
 * tells the outcome. The chosen folder goes into the ImportMemory before the writing starts, so it
 * is kept even when the export is then cancelled. EntryExport::writeFile calls back with its
 * running count; the callback moves the bar and answers whether to go on. An Error from the
 * writing ends in an error box, a cancel ends silently, and a finished file gives the count.
 */
#include "exchange/csv_export_command.h"

#include "exchange/entry_export.h"
#include "exchange/import_memory.h"
#include "ledger/ledger.h"
#include "platform/text/error.h"
#include "platform/widgets/file_dialogs.h"
#include "platform/widgets/message_boxes.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

#include <algorithm>
#include <limits>

namespace tally::exchange {
namespace {
const QString kExportPicker = QStringLiteral("Export");
}

void CsvExportCommand::run(QWidget* parent, ledger::Ledger& ledger, const ImportMemory& memory)
{
    const QString folder = memory.folder(kExportPicker);
    const std::optional<QString> path = widgets::FileDialogs::saveFile(
        parent, QStringLiteral("Файлы CSV|*.csv"),
        QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(QStringLiteral("Операции.csv")));
    if (!path)
        return;
    try {
        memory.rememberFolder(kExportPicker, QFileInfo(*path).absolutePath());
    } catch (const Error&) {
        // Only a convenience: the export goes on.
    }

    // The scale is at least 1, so the divisions below are never by zero. With 3000000000 entries
    // it is 3000000000 / 2147483647 + 1 = 2, and the bar runs to 1500000000.
    const qint64 total = ledger.entryCount();
    // QProgressDialog counts in int; a database beyond that gets a coarser bar.
    const int scale = int(total / std::numeric_limits<int>::max()) + 1;
    QProgressDialog progress(QStringLiteral("Экспорт операций в CSV…"), QStringLiteral("Отмена"), 0, int(total / scale),
                             parent);
    progress.setObjectName(QString::fromLatin1(kProgressName));
    progress.setWindowTitle(QStringLiteral("Экспорт в CSV"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);

    qint64 lines = 0;
    EntryExport::Result result = EntryExport::Result::Stopped;
    try {
        result = EntryExport::writeFile(ledger, *path, text::FormatSettings::current(), [&](qint64 written) {
            lines = written;
            // The count is capped at the total taken earlier, so the bar stays within its range.
            // On a modal dialog setValue also processes events, which lets a click on the cancel
            // button arrive before wasCanceled() is asked.
            progress.setValue(int(std::min(written, total) / scale));
            return !progress.wasCanceled();
        });
    } catch (const Error& e) {
        progress.close();
        widgets::MessageBoxes::error(QStringLiteral("Экспорт в CSV не выполнен.\n%1").arg(e.message()));
        return;
    }
    progress.close();
    if (result == EntryExport::Result::Written)
        widgets::MessageBoxes::show({QStringLiteral("Экспорт в CSV"),
                                     QStringLiteral("Записано операций: %1\nв файл «%2».")
                                         .arg(QString::number(lines), QDir::toNativeSeparators(*path)),
                                     QMessageBox::Information, QMessageBox::Ok});
}

} // namespace tally::exchange

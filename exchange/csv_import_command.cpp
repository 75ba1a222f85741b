/*
 * Runs the two import commands: one takes a CSV file from the user's choice to the import window,
 * the other takes back the last import. The first reads the file into a table and leaves mapping,
 * checking and writing to the modal dialog. The second asks the ledger what was imported last,
 * asks the user, and only then has it removed. Neither keeps state between calls.
 */
#include "exchange/csv_import_command.h"

#include "exchange/csv_import_dialog.h"
#include "exchange/import_memory.h"
#include "ledger/ledger.h"
#include "platform/text/error.h"
#include "platform/text/number_text.h"
#include "platform/widgets/file_dialogs.h"
#include "platform/widgets/message_boxes.h"

#include <QFileInfo>

namespace tally::exchange {
namespace {

const QString kUndoTitle = QStringLiteral("Отмена импорта");
// One key for looking the folder up and for remembering it; both uses in run() must agree.
const QString kImportPicker = QStringLiteral("Import");

// Russian needs three forms of the noun: 1 операция, 2 операции, 5 операций.
QString operations(qint64 count)
{
    return text::countWithNoun(count, QStringLiteral("операция"), QStringLiteral("операции"),
                               QStringLiteral("операций"));
}

} // namespace

void CsvImportCommand::run(QWidget* parent, ledger::Ledger& ledger, const ImportMemory& memory)
{
    const std::optional<QString> path = widgets::FileDialogs::openFile(
        parent, QStringLiteral("Файлы CSV|*.csv;*.txt|Все файлы|*"), memory.folder(kImportPicker));
    if (!path)
        return;
    // An Error thrown here is not caught and goes to the caller, before a folder is remembered.
    CsvTable table = CsvSource::readFile(*path);
    try {
        memory.rememberFolder(kImportPicker, QFileInfo(*path).absolutePath());
    } catch (const Error&) {
        // The folder is a convenience: a settings folder that cannot be
        // written must not keep the file from being imported.
    }
    CsvImportDialog dialog(ledger, *path, std::move(table), memory, parent);
    dialog.exec();
}

void CsvImportCommand::undoLast(QWidget* parent, ledger::Ledger& ledger)
{
    Q_UNUSED(parent);
    const std::optional<ledger::LastImport> last = ledger.lastImport();
    if (!last) {
        widgets::MessageBoxes::show({kUndoTitle, QStringLiteral("Нет импорта, который можно отменить."),
                                     QMessageBox::Information, QMessageBox::Ok});
        return;
    }
    const QString what =
        QStringLiteral("Отменить импорт от %1: %2?").arg(text::dateToText(last->when.date()), operations(last->count));
    // No is the default button, so Enter pressed by habit deletes nothing.
    if (widgets::MessageBoxes::show({kUndoTitle,
                                     what
                                         + QStringLiteral("\nЭти операции будут удалены из базы; созданные при "
                                                          "импорте проекты и годы останутся."),
                                     QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No})
        != QMessageBox::Yes)
        return;
    try {
        // The message shows what the ledger reports as removed, not the count read for the
        // question.
        const qsizetype removed = ledger.undoLastImport();
        widgets::MessageBoxes::show({kUndoTitle, QStringLiteral("Импорт отменён: удалено %1.").arg(operations(removed)),
                                     QMessageBox::Information, QMessageBox::Ok});
    } catch (const Error& e) {
        widgets::MessageBoxes::error(e.message());
    }
}

} // namespace tally::exchange

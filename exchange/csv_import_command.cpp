/*
 * Leads the user into a CSV import and back out of one. For an import, the chosen file is read
 * into a table that moves into a modal dialog, and the dialog does the rest. For an undo, the rows
 * come from the undo file beside the import memory or else from the ledger's record of this run;
 * the ledger tells which of them changed since, the user confirms, and the ledger removes the
 * others. The undo file is forgotten only after that removal has succeeded, so a refusal or a
 * failure leaves it for another try.
 */
#include "exchange/csv_import_command.h"

#include "exchange/csv_import_dialog.h"
#include "exchange/import_memory.h"
#include "exchange/import_undo_file.h"
#include "ledger/ledger.h"
#include "platform/text/error.h"
#include "platform/text/number_text.h"
#include "platform/widgets/file_dialogs.h"
#include "platform/widgets/message_boxes.h"

#include <QFileInfo>

namespace tally::exchange {
namespace {

const QString kUndoTitle = QStringLiteral("Отмена импорта");
const QString kImportPicker = QStringLiteral("Import");
// Changed rows the question names; the others are counted.
constexpr size_t kNamedChanges = 10;

// Russian nouns take one of three forms after a number, so all three are handed over: 1 операция,
// 2 операции, 5 операций.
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
    // Reading stands outside the try block: an error thrown here goes to the caller and no window
    // opens, while an error about the folder below is dropped.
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

void CsvImportCommand::undoLast(QWidget* parent, ledger::Ledger& ledger, const ImportMemory& memory)
{
    Q_UNUSED(parent);
    const ImportUndoFile undoFile = ImportUndoFile::besideMemory(memory);
    // Kept for a later run; this run's own where it could not be kept.
    std::optional<ImportUndoFile::Import> last = undoFile.kept();
    // Rows belong to the database they were written to, so an import kept for another one is put
    // aside and this run's own may take its place.
    if (last && last->database != ledger.databaseName())
        last.reset();
    if (!last && ledger.lastImport())
        last =
            ImportUndoFile::Import{ledger.databaseName(), QString(), ledger.lastImport()->when, ledger.lastImported()};
    if (!last || last->rows.isEmpty()) {
        widgets::MessageBoxes::show({kUndoTitle, QStringLiteral("Нет импорта, который можно отменить."),
                                     QMessageBox::Information, QMessageBox::Ok});
        return;
    }
    const qsizetype count = last->rows.size();
    const QString when = text::dateToText(last->when.date());
    const QString what =
        last->fileName.isEmpty()
            ? QStringLiteral("импорт от %1, %2").arg(when, operations(count))
            : QStringLiteral("импорт файла «%1» от %2, %3").arg(last->fileName, when, operations(count));
    const QString staying = QStringLiteral("Созданные при импорте проекты и годы останутся.");
    std::vector<ledger::WrittenEntry> changed;
    try {
        changed = ledger.changedSinceImport(last->rows);
    } catch (const Error& e) {
        widgets::MessageBoxes::error(e.message());
        return;
    }
    // With 12 imported rows of which 3 were changed or deleted since, 9 are left to remove; 0
    // means that there is nothing to ask.
    const qsizetype rest = count - qsizetype(changed.size());
    if (rest == 0) {
        widgets::MessageBoxes::show({kUndoTitle,
                                     QStringLiteral("Отменять нечего: все операции (%1) изменены или удалены "
                                                    "после импорта.")
                                         .arg(what),
                                     QMessageBox::Information, QMessageBox::Ok});
        return;
    }
    QString question;
    if (changed.empty()) {
        question = QStringLiteral("Отменить %1?\nЭти операции будут удалены из базы; созданные при импорте проекты "
                                  "и годы останутся.")
                       .arg(what);
    } else {
        QStringList named;
        for (size_t k = 0; k < changed.size() && k < kNamedChanges; ++k)
            named << ledger::ImportedRows::describe(changed[k]);
        if (changed.size() > kNamedChanges)
            named << QStringLiteral("…");
        question = QStringLiteral("Отменить %1?\n\nПосле импорта изменены или удалены %2 из %3, они останутся "
                                  "как есть:\n%4\n\nУдалить остальные: %5? %6")
                       .arg(what, QString::number(changed.size()), QString::number(count),
                            named.join(QLatin1Char('\n')), operations(rest), staying);
    }
    if (widgets::MessageBoxes::show(
            {kUndoTitle, question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No})
        != QMessageBox::Yes)
        return;
    qsizetype removed = 0;
    try {
        // The number of changed rows the user has just agreed to goes along with the rows, and the
        // message below gives the count returned rather than the one worked out before the
        // question.
        removed = ledger.undoImport(last->rows, qsizetype(changed.size()));
    } catch (const Error& e) {
        widgets::MessageBoxes::error(e.message());
        return;
    }
    QString done = QStringLiteral("Импорт отменён: удалено %1.").arg(operations(removed));
    try {
        // The rows are already gone by now, so a failure here is added to the success message
        // instead of being reported as a failed undo.
        undoFile.forget();
    } catch (const Error& e) {
        done += QStringLiteral("\n") + e.message();
    }
    widgets::MessageBoxes::show({kUndoTitle, done, QMessageBox::Information, QMessageBox::Ok});
}

} // namespace tally::exchange

#include "exchange/csv_import_command.h"

#include "exchange/csv_import_dialog.h"
#include "platform/text/safe_file.h"
#include "platform/widgets/file_dialogs.h"

namespace tally::exchange {

void CsvImportCommand::run(QWidget* parent, ledger::Ledger& ledger)
{
    const std::optional<QString> path =
        widgets::FileDialogs::openFile(parent, QStringLiteral("Файлы CSV|*.csv;*.txt|Все файлы|*"));
    if (!path)
        return;
    CsvImportDialog dialog(ledger, *path, text::readWholeFile(*path), parent);
    dialog.exec();
}

} // namespace tally::exchange

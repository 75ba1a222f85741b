#include "exchange/csv_import_command.h"

#include "exchange/csv_import_dialog.h"
#include "platform/text/error.h"
#include "platform/widgets/file_dialogs.h"

#include <QDir>
#include <QFile>

namespace tally::exchange {

void CsvImportCommand::run(QWidget* parent, ledger::Ledger& ledger)
{
    const std::optional<QString> path =
        widgets::FileDialogs::openFile(parent, QStringLiteral("Файлы CSV|*.csv;*.txt|Все файлы|*"));
    if (!path)
        return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось прочитать файл «%1»: %2")
                        .arg(QDir::toNativeSeparators(*path), file.errorString()));
    QByteArray bytes = file.readAll();
    file.close();
    CsvImportDialog dialog(ledger, *path, std::move(bytes), parent);
    dialog.exec();
}

} // namespace tally::exchange

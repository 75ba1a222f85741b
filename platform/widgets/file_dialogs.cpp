/*
 * Runs the open and save dialogs, or hands the unconverted filter to the picker when one is set
 * and opens no dialog. The picker is one static shared by both calls, so setPicker() affects them
 * until it is given an empty one.
 */
#include "platform/widgets/file_dialogs.h"

#include <QFileDialog>
#include <QStringList>

namespace tally::widgets {
namespace {

FileDialogs::Picker& picker()
{
    static FileDialogs::Picker p;
    return p;
}

} // namespace

QString FileDialogs::qtFilter(const QString& classicFilter)
{
    const QStringList parts = classicFilter.split(QLatin1Char('|'));
    QStringList filters;
    // "Tables|*.csv;*.txt|Text|*.log" becomes "Tables (*.csv *.txt);;Text (*.log)". A last
    // description without a pattern is left out.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

std::optional<QString> FileDialogs::openFile(QWidget* parent, const QString& filter, const QString& folder)
{
    if (picker())
        return picker()(filter);
    const QString file = QFileDialog::getOpenFileName(parent, QString(), folder, qtFilter(filter));
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

std::optional<QString> FileDialogs::saveFile(QWidget* parent, const QString& filter, const QString& suggestedName,
                                             bool confirmOverwrite)
{
    if (picker())
        return picker()(filter);
    // A dialog object rather than getSaveFileName(), which has no parameter for a default suffix.
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(qtFilter(filter));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    // From "Tables|*.csv;*.txt" this takes "*.csv", so a name typed as report comes back as
    // report.csv.
    const QString firstPattern = filter.section(QLatin1Char('|'), 1, 1).section(QLatin1Char(';'), 0, 0);
    if (firstPattern.startsWith(QStringLiteral("*.")))
        dialog.setDefaultSuffix(firstPattern.mid(2));
    dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void FileDialogs::setPicker(Picker p)
{
    picker() = std::move(p);
}

} // namespace tally::widgets

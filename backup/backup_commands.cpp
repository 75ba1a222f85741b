/*
 * Runs the dialogs around a backup and a restore: file names are asked for first, then
 * DatabaseBackup does the work while a progress window is told each step, and a message box gives
 * the result. The window's answer to a step is also the way a cancel travels back, coming out as a
 * stopped outcome. Failures arrive as Error and are shown here, not passed to the caller.
 */
#include "backup/backup_commands.h"

#include "backup/database_backup.h"
#include "platform/db/database.h"
#include "platform/text/clock.h"
#include "platform/text/error.h"
#include "platform/text/number_text.h"
#include "platform/widgets/file_dialogs.h"
#include "platform/widgets/message_boxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <cmath>
#include <memory>

namespace tally::backup {
namespace {

const QString kFdbFilter = QStringLiteral("Файлы firebird(*.fdb)|*.fdb");

// The progress window of a backup or a restore: shown at once, told each
// step, and asked whether the user cancelled.
class ProgressWindow {
public:
    ProgressWindow(QWidget* parent, const char* name, const QString& title)
        : dialog_(QString(), QStringLiteral("Отмена"), 0, 0, parent)
    {
        dialog_.setObjectName(QString::fromLatin1(name));
        dialog_.setWindowTitle(title);
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setMinimumDuration(0);
        // A dialog that reaches its maximum would otherwise reset and hide itself, though the same
        // window goes on from one stage to the next.
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setMinimumWidth(360);
    }

    bool step(const Step& s)
    {
        switch (s.stage) {
        case Step::Stage::Saving:
            dialog_.setLabelText(QStringLiteral("Сохранение резервной копии… %1 МБ").arg(megabytes(s.done)));
            break;
        case Step::Stage::Checking:
            dialog_.setLabelText(QStringLiteral("Проверка копии…"));
            break;
        case Step::Stage::Restoring:
            dialog_.setLabelText(QStringLiteral("Восстановление базы данных из копии…"));
            break;
        }
        // The last question of a restore comes with a total of 0 as well, so the bar goes back to
        // busy while the file is put in place.
        if (s.total > 0) {
            // All of the copy read is not yet the end: the engine still
            // builds the indexes, and the check reads the tables.
            dialog_.setRange(0, 1000);
            // The bar stops at 990 of 1000: 300 bytes of 400 give 742, and all 400 give 990. The
            // lower of done and total is taken so that a file that grew while being read cannot
            // pass that mark. The product is formed in 64 bits and only the result is narrowed to
            // int.
            dialog_.setValue(int(std::min<qint64>(s.done, s.total) * 990 / s.total));
        } else {
            dialog_.setRange(0, 0); // how large the backup will be is not known
        }
        if (!dialog_.isVisible())
            dialog_.show();
        // run() does not return to its caller's event loop during the work, so events are handled
        // here: the window repaints, and a click on "Отмена" is seen before the answer is given.
        QCoreApplication::processEvents();
        return !dialog_.wasCanceled();
    }

    void close() { dialog_.close(); }

private:
    // Dividing by a tenth of a megabyte and rounding leaves one decimal: 1572864 bytes are 15
    // tenths, shown as 1.5.
    static QString megabytes(qint64 bytes) { return text::floatToText(std::round(bytes / 104857.6) / 10); }

    QProgressDialog dialog_;
};

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// Only the name and the credentials are taken from the open database; its connection object is not
// handed on.
void BackupCommand::run(QWidget* parent, const db::Database& database)
{
    const QString suggested = QDir::home().filePath(
        QStringLiteral("Таллимор %1.fbk").arg(text::Clock::today().toString(QStringLiteral("yyyy-MM-dd"))));
    const std::optional<QString> path = widgets::FileDialogs::saveFile(parent, QString::fromUtf8(kFilter), suggested);
    if (!path)
        return;

    Outcome outcome;
    {
        // The inner block destroys the progress window before the result is shown, so the two are
        // not on screen together.
        ProgressWindow progress(parent, kProgressName, QStringLiteral("Резервная копия"));
        try {
            outcome = DatabaseBackup::save(database.name(), database.credentials(), *path,
                                           [&progress](const Step& s) { return progress.step(s); });
        } catch (const Error& e) {
            // Here the window still exists, so it has to be closed by hand before the error box
            // opens.
            progress.close();
            widgets::MessageBoxes::error(QStringLiteral("Резервная копия не сохранена.\n%1").arg(e.message()));
            return;
        }
    }
    if (outcome.stopped)
        return; // cancelled: nothing is left, nothing to say
    widgets::MessageBoxes::show({QStringLiteral("Резервная копия"),
                                 QStringLiteral("Резервная копия сохранена и проверена: %1 записей\nФайл «%2».")
                                     .arg(QString::number(outcome.figures.totalRows()), nativePath(*path)),
                                 QMessageBox::Information, QMessageBox::Ok});
}

std::optional<QString> RestoreCommand::run(QWidget* parent, const db::Credentials& credentials)
{
    const std::optional<QString> backupFile =
        widgets::FileDialogs::openFile(parent, QString::fromUtf8(BackupCommand::kFilter));
    if (!backupFile)
        return std::nullopt;
    const QFileInfo source(*backupFile);
    // Only the last suffix is replaced: "a.b.fbk" suggests "a.b.fdb" in the backup's own folder.
    const std::optional<QString> target = widgets::FileDialogs::saveFile(
        parent, kFdbFilter, source.dir().filePath(source.completeBaseName() + QStringLiteral(".fdb")), false);
    if (!target)
        return std::nullopt;
    // Answered here before a progress window opens. DatabaseBackup::restore() tests again, and
    // once more when it puts the file in place, since one may appear in between.
    if (QFileInfo::exists(*target)) {
        widgets::MessageBoxes::error(
            QStringLiteral("Файл «%1» уже существует; он не будет перезаписан.\nВыберите имя нового файла.")
                .arg(nativePath(*target)));
        return std::nullopt;
    }

    Outcome outcome;
    {
        ProgressWindow progress(parent, kProgressName, QStringLiteral("Восстановление из копии"));
        try {
            outcome = DatabaseBackup::restore(*backupFile, *target, credentials,
                                              [&progress](const Step& s) { return progress.step(s); });
        } catch (const Error& e) {
            progress.close();
            widgets::MessageBoxes::error(QStringLiteral("База данных не восстановлена.\n%1").arg(e.message()));
            return std::nullopt;
        }
    }
    if (outcome.stopped)
        return std::nullopt;
    const auto answer = widgets::MessageBoxes::show(
        {QStringLiteral("Восстановление из копии"),
         QStringLiteral("База данных восстановлена из копии и проверена: %1 записей\nФайл «%2».\n\n"
                        "Работать с этой базой? Программа перейдёт на неё сразу, сохранив открытые листы.")
             .arg(QString::number(outcome.figures.totalRows()), nativePath(*target)),
         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No});
    // Declining keeps the restored file on disk; the empty result only tells the caller to stay
    // with its present database.
    if (answer != QMessageBox::Yes)
        return std::nullopt;
    return *target;
}

} // namespace tally::backup

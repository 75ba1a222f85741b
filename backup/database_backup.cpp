#include "backup/database_backup.h"

#include "platform/db/services.h"
#include "platform/text/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace tally::backup {
namespace {

using ledger::DatabaseFigures;

[[noreturn]] void cannotWrite(const QString& path, const QString& reason)
{
    throw Error(QStringLiteral("Не удалось записать файл «%1»: %2").arg(QDir::toNativeSeparators(path), reason));
}

[[noreturn]] void cannotRead(const QString& path, const QString& reason)
{
    throw Error(QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(QDir::toNativeSeparators(path), reason));
}

// The per-table counts the engine reports while it restores ("restoring
// data for table X", then "N records restored"): what the backup holds.
class RestoredCounts {
public:
    void take(const QString& line)
    {
        static const QRegularExpression table(QStringLiteral("restoring data for table (\\S+)"));
        static const QRegularExpression records(QStringLiteral("(\\d+) records restored"));
        if (const auto m = table.match(line); m.hasMatch()) {
            current_ = m.captured(1);
            counts_.insert(current_, 0);
        } else if (const auto r = records.match(line); r.hasMatch() && !current_.isEmpty()) {
            counts_.insert(current_, r.captured(1).toLongLong());
        }
    }
    const QHash<QString, qint64>& counts() const { return counts_; }

private:
    QString current_;
    QHash<QString, qint64> counts_;
};

// Restores the backup file into `database` (a new file) with the embedded
// engine, telling `progress` how much of the backup it has read. Nothing
// when stopped; the database file is the caller's to remove either way.
bool restoreFile(const QString& backupFile, const QString& database, const db::Credentials& credentials,
                 Step::Stage stage, const Progress& progress, RestoredCounts& counts)
{
    QFile in(backupFile);
    if (!in.open(QIODevice::ReadOnly))
        cannotRead(backupFile, in.errorString());
    Step step{stage, 0, in.size()};
    std::optional<QString> readError;
    const auto end = db::Services::restore(
        [&](char* data, qsizetype size) -> qsizetype {
            const qint64 n = in.read(data, size);
            if (n < 0) {
                readError = in.errorString();
                return -1;
            }
            step.done += n;
            return progress(step) ? qsizetype(n) : -1;
        },
        database, credentials,
        [&](const QString& line) {
            counts.take(line);
            return progress(step);
        });
    if (readError)
        cannotRead(backupFile, *readError);
    return end == db::Services::End::Finished;
}

// A database name beside `target` that no file has.
QString unusedNameBeside(const QString& target)
{
    for (;;) {
        const QString name = QStringLiteral("%1.%2.part").arg(target).arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                            QLatin1Char('0'));
        if (!QFileInfo::exists(name))
            return name;
    }
}

// Puts the finished file in place of the target (replacing one the user
// agreed to replace) in one step.
void putInPlace(const QString& from, const QString& target)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(target).constData()) != 0)
        cannotWrite(target, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

Outcome DatabaseBackup::save(const QString& databaseName, const db::Credentials& credentials, const QString& target,
                             const Progress& progress, const BeforeCheck& beforeCheck)
{
    // The place is tried first: a folder that cannot be written is said
    // before the engine works for nothing.
    QTemporaryFile part(target + QStringLiteral(".XXXXXX.part"));
    if (!part.open())
        cannotWrite(target, part.errorString());

    const DatabaseFigures original = DatabaseFigures::read(databaseName, credentials);

    Step step{Step::Stage::Saving, 0, 0};
    std::optional<QString> writeError;
    const auto end = db::Services::backup(databaseName, credentials, [&](const char* data, qsizetype size) {
        if (size > 0 && part.write(data, size) != size) {
            writeError = part.errorString();
            return false; // the engine is stopped as for a cancel
        }
        step.done += size;
        return progress(step);
    });
    if (writeError)
        cannotWrite(target, *writeError);
    if (end == db::Services::End::Stopped)
        return {true, {}};
    if (!part.flush() || ::fsync(part.handle()) != 0)
        cannotWrite(target, part.errorString());
    part.close();

    // The check: the copy restored with the embedded engine into a
    // temporary database, and its figures against the database's.
    QTemporaryDir checkDir;
    if (!checkDir.isValid())
        throw Error(QStringLiteral("Не удалось создать временную папку для проверки копии: %1").arg(checkDir.errorString()));
    const QString restored = checkDir.filePath(QStringLiteral("check.fdb"));
    RestoredCounts counts;
    if (!restoreFile(part.fileName(), restored, credentials, Step::Stage::Checking, progress, counts))
        return {true, {}};
    if (beforeCheck)
        beforeCheck(restored);
    const DatabaseFigures copy = DatabaseFigures::read(restored, credentials);
    QFile::remove(restored);
    if (const QStringList diff = DatabaseFigures::differences(original, copy); !diff.isEmpty())
        throw Error(QStringLiteral("Копия не прошла проверку: %1").arg(diff.join(QStringLiteral("; "))));

    // A stop asked for during the last steps still leaves no copy.
    if (!progress(step))
        return {true, {}};
    putInPlace(part.fileName(), target);
    part.setAutoRemove(false);
    return {false, copy};
}

Outcome DatabaseBackup::restore(const QString& backupFile, const QString& target, const db::Credentials& credentials,
                                const Progress& progress, const BeforeCheck& beforeCheck)
{
    if (QFileInfo::exists(target))
        throw Error(QStringLiteral("Файл «%1» уже существует; он не будет перезаписан").arg(QDir::toNativeSeparators(target)));
    const QString part = unusedNameBeside(target);
    try {
        RestoredCounts counts;
        if (!restoreFile(backupFile, part, credentials, Step::Stage::Restoring, progress, counts)) {
            QFile::remove(part);
            return {true, {}};
        }
        if (beforeCheck)
            beforeCheck(part);
        const DatabaseFigures figures = DatabaseFigures::read(part, credentials);
        QStringList diff;
        for (auto it = counts.counts().cbegin(); it != counts.counts().cend(); ++it) {
            const qint64 rows = figures.rowsOf(it.key());
            if (rows >= 0 && rows != it.value())
                diff << QStringLiteral("таблица %1: в копии записей %2, в базе %3").arg(it.key()).arg(it.value()).arg(rows);
        }
        if (!diff.isEmpty())
            throw Error(QStringLiteral("Восстановленная база не прошла проверку: %1").arg(diff.join(QStringLiteral("; "))));
        if (!progress({Step::Stage::Restoring, 0, 0})) {
            QFile::remove(part);
            return {true, {}};
        }
        // Never over a file that appeared meanwhile: QFile::rename refuses.
        if (!QFile::rename(part, target))
            throw Error(QStringLiteral("Не удалось переименовать «%1» в «%2»")
                            .arg(QDir::toNativeSeparators(part), QDir::toNativeSeparators(target)));
        return {false, figures};
    } catch (...) {
        QFile::remove(part);
        throw;
    }
}

} // namespace tally::backup

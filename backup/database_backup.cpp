#include "backup/database_backup.h"

#include "platform/db/services.h"
#include "platform/text/error.h"
#include "platform/text/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tally::backup {
namespace {

using ledger::DatabaseFigures;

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
    // Read with the system's own calls, so a failure comes with its reason.
    const int in = ::open(QFile::encodeName(backupFile).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        cannotRead(backupFile, text::systemErrorText(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};
    struct stat st;
    Step step{stage, 0, ::fstat(in, &st) == 0 ? qint64(st.st_size) : 0};
    std::optional<QString> readError;
    const auto end = db::Services::restore(
        [&](char* data, qsizetype size) -> qsizetype {
            ssize_t n;
            do
                n = ::read(in, data, size_t(size));
            while (n < 0 && errno == EINTR);
            if (n < 0) {
                readError = text::systemErrorText(errno);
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
        const QString name = QStringLiteral("%1.%2.part")
                                 .arg(target)
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (!QFileInfo::exists(name))
            return name;
    }
}

} // namespace

Outcome DatabaseBackup::save(const QString& databaseName, const db::Credentials& credentials, const QString& target,
                             const Progress& progress, const BeforeCheck& beforeCheck)
{
    // The place is tried first: a folder that cannot be written is said
    // before the engine works for nothing.
    text::AtomicFile part(target);
    part.open();

    const DatabaseFigures original = DatabaseFigures::read(databaseName, credentials);

    Step step{Step::Stage::Saving, 0, 0};
    std::optional<QString> writeError;
    const auto end = db::Services::backup(databaseName, credentials, [&](const char* data, qsizetype size) {
        try {
            part.write(QByteArrayView(data, size));
        } catch (const Error& e) {
            writeError = e.message();
            return false; // the engine is stopped as for a cancel
        }
        step.done += size;
        return progress(step);
    });
    if (writeError)
        throw Error(*writeError);
    if (end == db::Services::End::Stopped)
        return {true, {}};
    part.sync();

    // The check: the copy restored with the embedded engine into a
    // temporary database, and its figures against the database's.
    // A private folder (0700), removed on every way out; after a kill, at the next start.
    QTemporaryDir checkDir(
        QDir::temp().filePath(QLatin1String(text::UnfinishedWrites::kCheckFolderPrefix) + QStringLiteral("XXXXXX")));
    if (!checkDir.isValid())
        throw Error(
            QStringLiteral("Не удалось создать временную папку для проверки копии: %1").arg(checkDir.errorString()));
    const text::UnfinishedWrites::Note checkNote(checkDir.path());
    const QString restored = checkDir.filePath(QStringLiteral("check.fdb"));
    RestoredCounts counts;
    if (!restoreFile(part.temporaryPath(), restored, credentials, Step::Stage::Checking, progress, counts))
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
    part.commit();
    return {false, copy};
}

Outcome DatabaseBackup::restore(const QString& backupFile, const QString& target, const db::Credentials& credentials,
                                const Progress& progress, const BeforeCheck& beforeCheck)
{
    if (QFileInfo::exists(target))
        throw Error(
            QStringLiteral("Файл «%1» уже существует; он не будет перезаписан").arg(QDir::toNativeSeparators(target)));
    const QString part = unusedNameBeside(target);
    const text::UnfinishedWrites::Note partNote(part);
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
                diff << QStringLiteral("таблица %1: в копии записей %2, в базе %3")
                            .arg(it.key())
                            .arg(it.value())
                            .arg(rows);
        }
        if (!diff.isEmpty())
            throw Error(
                QStringLiteral("Восстановленная база не прошла проверку: %1").arg(diff.join(QStringLiteral("; "))));
        if (!progress({Step::Stage::Restoring, 0, 0})) {
            QFile::remove(part);
            return {true, {}};
        }
        // Never over a file that appeared meanwhile.
        text::AtomicFile::putInPlace(part, target, false);
        return {false, figures};
    } catch (...) {
        QFile::remove(part);
        throw;
    }
}

} // namespace tally::backup

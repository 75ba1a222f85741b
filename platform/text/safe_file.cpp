/*
 * Writes files so that a failure leaves the old content under the name wherever it can, and reads
 * files with errors worded for the user. AtomicFile goes through open, write, sync and commit: the
 * bytes go to a temporary file in the target's folder, reach the disk, and only then take the
 * target's name by a rename. A failure on the way cancels the temporary and throws Error. Where
 * the folder does not allow a new file, writeAll rewrites the existing one in place. A note kept
 * while a temporary exists lets a later run remove what a killed program left.
 */
#include "platform/text/safe_file.h"

#include "platform/text/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tally::text {
namespace {

// Written out in pieces of this size; each write's result is checked.
constexpr qsizetype kBufferBytes = 1 << 16;
// Room for ".", "-XXXXXX.part" and the rest of a file name of 255 bytes.
constexpr qsizetype kMaxStemBytes = 200;

std::optional<qint64> g_faultBudget;
// Counts on with or without a budget; failWritesAfter sets it back to zero, so a budget runs from
// that call.
qint64 g_faultWritten = 0;

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// write(2) until all is out; false with errno set on the first failure.
// The test seam stops it as a full disk would, after its budget.
bool writeFully(int fd, const char* data, qint64 size)
{
    qint64 allowed = size;
    // With a budget of 10 and 8 bytes already written, a piece of 5 gets 2 bytes out; the 3 left
    // over then fail below with ENOSPC.
    if (g_faultBudget)
        allowed = std::clamp<qint64>(*g_faultBudget - g_faultWritten, 0, size);
    while (allowed > 0) {
        const ssize_t n = ::write(fd, data, size_t(allowed));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        allowed -= n;
        size -= n;
        g_faultWritten += n;
    }
    if (size > 0) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

// pread leaves the file position alone and may return less than asked, hence the loop. An end of
// file before size bytes counts as an error, so success means a full buffer.
bool readFully(int fd, char* data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size_t(size), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO; // shorter than written
            return false;
        }
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

// The folder's entry for the renamed file reaches the disk too. A folder
// that cannot be synced (some file systems refuse) changes nothing: the
// file under the name is whole either way.
void syncFolderOf(const QString& path)
{
    const int dir = ::open(encoded(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// What the program writes is the user's alone, whatever the umask.
constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kPrivateFolder = 0700;

// The mode a new file gets here: private, and no more open than the file it
// replaces.
mode_t modeFor(const QString& target)
{
    struct stat st;
    // Masking drops the rights of group and others and adds none: 0644 becomes 0600, and 0400
    // stays 0400.
    if (::stat(encoded(target).constData(), &st) == 0)
        return st.st_mode & kPrivateFile;
    return kPrivateFile;
}

// A symbolic link is kept: the file it points to is the one replaced.
QString resolvedTarget(const QString& target)
{
    const QFileInfo info(target);
    // Without this step the rename in commit would replace the link itself and leave the file it
    // points to unchanged.
    if (info.isSymLink()) {
        const QString pointed = info.symLinkTarget();
        if (!pointed.isEmpty())
            return pointed;
    }
    return target;
}

QString failureText(const QString& target, const QString& reason, bool existed)
{
    return QStringLiteral("Не удалось записать файл «%1»: %2.\n%3")
        .arg(native(target), reason,
             existed ? QStringLiteral("Прежний файл оставлен без изменений") : QStringLiteral("Файл не создан"));
}

// The old file rewritten where no file can be made beside it. The room for
// the new content is reserved first, so a full disk refuses before a byte
// changes; any later failure writes the old content back.
void rewriteInPlace(const QString& target, QByteArrayView bytes, int folderError)
{
    const QByteArray name = encoded(target);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    // folderError is why no temporary could be made. It is reported instead of ENOENT, since a
    // file that is missing here leaves the folder's refusal as the real reason.
    if (fd < 0)
        throw Error(
            failureText(target, systemErrorText(errno == ENOENT ? folderError : errno), QFileInfo::exists(target)));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw Error(failureText(target, systemErrorText(errno), true));
    QByteArray old(qsizetype(st.st_size), Qt::Uninitialized);
    if (!readFully(fd, old.data(), old.size(), 0))
        throw Error(failureText(target, systemErrorText(errno), true));
    // FALLOC_FL_KEEP_SIZE reserves blocks without changing the size or the content, so a refusal
    // here leaves the file as it was. A file system that does not support the call goes on without
    // a reservation.
    if (bytes.size() > old.size() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0
        && errno != EOPNOTSUPP)
        throw Error(failureText(target, systemErrorText(errno), true));

    // Needs the old content in memory and the descriptor still open. The cut to the old size comes
    // after the write, because the new content may have been longer.
    const auto putBack = [&] {
        ::lseek(fd, 0, SEEK_SET);
        const bool back = writeFully(fd, old.constData(), old.size()) && ::ftruncate(fd, off_t(old.size())) == 0;
        ::fsync(fd);
        return back;
    };
    ::lseek(fd, 0, SEEK_SET);
    int error = 0;
    // The chain stops at the first step that fails, so errno still belongs to that step when it is
    // saved.
    if (!writeFully(fd, bytes.data(), bytes.size()) || ::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0) {
        error = errno;
    } else {
        QByteArray check(bytes.size(), Qt::Uninitialized);
        if (!readFully(fd, check.data(), check.size(), 0))
            error = errno;
        else if (check != bytes)
            error = EIO;
    }
    if (error == 0)
        return;
    const auto saved = g_faultBudget; // the old content goes back whatever the seam says
    g_faultBudget.reset();
    const bool restored = putBack();
    g_faultBudget = saved;
    if (!restored)
        throw Error(QStringLiteral("Не удалось записать файл «%1»: %2.\nПрежнее содержимое вернуть не удалось; "
                                   "проверьте файл")
                        .arg(native(target), systemErrorText(error)));
    throw Error(failureText(target, systemErrorText(error), true));
}

} // namespace

// The phrases start in lower case and have no full stop, because callers set them after a colon
// inside a longer message. Errors without a phrase, EBADF among them, get the number and the
// system's own text.
QString systemErrorText(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
        return QStringLiteral("на диске нет свободного места");
    case EDQUOT:
        return QStringLiteral("исчерпана дисковая квота");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав доступа");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    case ENOTDIR:
        return QStringLiteral("часть пути не является папкой");
    case EISDIR:
        return QStringLiteral("это папка, а не файл");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя файла");
    case EEXIST:
        return QStringLiteral("файл с таким именем уже есть");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода (диск неисправен или отключён)");
    case EFBIG:
        return QStringLiteral("файл слишком велик для этого диска");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("файл занят");
    case EXDEV:
        return QStringLiteral("файлы на разных дисках");
    case ENOMEM:
        return QStringLiteral("не хватает памяти");
    case ELOOP:
        return QStringLiteral("слишком много символических ссылок в пути");
    default:
        return QStringLiteral("ошибка системы %1 (%2)")
            .arg(QString::number(errorNumber), QString::fromLocal8Bit(std::strerror(errorNumber)));
    }
}

namespace {

Error cannotRead(const QString& path, int error)
{
    return Error(QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(native(path), systemErrorText(error)));
}

} // namespace

QByteArray readWholeFile(const QString& path)
{
    FileReader file(path);
    QByteArray bytes;
    char chunk[kBufferBytes];
    while (const qsizetype n = file.read(chunk, sizeof chunk))
        bytes.append(chunk, n);
    return bytes;
}

FileReader::FileReader(const QString& path) : path_(path)
{
    fd_ = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw cannotRead(path, errno);
    struct stat st;
    // A folder can be opened for reading, so it is refused here and not at the first read. The
    // destructor does not run when a constructor throws, so the descriptor is closed by hand,
    // after the error has been saved.
    const int error = ::fstat(fd_, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (error != 0) {
        ::close(fd_);
        throw cannotRead(path, error);
    }
}

FileReader::~FileReader()
{
    ::close(fd_);
}

// Returns 0 at the end of the file. A result below max is no sign of the end, so callers read on
// until 0, as readWholeFile does.
qsizetype FileReader::read(char* to, qsizetype max)
{
    for (;;) {
        const ssize_t n = ::read(fd_, to, size_t(max));
        if (n >= 0)
            return qsizetype(n);
        if (errno != EINTR)
            throw cannotRead(path_, errno);
    }
}

// The path is made absolute here, so a later change of the working directory does not move the
// target.
AtomicFile::AtomicFile(const QString& target) : target_(QFileInfo(resolvedTarget(target)).absoluteFilePath()) {}

AtomicFile::~AtomicFile()
{
    cancel();
}

void AtomicFile::open()
{
    // Drops an unfinished earlier attempt, so one object can be opened again; after a commit this
    // removes nothing.
    cancel();
    const QFileInfo info(target_);
    if (info.isDir())
        throw Error(failureText(target_, systemErrorText(EISDIR), false));
    // A short name of its own, hidden, so a long target name still leaves room.
    QString stem = info.fileName();
    // Measured in encoded bytes and not in characters, as a Cyrillic letter takes two bytes in
    // UTF-8. At 200 bytes the name with its dot and the 12 bytes of "-XXXXXX.part" comes to 213.
    while (encoded(stem).size() > kMaxStemBytes)
        stem.chop(1);
    // The temporary lies in the target's own folder because rename cannot move a file between file
    // systems.
    QByteArray pattern = encoded(QDir(info.absolutePath()).filePath(QLatin1Char('.') + stem)) + "-XXXXXX.part";
    const int fd = ::mkostemps(pattern.data(), 5, O_CLOEXEC);
    if (fd < 0) {
        openError_ = errno;
        throw Error(failureText(target_, systemErrorText(openError_), info.exists()));
    }
    fd_ = fd;
    temporary_ = QFile::decodeName(pattern);
    note_.emplace(temporary_);
    written_ = 0;
    committed_ = false;
    synced_ = false;
    buffer_.clear();
    buffer_.reserve(kBufferBytes);
    // Rights are checked when a file is opened, so the descriptor can still write even if the mode
    // taken from the old file is read-only.
    if (::fchmod(fd_, modeFor(target_)) != 0)
        fail(systemErrorText(errno));
}

// Does not return. The reason comes in as finished text, so the callers have read errno before the
// close and unlink in cancel can change it.
void AtomicFile::fail(const QString& reason)
{
    const bool existed = QFileInfo::exists(target_);
    cancel();
    throw Error(failureText(target_, reason, existed));
}

void AtomicFile::writeRaw(const char* data, qint64 size)
{
    if (!writeFully(fd_, data, size))
        fail(systemErrorText(errno));
}

void AtomicFile::flushBuffer()
{
    if (!buffer_.isEmpty())
        writeRaw(buffer_.constData(), buffer_.size());
    buffer_.clear();
}

void AtomicFile::write(QByteArrayView bytes)
{
    // There is no descriptor before open, after sync or after a failure. Writing at such a time
    // throws, and a temporary that was synced but not committed is removed.
    if (fd_ < 0)
        fail(systemErrorText(EBADF));
    written_ += bytes.size();
    if (buffer_.size() + bytes.size() <= kBufferBytes) {
        buffer_.append(bytes);
        return;
    }
    // What is buffered goes out first to keep the order. With 60000 bytes waiting, a piece of
    // 10000 passes the 65536 limit, so the buffer is written and the piece starts a new one.
    flushBuffer();
    if (bytes.size() >= kBufferBytes)
        writeRaw(bytes.data(), bytes.size());
    else
        buffer_.append(bytes);
}

void AtomicFile::sync(std::optional<QByteArrayView> expected)
{
    if (fd_ < 0)
        fail(systemErrorText(EBADF));
    flushBuffer();
    if (::fsync(fd_) != 0)
        fail(systemErrorText(errno));
    struct stat st;
    if (::fstat(fd_, &st) != 0)
        fail(systemErrorText(errno));
    // written_ counts the bytes handed to write, so a difference means that some did not arrive.
    if (st.st_size != written_)
        fail(QStringLiteral("в файле %1 байт вместо %2").arg(qint64(st.st_size)).arg(written_));
    if (expected) {
        QByteArray check(expected->size(), Qt::Uninitialized);
        if (!readFully(fd_, check.data(), check.size(), 0))
            fail(systemErrorText(errno));
        if (check != *expected)
            fail(QStringLiteral("прочитанное обратно не совпадает с записанным"));
    }
    const int fd = fd_;
    // Cleared before close, so that fail, which calls cancel, does not close the same number a
    // second time.
    fd_ = -1;
    if (::close(fd) != 0)
        fail(systemErrorText(errno));
    synced_ = true;
}

void AtomicFile::commit(std::optional<QByteArrayView> expected)
{
    // The content must be on the disk before the rename, or a crash could leave the target's name
    // on an incomplete file. After an earlier sync the expected bytes are not compared here.
    if (!synced_)
        sync(expected);
    if (::rename(encoded(temporary_).constData(), encoded(target_).constData()) != 0)
        fail(systemErrorText(errno));
    committed_ = true;
    note_.reset();
    syncFolderOf(target_);
}

void AtomicFile::cancel()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // After a commit the temporary name is no longer this object's and must be left alone. The
    // note goes after the unlink, so a kill between the two still leaves a record of the file.
    if (!committed_ && !temporary_.isEmpty())
        ::unlink(encoded(temporary_).constData());
    temporary_.clear();
    note_.reset();
    buffer_.clear();
    synced_ = false;
}

void AtomicFile::writeAll(const QString& target, QByteArrayView bytes)
{
    AtomicFile file(target);
    try {
        file.open();
    } catch (const Error&) {
        // A read-only folder may still hold a file that can be written.
        const QFileInfo info(file.target());
        // Only a refusal for lack of rights on an existing file leads to the rewrite in place; a
        // full disk, for one, is passed on as it came.
        if (!info.exists() || info.isDir() || (file.openError_ != EACCES && file.openError_ != EPERM))
            throw;
        rewriteInPlace(file.target(), bytes, file.openError_);
        return;
    }
    file.write(bytes);
    file.commit(bytes);
}

void AtomicFile::putInPlace(const QString& finished, const QString& target, bool replace)
{
    const auto cannot = [&](int error) {
        return Error(QStringLiteral("Не удалось переименовать «%1» в «%2»: %3")
                         .arg(native(finished), native(target), systemErrorText(error)));
    };
    const QByteArray from = encoded(finished);
    const QByteArray to = encoded(target);
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw cannot(errno);
    makePrivate(finished);
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    ::close(fd);
    if (!synced)
        throw Error(
            QStringLiteral("Не удалось записать файл «%1»: %2").arg(native(finished), systemErrorText(syncError)));
    // Without replace an existing target must survive: RENAME_NOREPLACE, like link below, fails
    // with EEXIST in one step, so no other program can create the name between a test and the
    // move.
    if (replace) {
        if (::rename(from.constData(), to.constData()) != 0)
            throw cannot(errno);
    } else if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            throw cannot(errno);
        // A file system without the flag: a second name, then the first removed.
        if (::link(from.constData(), to.constData()) != 0)
            throw cannot(errno);
        ::unlink(from.constData());
    }
    syncFolderOf(target);
}

void AtomicFile::failWritesAfter(std::optional<qint64> bytes)
{
    g_faultBudget = bytes;
    g_faultWritten = 0;
}

// ---- private modes and unfinished writes ------------------------------------

void makePrivate(const QString& path)
{
    const QByteArray name = encoded(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
        return;
    // Rights are only taken away: a folder of 0755 becomes 0700, a file of 0644 becomes 0600, and
    // one of 0400 is not touched.
    const mode_t allowed = S_ISDIR(st.st_mode) ? kPrivateFolder : kPrivateFile;
    if ((st.st_mode & 07777) != (st.st_mode & allowed))
        ::chmod(name.constData(), st.st_mode & allowed);
}

namespace {

QString& notesFolder()
{
    static QString folder;
    return folder;
}

bool isRunning(qint64 pid)
{
    // Signal 0 sends nothing and only asks whether the process exists. EPERM means that it does
    // but belongs to another user.
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
    // A killed program stays a zombie until its parent reaps it: gone all the same.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state letter stands two places after the last bracket: in "123 (a b) Z 1" that is Z.
    const qsizetype end = line.lastIndexOf(')'); // the name may hold blanks and brackets
    return !(end >= 0 && end + 2 < line.size() && line[end + 2] == 'Z');
}

// Only what this program names its temporaries is ever removed.
bool isOurTemporary(const QFileInfo& info)
{
    const QString name = info.fileName();
    return name.endsWith(QLatin1String(".part"))
           || name.startsWith(QLatin1String(UnfinishedWrites::kCheckFolderPrefix));
}

} // namespace

void UnfinishedWrites::setFolder(const QString& folder)
{
    // The folder is remembered even if it cannot be made; Note then fails to open its file and
    // writing goes on without notes.
    if (!folder.isEmpty() && QDir().mkpath(folder))
        makePrivate(folder);
    notesFolder() = folder;
}

int UnfinishedWrites::removeLeftovers()
{
    const QString folder = notesFolder();
    if (folder.isEmpty())
        return 0;
    int removed = 0;
    const QFileInfoList notes = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& note : notes) {
        bool isNumber = false;
        // Names have the form "pid-counter", so the part before the dash tells whose write it was.
        // Files named otherwise stay, as do the notes of this very process.
        const qint64 pid = note.fileName().section(QLatin1Char('-'), 0, 0).toLongLong(&isNumber);
        if (!isNumber || isRunning(pid))
            continue; // a write of a program still at work
        QFile file(note.filePath());
        const QString left = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        file.close();
        const QFileInfo info(left);
        if (!left.isEmpty() && isOurTemporary(info) && (info.exists() || info.isSymLink())) {
            // A link to a folder is removed as a link, so the content of the folder it points to
            // stays.
            const bool gone = info.isDir() && !info.isSymLink() ? QDir(left).removeRecursively() : QFile::remove(left);
            removed += gone ? 1 : 0;
        }
        // The note also goes when its temporary is already gone, as after a kill between the
        // rename in commit and the removal of the note.
        QFile::remove(note.filePath());
    }
    return removed;
}

UnfinishedWrites::Note::Note(const QString& path)
{
    const QString folder = notesFolder();
    if (folder.isEmpty())
        return;
    // Together with the pid this gives each note of a running process its own name, also when
    // several threads write at once.
    static std::atomic<quint64> counter{0};
    const QString name = QStringLiteral("%1-%2").arg(::getpid()).arg(++counter);
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return; // the write goes on; only the clean-up after a kill is lost
    file.write(QFileInfo(path).absoluteFilePath().toUtf8());
    file.close();
    notePath_ = file.fileName();
}

UnfinishedWrites::Note::~Note()
{
    if (!notePath_.isEmpty())
        QFile::remove(notePath_);
}

} // namespace tally::text

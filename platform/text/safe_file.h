#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace tally::text {

// Why a file operation failed, in Russian, from the system's error number
// (errno): "на диске нет свободного места", "нет прав доступа", …
QString systemErrorText(int errorNumber);

// The whole content of a file; a file that cannot be read throws
// "Не удалось прочитать файл «…»: <reason>".
QByteArray readWholeFile(const QString& path);

// A file read forward in pieces, so that a large one never sits in memory
// whole; a failure throws as readWholeFile does.
class FileReader {
public:
    explicit FileReader(const QString& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Up to `max` next bytes into `to`; 0 at the end of the file.
    qsizetype read(char* to, qsizetype max);

private:
    QString path_;
    int fd_ = -1;
};

// Gives a file the modes of the user's private files (0600, a folder
// 0700), or keeps its own where they are stricter.
void makePrivate(const QString& path);

// Temporary files and folders of writes under way, each noted in a folder
// of its own while it lasts, so that those a killed program left are
// removed at the next start. Nothing is noted until a folder is set.
class UnfinishedWrites {
public:
    // The name a temporary folder of the program starts with.
    static constexpr const char* kCheckFolderPrefix = "tallymor-check-";

    static void setFolder(const QString& folder);
    // Removes what programs no longer running left (only files named as
    // the program names its temporaries, ".part", and its check folders),
    // and their notes; returns how many were removed.
    static int removeLeftovers();

    // Notes `path` for as long as it lives.
    class Note {
    public:
        explicit Note(const QString& path);
        ~Note();
        Note(const Note&) = delete;
        Note& operator=(const Note&) = delete;

    private:
        QString notePath_;
    };
};

// A file that is replaced whole or not at all. The content goes to a
// temporary file beside the target; commit() writes out what is left,
// syncs it to the disk, checks its size, and only then renames it over the
// target and syncs the folder. Every write is checked as it is made (no
// buffered write can fail unnoticed later). Any failure throws tally::Error
// naming the file and the reason in Russian, and the target stays byte for
// byte as it was; the temporary file is removed. A file left unfinished
// (destroyed without commit(), or cancel()) is removed as well.
class AtomicFile {
public:
    explicit AtomicFile(const QString& target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Makes the temporary file. Throws when the folder takes no new file.
    void open();
    void write(QByteArrayView bytes);
    // Everything but the rename: writes out what is left, syncs, checks
    // (what the file holds must be `expected`, re-read; without it the size
    // is checked) and closes. The complete file can then be read at
    // temporaryPath() before commit() gives it its name.
    void sync(std::optional<QByteArrayView> expected = std::nullopt);
    // sync() when not done yet, then the rename over the target.
    void commit(std::optional<QByteArrayView> expected = std::nullopt);
    void cancel();

    const QString& target() const { return target_; }
    const QString& temporaryPath() const { return temporary_; }
    qint64 written() const { return written_; }

    // The whole content at once: written beside the target and renamed,
    // re-read before the rename. Where the folder takes no new file (a
    // read-only folder holding a writable file), the file itself is
    // rewritten, but only once the room for the new content is reserved;
    // a failure then writes the old content back.
    static void writeAll(const QString& target, QByteArrayView bytes);

    // A complete file made by someone else (the database engine) put under
    // its final name: synced, renamed, the folder synced. `replace` false
    // refuses a target that exists, even one that appeared meanwhile.
    static void putInPlace(const QString& finished, const QString& target, bool replace);

    // Test seam: while set, every write of this class fails as on a full
    // disk once that many bytes have been written since it was set.
    static void failWritesAfter(std::optional<qint64> bytes);

private:
    void flushBuffer();
    void writeRaw(const char* data, qint64 size);
    [[noreturn]] void fail(const QString& reason);

    QString target_;
    QString temporary_;
    int fd_ = -1;
    int openError_ = 0; // errno of a failed open()
    QByteArray buffer_;
    qint64 written_ = 0;
    bool synced_ = false;
    bool committed_ = false;
    std::optional<UnfinishedWrites::Note> note_;
};

} // namespace tally::text

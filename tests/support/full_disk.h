#pragma once

#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace tally::test {

// A small file system of its own (tmpfs, mounted for the test; needs root,
// as CI runs) that can be filled up, so writes meet a really full disk.
// Where it cannot be mounted, mounted() is false and why() says so.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes = 256 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const QString& why() const { return why_; }
    QString filePath(const QString& name) const;

    // Takes every free byte; freeUp() gives them back.
    void fill();
    void freeUp();
    qint64 freeBytes() const;

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString why_;
};

// While it lives, every write of the program's file writer fails as on a
// full disk after the given number of bytes.
class WriteFault {
public:
    explicit WriteFault(qint64 bytes);
    ~WriteFault();
    WriteFault(const WriteFault&) = delete;
    WriteFault& operator=(const WriteFault&) = delete;
};

} // namespace tally::test

/*
 * Gives tests two ways to make writes fail for lack of room: a private tmpfs of fixed size that a
 * filler file uses up, and a byte limit set on the program's own AtomicFile. The mount's result is
 * kept in mounted_, which the destructor reads before it unmounts. Filling and freeing share one
 * file name, so removing that file undoes the filling.
 */
#include "support/full_disk.h"

#include "platform/text/safe_file.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tally::test {
namespace {

const QString kFiller = QStringLiteral("filler");

} // namespace

SmallDisk::SmallDisk(qint64 bytes)
{
    if (!dir_.isValid()) {
        why_ = QStringLiteral("no temporary folder");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
    if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, options.constData()) != 0) {
        why_ = QStringLiteral("cannot mount a tmpfs here (%1); the write fault seam covers the failures")
                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk()
{
    // This body runs before dir_ is destroyed, so the mount is detached by the time the folder is
    // removed. MNT_DETACH works even while a file there is still open.
    if (mounted_)
        ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

QString SmallDisk::filePath(const QString& name) const
{
    return dir_.filePath(name);
}

void SmallDisk::fill()
{
    const int fd = ::open(QFile::encodeName(filePath(kFiller)).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    const QByteArray block(4096, 'x');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    // The last page may take a few bytes more.
    while (::write(fd, "x", 1) > 0) {
    }
    ::close(fd);
}

void SmallDisk::freeUp()
{
    QFile::remove(filePath(kFiller));
}

qint64 SmallDisk::freeBytes() const
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(dir_.path()).constData(), &st) != 0)
        return -1;
    // f_bavail counts blocks in units of f_frsize, not f_bsize.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

WriteFault::WriteFault(qint64 bytes)
{
    text::AtomicFile::failWritesAfter(bytes);
}

WriteFault::~WriteFault()
{
    text::AtomicFile::failWritesAfter(std::nullopt);
}

} // namespace tally::test

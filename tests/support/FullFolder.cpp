/*
 * Makes a folder whose file system is full for the life of the object. The constructor mounts a
 * small tmpfs, writes the given files, then grows one filler file until writes fail, and can
 * shrink it to leave some room. The destructor unmounts only a mount that stayed marked as made.
 * entries() hides the filler, so a test sees just what the code under test left there.
 */
#include "FullFolder.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstring>

#ifdef __linux__
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace patrimonio::test {

namespace {

const QString kFiller = QStringLiteral("enchimento");

}  // namespace

FullFolder::FullFolder(const QString& path, const QMap<QString, QByteArray>& files, int megabytes,
                       int roomKb)
    : path_(QDir::cleanPath(path)) {
#ifdef __linux__
    // The effective user is checked before any mount is tried, so an unprivileged run ends with a
    // reason in whyNot_ and mounted_ still false.
    if (::geteuid() != 0) {
        whyNot_ = QStringLiteral("mounting a small tmpfs needs root, and this test is not root");
        return;
    }
    QDir().mkpath(path_);
    const QByteArray where = QFile::encodeName(path_);
    // With the default of 1 megabyte this gives "size=1m".
    const QByteArray size = "size=" + QByteArray::number(megabytes) + 'm';
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, size.constData()) != 0) {
        whyNot_ = QStringLiteral("mount -t tmpfs on %1 was refused: %2")
                      .arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // This is set before the files are written so that the destructor can unmount after any later
    // failure. A failed write unmounts at once and clears it itself.
    mounted_ = true;
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile file(path_ + u'/' + it.key());
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size()) {
            whyNot_ = QStringLiteral("cannot write %1 on the tmpfs").arg(it.key());
            mounted_ = false;
            ::umount(where.constData());
            return;
        }
    }
    // Filled until the file system says it has no space left.
    const QByteArray filler = QFile::encodeName(path_ + u'/' + kFiller);
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        whyNot_ = QStringLiteral("cannot fill the tmpfs: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    const QByteArray chunk(4096, 'x');
    const QByteArray large(1 << 20, 'x');
    // The folder is filled in three passes of shrinking writes: 1 MB, then 4 KB, then single
    // bytes. Each pass runs until write returns 0 or fails, so the small writes take the space the
    // larger ones could not.
    while (::write(fd, large.constData(), large.size()) > 0) {
    }
    while (::write(fd, chunk.constData(), chunk.size()) > 0) {
    }
    // Smaller writes take whatever a page left.
    while (::write(fd, chunk.constData(), 1) > 0) {
    }
    // The room asked for is given back.
    if (roomKb > 0) {
        // The filler's end offset is its size, and truncating frees roomKb KB. For example, a 900
        // KB filler with roomKb 100 is cut to 800 KB, and a filler smaller than the room asked for
        // is cut to nothing.
        const off_t filled = ::lseek(fd, 0, SEEK_END);
        const off_t room = static_cast<off_t>(roomKb) * 1024;
        if (::ftruncate(fd, filled > room ? filled - room : 0) != 0) {
            whyNot_ = QStringLiteral("cannot leave room on the tmpfs");
        }
    }
    ::close(fd);
#else
    (void)files;
    (void)megabytes;
    (void)roomKb;
    whyNot_ = QStringLiteral("a full file system is only made on Linux");
#endif
}

FullFolder::~FullFolder() {
#ifdef __linux__
    if (!mounted_) return;
    const QByteArray where = QFile::encodeName(path_);
    // A busy mount point refuses a plain unmount, and the lazy detach then removes it once nothing
    // holds it.
    if (::umount(where.constData()) != 0) ::umount2(where.constData(), MNT_DETACH);
#endif
}

QStringList FullFolder::entries() const {
    QStringList names = QDir(path_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                              QDir::NoDotAndDotDot);
    names.removeAll(kFiller);
    return names;
}

}  // namespace patrimonio::test

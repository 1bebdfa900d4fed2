/*
 * Mounts a size-limited tmpfs over a temporary folder, and can fill it, remount it read-only or
 * bind a file over another. A failed mount leaves a reason instead of throwing, and the destructor
 * detaches what was mounted.
 */
#include "SmallFileSystem.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace TestUtil {

SmallFileSystem::SmallFileSystem(int kilobytes)
    : size(kilobytes)
{
    if (!dir.isValid()) {
        why = QStringLiteral("no temporary folder");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
    if (::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, options.constData())
        != 0) {
        why =
            QStringLiteral("cannot mount a tmpfs here: ") + QString::fromLocal8Bit(strerror(errno));
        return;
    }
    mounted = true;
}

SmallFileSystem::~SmallFileSystem()
{
    // Unmounting happens in the body because the member dir removes its folder afterwards. The
    // bind goes first, as its target may lie inside the tmpfs.
    if (!bound.isEmpty())
        ::umount2(QFile::encodeName(bound).constData(), MNT_DETACH);
    if (mounted)
        ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
}

bool SmallFileSystem::fill()
{
    const QByteArray name = QFile::encodeName(dir.path() + QStringLiteral("/filler"));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    bool full = false;
    // Bounds the loop should ENOSPC not come: 64 kilobytes allow 80 blocks of 4096 bytes, 320 KiB.
    for (int i = 0; i < size + 16 && !full; ++i) {
        if (::write(fd, block.constData(), block.size()) < 0)
            full = errno == ENOSPC;
    }
    // The last partial page as well, byte by byte.
    while (!full && ::write(fd, "x", 1) == 1) {
    }
    full = full || errno == ENOSPC;
    ::close(fd);
    return full;
}

bool SmallFileSystem::setReadOnly(bool readOnly)
{
    // States the size again, so that the remount keeps the same limit.
    const QByteArray options = "size=" + QByteArray::number(size) + "k";
    return ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs",
                   MS_REMOUNT | (readOnly ? MS_RDONLY : 0), options.constData())
           == 0;
}

bool SmallFileSystem::bindFile(const QString &file, const QString &target)
{
    if (::mount(QFile::encodeName(file).constData(), QFile::encodeName(target).constData(), nullptr,
                MS_BIND, nullptr)
        != 0)
        return false;
    bound = target;
    return true;
}

} // namespace TestUtil

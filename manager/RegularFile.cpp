/*
 * Opens the path first and checks the type on the descriptor afterwards, so the file that was
 * checked is the one that gets read, even when the name is given to another file in between.
 */
#include "manager/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Manager {

bool RegularFile::openForReading(QFile *file, QString *why)
{
    const QByteArray name = QFile::encodeName(file->fileName());
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *why = S_ISDIR(info.st_mode) ? QStringLiteral("it is a folder")
                                     : QStringLiteral("it is not a regular file");
        ::close(fd);
        return false;
    }
    // Reads of a regular file never block anyway; the flag only mattered for open().
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the QFile owns fd and closes it; on failure it has not taken it over, so fd is
    // closed here.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *why = file->errorString();
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace Manager

#include "app/ConfigFile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace App {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("App::ConfigFile", text);
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

const char temporaryInfix[] = ".saving.";

// Why a write into the folder of path failed, in the user's terms.
QString writeReason(int error, const QString &path)
{
    const QString folder = QFileInfo(path).path() + QLatin1Char('/');
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return tr("the disk is full");
    case EROFS:
        return tr("the folder %1 is read-only").arg(folder);
    case EACCES:
    case EPERM:
        return tr("there is no permission to write in the folder %1").arg(folder);
    case ENOENT:
    case ENOTDIR:
        return tr("the folder %1 does not exist").arg(folder);
    default:
        return systemText(error);
    }
}

// Writes all of data, going on after short writes and interrupted calls.
bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            // A write that takes nothing without an error would loop for ever.
            errno = EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

QString ConfigFile::temporaryName(const QString &path, qint64 pid)
{
    return path + QLatin1String(temporaryInfix) + QString::number(pid);
}

QString ConfigFile::read(const QString &path, QByteArray *content)
{
    content->clear();
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so that opening a pipe nobody writes to returns at once.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return tr("the file does not exist");
        if (error == EACCES || error == EPERM)
            return tr("there is no permission to read it");
        return systemText(error);
    }
    struct stat info;
    QString problem;
    if (::fstat(fd, &info) != 0)
        problem = systemText(errno);
    else if (S_ISDIR(info.st_mode))
        problem = tr("it is a folder, not a file");
    else if (!S_ISREG(info.st_mode))
        problem = tr("it is not a regular file but a pipe, a device or a socket");
    else if (info.st_size > maxSize)
        problem = tr("it is larger than %1 MB").arg(maxSize / (1024 * 1024));
    if (problem.isEmpty()) {
        // The size may change while reading: read at most one byte more than allowed.
        QByteArray data(static_cast<int>(qMin<qint64>(info.st_size, maxSize) + 1),
                        Qt::Uninitialized);
        qint64 got = 0;
        while (problem.isEmpty()) {
            if (got == data.size()) {
                if (data.size() > maxSize) {
                    problem = tr("it is larger than %1 MB").arg(maxSize / (1024 * 1024));
                    break;
                }
                data.resize(static_cast<int>(qMin<qint64>(2 * data.size(), maxSize + 1)));
            }
            const ssize_t n = ::read(fd, data.data() + got, static_cast<size_t>(data.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                problem = systemText(errno);
            else if (n == 0)
                break;
            else
                got += n;
        }
        if (problem.isEmpty()) {
            data.resize(static_cast<int>(got));
            *content = data;
        }
    }
    ::close(fd);
    return problem;
}

QString ConfigFile::write(const QString &path, const QByteArray &content)
{
    // A symbolic link stays a link: the file it points to is replaced.
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        target = info.canonicalFilePath();

    if (QFileInfo(target).isDir())
        return tr("%1 is a folder, not a file").arg(path);

    const QString temporary = temporaryName(target, ::getpid());
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    // Readable by the owner only: the file holds the database password.
    const int fd = ::open(nativeTemporary.constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return writeReason(errno, target);

    int error = 0;
    if (::fchmod(fd, 0600) != 0 || !writeAll(fd, content.constData(), content.size()))
        error = errno;
    // Data on disk before the new name does: after a crash the name holds either the old
    // file or the whole new one.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (error) {
        ::unlink(nativeTemporary.constData());
        return writeReason(error, target);
    }

    if (::rename(nativeTemporary.constData(), QFile::encodeName(target).constData()) != 0) {
        error = errno;
        ::unlink(nativeTemporary.constData());
        if (error == EISDIR)
            return tr("%1 is a folder, not a file").arg(path);
        if (error == EBUSY)
            return tr("%1 is in use and cannot be replaced").arg(path);
        return writeReason(error, target);
    }

    // The rename itself becomes durable with the folder's entry; a failure here loses
    // nothing that is not on disk already, so it is not reported.
    const int dir = ::open(QFile::encodeName(QFileInfo(target).path()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return QString();
}

void ConfigFile::removeStaleTemporaries(const QString &path)
{
    const QFileInfo info(path);
    const QRegularExpression ours(
        QLatin1Char('^')
        + QRegularExpression::escape(info.fileName() + QLatin1String(temporaryInfix))
        + QLatin1String("([0-9]+)$"));
    QDir dir = info.dir();
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = ours.match(name);
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        // A process that still runs may be saving right now; its file is left alone.
        const bool ended = pid == ::getpid()
                           || (pid > 0 && pid <= INT_MAX && ::kill(static_cast<pid_t>(pid), 0) != 0
                               && errno == ESRCH);
        if (ended && !dir.remove(name))
            qDebug() << "[App::ConfigFile::removeStaleTemporaries] Could not remove"
                     << dir.filePath(name);
    }
}

bool ConfigFile::looksLikeText(const QByteArray &content)
{
    for (const char c : content) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != '\v')
            || u == 0x7f)
            return false;
    }
    return true;
}

} // namespace App

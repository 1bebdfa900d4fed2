/*
 * Wraps an open input device so that a second thread can end a running read: both the reads and
 * the reported end consult one atomic flag.
 */
#include "manager/CancellableDevice.h"

namespace Manager {

CancellableDevice::CancellableDevice(QIODevice *innerDevice)
    : inner(innerDevice)
{}

bool CancellableDevice::openView()
{
    if (!inner || !inner->isOpen() || !inner->isReadable())
        return false;
    sequential = inner->isSequential();
    // Counts from the current position: a 1000-byte file already read to 200 gives 800.
    totalBytes = sequential ? 0 : inner->size() - inner->pos();
    return open(QIODevice::ReadOnly);
}

qint64 CancellableDevice::size() const
{
    if (sequential)
        return 0;
    return isCancelled() ? pos() : totalBytes;
}

bool CancellableDevice::atEnd() const
{
    return isCancelled() || QIODevice::atEnd();
}

qint64 CancellableDevice::readData(char *data, qint64 maxSize)
{
    // Zero bytes rather than -1, so a cancel looks like the end of input, not a read error.
    if (isCancelled())
        return 0;
    const qint64 n = inner->read(data, maxSize);
    if (n > 0)
        bytesRead.fetch_add(n, std::memory_order_relaxed);
    return n;
}

qint64 CancellableDevice::writeData(const char *, qint64)
{
    return -1;
}

} // namespace Manager

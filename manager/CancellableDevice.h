#pragma once

#include <QIODevice>

#include <atomic>

namespace Manager {

// A read-only view of another, already open device that a second thread can cut off: after
// cancel() every read fails, so a reader working through it on a worker thread stops at its
// next read (the input then ends there). Counts the bytes read so far for progress. The inner
// device is not owned and must only be used through this view while the reading thread works.
class CancellableDevice : public QIODevice
{
public:
    explicit CancellableDevice(QIODevice *inner);

    // Opens the view read-only; false when the inner device is not open for reading.
    bool openView();

    // Any thread.
    void cancel() { cancelled.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return cancelled.load(std::memory_order_relaxed); }
    qint64 getBytesRead() const { return bytesRead.load(std::memory_order_relaxed); }
    // The inner device's size when it has one (0 for a sequential device).
    qint64 getTotalBytes() const { return totalBytes; }

    bool isSequential() const override { return sequential; }
    // A cancelled view ends where it stands: its reader sees the end of the input, just as
    // it would at the end of a file cut short there.
    qint64 size() const override;
    bool atEnd() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    QIODevice *inner;
    qint64 totalBytes = 0;
    bool sequential = true;
    std::atomic<bool> cancelled{false};
    std::atomic<qint64> bytesRead{0};
};

} // namespace Manager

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
    // The bytes read so far; once a reader said how far it got (setBytesDone), that instead.
    qint64 getBytesRead() const
    {
        const qint64 done = bytesDone.load(std::memory_order_relaxed);
        return done >= 0 ? done : bytesRead.load(std::memory_order_relaxed);
    }
    // Any thread: a reader that takes in everything first and works through it afterwards
    // says how many bytes it has worked through, so that progress follows the work; -1
    // counts the bytes read again.
    void setBytesDone(qint64 bytes) { bytesDone.store(bytes, std::memory_order_relaxed); }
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
    std::atomic<qint64> bytesDone{-1};
};

} // namespace Manager

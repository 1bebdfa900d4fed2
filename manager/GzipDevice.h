#pragma once

#include <QIODevice>
#include <QString>

#include <memory>

namespace Manager {

// Reads a gzip-compressed stream (RFC 1952, one or more members) from another device as
// the uncompressed bytes, without holding either whole in memory. Sequential and read-only.
// A corrupt stream, a stream cut short, or more than maxBytes of uncompressed data end the
// reading with an error; failure() then says why.
class GzipDevice : public QIODevice
{
public:
    // source must be open for reading and outlive this device.
    GzipDevice(QIODevice *source, qint64 maxBytes);
    ~GzipDevice() override;

    GzipDevice(const GzipDevice &) = delete;
    GzipDevice &operator=(const GzipDevice &) = delete;

    // Whether the next bytes of device start a gzip stream (peeked, not consumed).
    static bool isGzip(QIODevice *device);

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

    // Why reading stopped early; empty while all is well.
    QString failure() const { return reason; }
    // Uncompressed bytes handed out so far.
    qint64 inflatedBytes() const { return produced; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    qint64 fail(const QString &why);

    struct Stream;
    QIODevice *source;
    qint64 maxBytes;
    std::unique_ptr<Stream> stream;
    QByteArray input;
    qint64 produced = 0;
    bool finished = false;
    QString reason;
};

} // namespace Manager

#include "manager/GzipDevice.h"

#include <QCoreApplication>

#include <zlib.h>

namespace Manager {

namespace {

constexpr qint64 inputChunk = 64 * 1024;

QString said(const char *text)
{
    return QCoreApplication::translate("Manager::GzipDevice", text);
}

} // namespace

struct GzipDevice::Stream
{
    z_stream z{};
    bool initialised = false;
};

GzipDevice::GzipDevice(QIODevice *sourceDevice, qint64 limit)
    : source(sourceDevice)
    , maxBytes(limit)
    , stream(std::make_unique<Stream>())
{}

GzipDevice::~GzipDevice()
{
    close();
}

bool GzipDevice::isGzip(QIODevice *device)
{
    if (!device || !device->isReadable())
        return false;
    const QByteArray head = device->peek(2);
    return head.size() == 2 && uchar(head.at(0)) == 0x1f && uchar(head.at(1)) == 0x8b;
}

bool GzipDevice::open(OpenMode mode)
{
    if ((mode & WriteOnly) || !source || !source->isReadable())
        return false;
    // 16 + MAX_WBITS: a gzip wrapper, not a raw or zlib stream.
    if (inflateInit2(&stream->z, 16 + MAX_WBITS) != Z_OK)
        return false;
    stream->initialised = true;
    produced = 0;
    finished = false;
    reason.clear();
    return QIODevice::open(mode | Unbuffered);
}

void GzipDevice::close()
{
    if (stream && stream->initialised) {
        inflateEnd(&stream->z);
        stream->initialised = false;
    }
    QIODevice::close();
}

qint64 GzipDevice::bytesAvailable() const
{
    // Something may still come until the stream has ended: the XML reader asks before it
    // reads, and would take "nothing available" for the end of the document.
    return QIODevice::bytesAvailable() + ((finished || !reason.isEmpty()) ? 0 : 1);
}

qint64 GzipDevice::fail(const QString &why)
{
    if (reason.isEmpty())
        reason = why;
    setErrorString(reason);
    return -1;
}

qint64 GzipDevice::readData(char *data, qint64 maxSize)
{
    if (!reason.isEmpty())
        return -1;
    if (finished || maxSize <= 0)
        return finished ? -1 : 0;
    z_stream &z = stream->z;
    qint64 written = 0;
    // Produce at least one byte (or reach the end): a sequential device that returns
    // nothing before its end would look stalled.
    while (written == 0) {
        if (z.avail_in == 0) {
            input = source->read(inputChunk);
            if (input.isEmpty()) {
                if (source->atEnd() || !source->isOpen())
                    return fail(said("The compressed file ends before its data does."));
                if (!source->waitForReadyRead(30000))
                    return fail(said("The compressed data stopped arriving."));
                continue;
            }
            z.next_in = reinterpret_cast<Bytef *>(input.data());
            z.avail_in = uInt(input.size());
        }
        z.next_out = reinterpret_cast<Bytef *>(data + written);
        z.avail_out = uInt(qMin<qint64>(maxSize - written, 1 << 30));
        const uInt before = z.avail_out;
        const int status = inflate(&z, Z_NO_FLUSH);
        written += before - z.avail_out;
        if (status == Z_STREAM_END) {
            // Another member may follow (files joined with cat); otherwise this is the end.
            if (z.avail_in == 0 && source->atEnd()) {
                finished = true;
                break;
            }
            inflateReset(&z);
            continue;
        }
        if (status == Z_BUF_ERROR && z.avail_in == 0)
            continue; // needs more input
        if (status != Z_OK)
            return fail(said("The compressed data is damaged (%1).")
                            .arg(QString::fromLatin1(z.msg ? z.msg : "inflate failed")));
    }
    produced += written;
    if (produced > maxBytes)
        return fail(
            said("The uncompressed document is larger than the limit of %1 bytes.").arg(maxBytes));
    return written > 0 ? written : -1;
}

qint64 GzipDevice::writeData(const char *, qint64)
{
    return -1;
}

} // namespace Manager

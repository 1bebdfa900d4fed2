#include "manager/MemoryEstimate.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/resource.h>

namespace Manager {

namespace {

// Measured with 100,000 nodes and 300,000 edges: about 2.1 KB per node and 0.84 KB per edge
// for the graph alone; the viewer's drawables come on top.
const qint64 nodeBytes = 2000;
const qint64 edgeBytes = 800;

// The value of a "Key:   123 kB" line of a /proc file in bytes, or -1.
qint64 procValue(const char *file, const QByteArray &key)
{
    QFile proc(QString::fromLatin1(file));
    if (!proc.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    // The kernel reports a size of 0 for these files: read to the end, not by the size.
    const QList<QByteArray> lines = proc.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith(key + ':'))
            continue;
        const QList<QByteArray> parts = line.mid(key.size() + 1).simplified().split(' ');
        bool ok = false;
        const qint64 value = parts.value(0).toLongLong(&ok);
        if (!ok)
            return -1;
        return parts.value(1) == "kB" ? value * 1024 : value;
    }
    return -1;
}

} // namespace

qint64 MemoryEstimate::bytesFor(qint64 nodes, qint64 edges)
{
    return qMax<qint64>(0, nodes) * nodeBytes + qMax<qint64>(0, edges) * edgeBytes;
}

qint64 MemoryEstimate::availableBytes()
{
    qint64 available = -1;
    const qint64 memory = procValue("/proc/meminfo", "MemAvailable");
    if (memory >= 0)
        available = memory + qMax<qint64>(0, procValue("/proc/meminfo", "SwapFree"));
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const qint64 used = procValue("/proc/self/status", "VmSize");
        if (used >= 0) {
            const qint64 room = qMax<qint64>(0, static_cast<qint64>(limit.rlim_cur) - used);
            available = available < 0 ? room : qMin(available, room);
        }
    }
    return available;
}

bool MemoryEstimate::fits(qint64 nodes, qint64 edges)
{
    const qint64 available = availableBytes();
    return available < 0 || bytesFor(nodes, edges) <= available;
}

QString MemoryEstimate::refusal(qint64 nodes, qint64 edges)
{
    return QCoreApplication::translate("Manager::MemoryEstimate",
                                       "not enough memory to open this graph: %1 nodes, %2 edges")
        .arg(nodes)
        .arg(edges);
}

} // namespace Manager

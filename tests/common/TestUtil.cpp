/*
 * Finds test files through the G3D_SOURCE_DIR environment variable and waits for conditions while
 * Qt events keep running.
 */
#include "tests/common/TestUtil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace TestUtil {

QString dataFile(const QString &relative)
{
    return sourceFile(QStringLiteral("tests/fixtures/") + relative);
}

QString sourceFile(const QString &relative)
{
    return QString::fromLocal8Bit(qgetenv("G3D_SOURCE_DIR")) + QLatin1Char('/') + relative;
}

bool waitFor(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        // Asks once more, since the condition may have come true after the check above.
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

} // namespace TestUtil

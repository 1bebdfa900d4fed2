/*
 * Bounds one download in size and time while gathering its body. The reply's signals drive the
 * size checks and the collecting, a timer drives the deadline, and every breach ends in one abort
 * path. The finished flag is shared by all of them: once set, nothing more is collected and no
 * later reason is recorded.
 */
#include "manager/DownloadGuard.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace Manager {

DownloadGuard::DownloadGuard(QNetworkReply *replyValue, qint64 maxBytesValue, int deadlineMs,
                             const LayoutHold &holdValue)
    : QObject(replyValue)
    , reply(replyValue)
    , maxBytes(maxBytesValue)
    , deadline(new QTimer(this))
    , hold(holdValue)
{
    // The guard is found again by this name, so it must match the literal in of().
    setObjectName(QStringLiteral("g3dDownloadGuard"));
    connect(reply, &QNetworkReply::metaDataChanged, this, &DownloadGuard::checkDeclaredSize);
    connect(reply, &QNetworkReply::readyRead, this, &DownloadGuard::collect);
    // The transfer timeout only notices silence; a server that drips a byte now and then
    // is ended by this deadline.
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this, deadlineMs] {
        abortWith(tr("Time-out: the download took longer than the allowed %1 s.")
                      .arg(QString::number(deadlineMs / 1000.0, 'g', 4)));
    });
    deadline->start(deadlineMs);
}

DownloadGuard *DownloadGuard::of(QNetworkReply *reply)
{
    return reply ? reply->findChild<DownloadGuard *>(QStringLiteral("g3dDownloadGuard"),
                                                     Qt::FindDirectChildrenOnly)
                 : nullptr;
}

void DownloadGuard::checkDeclaredSize()
{
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    const qlonglong length = declared.toLongLong(&ok);
    // Without a usable length header ok stays false, and only the check in collect() limits the
    // size.
    if (ok && length > maxBytes)
        abortWith(tr("Size limit: the server announced %1 bytes, more than the limit of %2 "
                     "bytes.")
                      .arg(length)
                      .arg(maxBytes));
}

void DownloadGuard::collect()
{
    if (finished)
        return;
    // Read as it arrives so that the reply's own buffer never holds more than a chunk.
    const qint64 available = reply->bytesAvailable();
    // Tested before reading, so body never passes the cap: with a limit of 100 and 90 held, 10
    // more bytes fit and 11 abort.
    if (body.size() + available > maxBytes) {
        abortWith(tr("Size limit: the download grew beyond the limit of %1 bytes.").arg(maxBytes));
        return;
    }
    body += reply->read(available);
}

void DownloadGuard::finish()
{
    if (finished)
        return;
    // Must come before finished is set, since collect() does nothing afterwards. It can still hit
    // the size limit, which leaves failure set and body empty.
    collect();
    finished = true;
    deadline->stop();
}

void DownloadGuard::abortWith(const QString &reason)
{
    if (finished)
        return;
    // Set before abort(), which emits the reply's finished signal: a handler calling finish() from
    // there then returns at once.
    finished = true;
    deadline->stop();
    if (failure.isEmpty())
        failure = reason;
    body.clear();
    if (reply->isRunning())
        reply->abort();
}

} // namespace Manager

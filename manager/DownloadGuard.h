#pragma once

#include "manager/LayoutHold.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkReply;
class QTimer;

namespace Manager {

// Watches one GraphML download: collects the body as it arrives and ends the transfer
// (QNetworkReply::abort, which finishes the reply) when the declared or the received size
// passes the cap or the overall deadline passes, remembering why. Lives as a child of its
// reply, so it goes when the reply is released. Also keeps the layout state of the load.
class DownloadGuard : public QObject
{
    Q_OBJECT
public:
    DownloadGuard(QNetworkReply *reply, qint64 maxBytes, int deadlineMs, const LayoutHold &hold);

    // Takes in what is still buffered and stops watching. Called once the reply finished.
    void finish();

    // Why the guard ended the download; empty when it did not.
    QString getFailure() const { return failure; }
    const QByteArray &getBody() const { return body; }
    const LayoutHold &getHold() const { return hold; }

    // The guard of a reply, or null.
    static DownloadGuard *of(QNetworkReply *reply);

private:
    void checkDeclaredSize();
    void collect();
    void abortWith(const QString &reason);

    QNetworkReply *reply;
    qint64 maxBytes;
    QTimer *deadline;
    LayoutHold hold;
    QByteArray body;
    QString failure;
    bool finished = false;
};

} // namespace Manager

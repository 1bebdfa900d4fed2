/*
 * Turns the outcome of a finished reply into one sentence for the user, or an empty string when it
 * succeeded. The causes are tried in a fixed order, the guard's reason, then Qt's network error,
 * then the HTTP status, and the first that applies is the one reported.
 */
#include "manager/DownloadFailure.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace Manager {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Manager::DownloadFailure", text);
}

} // namespace

QString DownloadFailure::sentence(const QString &reason)
{
    QString text = reason.trimmed();
    if (text.isEmpty())
        return text;
    // Indexing is valid only because empty text returned above; "size limit" becomes "Size limit."
    text[0] = text.at(0).toUpper();
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

QString DownloadFailure::describe(const QNetworkReply *reply, const QString &guardFailure,
                                  int transferTimeoutMs, int maxRedirects)
{
    // Goes first because a guard's abort leaves the reply with OperationCanceledError, which the
    // switch below would report as silence.
    if (!guardFailure.isEmpty())
        return sentence(guardFailure);
    if (!reply)
        return QString();
    const QUrl url = reply->url();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString reasonPhrase =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    auto httpStatus = [&] {
        return reasonPhrase.isEmpty()
                   ? tr("The server answered with HTTP status %1.").arg(status.toInt())
                   : tr("The server answered with HTTP status %1 (%2).")
                         .arg(status.toInt())
                         .arg(reasonPhrase);
    };

    switch (reply->error()) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::ConnectionRefusedError:
        // The port named in the URL wins; 443 or 80 stands in when it names none.
        return tr("Connection refused: nothing accepts connections at %1, port %2.")
            .arg(url.host())
            .arg(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
    case QNetworkReply::HostNotFoundError:
        return tr("The host %1 was not found.").arg(url.host());
    case QNetworkReply::TooManyRedirectsError:
        return tr("Too many redirects (more than %1).").arg(maxRedirects);
    case QNetworkReply::InsecureRedirectError:
        return tr("The server redirected from HTTPS to plain HTTP; the redirect was not "
                  "followed.");
    // The limit is shown in seconds with up to three digits: 1500 ms reads "1.5".
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        // Qt ends a transfer that stays silent past the transfer timeout by cancelling it.
        return tr("Time-out: no data arrived for %1 s.")
            .arg(QString::number(transferTimeoutMs / 1000.0, 'g', 3));
    case QNetworkReply::RemoteHostClosedError:
        return tr("The server closed the connection before the download was complete.");
    case QNetworkReply::SslHandshakeFailedError:
        return tr("The secure connection failed: %1").arg(reply->errorString());
    // Errors such as a 404 carry a status and are told by it; failures without one fall back to
    // Qt's own text.
    default:
        if (status.isValid())
            return httpStatus();
        return sentence(reply->errorString());
    }
    // Reached only with NoError. A status outside 200 to 299, such as 304, still counts as a
    // failure; a reply without any status passes.
    if (status.isValid()) {
        const int code = status.toInt();
        if (code < 200 || code > 299)
            return httpStatus();
    }
    return QString();
}

} // namespace Manager

#pragma once

#include <QString>

class QNetworkReply;

namespace Manager {

// Why a finished download cannot be read, in words for the user: the HTTP status and its
// reason, a refused connection, a time-out, too many redirects, or what the download guard
// ended it for. Empty when the download succeeded.
class DownloadFailure
{
public:
    // guardFailure: what the guard ended the transfer for (empty when it did not);
    // transferTimeoutMs and maxRedirects: the limits the download ran with.
    static QString describe(const QNetworkReply *reply, const QString &guardFailure,
                            int transferTimeoutMs, int maxRedirects);

    // The sentence a refusal reason becomes in a message box: first letter upper case, a
    // full stop at the end.
    static QString sentence(const QString &reason);
};

} // namespace Manager

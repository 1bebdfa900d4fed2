/*
 * Plays an HTTP server with canned replies, so that a download can be tried against complete,
 * redirected, stalled and unending responses. Accepting a connection gives its socket a byte
 * buffer; incoming data collects there until a request head is complete, and the path in its first
 * line picks the reply. Everything runs from socket and timer signals, so the thread of the server
 * needs a running event loop.
 */
#include "tests/manager/TestHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

TestHttpServer::TestHttpServer(const QByteArray &documentValue, QObject *parent)
    : QObject(parent)
    , document(documentValue)
{
    connect(&server, &QTcpServer::newConnection, this, &TestHttpServer::accept);
}

bool TestHttpServer::start()
{
    // Port 0 lets the system choose, so url() gives a usable address only after this has returned
    // true.
    return server.listen(QHostAddress::LocalHost, 0);
}

QString TestHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
}

void TestHttpServer::accept()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        ++connections;
        // Owned by the server (its Qt parent); released when the client goes away.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A request head may arrive in pieces, so the buffer has to outlive a single readyRead; it
        // is freed with its socket.
        auto *request = new QByteArray;
        connect(socket, &QObject::destroyed, [request] { delete request; });
        // Keep-alive: a client may send its next request (a redirect) on the same connection.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
            *request += socket->readAll();
            qsizetype end;
            while ((end = request->indexOf("\r\n\r\n")) >= 0) {
                // "GET /valid HTTP/1.1" splits into three parts and part 1 is the path; a line
                // without a space gives an empty path and so the final 404.
                const QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
                request->remove(0, end + 4);
                respond(socket, line.value(1));
            }
        });
    }
}

void TestHttpServer::respond(QTcpSocket *socket, const QByteArray &path)
{
    auto head = [](const QByteArray &status, const QByteArray &headers) {
        return "HTTP/1.1 " + status + "\r\n" + headers + "\r\n";
    };
    auto whole = [&](const QByteArray &status, const QByteArray &type, const QByteArray &body) {
        socket->write(head(status, "Content-Type: " + type
                                       + "\r\nContent-Length: " + QByteArray::number(body.size())
                                       + "\r\nConnection: close\r\n")
                      + body);
        // Bytes still queued are sent before the connection closes.
        socket->disconnectFromHost();
    };
    if (path == "/valid") {
        whole("200 OK", "application/xml", document);
    } else if (path == "/missing") {
        whole("404 Not Found", "application/xml", document);
    } else if (path == "/error") {
        whole("500 Internal Server Error", "text/html", "<html><body>broken</body></html>");
    } else if (path == "/redirect") {
        // The connection stays open here, so the client can follow the redirect on it.
        socket->write(head("302 Found", "Location: /valid\r\nContent-Length: 0\r\n"));
    } else if (path == "/loop") {
        socket->write(head("302 Found", "Location: /loop\r\nContent-Length: 0\r\n"));
    } else if (path == "/stall") {
        socket->write(
            head("200 OK", "Content-Type: application/xml\r\nContent-Length: 100000\r\n"));
        socket->write("<graphml>\n");
    } else if (path == "/huge") {
        socket->write(
            head("200 OK", "Content-Type: application/xml\r\nContent-Length: 100000000000\r\n"));
        socket->write("<graphml>\n");
    } else if (path == "/drip") {
        socket->write(head("200 OK", "Content-Type: application/xml\r\nConnection: close\r\n"));
        socket->write("<graphml>");
        // As a child of the socket, the timer stops when the client goes away.
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
        timer->start(50);
    } else if (path == "/endless") {
        socket->write(head("200 OK", "Content-Type: application/xml\r\nConnection: close\r\n"));
        socket->write("<graphml><graph id=\"endless\">");
        const QByteArray chunk = QByteArray("<node id=\"x\"/>").repeated(4096);
        // Keeps at most about four chunks queued: 14 bytes times 4096 is 57344 a chunk. Without
        // this bound a slow client would make the queue grow without end; bytesWritten tops it up.
        auto refill = [socket, chunk] {
            while (socket->state() == QAbstractSocket::ConnectedState
                   && socket->bytesToWrite() < 4 * chunk.size())
                socket->write(chunk);
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, refill);
        refill();
    } else {
        whole("404 Not Found", "text/plain", "no such path");
    }
}

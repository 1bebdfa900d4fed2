#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A tiny HTTP/1.1 server on 127.0.0.1 (a free port) for download tests. Paths:
//   /valid     200 with the given GraphML document
//   /missing   404 whose body is that same valid document
//   /error     500 with an HTML page
//   /redirect  302 to /valid;  /loop  302 to itself
//   /stall     200 declaring 100000 bytes, sends 10 and then nothing
//   /drip      200 without a length, one byte every 50 ms, forever
//   /endless   200 without a length, as fast as the client takes it, forever
//   /huge      200 declaring 100 GB
class TestHttpServer : public QObject
{
    Q_OBJECT
public:
    explicit TestHttpServer(const QByteArray &document, QObject *parent = nullptr);

    bool start();
    QString url(const QString &path) const;
    // Connections accepted so far.
    int connectionCount() const { return connections; }

private:
    void accept();
    void respond(QTcpSocket *socket, const QByteArray &path);

    QTcpServer server;
    QByteArray document;
    int connections = 0;
};

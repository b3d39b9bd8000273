/*
 * Serves HTTP/1.1 on a loopback port the system picks. Each connection's bytes collect in a socket
 * property and are split into complete requests. A POST /register gets a fixed device token, and
 * every other request is counted and passed to misbehave, which answers as the configured
 * behaviour says. The drip, flood and close-after-headers modes keep sending through a timer or
 * the bytesWritten signal, adding to a body counter that all connections share and only reset
 * zeroes.
 */
#include "support/HostileHttpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace kavelo::test {

namespace {

// A flood writes its body in chunks of this size and stops queuing once the socket holds this much
// unwritten, so memory stays bounded whatever the client does.
constexpr qint64 floodChunkBytes = 64 * 1024;
constexpr qint64 floodQueueBytes = 1024 * 1024;

QByteArray head(int status, const QByteArray &extraHeaders)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Hostile\r\nContent-Type: application/json\r\n" + extraHeaders
        + "\r\n";
}

} // namespace

HostileHttpServer::HostileHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            m_sockets.insert(socket);
            socket->setProperty("buffer", QByteArray());
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_sockets.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

HostileHttpServer::~HostileHttpServer()
{
    for (QTcpSocket *socket : std::as_const(m_sockets)) {
        // Disconnected first so that abort, which can emit disconnected, cannot run the handler
        // that removes sockets from m_sockets while this loop walks it.
        socket->disconnect(this);
        socket->abort();
    }
    m_server.close();
}

bool HostileHttpServer::start()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl HostileHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void HostileHttpServer::reset()
{
    m_bodyBytesSent = 0;
    m_requestCount = 0;
}

void HostileHttpServer::onReadyRead(QTcpSocket *socket)
{
    // Bytes of an unfinished request wait in the socket property between calls. For example, a
    // request whose headers are followed by Content-Length: 2 and the body hi is consumed at
    // headerEnd + 4 + 2, and a second pipelined request in the same read is handled on the loop's
    // next pass.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            break;
        const QByteArray headers = buffer.left(headerEnd);
        qsizetype contentLength = 0;
        for (const QByteArray &line : headers.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = line.mid(colon + 1).trimmed().toLongLong();
        }
        // A body not fully received leaves the whole request buffered for the next readyRead.
        if (buffer.size() < headerEnd + 4 + contentLength)
            break;
        buffer.remove(0, headerEnd + 4 + contentLength);
        // The trailing space matches only the exact path, so a query string or a longer path gets
        // the hostile behaviour; registrations do not count in requestCount.
        if (headers.startsWith("POST /register ")) {
            const QByteArray token = R"({"deviceToken":"hostile.device.token"})";
            socket->write(head(200, "Content-Length: " + QByteArray::number(token.size()) + "\r\n") + token);
            continue;
        }
        ++m_requestCount;
        misbehave(socket);
    }
    socket->setProperty("buffer", buffer);
}

void HostileHttpServer::misbehave(QTcpSocket *socket)
{
    switch (m_behaviour) {
    case Behaviour::answer:
        socket->write(head(m_status, "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n") + m_body);
        return;
    case Behaviour::silent:
        return;
    case Behaviour::drip: {
        socket->write(head(200, "Content-Length: 20000\r\n"));
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket] {
            socket->write(" ");
            ++m_bodyBytesSent;
        });
        timer->start(100);
        return;
    }
    case Behaviour::flood:
        socket->write(head(200, m_floodAnnouncesLength ? "Content-Length: " + QByteArray::number(m_floodBytes) + "\r\n"
                                                       : QByteArray("Connection: close\r\n")));
        // Each finished write calls feed again, so the body flows only as fast as the client reads
        // it.
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feed(socket); });
        feed(socket);
        return;
    case Behaviour::closeAfterHeaders: {
        socket->write(head(200, "Content-Length: 5000\r\n") + R"({"choices": [{"index")");
        m_bodyBytesSent += 20;
        QPointer<QTcpSocket> target(socket);
        QTimer::singleShot(50, socket, [target] {
            if (target)
                target->disconnectFromHost();
        });
        return;
    }
    }
}

void HostileHttpServer::feed(QTcpSocket *socket)
{
    static const QByteArray chunk(floodChunkBytes, ' ');
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < floodQueueBytes
           && m_bodyBytesSent < m_floodBytes) {
        socket->write(chunk);
        m_bodyBytesSent += chunk.size();
    }
    // The limit is checked against the counter shared by all connections, so it bounds every flood
    // since the last reset together.
    if (m_bodyBytesSent >= m_floodBytes && socket->bytesToWrite() == 0)
        socket->disconnectFromHost();
}

} // namespace kavelo::test

/*
 * Serves scripted HTTP responses on loopback: onNewConnection wires each accepted socket,
 * onReadyRead collects its bytes in a per-socket buffer and cuts out complete requests, and answer
 * replies from the handler, the queue or a 404. Buffers are keyed by socket pointer and dropped on
 * disconnect. Parsing needs a blank line after the headers and waits for Content-Length body
 * bytes, so requests split across reads or sent back to back are each recorded once, in order.
 */
#include "support/FixtureHttpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace kavelo::test {

QByteArray FixtureHttpServer::Request::header(const QByteArray &name) const
{
    // First match wins when a header name repeats.
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool FixtureHttpServer::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

FixtureHttpServer::FixtureHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FixtureHttpServer::onNewConnection);
}

FixtureHttpServer::~FixtureHttpServer()
{
    // Sockets a client keeps alive are children of the listening server; they must not call back
    // into this object while its members are being destroyed.
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>()) {
        socket->disconnect(this);
        socket->abort();
    }
    m_server.close();
}

bool FixtureHttpServer::start()
{
    // Port 0 lets the system choose a free port; only IPv4 loopback is used.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl FixtureHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void FixtureHttpServer::onNewConnection()
{
    // One signal can stand for several waiting connections, so all are taken.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FixtureHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may hold more than one request; the loop stops only at an incomplete one.
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        // For "GET /x?y=1 HTTP/1.1" this gives method "GET" and target "/x?y=1"; missing parts
        // stay empty.
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        // With headerEnd 40 and Content-Length 10, the request is complete at 54 bytes.
        if (buffer.size() < headerEnd + 4 + contentLength)
            return;
        request.body = buffer.mid(headerEnd + 4, contentLength);
        buffer.remove(0, headerEnd + 4 + contentLength);
        m_requests.append(request);
        answer(socket, request);
        Q_EMIT requestReceived();
    }
}

void FixtureHttpServer::answer(QTcpSocket *socket, const Request &request)
{
    Response response;
    // A handler takes precedence; queued responses are consumed only without one.
    if (m_handler)
        response = m_handler(request);
    else if (!m_queue.isEmpty())
        response = m_queue.takeFirst();
    else
        response = Response{404, "{}"};

    if (response.closeWithoutAnswer) {
        socket->disconnectFromHost();
        return;
    }
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(response.status) + " Fixture\r\n";
    for (const auto &[name, value] : response.headers)
        bytes += name + ": " + value + "\r\n";
    // Added after the scripted headers and always computed from the body.
    bytes += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
    bytes += response.body;

    // A delayed send skips a socket that was deleted in the meantime.
    QPointer<QTcpSocket> target(socket);
    auto send = [target, bytes] {
        if (target)
            target->write(bytes);
    };
    if (response.delayMilliseconds > 0)
        QTimer::singleShot(response.delayMilliseconds, this, send);
    else
        send();
}

} // namespace kavelo::test

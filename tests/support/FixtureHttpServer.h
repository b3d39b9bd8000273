#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

namespace kavelo::test {

// A small HTTP/1.1 server on loopback for tests: records every request exactly as it arrived and
// answers with whatever the test scripts. Speaks real HTTP over a real socket, so the client under
// test runs its whole network stack.
class FixtureHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query exactly as sent
        QList<QPair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
        QByteArray body;

        // Case-insensitive header lookup; empty when absent.
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
    };

    struct Response
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers = {{"Content-Type", "application/json"}};
        int delayMilliseconds = 0;
        bool closeWithoutAnswer = false;

        static Response json(int status, const QByteArray &body) { return Response{status, body}; }
    };

    using Handler = std::function<Response(const Request &)>;

    explicit FixtureHttpServer(QObject *parent = nullptr);
    ~FixtureHttpServer() override;

    // Listens on 127.0.0.1 on a free port.
    bool start();
    QUrl baseUrl() const; // http://127.0.0.1:PORT (no trailing slash)
    quint16 port() const { return m_server.serverPort(); }

    // Every request is answered by the handler; without one, by the queued responses in order,
    // then by 404.
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void enqueue(Response response) { m_queue.append(std::move(response)); }

    const QList<Request> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void requestReceived();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);

    QTcpServer m_server;
    Handler m_handler;
    QList<Response> m_queue;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace kavelo::test

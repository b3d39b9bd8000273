#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QTcpServer>
#include <QUrl>

#include <atomic>

class QTcpSocket;

namespace kavelo::test {

// A loopback HTTP server that misbehaves the way broken or hostile servers do, for the clients'
// deadlines and size limits. POST /register is always answered properly (a device token), so a real
// device connector gets through to the misbehaving endpoint; every other request gets the behaviour.
class HostileHttpServer : public QObject
{
    Q_OBJECT
public:
    enum class Behaviour {
        answer,            // `status` and `body`, well formed (garbage or wrongly typed JSON as given)
        silent,            // reads the request, never answers
        drip,              // a 200 announcing 20000 bytes, then one byte of the body every 100 ms
        flood,             // a 200 whose body streams until the client hangs up (or `floodBytes`)
        closeAfterHeaders, // a 200 announcing 5000 bytes, 20 of them, then the connection closes
    };

    explicit HostileHttpServer(QObject *parent = nullptr);
    ~HostileHttpServer() override;

    bool start();
    QUrl baseUrl() const;

    void setBehaviour(Behaviour behaviour) { m_behaviour = behaviour; }
    void setAnswer(int status, QByteArray body)
    {
        m_status = status;
        m_body = std::move(body);
    }
    // Whether a flood announces its length in Content-Length (else it ends with the connection).
    void setFloodAnnouncesLength(bool announces) { m_floodAnnouncesLength = announces; }
    void setFloodBytes(qint64 bytes) { m_floodBytes = bytes; }

    // Body bytes handed to the sockets for the misbehaving requests (a client that stops reading
    // bounds it; may be read from another thread), and how many of their connections are still open.
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }
    int openConnections() const { return int(m_sockets.size()); }
    int requestCount() const { return m_requestCount; }
    void reset();

private:
    void onReadyRead(QTcpSocket *socket);
    void misbehave(QTcpSocket *socket);
    void feed(QTcpSocket *socket);

    QTcpServer m_server;
    QSet<QTcpSocket *> m_sockets;
    Behaviour m_behaviour = Behaviour::answer;
    int m_status = 200;
    QByteArray m_body;
    bool m_floodAnnouncesLength = true;
    qint64 m_floodBytes = qint64(512) * 1024 * 1024;
    std::atomic<qint64> m_bodyBytesSent = 0;
    int m_requestCount = 0;
};

} // namespace kavelo::test

Q_DECLARE_METATYPE(kavelo::test::HostileHttpServer::Behaviour)

/*
 * Decides which process is the single running instance and carries commands between processes.
 * becomeRunningInstance takes a lock file and listens on a local socket, sendToRunningInstance is
 * the client side used by a later process, and onNewConnection answers each incoming command.
 * Messages are one compact JSON object per line. Each connection carries one command and one
 * reply, and then the server disconnects it.
 */
#include "app/RunningInstanceChannel.h"

#include "app/InstanceSocketPath.h"

#include <QJsonDocument>
#include <QLocalSocket>

namespace kavelo {

namespace {
// A command line is small (a word and a few fields), but a copied text may be long.
constexpr qint64 maximumMessageSize = 64 * 1024 * 1024;
}

RunningInstanceChannel::RunningInstanceChannel(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QLocalServer::newConnection, this, &RunningInstanceChannel::onNewConnection);
}

RunningInstanceChannel::~RunningInstanceChannel()
{
    m_server.close();
}

QString RunningInstanceChannel::socketPath()
{
    return QString::fromStdString(instanceSocketPath());
}

bool RunningInstanceChannel::becomeRunningInstance()
{
    // The lock decides who runs; the socket alone cannot, since a crashed instance leaves it behind.
    m_lock = std::make_unique<QLockFile>(socketPath() + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    // A socket left behind by a crashed instance would make listen fail. Holding the lock means no
    // live instance still uses it, so it can be removed first.
    QLocalServer::removeServer(socketPath());
    // Only processes of the same user may connect.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    return m_server.listen(socketPath());
}

std::optional<QJsonObject> RunningInstanceChannel::sendToRunningInstance(const QJsonObject &command, int timeoutMilliseconds)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMilliseconds))
        return std::nullopt;
    socket.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    socket.flush();
    // Each wait may take the full timeout, until a whole reply line has arrived.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMilliseconds))
            return std::nullopt;
    }
    const QJsonDocument answer = QJsonDocument::fromJson(socket.readLine());
    if (!answer.isObject())
        return std::nullopt;
    return answer.object();
}

void RunningInstanceChannel::onNewConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // A line still unfinished past 64 MiB aborts the connection instead of buffering
                // more.
                if (socket->bytesAvailable() > maximumMessageSize)
                    socket->abort();
                return;
            }
            const QJsonDocument message = QJsonDocument::fromJson(socket->readLine());
            // Starts as {"ok": true}; a handler of commandReceived may overwrite it through the
            // reference before it is written back.
            QJsonObject reply{{QStringLiteral("ok"), true}};
            if (message.isObject())
                Q_EMIT commandReceived(message.object(), reply);
            else
                reply = QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("malformed command")}};
            socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
            // Closing after the one reply fires disconnected, which deletes the socket later.
            socket->disconnectFromServer();
        });
    }
}

} // namespace kavelo

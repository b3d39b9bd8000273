#pragma once

#include <QJsonObject>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <memory>
#include <optional>

namespace kavelo {

// Keeps Kavelo to one running instance per user. The first instance holds a lock file and listens
// on a local socket in the user's runtime directory; a later `kavelo …` hands its command (one JSON
// line) to it and exits. Main thread only.
class RunningInstanceChannel : public QObject
{
    Q_OBJECT
public:
    explicit RunningInstanceChannel(QObject *parent = nullptr);
    ~RunningInstanceChannel() override;

    // Becomes the running instance; false when another instance already is.
    bool becomeRunningInstance();

    // Sends a command to the running instance and waits for its answer. None when no instance
    // runs or it did not answer in time.
    static std::optional<QJsonObject> sendToRunningInstance(const QJsonObject &command, int timeoutMilliseconds = 5000);

    static QString socketPath();

Q_SIGNALS:
    // A command from another process; the handler fills `reply` ({"ok": true} unless it says otherwise).
    void commandReceived(const QJsonObject &command, QJsonObject &reply);

private:
    void onNewConnection();

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};

} // namespace kavelo

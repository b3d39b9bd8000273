#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>

class QDBusMessage;

namespace kavelo {

// One call to a desktop portal method that answers through an org.freedesktop.portal.Request
// object: the Response signal is subscribed on the predicted request path *before* the call is
// made (the portal may answer before the call returns), then awaited with a time limit so that a
// portal that never answers cannot hold a capture open forever. Main thread only.
class PortalRequest : public QObject
{
    Q_OBJECT
public:
    struct Response
    {
        uint code = 2; // 0 success, 1 cancelled by the user, 2 ended otherwise
        QVariantMap results;
    };

    // `call` is the method call without its options; `options` gets a fresh handle_token.
    // Throws kavelo::Error when the call fails on the bus or no Response arrives within `timeout`
    // (then the request is closed); its description is one lower-case clause naming the portal
    // ("the desktop offers no Screenshot portal").
    static QCoro::Task<Response> send(QDBusMessage call, QVariantMap options, int optionsIndex,
                                      std::chrono::milliseconds timeout);

    static QString desktopService();
    static QString desktopPath();
    // A handle token unique within this process (letters, digits and underscores only).
    static QString nextToken(const QString &prefix);

Q_SIGNALS:
    void responded(uint code, const QVariantMap &results);

private Q_SLOTS:
    void onResponse(uint code, const QVariantMap &results);
};

} // namespace kavelo

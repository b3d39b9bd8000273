/*
 * Answers the notification daemon's D-Bus methods on its own named session-bus connection, so a
 * client's calls reach it through the bus daemon. The constructor connects, exports the slots and
 * only then claims the service name, recording in m_serving whether all three steps succeeded. The
 * destructor undoes these steps in reverse. Notify records each call's arguments in
 * m_notifications.
 */
#include "platform/FakeNotificationServer.h"

#include <QDBusConnectionInterface>

namespace kavelo::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kConnectionName = QStringLiteral("fake-notification-server");

} // namespace

FakeNotificationServer::FakeNotificationServer()
    : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName))
{
    m_serving = m_connection.isConnected()
        && m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                       QDBusConnection::ExportAllSlots)
        && m_connection.registerService(kService);
}

FakeNotificationServer::~FakeNotificationServer()
{
    m_connection.unregisterService(kService);
    m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    // Dropping the named connection lets a later instance with the same name get a fresh
    // connection instead of reusing this one.
    QDBusConnection::disconnectFromBus(kConnectionName);
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return {QStringLiteral("body")};
}

uint FakeNotificationServer::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                    const QString &summary, const QString &body, const QStringList &actions,
                                    const QVariantMap &hints, int expireTimeout)
{
    m_notifications.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    // The id is the list size after appending, so calls get 1, 2, 3 in order.
    return uint(m_notifications.size());
}

void FakeNotificationServer::CloseNotification(uint) {}

QString FakeNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("kavelo tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notification-server");
}

} // namespace kavelo::test

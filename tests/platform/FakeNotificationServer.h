#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace kavelo::test {

// A stand-in for a desktop's notification daemon: serves org.freedesktop.Notifications at
// /org/freedesktop/Notifications on its own connection to the session bus (so calls travel through
// the bus daemon as they do to a real one), with the methods of freedesktop.org's Desktop Notifications
// protocol (version 1.2), and records every Notify call.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification
    {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    FakeNotificationServer();
    ~FakeNotificationServer() override;

    // Whether it owns the service name.
    bool isServing() const { return m_serving; }
    const QList<Notification> &notifications() const { return m_notifications; }

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

private:
    QDBusConnection m_connection;
    bool m_serving = false;
    QList<Notification> m_notifications;
};

} // namespace kavelo::test

/*
 * Reads one entry of the portals' permission store with a single blocking Lookup on the session
 * bus, then picks out one application's grants. Any failure (no bus, an error reply or no answer
 * in time) gives an empty list.
 */
#include "platform/xdg/PortalPermissionStore.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMap>

namespace kavelo {

QStringList PortalPermissionStore::permissions(const QString &table, const QString &entry,
                                               const QString &application, std::chrono::milliseconds timeLimit)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {};
    QDBusMessage lookup = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
        QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), QStringLiteral("Lookup"));
    lookup.setArguments({table, entry});
    // An entry nobody wrote yet is the error org.freedesktop.portal.Error.NotFound: no answer given.
    const QDBusMessage reply = bus.call(lookup, QDBus::Block, int(timeLimit.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // The first reply argument maps each application to its granted strings. An application
    // missing from it gives an empty list through value().
    const auto byApplication = qdbus_cast<QMap<QString, QStringList>>(reply.arguments().constFirst());
    return byApplication.value(application);
}

} // namespace kavelo

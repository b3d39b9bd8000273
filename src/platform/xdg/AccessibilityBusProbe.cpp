/*
 * Asks the accessibility bus launcher for the bus address without blocking, and writes a log line
 * only when no usable address comes back.
 */
#include "platform/xdg/AccessibilityBusProbe.h"

#include "core/ConsoleLog.h"
#include "platform/xdg/XdgLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace kavelo {

void AccessibilityBusProbe::check(int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        logLine(lcDesktop, unavailableLine(QStringLiteral("no session bus")));
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                             QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    // Parented to the application so it outlives this call; the finished handler deletes it once
    // the reply, an error or the timeout arrives.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QString> reply = *finished;
        // A timeout arrives here as an error as well; a non-empty address logs nothing.
        if (reply.isError())
            logLine(lcDesktop, unavailableLine(reply.error().message()));
        else if (reply.value().isEmpty())
            logLine(lcDesktop, unavailableLine(QStringLiteral("the bus launcher gave no address")));
    });
}

QString AccessibilityBusProbe::unavailableLine(const QString &reason)
{
    return QStringLiteral("Screen readers cannot reach Kavelo: the desktop has no accessibility bus (%1).").arg(reason);
}

} // namespace kavelo

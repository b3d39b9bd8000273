#include "platform/xdg/FreedesktopNotifier.h"

#include "core/ConsoleLog.h"
#include "platform/xdg/XdgLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace kavelo {

namespace {

// A notification server answers at once; a hung one must not pile up pending calls.
constexpr int kCallTimeoutMs = 3000;

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QString applicationName, QString desktopEntry)
    : m_applicationName(std::move(applicationName))
    , m_desktopEntry(std::move(desktopEntry))
{
}

void FreedesktopNotifier::notify(const QString &summary, const QString &body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (!std::exchange(m_state->reportedUnavailable, true))
            logLine(lcDesktop, QStringLiteral("Desktop notifications are unavailable: no session bus."));
        return;
    }

    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), m_desktopEntry},
        {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}, // normal
    };
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the
    // server's default). The icon is named by the desktop entry's Icon, which is our id too.
    call << m_applicationName << uint(0) << m_desktopEntry << summary << body << QStringList() << hints << int(-1);

    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [state = std::weak_ptr<State>(m_state)](QDBusPendingCallWatcher *finished) {
                         finished->deleteLater();
                         const QDBusPendingReply<uint> reply = *finished;
                         const auto alive = state.lock();
                         // A notification daemon may start after us: later messages try again,
                         // but the log says it once.
                         if (!reply.isError() || !alive || std::exchange(alive->reportedUnavailable, true))
                             return;
                         logLine(lcDesktop,
                                 QStringLiteral("Desktop notifications are unavailable: ") + reply.error().message());
                     });
}

} // namespace kavelo

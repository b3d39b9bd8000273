#pragma once

#include "core/DesktopNotifier.h"

#include <memory>

namespace kavelo {

// DesktopNotifier over the freedesktop notification service (org.freedesktop.Notifications on
// the session bus), which every desktop with a notification area serves. Calls are asynchronous
// with a bounded wait; when the service is missing or fails, one log line says so and nothing
// else happens. One per process, chosen by the composition root; main thread.
class FreedesktopNotifier final : public DesktopNotifier
{
public:
    // `desktopEntry`: the application's desktop file name without ".desktop", which names the
    // sender and its icon to the notification server.
    explicit FreedesktopNotifier(QString applicationName, QString desktopEntry);

    void notify(const QString &summary, const QString &body) override;

private:
    struct State
    {
        bool reportedUnavailable = false;
    };

    QString m_applicationName;
    QString m_desktopEntry;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace kavelo

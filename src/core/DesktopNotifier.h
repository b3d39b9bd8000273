#pragma once

#include <QString>

namespace kavelo {

// Tells the user something they must learn while no Kavelo window is open (the capture shortcut
// could not be registered, there is no tray, a capture failed), as a passing message of the
// desktop. Never blocks and never fails: a desktop without a notification service stays silent.
// Main thread.
class DesktopNotifier
{
public:
    virtual ~DesktopNotifier() = default;

    virtual void notify(const QString &summary, const QString &body) = 0;
};

} // namespace kavelo

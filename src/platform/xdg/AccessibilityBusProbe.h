#pragma once

#include <QString>

namespace kavelo {

// Screen readers and other assistive technologies read the application over the session's
// accessibility (AT-SPI) bus, whose address the desktop's bus launcher (org.a11y.Bus) hands out;
// Qt connects to it by itself. Where there is no such bus the application runs as before but
// nothing can read it: `check` says so in one log line. Asynchronous and bounded, so start-up never
// waits for it. Main thread.
class AccessibilityBusProbe
{
public:
    static void check(int timeoutMs = 3000);

    // The log line for a missing bus, with the reason.
    static QString unavailableLine(const QString &reason);
};

} // namespace kavelo

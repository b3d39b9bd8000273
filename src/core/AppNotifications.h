#pragma once

#include <QObject>

namespace kavelo {

// The process-wide broadcaster of the two payload-free notifications. Lives on the main thread for
// the life of the process; observers connect to its signals (with a context object, so a destroyed
// observer is never called).
class AppNotifications : public QObject
{
    Q_OBJECT
public:
    static AppNotifications &instance();

    void postScreenshotCaptured() { Q_EMIT screenshotCaptured(); }
    void postSmartActionExecuted() { Q_EMIT smartActionExecuted(); }

Q_SIGNALS:
    void screenshotCaptured();
    void smartActionExecuted();

private:
    AppNotifications() = default;
};

} // namespace kavelo

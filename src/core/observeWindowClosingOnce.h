#pragma once

#include <QMetaObject>
#include <QObject>

#include <QList>

#include <functional>
#include <memory>

class QWindow;

namespace kavelo {

// The registered observation of one window's closing; empty once it has fired or was removed.
struct NotificationObserverToken
{
    std::shared_ptr<QList<QMetaObject::Connection>> value;
};

// Runs `action` once, on the main thread, when `window` closes: the first time it is hidden or
// destroyed, whichever comes first. The observation removes itself before `action` runs, so a
// window shown and closed again needs a new observation. `context` holds the observation: when it
// is destroyed first, `action` never runs (closures never keep their owner alive).
NotificationObserverToken observeWindowClosingOnce(QWindow *window, QObject *context, std::function<void()> action);

// Removes an observation that has not fired yet; harmless after it fired.
void removeWindowClosingObservation(NotificationObserverToken &token);

} // namespace kavelo

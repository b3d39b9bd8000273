#include "core/observeWindowClosingOnce.h"

#include <QWindow>

#include <utility>

namespace kavelo {

NotificationObserverToken observeWindowClosingOnce(QWindow *window, QObject *context, std::function<void()> action)
{
    NotificationObserverToken token{std::make_shared<QList<QMetaObject::Connection>>()};
    // Both connections share one list: whichever fires first disconnects both, so the action runs
    // once although a destroyed window may also report being hidden on its way out.
    const auto fire = [connections = token.value, action = std::move(action)]() {
        if (connections->isEmpty())
            return;
        const QList<QMetaObject::Connection> observed = std::exchange(*connections, {});
        for (const QMetaObject::Connection &connection : observed)
            QObject::disconnect(connection);
        action();
    };
    token.value->append(QObject::connect(window, &QWindow::visibleChanged, context, [fire](bool visible) {
        if (!visible)
            fire();
    }));
    token.value->append(QObject::connect(window, &QObject::destroyed, context, fire));
    return token;
}

void removeWindowClosingObservation(NotificationObserverToken &token)
{
    if (!token.value)
        return;
    for (const QMetaObject::Connection &connection : std::exchange(*token.value, {}))
        QObject::disconnect(connection);
    token.value.reset();
}

} // namespace kavelo

/*
 * Gives screen readers one accessible node per capture overlay window. The factory returns an
 * interface only for the overlay's own class. That interface reports a leaf window under the
 * application, with a fixed name and description. Its state and bounds are read from the overlay
 * window each time they are asked for.
 */
#include "capture/ScreenshotCapturingOverlayAccessible.h"

#include "capture/ScreenshotCapturingScreenOverlay.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace kavelo {

ScreenshotCapturingOverlayAccessible::ScreenshotCapturingOverlayAccessible(ScreenshotCapturingScreenOverlay *overlay)
    : QAccessibleObject(overlay)
{
}

QAccessibleInterface *ScreenshotCapturingOverlayAccessible::factory(const QString &className, QObject *object)
{
    // Qt calls the factory for objects of any class, so every class but the overlay's gets nullptr
    // and is left to Qt's other factories or its defaults.
    if (className != QLatin1String(ScreenshotCapturingScreenOverlay::staticMetaObject.className()))
        return nullptr;
    return new ScreenshotCapturingOverlayAccessible(static_cast<ScreenshotCapturingScreenOverlay *>(object));
}

QWindow *ScreenshotCapturingOverlayAccessible::window() const
{
    // object() is the overlay given to the constructor, a QRasterWindow, so this cast holds.
    return static_cast<QWindow *>(object());
}

QAccessibleInterface *ScreenshotCapturingOverlayAccessible::parent() const
{
    // The overlay hangs directly under the application's accessible root.
    return QAccessible::queryAccessibleInterface(QCoreApplication::instance());
}

QAccessibleInterface *ScreenshotCapturingOverlayAccessible::child(int) const
{
    return nullptr;
}

int ScreenshotCapturingOverlayAccessible::childCount() const
{
    return 0;
}

int ScreenshotCapturingOverlayAccessible::indexOfChild(const QAccessibleInterface *) const
{
    return -1;
}

QString ScreenshotCapturingOverlayAccessible::text(QAccessible::Text kind) const
{
    switch (kind) {
    case QAccessible::Name:
        return QCoreApplication::translate("kavelo::ScreenshotCapturingScreenOverlay", "Select an area to capture");
    case QAccessible::Description:
        return QCoreApplication::translate("kavelo::ScreenshotCapturingScreenOverlay",
                                           "Drag across the area to capture. Press Esc to cancel.");
    default:
        return QString();
    }
}

QAccessible::Role ScreenshotCapturingOverlayAccessible::role() const
{
    return QAccessible::Window;
}

QAccessible::State ScreenshotCapturingOverlayAccessible::state() const
{
    QAccessible::State state;
    const QWindow *overlay = window();
    // Read at every query, so it follows the overlay as it is shown, activated or hidden; with no
    // inner widgets, being focused is the same as being active.
    state.invisible = !overlay->isVisible();
    state.active = overlay->isActive();
    state.focusable = true;
    state.focused = overlay->isActive();
    return state;
}

QRect ScreenshotCapturingOverlayAccessible::rect() const
{
    return window()->geometry();
}

} // namespace kavelo

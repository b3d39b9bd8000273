#pragma once

#include <QAccessibleObject>

namespace kavelo {

class ScreenshotCapturingScreenOverlay;

// What screen readers learn of a capture overlay: a window that asks for an area to be selected
// and says that Esc cancels. The overlay paints itself with QPainter, so it has no accessible
// tree of its own; this interface stands for the whole window. Created by Qt's accessibility
// framework through `factory` when a screen reader asks; main thread.
class ScreenshotCapturingOverlayAccessible : public QAccessibleObject
{
public:
    explicit ScreenshotCapturingOverlayAccessible(ScreenshotCapturingScreenOverlay *overlay);

    // Registered once with QAccessible::installFactory.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QString text(QAccessible::Text kind) const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QRect rect() const override;
};

} // namespace kavelo

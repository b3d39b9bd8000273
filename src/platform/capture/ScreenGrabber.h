#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

class QScreen;

namespace kavelo {

// One mechanism that takes still images of screens (X11 root window, the Screenshot portal, or
// none). Chosen once by loadScreenGrabber(); used by the area picker (for the overlay backdrop) and
// by the capturer, both on the main thread.
class ScreenGrabber
{
public:
    virtual ~ScreenGrabber() = default;

    // Empty when this mechanism can capture here; otherwise one line saying why it cannot.
    virtual QString unavailableReason() const = 0;

    // Called right before the selection overlays appear, with the screens they will cover. Without a
    // compositor an X11 window cannot be see-through, so the overlay has to paint what was on the
    // screen itself: the backend then returns one still per screen (device pixels, carrying the
    // screen's device pixel ratio) and keeps them for the grab that follows the selection, so that
    // the capture shows exactly what the user saw rather than windows that have not yet repainted
    // after the overlays went away. An empty list means the overlays may be translucent.
    virtual QList<QImage> freezeScreens(const QList<QScreen *> &screens) = 0;

    // Drops the stills of freezeScreens() (the pick was cancelled or failed).
    virtual void releaseFrozenScreens() = 0;

    // An image of `localRect` (points, origin at the screen's top-left corner, y downwards) of
    // `screen` at its device pixel ratio, without the cursor. Throws kavelo::Error (a
    // ScreenshotCapturingError where one of its cases applies).
    virtual QCoro::Task<QImage> grabScreenArea(QScreen *screen, QRectF localRect) = 0;
};

} // namespace kavelo

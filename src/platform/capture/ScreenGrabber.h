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

    // Whether a capture goes through without asking the user first: always on X11, after the first
    // successful capture through the portal, never without a mechanism. This is the screen
    // recording permission as the desktop grants it.
    virtual bool mayCaptureWithoutPrompt() const = 0;

    // Called right before the selection overlays appear, with the screens they will cover. A
    // backend that cannot rely on see-through windows (X11: none without a compositor, and a
    // compositor needs a frame to take closed overlays off the screen) returns one still per screen
    // (device pixels, carrying the screen's device pixel ratio) for the overlay to paint, and keeps
    // them for the grab that follows the selection, so that the capture shows exactly what the user
    // selected on. An empty list means the overlays may be translucent over the live screen.
    virtual QList<QImage> freezeScreens(const QList<QScreen *> &screens) = 0;

    // Drops the stills of freezeScreens() (the pick was cancelled or failed).
    virtual void releaseFrozenScreens() = 0;

    // An image of `localRect` (points, origin at the screen's top-left corner, y downwards) of
    // `screen` at its device pixel ratio, without the cursor. Throws kavelo::Error (a
    // ScreenshotCapturingError where one of its cases applies).
    virtual QCoro::Task<QImage> grabScreenArea(QScreen *screen, QRectF localRect) = 0;
};

} // namespace kavelo

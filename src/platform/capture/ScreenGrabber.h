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

    // Called right before the selection overlays appear, with the screens they will cover: returns
    // one still per screen (device pixels, carrying the screen's device pixel ratio) for the overlay
    // to paint under its dimming, and keeps them for the grab that follows the selection, so that
    // the capture shows exactly what the user selected on and never anything of ours (nothing of
    // ours is on screen yet). X11 grabs the root window; the portal takes one screenshot of the
    // whole desktop, which may take a round trip to the compositor (and, the first time, the user
    // answering the desktop's question). Throws kavelo::Error with one sentence when no still can
    // be had (the portal refused, timed out, or handed over an unusable image); the overlays then
    // never appear.
    virtual QCoro::Task<QList<QImage>> freezeScreens(QList<QScreen *> screens) = 0;

    // Asks the desktop now what the first capture would ask it, so that the question comes when the
    // user expects it (onboarding's screen-recording step) rather than in the middle of a capture.
    // Completes once the desktop has answered: afterwards mayCaptureWithoutPrompt() tells the
    // outcome. Throws as freezeScreens() does when the desktop refuses or cannot be asked; nothing
    // to ask on X11.
    virtual QCoro::Task<> requestPermission() = 0;

    // Drops the stills of freezeScreens() (the pick was cancelled or failed).
    virtual void releaseFrozenScreens() = 0;

    // An image of `localRect` (points, origin at the screen's top-left corner, y downwards) of
    // `screen` at its device pixel ratio, without the cursor. Throws kavelo::Error (a
    // ScreenshotCapturingError where one of its cases applies).
    virtual QCoro::Task<QImage> grabScreenArea(QScreen *screen, QRectF localRect) = 0;
};

} // namespace kavelo

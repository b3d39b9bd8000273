#pragma once

#include "platform/capture/ScreenGrabber.h"

#include <QPointer>
#include <QScreen>

#include <chrono>
#include <vector>

namespace kavelo {

// Screen stills through the Screenshot desktop portal (Wayland, sandboxes): one non-interactive
// screenshot of the whole desktop per capture, taken before the selection overlays appear and cut
// into one still per screen, from which the selection is cropped. Main thread only.
class PortalScreenGrabber : public ScreenGrabber
{
public:
    // `answerTimeLimit` bounds the wait for the portal's answer, which on the first capture may
    // include the user reading the desktop's permission dialog. GNOME drops an unanswered request
    // after 25 s without ever answering, so waiting much longer than that gains nothing.
    explicit PortalScreenGrabber(std::chrono::milliseconds answerTimeLimit = std::chrono::seconds(30));

    QString unavailableReason() const override;
    // After a capture in this process, or where the desktop remembers that it allowed screenshots.
    bool mayCaptureWithoutPrompt() const override;
    QCoro::Task<QList<QImage>> freezeScreens(QList<QScreen *> screens) override;
    QCoro::Task<> requestPermission() override;
    void releaseFrozenScreens() override;
    QCoro::Task<QImage> grabScreenArea(QScreen *screen, QRectF localRect) override;

    // Whether a portal capture has succeeded in this process: until then the desktop may still ask
    // the user, so the permission reads as not determined.
    bool hasCapturedOnce() const { return m_capturedOnce; }
    // How long the last portal request took from the call to the image in memory.
    std::chrono::milliseconds lastRoundTrip() const { return m_lastRoundTrip; }

    // The still of `screen` (device pixels at the screen's ratio) cut from `desktop`, an image of
    // the whole virtual desktop `virtualDesktop` (points) at `ratio` device pixels per point.
    static QImage screenStill(const QImage &desktop, const QRectF &virtualDesktop, qreal ratio,
                              const QRectF &screenGeometry, qreal screenRatio);

private:
    struct Still
    {
        QPointer<QScreen> screen;
        QImage image;
    };

    // One portal screenshot of the whole desktop, checked: the size it must have, and real pixels.
    QCoro::Task<QImage> takeDesktopScreenshot();
    QString refusalText() const;

    std::chrono::milliseconds m_answerTimeLimit;
    std::chrono::milliseconds m_lastRoundTrip{0};
    std::vector<Still> m_stills;
    bool m_capturedOnce = false;
};

} // namespace kavelo

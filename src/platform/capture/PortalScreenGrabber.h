#pragma once

#include "platform/capture/ScreenGrabber.h"

#include <chrono>

namespace kavelo {

// Screen stills through the Screenshot desktop portal (Wayland, sandboxes): one non-interactive
// screenshot of the whole desktop per capture, cropped to the selection. Main thread only.
class PortalScreenGrabber : public ScreenGrabber
{
public:
    // `answerTimeLimit` bounds the wait for the portal's answer, which on the first capture may
    // include the user reading the desktop's permission dialog.
    explicit PortalScreenGrabber(std::chrono::milliseconds answerTimeLimit = std::chrono::minutes(2));

    QString unavailableReason() const override;
    bool mayCaptureWithoutPrompt() const override { return hasCapturedOnce(); }
    QList<QImage> freezeScreens(const QList<QScreen *> &screens) override;
    void releaseFrozenScreens() override;
    QCoro::Task<QImage> grabScreenArea(QScreen *screen, QRectF localRect) override;

    // Whether a portal capture has succeeded in this process: until then the desktop may still ask
    // the user, so the permission reads as not determined.
    bool hasCapturedOnce() const { return m_capturedOnce; }

private:
    std::chrono::milliseconds m_answerTimeLimit;
    bool m_capturedOnce = false;
};

} // namespace kavelo

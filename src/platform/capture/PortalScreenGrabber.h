#pragma once

#include "platform/capture/ScreenGrabber.h"

namespace kavelo {

// Screen stills through the Screenshot desktop portal (Wayland, sandboxes): one non-interactive
// screenshot of the whole desktop per capture, cropped to the selection. Main thread only.
class PortalScreenGrabber : public ScreenGrabber
{
public:
    QString unavailableReason() const override;
    QList<QImage> freezeScreens(const QList<QScreen *> &screens) override;
    void releaseFrozenScreens() override;
    QCoro::Task<QImage> grabScreenArea(QScreen *screen, QRectF localRect) override;

    // Whether a portal capture has succeeded in this process: until then the desktop may still ask
    // the user, so the permission reads as not determined.
    bool hasCapturedOnce() const { return m_capturedOnce; }

private:
    bool m_capturedOnce = false;
};

} // namespace kavelo

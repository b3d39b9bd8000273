#pragma once

#include "platform/capture/ScreenGrabber.h"

namespace kavelo {

// Stands in where no capture mechanism exists (offscreen, an unknown platform, a forced choice):
// every grab fails with the reason, so the road ends with a clear line instead of a black image.
class NullScreenGrabber : public ScreenGrabber
{
public:
    explicit NullScreenGrabber(QString reason);

    QString unavailableReason() const override;
    bool mayCaptureWithoutPrompt() const override { return false; }
    QCoro::Task<QList<QImage>> freezeScreens(QList<QScreen *> screens) override;
    QCoro::Task<> requestPermission() override;
    void releaseFrozenScreens() override;
    QCoro::Task<QImage> grabScreenArea(QScreen *screen, QRectF localRect) override;

private:
    QString m_reason;
};

} // namespace kavelo

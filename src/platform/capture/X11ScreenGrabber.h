#pragma once

#include "platform/capture/ScreenGrabber.h"
#include "platform/capture/X11SharedMemoryGrab.h"

#include <QPointer>
#include <QScreen>

#include <vector>

namespace kavelo {

// Screen stills from the X11 root window through Qt's xcb screen grab (which never includes the
// cursor). Main thread only.
class X11ScreenGrabber : public ScreenGrabber
{
public:
    QString unavailableReason() const override;
    bool mayCaptureWithoutPrompt() const override { return true; }
    QCoro::Task<QList<QImage>> freezeScreens(QList<QScreen *> screens) override;
    QCoro::Task<> requestPermission() override;
    void releaseFrozenScreens() override;
    QCoro::Task<QImage> grabScreenArea(QScreen *screen, QRectF localRect) override;

private:
    // The part of a still the user selected, at the still's device pixel ratio.
    static QImage cropStill(const QImage &still, const QRectF &localRect, qreal ratio);

    struct Still
    {
        QPointer<QScreen> screen;
        QImage image;
    };
    std::vector<Still> m_stills;
    X11SharedMemoryGrab m_sharedMemory;
};

} // namespace kavelo

#pragma once

#include "capture/ScreenshotCapturer.h"
#include "platform/capture/ScreenGrabber.h"

#include <memory>

namespace kavelo {

// Turns a selection into an image of exactly that part of its screen, at the screen's device pixel
// ratio and without the cursor. One capture never spans two screens. Built once by the composition
// root; main thread only.
class ScreenshotCapturingService : public ScreenshotCapturer
{
public:
    explicit ScreenshotCapturingService(std::shared_ptr<ScreenGrabber> screenGrabber);

    QCoro::Task<QImage> captureArea(ScreenshotSelectionArea area) override;

private:
    std::shared_ptr<ScreenGrabber> m_screenGrabber;
};

} // namespace kavelo

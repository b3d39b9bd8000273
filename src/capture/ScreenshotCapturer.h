#pragma once

#include "core/ScreenshotSelectionArea.h"

#include <QCoro/QCoroTask>
#include <QImage>

namespace kavelo {

// Takes an image of exactly the selected area at its screen's device pixel ratio.
class ScreenshotCapturer
{
public:
    virtual ~ScreenshotCapturer() = default;
    virtual QCoro::Task<QImage> captureArea(ScreenshotSelectionArea area) = 0;
};

} // namespace kavelo

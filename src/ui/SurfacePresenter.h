#pragma once

#include "core/ScreenshotProcessingContext.h"

namespace kavelo {

// Shows the floating processing panel and the image preview, and closes them.
class SurfacePresenter
{
public:
    virtual ~SurfacePresenter() = default;
    virtual void dismissAllSurfaces() = 0;
    virtual void presentProcessingPanel(const ScreenshotProcessingContext &context) = 0;
};

} // namespace kavelo

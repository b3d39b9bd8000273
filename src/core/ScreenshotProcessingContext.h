#pragma once

#include <QDateTime>
#include <QImage>
#include <QRectF>

namespace kavelo {

// One capture as the coordinator hands it to the surface presenter. The image carries the source
// screen's device pixel ratio (QImage::devicePixelRatio), which text recognition uses to size text.
struct ScreenshotProcessingContext
{
    QImage screenshotImage;
    QRectF screenshotArea; // global bottom-left points, the selection's globalAreaRect
    QDateTime capturedAt;
};

} // namespace kavelo

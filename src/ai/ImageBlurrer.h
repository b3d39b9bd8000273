#pragma once

#include <QImage>
#include <QList>
#include <QRectF>

namespace kavelo {

// Covers regions of a capture with an opaque patch. Synchronous, main thread; fails with
// ImageBlurringError.
class ImageBlurrer
{
public:
    virtual ~ImageBlurrer() = default;

    // `regions` are normalized rectangles (0…1, origin bottom-left, y upwards). Returns a new image
    // of the same pixel size, or `screenshot` itself when there is nothing to cover.
    virtual QImage coverRegions(const QImage &screenshot, const QList<QRectF> &regions) = 0;
};

} // namespace kavelo

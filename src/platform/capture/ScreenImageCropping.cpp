/*
 * Cuts a rectangle given in points out of a screen image in device pixels, and tests whether an
 * image shows only black or transparent pixels.
 */
#include "platform/capture/ScreenImageCropping.h"

#include <algorithm>
#include <cmath>

namespace kavelo::ScreenImageCropping {

QImage crop(const QImage &source, const QPointF &sourceOrigin, const QRectF &localRect, qreal ratio)
{
    const int width = std::max(1, static_cast<int>(localRect.width() * ratio));
    const int height = std::max(1, static_cast<int>(localRect.height() * ratio));
    // The epsilon keeps a product such as 41.9999999 from flooring to the pixel before it. For
    // example, x 10.5 points at ratio 2 gives pixel 21.
    const int x = static_cast<int>(std::floor((localRect.x() - sourceOrigin.x()) * ratio + 1e-6));
    const int y = static_cast<int>(std::floor((localRect.y() - sourceOrigin.y()) * ratio + 1e-6));
    QImage image = source.copy(x, y, width, height);
    image.setDevicePixelRatio(ratio);
    return image;
}

bool isBlank(const QImage &image)
{
    if (image.isNull())
        return true;
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // A pixel counts as content only with nonzero alpha and a nonzero colour, so black
            // pixels of any alpha are skipped.
            if (qAlpha(line[x]) != 0 && (line[x] & 0x00FFFFFFu) != 0)
                return false;
        }
    }
    return true;
}

} // namespace kavelo::ScreenImageCropping

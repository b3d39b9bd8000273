#include "ai/CoreImageBlurringService.h"

#include "ai/ImageBlurringError.h"

#include <QPainter>

#include <cmath>

namespace kavelo {

CoreImageBlurringService::CoreImageBlurringService(QColor redactionColor, double regionPadding)
    : m_redactionColor(std::move(redactionColor))
    , m_regionPadding(regionPadding)
{
}

QRect CoreImageBlurringService::coveredPixels(const QRectF &region, QSize imageSize, double padding)
{
    const double width = imageSize.width();
    const double height = imageSize.height();
    // Bottom-left pixel space, grown by the padding on every side.
    const double left = region.x() * width - padding;
    const double bottom = region.y() * height - padding;
    const double right = left + region.width() * width + 2 * padding;
    const double top = bottom + region.height() * height + 2 * padding;
    // To top-left raster rows, rounded outwards: a partly covered pixel is covered whole, so no
    // sliver of a secret survives at a fractional edge.
    const double x0 = std::max(0.0, std::floor(left));
    const double x1 = std::min(width, std::ceil(right));
    const double y0 = std::max(0.0, std::floor(height - top));
    const double y1 = std::min(height, std::ceil(height - bottom));
    if (!(x1 > x0) || !(y1 > y0))
        return {};
    return QRect(QPoint(int(x0), int(y0)), QPoint(int(x1) - 1, int(y1) - 1));
}

QImage CoreImageBlurringService::coverRegions(const QImage &screenshot, const QList<QRectF> &regions)
{
    if (regions.isEmpty())
        return screenshot;
    if (screenshot.isNull())
        throw ImageBlurringError(ImageBlurringError::Case::renderingFailed);

    // One copy of the capture, every patch painted over it in one pass. Formats QPainter cannot draw
    // on (indexed, mono) are widened first; everything else keeps its format so that the pixels
    // outside the patches stay exactly as captured.
    QImage result;
    switch (screenshot.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_Alpha8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        result = screenshot.convertToFormat(screenshot.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                         : QImage::Format_RGB32);
        break;
    default:
        result = screenshot.copy();
        break;
    }
    if (result.isNull())
        throw ImageBlurringError(ImageBlurringError::Case::renderingFailed);

    const QSize size = result.size();
    QPainter painter;
    if (!painter.begin(&result))
        throw ImageBlurringError(ImageBlurringError::Case::renderingFailed);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const QRectF &region : regions) {
        const QRect pixels = coveredPixels(region, size, m_regionPadding);
        if (!pixels.isEmpty())
            painter.fillRect(pixels, m_redactionColor);
    }
    if (!painter.end())
        throw ImageBlurringError(ImageBlurringError::Case::renderingFailed);
    return result;
}

} // namespace kavelo

#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>

namespace kavelo::ScreenImageCropping {

// The part of `source` that shows `localRect` (points, relative to the screen's top-left corner).
// `sourceOrigin` is where `source` starts on the screen, in points; `ratio` is the screen's device
// pixel ratio. The output is localRect's size times the ratio, each side truncated and at least one
// pixel, and carries the ratio.
QImage crop(const QImage &source, const QPointF &sourceOrigin, const QRectF &localRect, qreal ratio);

} // namespace kavelo::ScreenImageCropping

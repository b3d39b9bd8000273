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

// Whether `image` shows nothing at all: every pixel black or fully transparent. What a screen grab
// returns when the desktop does not let the caller see the screen (an X11 grab under XWayland, a
// portal that rendered nothing); never what a real desktop looks like.
bool isBlank(const QImage &image);

} // namespace kavelo::ScreenImageCropping

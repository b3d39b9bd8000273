#pragma once

#include <QPointer>
#include <QRectF>
#include <QScreen>

namespace kavelo {

// What the area picker hands to the capturer. `globalAreaRect` is in global desktop points with the
// origin at the bottom-left of the primary screen and y growing upwards (see platform/Geometry.h
// for the one place that converts to and from Qt's top-left space).
struct ScreenshotSelectionArea
{
    QRectF globalAreaRect;
    // The screen whose frame contains the middle of the selection's lower edge; null when none does.
    QPointer<QScreen> containingScreen;
};

} // namespace kavelo

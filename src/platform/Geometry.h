#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

class QScreen;

namespace kavelo::Geometry {

// The one place where Qt's coordinate space meets the application's.
//
// Qt places windows and screens in a virtual desktop measured in device-independent pixels
// ("points") with the origin at the top-left and y growing downwards; where the primary screen
// sits in it is up to the windowing system (an X11 primary screen may start at x = 1920).
// Everything the application passes between its parts uses global desktop points with the origin at
// the bottom-left corner of the primary screen and y growing upwards. Every conversion between the
// two spaces goes through these functions; nothing else in the code flips a y coordinate.
//
// Each function takes the primary screen's Qt geometry explicitly (so tests can state a layout
// without real screens) and has an overload that reads it from the running application.

// Qt top-left point -> global bottom-left point.
QPointF toGlobalPoint(const QPointF &qtPoint, const QRectF &primaryScreenQtGeometry);
// Global bottom-left point -> Qt top-left point.
QPointF toQtPoint(const QPointF &globalPoint, const QRectF &primaryScreenQtGeometry);
// Qt top-left rectangle -> global bottom-left rectangle (origin at its lower-left corner).
QRectF toGlobalRect(const QRectF &qtRect, const QRectF &primaryScreenQtGeometry);
// Global bottom-left rectangle -> Qt top-left rectangle (origin at its upper-left corner).
QRectF toQtRect(const QRectF &globalRect, const QRectF &primaryScreenQtGeometry);

QPointF toGlobalPoint(const QPointF &qtPoint);
QPointF toQtPoint(const QPointF &globalPoint);
QRectF toGlobalRect(const QRectF &qtRect);
QRectF toQtRect(const QRectF &globalRect);

// A screen's frame in global bottom-left points; empty for a null screen.
QRectF screenFrame(const QScreen *screen);

// Whether `frame` contains `point` in the global space: minimum edges belong to the frame, maximum
// edges do not (so a point on the boundary of two side-by-side screens belongs to the right one).
bool frameContainsPoint(const QRectF &frame, const QPointF &point);

// The screens a global rectangle covers some area of, in the order of QGuiApplication::screens().
// Touching an edge covers nothing.
QList<QScreen *> screensIntersecting(const QRectF &globalRect);

// A global rectangle expressed relative to a screen: points, origin at the screen's top-left corner,
// y downwards — what a screen grab of that screen takes.
QRectF toScreenLocalRect(const QRectF &globalRect, const QRectF &screenFrame);

} // namespace kavelo::Geometry

#include "platform/Geometry.h"

#include <QGuiApplication>
#include <QScreen>

namespace kavelo::Geometry {

namespace {

QRectF primaryGeometry()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? QRectF(primary->geometry()) : QRectF();
}

} // namespace

// The global origin is the primary screen's bottom-left corner, which in Qt's space is
// (primary.left, primary.top + primary.height). Note that QRectF::bottom() is top + height (no
// off-by-one as with QRect), which is what a continuous coordinate space needs.

QPointF toGlobalPoint(const QPointF &qtPoint, const QRectF &primary)
{
    return {qtPoint.x() - primary.left(), primary.bottom() - qtPoint.y()};
}

QPointF toQtPoint(const QPointF &globalPoint, const QRectF &primary)
{
    return {globalPoint.x() + primary.left(), primary.bottom() - globalPoint.y()};
}

QRectF toGlobalRect(const QRectF &qtRect, const QRectF &primary)
{
    const QRectF r = qtRect.normalized();
    return {r.left() - primary.left(), primary.bottom() - r.bottom(), r.width(), r.height()};
}

QRectF toQtRect(const QRectF &globalRect, const QRectF &primary)
{
    const QRectF r = globalRect.normalized();
    return {r.left() + primary.left(), primary.bottom() - (r.top() + r.height()), r.width(),
            r.height()};
}

QPointF toGlobalPoint(const QPointF &qtPoint) { return toGlobalPoint(qtPoint, primaryGeometry()); }
QPointF toQtPoint(const QPointF &globalPoint) { return toQtPoint(globalPoint, primaryGeometry()); }
QRectF toGlobalRect(const QRectF &qtRect) { return toGlobalRect(qtRect, primaryGeometry()); }
QRectF toQtRect(const QRectF &globalRect) { return toQtRect(globalRect, primaryGeometry()); }

QRectF screenFrame(const QScreen *screen)
{
    return screen ? toGlobalRect(QRectF(screen->geometry())) : QRectF();
}

QList<QScreen *> screensIntersecting(const QRectF &globalRect)
{
    QList<QScreen *> covered;
    const QRectF rect = globalRect.normalized();
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        const QRectF shared = screenFrame(screen).intersected(rect);
        if (shared.width() > 0 && shared.height() > 0)
            covered << screen;
    }
    return covered;
}

bool frameContainsPoint(const QRectF &frame, const QPointF &point)
{
    // In the global space a frame's minimum edges are its left and lower edges.
    return point.x() >= frame.left() && point.x() < frame.left() + frame.width()
        && point.y() >= frame.top() && point.y() < frame.top() + frame.height();
}

QRectF toScreenLocalRect(const QRectF &globalRect, const QRectF &frame)
{
    const QRectF r = globalRect.normalized();
    const qreal frameMaxY = frame.top() + frame.height();
    const qreal rMaxY = r.top() + r.height();
    return {r.left() - frame.left(), frameMaxY - rMaxY, r.width(), r.height()};
}

} // namespace kavelo::Geometry

/*
 * Pure geometry for placing the processing panel. centredOn gives the first frame, and refitted
 * and recentred reshape an existing frame before passing it to keptInside. Every resize therefore
 * ends clamped to the same area by the same rules.
 */
#include "ui/PanelPlacement.h"

#include <algorithm>
#include <cmath>

namespace kavelo {

QRect PanelPlacement::centredOn(const QSize &size, const QRectF &selection)
{
    const QPointF centre = selection.center();
    // lround rounds halves away from zero. For example, a 300×200 size on a selection centred at
    // (500.5, 400) gives x = lround(350.5) = 351 and y = 300.
    return QRect(int(std::lround(centre.x() - size.width() / 2.0)), int(std::lround(centre.y() - size.height() / 2.0)),
                 size.width(), size.height());
}

QRect PanelPlacement::keptInside(const QRect &frame, const QRect &area)
{
    // An empty area means no limit, so the frame comes back unchanged.
    if (area.isEmpty())
        return frame;
    QRect kept = frame;
    // Right and bottom first, then left and top: a frame too large for the area ends at its
    // top-left corner.
    if (kept.right() > area.right())
        kept.moveRight(area.right());
    if (kept.bottom() > area.bottom())
        kept.moveBottom(area.bottom());
    // Example: an 800-wide frame in an area spanning x 0..599 first has its right edge moved to
    // 599, which puts its left edge at -200. It is then moved left edge to 0, so it overflows on
    // the right instead.
    if (kept.left() < area.left())
        kept.moveLeft(area.left());
    if (kept.top() < area.top())
        kept.moveTop(area.top());
    return kept;
}

QRect PanelPlacement::refitted(const QRect &frame, int height, const QRect &area)
{
    return keptInside(QRect(frame.x(), frame.y(), frame.width(), height), area);
}

QRect PanelPlacement::recentred(const QRect &frame, const QSize &size, const QRect &area)
{
    // Integer division: a frame at x 100 and 301 wide has centreX 250, so a new width of 200
    // starts at x 150.
    const int centreX = frame.x() + frame.width() / 2;
    return keptInside(QRect(centreX - size.width() / 2, frame.y(), size.width(), size.height()), area);
}

} // namespace kavelo

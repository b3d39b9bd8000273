#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>

namespace kavelo {

// Where the floating processing panel goes, in Qt's global coordinates (top-left origin, y
// downwards): centred on the selection, kept whole on the selection's screen, growing and
// shrinking downwards from its top edge. Pure arithmetic, shared by every way a panel is placed
// (X11 window positions and whatever a compositor needs), so that they agree.
struct PanelPlacement
{
    // A frame of `size` centred on the selection.
    static QRect centredOn(const QSize &size, const QRectF &selection);

    // `frame` moved by as little as possible so that it lies inside `area` (the selection's screen,
    // without the desktop's own bars). A frame larger than the area keeps its top-left corner in it,
    // so the top card and the panel's controls stay reachable. An empty area changes nothing.
    static QRect keptInside(const QRect &frame, const QRect &area);

    // The panel refitted to `height`: same top edge and width, moved up only as far as needed to
    // stay inside `area`.
    static QRect refitted(const QRect &frame, int height, const QRect &area);

    // The panel resized to `size` keeping its horizontal centre and top edge, then kept inside.
    static QRect recentred(const QRect &frame, const QSize &size, const QRect &area);
};

} // namespace kavelo
